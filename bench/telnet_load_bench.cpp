// Many telnet callers at once, over TCP on this machine. The benchmark is
// the super-server (it accepts each connection and starts the program on
// it, as inetd or socat's nofork does) and every caller: each answers the
// probe, opens the writer's form and types all eleven answers a key at a
// time, waiting for each key's echo; then it hangs up. They come one after
// another, as fast as they can be started, and wait with the form open until
// all are in: then all of them type at once. Callers either give
// handles of their own or all the same one. Prints, for each count and kind:
// failures, exact files, connect-to-title, key-to-echo and save times, CPU,
// RSS and PSS per caller (sampled while every caller holds its finished
// form), and the programs still running after their caller hung up.
//
//   appgen_telnet_load_bench [CALLERS...]     (default 50 200 500 1000)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/proc_status.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"
#include "timing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace appgen::bench;
using appgen::testing::kSampleAnswers;
using appgen::testing::kVersionLine;
using appgen::testing::readFile;

constexpr char kFormTitle[] = "KVR Writer Application";
constexpr char kSaved[] = "Press any key to continue...";
constexpr double kDeadlineS = 300;  // a caller not done by then has failed

struct Caller {
  enum class Stage { Title, Form, Ready, Typing, Saving, Holding, Leaving, Done, Failed };
  int fd = -1;
  pid_t pid = -1;
  Stage stage = Stage::Title;
  Stage failedAt = Stage::Title;  // where a failed caller was
  std::string handle;
  std::string keys;  // what is still to be typed, a key at a time
  std::string seen;  // what came since the last stage
  bool probed = false;
  bool awaitingEcho = false;
  Clock::time_point connected, sent;
};

struct Figures {
  int callers = 0, failed = 0, exact = 0, leftRunning = 0;
  std::vector<double> titleMs, echoMs, saveMs;
  double cpuMsPerCaller = 0;
  long rssKiB = 0, pssKiB = 0;  // per caller
};

void sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string typedForm(const std::string& handle) {
  std::string keys = handle + "\r";
  for (std::size_t i = 1; i < kSampleAnswers.size(); ++i)
    keys += std::string(kSampleAnswers[i]) + "\r";
  return keys;
}

