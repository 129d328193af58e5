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
#include "inbox/folder_lock.h"
#include "inbox/layout.h"

namespace appgen {

namespace {

// A record or count of ours: its text, or "" for anything else.
std::string readSmallFile(int dir, const char* name) {
  std::string text, problem;
  struct stat st {};
  return readSmallFileAt(dir, name, kMaxRecord, text, st, problem) ? text : std::string();
}

std::string lockProblem(const FolderLock& lock) {
  return std::string("cannot lock the inbox: ") + std::strerror(lock.error());
}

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
    UniqueFd fd(openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    } else {
      ++live;
    }
  }
  closedir(dir);
  return live;
}

}  // namespace

Inbox::~Inbox() {
  if (place_) {
    // A lock that cannot be had leaves the count of places held to be
    // counted afresh when it next says the inbox is full.
    FolderLock lock(fd_.get());
    giveBackPlace(lock.locked());
  }
}

bool Inbox::open(const std::string& path, int maxFolders, std::string& problem) {
  path_ = path;
  maxFolders_ = maxFolders;
  if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
  fd_ = openFolderAt(AT_FDCWD, path);
  if (!fd_) {
    problem = "cannot open the inbox " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!isOwnFolder(fd_.get())) {
    notOwn_ = true;
    problem = "the inbox " + path + " is not this user's own, or others may write to it";
    return false;
  }
  own_ = ownSubfolderAt(fd_.get(), kOwnFolder);
  bool ready = own_ && ownSubfolderAt(own_.get(), kPlaces) &&
               ownSubfolderAt(own_.get(), kAliases) && ownSubfolderAt(own_.get(), kCommandSlots);
  if (!ready) {
    problem = "cannot make the program's own folder in the inbox " + path;
    return false;
  }
  return true;
}

std::vector<StandingVerdict> Inbox::standingVerdicts() {
  std::vector<StandingVerdict> standing;
  if (known_.empty()) return standing;
  UniqueFd folder = openFolderAt(fd_.get(), known_);
  DIR* dir = folder ? listFolder(folder.get()) : nullptr;
  if (dir == nullptr) return standing;
  std::vector<std::string> names;
  while (const struct dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name[0] != '.' && name.ends_with(kApplicationSuffix)) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::optional<Verdict> verdict;
    std::string problem;
    // A file or a review file that cannot be read tells nothing.
    if (!standingVerdict(folder.get(), name, verdict, problem) || !verdict) continue;
    standing.push_back({name, verdict->version.seconds, verdict->state});
  }
  return standing;
}

UniqueFd Inbox::commandSlots() const {
  return own_ ? openFolderAt(own_.get(), kCommandSlots) : UniqueFd();
}

