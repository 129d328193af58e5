// An exclusive lock on an open folder (or file), held while the guard lives:
// the inbox's, while callers' folders are counted, made or held; a caller's
// folder's, while a verdict is added to a review file. It waits for the
// lock; a lock that cannot be had says so, and the caller decides.
#pragma once

namespace appgen {

class FolderLock {
 public:
  explicit FolderLock(int fd);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return locked_; }
  // Why it is not locked: the errno of the failed flock.
  int error() const { return error_; }

 private:
  int fd_;
  bool locked_ = false;
  int error_ = 0;
};

}  // namespace appgen
