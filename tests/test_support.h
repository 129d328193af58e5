// Helpers shared by the unit tests: a console host that plays back a script
// of keys, and ways to read the screen model as text.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/runtime/console.h"

namespace appgen::testing {

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the key script ran out") {}
};

// Plays back keys one at a time; running out of them ends the test's run.
class ScriptedHost : public ConsoleHost {
 public:
  std::deque<Key> script;
  int beeps = 0;

  void waitForInput() override {
    Console& c = console();
    if (!c.keys.empty()) return;
    if (script.empty()) throw OutOfKeys();
    c.keys.push_back(script.front());
    script.pop_front();
  }
  void takePendingInput() override {
    if (!script.empty()) {
      console().keys.push_back(script.front());
      script.pop_front();
    }
  }
  void beep() override { ++beeps; }
  void discardPendingInput() override {}

  void type(std::string_view text) {
    for (char ch : text) script.push_back(charKey(static_cast<std::uint8_t>(ch)));
  }
  void press(Key key) { script.push_back(key); }
};

// The glyphs of row `row`, columns `from` to `to`.
inline std::string rowText(int row, int from = 1, int to = kColumns) {
  std::string text;
  for (int col = from; col <= to; ++col)
    text += static_cast<char>(console().screen.at(row, col).glyph);
  return text;
}

// Row text with trailing blanks removed.
inline std::string trimmedRow(int row) {
  std::string text = rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline Attribute attrAt(int row, int col) {
  return console().screen.at(row, col).attr;
}

}  // namespace appgen::testing