// The program on the accepted end of a connection, as a super-server starts it.
pid_t startProgram(int end, const fs::path& inbox, int maxFolders) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, end, 0);
  posix_spawn_file_actions_adddup2(&actions, end, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string binary = APPGEN_BINARY, folders = std::to_string(maxFolders), box = inbox.string();
  char* argv[] = {binary.data(), const_cast<char*>("--telnet"),      const_cast<char*>("--inbox"),
                  box.data(),    const_cast<char*>("--max-folders"), folders.data(),
                  nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Acts on what came to one caller.
void advance(Caller& c, Figures& f, Clock::time_point now) {
  auto has = [&c](const char* text) { return c.seen.find(text) != std::string::npos; };
  auto next = [&c](Caller::Stage stage) {
    c.stage = stage;
    c.seen.clear();
  };
  if (!c.probed && has("\x1b[6n")) {
    c.probed = true;
    sendAll(c.fd, "\x1b[1;2R");  // a UTF-8 terminal
  }
  switch (c.stage) {
    case Caller::Stage::Title:
      if (!has(kVersionLine)) return;
      f.titleMs.push_back(msBetween(c.connected, now));
      next(Caller::Stage::Form);
      sendAll(c.fd, "\x1b[B\r");
      return;
    case Caller::Stage::Form:
      if (has(kFormTitle)) next(Caller::Stage::Ready);  // until every caller is there
      return;
    case Caller::Stage::Typing:
      if (c.awaitingEcho) {
        if (c.seen.empty()) return;
        f.echoMs.push_back(msBetween(c.sent, now));
        c.awaitingEcho = false;
        c.seen.clear();
      }
      if (c.keys.size() == 1) {
        // The last Enter: the form is saved before the prompt comes.
        next(Caller::Stage::Saving);
      } else {
        c.awaitingEcho = true;
      }
      c.sent = Clock::now();
      sendAll(c.fd, c.keys.substr(0, 1));
      c.keys.erase(0, 1);
      return;
    case Caller::Stage::Saving:
      if (!has(kSaved)) return;
      f.saveMs.push_back(msBetween(c.sent, now));
      next(Caller::Stage::Holding);
      return;
    default:
      return;
  }
}

// A listening socket on a free port of 127.0.0.1, its address in `address`.
int loopbackListener(int backlog, sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, backlog) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return listener;
}

Figures runCallers(int count, bool sharedHandle, const fs::path& root) {
  Figures f;
  f.callers = count;
  fs::path inbox = root / "inbox";
  fs::remove_all(inbox);
  fs::create_directories(inbox);
  sockaddr_in address{};
  int listener = loopbackListener(4096, address);

  std::vector<Caller> callers(static_cast<std::size_t>(count));
  std::vector<struct pollfd> fds(callers.size());
  // Reads what has come for the first `upTo` callers and answers it.
  auto pump = [&](std::size_t upTo, int timeoutMs) {
    for (std::size_t i = 0; i < upTo; ++i) {
      bool live = callers[i].stage < Caller::Stage::Holding;
      fds[i] = {live ? callers[i].fd : -1, POLLIN, 0};
    }
    if (poll(fds.data(), upTo, timeoutMs) <= 0) return;
    auto now = Clock::now();
    for (std::size_t i = 0; i < upTo; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Caller& c = callers[i];
      char buffer[65536];
      ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        c.failedAt = c.stage;
        c.stage = Caller::Stage::Failed;
        continue;
      }
      c.seen.append(buffer, static_cast<std::size_t>(n));
      advance(c, f, now);
    }
  };
  // The callers come one after another, as fast as they can be started;
  // those already in are served meanwhile.
  for (std::size_t i = 0; i < callers.size(); ++i) {
    Caller& c = callers[i];
    c.handle = sharedHandle ? std::string(kSampleAnswers[0]) : "Caller" + std::to_string(i + 1);
    c.keys = typedForm(c.handle);
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // as telnet clients do
    c.connected = Clock::now();
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      c.stage = Caller::Stage::Failed;
      continue;
    }
    int end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    c.pid = end >= 0 ? startProgram(end, inbox, count) : -1;
    if (end >= 0) close(end);
    if (c.pid < 0) c.stage = Caller::Stage::Failed;
    fcntl(c.fd, F_SETFL, O_NONBLOCK);
    pump(i + 1, 0);
  }
  close(listener);

  auto deadline = Clock::now() + std::chrono::duration<double>(kDeadlineS);
  auto working = [&] {
    return std::any_of(callers.begin(), callers.end(),
                       [](const Caller& c) { return c.stage < Caller::Stage::Holding; });
  };
  auto arriving = [&] {
    return std::any_of(callers.begin(), callers.end(),
                       [](const Caller& c) { return c.stage < Caller::Stage::Ready; });
  };
  while (arriving() && Clock::now() < deadline) pump(callers.size(), 1000);
  // Every caller has its form open: all of them type it at once.
  for (Caller& c : callers) {
    if (c.stage != Caller::Stage::Ready) continue;
    c.stage = Caller::Stage::Typing;
    advance(c, f, Clock::now());
  }
  while (working() && Clock::now() < deadline) pump(callers.size(), 1000);

  // Every caller holds its finished form: the memory of all of them at once.
  for (const Caller& c : callers) {
    if (c.stage != Caller::Stage::Holding) continue;
    f.rssKiB += appgen::testing::procMemory(c.pid, "Rss:");
    f.pssKiB += appgen::testing::procMemory(c.pid, "Pss:");
  }
  int holding = static_cast<int>(std::count_if(callers.begin(), callers.end(), [](const Caller& c) {
    return c.stage == Caller::Stage::Holding;
  }));
  if (holding > 0) {
    f.rssKiB /= holding;
    f.pssKiB /= holding;
  }

  // Each caller hangs up; its program must end by itself.
  for (Caller& c : callers) {
    if (c.stage == Caller::Stage::Holding) c.stage = Caller::Stage::Leaving;
    close(c.fd);
  }
  double cpuMs = 0;
  int reaped = 0;
  auto giveUp = Clock::now() + std::chrono::seconds(10);
  for (Caller& c : callers) {
    if (c.pid < 0) continue;
    int status = 0;
    struct rusage usage {};
    pid_t got = 0;
    while ((got = wait4(c.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < giveUp) {
      usleep(1000);
    }
    if (got != c.pid) {
      ++f.leftRunning;
      kill(c.pid, SIGKILL);
      wait4(c.pid, &status, 0, &usage);
      c.stage = Caller::Stage::Failed;
    }
    cpuMs += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    ++reaped;
    if (c.stage == Caller::Stage::Leaving) c.stage = Caller::Stage::Done;
  }
  f.cpuMsPerCaller = reaped > 0 ? cpuMs / reaped : -1;

  // Every file exact: the sample form, with each caller's own handle.
  std::string sample = readFile(fs::path(APPGEN_FIXTURES) / "writer.app");
  std::string handleLine = std::string(": ") + kSampleAnswers[0] + "\r\n";
  // With one handle for all, the folders are Nightowl-1 to Nightowl-N in
  // whatever order the saves came: the files are matched as a whole.
  std::vector<std::string> wanted, files;
  for (const Caller& c : callers) {
    if (c.stage != Caller::Stage::Done) {
      ++f.failed;
      if (std::getenv("APPGEN_LOAD_DEBUG") != nullptr) {
        std::fprintf(stderr, "caller %s failed at stage %d after: %s\n", c.handle.c_str(),
                     static_cast<int>(c.failedAt),
                     c.seen.substr(c.seen.size() > 300 ? c.seen.size() - 300 : 0).c_str());
      }
      continue;
    }
    std::string expected = sample;
    expected.replace(expected.find(handleLine), handleLine.size(), ": " + c.handle + "\r\n");
    wanted.push_back(expected);
  }
  for (const auto& entry : fs::directory_iterator(inbox)) {
    if (entry.path().filename().string().front() == '.' || !entry.is_directory()) continue;
    files.push_back(readFile(entry.path() / "writer.app"));
  }
  if (std::getenv("APPGEN_LOAD_DEBUG") != nullptr) {
    fs::copy_file(inbox / "appgen.log", "/tmp/appgen-load.log",
                  fs::copy_options::overwrite_existing);
  }
  std::sort(files.begin(), files.end());
  std::sort(wanted.begin(), wanted.end());
  for (std::size_t i = 0, j = 0; i < files.size() && j < wanted.size();) {
    if (files[i] == wanted[j]) {
      ++f.exact, ++i, ++j;
    } else if (files[i] < wanted[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return f;
}

// One caller alone, from connect() to the title's version line: on the
// connection as the super-server accepted it, or on one it had already set
// TCP_NODELAY on (what the program can do at best).
double connectToTitle(const fs::path& root, bool noDelayBefore) {
  fs::path inbox = root / "inbox";
  fs::create_directories(inbox);
  sockaddr_in address{};
  int listener = loopbackListener(1, address);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto start = Clock::now();
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  int on = 1;
  if (noDelayBefore) setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  pid_t pid = startProgram(end, inbox, 1000);
  close(end);
  std::string seen;
  double ms = -1;
  bool probed = false;
  while (ms < 0 && msBetween(start, Clock::now()) < 5000) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (poll(&p, 1, 1000) <= 0) break;
    char buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (!probed && seen.find("\x1b[6n") != std::string::npos) {
      probed = true;
      sendAll(fd, "\x1b[1;2R");
    }
    if (seen.find(kVersionLine) != std::string::npos) ms = msBetween(start, Clock::now());
  }
  close(fd);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return ms;
}

void print(const char* kind, const Figures& f) {
  std::printf(
      "| %d | %s | %d | %d of %d | %.1f / %.1f ms | %.2f / %.2f ms | %.1f / %.1f / %.1f ms | %.1f "
      "ms | %ld KiB | %ld KiB | %d |\n",
      f.callers, kind, f.failed, f.exact, f.callers, percentile(f.titleMs, 0.5),
      percentile(f.titleMs, 0.99), percentile(f.echoMs, 0.5), percentile(f.echoMs, 0.99),
      percentile(f.saveMs, 0.5), percentile(f.saveMs, 0.99),
      f.saveMs.empty() ? -1.0 : *std::max_element(f.saveMs.begin(), f.saveMs.end()),
      f.cpuMsPerCaller, f.rssKiB, f.pssKiB, f.leftRunning);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {50, 200, 500, 1000};
  // Two descriptors a caller for a moment (ours and the accepted end).
  struct rlimit files {};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);
  unsetenv("COMSPEC");
  // The inbox goes where TMPDIR says: the file system its saves are timed on.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/appgen-load-XXXXXX";
  fs::path root = mkdtemp(pattern.data());
  std::vector<double> plain, preset;
  for (int i = 0; i < 100; ++i) {
    plain.push_back(connectToTitle(root, false));
    preset.push_back(connectToTitle(root, true));
  }
  double ours = percentile(plain, 0.5), best = percentile(preset, 0.5);
  std::printf("| one caller over TCP, connect to the title | median | slowest |\n|---|---|---|\n");
  std::printf("| the connection as accepted | %.2f ms | %.2f ms |\n", ours,
              *std::max_element(plain.begin(), plain.end()));
  std::printf("| one already set TCP_NODELAY | %.2f ms | %.2f ms |\n", best,
              *std::max_element(preset.begin(), preset.end()));
  std::printf("\nRatio of the medians: %.2fx. 100 connections each, alternating.\n\n", ours / best);
  std::printf(
      "| callers | handles | failures | exact files | connect to title, p50 / p99 | key to echo, "
      "p50 / p99 | save, p50 / p99 / max | CPU per caller | RSS per caller | PSS per caller | left "
      "running |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int count : counts) {
    if (count <= 0) continue;
    print("own", runCallers(count, false, root));
    print("one for all", runCallers(count, true, root));
  }
  fs::remove_all(root);
  return 0;
}
