#include "door/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace appgen {

namespace {

std::string temporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

// A folder changed this recently (a file made or removed in it) is a session's that is starting or
// running: not looked at further, so that a thousand sessions starting at
// once do not each open the folders of all the others.
constexpr std::time_t kLeftoverAgeS = 60;

// Removes the private folders that killed sessions left in `root`: only this
// user's, of the program's own name, unchanged for a while, whose lock nobody
// holds.
void sweepLeftovers(const std::string& root) {
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return;
  const std::string_view prefix = kPrivateFolderPrefix;
  const std::time_t now = std::time(nullptr);
  while (const struct dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    struct stat seen {};
    if (fstatat(dirfd(dir), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(seen.st_mode) || seen.st_uid != geteuid() || now - seen.st_mtime < kLeftoverAgeS) {
      continue;
    }
    UniqueFd fd(openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) continue;
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_uid == geteuid() &&
        flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(root) / name, ignored);
    }
  }
  closedir(dir);
}

}  // namespace

bool PrivateFolder::enter(std::string& problem) {
  std::string root = temporaryRoot();
  sweepLeftovers(root);
  // Another session's sweep may take the folder in the moment between its
  // making and its lock, as a leftover: then it is made again.
  int err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = root + "/" + kPrivateFolderPrefix + "XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
      err = errno;
      break;
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == ENOENT) continue;
    struct stat st {};
    if (!fd || flock(fd.get(), LOCK_EX) != 0 || fstat(fd.get(), &st) != 0) {
      err = errno;
      break;
    }
    if (st.st_nlink == 0) continue;  // swept before it was locked
    path_ = path;
    lock_ = std::move(fd);
    if (fchdir(lock_.get()) == 0) return true;
    err = errno;
    break;
  }
  problem = std::string("cannot make a private folder: ") + std::strerror(err != 0 ? err : EEXIST);
  leave();
  return false;
}

void PrivateFolder::leave() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }
  lock_.reset();
}

}  // namespace appgen
