// A file descriptor with one owner, closed when the owner ends. Where a
// failed close can mean lost data (a file just written), close() is called
// by hand and its answer read; the destructor is for descriptors only read,
// locked or listed, whose close has nothing to lose.
#pragma once

namespace appgen {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);

  // Closes it now: false, with errno set, when the close failed (EINTR
  // counts as done, since the descriptor is gone either way). True when
  // there was nothing to close.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace appgen
