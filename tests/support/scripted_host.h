// The one console host for everything that runs the program without a
// terminal: unit tests, benchmarks, fuzzers and the picture dumper. It plays
// back a script of keys, counts beeps, and can render and keep every frame.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/render.h"
#include "console/runtime/console_host.h"

namespace appgen::testing {

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the key script ran out") {}
};

class ScriptedHost : public ConsoleHost {
 public:
  std::deque<Key> script;  // the keys still to come, in order
  int beeps = 0;
  int presents = 0;
  // True: the whole script has been typed ahead before the program looks.
  // False: one key at a time, each after the screen has been shown, as a
  // person types who waits for the screen.
  bool typedAhead = true;
  // When set, every frame presented is rendered and its bytes kept.
  std::optional<Renderer> renderer;
  std::vector<std::string> frames;
  // Called whenever the program looks for keys, before any is given: once
  // for each key when they are not typed ahead, once a batch when they are.
  std::function<void()> onRead;

  void present(const FrameSource& frame) override;
  // Running out of script while the program waits ends its run with OutOfKeys.
  std::optional<Key> readKey() override;
  std::size_t takeKeys(Key* out, std::size_t max) override;
  // `fd` when it is readable now; else a key is there (typed ahead), or the
  // script has run out, which ends the run as readKey does.
  bool waitForKeyOr(int fd, int timeoutMs) override;
  void beep() override { ++beeps; }
  void discardTypeAhead() override {}  // the script is what is still to be typed
  bool interactive() const override { return true; }
  void checkInterrupts() override {}

  void type(std::string_view text);
  void press(Key key) { script.push_back(key); }
};

}  // namespace appgen::testing
