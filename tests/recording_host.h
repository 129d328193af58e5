// A console host that behaves like the terminal: before each key wait it
// renders a frame, and it keeps the bytes of every frame.
#pragma once

#include <string>
#include <vector>

#include "console/model/render.h"
#include "test_support.h"

namespace appgen::testing {

class RecordingHost : public ScriptedHost {
 public:
  Renderer renderer;
  std::vector<std::string> frames;

  void waitForInput() override {
    if (console().keys.empty()) {
      std::string frame;
      const Console& c = console();
      renderFrame(renderer, FrameSource{&c.screen, c.row, c.col, c.cursorShown, false}, frame);
      frames.push_back(frame);
    }
    ScriptedHost::waitForInput();
  }
};

}  // namespace appgen::testing
