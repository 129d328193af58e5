#include "door/inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace appgen {

namespace {

// Inside a caller's folder: whose it is. A drop-file alias owns its folder; a
// telnet handle only names one, so it is kept apart and never matches.
constexpr char kOwnerRecord[] = ".alias";
constexpr char kHandleRecord[] = ".handle";

bool keptByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string readSmallFile(int dir, const char* name) {
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 1024) {
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

std::string safeFolderName(std::string_view alias) {
  std::string name;
  for (char c : alias) {
    if (name.size() == kMaxFolderName) break;
    name += keptByte(static_cast<unsigned char>(c)) ? c : '_';
  }
  if (!name.empty() && name[0] == '.') name[0] = '_';  // never hidden, never "." or ".."
  bool anything = false;
  for (char c : name) anything = anything || c != '_';
  return anything ? name : "caller";
}

Inbox::~Inbox() {
  if (fd_ >= 0) close(fd_);
}

bool Inbox::open(const std::string& path, int maxFolders, std::string& problem) {
  path_ = path;
  maxFolders_ = maxFolders;
  if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    problem = "cannot open the inbox " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int Inbox::folderCount() const {
  // A descriptor of its own, so that each count reads the folder from its start.
  int fresh = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fresh >= 0 ? fdopendir(fresh) : nullptr;
  if (dir == nullptr && fresh >= 0) close(fresh);
  if (dir == nullptr) return maxFolders_;
  int count = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) ++count;
  }
  closedir(dir);
  return count;
}

std::optional<std::string> Inbox::ownedFolder(const std::string& name, const std::string& alias) {
  // Never through a link planted in the inbox.
  int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return std::nullopt;
  std::string owner = readSmallFile(folder, kOwnerRecord);
  close(folder);
  if (owner != alias) return std::nullopt;
  return path_ + "/" + name + "/";
}

std::optional<std::string> Inbox::folderFor(const std::string& alias, bool create,
                                            std::string& problem) {
  std::string base = safeFolderName(alias);
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (auto owned = ownedFolder(name, alias)) return owned;
    struct stat st {};
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;  // another's
    if (!create) return std::nullopt;
    bool taken = false;
    if (makeFolder(name, kOwnerRecord, alias, taken, problem)) return path_ + "/" + name + "/";
    if (!taken) return std::nullopt;
  }
  problem = "no free folder name in the inbox";
  return std::nullopt;
}

bool Inbox::makeFolder(const std::string& name, const char* recordName, const std::string& alias,
                       bool& taken, std::string& problem) {
  taken = false;
  if (folderCount() >= maxFolders_) {
    problem = "the inbox is full";
    return false;
  }
  if (mkdirat(fd_, name.c_str(), 0700) != 0) {
    taken = errno == EEXIST;  // taken in the meantime: try the next name
    if (!taken) problem = "cannot make a folder in the inbox: " + std::string(std::strerror(errno));
    return false;
  }
  int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    taken = true;
    return false;
  }
  fchmod(folder, 0700);
  int record =
      openat(folder, recordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool recorded = record >= 0 &&
                  write(record, alias.data(), alias.size()) == static_cast<ssize_t>(alias.size());
  if (record >= 0) close(record);
  close(folder);
  taken = !recorded;
  return recorded;
}

std::optional<std::string> Inbox::newFolderFor(const std::string& handle, std::string& problem) {
  std::string base = safeFolderName(handle);
  for (int n = 1; n <= 100000; ++n) {
    std::string name = base + "-" + std::to_string(n);
    bool taken = false;
    if (makeFolder(name, kHandleRecord, handle, taken, problem)) return path_ + "/" + name + "/";
    if (!taken) return std::nullopt;
  }
  problem = "no free folder name in the inbox";
  return std::nullopt;
}

}  // namespace appgen
