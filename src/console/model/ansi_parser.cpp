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
  bool inString = state_ == State::String || state_ == State::StringEscape;
  // Anywhere outside a string: CAN and SUB abort a sequence, ESC starts a new one.
  if (!inString && (b == kCan || b == kSub)) {
    if (state_ == State::Ground) {
      handler.print(b);
    } else {
      reset();
    }
    return;
  }
  if (!inString && b == kEsc) {
    clearSequence();
    state_ = State::Escape;
    return;
  }
  // Inside a sequence a C0 control acts at once and the sequence goes on.
  if (!inString && state_ != State::Ground && isControl(b)) {
    handler.execute(b);
    return;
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
      if (b == '[') {
        state_ = State::CsiEntry;
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        state_ = State::String;  // OSC, DCS, SOS, PM, APC
      } else if (isIntermediate(b)) {
        state_ = State::EscapeIntermediate;
      } else {
        state_ = State::Ground;  // ESC with a final byte: nothing here uses one
      }
      return;

    case State::EscapeIntermediate:
      if (!isIntermediate(b)) state_ = State::Ground;
      return;

    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
      csiStep(b, handler);
      return;

    case State::CsiIgnore:
      if (isFinal(b)) state_ = State::Ground;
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

// The three CSI states share their rules: a final byte dispatches, an
// intermediate byte moves on to CsiIntermediate. They differ only in which
// parameter bytes (0x30-0x3F) they still take: the entry a private marker
// too, the intermediate state none.
void AnsiParser::csiStep(std::uint8_t b, AnsiHandler& handler) {
  if (isFinal(b)) {
    seq_.final = static_cast<char>(b);
    handler.csiDispatch(seq_);
    state_ = State::Ground;
  } else if (isIntermediate(b)) {
    seq_.intermediate = static_cast<char>(b);
    state_ = State::CsiIntermediate;
  } else if (state_ != State::CsiIntermediate && b >= '0' && b <= '9') {
    addDigit(b);
    state_ = State::CsiParam;
  } else if (state_ != State::CsiIntermediate && b == ';') {
    nextParam();
    state_ = State::CsiParam;
  } else if (state_ == State::CsiEntry && b >= '<' && b <= '?') {
    seq_.privateMarker = static_cast<char>(b);
    state_ = State::CsiParam;
  } else {
    // ':', a misplaced private marker, a parameter after an intermediate, or
    // a byte that has no place in a sequence: the rest is ignored.
    state_ = State::CsiIgnore;
  }
}

}  // namespace appgen
