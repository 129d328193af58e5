#include "inbox/folder_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace appgen {

FolderLock::FolderLock(int fd) : fd_(fd) {
  for (;;) {
    locked_ = flock(fd_, LOCK_EX) == 0;
    if (locked_ || errno != EINTR) break;
  }
  if (!locked_) error_ = errno;
}

FolderLock::~FolderLock() {
  if (locked_) flock(fd_, LOCK_UN);
}

}  // namespace appgen
