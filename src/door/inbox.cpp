#include "door/inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "console/runtime/files.h"
#include "console/runtime/small_file.h"

namespace appgen {

namespace {

// Inside a caller's folder: whose it is. A drop-file alias owns its folder; a
// telnet handle only names one, so it is kept apart and never matches.
constexpr char kOwnerRecord[] = ".alias";
constexpr char kHandleRecord[] = ".handle";

// The program's own folder in the inbox, hidden as no caller's folder is:
// the count of callers' folders, the places held under the cap, and one lock
// file per alias.
constexpr char kOwnFolder[] = ".appgen";
constexpr char kFolderCount[] = "folders";
constexpr char kPlacesHeld[] = "places-held";
constexpr char kPlaces[] = "places";
constexpr char kAliases[] = "aliases";

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool keptByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// A record or count of ours: its text, or "" for anything else.
std::string readSmallFile(int dir, const char* name) {
  std::string text, problem;
  struct stat st {};
  return readSmallFileAt(dir, name, 1024, text, st, problem) ? text : std::string();
}

bool isOwn(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && isOwnFolder(st.st_uid, st.st_mode);
}

// A folder of the program's own inside `parent`, made if missing; -1 if it
// cannot be, or is not its own.
int ownSubfolder(int parent, const char* name) {
  mkdirat(parent, name, 0700);
  int fd = openat(parent, name, kOpenFolder);
  if (fd >= 0 && !isOwn(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Holds the inbox's lock while callers' folders are counted, made or held.
class InboxLock {
 public:
  explicit InboxLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~InboxLock() { flock(fd_, LOCK_UN); }
  InboxLock(const InboxLock&) = delete;
  InboxLock& operator=(const InboxLock&) = delete;

 private:
  int fd_;
};

// The name of an alias's lock file: FNV-1a of its bytes, in hex.
std::string lockName(std::string_view alias) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : alias) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The callers' folders in the inbox, counted by reading it: for when the
// kept count may have drifted (a sysop removed some by hand).
int countFolders(int inbox) {
  DIR* dir = listFolder(inbox);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (fstatat(inbox, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      ++count;
  }
  closedir(dir);
  return count;
}

// The places held under the cap by sessions still running; the places of
// sessions that ended without giving theirs back (killed) are removed.
int livePlaces(int places) {
  DIR* dir = listFolder(places);
  if (dir == nullptr) return 0;
  int live = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    } else {
      ++live;
    }
    close(fd);
  }
  closedir(dir);
  return live;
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

bool isOwnFolder(unsigned ownerUid, unsigned mode) {
  return ownerUid == geteuid() && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

Inbox::~Inbox() {
  if (place_ >= 0) {
    InboxLock lock(fd_);
    giveBackPlace();
  }
  for (int fd : {aliasLock_, folder_.fd, own_, fd_}) {
    if (fd >= 0) close(fd);
  }
}

bool Inbox::open(const std::string& path, int maxFolders, std::string& problem) {
  path_ = path;
  maxFolders_ = maxFolders;
  if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
  fd_ = ::open(path.c_str(), kOpenFolder);
  if (fd_ < 0) {
    problem = "cannot open the inbox " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!isOwn(fd_)) {
    notOwn_ = true;
    problem = "the inbox " + path + " is not this user's own, or others may write to it";
    return false;
  }
  own_ = ownSubfolder(fd_, kOwnFolder);
  int places = own_ >= 0 ? ownSubfolder(own_, kPlaces) : -1;
  int aliases = own_ >= 0 ? ownSubfolder(own_, kAliases) : -1;
  bool ready = places >= 0 && aliases >= 0;
  for (int fd : {places, aliases}) {
    if (fd >= 0) close(fd);
  }
  if (!ready) {
    problem = "cannot make the program's own folder in the inbox " + path;
    return false;
  }
  return true;
}

Inbox::Admission Inbox::admit(std::string_view alias, std::string& problem) {
  if (!alias.empty()) {
    // One session of an alias at a time, from its start to its end.
    int aliases = openat(own_, kAliases, kOpenFolder);
    std::string name = lockName(alias);
    aliasLock_ = aliases >= 0 ? openat(aliases, name.c_str(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
                              : -1;
    if (aliases >= 0) close(aliases);
    if (aliasLock_ < 0 || flock(aliasLock_, LOCK_EX | LOCK_NB) != 0) {
      problem = "the alias is in the door on another node";
      return Admission::Busy;
    }
    InboxLock lock(fd_);
    std::string base = safeFolderName(alias);
    for (int n = 1; n <= 1000; ++n) {
      std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
      if (reserved_.count(candidate) != 0) continue;
      int fd = openOwned(candidate, kOwnerRecord, alias);
      if (fd >= 0) {
        bool own = isOwn(fd);
        if (own) removeStaleTemporaries(fd);  // what a killed save of this alias left
        close(fd);
        if (!own) {
          problem = "the folder " + path_ + "/" + candidate +
                    "/ is not this user's own, or others may write to it";
          return Admission::NotOwn;
        }
        known_ = candidate;
        return Admission::Admitted;
      }
      struct stat st {};
      if (fstatat(fd_, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;  // a free name
    }
  }
  InboxLock lock(fd_);
  if (inUse() >= maxFolders_) {
    problem = "the inbox is full";
    return Admission::Full;
  }
  int places = openat(own_, kPlaces, kOpenFolder);
  std::string name = "place-XXXXXX";
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100 && place_ < 0 && places >= 0; ++attempt) {
    name = "place-" + std::to_string(random());
    place_ = openat(places, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (places >= 0) close(places);
  if (place_ < 0 || flock(place_, LOCK_EX | LOCK_NB) != 0) {
    problem = "cannot hold a place in the inbox: " + std::string(std::strerror(errno));
    return Admission::Full;
  }
  placeName_ = name;
  adjustCount(kPlacesHeld, +1);
  return Admission::Admitted;
}

int Inbox::inUse() {
  // The kept counts of callers' folders and of places held, read afresh;
  // both are counted again when one is missing, or when they say there is
  // no room, in case they have drifted (a sysop removed folders by hand, a
  // killed session never gave its place back). Counting reads every folder
  // and tries every place's lock: not at every caller.
  int folders = readCount(kFolderCount), held = readCount(kPlacesHeld);
  if (folders < 0 || held < 0 || folders + held >= maxFolders_) {
    folders = countFolders(fd_);
    if (folders < 0) return maxFolders_;
    held = countPlaces();
    writeCount(kFolderCount, folders);
    writeCount(kPlacesHeld, held);
  }
  return folders + held;
}

int Inbox::countPlaces() {
  int places = openat(own_, kPlaces, kOpenFolder);
  int held = places >= 0 ? livePlaces(places) : 0;
  if (places >= 0) close(places);
  return held;
}

int Inbox::readCount(const char* name) {
  std::string kept = readSmallFile(own_, name);
  char* end = nullptr;
  long count = std::strtol(kept.c_str(), &end, 10);
  return kept.empty() || count < 0 || count > 100000000 ? -1 : static_cast<int>(count);
}

void Inbox::writeCount(const char* name, int count) {
  // Written over in place, at a fixed width: truncating and writing again
  // would have the file system start writing it out at the close, inside
  // the lock that every caller's save waits for.
  int fd = openat(own_, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[16];
  int length = std::snprintf(text, sizeof text, "%10d\n", count);
  [[maybe_unused]] ssize_t n = pwrite(fd, text, static_cast<std::size_t>(length), 0);
  close(fd);
}

void Inbox::adjustCount(const char* name, int change) {
  // Called with the inbox locked, after the change: a missing count is
  // counted afresh, and so includes it.
  int kept = readCount(name);
  bool folders = std::strcmp(name, kFolderCount) == 0;
  int count = kept >= 0 ? std::max(0, kept + change) : folders ? countFolders(fd_) : countPlaces();
  if (count >= 0) writeCount(name, count);
}

void Inbox::giveBackPlace() {
  // Called with the inbox locked.
  if (place_ < 0) return;
  int places = openat(own_, kPlaces, kOpenFolder);
  if (places >= 0) {
    unlinkat(places, placeName_.c_str(), 0);
    close(places);
  }
  close(place_);
  place_ = -1;
  adjustCount(kPlacesHeld, -1);
}

int Inbox::openOwned(const std::string& name, const char* recordName, std::string_view alias) {
  // Never through a link planted in the inbox.
  int folder = openat(fd_, name.c_str(), kOpenFolder);
  if (folder < 0) return -1;
  if (readSmallFile(folder, recordName) != alias) {
    close(folder);
    return -1;
  }
  return folder;
}

std::optional<Inbox::Folder> Inbox::opened(const std::string& name, int fd, std::string& problem) {
  if (!isOwn(fd)) {
    close(fd);
    problem =
        "the folder " + path_ + "/" + name + "/ is not this user's own, or others may write to it";
    return std::nullopt;
  }
  folder_ = Folder{path_ + "/" + name + "/", fd};
  return folder_;
}

std::optional<Inbox::Folder> Inbox::folderFor(const std::string& alias, std::string& problem) {
  if (folder_.fd >= 0) return folder_;
  InboxLock lock(fd_);
  std::string base = safeFolderName(alias);
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (reserved_.count(name) != 0) continue;
    if (int fd = openOwned(name, kOwnerRecord, alias); fd >= 0) return opened(name, fd, problem);
    struct stat st {};
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;  // another's
    bool taken = false;
    if (makeFolder(name, kOwnerRecord, alias, taken, problem)) {
      return opened(name, openat(fd_, name.c_str(), kOpenFolder), problem);
    }
    if (!taken) return std::nullopt;
  }
  problem = "no free folder name in the inbox";
  return std::nullopt;
}

std::optional<Inbox::Folder> Inbox::newFolderFor(const std::string& handle, std::string& problem) {
  if (folder_.fd >= 0) return folder_;
  InboxLock lock(fd_);
  std::string base = safeFolderName(handle);
  auto nameOf = [&base](int n) { return base + "-" + std::to_string(n); };
  auto nameTaken = [&](int n) {
    struct stat st {};
    std::string name = nameOf(n);
    return reserved_.count(name) != 0 || fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  // Callers of one handle fill its names from 1 up: the end of that run is
  // found by doubling and halving, a few looks where trying each name in
  // turn would cost as many as there are folders (never by reading the
  // inbox). Where a sysop has removed folders, a gap may be found instead,
  // which is as free.
  int free = 1;
  if (nameTaken(1)) {
    int low = 1;  // taken, as `free` is not
    while (low < 1000000 && nameTaken(low * 2)) low *= 2;
    free = low * 2;
    while (free - low > 1) {
      int middle = low + (free - low) / 2;
      (nameTaken(middle) ? low : free) = middle;
    }
  }
  // Each name tried by making it, from there.
  for (int n = free; n <= 2000000; ++n) {
    std::string name = nameOf(n);
    if (reserved_.count(name) != 0) continue;
    bool taken = false;
    if (makeFolder(name, kHandleRecord, handle, taken, problem)) {
      return opened(name, openat(fd_, name.c_str(), kOpenFolder), problem);
    }
    if (!taken) return std::nullopt;
  }
  problem = "no free folder name in the inbox";
  return std::nullopt;
}

bool Inbox::makeFolder(const std::string& name, const char* recordName, std::string_view record,
                       bool& taken, std::string& problem) {
  // Called with the inbox locked. A session without a place (an alias whose
  // folder has gone since it came in) takes one now, if there is room.
  taken = false;
  if (place_ < 0 && inUse() >= maxFolders_) {
    problem = "the inbox is full";
    return false;
  }
  if (mkdirat(fd_, name.c_str(), 0700) != 0) {
    taken = errno == EEXIST;  // taken in the meantime: try the next name
    if (!taken) problem = "cannot make a folder in the inbox: " + std::string(std::strerror(errno));
    return false;
  }
  int folder = openat(fd_, name.c_str(), kOpenFolder);
  if (folder < 0) {
    taken = true;
    return false;
  }
  fchmod(folder, 0700);
  int file = openat(folder, recordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool recorded =
      file >= 0 && write(file, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  if (file >= 0) close(file);
  close(folder);
  taken = !recorded;
  if (recorded) {
    adjustCount(kFolderCount, +1);
    giveBackPlace();  // the place is a folder now
  }
  return recorded;
}

}  // namespace appgen
