// The real program in a tmux pane, as a user's shell would run it: the
// terminal's modes and file flags are noted before and after it, its exit
// status is kept, and the pane stays open afterwards so that the last screen
// can still be read. The notes go to a folder of their own, apart from the
// folder the program works in.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "exit_status.h"
#include "tmux_session.h"

namespace appgen::e2e {

struct PaneOptions {
  std::string wrapper{};               // in front of the program: prlimit, setpriv
  std::string binary = APPGEN_BINARY;  // the program
  std::string arguments{};             // its arguments, as shell words
  std::string comspec{};               // the interpreter; none (the built-in one) when empty
  int width = 80, height = 25;
};

// Made before the pane, which needs them for its command.
struct PaneNotes {
  explicit PaneNotes(std::string binary) : binary_(std::move(binary)) {}
  testing::ScratchFolder notes_{"appgen-book-XXXXXX", testing::ScratchFolder::Access::Anyone};
  const std::filesystem::path& book_ = notes_.path();
  std::string binary_;
};

class ProgramPane : private PaneNotes, public TmuxSession {
 public:
  ProgramPane(const std::filesystem::path& dir, const PaneOptions& options = {})
      : PaneNotes(options.binary),
        TmuxSession(dir, command(options), options.width, options.height) {}
  ProgramPane(const ProgramPane&) = delete;
  ProgramPane& operator=(const ProgramPane&) = delete;

  // The program's own pid, or 0 once it has gone.
  pid_t programPid() const {
    std::string pid = run("pgrep -P " + std::to_string(panePid()) + " -x " +
                          std::filesystem::path(binary_).filename().string());
    return pid.empty() ? 0 : std::stoi(pid);
  }

  // Whether the program has ended.
  bool ended() const { return exitStatusNoted(book_); }

  // The exit status as the shell reports it (128 + n for signal n), waiting
  // up to 10 s for the end; "" if it never came.
  std::string exitStatus() const { return notedExitStatus(book_); }

  // The terminal as the program found it: the same modes (stty -g), the
  // file flags without O_NONBLOCK, and the cursor visible.
  void expectTerminalRestored() const {
    EXPECT_EQ(readFile(book_ / "before"), readFile(book_ / "after"));
    std::string flags = readFile(book_ / "flags");  // octal, as /proc shows it
    if (!flags.empty()) {
      EXPECT_EQ(
          std::stoul(flags.substr(flags.find_first_of("0123456789")), nullptr, 8) & O_NONBLOCK, 0u)
          << "the terminal was left non-blocking";
    }
    EXPECT_EQ(tmux("display -p -t main '#{cursor_flag}'"), "1\n") << "cursor hidden";
  }

  // The folder of the notes, where a test may leave files of its own.
  const std::filesystem::path& book() const { return book_; }

 private:
  std::string command(const PaneOptions& options) const {
    std::string b = quote(book_.string()) + "/";
    std::string interpreter =
        options.comspec.empty() ? "-u COMSPEC" : "COMSPEC=" + quote(options.comspec);
    return "stty -g > " + b + "before; ulimit -c 0; " + options.wrapper + " env " + interpreter +
           " LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(options.binary) + " " + options.arguments +
           "; s=$?; stty -g > " + b + "after; grep ^flags /proc/$$/fdinfo/0 > " + b +
           "flags 2>/dev/null; " + noteExitStatus(book_, "$s") + "; sleep 600";
  }
};

}  // namespace appgen::e2e
