// The staff's commands as a source sends them: one at a time with what
// waits merged, at most eight across the inbox by slots that a killed
// holder gives back, and everything a command starts waited for, then
// ended at its limit. The test process is a subreaper, so that the queue's
// runners, which outlive their queue, come back to it and can be waited for.
#include "inbox/command_queue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "console/runtime/unique_fd.h"
#include "inbox/layout.h"
#include "support/descendants.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Gives each test a scratch folder with the log and the slots in it, and a way to wait for runners
// whose queue is already gone. A test makes its queues, lets them go, waits for the runners, and
// then reads the files they left; reading before the wait would race with them.
class CommandQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(__linux__)
    GTEST_SKIP() << "waiting for the runners needs a subreaper (Linux)";
#endif
    // Made here and not with the fixture, since the skip above returns from SetUp first: on other
    // systems it is never constructed.
    descendants_ = std::make_unique<testing::Descendants>();
    fs::create_directory(dir() / "slots");
  }

  const fs::path& dir() const {
    return scratch_.path();
  }
  // Opens the folder anew on each call, so every queue owns a descriptor of its own and closing
  // one does not touch another's.
  UniqueFd slots() const {
    return UniqueFd(open((dir() / "slots").c_str(), kOpenFolder));
  }
  SessionLog log() const {
    return SessionLog((dir() / "log").string(), false);
  }

  // A queue whose command is `sh -c script`, with the notice as $N and
  // this test's folder as $D.
  std::unique_ptr<CommandQueue> queue(const std::string& script, int limitMs = 10000,
                                      const std::string& name = "q") {
    // Copied into a local so that the lambda below, which captures by value, holds the text and
    // not the fixture. It can then be called after this function has returned.
    std::string folder = dir().string();
    auto make = [=](std::string_view notice) {
      DetachedCommand command;
      command.words = {"/bin/sh", "-c", script};
      command.environment = {{"N", std::string(notice)}, {"D", folder}};
      command.logHead = "source=" + name + " notice=" + std::string(notice);
      command.limitMs = limitMs;
      return command;
    };
    return std::make_unique<CommandQueue>(make, log(), slots());
  }

  // An empty result means that nothing was left when the time ran out. The one process in except
  // is not waited for; a test passes its own helper there.
  std::vector<pid_t> waitForTheRunners(double seconds = 20, pid_t except = 0) const {
    return descendants_->waitForAll(seconds, except);
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(dir() / "log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  // Declared before descendants_, so it is destroyed after it: the folder is still there while the
  // other is taken down.
  testing::ScratchFolder scratch_{"appgen-commands-XXXXXX"};
  std::unique_ptr<testing::Descendants> descendants_;
};

TEST_F(CommandQueueTest, OneSourcesCommandsRunOneAtATimeAndWhatWaitsIsMerged) {
  // mkdir fails when the folder exists, so a second run that starts before the first has ended
  // leaves an "overlaps" file. The sleep keeps the first run going while the other notices arrive.
  auto q = queue(
      "mkdir \"$D/running\" || echo overlap >> \"$D/overlaps\"; echo \"$N\" >> \"$D/runs\"; "
      "sleep 0.3; rmdir \"$D/running\"");
  for (int i = 1; i <= 50; ++i) q->notify(std::to_string(i));
  q.reset();  // the source ends at once: what waits still runs
  ASSERT_TRUE(waitForTheRunners().empty());
  EXPECT_EQ(readFile(dir() / "runs"), "1\n50\n") << "the first, then one run for the last";
  EXPECT_FALSE(fs::exists(dir() / "overlaps"));
  std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u) << readFile(dir() / "log");
  EXPECT_NE(lines[0].find(" notice=1 end=exit status=0 ms="), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("merged="), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" notice=50 end=exit status=0 ms="), std::string::npos) << lines[1];
  // The first run takes notice 1 and the second takes 50, so 2 to 49 were merged: 48 of them. The
  // text " merged=48" is ten characters long, hence the 10.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 10), " merged=48") << lines[1];
}

