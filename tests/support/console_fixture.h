// A test that draws on the console in a scratch directory of its own, with
// the built-in command interpreter and a scripted keyboard.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "console/runtime/console.h"
#include "support/scratch_folder.h"
#include "support/scripted_host.h"

namespace appgen::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedHost host;
  void SetUp() override {
    unsetenv("COMSPEC");
    resetConsole(&host);
  }
};

}  // namespace appgen::testing
