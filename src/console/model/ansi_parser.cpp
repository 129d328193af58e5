#include "console/model/ansi_parser.h"

namespace appgen {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kBel = 0x07;

bool isIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isControl(std::uint8_t b) {
  return b < 0x20;
}

}  // namespace

void AnsiParser::reset() {
  state_ = State::Ground;
  clearSequence();
}

void AnsiParser::clearSequence() {
  seq_ = CsiSequence{};
  paramStarted_ = false;
}

void AnsiParser::addDigit(std::uint8_t digit) {
  if (!paramStarted_) {
    if (seq_.paramCount >= CsiSequence::kMaxParams) return;  // overflow is ignored
    seq_.params[static_cast<std::size_t>(seq_.paramCount++)] = 0;
    paramStarted_ = true;
  }
  int& value = seq_.params[static_cast<std::size_t>(seq_.paramCount - 1)];
  if (value < 0) value = 0;
  value = value * 10 + (digit - '0');
  if (value > CsiSequence::kMaxValue) value = CsiSequence::kMaxValue;
}

void AnsiParser::nextParam() {
  // A ';' closes the current parameter; one that was never opened is empty.
  if (!paramStarted_ && seq_.paramCount < CsiSequence::kMaxParams) {
    seq_.params[static_cast<std::size_t>(seq_.paramCount++)] = -1;
  }
  paramStarted_ = false;
}

void AnsiParser::feed(std::string_view bytes, AnsiHandler& handler) {
  for (char c : bytes) step(static_cast<std::uint8_t>(c), handler);
}

void AnsiParser::step(std::uint8_t b, AnsiHandler& handler) {
  // Anywhere outside a string: CAN and SUB abort a sequence, ESC starts a new one.
  if (state_ != State::String && state_ != State::StringEscape) {
    if (b == kCan || b == kSub) {
      if (state_ == State::Ground) {
        handler.print(b);
      } else {
        reset();
      }
      return;
    }
    if (b == kEsc) {
      clearSequence();
      state_ = State::Escape;
      return;
    }
  }

  switch (state_) {
    case State::Ground:
      if (isControl(b)) {
        handler.execute(b);
      } else {
        handler.print(b);
      }
      return;

    case State::Escape:
      if (isControl(b)) {
        handler.execute(b);
      } else if (b == '[') {
        state_ = State::CsiEntry;
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        state_ = State::String;
      } else if (isIntermediate(b)) {
        state_ = State::EscapeIntermediate;
      } else {
        state_ = State::Ground;  // ESC with a final byte: nothing here uses one
      }
      return;

    case State::EscapeIntermediate:
      if (isControl(b)) {
        handler.execute(b);
      } else if (!isIntermediate(b)) {
        state_ = State::Ground;
      }
      return;

    case State::CsiEntry:
      if (isControl(b)) {
        handler.execute(b);
      } else if (b >= '<' && b <= '?') {
        seq_.privateMarker = static_cast<char>(b);
        state_ = State::CsiParam;
      } else if (b >= '0' && b <= '9') {
        addDigit(b);
        state_ = State::CsiParam;
      } else if (b == ';') {
        nextParam();
        state_ = State::CsiParam;
      } else if (isIntermediate(b)) {
        seq_.intermediate = static_cast<char>(b);
        state_ = State::CsiIntermediate;
      } else if (isFinal(b)) {
        seq_.final = static_cast<char>(b);
        handler.csiDispatch(seq_);
        state_ = State::Ground;
      } else {
        state_ = State::CsiIgnore;  // ':' or a byte that has no place here
      }
      return;

    case State::CsiParam:
      if (isControl(b)) {
        handler.execute(b);
      } else if (b >= '0' && b <= '9') {
        addDigit(b);
      } else if (b == ';') {
        nextParam();
      } else if (isIntermediate(b)) {
        seq_.intermediate = static_cast<char>(b);
        state_ = State::CsiIntermediate;
      } else if (isFinal(b)) {
        seq_.final = static_cast<char>(b);
        handler.csiDispatch(seq_);
        state_ = State::Ground;
      } else {
        state_ = State::CsiIgnore;  // ':', a misplaced private marker, or a foreign byte
      }
      return;

    case State::CsiIntermediate:
      if (isControl(b)) {
        handler.execute(b);
      } else if (isIntermediate(b)) {
        seq_.intermediate = static_cast<char>(b);
      } else if (isFinal(b)) {
        seq_.final = static_cast<char>(b);
        handler.csiDispatch(seq_);
        state_ = State::Ground;
      } else {
        state_ = State::CsiIgnore;
      }
      return;

    case State::CsiIgnore:
      if (isControl(b)) {
        handler.execute(b);
      } else if (isFinal(b)) {
        state_ = State::Ground;
      }
      return;

    case State::String:
      if (b == kBel) {
        state_ = State::Ground;
      } else if (b == kEsc) {
        state_ = State::StringEscape;
      }
      return;

    case State::StringEscape:
      if (b == '\\') {
        state_ = State::Ground;  // ST - String Terminator
      } else {
        // Any other byte after ESC ends the string and starts a new sequence.
        clearSequence();
        state_ = State::Escape;
        step(b, handler);
      }
      return;
  }
}

}  // namespace appgen
