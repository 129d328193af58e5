#include "console/model/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/model/cp437.h"

namespace appgen {
namespace {

// Decodes everything in `bytes`, arriving at once, then settled after a pause.
std::vector<Key> decodeAll(std::string_view bytes, bool utf8 = true, int* beeps = nullptr) {
  // The 50 is how many milliseconds after the latest byte an unfinished sequence may still be
  // continued.
  KeyDecoder decoder(utf8, 50);
  decoder.feed(bytes, 0);
  std::vector<Key> keys;
  int beepCount = 0;
  // The round at 0 takes what is complete at once. The round at 1000 is well past the delay, so a
  // lone ESC comes out and half a sequence is dropped.
  for (std::int64_t now : {0, 1000}) {
    while (auto key = decoder.next(now)) keys.push_back(*key);
    // The flag is read once per round, so the count is at most 2 however many characters were
    // refused. Callers can rely only on whether it is zero.
    if (decoder.takeRefused()) ++beepCount;
  }
  if (beeps) *beeps = beepCount;
  return keys;
}

constexpr Key ext(std::uint8_t scan) {
  return extendedKey(scan);
}
constexpr Key ch(std::uint8_t c) {
  return charKey(c);
}

struct KeyCase {
  // A C string ends at its first NUL, so input containing NUL is tested apart from these tables,
  // with an explicit length.
  const char* bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, Sequences) {
  // Several terminals' spellings lead to the same key. In the "1;n" forms 2 is Shift, 3 is Alt and
  // 5 is Ctrl, and a modifier without a key code of its own falls back to the plain key, as
  // Shift-Up does. The literals for Alt-A and Alt-1 are split because A and 1 are hex digits and
  // would be taken into the \x1b escape.
  const KeyCase cases[] = {
      {"\x1b[A", {ext(scan::kUp)}},
      {"\x1b[B", {ext(scan::kDown)}},
      {"\x1b[C", {ext(scan::kRight)}},
      {"\x1b[D", {ext(scan::kLeft)}},
      {"\x1bOA", {ext(scan::kUp)}},  // the other cursor-key mode is not Alt-O
      {"\x1bOB", {ext(scan::kDown)}},
      {"\x1b[H", {ext(scan::kHome)}},
      {"\x1b[F", {ext(scan::kEnd)}},
      {"\x1bOH", {ext(scan::kHome)}},
      {"\x1b[1~", {ext(scan::kHome)}},
      {"\x1b[7~", {ext(scan::kHome)}},  // rxvt
      {"\x1b[4~", {ext(scan::kEnd)}},
      {"\x1b[8~", {ext(scan::kEnd)}},  // rxvt
      {"\x1b[2~", {ext(scan::kIns)}},
      {"\x1b[3~", {ext(scan::kDel)}},
      {"\x1b[5~", {ext(scan::kPgUp)}},
      {"\x1b[6~", {ext(scan::kPgDn)}},
      {"\x1bOP", {ext(scan::kF1)}},
      {"\x1bOS", {ext(scan::kF1 + 3)}},
      {"\x1b[11~", {ext(scan::kF1)}},
      {"\x1b[15~", {ext(scan::kF1 + 4)}},
      {"\x1b[21~", {ext(scan::kF1 + 9)}},
      {"\x1b[23~", {ext(scan::kF11)}},
      {"\x1b[24~", {ext(scan::kF12)}},
      {"\x1b[[A", {ext(scan::kF1)}},      // Linux console F1
      {"\x1b[[E", {ext(scan::kF1 + 4)}},  // Linux console F5
      {"\x1b[1;5D", {ext(scan::kCtrlLeft)}},
      {"\x1b[1;5C", {ext(scan::kCtrlRight)}},
      {"\x1b[1;5F", {ext(scan::kCtrlEnd)}},
      {"\x1b[4;5~", {ext(scan::kCtrlEnd)}},
      {"\x1b[8^", {ext(scan::kCtrlEnd)}},   // rxvt Ctrl-End
      {"\x1bOd", {ext(scan::kCtrlLeft)}},   // rxvt Ctrl-Left
      {"\x1bOc", {ext(scan::kCtrlRight)}},  // rxvt Ctrl-Right
      {"\x1b[a", {ext(scan::kUp)}},         // rxvt Shift-Up
      {"\x1b[2$", {ext(scan::kIns)}},       // rxvt Shift-Ins
      {"\x1b[1;2A", {ext(scan::kUp)}},      // Shift-Up is Up
      {"\x1b[1;3A", {ext(scan::kAltUp)}},
      {"\x1b[1;2P", {ext(scan::kShiftF1)}},
      {"\x1bx", {ext(altLetterScan('x'))}},  // Alt-X
      {"\x1b"
       "A",
       {ext(altLetterScan('a'))}},
      {"\x1b"
       "1",
       {ext(scan::kAlt1)}},
      {"\x1b[Z", {ext(scan::kShiftTab)}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, CharactersAndControls) {
  // An LF is dropped only when it directly follows a CR, so "\r\r\n" is two Enters and "\n\n\r"
  // keeps both LFs. Bytes 127 and 8 both become backspace, and Ctrl-C and Ctrl-Z pass through as
  // plain characters for the caller to act on.
  const KeyCase cases[] = {
      {"a1 ~", {ch('a'), ch('1'), ch(' '), ch('~')}},
      {"\r", {ch(13)}},
      {"\n", {ch(10)}},    // Ctrl-J, not Enter
      {"\r\n", {ch(13)}},  // one line end, one Enter
      {"\r\r", {ch(13), ch(13)}},
      {"\r\r\n", {ch(13), ch(13)}},
      {"\n\n\r", {ch(10), ch(10), ch(13)}},
      {"\ra\n", {ch(13), ch('a'), ch(10)}},  // only right after the CR
      {"\x7f\x08", {ch(8), ch(8)}},
      {"\t\x03\x1a", {ch(9), ch(3), ch(26)}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
  // The length is given because a conversion from a plain literal would stop at the NUL. A NUL
  // gives no key, either alone or after a CR.
  EXPECT_EQ(decodeAll(std::string_view("\0x", 2)), (std::vector<Key>{ch('x')}));
  EXPECT_EQ(decodeAll(std::string_view("\r\0x", 3)), (std::vector<Key>{ch(13), ch('x')}));
}

// Input as it really arrives: in pieces, each at its own time, and the
// decoder asked for keys only when the caller gets round to it.
struct Piece {
  std::int64_t at;  // when it arrives, in ms
  std::string bytes;
};
struct TimedCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<Key> keys;
};

// With askBetween false, next() is first called after all the pieces are in. The keys must still
// be the same, so a pause has to be noticed from the times given to feed(), not only from those
// given to next().
std::vector<Key> decodeTimed(const std::vector<Piece>& pieces, bool askBetween) {
  KeyDecoder decoder(true, 50);
  std::vector<Key> keys;
  for (const Piece& p : pieces) {
    decoder.feed(p.bytes, p.at);
    if (askBetween) {
      while (auto key = decoder.next(p.at)) keys.push_back(*key);
    }
  }
  // There must be at least one piece, since back() on an empty vector is undefined. The extra
  // second lets anything unfinished settle.
  std::int64_t end = pieces.back().at + 1000;
  while (auto key = decoder.next(end)) keys.push_back(*key);
  // Nothing may stay behind, or it would mix with the next input.
  EXPECT_EQ(decoder.pendingSize(), 0u);
  EXPECT_FALSE(decoder.deadline()) << "a settled decoder waits for nothing";
  return keys;
}

TEST(KeyDecoder, PausesAndSplitsAsTheyReallyCome) {
  // This makes 82 bytes of parameters with no final byte. The digits typed after it could pass for
  // more parameters, so only the pause shows that they are text.
  std::string longParams = "\x1b[";
  for (int i = 0; i < 40; ++i) longParams += "1;";
  std::vector<Key> jones;
  for (char c : std::string("555-1234 Jones")) jones.push_back(ch(static_cast<std::uint8_t>(c)));
  jones.push_back(ch(13));
  // A CR waits for its LF without a time limit, even for 5000 ms, while an escape sequence
  // expires. The last case takes 60 ms in all but has gaps of only 30, so the delay must run from
  // the latest byte and not from the ESC.
  const TimedCase cases[] = {
      {"CR, a pause, LF", {{0, "\r"}, {20, "\n"}}, {ch(13)}},
      {"CR, a long pause, LF", {{0, "\r"}, {5000, "\n"}}, {ch(13)}},
      {"CR, a pause, NUL", {{0, "\r"}, {20, std::string(1, '\0')}}, {ch(13)}},
      {"CR LF twice, split inside each",
       {{0, "\r"}, {10, "\n\r"}, {20, "\nz"}},
       {ch(13), ch(13), ch('z')}},
      {"a cut-off sequence ends at a pause", {{0, longParams}, {500, "555-1234 Jones\r"}}, jones},
      {"a cut-off sequence in pieces ends at a pause",
       {{0, longParams.substr(0, 30)}, {10, longParams.substr(30)}, {500, "555-1234 Jones\r"}},
       jones},
      {"half a sequence, a pause, a letter", {{0, "\x1b[1;"}, {500, "x"}}, {ch('x')}},
      {"a lone ESC, a pause, a bracket", {{0, "\x1b"}, {500, "[A"}}, {ch(27), ch('['), ch('A')}},
      {"a sequence split with short pauses",
       {{0, "\x1b"}, {30, "[1;"}, {60, "5D"}},
       {ext(scan::kCtrlLeft)}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeTimed(c.pieces, true), c.keys) << "asked after every read";
    EXPECT_EQ(decodeTimed(c.pieces, false), c.keys) << "asked only at the end";
  }
}

TEST(KeyDecoder, AnySplitWithShortPausesGivesTheSameKeys) {
  const char* inputs[] = {
      "ab\r\ncd\r\n",
      "\x1b[A\x1b[1;5D\x1bOP\x1b[[A\x1bx",
      "\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80q",
      "\x1b[99~\x1b[<0;10;5M\x1b\x1b[B",
  };
  for (const char* input : inputs) {
    std::string bytes(input);
    // The undivided input sets the expected keys, so this test shows only that splitting changes
    // nothing. Which keys are right is checked by the other tests.
    std::vector<Key> whole = decodeAll(bytes);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      // Pieces arrive 40 ms apart, within the delay of 50, though the whole takes 80. Starting
      // cut2 at cut also tries an empty middle piece, which leaves 80 ms between real bytes and
      // must still give the same keys.
      for (std::size_t cut2 = cut; cut2 < bytes.size(); ++cut2) {
        std::vector<Piece> pieces = {{0, bytes.substr(0, cut)},
                                     {40, bytes.substr(cut, cut2 - cut)},
                                     {80, bytes.substr(cut2)}};
        EXPECT_EQ(decodeTimed(pieces, true), whole)
            << ::testing::PrintToString(bytes) << " cut at " << cut << " and " << cut2;
      }
    }
  }
}

TEST(KeyDecoder, UnknownSequencesNeverLeakCharacters) {
  for (const char* bytes : {"\x1b[99~", "\x1b[200~", "\x1b[?1;2c", "\x1b[1;2;3;4;5;6X", "\x1bO9z",
                            "\x1b[<0;10;5M", "\x1b[[Z"}) {
    // The k shows both that the sequence gave no key and that decoding resumes right after its
    // final byte.
    EXPECT_EQ(decodeAll(std::string(bytes) + "k"), (std::vector<Key>{ch('k')}))
        << ::testing::PrintToString(std::string(bytes));
  }
  // An over-long sequence is swallowed up to its final byte: CSI and SS3 alike.
  for (const char* intro : {"\x1b[", "\x1bO"}) {
    for (std::size_t digits : {std::size_t{100}, std::size_t{500}}) {
      // The A would end a normal cursor key sequence, but here it only closes the over-long one,
      // and q must be the first key to come out.
      std::string flood = intro + std::string(digits, '1') + "Aq";
      EXPECT_EQ(decodeAll(flood), (std::vector<Key>{ch('q')})) << intro << digits;
      // And the same when the rest comes only after a pause.
      std::vector<Piece> pieces = {{0, flood.substr(0, 50)}, {40, flood.substr(50)}};
      // The rest arrives after 40 ms, before the delay runs out, so the decoder must still
      // remember that it is swallowing a sequence.
      EXPECT_EQ(decodeTimed(pieces, true), (std::vector<Key>{ch('q')})) << intro << digits;
    }
  }
}

// The terminal's answer to a cursor position request is never a key, however
// late it comes and whatever surrounds it.
TEST(KeyDecoder, CursorReportsAreNotKeys) {
  // "\x1b[1;3R" has the same shape as "\x1b[1;2P", which is Shift-F1 above, yet the final R makes
  // it a position report and not a function key.
  const KeyCase cases[] = {
      {"\x1b[12;40R", {}},
      {"a\x1b[1;3Rb", {ch('a'), ch('b')}},
      {"\x1b[25;80R\x1b[A", {ext(scan::kUp)}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
  KeyDecoder decoder(true, 50);
  decoder.feed("x\x1b[7;", 0);
  // The x is handed out at once, while the half report behind it stays pending.
  EXPECT_EQ(decoder.next(0), ch('x'));
  EXPECT_FALSE(decoder.next(10));
  decoder.feed("33R", 20);  // split across reads
  // This call yields no key, but it comes before the report is fetched because decoding happens as
  // keys are asked for.
  EXPECT_FALSE(decoder.next(20));
  auto report = decoder.takeCursorReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->row, 7);
  EXPECT_EQ(report->col, 33);
  // A report is handed over once, and taking it clears it.
  EXPECT_FALSE(decoder.takeCursorReport());
}

TEST(KeyDecoder, LoneEscapeSettlesAfterTheDelay) {
  KeyDecoder decoder(true, 50);
  decoder.feed("\x1b", 1000);
  EXPECT_FALSE(decoder.next(1000));
  // The ESC came at 1000, so at 1049 it could still begin a sequence. At 1050 the delay is over,
  // and that exact moment already counts as settled.
  EXPECT_FALSE(decoder.next(1049));
  // The deadline tells a caller how long it may sleep before asking again, and it is gone once
  // nothing is pending.
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(*decoder.deadline(), 1050);
  EXPECT_EQ(decoder.next(1050), ch(27));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder decoder(true, 50);
  decoder.feed("\x1b", 0);
  EXPECT_FALSE(decoder.next(10));
  decoder.feed("[", 20);
  EXPECT_FALSE(decoder.next(30));
  decoder.feed("1;5", 40);
  EXPECT_FALSE(decoder.next(60));  // 20 ms since the last byte: still waiting
  decoder.feed("D", 80);
  // The sequence took 80 ms in all, but no gap was longer than 40, so it is still one key.
  EXPECT_EQ(decoder.next(80), ext(scan::kCtrlLeft));
  // Half a sequence and a long pause is dropped, not typed.
  decoder.feed("\x1b[1;", 100);
  EXPECT_FALSE(decoder.next(100));
  // By now 400 ms have passed since the last byte, so the fragment is discarded and the x fed
  // later stands alone.
  EXPECT_FALSE(decoder.next(500));
  decoder.feed("x", 600);
  EXPECT_EQ(decoder.next(600), ch('x'));
}

TEST(KeyDecoder, EscapeFollowedByOtherBytesAtOnce) {
  // ESC before another ESC or a CR is a key by itself and not an Alt combination. The second ESC
  // can still open a sequence of its own.
  EXPECT_EQ(decodeAll("\x1b\x1b[A"), (std::vector<Key>{ch(27), ext(scan::kUp)}));
  EXPECT_EQ(decodeAll("\x1b\r"), (std::vector<Key>{ch(27), ch(13)}));
}

struct Utf8Case {
  const char* bytes;
  std::vector<Key> keys;
  int beeps;
};

TEST(KeyDecoder, TypedUtf8BecomesCodePage437) {
  // The bytes c3 a9 carry the bits 3 and 0x29, which make U+00E9, byte 130 in code page 437. A
  // valid character without a usable byte is refused with a beep, while malformed bytes are
  // dropped silently, since they are not something the user typed.
  const Utf8Case cases[] = {
      {"\xc3\xa9", {ch(130)}, 0},  // é
      {"\xc3\x87\xc3\xbc", {ch(128), ch(129)}, 0},
      {"\xe2\x96\x91", {ch(176)}, 0},  // ░
      {"\xce\xa3", {ch(228)}, 0},      // Σ
      {"\xc2\xa0", {ch(255)}, 0},      // no-break space
      {"\xe2\x82\xac", {}, 1},         // € has no code page 437 byte: beep
      {"\xe2\x98\xba", {}, 1},         // ☺ would be a control byte: refused
      {"\xf0\x9f\x98\x80", {}, 1},     // an emoji
      {"\xc0\xaf", {}, 0},             // overlong '/'
      {"\xe0\x80\xaf", {}, 0},         // overlong
      {"\xed\xa0\x80", {}, 0},         // a surrogate
      {"\xf4\x90\x80\x80", {}, 0},     // past U+10FFFF
      {"\x80\xbf", {}, 0},             // stray continuation bytes
      {"\xc3", {}, 0},                 // cut short
      {"\xc3"
       "a",
       {ch('a')},
       0},  // cut short by a character
  };
  for (const Utf8Case& c : cases) {
    int beeps = 0;
    EXPECT_EQ(decodeAll(c.bytes, true, &beeps), c.keys)
        << ::testing::PrintToString(std::string(c.bytes));
    // Only the presence of a beep is compared, because decodeAll() counts rounds and not
    // characters.
    EXPECT_EQ(beeps > 0, c.beeps > 0) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, RawTerminalSendsCodePage437Bytes) {
  // In UTF-8 mode these two bytes would be stray continuation bytes and vanish. With it off, each
  // byte is already a code page 437 character.
  EXPECT_EQ(decodeAll("\x82\xb0", false), (std::vector<Key>{ch(0x82), ch(0xb0)}));
}

TEST(KeyDecoder, EveryBytePrefixMakesProgress) {
  // Any single byte, settled, is consumed: the decoder never sticks.
  for (int b = 0; b < 256; ++b) {
    KeyDecoder decoder(true, 50);
    decoder.feed(std::string(1, static_cast<char>(b)), 0);
    // One call at each time is enough for a single byte: the first takes whatever is complete, and
    // the second, past the delay, settles a lone ESC or a cut-short UTF-8 lead byte.
    decoder.next(0);
    decoder.next(100);
    EXPECT_EQ(decoder.pendingSize(), 0u) << b;
  }
}

// The keys each kind of terminal sends, and what each is here. Where the
// bytes come from:
// - xterm, VTE, tmux, xterm.js (the web page): XTerm Control Sequences
//   (invisible-island.net/xterm/ctlseqs), "PC-Style Function Keys"; their
//   Backspace is 0x7F, as their termios VERASE says.
// - the Linux console: console_codes(4) and the kernel's default keymap.
// - rxvt: rxvt-unicode's urxvt(7), "Key Codes".
// - CTerm (SyncTERM, the BBS terminal program): its manual, cterm.adoc in the
//   Synchronet sources, "Sequences sent by SyncTERM" and "CSI Ps c Device
//   Attributes" (its answer, "CSI = 67;84;101;114;109;pN c").
// - VT100 emulations: ncurses' own vt100 entry (infocmp vt100): kbs=^H,
//   kf1=\EOP to kf4=\EOS, kf5=\EOt to kf10=\EOx, kent=\EOM.
struct TerminalKeys {
  const char* terminal;
  KeyDialect dialect;
  std::string opening;  // what it sends before any key: its answer to the probe
  std::vector<std::pair<std::string, Key>> keys;
};

KeyDialect localDialect() {
  return {};
}

// A caller's, whatever the terminal: nothing known until it tells.
KeyDialect callerDialect() {
  return {KeyDialect::Typed::Detect, KeyDialect::Rubout::DeleteAfterBackspace, false};
}

const std::vector<TerminalKeys>& terminalKeys() {
  static const std::vector<TerminalKeys> kTerminals = {
      {"xterm and its kind, here",
       localDialect(),
       "",
       {{"\x7f", ch(code::kBackspace)},
        {"\x1b[3~", ext(scan::kDel)},
        {"\x1b[H", ext(scan::kHome)},
        {"\x1b[F", ext(scan::kEnd)},
        {"\x1b[2~", ext(scan::kIns)},
        {"\x1b[5~", ext(scan::kPgUp)},
        {"\x1b[6~", ext(scan::kPgDn)},
        {"\x1b[A", ext(scan::kUp)},
        {"\x1bOB", ext(scan::kDown)},
        {"\x1b[1;5D", ext(scan::kCtrlLeft)},
        {"\x1b[1;5C", ext(scan::kCtrlRight)},
        {"\x1b[1;5F", ext(scan::kCtrlEnd)},
        {"\x1bOP", ext(scan::kF1)},
        {"\x1b[15~", ext(scan::kF1 + 4)},
        {"\x1bx", ext(altLetterScan('x'))},
        {"\t", ch(code::kTab)},
        {"\xc3\xa9", ch(0x82)},
        {"\r", ch(code::kEnter)}}},
      {"the Linux console, here",
       localDialect(),
       "",
       {{"\x7f", ch(code::kBackspace)},
        {"\x1b[1~", ext(scan::kHome)},
        {"\x1b[4~", ext(scan::kEnd)},
        {"\x1b[[A", ext(scan::kF1)},
        {"\x1b[[E", ext(scan::kF1 + 4)}}},
      {"rxvt, here",
       localDialect(),
       "",
       {{"\x1b[7~", ext(scan::kHome)},
        {"\x1b[8~", ext(scan::kEnd)},
        {"\x1bOd", ext(scan::kCtrlLeft)},
        {"\x1b[8^", ext(scan::kCtrlEnd)},
        {"\x1b[2$", ext(scan::kIns)}}},
      {"xterm and its kind, calling (a telnet client, the web page)",
       callerDialect(),
       "\x1b[?1;2c",
       {{"\x7f", ch(code::kBackspace)},
        {"\x1b[3~", ext(scan::kDel)},
        {"\x7f", ch(code::kBackspace)},
        {"Z", ch('Z')},
        {"\xc3\xab", ch(0x89)}}},  // ë, typed in UTF-8
      {"CTerm (SyncTERM), calling",
       callerDialect(),
       "\x1b[=67;84;101;114;109;1;316c",
       {{"\x7f", ext(scan::kDel)},
        {"\x08", ch(code::kBackspace)},
        {"\x1b[H", ext(scan::kHome)},
        {"\x1b[K", ext(scan::kEnd)},
        {"\x1b[@", ext(scan::kIns)},
        {"\x1b[V", ext(scan::kPgUp)},
        {"\x1b[U", ext(scan::kPgDn)},
        {"\x1b[A", ext(scan::kUp)},
        {"\x1b[D", ext(scan::kLeft)},
        {"\x1b[11~", ext(scan::kF1)},
        {"\x1b[15~", ext(scan::kF1 + 4)},
        {"\x1b[Z", ext(scan::kShiftTab)},
        {"\r", ch(code::kEnter)}}},
      {"a VT100 emulation, calling, which does not say what it is",
       callerDialect(),
       "",
       {{"\x08", ch(code::kBackspace)},
        {"\x7f", ext(scan::kDel)},  // its Backspace sent 0x08: this is Del
        {"\x1bOA", ext(scan::kUp)},
        {"\x1bOP", ext(scan::kF1)},
        {"\x1bOt", ext(scan::kF1 + 4)},
        {"\x1bOl", ext(scan::kF1 + 7)},
        {"\x1bOx", ext(scan::kF1 + 9)},
        {"\x1bOM", ch(code::kEnter)}}},
  };
  return kTerminals;
}

// The keys of `bytes` in `dialect`: fed in `pieces` (each with its time),
// and asked for after every piece.
std::vector<Key> decodePieces(const KeyDialect& dialect, const std::vector<Piece>& pieces) {
  KeyDecoder decoder(true, 50);
  decoder.setDialect(dialect);
  std::vector<Key> keys;
  for (const Piece& p : pieces) {
    decoder.feed(p.bytes, p.at);
    while (auto key = decoder.next(p.at)) keys.push_back(*key);
  }
  std::int64_t end = pieces.back().at + 1000;
  while (auto key = decoder.next(end)) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, EveryTerminalsKeysDoTheirJob) {
  for (const TerminalKeys& t : terminalKeys()) {
    SCOPED_TRACE(t.terminal);
    std::string all = t.opening;
    std::vector<Key> expected;
    std::vector<Piece> typed = {{0, t.opening}};
    std::int64_t at = 0;
    for (const auto& [bytes, key] : t.keys) {
      all += bytes;
      expected.push_back(key);
      typed.push_back({at += 1000, bytes});  // a key at a time, as typed
    }
    EXPECT_EQ(decodePieces(t.dialect, {{0, all}}), expected) << "whole";
    EXPECT_EQ(decodePieces(t.dialect, typed), expected) << "typed";
    for (std::size_t cut = 1; cut < all.size(); ++cut) {
      EXPECT_EQ(decodePieces(t.dialect, {{0, all.substr(0, cut)}, {40, all.substr(cut)}}), expected)
          << "split at " << cut;
    }
  }
}

// Esc and a key at once: a caller's Esc is never taken for a Meta prefix,
// and loses neither; on this terminal ESC and a letter at once stay Alt.
TEST(KeyDecoder, EscAndAKeyAtOnce) {
  std::vector<Key> typed = {ch('a'), ch('b'), ch('c'), ch(code::kEsc), ch('Z'), ch('e'), ch('d')};
  for (const std::vector<Piece>& pieces :
       std::vector<std::vector<Piece>>{{{0, "abc\x1bZed"}},
                                       {{0, "abc\x1b"}, {20, "Zed"}},
                                       {{0, "abc"}, {900, "\x1bZ"}, {1800, "ed"}}}) {
    EXPECT_EQ(decodePieces(callerDialect(), pieces), typed);
  }
  EXPECT_EQ(decodePieces(callerDialect(), {{0, "\x1b"}, {20, "O"}}),
            (std::vector<Key>{ch(code::kEsc), ch('O')}))
      << "ESC O and nothing after it: Esc, then O";
  EXPECT_EQ(decodePieces(callerDialect(), {{0, "\x1b\x1b[A"}}),
            (std::vector<Key>{ch(code::kEsc), ext(scan::kUp)}));
  EXPECT_EQ(
      decodePieces(localDialect(), {{0, "abc\x1bZed"}}),
      (std::vector<Key>{ch('a'), ch('b'), ch('c'), ext(altLetterScan('z')), ch('e'), ch('d')}));
}

// A caller's first bytes above 0x7F tell its typing's encoding, for good.
TEST(KeyDecoder, TheCallersTypingTellsItsEncoding) {
  using Typed = KeyDialect::Typed;
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Key> keys;
    Typed typed;  // what the decoder then takes
  };
  const Case cases[] = {
      {"UTF-8 first",
       {{0, "Zo\xc3\xab \xe2\x96\x91"}},
       {ch('Z'), ch('o'), ch(0x89), ch(' '), ch(176)},
       Typed::Utf8},
      {"UTF-8 split and paused",
       {{0, "\xc3"}, {40, "\xab"}, {900, "\xe2\x96"}, {940, "\x91"}},
       {ch(0x89), ch(176)},
       Typed::Utf8},
      {"code page 437 first",
       {{0, "\x82t\xc3\xa9"}},
       {ch(0x82), ch('t'), ch(0xC3), ch(0xA9)},
       Typed::Cp437},
      {"a lead byte that never completes",
       {{0, "\xc3"}, {500, "\xab"}},
       {ch(0xC3), ch(0xAB)},
       Typed::Cp437},
      {"cut short by a character",
       {{0, "\xc3z\xc3\xab"}},
       {ch(0xC3), ch('z'), ch(0xC3), ch(0xAB)},
       Typed::Cp437},
      {"nothing above 0x7F yet", {{0, "abc"}}, {ch('a'), ch('b'), ch('c')}, Typed::Detect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(false, 50);
    decoder.setDialect(callerDialect());
    std::vector<Key> keys;
    for (const Piece& p : c.pieces) {
      decoder.feed(p.bytes, p.at);
      while (auto key = decoder.next(p.at)) keys.push_back(*key);
    }
    while (auto key = decoder.next(c.pieces.back().at + 1000)) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(decoder.dialect().typed, c.typed);
  }
}

TEST(Cp437, FromUnicode) {
  EXPECT_EQ(cp437FromUnicode(U'A'), 'A');
  EXPECT_EQ(cp437FromUnicode(U'\u2588'), 219);
  EXPECT_EQ(cp437FromUnicode(U'\u00e9'), 130);
  // Code page 437 draws glyphs for its control bytes too, but as keys those bytes are commands, so
  // their glyphs have no mapping back.
  EXPECT_FALSE(cp437FromUnicode(U'\u263a'));  // the glyph of byte 1
  EXPECT_FALSE(cp437FromUnicode(U'\n'));
  EXPECT_FALSE(cp437FromUnicode(U'\u2302'));  // the glyph of DEL
}

}  // namespace
}  // namespace appgen
