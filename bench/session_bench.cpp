// The whole program as a user meets it: build/appgen on a pseudo-terminal,
// timed from outside. Prints a table of start-up, response, lone-ESC,
// bytes-sent, idle and memory figures (medians and spread over repeated runs).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "pty_program.h"
#include "support/byte_budgets.h"
#include "support/proc_status.h"
#include "support/sample_data.h"
#include "timing.h"

namespace {

using namespace appgen::bench;

using Program = appgen::e2e::PtyProgram;
using appgen::e2e::ChildProcess;
using appgen::e2e::startOnSocketPair;

// Reads into `got` until it holds `needle`; false after `seconds`.
bool readUntilText(Program& p, const std::string& needle, std::string& got, double seconds = 5) {
  // The test runs over all the text gathered so far, not just the newest read. A caller that waits
  // for words which may already be in `got` has to clear it first, or the wait could be met by an
  // old screen.
  return p.readUntil([&](const std::string& s) { return s.find(needle) != std::string::npos; }, got,
                     seconds);
}

// User plus system CPU time of a process in milliseconds.
double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses, and it may hold spaces or a ')' itself.
  // Cutting at the last ')' avoids splitting it; the 2 steps over the parenthesis and the space to
  // field 3.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Counting starts at 3 because that is the first field left after the cut; fields 14 and 15 are
  // then user and system time in clock ticks.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  // At 100 ticks a second, 3 user and 2 system ticks give 1000 * 5 / 100 = 50 ms, so the result
  // moves in steps of 10 ms.
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using appgen::testing::kVersionLine;
using appgen::testing::procStatus;
// The closing \r is the Enter that ends the field, so one send completes one question.
const std::string kAnswer = "Nightowl\r";

std::string fmt(const Stats& s, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f %s (%.2f-%.2f)", s.median, unit, s.low, s.high);
  return text;
}

std::string atMost(std::size_t bytes) {
  return "<= " + std::to_string(bytes) + " bytes";
}

std::string fmtBytes(std::size_t n) {
  return std::to_string(n) + " bytes";
}

// Fills in one whole form from the menu; true when back at the title.
bool oneForm(Program& p) {
  std::string got;
  // Enter opens whichever entry is selected, so the caller must have left the menu on the artist
  // form; with another one selected the wait below runs out.
  p.send("\r");
  if (!readUntilText(p, "KVR Artist Application", got)) return false;
  for (int q = 0; q < 11; ++q) p.send(kAnswer);
  got.clear();
  if (!readUntilText(p, "Press any key to continue...", got)) return false;
  p.send("x");
  // Clearing here means the version line must come from the title drawn after this key, not from
  // text read earlier.
  got.clear();
  return readUntilText(p, kVersionLine, got);
}

// An interpreter that hangs on "type" and deletes on "del"; it notes its start.
std::string hangingInterpreter(const std::string& dir) {
  std::string path = dir + "/hang.sh";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable. The script makes its marker under another name and renames it, so whoever
  // sees `started` sees it finished. With exec, sleep takes over the shell's process, leaving one
  // process to stop, and its 600 s outlast the waits here.
  std::ofstream(path)
      << "#!/bin/sh\nd=\"$(dirname \"$0\")\"; echo started > \"$d/started.new\"; "
      << "mv \"$d/started.new\" \"$d/started\"\n"
      << "case \"$2\" in 'type '*) exec sleep 600;; 'del '*) rm -f kvr.dat;; esac\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

void waitForFile(const std::string& path) {
  // Gives up after 1000 naps of 2 ms, about 2 s, without telling the caller. The marker is then
  // removed so that the next run waits for its own interpreter and not for the last one's mark.
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) usleep(2000);
  std::filesystem::remove(path);
}

// How promptly the program answers while an interpreter hangs or the
// terminal has stopped reading: Ctrl-C to the menu, SIGTERM and a hang-up to
// the end.
struct Responsiveness {
  // A run that misses its time limit adds no sample, so a vector can hold fewer values than there
  // were runs.
  std::vector<double> breakToMenu, termWhileHung, hangUpWhileHung, termWhileStalled;
};

Responsiveness measureResponsiveness(const std::string& dir, int runs) {
  Responsiveness r;
  appgen::e2e::PtyOptions hung;
  hung.comspec = hangingInterpreter(dir);
  for (int i = 0; i < runs; ++i) {
    {
      // Each case has its own block, so this program object is destroyed before the next one
      // starts in the same folder.
      Program p(dir, hung);
      waitForFile(dir + "/started");
      std::string got;
      // The clock starts only after the marker was waited for, which keeps the interpreter's own
      // start-up out of the figure.
      auto t = Clock::now();
      p.send("\x03");
      if (readUntilText(p, kVersionLine, got)) r.breakToMenu.push_back(msSince(t));
    }
    {
      Program p(dir, hung);
      waitForFile(dir + "/started");
      auto t = Clock::now();
      kill(p.pid(), SIGTERM);
      if (p.waitForExit(10) != -1) r.termWhileHung.push_back(msSince(t));
    }
    {
      Program p(dir, hung);
      waitForFile(dir + "/started");
      auto t = Clock::now();
      // Closing the master side is how a terminal goes away: the kernel hangs up the other side,
      // as when a window is closed.
      p.closeMaster();
      if (p.waitForExit(10) != -1) r.hangUpWhileHung.push_back(msSince(t));
    }
    {
      Program p(dir, {.jobControl = true});
      std::string got;
      readUntilText(p, kVersionLine, got);
      for (int k = 0; k < 60; ++k) {
        // The height alternates 26, 25, 26 and so on, because setting the size a terminal already
        // has raises no window-change signal.
        p.resize(k % 2 ? 25 : 26, 80);  // each a full repaint that nobody reads
        usleep(2000);
      }
      // Time for the program to fill the terminal's buffer and get stuck on its output before the
      // signal is sent.
      usleep(50000);
      auto t = Clock::now();
      kill(p.programPid(), SIGTERM);
      if (p.waitForExit(10) != -1) r.termWhileStalled.push_back(msSince(t));
    }
  }
  std::filesystem::remove(hung.comspec);
  return r;
}

// A telnet caller on a socket, as a super-server hands it over: the peak
// RSS of the program at its menu, and the time from the caller's hang-up to
// the program's end.
struct TelnetFigures {
  std::vector<double> hangUpToEnd;
  long peakRssKiB = 0;
};

TelnetFigures measureTelnet(const std::string& dir, int runs) {
  TelnetFigures figures;
  for (int i = 0; i < runs; ++i) {
    int caller = -1;
    ChildProcess program =
        startOnSocketPair(dir, APPGEN_BINARY, {"--telnet", "--inbox", "inbox"}, {}, caller);
    // Ends the measuring but keeps the figures of the runs already done.
    if (!program) break;
    std::string seen;
    bool answered = false;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (seen.find(kVersionLine) == std::string::npos && Clock::now() < end) {
      char buffer[65536];
      struct pollfd fd {
        caller, POLLIN, 0
      };
      // The short timeout brings the loop back to its 10 s deadline even when nothing arrives.
      if (poll(&fd, 1, 100) <= 0) continue;
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      // This is the terminal query for the cursor position, and the reply names row 1, column 3.
      // `seen` keeps the query after it is answered, so the flag is what stops a second reply on
      // the next read.
      if (!answered && seen.find("\x1b[6n") != std::string::npos) {
        answered = true;
        [[maybe_unused]] ssize_t w = write(caller, "\x1b[1;3R", 7);
      }
    }
    usleep(100000);
    // VmHWM is the kernel's own high-water mark for resident memory, so one reading before the
    // hang-up covers the program's life so far. The largest of the runs is kept.
    figures.peakRssKiB = std::max(figures.peakRssKiB, procStatus(program.pid(), "VmHWM:"));
    auto t = Clock::now();
    close(caller);
    int status = 0;
    while (waitpid(program.pid(), &status, WNOHANG) == 0 && msSince(t) < 5000) usleep(200);
    // The loop above looks every 200 microseconds and stops after 5 s. A program still running
    // then is recorded at about 5000 ms rather than left out, so it shows in the spread.
    figures.hangUpToEnd.push_back(msSince(t));
    program = ChildProcess();  // reaped, or killed now
  }
  return figures;
}

// The first save of a telnet caller into an inbox that already holds 10,000
// folders of the same handle's name: from the last answer's Enter to the
// closing line. The folder is found by trying names, never by reading the
// inbox.
std::vector<double> measureFirstSaveAmongFolders(const std::string& dir, int runs) {
  std::vector<double> times;
  std::string inbox = dir + "/crowded";
  std::filesystem::create_directories(inbox);
  // Replacing the permissions makes the folder the owner's alone, whatever the umask gave it.
  std::filesystem::permissions(inbox, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // Takes the names Nightowl-1 to Nightowl-10000, so the first free number is 10001. The folder
  // limit passed to the program below is far above that count.
  for (int n = 1; n <= 10000; ++n)
    std::filesystem::create_directory(inbox + "/Nightowl-" + std::to_string(n));
  for (int i = 0; i < runs; ++i) {
    int caller = -1;
    ChildProcess program = startOnSocketPair(
        dir, APPGEN_BINARY, {"--telnet", "--inbox", inbox, "--max-folders", "1000000"}, {}, caller);
    if (!program) break;
    std::string seen;
    // Lives outside the lambda because `until` runs several times per caller and the probe must be
    // answered once over all of them.
    bool answered = false;
    // Reads until `needle`, answering the probe; false after 10 s or at the end.
    auto until = [&](const std::string& needle) {
      auto end = Clock::now() + std::chrono::seconds(10);
      while (seen.find(needle) == std::string::npos && Clock::now() < end) {
        char buffer[65536];
        struct pollfd fd {
          caller, POLLIN, 0
        };
        if (poll(&fd, 1, 100) <= 0) continue;
        ssize_t n = read(caller, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (!answered && seen.find("\x1b[6n") != std::string::npos) {
          answered = true;
          [[maybe_unused]] ssize_t w = write(caller, "\x1b[1;3R", 7);
        }
      }
      // Searched again because the loop also ends at the deadline, when the text may still be
      // missing.
      return seen.find(needle) != std::string::npos;
    };
    auto say = [&](const std::string& bytes) {
      [[maybe_unused]] ssize_t w = write(caller, bytes.data(), bytes.size());
    };
    if (until(kVersionLine)) {
      say("\r");
      if (until("KVR Artist Application")) {
        say("Nightowl\r");
        // Nine short answers for questions 2 to 10. With the handle before them and the timed one
        // below, that makes the form's eleven.
        for (int q = 2; q < 11; ++q) say("a\r");
        until("Other Affiliations");
        seen.clear();
        auto t = Clock::now();
        say("a\r");
        if (until("Press any key to continue...")) times.push_back(msSince(t));
      }
    }
    // Our end of the socket is closed on each path, also when a wait failed, and before the
    // program is stopped.
    close(caller);
    program.stop();
  }
  std::filesystem::remove_all(inbox);
  return times;
}

// A 10 MB paste into a field: from its first byte until the key after it is
// answered; and the time the pseudo-terminal alone needs to carry as much to
// a reader in raw mode.
struct PasteFigures {
  double programMs = 0, ptyMs = 0;
};

PasteFigures measurePaste(const std::string& dir) {
  constexpr std::size_t kPaste = 10 * 1024 * 1024;
  // All one letter, with no Q and no line end in it, so the Q sent afterwards can be told from the
  // paste and the pasted text never ends the field.
  const std::string chunk(64 * 1024, 'p');
  PasteFigures figures;
  {
    Program p(dir);
    std::string got;
    readUntilText(p, kVersionLine, got);
    p.send("\r");
    readUntilText(p, "KVR Artist Application", got);
    // Lets the form finish drawing, so that its output is not counted as part of the paste.
    p.readUntilQuiet(100);
    auto t = Clock::now();
    std::string out;
    // Advances by what each call reports as taken. The whole chunk is offered every time, so the
    // total may end a little past kPaste.
    for (std::size_t sent = 0; sent < kPaste;) sent += p.sendSome(chunk, out);
    p.send("\rQ");
    // Needed because the title screen read earlier contains "Quit", whose Q would end the wait at
    // once.
    got.clear();
    readUntilText(p, "Q", got, 60);
    figures.programMs = msSince(t);
  }
  {
    int master = -1;
    // The child gets the new terminal as its input and output, while the parent drives the master
    // side like a terminal window.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      struct termios raw {};
      tcgetattr(0, &raw);
      // In the default line mode the terminal would hold input back until a line end, which this
      // data never has, and would echo it too. Raw mode hands the bytes straight to read().
      cfmakeraw(&raw);
      tcsetattr(0, TCSANOW, &raw);
      std::size_t total = 0;
      char buffer[65536];
      while (total < kPaste) {
        ssize_t n = read(0, buffer, sizeof buffer);
        // _exit leaves without running the exit handlers or flushing the output buffers that the
        // child copied from the parent.
        if (n <= 0) _exit(1);
        total += static_cast<std::size_t>(n);
      }
      // Sent only once all kPaste bytes are read, so the parent's clock covers the whole transfer
      // and not just its own writes.
      [[maybe_unused]] ssize_t w = write(1, "Q", 1);
      _exit(0);
    }
    usleep(100000);  // the reader is in raw mode
    auto t = Clock::now();
    std::size_t sent = 0;
    bool done = false;
    while (!done) {
      struct pollfd fd {
        // Room to write is asked for only while bytes remain. Otherwise poll would keep returning
        // at once for a writable terminal, and the loop would spin while waiting for the Q.
        master, static_cast<short>(POLLIN | (sent < kPaste ? POLLOUT : 0)), 0
      };
      if (poll(&fd, 1, 1000) <= 0) break;
      char buffer[4096];
      if (fd.revents & POLLIN) {
        ssize_t n = read(master, buffer, sizeof buffer);
        done = n > 0 &&
               std::string(buffer, static_cast<std::size_t>(n)).find('Q') != std::string::npos;
        if (n <= 0) break;
      }
      if ((fd.revents & POLLOUT) && sent < kPaste) {
        // The last piece is cut to what is left, so exactly kPaste bytes go out, the number the
        // child counts to.
        ssize_t n = write(master, chunk.data(), std::min(chunk.size(), kPaste - sent));
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    }
    figures.ptyMs = msSince(t);
    waitpid(pid, nullptr, 0);
    close(master);
  }
  return figures;
}

// What one run of the whole program measures, from start-up to a 10 MB paste.
struct SessionFigures {
  std::vector<double> startup, move, typed, escape;
  // firstFrame and moveBytes hold the last run's size and typedBytes the largest seen; formBytes
  // and sessionBytes are measured once.
  std::size_t firstFrame = 0, moveBytes = 0, formBytes = 0, typedBytes = 0, sessionBytes = 0;
  // -1 stands for a figure that was not read, which keeps it apart from a true count of 0.
  long wakeups = -1;
  double idleCpuMs = 0;
  long rssOne = -1, rssThousand = -1, peakRss = -1;
  Responsiveness answers;
  TelnetFigures telnet;
  std::vector<double> crowdedSave;
  PasteFigures paste;
};

// Start-up, and the bytes of the first title frame.
bool measureStartUp(const std::string& dir, int runs, SessionFigures& f) {
  for (int i = 0; i < runs; ++i) {
    Program p(dir);
    std::string got;
    bool ok = p.readUntil(
        [](const std::string& s) {
          // Waiting for the menu's Quit entry as well as the version line keeps a half-drawn title
          // from stopping the clock.
          return s.find(kVersionLine) != std::string::npos && s.find("Quit") != std::string::npos;
        },
        got, 5);
    if (!ok) return false;
    // Measured from the start time kept by the program object, so whatever its constructor did
    // after that moment is included.
    f.startup.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - p.started()).count());
    // The rest of the frame is gathered after the time is taken: the 200 ms of silence belongs to
    // the byte count and not to the start-up figure.
    got += p.readUntilQuiet(200);
    f.firstFrame = got.size();
  }
  return true;
}

// In one program: idle at the menu, menu moves, the form screen, typed
// characters and lone Escapes, then the form finished.
void measureMenuAndForm(const std::string& dir, int runs, SessionFigures& f) {
  Program p(dir);
  std::string got;
  readUntilText(p, kVersionLine, got);
  // Start-up drawing has to be over before the first readings, or it would count as idle work.
  p.readUntilQuiet(200);

  // Idle at the menu: CPU time and wake-ups over 5 s.
  long switches0 = procStatus(p.pid(), "voluntary_ctxt_switches:");
  double cpu0 = cpuMs(p.pid());
  usleep(5000000);
  long switches1 = procStatus(p.pid(), "voluntary_ctxt_switches:");
  f.idleCpuMs = cpuMs(p.pid()) - cpu0;
  // If the counter cannot be read, both readings could be -1 and their difference 0, which would
  // look like a perfect result. The check passes the -1 on instead.
  f.wakeups = switches0 < 0 ? -1 : switches1 - switches0;

  // Twice the runs is always an even number, so the Down and Up keys cancel out and the Enter
  // after the loop finds the selection where it began.
  for (int i = 0; i < runs * 2; ++i) {
    got.clear();
    auto t = Clock::now();
    p.send(i % 2 == 0 ? "\x1b[B" : "\x1b[A");
    // A move is taken as answered when both names have been drawn again: the entry left and the
    // entry reached.
    p.readUntil(
        [](const std::string& s) {
          return s.find("Artist") != std::string::npos && s.find("Writer") != std::string::npos;
        },
        got, 5);
    f.move.push_back(msSince(t));
    got += p.readUntilQuiet(50);
    f.moveBytes = got.size();
  }

  got.clear();
  p.send("\r");
  readUntilText(p, "Other Affiliations", got);
  got += p.readUntilQuiet(200);
  f.formBytes = got.size();
  for (int i = 0; i < runs * 2; ++i) {
    got.clear();
    auto t = Clock::now();
    p.send("k");
    readUntilText(p, "k", got);
    f.typed.push_back(msSince(t));
    got += p.readUntilQuiet(50);
    // Keeps the worst case, since single keys may cost different numbers of bytes.
    f.typedBytes = std::max(f.typedBytes, got.size());
  }

  // Lone ESC: from the key to the erased field.
  for (int i = 0; i < runs; ++i) {
    // Gives the Escape something to erase. The quiet wait after it matters because the test below
    // accepts any output, and a late echo of this q would pass for the answer.
    p.send("q");
    p.readUntilQuiet(80);
    got.clear();
    auto t = Clock::now();
    p.send("\x1b");
    p.readUntil([](const std::string& s) { return !s.empty(); }, got, 5);
    f.escape.push_back(msSince(t));
    p.readUntilQuiet(80);
  }
  // Ends the first field, which the last Escape erased. The ten answers below complete the eleven.
  p.send("\r");
  for (int q = 1; q < 11; ++q) p.send(kAnswer);
  got.clear();
  readUntilText(p, "Press any key to continue...", got);
  p.send("x");
  got.clear();
  readUntilText(p, kVersionLine, got);
  p.readUntilQuiet(200);
}

// Memory: one form, then 1,000 forms in a row, in one process.
bool measureMemory(const std::string& dir, SessionFigures& f) {
  Program m(dir);
  std::string got;
  readUntilText(m, kVersionLine, got);
  m.readUntilQuiet(200);
  if (!oneForm(m)) return false;
  m.readUntilQuiet(100);
  // The baseline is taken after one form rather than at the menu, so that memory claimed once by
  // the first form does not count as growth.
  f.rssOne = procStatus(m.pid(), "VmRSS:");
  // Starts at 1 because one form is already done: 999 more make 1,000.
  for (int i = 1; i < 1000; ++i) {
    if (!oneForm(m)) return false;
  }
  m.readUntilQuiet(100);
  f.rssThousand = procStatus(m.pid(), "VmRSS:");
  f.peakRss = procStatus(m.pid(), "VmHWM:");
  return true;
}

// The bytes of a whole scripted session: start, one form, Quit.
void measureWholeSession(const std::string& dir, SessionFigures& f) {
  Program s(dir);
  // Never cleared, unlike the buffers in the other measurements, because its final length is the
  // result.
  std::string all;
  readUntilText(s, kVersionLine, all);
  all += s.readUntilQuiet(200);
  s.send("\r");
  readUntilText(s, "KVR Artist Application", all);
  for (int q = 0; q < 11; ++q) s.send(kAnswer);
  readUntilText(s, "Press any key to continue...", all);
  s.send("x");
  all += s.readUntilQuiet(200);
  // Five Down keys and Enter in one send. This reaches Quit only if the selection is five entries
  // above it, so a change to the menu's order or length has to be followed here.
  s.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
  readUntilText(s, "Press any key to return to DOS...", all);
  s.send("x");
  all += s.readUntilQuiet(300);
  f.sessionBytes = all.size();
}

std::string fmtMs(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", ms);
  return text;
}

std::string kib(long n) {
  return std::to_string(n) + " KiB";
}

// One row of the printed table: the figure, how it is shown, and its target.
struct Row {
  const char* figure;
  std::function<std::string(const SessionFigures&)> value;
  // Only printed: nothing compares the measured value with it, so a missed target does not change
  // the exit code.
  std::string target;
};

const std::vector<Row>& tableRows() {
  using F = const SessionFigures&;
  using appgen::budget::kFirstFrame, appgen::budget::kMenuMove, appgen::budget::kTypedCharacter;
  // Built once, on the first call. The lambdas capture nothing and get the figures as an argument,
  // so the table itself holds no results.
  static const std::vector<Row> rows = {
      {"start-up to the first title frame", [](F f) { return fmt(stats(f.startup), "ms"); },
       "<= 10 ms"},
      {"first title frame", [](F f) { return fmtBytes(f.firstFrame); }, atMost(kFirstFrame)},
      {"menu move: response", [](F f) { return fmt(stats(f.move), "ms"); }, "<= 1 ms"},
      {"menu move: bytes", [](F f) { return fmtBytes(f.moveBytes); }, atMost(kMenuMove)},
      {"typed character: response", [](F f) { return fmt(stats(f.typed), "ms"); }, "<= 1 ms"},
      {"typed character: bytes (largest)", [](F f) { return fmtBytes(f.typedBytes); },
       atMost(kTypedCharacter)},
      {"lone ESC: key to erased field", [](F f) { return fmt(stats(f.escape), "ms"); },
       "50 ms + nearly nothing"},
      {"whole form screen", [](F f) { return fmtBytes(f.formBytes); }, ""},
      {"whole session (start, one form, Quit)", [](F f) { return fmtBytes(f.sessionBytes); }, ""},
      {"idle menu, 5 s: wake-ups", [](F f) { return std::to_string(f.wakeups); }, "0"},
      {"idle menu, 5 s: CPU time", [](F f) { return fmtMs(f.idleCpuMs); }, "0 ms"},
      {"peak RSS", [](F f) { return kib(f.peakRss); }, "<= 4,096 KiB"},
      {"hung interpreter: Ctrl-C to the menu",
       [](F f) { return fmt(stats(f.answers.breakToMenu), "ms"); }, "< 1 s"},
      {"hung interpreter: SIGTERM to the end",
       [](F f) { return fmt(stats(f.answers.termWhileHung), "ms"); }, "< 1 s"},
      {"hung interpreter: hang-up to the end",
       [](F f) { return fmt(stats(f.answers.hangUpWhileHung), "ms"); }, "< 1 s"},
      {"stalled terminal: SIGTERM to the end",
       [](F f) { return fmt(stats(f.answers.termWhileStalled), "ms"); }, "< 1 s"},
      {"telnet caller: hang-up to the end",
       [](F f) { return fmt(stats(f.telnet.hangUpToEnd), "ms"); }, "< 1 s"},
      {"telnet caller: peak RSS", [](F f) { return kib(f.telnet.peakRssKiB); }, "<= 4,096 KiB"},
      {"telnet: first save, 10,000 folders", [](F f) { return fmt(stats(f.crowdedSave), "ms"); },
       "< 100 ms"},
      {"10 MB paste: until the next key shows",
       [](F f) {
         char text[96];
         std::snprintf(text, sizeof text, "%.0f ms (the pty alone %.0f ms: %.1fx)",
                       f.paste.programMs, f.paste.ptyMs, f.paste.programMs / f.paste.ptyMs);
         return std::string(text);
       },
       "<= 3x the pty"},
      {"RSS after 1 form / 1,000 forms",
       [](F f) { return std::to_string(f.rssOne) + " / " + kib(f.rssThousand); }, "within 64 KiB"},
  };
  return rows;
}

void printTable(const SessionFigures& figures) {
  std::printf("| %-38s | %-28s | %-24s |\n", "figure", "measured (median, min-max)", "target");
  // The rules are two wider than the columns (38 + 2 = 40, 28 + 2 = 30, 24 + 2 = 26) to cover the
  // space on each side of the text.
  std::printf("|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(30, '-').c_str(),
              std::string(26, '-').c_str());
  for (const Row& row : tableRows()) {
    std::printf("| %-38s | %-28s | %-24s |\n", row.figure, row.value(figures).c_str(),
                row.target.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "appgen-bench").string();
  std::filesystem::create_directories(dir);
  // Writing to a program that has already ended then returns an error instead of killing the
  // benchmark.
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::string(argv[1]) == "paste") {
    // The paste alone, to profile it.
    PasteFigures paste = measurePaste(dir);
    std::printf("10 MB paste: %.0f ms, the pty alone %.0f ms: %.1fx\n", paste.programMs,
                paste.ptyMs, paste.programMs / paste.ptyMs);
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  SessionFigures figures;
  // The comma operator prints the message and then returns 1.
  if (!measureStartUp(dir, runs, figures)) return std::fprintf(stderr, "no title frame\n"), 1;
  measureMenuAndForm(dir, runs, figures);
  if (!measureMemory(dir, figures)) return std::fprintf(stderr, "a form failed\n"), 1;
  measureWholeSession(dir, figures);
  // The slower measurements use a quarter of the runs but at least three: 20 runs give 5, and 8
  // give 3 rather than 2.
  figures.answers = measureResponsiveness(dir, std::max(3, runs / 4));
  figures.telnet = measureTelnet(dir, std::max(3, runs / 4));
  figures.crowdedSave = measureFirstSaveAmongFolders(dir, std::max(3, runs / 4));
  figures.paste = measurePaste(dir);
  // The figures are all in memory by now, so the folder can go before the table is printed.
  std::filesystem::remove_all(dir);
  printTable(figures);
  return 0;
}
