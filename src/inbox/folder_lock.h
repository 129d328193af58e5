// An exclusive lock on an open folder (or file), held while the guard lives:
// the inbox's, while callers' folders are counted, made or held; a caller's
// folder's, while a verdict is added to a review file. It waits for the
// lock; a lock that cannot be had says so, and the caller decides.
#pragma once

#include <cerrno>
#include <functional>

namespace appgen {

class FolderLock {
 public:
  // Waits for the lock as long as it takes.
  explicit FolderLock(int fd);
  // Tries for the lock for at most `waitMs`, passing the time between tries
  // with `meanwhile(ms)`, which may throw to end the wait; when the lock was
  // held by another all that time, busy() says so.
  FolderLock(int fd, int waitMs, const std::function<void(int ms)>& meanwhile);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return locked_; }
  // Why it is not locked: the errno of the failed flock.
  int error() const { return error_; }
  bool busy() const { return !locked_ && error_ == EWOULDBLOCK; }

 private:
  int fd_;
  bool locked_ = false;
  int error_ = 0;
};

}  // namespace appgen
