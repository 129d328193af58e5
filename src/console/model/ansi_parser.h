// An escape-sequence parser after Paul Williams' DEC state machine. It only
// recognises sequences and reports them as events; what they mean on screen is
// up to the handler (see ansi_display.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace appgen {

// One complete control sequence: ESC [ params intermediates final.
struct CsiSequence {
  static constexpr int kMaxParams = 16;   // further parameters are dropped
  static constexpr int kMaxValue = 9999;  // larger values are capped
  std::array<int, kMaxParams> params{};   // -1 where a parameter was left empty
  int paramCount = 0;
  char privateMarker = 0;  // '?', '<', '=' or '>' right after the '[', else 0
  char intermediate = 0;   // the last intermediate byte, else 0
  char final = 0;

  // The parameter at `index`, or `fallback` when missing or empty.
  int param(int index, int fallback) const {
    return index < paramCount && params[static_cast<std::size_t>(index)] >= 0
               ? params[static_cast<std::size_t>(index)]
               : fallback;
  }
};

class AnsiHandler {
 public:
  virtual ~AnsiHandler() = default;
  virtual void print(std::uint8_t byte) = 0;    // a byte to draw as a glyph
  virtual void execute(std::uint8_t byte) = 0;  // a C0 control byte
  virtual void csiDispatch(const CsiSequence& seq) = 0;
};

class AnsiParser {
 public:
  void feed(std::string_view bytes, AnsiHandler& handler);
  void reset();

 private:
  enum class State {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    String,        // OSC, DCS, SOS, PM or APC body: swallowed up to its terminator
    StringEscape,  // ESC seen inside a string: a following '\' ends it
  };

  void step(std::uint8_t byte, AnsiHandler& handler);
  void csiStep(std::uint8_t byte, AnsiHandler& handler);
  void clearSequence();
  void addDigit(std::uint8_t digit);
  void nextParam();

  State state_ = State::Ground;
  CsiSequence seq_;
  bool paramStarted_ = false;  // a digit or ';' has opened the current parameter
};

}  // namespace appgen
