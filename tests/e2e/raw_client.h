// A raw TCP peer of the program, for what no polite telnet client would
// send, and for a BBS's end of a socket door. It answers the cursor probe as
// a code page 437 terminal does. (The program on the other end of a socket
// pair is started by child_process.h.)
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace appgen::e2e {

// A raw TCP client, for what no polite telnet client would send.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 100; ++i) {
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
      usleep(20000);
    }
  }
  // Takes over a connected descriptor.
  struct Adopt {};
  RawClient(Adopt, int fd) : fd_(fd) {}
  ~RawClient() { close(fd_); }
  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
      drain();  // never let the program block on us
    }
  }
  // Reads until `text` has come (answering the cursor probe); false after `seconds`.
  bool readUntil(const std::string& text, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (seen_.find(text) != std::string::npos) return true;
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (poll(&p, 1, 50) > 0 && !drain()) return false;
    }
    return seen_.find(text) != std::string::npos;
  }
  void forget() { seen_.clear(); }
  // Waits until the program closes its end; false after `seconds`.
  bool readUntilClosed(double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (poll(&p, 1, 50) > 0 && !drain()) return true;
    }
    return false;
  }
  const std::string& seen() const { return seen_; }

 private:
  bool drain() {
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) return true;
      seen_.append(buffer, static_cast<std::size_t>(n));
      if (seen_.find("\x1b[6n") != std::string::npos && !answered_) {
        answered_ = true;
        ::send(fd_, "\x1b[1;3R", 7, MSG_NOSIGNAL);  // a code page 437 terminal
      }
      if (seen_.size() > (1u << 20)) seen_.erase(0, seen_.size() - 4096);
    }
  }
  int fd_ = -1;
  std::string seen_;
  bool answered_ = false;
};

}  // namespace appgen::e2e
