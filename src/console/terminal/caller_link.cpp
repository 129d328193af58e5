#include "console/terminal/caller_link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/runtime/clock.h"
#include "console/runtime/errors.h"
#include "console/terminal/signals.h"

namespace appgen {

void CallerLink::open() {
  // A connection the BBS handed over is not for the command interpreter.
  if (in_ > STDERR_FILENO) fcntl(in_, F_SETFD, FD_CLOEXEC);
  // A caller's connection carries every screen at once, not after the
  // caller's acknowledgement of the last (Nagle), if it is TCP; the same
  // descriptor, as every link here has it, serves both ways.
  if (!traits_.modes) {
    int on = 1;
    setsockopt(out_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // not TCP: no matter
  }
  if (traits_.negotiates) held_ += TelnetFilter::opening();
  telnetFilter_ = TelnetFilter(traits_.negotiates);
}

namespace {

// The screen's bytes with every 0xFF a blank: the one byte that a telnet
// peer would take for a command, and a BBS that escapes it would double.
std::string without0xFF(std::string_view bytes) {
  std::string out(bytes);
  std::replace(out.begin(), out.end(), '\xFF', ' ');
  return out;
}

}  // namespace

void CallerLink::hold(std::string_view bytes) {
  if (traits_.negotiates) {
    held_ += telnetEscape(bytes);
  } else if (traits_.telnet) {
    held_ += without0xFF(bytes);
  } else {
    held_ += bytes;
  }
}

void CallerLink::send(std::string_view bytes) {
  sendWithin(bytes, -1);
}

bool CallerLink::sendWithin(std::string_view bytes, int waitMs) {
  // The one place where the screen's bytes are escaped for telnet.
  if (traits_.negotiates) return writeAll(telnetEscape(bytes), waitMs);
  if (traits_.telnet) return writeAll(without0xFF(bytes), waitMs);
  return writeAll(bytes, waitMs);
}

void CallerLink::sendCommands(std::string_view bytes) {
  writeAll(bytes, -1);
}

bool CallerLink::writeAll(std::string_view bytes, int waitMs) {
  std::string all;
  if (!held_.empty()) {
    all = std::move(held_);
    held_.clear();
    all += bytes;
    bytes = all;
  }
  std::size_t done = 0;
  std::int64_t end = monotonicMs() + waitMs;
  while (done < bytes.size()) {
    ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (waitMs >= 0) return false;
      hangUp();
    }
    // The other end is not reading: wait for room, and without a bound also
    // for a shutdown signal, which ends the program even now, and for what
    // runs on meanwhile (the session's clock).
    std::int64_t left = waitMs < 0 ? -1 : end - monotonicMs();
    if (waitMs >= 0 && left <= 0) return false;  // stalled: the rest is dropped
    if (waitMs < 0 && whileStalled) left = whileStalled(done > 0);
    struct pollfd fds[2] = {{out_, POLLOUT, 0}, {wakeFd(), POLLIN, 0}};
    if (poll(fds, waitMs < 0 ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      if (waitMs >= 0) return false;
      hangUp();
    }
    if (waitMs >= 0) continue;
    if (fds[1].revents & POLLIN) drainWakeFd();
    if (int sig = shutdownSignal()) {
      cut_ = cut_ || done > 0;
      throw ProgramEnd{0, sig};
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) hangUp();
  }
  return true;
}

bool CallerLink::read(std::string& data) {
  char buffer[4096];
  ssize_t n = ::read(in_, buffer, sizeof buffer);
  if (n == 0) hangUp();
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    hangUp();
  }
  std::string_view bytes(buffer, static_cast<std::size_t>(n));
  if (!traits_.telnet) {
    data.append(bytes);
    return true;
  }
  telnetFilter_.feed(bytes, data);
  if (std::string replies = telnetFilter_.takeReplies(); !replies.empty()) sendCommands(replies);
  return true;
}

std::optional<WindowSize> CallerLink::takeReportedSize() {
  std::optional<WindowSize> size = telnetFilter_.takeWindowSize();
  if (!size) return std::nullopt;
  // 0 means the client does not know: the PC's own size is assumed.
  reportedSize_ = size->columns > 0 && size->rows > 0 ? *size : WindowSize{kColumns, kRows};
  return reportedSize_;
}

std::optional<WindowSize> CallerLink::windowSize() const {
  if (traits_.telnet) return reportedSize_;
  struct winsize size {};
  int fd = traits_.modes ? out_ : sizeFrom_;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return WindowSize{size.ws_col, size.ws_row};
  }
  return std::nullopt;
}

void CallerLink::hangUp() {
  // Nobody is there to answer: no more output, no key waits.
  alive_ = false;
  raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
}

}  // namespace appgen
