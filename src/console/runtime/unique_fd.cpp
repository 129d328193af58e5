/*
 * Closes held descriptors, silently or with the outcome reported.
 */
#include "console/runtime/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace appgen {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  // Released first, so the destructor cannot close it again.
  int fd = release();
  if (fd < 0) return true;
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace appgen
