/*
 * Reads inboxes from disk into a list of applications, newest first, and refreshes parts of that
 * list later. readInboxes calls readInbox for each path, which runs readFolder on each name in the
 * inbox; that finds the folder's owner and passes its application files to readApplication.
 * Applications from one folder share one CallerFolder, which shares the inbox's open descriptor.
 * The time recorded for each inbox and folder lets a later look tell what changed, and
 * rereadFolder and rereadListing then replace only that part and sort again.
 */
#include "desk/inbox_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/runtime/files.h"
#include "console/runtime/small_file.h"
#include "console/runtime/unique_fd.h"
#include "desk/application_text.h"
#include "inbox/layout.h"

namespace appgen {

namespace {

// The names in a folder, sorted; hidden ones too, when asked.
std::vector<std::string> namesIn(int folder, bool hidden = false) {
  std::vector<std::string> names;
  DIR* dir = listFolder(folder);
  // A folder that cannot be listed looks the same as an empty one to the callers.
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    if (hidden ? std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0
               : entry->d_name[0] != '.') {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  // The order matters beyond looks: listed does a binary search on these names.
  std::sort(names.begin(), names.end());
  return names;
}

// `names` must be sorted, as namesIn returns it.
bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::binary_search(names.begin(), names.end(), name);
}

// Who left the folder: the alias or handle it records, else its own name.
// Only what the folder's listing holds is opened: a name it lacks costs no
// look-up.
void readOwner(int fd, const std::vector<std::string>& names, CallerFolder& folder) {
  std::string text, problem;
  struct stat st {};
  // An alias record that is empty or cannot be read does not end the search: the handle record is
  // tried next, then the folder's name serves. Only the handle marks the caller as telnet.
  if (listed(names, kAliasRecord) &&
      readSmallFileAt(fd, kAliasRecord, kMaxRecord, text, st, problem) && !text.empty()) {
    folder.caller = text;
  } else if (listed(names, kHandleRecord) &&
             readSmallFileAt(fd, kHandleRecord, kMaxRecord, text, st, problem) && !text.empty()) {
    folder.caller = text;
    folder.telnet = true;
  } else {
    folder.caller = folder.name;
  }
}

void readApplication(int fd, const std::vector<std::string>& names, Application& a) {
  std::string text;
  struct stat st {};
  // a.problem decides readable(), so each way this can fail has to leave a reason there. The time
  // is still needed for a file that failed, for its place in the list.
  if (!readSmallFileAt(fd, a.fileName, kMaxApplicationFile, text, st, a.problem)) {
    if (a.problem.empty()) a.problem = "gone";
    // A link's own time, so that it still sorts among the rest.
    if (fstatat(fd, a.fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st = {};
  } else if (!a.kind) {
    a.problem = "no kind of application is saved as " + a.fileName;
    a.anotherGroups = looksLikeAnotherGroups(a.kind, text);
  } else if (!readApplicationText(*a.kind, text, a.answers, a.problem)) {
    a.anotherGroups = looksLikeAnotherGroups(a.kind, text);
  }
  a.version = versionOf(st);
  // A separate string, because a reason put in a.problem would turn a well-formed application into
  // an unreadable one.
  std::string problem;
  // A review file that cannot be read leaves the application new.
  if (listed(names, reviewFileName(a.fileName))) readReviews(fd, a.fileName, a.verdicts, problem);
  // Must come last: the state is worked out from both the version and the verdicts set above.
  updateState(a);
}

// Nanoseconds decide only between equal seconds: 100 s 5 ns comes before 100 s 2 ns, and both
// before 99 s 9 ns. Equal times keep the order they had, which after a first read is by folder and
// then file name.
void sortNewestFirst(std::vector<Application>& all) {
  std::stable_sort(all.begin(), all.end(), [](const Application& x, const Application& y) {
    if (x.version.seconds != y.version.seconds) return x.version.seconds > y.version.seconds;
    return x.version.nanoseconds > y.version.nanoseconds;
  });
}

}  // namespace

// The name alone is not enough: a folder removed and made again under the same name has another
// identity, so device and inode must both match those noted by readFolder. On a mismatch the
// descriptor just opened is closed on return.
UniqueFd InboxContents::openFolder(const CallerFolder& folder, std::string& problem) const {
  UniqueFd fd = folder.inbox ? openFolderAt(folder.inbox->get(), folder.name) : UniqueFd();
  struct stat st {};
  if (fd && fstat(fd.get(), &st) == 0 && st.st_dev == folder.device && st.st_ino == folder.inode) {
    return fd;
  }
  problem = "the folder " + folder.name + " is gone, or is another folder now";
  return UniqueFd();
}

const Verdict* Application::standing() const {
  const Verdict* verdict = nullptr;
  // The same calculation as in updateState, made afresh, so it follows a change of the verdicts
  // even before `state` is updated.
  currentState(verdicts, version, &verdict);
  return verdict;
}

void updateState(Application& application) {
  application.state = currentState(application.verdicts, application.version);
}

std::size_t anotherGroupsCount(const std::vector<Application>& applications) {
  return static_cast<std::size_t>(
      std::count_if(applications.begin(), applications.end(),
                    [](const Application& a) { return a.anotherGroups; }));
}

std::string anotherGroupsHint(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file looks" : " files look") +
         " like another group's applications: give that group's --config";
}

std::string_view shownState(const Application& application) {
  return application.readable() ? stateName(application.state) : kUnreadableState;
}

namespace {

// The applications in the caller's folder `name` of `contents`' inbox
// `source`, added to its applications (unsorted); the folder's time kept.
// Nothing for a name that is no folder (a file, a link, gone).
void readFolder(InboxContents& contents, std::size_t source, const std::string& name) {
  InboxSource& inbox = contents.inboxes[source];
  UniqueFd opened = openFolderAt(inbox.fd->get(), name);
  if (!opened) {
    // Forgetting the name means that rereadListing takes it for new and tries it again if it is
    // still listed.
    inbox.folders.erase(name);
    return;
  }
  int fd = opened.get();
  auto folder = std::make_shared<CallerFolder>();
  struct stat st {};
  fstat(fd, &st);
  folder->inbox = inbox.fd;
  folder->source = source;
  folder->board = inbox.board;
  folder->name = name;
  folder->device = st.st_dev;
  folder->inode = st.st_ino;
  // The time is taken before the names are listed. A change that comes during the reading then
  // leaves an older time here, and a later comparison notices it; taken afterwards, it could hide
  // that change.
  inbox.folders[name] = folderTimeOf(st);
  // Hidden names are included for the checks on leftovers and records; the loop below keeps them
  // from being taken for applications.
  std::vector<std::string> files = namesIn(fd, true);
  readOwner(fd, files, *folder);
  for (const std::string& file : files) {
    if (isTemporaryOf(file, kReviewSuffix)) folder->verdictLeftovers = true;
    // The group's kinds' files, and whatever else is called an application.
    bool application = kindOfFile(file) || (file.ends_with(".app") && file.size() > 4);
    if (file[0] == '.' || !application) continue;
    Application a;
    // One object for the whole folder, so a leftover found later in this loop also shows in the
    // applications already added.
    a.folder = folder;
    a.kind = kindOfFile(file);
    a.fileName = file;
    readApplication(fd, files, a);
    contents.applications.push_back(std::move(a));
  }
}

// Takes away only the applications; the entry in the inbox's `folders` is left to the caller. The
// source has to match too, since two inboxes may hold folders of the same name.
void dropFolder(InboxContents& contents, std::size_t source, const std::string& name) {
  std::erase_if(contents.applications, [&](const Application& a) {
    return a.folder->source == source && a.folder->name == name;
  });
}

}  // namespace

FolderTime folderTimeOf(const struct stat& st) {
  long long seconds = 0, nanoseconds = 0;
  modificationTime(st, seconds, nanoseconds);
  return FolderTime{seconds, nanoseconds};
}

std::optional<InboxContents> readInbox(const std::string& path, std::string& problem) {
  UniqueFd opened = openFolderAt(AT_FDCWD, path);
  if (!opened) {
    problem = "cannot open the inbox " + path + ": " +
              (errno == ELOOP ? std::string("it is a link") : std::strerror(errno));
    return std::nullopt;
  }
  // The number stays valid after the move below, because the contents then hold the descriptor
  // open.
  int inbox = opened.get();
  struct stat st {};
  fstat(inbox, &st);
  InboxContents contents;
  contents.inboxes.push_back({path,
                              boardOf(path),
                              std::make_shared<const UniqueFd>(std::move(opened)),
                              folderTimeOf(st),
                              {}});
  // Index 0 is right for an inbox read alone; readInboxes renumbers when it joins several.
  for (const std::string& name : namesIn(inbox)) readFolder(contents, 0, name);
  sortNewestFirst(contents.applications);
  return contents;
}

void InboxContents::rereadFolder(std::size_t source, const std::string& name) {
  dropFolder(*this, source, name);
  readFolder(*this, source, name);
  sortNewestFirst(applications);
}

void InboxContents::rereadListing(std::size_t source) {
  InboxSource& inbox = inboxes[source];
  struct stat st {};
  // Noted before the names are read, so that a folder arriving in between makes the time differ at
  // the next look. If fstat fails, the old time stays.
  if (fstat(inbox.fd->get(), &st) == 0) inbox.listed = folderTimeOf(st);
  std::vector<std::string> now = namesIn(inbox.fd->get());
  // The names are collected first, because erasing from the map while looping over it would
  // invalidate the loop's iterator.
  std::vector<std::string> gone;
  for (const auto& [name, time] : inbox.folders) {
    if (!listed(now, name)) gone.push_back(name);
  }
  for (const std::string& name : gone) {
    dropFolder(*this, source, name);
    inbox.folders.erase(name);
  }
  for (const std::string& name : now) {
    // Folders already known are not read again here, even if their files changed; that takes
    // rereadFolder.
    if (!inbox.folders.contains(name)) readFolder(*this, source, name);
  }
  sortNewestFirst(applications);
}

std::string boardOf(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  // A trailing slash survives normalising and leaves an empty last part, so it is cut off first:
  // /srv/x/../in/ becomes /srv/in/, then /srv/in, which gives "in".
  if (p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  return name.empty() || name == "." ? std::filesystem::absolute(p).filename().string() : name;
}

std::optional<InboxContents> readInboxes(const std::vector<std::string>& paths,
                                         std::string& problem) {
  if (paths.empty()) return readInbox(kDefaultInbox, problem);
  // Each board by its name: two inboxes of one name could not be told apart.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (boardOf(paths[i]) == boardOf(paths[j])) {
        problem = "the inboxes " + paths[j] + " and " + paths[i] + " are both of the board \"" +
                  boardOf(paths[i]) +
                  "\": name them apart, each board's inbox in a folder named after its board";
        return std::nullopt;
      }
    }
  }
  InboxContents all;
  for (const std::string& path : paths) {
    std::optional<InboxContents> one = readInbox(path, problem);
    // One inbox that fails drops those already read, so a caller never gets a partial list without
    // a reason.
    if (!one) return std::nullopt;
    std::size_t source = all.inboxes.size();
    all.inboxes.push_back(std::move(one->inboxes.front()));
    for (Application& a : one->applications) {
      // readInbox numbered its only inbox 0. The folder object is shared, so this may set the same
      // value several times, which does no harm.
      a.folder->source = source;
      all.applications.push_back(std::move(a));
    }
  }
  sortNewestFirst(all.applications);
  return all;
}

std::string InboxContents::rawText(const Application& application, std::string& problem) const {
  std::string text;
  UniqueFd folder = openFolder(*application.folder, problem);
  if (!folder) return text;
  struct stat st {};
  readSmallFileAt(folder.get(), application.fileName, kMaxApplicationFile, text, st, problem);
  // An empty file is reported as a problem, so a caller can tell it from text to show. `problem`
  // should come in empty, as older text in it would defeat this test.
  if (problem.empty() && text.empty()) problem = "empty";
  return text;
}

}  // namespace appgen
