// The escape parser alone: bytes in, events out, through a handler that
// writes each event down as a short word.
#include "console/model/ansi_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace appgen {
namespace {

struct Recorder : AnsiHandler {
  std::string events;
  void print(std::uint8_t b) override { events += std::string(1, static_cast<char>(b)); }
  void execute(std::uint8_t b) override { events += "<" + std::to_string(b) + ">"; }
  void csiDispatch(const CsiSequence& seq) override {
    events += "[";
    if (seq.privateMarker) events += seq.privateMarker;
    for (int i = 0; i < seq.paramCount; ++i) {
      if (i) events += ",";
      int p = seq.params[static_cast<std::size_t>(i)];
      events += p < 0 ? "_" : std::to_string(p);
    }
    if (seq.intermediate) events += seq.intermediate;
    events += seq.final;
    events += "]";
  }
};

struct ParserCase {
  const char* name;
  std::string bytes;
  std::string events;
};

TEST(AnsiParser, BytesInEventsOut) {
  std::string seventeen = "\x1b[";
  for (int i = 1; i <= 17; ++i) seventeen += std::to_string(i) + (i < 17 ? ";" : "m");
  const ParserCase cases[] = {
      {"text and controls", "ab\r\n\a", "ab<13><10><7>"},
      {"a plain sequence", "\x1b[1;31m", "[1,31m]"},
      {"no parameters", "\x1b[H", "[H]"},
      {"empty parameters (a trailing one counts as missing)", "\x1b[;5;H", "[_,5H]"},
      {"a value past the cap", "\x1b[123456C", "[9999C]"},
      {"more than sixteen parameters", seventeen, "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16m]"},
      {"a private marker", "\x1b[?25l", "[?25l]"},
      {"a private marker after a parameter is ignored", "\x1b[1?5hx", "x"},
      {"an intermediate byte", "\x1b[1 q", "[1 q]"},
      {"a parameter after an intermediate is ignored", "\x1b[ 1qy", "y"},
      {"':' leads to the ignore state up to the final byte", "\x1b[38:2:1mz", "z"},
      {"CAN in mid-sequence aborts it",
       "\x1b[12\x18"
       "3m",
       "3m"},
      {"SUB in mid-sequence aborts it",
       "\x1b[12\x1a"
       "4",
       "4"},
      {"CAN on its own is a glyph", "\x18", "\x18"},
      {"a control byte inside a sequence acts at once", "\x1b[1\r2H", "<13>[12H]"},
      {"ESC inside a sequence starts a new one", "\x1b[1\x1b[2J", "[2J]"},
      {"an OSC string ended by BEL", "\x1b]0;title\aok", "ok"},
      {"an OSC string ended by ST", "\x1b]0;title\x1b\\ok", "ok"},
      {"ESC inside an OSC string starts a new sequence", "\x1b]0;ti\x1b[5Cq", "[5C]q"},
      {"CAN inside a string is part of it", "\x1b]0;\x18tle\ar", "r"},
      {"ESC with a final byte",
       "\x1b"
       "7a",
       "a"},
      {"ESC with intermediates", "\x1b(Bc", "c"},
      {"DEL in a sequence is ignored to its end",
       "\x1b[1\x7f"
       "2mq",
       "q"},
      {"a high byte in a sequence", "\x1b[1\xb0mq", "q"},
  };
  for (const ParserCase& c : cases) {
    AnsiParser parser;
    Recorder recorder;
    parser.feed(c.bytes, recorder);
    EXPECT_EQ(recorder.events, c.events) << c.name;
    // Split at every byte, the events are the same.
    AnsiParser split;
    Recorder piecewise;
    for (char b : c.bytes) split.feed(std::string_view(&b, 1), piecewise);
    EXPECT_EQ(piecewise.events, c.events) << c.name << ", byte by byte";
  }
}

}  // namespace
}  // namespace appgen