Inbox::Admission Inbox::admit(std::string_view alias, std::string& problem) {
  if (!alias.empty()) {
    // One session of an alias at a time, from its start to its end.
    UniqueFd aliases = openFolderAt(own_.get(), kAliases);
    std::string name = lockName(alias);
    if (aliases) {
      aliasLock_.reset(openat(aliases.get(), name.c_str(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    }
    if (!aliasLock_ || flock(aliasLock_.get(), LOCK_EX | LOCK_NB) != 0) {
      problem = "the alias is in the door on another node";
      return Admission::Busy;
    }
    FolderLock lock(fd_.get());
    if (!lock.locked()) {
      problem = lockProblem(lock);
      return Admission::Failed;
    }
    std::string base = safeFolderName(alias);
    for (int n = 1; n <= 1000; ++n) {
      std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
      if (reserved_.count(candidate) != 0) continue;
      if (UniqueFd fd = openOwned(candidate, kAliasRecord, alias)) {
        bool own = isOwnFolder(fd.get());
        if (own) removeStaleTemporaries(fd.get());  // what a killed save of this alias left
        if (!own) {
          problem = "the folder " + path_ + "/" + candidate +
                    "/ is not this user's own, or others may write to it";
          return Admission::NotOwn;
        }
        known_ = candidate;
        return Admission::Admitted;
      }
      struct stat st {};
      if (fstatat(fd_.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;  // free
    }
  }
  FolderLock lock(fd_.get());
  if (!lock.locked()) {
    problem = lockProblem(lock);
    return Admission::Failed;
  }
  if (inUse() >= maxFolders_) {
    problem = "the inbox is full";
    return Admission::Full;
  }
  UniqueFd places = openFolderAt(own_.get(), kPlaces);
  std::string name = "place-XXXXXX";
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100 && !place_ && places; ++attempt) {
    name = "place-" + std::to_string(random());
    place_.reset(openat(places.get(), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  if (!place_ || flock(place_.get(), LOCK_EX | LOCK_NB) != 0) {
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
    folders = countFolders(fd_.get());
    if (folders < 0) return maxFolders_;
    held = countPlaces();
    writeCount(kFolderCount, folders);
    writeCount(kPlacesHeld, held);
  }
  return folders + held;
}

int Inbox::countPlaces() {
  UniqueFd places = openFolderAt(own_.get(), kPlaces);
  return places ? livePlaces(places.get()) : 0;
}

int Inbox::readCount(const char* name) {
  std::string kept = readSmallFile(own_.get(), name);
  char* end = nullptr;
  long count = std::strtol(kept.c_str(), &end, 10);
  return kept.empty() || count < 0 || count > 100000000 ? -1 : static_cast<int>(count);
}

void Inbox::writeCount(const char* name, int count) {
  // Written over in place, at a fixed width: truncating and writing again
  // would have the file system start writing it out at the close, inside
  // the lock that every caller's save waits for. A count that fails to be
  // written is only a count: it is made again from the folders when it
  // reads wrong.
  UniqueFd fd(openat(own_.get(), name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return;
  char text[16];
  int length = std::snprintf(text, sizeof text, "%10d\n", count);
  [[maybe_unused]] ssize_t n = pwrite(fd.get(), text, static_cast<std::size_t>(length), 0);
}

void Inbox::adjustCount(const char* name, int change) {
  // Called with the inbox locked, after the change: a missing count is
  // counted afresh, and so includes it.
  int kept = readCount(name);
  bool folders = std::strcmp(name, kFolderCount) == 0;
  int count = kept >= 0 ? std::max(0, kept + change)
              : folders ? countFolders(fd_.get())
                        : countPlaces();
  if (count >= 0) writeCount(name, count);
}

void Inbox::giveBackPlace(bool locked) {
  if (!place_) return;
  if (UniqueFd places = openFolderAt(own_.get(), kPlaces)) {
    unlinkat(places.get(), placeName_.c_str(), 0);
  }
  place_.reset();
  if (locked) adjustCount(kPlacesHeld, -1);
}

UniqueFd Inbox::openOwned(const std::string& name, const char* recordName, std::string_view alias) {
  // Never through a link planted in the inbox.
  UniqueFd folder = openFolderAt(fd_.get(), name);
  if (folder && readSmallFile(folder.get(), recordName) != alias) folder.reset();
  return folder;
}

std::optional<Inbox::Folder> Inbox::opened(const std::string& name, UniqueFd fd,
                                           std::string& problem) {
  if (!fd || !isOwnFolder(fd.get())) {
    problem =
        "the folder " + path_ + "/" + name + "/ is not this user's own, or others may write to it";
    return std::nullopt;
  }
  folderFd_ = std::move(fd);
  folder_ = Folder{path_ + "/" + name + "/", folderFd_.get()};
  return folder_;
}

std::optional<Inbox::Folder> Inbox::folderFor(const std::string& alias, std::string& problem) {
  if (folderFd_) return folder_;
  FolderLock lock(fd_.get());
  if (!lock.locked()) {
    problem = lockProblem(lock);
    return std::nullopt;
  }
  std::string base = safeFolderName(alias);
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (reserved_.count(name) != 0) continue;
    if (UniqueFd fd = openOwned(name, kAliasRecord, alias)) {
      return opened(name, std::move(fd), problem);
    }
    struct stat st {};
    if (fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;  // another's
    bool taken = false;
    if (makeFolder(name, kAliasRecord, alias, taken, problem)) {
      return opened(name, openFolderAt(fd_.get(), name), problem);
    }
    if (!taken) return std::nullopt;
  }
  problem = "no free folder name in the inbox";
  return std::nullopt;
}

std::optional<Inbox::Folder> Inbox::newFolderFor(const std::string& handle, std::string& problem) {
  if (folderFd_) return folder_;
  FolderLock lock(fd_.get());
  if (!lock.locked()) {
    problem = lockProblem(lock);
    return std::nullopt;
  }
  std::string base = safeFolderName(handle);
  auto nameOf = [&base](int n) { return base + "-" + std::to_string(n); };
  auto nameTaken = [&](int n) {
    struct stat st {};
    std::string name = nameOf(n);
    return reserved_.count(name) != 0 ||
           fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
      return opened(name, openFolderAt(fd_.get(), name), problem);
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
  if (!place_ && inUse() >= maxFolders_) {
    problem = "the inbox is full";
    return false;
  }
  if (mkdirat(fd_.get(), name.c_str(), 0700) != 0) {
    taken = errno == EEXIST;  // taken in the meantime: try the next name
    if (!taken) problem = "cannot make a folder in the inbox: " + std::string(std::strerror(errno));
    return false;
  }
  UniqueFd folder = openFolderAt(fd_.get(), name);
  if (!folder) {
    taken = true;
    return false;
  }
  fchmod(folder.get(), 0700);
  // The record is the folder's owner: one whose write or close failed is not
  // trusted, and the folder is passed over as another's.
  UniqueFd file(
      openat(folder.get(), recordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  bool recorded =
      file &&
      write(file.get(), record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
      file.close();
  taken = !recorded;
  if (recorded) {
    adjustCount(kFolderCount, +1);
    giveBackPlace(true);  // the place is a folder now
  }
  return recorded;
}

}  // namespace appgen
