/*
 * Takes an flock on a descriptor and gives it up when the guard goes, either blocking or by
 * repeated tries up to a time limit. The descriptor is not closed here: its owner must keep it
 * open longer than the guard.
 */
#include "inbox/folder_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "console/runtime/clock.h"

namespace appgen {

FolderLock::FolderLock(int fd) : fd_(fd) {
  for (;;) {
    locked_ = flock(fd_, LOCK_EX) == 0;
    if (locked_ || errno != EINTR) break;
  }
  if (!locked_) error_ = errno;
}

FolderLock::FolderLock(int fd, int waitMs, const std::function<void(int ms)>& meanwhile) : fd_(fd) {
  constexpr int kTryEveryMs = 50;
  std::int64_t end = monotonicMs() + waitMs;
  for (;;) {
    locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (locked_ || (errno != EINTR && errno != EWOULDBLOCK)) break;
    if (errno == EINTR) continue;
    std::int64_t left = end - monotonicMs();
    if (left <= 0) break;
    // A `waitMs` of 120 gives tries near 0, 50, 100 and 120 ms, provided `meanwhile` really waits.
    // If it throws, no lock is held yet.
    meanwhile(static_cast<int>(std::min<std::int64_t>(left, kTryEveryMs)));
    errno = EWOULDBLOCK;
  }
  if (!locked_) error_ = errno;
}

FolderLock::~FolderLock() {
  if (locked_) flock(fd_, LOCK_UN);
}

}  // namespace appgen
