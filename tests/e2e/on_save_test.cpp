// --on-save: the staff's command runs after a telnet caller's save, told who
// and what; one that hangs is ended, one that fails is only logged; and the
// caller never waits for it, sees it, or ends otherwise because of it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e_support.h"
#include "raw_client.h"
#include "support/descendants.h"
#include "support/sample_data.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::kVersionLine;

class OnSave : public ScratchTest {
 protected:
  // A telnet caller of the program run with `--on-save command`, --on-save's
  // limit `limitMs`, on one end of a socket pair; fills in the writer form
  // under `handle`, then quits. The session's exit status; `answered` is how
  // long from the last answer until "Press any key" showed.
  int callerSaves(const std::string& command, const std::string& handle, int limitMs,
                  double& answered) {
    int end = -1;
    ChildProcess program = startOnSocketPair(
        dir.string(), APPGEN_HOOKED_BINARY, {"--telnet", "--inbox", "inbox", "--on-save", command},
        {{"APPGEN_TEST_ON_SAVE_MS", std::to_string(limitMs)}}, end);
    RawClient client(RawClient::Adopt{}, end);
    EXPECT_TRUE(client.readUntil(kVersionLine));
    client.send("\x1b[B\r");  // the writer form
    EXPECT_TRUE(client.readUntil("KVR Writer Application"));
    std::string answers = handle + "\r";
    for (std::size_t q = 1; q < testing::kSampleAnswers.size(); ++q) {
      answers += std::string(testing::kSampleAnswers[q]) + "\r";
    }
    client.forget();
    auto start = Clock::now();
    client.send(answers);
    EXPECT_TRUE(client.readUntil("Press any key to continue..."));
    answered = std::chrono::duration<double>(Clock::now() - start).count();
    client.forget();
    client.send(" ");
    EXPECT_TRUE(client.readUntil(kVersionLine));
    client.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");  // Quit
    EXPECT_TRUE(client.readUntil("Press any key to return to DOS..."));
    client.send(" ");
    EXPECT_TRUE(client.readUntilClosed());
    int status = -1;
    program.endedWithin(5, status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The log's on-save line, once the watcher has written it whole.
  std::string onSaveLine(double seconds = 10) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      std::string log = readFile(dir / "inbox" / "appgen.log");
      std::size_t at = log.find(" on-save ");
      std::size_t lineEnd = at == std::string::npos ? at : log.find('\n', at);
      if (lineEnd != std::string::npos) {
        std::size_t start = log.rfind('\n', at) + 1;  // 0 for the first line
        return log.substr(start, lineEnd - start);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
};

TEST_F(OnSave, TheCommandIsToldWhoAndWhatWithNothingExpanded) {
  fs::path told = dir / "told";
  std::string command =
      "/bin/sh -c 'env | grep -v ^APPGEN_TEST | grep ^APPGEN_ | sort > \"$0.new\"; mv \"$0.new\" "
      "\"$0\"; echo told "
      "\"$1\"' " +
      quote(told.string()) + " 'the staff, $USER'";
  double answered = 0;
  EXPECT_EQ(callerSaves(command, "O'N\x82il $HOME", 10000, answered), 0);  // é, in code page 437
  std::string line = onSaveLine();
  EXPECT_NE(line.find("mode=telnet on-save alias=\"O'N\\x82il $HOME\" kind=\"writer\" end=exit "
                      "status=0"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(" output=\"told the staff, $USER\""), std::string::npos) << line;
  std::string inbox = fs::canonical(dir / "inbox").string();
  EXPECT_EQ(readFile(told), "APPGEN_ALIAS=O'N\u00e9il $HOME\nAPPGEN_FILE=" + inbox +
                                "/O_N_il__HOME-1/writer.app\nAPPGEN_KIND=writer\nAPPGEN_NODE=0\n")
      << "the alias in UTF-8";
}

TEST_F(OnSave, ACommandThatHangsIsEndedAndTheCallerNeverWaits) {
  double answered = 0;
  auto start = Clock::now();
  EXPECT_EQ(callerSaves("/bin/sh -c 'echo started; sleep 30'", "Hangs", 3000, answered), 0);
  double session = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(session, 3.0) << "the caller's session waited for the command";
  std::string line = onSaveLine();
  EXPECT_NE(line.find("end=\"timed out\""), std::string::npos) << line;
  EXPECT_NE(line.find("output=\"started\""), std::string::npos) << line;
  // The session's own line came first, without waiting for it.
  std::string log = readFile(dir / "inbox" / "appgen.log");
  EXPECT_LT(log.find(" end=quit"), log.find(" on-save ")) << log;
}

TEST_F(OnSave, ACommandThatFailsIsOnlyLogged) {
  double answered = 0;
  EXPECT_EQ(callerSaves("/bin/sh -c 'echo oops >&2; exit 3'", "Fails", 10000, answered), 0);
  std::string line = onSaveLine();
  EXPECT_NE(line.find("end=exit status=3"), std::string::npos) << line;
  EXPECT_NE(line.find("output=\"oops\""), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(dir / "inbox" / "Fails-1" / "writer.app"));
}

TEST_F(OnSave, ACommandThatCannotRunIsOnlyLogged) {
  double answered = 0;
  EXPECT_EQ(callerSaves("/nonexistent/notify --now", "Missing", 10000, answered), 0);
  std::string line = onSaveLine();
  EXPECT_NE(line.find("end=exit status=127"), std::string::npos) << line;
  EXPECT_NE(line.find("cannot run /nonexistent/notify"), std::string::npos) << line;
}

// A caller who saves as fast as the program takes forms: one command at a
// time, the saves meanwhile merged into one run for the last of them, that
// run made after the session ended, and every save accounted for in the log.
TEST_F(OnSave, ACallerSavingAsFastAsPossibleRunsOneCommandAtATime) {
#if !defined(__linux__)
  GTEST_SKIP() << "waiting for the runner needs a subreaper (Linux)";
#endif
  testing::Descendants descendants;
  const char* kinds[] = {"artist", "writer", "dist", "coder", "courier"};
  constexpr int kSaves = 40;
  std::string command =
      "/bin/sh -c 'mkdir \"$0/running\" || echo overlap >> \"$0/overlaps\"; echo "
      "\"$APPGEN_KIND\" >> \"$0/runs\"; sleep 0.5; rmdir \"$0/running\"' " +
      quote(dir.string());
  int end = -1;
  ChildProcess program = startOnSocketPair(
      dir.string(), APPGEN_BINARY, {"--telnet", "--inbox", "inbox", "--on-save", command}, {}, end);
  RawClient client(RawClient::Adopt{}, end);
  ASSERT_TRUE(client.readUntil(kVersionLine));
  std::string answers = "Quick\r";
  for (std::size_t q = 1; q < testing::kSampleAnswers.size(); ++q) {
    answers += std::string(testing::kSampleAnswers[q]) + "\r";
  }
  for (int i = 0; i < kSaves; ++i) {
    std::string keys;
    for (int d = 0; d < i % 5; ++d) keys += "\x1b[B";
    client.forget();
    client.send(keys + "\r" + answers);
    ASSERT_TRUE(client.readUntil("Press any key to continue...")) << i;
    client.forget();
    client.send(" ");
    ASSERT_TRUE(client.readUntil(kVersionLine)) << i;
  }
  client.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r ");  // Quit, and a key
  ASSERT_TRUE(client.readUntilClosed());
  int status = -1;
  ASSERT_TRUE(program.endedWithin(5, status));
  ASSERT_TRUE(descendants.waitForAll().empty());

  EXPECT_FALSE(fs::exists(dir / "overlaps")) << "two commands of one caller ran at once";
  std::string runs = readFile(dir / "runs");
  std::string last = std::string(kinds[(kSaves - 1) % 5]) + "\n";
  EXPECT_EQ(runs.substr(runs.size() - last.size()), last) << "the last run is for the last save";
  std::string log = readFile(dir / "inbox" / "appgen.log");
  int lines = 0, saves = 0;
  for (std::size_t at = 0; (at = log.find(" on-save ", at)) != std::string::npos; ++at) {
    std::size_t lineEnd = log.find('\n', at);
    std::string line = log.substr(at, lineEnd - at);
    EXPECT_NE(line.find(" end=exit status=0 "), std::string::npos) << line;
    std::size_t merged = line.find(" merged=");
    saves += 1 + (merged == std::string::npos ? 0 : std::stoi(line.substr(merged + 8)));
    ++lines;
  }
  EXPECT_EQ(saves, kSaves) << log;
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), lines);
  EXPECT_LT(lines, kSaves / 2) << "the saves that came while one ran were merged";
  EXPECT_LT(log.find(" end=quit"), log.rfind(" on-save ")) << "the last run came after the end";
}

}  // namespace
}  // namespace appgen::e2e
