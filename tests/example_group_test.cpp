// The example group of examples/nva, read through --config's reader: its
// title and a form against golden screens, its file's own labels, and the
// byte budgets of a slow link, in both dialects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/config_file.h"
#include "app/menu.h"
#include "app/program.h"
#include "applications/form.h"
#include "console/model/render.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "support/byte_budgets.h"
#include "support/console_fixture.h"
#include "support/golden_screen.h"
#include "support/kvr_kinds.h"
#include "support/sample_data.h"

namespace appgen {
namespace {

void useExampleGroup() {
  ConfigProblems problems;
  std::optional<Group> g =
      readGroupConfig(std::string(APPGEN_SOURCE_DIR) + "/examples/nva/appgen.toml", problems);
  ASSERT_TRUE(g) << (problems.empty() ? "" : problemLine(problems[0]));
  setModuleName(g->initials);
  setGroup(std::move(*g));
}

class ExampleGroup : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    useExampleGroup();
  }
  void TearDown() override {
    setGroup(builtInGroup());
    setModuleName("KVR");
  }
};

TEST_F(ExampleGroup, TitleGolden) {
  runStartSequence();
  testing::expectScreenMatches("nva-title");
}

TEST_F(ExampleGroup, FormGoldenAndItsFile) {
  runStartSequence();
  for (const char* answer : testing::kSampleAnswersWithComma) {
    host.type(answer);
    host.type("\r");
  }
  EXPECT_THROW(runApplicationForm(testing::kWriter), testing::OutOfKeys);
  testing::expectScreenMatches("nva-form");
  std::string file = testing::readFile(dir.path() / "music.app");
  EXPECT_EQ(file.substr(0, file.find("\r\n", 25) + 2),
            "General Information\r\n\r\nHandle                  : Nightowl\r\n");
  EXPECT_NE(file.find("\r\nMusician Information\r\n\r\nTracker Used            : 24\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\r\nGroups You Belong To    : none\r\n"), std::string::npos);
  EXPECT_EQ(fatalReportLine(ErrorCode::DiskFull, FailPlace::CloseFile).substr(0, 30),
            "Disk full in module NVA      a");
}

// A slow link pays no more for this group than for the built-in one.
TEST_F(ExampleGroup, TheByteBudgetsHold) {
  struct Dialect {
    bool utf8;
    const TerminalProfile* profile;
    std::size_t firstFrame, menuMove, formScreen;
  };
  const Dialect dialects[] = {
      {true, &kModernVt, budget::kFirstFrame, budget::kMenuMove, budget::kFormScreen},
      {false, &kAnsiBbs, budget::kFirstFrameBbs, budget::kMenuMoveBbs, budget::kFormScreenBbs},
  };
  for (const Dialect& d : dialects) {
    testing::ScriptedHost measured;
    measured.renderer.emplace();
    measured.renderer->options.utf8 = d.utf8;
    measured.renderer->options.profile = d.profile;
    measured.typedAhead = false;
    resetConsole(&measured);
    runStartSequence();
    for (int i = 0; i < 3; ++i) measured.press(extendedKey(scan::kDown));
    for (int i = 0; i < 3; ++i) measured.press(extendedKey(scan::kUp));
    for (int i = 0; i < 6; ++i) {
      waitForKeyPress();
      handleMenuKey(polledKey(pollKey()));
    }
    measured.type("a");  // the form's first character
    EXPECT_THROW(handleMenuKey(charKey(13)), testing::OutOfKeys);
    // The title, five moves, the last move with the form (drawn at the
    // same key wait), the character.
    ASSERT_EQ(measured.frames.size(), 8u);
    EXPECT_LE(measured.frames[0].size(), d.firstFrame) << d.profile->name;
    for (std::size_t i = 1; i <= 5; ++i) {
      EXPECT_LE(measured.frames[i].size(), d.menuMove) << d.profile->name << " move " << i;
    }
    EXPECT_LE(measured.frames[6].size(), d.formScreen) << d.profile->name;
  }
}

}  // namespace
}  // namespace appgen
