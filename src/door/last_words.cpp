#include "door/last_words.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/model/telnet.h"
#include "console/runtime/clock.h"

namespace appgen {

namespace {

constexpr int kSendWaitMs = 500;

// Writes all of `bytes` within `waitMs`; false when the caller does not take them.
bool sendWithin(int fd, const std::string& bytes, int waitMs) {
  std::int64_t end = monotonicMs() + waitMs;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::int64_t left = end - monotonicMs();
    struct pollfd out {
      fd, POLLOUT, 0
    };
    if (left <= 0) return false;
    int ready = poll(&out, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void sayAndHold(int in, int out, bool telnet, std::string_view line, int holdMs) {
  std::string bytes = telnet ? telnetEscape(line) : std::string(line);
  if (!sendWithin(out, bytes, kSendWaitMs) || holdMs <= 0) return;
  // A terminal hands over a key only at the end of a line unless it is told
  // otherwise: for the wait, each key counts, and none is echoed.
  struct termios modes {};
  bool terminal = isatty(in) && tcgetattr(in, &modes) == 0;
  if (terminal) {
    struct termios keys = modes;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(in, TCSANOW, &keys);
  }
  std::int64_t end = monotonicMs() + holdMs;
  for (;;) {
    std::int64_t left = end - monotonicMs();
    if (left <= 0) break;
    struct pollfd key {
      in, POLLIN, 0
    };
    int ready = poll(&key, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) break;  // a key, the caller gone, or an error: no more waiting
  }
  if (terminal) tcsetattr(in, TCSANOW, &modes);
}

}  // namespace appgen
