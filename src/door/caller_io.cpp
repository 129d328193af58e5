/*
 * Decides how the caller is reached and, for a BBS that listens for its door, opens the TCP
 * connection. The choice itself touches no descriptor: its caller first finds out whether the
 * handle is a socket and standard input a terminal, and passes both in. Connecting tries the
 * addresses a name resolves to in turn, each by a non-blocking connect and a poll, until one
 * answers. The descriptor then belongs to whoever asked for it.
 */
#include "door/caller_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/runtime/unique_fd.h"

namespace appgen {

std::string_view callerIoName(CallerIo io) {
  switch (io) {
    case CallerIo::Socket:
      return "socket";
    case CallerIo::Connect:
      return "connect";
    case CallerIo::Stdio:
      break;
  }
  return "stdio";
}

CallerIo callerIoFor(const DropFile& drop, bool handleIsSocket, bool stdinIsTerminal) {
  if (drop.commType == 2 && drop.handle >= 0 && handleIsSocket && !stdinIsTerminal) {
    return CallerIo::Socket;
  }
  return CallerIo::Stdio;
}

bool isOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

namespace {

// One address, within the time left; the connected descriptor or -1, with
// errno set.
int connectOne(const addrinfo& address, int waitMs) {
  UniqueFd fd(socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address.ai_protocol));
  if (!fd) return -1;
  int error = connect(fd.get(), address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    struct pollfd out {
      fd.get(), POLLOUT, 0
    };
    int ready;
    do {
      ready = poll(&out, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    // Writable tells only that the attempt is over, so SO_ERROR is asked whether it succeeded; a
    // poll that returns 0 ran out of time.
    error = ready == 0 ? ETIMEDOUT : 0;
    socklen_t size = sizeof error;
    if (ready > 0) getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
  }
  if (error != 0) {
    // Closed before errno is set, because closing may change errno, which connectToBbs reads for
    // its message.
    fd.reset();
    errno = error;
    return -1;
  }
  // The terminal makes its own writes non-blocking; reads wait as on a terminal.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd.release();
}

}  // namespace

int connectToBbs(const std::string& host, const std::string& port, int waitMs,
                 std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    problem = "cannot connect to " + host + ":" + port + ": " + gai_strerror(error);
    return -1;
  }
  int fd = -1;
  // Stands only when no address was tried; otherwise the last failure replaces it.
  int error = ECONNREFUSED;
  for (addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
    fd = connectOne(*address, waitMs);
    if (fd < 0) error = errno;
  }
  freeaddrinfo(found);
  if (fd < 0) problem = "cannot connect to " + host + ":" + port + ": " + std::strerror(error);
  return fd;
}

}  // namespace appgen
