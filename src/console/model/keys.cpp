#include "console/model/keys.h"

#include <algorithm>
#include <span>

#include "console/model/cp437.h"

namespace appgen {

namespace {

using code::kEsc;

// Alt-letter scan codes, a to z.
constexpr std::uint8_t kAltLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Modifier bits of xterm's "CSI 1;m X" forms: m - 1 is a sum of these.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

Decoded outcome(Decoded::Kind kind, std::size_t length, bool cutOff = false) {
  Decoded d;
  d.kind = kind;
  d.length = length;
  d.cutOff = cutOff;
  return d;
}
Decoded press(std::size_t length, Key key) {
  Decoded d = outcome(Decoded::Kind::Press, length);
  d.key = key;
  return d;
}
Decoded drop(std::size_t length) {
  return outcome(Decoded::Kind::Drop, length);
}
Decoded incompleteOrDrop(std::size_t length, bool final) {
  return final ? drop(length) : Decoded{};
}

bool isDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// A key that comes plain, with Ctrl or with Alt, each its own scan code.
struct ModifiedKeyRow {
  int id;  // the final byte of its sequence, or its number in "CSI n ~"
  std::uint8_t plain, ctrl, alt;
};

std::optional<Key> modifiedKey(std::span<const ModifiedKeyRow> table, int id, int mods) {
  for (const ModifiedKeyRow& row : table) {
    if (row.id != id) continue;
    if (mods & kCtrl) return extendedKey(row.ctrl);
    if (mods & kAlt) return extendedKey(row.alt);
    return extendedKey(row.plain);
  }
  return std::nullopt;
}

// The cursor and editing keys by the final byte of "CSI 1;m X" or "SS3 X".
constexpr ModifiedKeyRow kCursorKeys[] = {
    {'A', scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {'B', scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {'C', scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {'D', scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {'H', scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {'F', scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
};

// The "CSI n ~" keys (and rxvt's "CSI n ^", "$" and "@" forms) by their number.
constexpr ModifiedKeyRow kTildeKeys[] = {
    {1, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {2, scan::kIns, 146, scan::kAltIns},
    {3, scan::kDel, 147, scan::kAltDel},
    {4, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {5, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {6, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {7, scan::kHome, scan::kCtrlHome, scan::kAltHome},  // rxvt
    {8, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},     // rxvt
};

std::optional<Key> cursorKey(char final, int mods) {
  return modifiedKey(kCursorKeys, final, mods);
}

// Function key n (1-12) with modifiers.
Key functionKey(int n, int mods) {
  if (n <= 10) {
    auto base = scan::kF1;
    if (mods & kAlt) {
      base = scan::kAltF1;
    } else if (mods & kCtrl) {
      base = scan::kCtrlF1;
    } else if (mods & kShift) {
      base = scan::kShiftF1;
    }
    return extendedKey(static_cast<std::uint8_t>(base + n - 1));
  }
  int offset = n - 11;  // F11 or F12
  if (mods & kAlt) return extendedKey(static_cast<std::uint8_t>(139 + offset));
  if (mods & kCtrl) return extendedKey(static_cast<std::uint8_t>(137 + offset));
  if (mods & kShift) return extendedKey(static_cast<std::uint8_t>(135 + offset));
  return extendedKey(static_cast<std::uint8_t>(scan::kF11 + offset));
}

std::optional<Key> tildeKey(int n, int mods) {
  if (auto key = modifiedKey(kTildeKeys, n, mods)) return key;
  // F1-F5 are 11-15, F6-F10 17-21, F11 23 and F12 24.
  static constexpr int kFunctionNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i) {
    if (kFunctionNumbers[i] == n) return functionKey(i + 1, mods);
  }
  return std::nullopt;
}

// Parses "n;m" parameter text; false if it holds anything else.
bool parseParams(std::string_view text, int& first, int& mods) {
  int values[2] = {-1, -1};
  int count = 0;
  int value = -1;
  for (char c : text) {
    if (c == ';') {
      if (count < 2) values[count] = value;
      ++count;
      value = -1;
    } else if (isDigit(static_cast<std::uint8_t>(c))) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else {
      return false;
    }
  }
  if (count < 2) values[count] = value;
  first = values[0] < 0 ? 1 : values[0];
  mods = values[1] < 1 ? 0 : values[1] - 1;
  return true;
}

// ESC [ ...
Decoded decodeCsi(std::string_view p, bool final) {
  if (p.size() < 3) return incompleteOrDrop(p.size(), final);
  auto b2 = static_cast<std::uint8_t>(p[2]);
  if (b2 == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (p.size() < 4) return incompleteOrDrop(p.size(), final);
    auto b3 = static_cast<std::uint8_t>(p[3]);
    if (b3 >= 'A' && b3 <= 'E') return press(4, functionKey(b3 - 'A' + 1, 0));
    return drop(b3 >= 0x40 && b3 <= 0x7E ? 4 : 3);
  }
  std::size_t i = 2;
  while (true) {
    if (i >= KeyDecoder::kMaxSequence) return outcome(Decoded::Kind::Drop, i, true);
    if (i >= p.size()) return incompleteOrDrop(p.size(), final);
    auto b = static_cast<std::uint8_t>(p[i]);
    if (b == '$') {
      // rxvt's Shift forms end in '$'; elsewhere it is an intermediate byte.
      int n = 0, mods = 0;
      if (parseParams(p.substr(2, i - 2), n, mods)) {
        if (auto key = tildeKey(n, kShift)) return press(i + 1, *key);
      }
    }
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x7E) return drop(i);  // malformed: cut off by a foreign byte
    ++i;
  }
  std::size_t length = i + 1;
  char fin = p[i];
  std::string_view parameters = p.substr(2, i - 2);
  // The answer to a device-attributes request: "ESC [ ? 1 ; 2 c" and the
  // like, or CTerm's "ESC [ = 67 ; 84 ; ... c". Never a key.
  if (fin == 'c' && !parameters.empty() &&
      (parameters[0] == '?' || parameters[0] == '=' || parameters[0] == '>')) {
    Decoded answer = outcome(Decoded::Kind::Attributes, length);
    answer.attributes = parameters;
    return answer;
  }
  int n = 0, mods = 0;
  if (!parseParams(parameters, n, mods)) return drop(length);
  // "ESC [ row ; col R" answers a cursor position request, whenever it comes.
  // (xterm sends a modified F3 the same way; it is given up for this.)
  if (fin == 'R' && p.substr(2, i - 2).find(';') != std::string_view::npos) {
    Decoded report = outcome(Decoded::Kind::Report, length);
    report.reportRow = n;
    report.reportCol = mods + 1;
    return report;
  }
  std::optional<Key> key;
  switch (fin) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      key = cursorKey(fin, mods);
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      key = functionKey(fin - 'P' + 1, mods);
      break;
    case 'Z':
      key = extendedKey(scan::kShiftTab);
      break;
    case '~':
      key = tildeKey(n, mods);
      break;
    // The ANSI-BBS keyboard of CTerm (SyncTERM) and its kind, each only
    // without parameters: End, PgUp, PgDn and Insert.
    case 'K':
      if (parameters.empty()) key = extendedKey(scan::kEnd);
      break;
    case 'V':
      if (parameters.empty()) key = extendedKey(scan::kPgUp);
      break;
    case 'U':
      if (parameters.empty()) key = extendedKey(scan::kPgDn);
      break;
    case '@':
      // Alone, Insert; with a number, rxvt's Ctrl and Shift form.
      key = parameters.empty() ? std::optional<Key>(extendedKey(scan::kIns)) : tildeKey(n, kCtrl);
      break;
    case '^':  // rxvt: Ctrl
      key = tildeKey(n, kCtrl);
      break;
    case 'a':  // rxvt: Shift with an arrow
    case 'b':
    case 'c':
    case 'd':
      key = cursorKey(static_cast<char>(fin - 'a' + 'A'), 0);
      break;
    default:
      break;
  }
  return key ? press(length, *key) : drop(length);
}

// ESC O ...: the other cursor-key mode, and rxvt's Ctrl arrows.
Decoded decodeSs3(std::string_view p, bool final) {
  if (p.size() < 3) {
    // ESC O alone, settled, was Alt-O.
    return final && p.size() == 2 ? press(2, extendedKey(altLetterScan('o')))
                                  : incompleteOrDrop(p.size(), final);
  }
  // Parameters, as CSI has them: up to the final byte, or dropped whole
  // (final byte and all) when the sequence grows too long.
  std::size_t i = 2;
  while (i < p.size() && (isDigit(static_cast<std::uint8_t>(p[i])) || p[i] == ';')) {
    if (++i >= KeyDecoder::kMaxSequence) return outcome(Decoded::Kind::Drop, i, true);
  }
  if (i >= p.size()) return incompleteOrDrop(p.size(), final);
  auto b = static_cast<std::uint8_t>(p[i]);
  if (b < 0x40 || b > 0x7E) return drop(i);
  std::size_t length = i + 1;
  int n = 0, mods = 0;
  parseParams(p.substr(2, i - 2), n, mods);
  if (i > 2 && mods == 0) mods = n > 1 ? n - 1 : 0;  // "ESC O 5 D" carries only the modifier
  char fin = static_cast<char>(b);
  if (auto key = cursorKey(fin, mods)) return press(length, *key);
  if (fin >= 'P' && fin <= 'S') return press(length, functionKey(fin - 'P' + 1, mods));
  if (fin >= 'a' && fin <= 'd') {
    return press(length, *cursorKey(static_cast<char>(fin - 'a' + 'A'), kCtrl));
  }
  if (fin == 'M') return press(length, charKey(code::kEnter));  // keypad Enter
  // The rest of the application keypad's codes are no digits or signs here:
  // the program never turns that mode on. Terminals of the VT100 kind send
  // function keys in them instead (ncurses' vt100 entry: kf5=\EOt, kf6=\EOu,
  // kf7=\EOv, kf8=\EOl, kf9=\EOw, kf10=\EOx and kf0=\EOy, its F10 too).
  static constexpr std::string_view kVt100FunctionKeys = "tuvlwxy";  // F5 to F10, F10
  if (std::size_t at = kVt100FunctionKeys.find(fin); at != std::string_view::npos) {
    return press(length, functionKey(std::min(static_cast<int>(at) + 5, 10), mods));
  }
  return drop(length);
}

Decoded decodeEscape(std::string_view p, bool metaPrefix, bool final) {
  if (p.size() == 1) return final ? press(1, charKey(kEsc)) : Decoded{};
  auto b1 = static_cast<std::uint8_t>(p[1]);
  if (b1 == '[') return decodeCsi(p, final);
  if (b1 == 'O') {
    // ESC O settled alone: Alt-O from a Meta key; otherwise Esc, then O.
    if (!metaPrefix && p.size() == 2 && final) return press(1, charKey(kEsc));
    return decodeSs3(p, final);
  }
  // Without a Meta prefix only '[' and 'O' begin anything: Esc, then the byte.
  if (!metaPrefix) return press(1, charKey(kEsc));
  if (std::uint8_t s = altLetterScan(b1)) return press(2, extendedKey(s));
  if (isDigit(b1)) {
    return press(2,
                 extendedKey(static_cast<std::uint8_t>(b1 == '0' ? 129 : scan::kAlt1 + b1 - '1')));
  }
  return press(1, charKey(kEsc));  // Escape, then whatever follows on its own
}

// A typed character: the code page 437 byte for it, or a beep for one that
// code page 437 lacks.
Decoded decodeTypedCharacter(std::string_view p, bool final) {
  Utf8Sequence sequence = decodeUtf8(p);
  switch (sequence.kind) {
    case Utf8Sequence::Kind::Incomplete:
      return incompleteOrDrop(p.size(), final);
    case Utf8Sequence::Kind::Invalid:
      return drop(sequence.length);
    case Utf8Sequence::Kind::CodePoint:
      break;
  }
  if (auto byte = cp437FromUnicode(sequence.cp)) return press(sequence.length, charKey(*byte));
  return outcome(Decoded::Kind::Beep, sequence.length);
}

// The first byte above 0x7F of a caller whose encoding is not known yet: a
// whole UTF-8 sequence says UTF-8; a byte that begins none, or a sequence
// that is cut off or never completes, says code page 437, and is that byte.
Decoded decodeFirstHighByte(std::string_view p, bool final) {
  Utf8Sequence sequence = decodeUtf8(p);
  if (sequence.kind == Utf8Sequence::Kind::Incomplete && !final) return {};
  Decoded d;
  if (sequence.kind == Utf8Sequence::Kind::CodePoint) {
    d = decodeTypedCharacter(p, final);
    d.typed = KeyDialect::Typed::Utf8;
  } else {
    d = press(1, charKey(static_cast<std::uint8_t>(p[0])));
    d.typed = KeyDialect::Typed::Cp437;
  }
  return d;
}

}  // namespace

std::uint8_t altLetterScan(std::uint8_t letter) {
  if (letter >= 'a' && letter <= 'z') return kAltLetterScans[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kAltLetterScans[letter - 'A'];
  return 0;
}

bool isAltScan(std::uint8_t s) {
  return (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
         (s >= scan::kAltF1 && s <= scan::kAltF1 + 9) || (s >= scan::kAlt1 && s <= 131) ||
         s == 139 || s == 140 || (s >= scan::kAltHome && s <= scan::kAltDel);
}

bool isCtermAttributes(std::string_view parameters) {
  return parameters.starts_with("=67;84;101;114;109");
}

Decoded decodeKey(std::string_view p, const KeyDialect& dialect, bool final) {
  auto b0 = static_cast<std::uint8_t>(p[0]);
  if (b0 == kEsc) return decodeEscape(p, dialect.metaPrefix, final);
  // Enter is CR. The LF or NUL that telnet and BBS clients send after it is
  // taken up by the decoder, whenever it comes; a lone LF is Ctrl-J.
  if (b0 == '\r') return press(1, charKey(code::kEnter));
  if (b0 == 0x08) return press(1, charKey(code::kBackspace));
  if (b0 == 0x7F) {
    return press(1, dialect.rubout == KeyDialect::Rubout::Delete ? extendedKey(scan::kDel)
                                                                 : charKey(code::kBackspace));
  }
  if (b0 == 0) return drop(1);
  if (b0 < 0x80) return press(1, charKey(b0));
  switch (dialect.typed) {
    case KeyDialect::Typed::Cp437:
      return press(1, charKey(b0));
    case KeyDialect::Typed::Detect:
      return decodeFirstHighByte(p, final);
    case KeyDialect::Typed::Utf8:
      break;
  }
  return decodeTypedCharacter(p, final);
}

Decoded decodeKey(std::string_view p, bool utf8, bool final) {
  KeyDialect dialect;
  dialect.typed = utf8 ? KeyDialect::Typed::Utf8 : KeyDialect::Typed::Cp437;
  return decodeKey(p, dialect, final);
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  // Bytes still waiting from before a pause longer than the delay are settled
  // on their own: what comes now cannot finish them. So the keys never depend
  // on whether the caller asked for them before this read or after it.
  if (nowMs - lastFeedMs_ >= escDelayMs_) {
    settledEnd_ = pending_.size();
    if (start_ >= pending_.size()) swallowing_ = false;
  }
  pending_.erase(0, start_);
  settledEnd_ = settledEnd_ > start_ ? settledEnd_ - start_ : 0;
  start_ = 0;
  pending_.append(bytes);
  lastFeedMs_ = nowMs;
}

std::optional<Key> KeyDecoder::next(std::int64_t nowMs) {
  // The common case first, and fast, for pastes: a printable ASCII byte is
  // its own key, whatever comes after it.
  if (start_ < pending_.size() && !afterCr_ && !swallowing_) {
    auto b = static_cast<std::uint8_t>(pending_[start_]);
    if (b >= 0x20 && b < 0x7F) {
      ++start_;
      return charKey(b);
    }
  }
  bool settledNow = nowMs - lastFeedMs_ >= escDelayMs_;
  while (start_ < pending_.size()) {
    // Settled bytes are decoded alone, with nothing after them.
    bool inSettled = start_ < settledEnd_;
    std::string_view view(pending_);
    view = view.substr(start_, (inSettled ? settledEnd_ : pending_.size()) - start_);
    bool settled = inSettled || settledNow;
    if (afterCr_) {
      afterCr_ = false;
      if (view[0] == '\n' || view[0] == '\0') {
        ++start_;
        continue;
      }
    }
    if (swallowing_) {
      // The rest of a cut-off sequence: parameter and intermediate bytes up
      // to and including its final byte, or up to a pause.
      std::size_t i = 0;
      while (i < view.size()) {
        auto b = static_cast<std::uint8_t>(view[i]);
        if (b >= 0x20 && b <= 0x3F) {
          ++i;
          continue;
        }
        if (b >= 0x40 && b <= 0x7E) ++i;
        swallowing_ = false;
        break;
      }
      if (i == view.size() && settled) swallowing_ = false;
      start_ += i;
      if (swallowing_) return std::nullopt;
      continue;
    }
    Decoded d = decodeKey(view, dialect_, settled);
    if (d.typed) dialect_.typed = *d.typed;  // the caller's typing has told its encoding
    switch (d.kind) {
      case Decoded::Kind::Incomplete:
        return std::nullopt;
      case Decoded::Kind::Drop:
        start_ += d.length;
        if (d.cutOff) swallowing_ = true;
        break;
      case Decoded::Kind::Beep:
        start_ += d.length;
        refused_ = true;
        break;
      case Decoded::Kind::Report:
        start_ += d.length;
        report_ = CursorReport{d.reportRow, d.reportCol};
        break;
      case Decoded::Kind::Attributes:
        // CTerm's Backspace sends 0x08, so its 0x7F is Del.
        if (dialect_.rubout == KeyDialect::Rubout::DeleteAfterBackspace &&
            isCtermAttributes(d.attributes)) {
          dialect_.rubout = KeyDialect::Rubout::Delete;
        }
        start_ += d.length;
        break;
      case Decoded::Kind::Press:
        afterCr_ = view[0] == '\r';
        // A terminal whose Backspace sends 0x08 sends 0x7F for Del.
        if (view[0] == '\x08' && dialect_.rubout == KeyDialect::Rubout::DeleteAfterBackspace) {
          dialect_.rubout = KeyDialect::Rubout::Delete;
        }
        start_ += d.length;
        return d.key;
    }
  }
  if (swallowing_ && settledNow) swallowing_ = false;
  pending_.clear();
  start_ = 0;
  settledEnd_ = 0;
  return std::nullopt;
}

void KeyDecoder::discardPending() {
  pending_.clear();
  start_ = 0;
  settledEnd_ = 0;
  swallowing_ = false;
  afterCr_ = false;
}

std::string_view KeyDecoder::takePrintableRun(std::size_t max) {
  if (afterCr_ || swallowing_) return {};
  std::size_t begin = start_, end = start_;
  std::size_t limit = std::min(pending_.size(), start_ + max);
  while (end < limit) {
    auto b = static_cast<std::uint8_t>(pending_[end]);
    if (b < 0x20 || b >= 0x7F) break;
    ++end;
  }
  start_ = end;
  return std::string_view(pending_).substr(begin, end - begin);
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  if (start_ >= pending_.size() && !swallowing_) return std::nullopt;
  return lastFeedMs_ + escDelayMs_;
}

}  // namespace appgen