TEST_F(CommandQueueTest, AtMostEightRunAtOnceAcrossTheInbox) {
  // Each counts the commands running as it starts.
  const std::string script =
      "mkdir \"$D/r$N\"; ls \"$D\" | grep -c '^r' >> \"$D/counts\"; sleep 0.4; rmdir \"$D/r$N\"";
  // Twelve queues stand for twelve sources, each with a notice of its own, so each run makes its
  // own folder r0 to r11. The other names in the scratch folder do not begin with r, so the
  // script's count is of running commands alone.
  std::vector<std::unique_ptr<CommandQueue>> sources;
  for (int i = 0; i < 12; ++i) {
    sources.push_back(queue(script, 10000, "s" + std::to_string(i)));
    sources.back()->notify(std::to_string(i));
  }
  sources.clear();
  ASSERT_TRUE(waitForTheRunners().empty());
  std::istringstream counts(readFile(dir() / "counts"));
  int runs = 0, most = 0;
  // One number was written per run, so the loop counts the runs and keeps the highest number seen.
  for (int count; counts >> count; ++runs) most = std::max(most, count);
  EXPECT_EQ(runs, 12) << "every one ran, the last four after a wait";
  EXPECT_LE(most, kMaxCommandsAtOnce);
  std::vector<std::string> lines = logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("end=exit status=0") != std::string::npos;
                          }),
            12);
}

TEST_F(CommandQueueTest, ARunWaitsForASlotUpToItsLimitAndAKilledHolderGivesItsBack) {
  // Another process holds every slot.
  pid_t holder = fork();
  // The child locks the slot files in order and then sleeps with the descriptors open; the locks
  // last as long as those do, so its death frees all of them. It must not return into the test,
  // hence the _exit.
  if (holder == 0) {
    for (int i = 0; i < kMaxCommandsAtOnce; ++i) {
      int fd = open((dir() / "slots" / std::to_string(i)).c_str(), O_RDWR | O_CREAT, 0600);
      flock(fd, LOCK_EX);
    }
    pause();
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  // The files are made in order, so the last one shows that the rest exist. A file appears before
  // its lock is taken, which is why a short sleep follows.
  while (!fs::exists(dir() / "slots" / std::to_string(kMaxCommandsAtOnce - 1))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // and has locked it
  // The queue is a temporary and is gone at the end of this statement; its runner waits for a slot
  // on its own and gives up after 400 ms.
  queue("echo ran > \"$D/short\"", 400, "short")->notify("x");
  // The holder is a child of this process too and would not end by itself, so it is left out of
  // the wait.
  ASSERT_TRUE(waitForTheRunners(20, holder).empty());
  EXPECT_FALSE(fs::exists(dir() / "short"));
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_NE(logLines()[0].find("source=short notice=x end=\"not run\" why=\"8 commands were "
                               "running\""),
            std::string::npos)
      << logLines()[0];

  // This run may wait 5 s and the slots come free after about 0.3 s, so it still gets one.
  queue("echo ran > \"$D/patient\"", 5000, "patient")->notify("y");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(holder, SIGKILL);
  // Reaps the holder, so that the wait below, which leaves nobody out, has just the runners to
  // wait for.
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(waitForTheRunners().empty());
  EXPECT_EQ(readFile(dir() / "patient"), "ran\n");
  ASSERT_EQ(logLines().size(), 2u);
  EXPECT_NE(logLines()[1].find("source=patient notice=y end=exit status=0"), std::string::npos)
      << logLines()[1];
}

TEST_F(CommandQueueTest, WhatACommandStartsIsWaitedForThenEndedAtItsLimit) {
  struct Case {
    const char* name;
    std::string script;
    bool leftEnded;
  };
  // A delivery in the background, done within the limit: never cut short.
  const std::string delivers =
      "(sleep 0.3; echo delivered > \"$D/mail.tmp\"; mv \"$D/mail.tmp\" \"$D/mail-$N\") & ";
  // In both cases the shell itself exits at once. The delivery needs 0.3 s, well inside the limit
  // of 1.5 s; the sleeps of 301 and 302 s can end only by being stopped, and setsid takes the
  // second out of the shell's session.
  const Case cases[] = {
      {"a background delivery", delivers + "exit 0", false},
      {"a delivery, a child and one in a session of its own",
       delivers + "sleep 301 & setsid sleep 302 & exit 0", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string notice = std::to_string(++n);
    auto start = std::chrono::steady_clock::now();
    queue(c.script, 1500)->notify(notice);
    EXPECT_TRUE(waitForTheRunners(5).empty()) << "nothing it started outlives its limit";
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(readFile(dir() / ("mail-" + notice)), "delivered\n");
    std::string line = logLines().back();
    // The status logged is the command's own exit, even when what it left behind had to be ended.
    EXPECT_NE(line.find(" end=exit status=0 ms="), std::string::npos) << line;
    EXPECT_EQ(line.find(" left=ended") != std::string::npos, c.leftEnded) << line;
    // Leftovers are given the full limit before they are ended. Without them the runner is done as
    // soon as the delivery is, not when the limit is up.
    if (c.leftEnded) {
      EXPECT_GE(took, 1.5);
    } else {
      EXPECT_LT(took, 1.5);
    }
  }
}

}  // namespace
}  // namespace appgen
