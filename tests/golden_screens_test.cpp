// The three screens a user sees, cell for cell and colour for colour, against
// golden files: the title with the menu, a filled-in form, the board list.
#include <gtest/gtest.h>

#include "app/menu.h"
#include "app/program.h"
#include "applications/form.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "screens/site.h"
#include "support/console_fixture.h"
#include "support/golden_screen.h"
#include "support/kvr_kinds.h"
#include "support/sample_data.h"

namespace appgen {
namespace {

using GoldenScreens = testing::ConsoleTest;

TEST_F(GoldenScreens, TitleWithTheMenu) {
  runStartSequence();
  testing::expectScreenMatches("title");
}

TEST_F(GoldenScreens, FilledInForm) {
  runStartSequence();
  for (const char* answer : testing::kSampleAnswersWithComma) {
    host.type(answer);
    host.type("\r");
  }
  // Waiting at "Press any key to continue...".
  EXPECT_THROW(runApplicationForm(testing::kArtist), testing::OutOfKeys);
  testing::expectScreenMatches("form");
}

TEST_F(GoldenScreens, BoardList) {
  runStartSequence();
  highlightSelection();
  EXPECT_THROW(showSiteScreen(), testing::OutOfKeys);
  testing::expectScreenMatches("boards");
}

}  // namespace
}  // namespace appgen
