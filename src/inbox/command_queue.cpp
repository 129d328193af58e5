#include "inbox/command_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "console/runtime/clock.h"
#include "console/runtime/strays.h"
#include "inbox/command_runner.h"
#include "inbox/layout.h"
#include "inbox/quoting.h"

namespace appgen {

namespace {

// In the runner: the notices come in on 3, the slots' folder is 4.
constexpr int kNoticesFd = 3;
constexpr int kSlotsFd = 4;
// How often a run that found every slot taken looks again.
constexpr int kSlotRetryMs = 100;
// The longest notice; one is written whole, or the pipe is given up.
constexpr std::size_t kMaxNotice = 8192;
// How long a notice may wait for room in the pipe: the runner reads at once.
constexpr int kNoticeWaitMs = 1000;

int gChildEnded = -1;

void onChildEnded(int) {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(gChildEnded, &byte, 1);
  errno = saved;
}

// A free slot, locked; empty when every one is taken.
UniqueFd takeSlot(int slots) {
  for (int i = 0; i < kMaxCommandsAtOnce; ++i) {
    UniqueFd fd(openat(slots, std::to_string(i).c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd && flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
  }
  return {};
}

// The notices as they come, a line each: the last one waits, the ones it
// replaced are counted.
class Notices {
 public:
  explicit Notices(int fd) : fd_(fd) {}
  bool open() const { return open_; }

  // Takes what has come; false once nothing more can.
  bool take(std::optional<std::string>& next, int& merged) {
    char bytes[4096];
    for (;;) {
      ssize_t n = read(fd_, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 || errno != EAGAIN) open_ = false;
        return open_;
      }
      partial_.append(bytes, static_cast<std::size_t>(n));
      for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        if (next) ++merged;
        next = partial_.substr(0, end);
        partial_.erase(0, end + 1);
      }
    }
  }

  void wait() const {
    struct pollfd p {
      fd_, POLLIN, 0
    };
    poll(&p, 1, -1);
  }

 private:
  int fd_;
  bool open_ = true;
  std::string partial_;
};

// The runner: each notice's command in turn, until the notices end and
// nothing waits.
[[noreturn]] void runNotices(const CommandQueue::Maker& make, const SessionLog& log,
                             std::string first) {
  beSubreaper(true);
  int ended[2];
  if (pipe(ended) != 0) _exit(1);
  for (int fd : ended) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  gChildEnded = ended[1];
  struct sigaction action {};
  action.sa_handler = onChildEnded;
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
  fcntl(kNoticesFd, F_SETFL, fcntl(kNoticesFd, F_GETFL) | O_NONBLOCK);

  Notices notices(kNoticesFd);
  std::optional<std::string> next = std::move(first);
  int merged = 0;
  for (;;) {
    if (!next) {
      if (!notices.open()) break;
      notices.wait();
      notices.take(next, merged);
      continue;
    }
    std::string notice = std::move(*next);
    next.reset();
    int mergedHere = std::exchange(merged, 0);
    DetachedCommand command = make(notice);
    std::int64_t deadline = monotonicMs() + command.limitMs;
    UniqueFd slot;
    while (!(slot = takeSlot(kSlotsFd))) {
      std::int64_t left = deadline - monotonicMs();
      if (left <= 0) break;
      struct pollfd p {
        notices.open() ? kNoticesFd : -1, POLLIN, 0
      };
      poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kSlotRetryMs)));
      if (p.revents != 0) notices.take(next, merged);
      if (next) {
        // A newer notice takes the waiting one's place, and its wait.
        mergedHere += 1 + std::exchange(merged, 0);
        command = make(*next);
        next.reset();
      }
    }
    if (!slot) {
      log.write(command.logHead + " end=\"not run\" why=" +
                quoteText(std::to_string(kMaxCommandsAtOnce) + " commands were running") +
                mergedField(mergedHere));
      continue;
    }
    CommandRun run = runToItsEnd(command, ended[0], notices.open() ? kNoticesFd : -1,
                                 [&] { return notices.take(next, merged); });
    slot.reset();
    log.write(command.logHead + " " + commandLogTail(run) + mergedField(mergedHere));
  }
  _exit(0);
}

// `fd` moved to `target`, whatever descriptors the two are.
void moveTo(int fd, int target) {
  if (fd != target) dup2(fd, target);
}

// Writes `line` whole to the non-blocking `fd`, waiting a little for room:
// all written (1), nothing (0), the runner gone (-1), or a part only (-2),
// after which the pipe must be given up.
int writeNotice(int fd, std::string_view line) {
  std::size_t done = 0;
  std::int64_t end = monotonicMs() + kNoticeWaitMs;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return done == 0 ? -1 : -2;
    std::int64_t left = end - monotonicMs();
    if (left <= 0) return done == 0 ? 0 : -2;
    struct pollfd p {
      fd, POLLOUT, 0
    };
    poll(&p, 1, static_cast<int>(left));
  }
  return 1;
}

}  // namespace

std::string mergedField(int merged) {
  return merged > 0 ? " merged=" + std::to_string(merged) : "";
}

void CommandQueue::notify(std::string_view notice) {
  std::string line = std::string(notice.substr(0, kMaxNotice)) + "\n";
  if (notices_) {
    int written = writeNotice(notices_.get(), line);
    if (written == 1) return;
    if (written != -1) {
      // The runner takes no notices (stopped?): those it has will run.
      log_.write(make_(notice).logHead +
                 " end=\"not run\" why=" + quoteText("the runner takes no notices"));
      if (written == -2) notices_.reset();  // half a line: it goes with the pipe
      return;
    }
    notices_.reset();  // the runner is gone: a new one takes this notice
  }
  startRunner(notice);
}

bool CommandQueue::startRunner(std::string_view notice) {
  auto cannotStart = [&](int error) {
    log_.write(make_(notice).logHead +
               " end=\"cannot start\" why=" + quoteText(std::strerror(error)));
    return false;
  };
  if (!slots_) return cannotStart(ENOENT);
  int fds[2];
  if (pipe(fds) != 0) return cannotStart(errno);
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  std::string first(notice.substr(0, kMaxNotice));
  // The runner is a grandchild, in a session of its own, so that nobody has
  // to wait for it: its parent ends at once and is reaped here.
  pid_t parent = fork();
  if (parent == 0) {
    pid_t runner = fork();
    if (runner == 0) {
      setsid();
      if (chdir("/") != 0) _exit(1);  // the session's own folder goes when it ends
      // Nothing of the source's: not a caller's connection, which would stay
      // open while a command runs, not its terminal, not its signals.
      writeEnd.reset();
      int notices = fcntl(readEnd.get(), F_DUPFD, 10);
      int slots = fcntl(slots_.get(), F_DUPFD, 10);
      moveTo(notices, kNoticesFd);
      moveTo(slots, kSlotsFd);
      int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) moveTo(null, fd);
      startAfresh(kSlotsFd + 1);
      runNotices(make_, log_, std::move(first));
    }
    if (runner < 0) cannotStart(errno);
    _exit(0);
  }
  if (parent < 0) return cannotStart(errno);
  while (waitpid(parent, nullptr, 0) < 0 && errno == EINTR) {
  }
  notices_ = std::move(writeEnd);
  return true;
}

}  // namespace appgen
