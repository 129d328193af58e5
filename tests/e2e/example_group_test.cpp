// The example group of examples/nva in all three modes: on this terminal
// against its golden screens, as a door through luit in code page 437, and
// as a telnet node; each saves under the group's own file name and labels.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e_support.h"
#include "exit_status.h"
#include "pane_screen.h"
#include "raw_client.h"
#include "support/sample_data.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kVersion[] = "NVA Application Generator 2.0 - Neon Vector Arts, since 1994";

std::string config() {
  // The program starts in the scratch folder, so the path is built from the source tree and not
  // left relative.
  return std::string(APPGEN_SOURCE_DIR) + "/examples/nva/appgen.toml";
}

// The steps the three modes share: the same kind of typing and the same check of the saved file,
// whose folder depends on the mode.
class ExampleGroup : public ScratchTest {
 protected:
  // Answers go out without waiting for the next question, so the program has to cope with keys
  // typed ahead.
  void typeAnswers(const TmuxSession& s, const testing::SampleAnswers& answers) {
    for (const char* answer : answers) {
      s.literal(answer);
      s.keys("Enter");
    }
  }
  void expectMusicFile(const fs::path& file) {
    std::string text = readFile(file);
    EXPECT_NE(text.find("Handle                  : Nightowl\r\n"), std::string::npos) << text;
    // The search spans the heading, its blank lines and the first label, so a wrong order or a
    // bare LF fails as well as a missing word.
    EXPECT_NE(text.find("\r\nMusician Information\r\n\r\nTracker Used            : 24\r\n"),
              std::string::npos)
        << text;
  }
};

TEST_F(ExampleGroup, OnThisTerminalItShowsItsGoldenScreens) {
  // The status is noted directly after the program, while $? is still its own; the sleep then
  // keeps the pane open for reading.
  TmuxSession s(dir, "env -u COMSPEC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY) +
                         " --config " + quote(config()) + "; " + noteExitStatus(dir) +
                         "; sleep 60");
  EXPECT_EQ(waitForGolden(s, "nva-title"), "");
  s.keys("Down Enter");
  ASSERT_TRUE(s.waitForText("NVA Musician Application"));
  typeAnswers(s, testing::kSampleAnswersWithComma);
  EXPECT_EQ(waitForGolden(s, "nva-form"), "");
  s.keys("x");
  ASSERT_TRUE(s.waitForText(kVersion));
  s.keys("Down Down Down Enter");  // Quit follows the third kind
  ASSERT_TRUE(s.waitForText("Send your application to any of these NVA boards"));
  s.keys("q");
  EXPECT_EQ(notedExitStatus(dir), "0");
  expectMusicFile(dir / "music.app");
}

TEST_F(ExampleGroup, AsADoorInCodePage437) {
  fs::create_directories(dir / "node3");
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // program starts. Its seventh line, Nightowl, is the name of the inbox folder checked at the
  // end.
  std::ofstream(dir / "node3" / "door32.sys", std::ios::binary)
      << "0\r\n0\r\n38400\r\nTestBBS 1.0\r\n1\r\nAnn Example\r\nNightowl\r\n20\r\n45\r\n1\r\n3\r\n";
  // LC_ALL would override LANG, so it is removed. The door file and inbox paths are relative to
  // the scratch folder.
  std::string program = "env -u LC_ALL -u COMSPEC LANG=C " + std::string(APPGEN_BINARY) +
                        " --door node3/door32.sys --inbox inbox --config " + config();
  // The status is noted by the shell inside luit, so it is the program's and not luit's.
  TmuxSession s(dir, "luit -encoding CP437 -- sh -c " +
                         quote(program + "; " + noteExitStatus(dir)) + "; sleep 60");
  ASSERT_TRUE(s.waitForText(kVersion));
  EXPECT_TRUE(s.waitForText("│     Musician      │", 2)) << "the glyphs are wrong";
  s.keys("Down Enter");
  ASSERT_TRUE(s.waitForText("NVA Musician Application"));
  typeAnswers(s, testing::kSampleAnswers);
  ASSERT_TRUE(s.waitForText("Press any key to continue..."));
  s.keys("x");
  ASSERT_TRUE(s.waitForText(kVersion));
  // The menu has three kinds and then Quit, so three Downs from the first entry reach it.
  s.keys("Down Down Down Enter");
  ASSERT_TRUE(s.waitForText("Press any key to return to DOS..."));
  s.keys("q");
  EXPECT_EQ(notedExitStatus(dir), "0");
  expectMusicFile(dir / "inbox" / "Nightowl" / "music.app");
}

TEST_F(ExampleGroup, AsATelnetNode) {
  // startOnSocketPair fills this in with the test's end of the connection, which the caller below
  // adopts.
  int end = -1;
  ChildProcess program = startOnSocketPair(
      dir.string(), APPGEN_BINARY, {"--telnet", "--inbox", "inbox", "--config", config()}, {}, end);
  ASSERT_TRUE(program);
  {
    RawClient caller(RawClient::Adopt{}, end);
    ASSERT_TRUE(caller.readUntil("Neon Vector Arts, since 1994"));
    // Escape [ B is the Down key and the carriage return is Enter, so this picks the second entry,
    // as "Down Enter" does in tmux.
    caller.send("\x1b[B\r");
    ASSERT_TRUE(caller.readUntil("Musician Application"));
    std::string answers;
    // The answers are joined and sent in one go, with a carriage return to end each.
    for (const char* answer : testing::kSampleAnswers) answers += std::string(answer) + "\r";
    caller.send(answers);
    ASSERT_TRUE(caller.readUntil("Press any key to continue..."));
  }
  // The caller went out of scope at the key prompt without choosing Quit, so the hang-up alone has
  // to end the program within 10 seconds.
  int status = -1;
  EXPECT_TRUE(program.endedWithin(10, status)) << "the program outlived its caller";
  // There is no door file in this mode, and the folder is Nightowl-1 rather than the door's plain
  // Nightowl.
  expectMusicFile(dir / "inbox" / "Nightowl-1" / "music.app");
}

}  // namespace
}  // namespace appgen::e2e
