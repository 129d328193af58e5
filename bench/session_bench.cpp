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

#include "pty_program.h"
#include "support/byte_budgets.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

using Program = appgen::e2e::PtyProgram;

// Reads into `got` until it holds `needle`; false after `seconds`.
bool readUntilText(Program& p, const std::string& needle, std::string& got, double seconds = 5) {
  return p.readUntil([&](const std::string& s) { return s.find(needle) != std::string::npos; }, got,
                     seconds);
}

struct Stats {
  double median, low, high;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

std::string procField(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) {
      std::istringstream fields(line.substr(key.size()));
      std::string value;
      fields >> value;
      return value;
    }
  }
  return "";
}

// User plus system CPU time of a process in milliseconds.
double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

const std::string kVersion = "Application Generator Version 1.2 By Zorvek";
const std::string kAnswer = "Nightowl\r";

void row(const char* figure, const std::string& value, const char* target) {
  std::printf("| %-38s | %-28s | %-24s |\n", figure, value.c_str(), target);
}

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
  p.send("\r");
  if (!readUntilText(p, "KVR Artist Application", got)) return false;
  for (int q = 0; q < 11; ++q) p.send(kAnswer);
  got.clear();
  if (!readUntilText(p, "Press any key to continue...", got)) return false;
  p.send("x");
  got.clear();
  return readUntilText(p, kVersion, got);
}

// An interpreter that hangs on "type" and deletes on "del"; it notes its start.
std::string hangingInterpreter(const std::string& dir) {
  std::string path = dir + "/hang.sh";
  std::ofstream(path)
      << "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n"
      << "case \"$2\" in 'type '*) exec sleep 600;; 'del '*) rm -f kvr.dat;; esac\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

void waitForFile(const std::string& path) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) usleep(2000);
  std::filesystem::remove(path);
}

// How promptly the program answers while an interpreter hangs or the
// terminal has stopped reading: Ctrl-C to the menu, SIGTERM and a hang-up to
// the end.
struct Responsiveness {
  std::vector<double> breakToMenu, termWhileHung, hangUpWhileHung, termWhileStalled;
};

