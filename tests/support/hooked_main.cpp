// The program as the tests that need short minutes run it: the real entry,
// with a minute of the callers' time limits as long as APPGEN_TEST_MINUTE_MS
// says, and --on-save's limit as APPGEN_TEST_ON_SAVE_MS says. Only this
// build of the tests reads them; the program never does.
#include <cstdlib>

#include "app/entry.h"

int main(int argc, char** argv) {
  return appgen::appgenMain(argc, argv, [](appgen::Options& options) {
    if (const char* ms = std::getenv("APPGEN_TEST_MINUTE_MS")) {
      options.caller.minuteMs = std::atoi(ms);
    }
    if (const char* ms = std::getenv("APPGEN_TEST_ON_SAVE_MS")) {
      options.caller.onSaveLimitMs = std::atoi(ms);
    }
  });
}
