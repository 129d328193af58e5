// Keys as the PC keyboard reports them, and the decoder that turns what a
// terminal sends into them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace appgen {

// A key press: a character key (code != 0), or an extended key (code 0) with
// its PC scan code.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key charKey(std::uint8_t c) {
  return Key{c, 0};
}
constexpr Key extendedKey(std::uint8_t scan) {
  return Key{0, scan};
}

// The codes of the character keys that are not glyphs, as the PC gives them.
namespace code {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
}  // namespace code

// PC scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  // Shift-F1..F10 are 84-93
inline constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl-F1..F10 are 94-103
inline constexpr std::uint8_t kAltF1 = 104;   // Alt-F1..F10 are 104-113
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt-1..Alt-9 are 120-128, Alt-0 129
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
}  // namespace scan

// The scan code of Alt with a letter, or 0 for a byte that is not a letter.
std::uint8_t altLetterScan(std::uint8_t letter);

// True for the scan codes of Alt combinations.
bool isAltScan(std::uint8_t scanCode);

// How the keyboard at the other end speaks, where terminals differ: what
// only its kind of terminal, or its first keys, can tell.
struct KeyDialect {
  // What typed characters come as. Detect: the first bytes above 0x7F
  // decide, once, for the rest of the session (a BBS may show the door's
  // code page 437 to a caller in UTF-8, and pass the caller's typing on
  // untouched).
  enum class Typed { Utf8, Cp437, Detect };
  Typed typed = Typed::Utf8;
  // What 0x7F is: Backspace (xterm and its kind send it for Backspace), Del
  // (a terminal whose Backspace sends 0x08), or Backspace until the first
  // 0x08 comes, then Del.
  enum class Rubout { Backspace, Delete, DeleteAfterBackspace };
  Rubout rubout = Rubout::Backspace;
  // ESC then a letter or digit at once is Alt and that key, as a Meta key
  // sends it; without a Meta prefix (a caller's BBS terminal sends none) it
  // is Esc, then that key.
  bool metaPrefix = true;
};

// Whether a primary device-attributes answer (what follows "ESC [" up to its
// final 'c') is CTerm's: "=67;84;101;114;109;...", the codes of "CTerm".
bool isCtermAttributes(std::string_view parameters);

// The outcome of decoding the front of the pending input.
struct Decoded {
  enum class Kind {
    Incomplete,  // more bytes are needed to tell
    Drop,        // `length` bytes mean nothing and are thrown away
    Beep,        // `length` bytes are a character code page 437 cannot hold
    Press,       // `length` bytes are the key `key`
    Report,      // `length` bytes are a cursor position report, ESC [ row ; col R
    Attributes,  // `length` bytes are a device-attributes answer, ESC [ ? = or > ... c
  };
  Kind kind = Kind::Incomplete;
  std::size_t length = 0;
  Key key{};
  // A Drop of an escape sequence cut off before its end, whose rest is swallowed.
  bool cutOff = false;
  int reportRow = 0, reportCol = 0;  // of a Report
  std::string_view attributes;       // of Attributes: the parameters, "=67;84;...;2"
  // With Typed::Detect: the encoding the bytes of this Press or Beep tell.
  std::optional<KeyDialect::Typed> typed;
};

// Decodes the first key in `pending` (not empty), as `dialect` says. With
// `final` set no more bytes are coming for now, so an incomplete sequence is
// settled: a lone ESC is Escape, anything else unfinished is dropped.
Decoded decodeKey(std::string_view pending, const KeyDialect& dialect, bool final);
// The same for a terminal with the usual dialect that sends UTF-8, or raw
// code page 437 bytes.
Decoded decodeKey(std::string_view pending, bool utf8, bool final);

// How many keys wait, decoded and not yet read, at most: in the terminal and
// in the console alike. Type-ahead beyond this waits unread.
inline constexpr std::size_t kMaxQueuedKeys = 4096;

// Keys decoded and not yet read, oldest first, in a fixed ring: a paste
// passes millions of keys through it, so it never allocates.
template <std::size_t Capacity>
class KeyQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  bool full() const { return count_ == Capacity; }
  void push_back(Key key) {  // the caller keeps to the capacity
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
  }
  Key front() const { return keys_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % Capacity;
    --count_;
  }
  void clear() { head_ = count_ = 0; }
  // Takes the oldest `key` out, keeping the order of the rest; false if there is none.
  bool eraseFirst(Key key) {
    std::size_t i = 0;
    while (i < count_ && keys_[(head_ + i) % Capacity] != key) ++i;
    if (i == count_) return false;
    for (; i + 1 < count_; ++i) keys_[(head_ + i) % Capacity] = keys_[(head_ + i + 1) % Capacity];
    --count_;
    return true;
  }
  std::size_t room() const { return Capacity - count_; }

 private:
  std::array<Key, Capacity> keys_{};
  std::size_t head_ = 0, count_ = 0;
};

// Holds bytes read from the terminal until they form whole keys. Time is
// passed in by the caller (milliseconds on a monotonic clock), so tests can
// drive the ESC timeout.
class KeyDecoder {
 public:
  static constexpr std::size_t kMaxSequence = 64;  // longer sequences are swallowed

  KeyDecoder(bool utf8, int escDelayMs) : escDelayMs_(escDelayMs) { setUtf8(utf8); }

  void feed(std::string_view bytes, std::int64_t nowMs);

  // The next whole key, or nothing while the input is empty or unfinished.
  std::optional<Key> next(std::int64_t nowMs);

  // Takes at most `max` printable ASCII bytes at the front of the input,
  // each a key of its own whatever follows it: what next() would give one
  // at a time, for a paste. Valid until the next feed.
  std::string_view takePrintableRun(std::size_t max);

  // Whether a typed character had to be refused (one code page 437 lacks)
  // since the last time this was asked: the caller beeps for it.
  bool takeRefused() {
    bool refused = refused_;
    refused_ = false;
    return refused;
  }

  // When an unfinished sequence will be settled, or nothing if none waits.
  std::optional<std::int64_t> deadline() const;

  std::size_t pendingSize() const { return pending_.size() - start_; }

  // The last cursor position report decoded since this was asked, if any.
  // Reports are never keys.
  struct CursorReport {
    int row, col;
  };
  std::optional<CursorReport> takeCursorReport() {
    std::optional<CursorReport> report = report_;
    report_.reset();
    return report;
  }

  // Decodes what comes from now on as UTF-8 or as raw code page 437.
  void setUtf8(bool utf8) {
    dialect_.typed = utf8 ? KeyDialect::Typed::Utf8 : KeyDialect::Typed::Cp437;
  }

  // The keyboard's dialect, from now on; and as it is now, with what the
  // keys have told since (the encoding typed, what 0x7F is).
  void setDialect(const KeyDialect& dialect) { dialect_ = dialect; }
  const KeyDialect& dialect() const { return dialect_; }

  // Throws away every byte not yet decoded; the dialect stays as it is.
  void discardPending();

 private:
  KeyDialect dialect_;
  int escDelayMs_;
  std::string pending_;
  std::size_t start_ = 0;        // bytes before this have been decoded
  std::int64_t lastFeedMs_ = 0;  // when the last bytes arrived
  std::size_t settledEnd_ = 0;   // bytes before this came before a pause: settled alone
  bool swallowing_ = false;      // inside an over-long sequence, up to its final byte or a pause
  bool afterCr_ = false;         // the last key was a CR, whose LF or NUL may still come
  bool refused_ = false;
  std::optional<CursorReport> report_;  // the last report decoded and not yet taken
};

}  // namespace appgen