Responsiveness measureResponsiveness(const std::string& dir, int runs) {
  Responsiveness r;
  appgen::e2e::PtyOptions hung;
  hung.comspec = hangingInterpreter(dir);
  for (int i = 0; i < runs; ++i) {
    {
      Program p(dir, hung);
      waitForFile(dir + "/started");
      std::string got;
      auto t = Clock::now();
      p.send("\x03");
      if (readUntilText(p, kVersion, got)) r.breakToMenu.push_back(msSince(t));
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
      p.closeMaster();
      if (p.waitForExit(10) != -1) r.hangUpWhileHung.push_back(msSince(t));
    }
    {
      Program p(dir, {.jobControl = true});
      std::string got;
      readUntilText(p, kVersion, got);
      for (int k = 0; k < 60; ++k) {
        p.resize(k % 2 ? 25 : 26, 80);  // each a full repaint that nobody reads
        usleep(2000);
      }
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
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      dup2(pair[1], 0);
      dup2(pair[1], 1);
      close(pair[0]);
      close(pair[1]);
      execl(APPGEN_BINARY, "appgen", "--telnet", "--inbox", "inbox", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pair[1]);
    std::string seen;
    bool answered = false;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (seen.find(kVersion) == std::string::npos && Clock::now() < end) {
      char buffer[65536];
      struct pollfd fd {
        pair[0], POLLIN, 0
      };
      if (poll(&fd, 1, 100) <= 0) continue;
      ssize_t n = read(pair[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      if (!answered && seen.find("\x1b[6n") != std::string::npos) {
        answered = true;
        [[maybe_unused]] ssize_t w = write(pair[0], "\x1b[1;3R", 7);
      }
    }
    usleep(100000);
    figures.peakRssKiB =
        std::max(figures.peakRssKiB, std::stol("0" + procField(pid, "status", "VmHWM:")));
    auto t = Clock::now();
    close(pair[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && msSince(t) < 5000) usleep(200);
    figures.hangUpToEnd.push_back(msSince(t));
  }
  return figures;
}

// A 10 MB paste into a field: from its first byte until the key after it is
// answered; and the time the pseudo-terminal alone needs to carry as much to
// a reader in raw mode.
struct PasteFigures {
  double programMs = 0, ptyMs = 0;
};

PasteFigures measurePaste(const std::string& dir) {
  constexpr std::size_t kPaste = 10 * 1024 * 1024;
  const std::string chunk(64 * 1024, 'p');
  PasteFigures figures;
  {
    Program p(dir);
    std::string got;
    readUntilText(p, kVersion, got);
    p.send("\r");
    readUntilText(p, "KVR Artist Application", got);
    p.readUntilQuiet(100);
    auto t = Clock::now();
    std::string out;
    for (std::size_t sent = 0; sent < kPaste;) sent += p.sendSome(chunk, out);
    p.send("\rQ");
    got.clear();
    readUntilText(p, "Q", got, 60);
    figures.programMs = msSince(t);
  }
  {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      struct termios raw {};
      tcgetattr(0, &raw);
      cfmakeraw(&raw);
      tcsetattr(0, TCSANOW, &raw);
      std::size_t total = 0;
      char buffer[65536];
      while (total < kPaste) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) _exit(1);
        total += static_cast<std::size_t>(n);
      }
      [[maybe_unused]] ssize_t w = write(1, "Q", 1);
      _exit(0);
    }
    usleep(100000);  // the reader is in raw mode
    auto t = Clock::now();
    std::size_t sent = 0;
    bool done = false;
    while (!done) {
      struct pollfd fd {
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

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "appgen-bench").string();
  std::filesystem::create_directories(dir);
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::string(argv[1]) == "paste") {
    // The paste alone, to profile it.
    PasteFigures paste = measurePaste(dir);
    std::printf("10 MB paste: %.0f ms, the pty alone %.0f ms: %.1fx\n", paste.programMs,
                paste.ptyMs, paste.programMs / paste.ptyMs);
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;

  // Start-up, and the bytes of the first title frame.
  std::vector<double> startup;
  std::size_t firstFrame = 0;
  for (int i = 0; i < runs; ++i) {
    Program p(dir);
    std::string got;
    bool ok = p.readUntil(
        [](const std::string& s) {
          return s.find(kVersion) != std::string::npos && s.find("Quit") != std::string::npos;
        },
        got, 5);
    if (!ok) return std::fprintf(stderr, "no title frame\n"), 1;
    startup.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - p.started()).count());
    got += p.readUntilQuiet(200);
    firstFrame = got.size();
  }

  Program p(dir);
  std::string got;
  readUntilText(p, kVersion, got);
  p.readUntilQuiet(200);

  // Idle at the menu: CPU time and wake-ups over 5 s.
  std::string switches0 = procField(p.pid(), "status", "voluntary_ctxt_switches:");
  double cpu0 = cpuMs(p.pid());
  usleep(5000000);
  std::string switches1 = procField(p.pid(), "status", "voluntary_ctxt_switches:");
  double cpu1 = cpuMs(p.pid());
  long wakeups = switches0.empty() ? -1 : std::stol(switches1) - std::stol(switches0);

  // Menu moves.
  std::vector<double> move;
  std::size_t moveBytes = 0;
  for (int i = 0; i < runs * 2; ++i) {
    bool down = i % 2 == 0;
    got.clear();
    auto t = Clock::now();
    p.send(down ? "\x1b[B" : "\x1b[A");
    p.readUntil(
        [](const std::string& s) {
          return s.find("Artist") != std::string::npos && s.find("Writer") != std::string::npos;
        },
        got, 5);
    move.push_back(msSince(t));
    got += p.readUntilQuiet(50);
    moveBytes = got.size();
  }

  // The whole form screen, then typed characters.
  got.clear();
  p.send("\r");
  readUntilText(p, "Other Affiliations", got);
  got += p.readUntilQuiet(200);
  std::size_t formBytes = got.size();
  std::vector<double> typed;
  std::size_t typedBytes = 0;
  for (int i = 0; i < runs * 2; ++i) {
    got.clear();
    auto t = Clock::now();
    p.send("k");
    readUntilText(p, "k", got);
    typed.push_back(msSince(t));
    got += p.readUntilQuiet(50);
    typedBytes = std::max(typedBytes, got.size());
  }

  // Lone ESC: from the key to the erased field.
  std::vector<double> escape;
  for (int i = 0; i < runs; ++i) {
    p.send("q");
    p.readUntilQuiet(80);
    got.clear();
    auto t = Clock::now();
    p.send("\x1b");
    p.readUntil([](const std::string& s) { return !s.empty(); }, got, 5);
    escape.push_back(msSince(t));
    p.readUntilQuiet(80);
  }
  p.send("\r");
  for (int q = 1; q < 11; ++q) p.send(kAnswer);
  got.clear();
  readUntilText(p, "Press any key to continue...", got);
  p.send("x");
  got.clear();
  readUntilText(p, kVersion, got);
  p.readUntilQuiet(200);

  // Memory: one form, then 1,000 forms in a row, in one process.
  Program m(dir);
  got.clear();
  readUntilText(m, kVersion, got);
  m.readUntilQuiet(200);
  if (!oneForm(m)) return std::fprintf(stderr, "form failed\n"), 1;
  m.readUntilQuiet(100);
  long rssOne = std::stol("0" + procField(m.pid(), "status", "VmRSS:"));
  for (int i = 1; i < 1000; ++i) {
    if (!oneForm(m)) return std::fprintf(stderr, "form %d failed\n", i), 1;
  }
  m.readUntilQuiet(100);
  long rssThousand = std::stol("0" + procField(m.pid(), "status", "VmRSS:"));
  long peak = std::stol("0" + procField(m.pid(), "status", "VmHWM:"));

  // A whole scripted session: start, one form, Quit.
  std::size_t sessionBytes = 0;
  {
    Program s(dir);
    std::string all;
    readUntilText(s, kVersion, all);
    all += s.readUntilQuiet(200);
    s.send("\r");
    readUntilText(s, "KVR Artist Application", all);
    for (int q = 0; q < 11; ++q) s.send(kAnswer);
    readUntilText(s, "Press any key to continue...", all);
    s.send("x");
    all += s.readUntilQuiet(200);
    s.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
    readUntilText(s, "Press any key to return to DOS...", all);
    s.send("x");
    all += s.readUntilQuiet(300);
    sessionBytes = all.size();
  }
  Responsiveness answers = measureResponsiveness(dir, std::max(3, runs / 4));
  TelnetFigures telnet = measureTelnet(dir, std::max(3, runs / 4));
  PasteFigures paste = measurePaste(dir);
  std::filesystem::remove_all(dir);

  std::printf("| %-38s | %-28s | %-24s |\n", "figure", "measured (median, min-max)", "target");
  std::printf("|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(30, '-').c_str(),
              std::string(26, '-').c_str());
  row("start-up to the first title frame", fmt(stats(startup), "ms"), "<= 10 ms");
  row("first title frame", fmtBytes(firstFrame), atMost(appgen::budget::kFirstFrame).c_str());
  row("menu move: response", fmt(stats(move), "ms"), "<= 1 ms");
  row("menu move: bytes", fmtBytes(moveBytes), atMost(appgen::budget::kMenuMove).c_str());
  row("typed character: response", fmt(stats(typed), "ms"), "<= 1 ms");
  row("typed character: bytes (largest)", fmtBytes(typedBytes),
      atMost(appgen::budget::kTypedCharacter).c_str());
  row("lone ESC: key to erased field", fmt(stats(escape), "ms"), "50 ms + nearly nothing");
  row("whole form screen", fmtBytes(formBytes), "");
  row("whole session (start, one form, Quit)", fmtBytes(sessionBytes), "");
  row("idle menu, 5 s: wake-ups", std::to_string(wakeups), "0");
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.0f ms", cpu1 - cpu0);
  row("idle menu, 5 s: CPU time", cpu, "0 ms");
  row("peak RSS", std::to_string(peak) + " KiB", "<= 4,096 KiB");
  row("hung interpreter: Ctrl-C to the menu", fmt(stats(answers.breakToMenu), "ms"), "< 1 s");
  row("hung interpreter: SIGTERM to the end", fmt(stats(answers.termWhileHung), "ms"), "< 1 s");
  row("hung interpreter: hang-up to the end", fmt(stats(answers.hangUpWhileHung), "ms"), "< 1 s");
  row("stalled terminal: SIGTERM to the end", fmt(stats(answers.termWhileStalled), "ms"), "< 1 s");
  row("telnet caller: hang-up to the end", fmt(stats(telnet.hangUpToEnd), "ms"), "< 1 s");
  row("telnet caller: peak RSS", std::to_string(telnet.peakRssKiB) + " KiB", "<= 4,096 KiB");
  char pasteText[96];
  std::snprintf(pasteText, sizeof pasteText, "%.0f ms (the pty alone %.0f ms: %.1fx)",
                paste.programMs, paste.ptyMs, paste.programMs / paste.ptyMs);
  row("10 MB paste: until the next key shows", pasteText, "<= 3x the pty");
  row("RSS after 1 form / 1,000 forms",
      std::to_string(rssOne) + " / " + std::to_string(rssThousand) + " KiB", "within 64 KiB");
  return 0;
}
