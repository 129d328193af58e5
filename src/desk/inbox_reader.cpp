/*
 * Reads an inbox into memory: each caller's folder is opened without following a link, its owner
 * is found, and each application file in it is parsed and matched with its verdicts. The inbox
 * descriptor passes to InboxContents, which closes it and through which folders are opened again
 * later, for the raw text or for a verdict. Applications from one folder share a CallerFolder,
 * whose device and inode numbers prove on reopening that the name still leads to the same folder.
 * A file that cannot be read or parsed stays in the list with its problem set.
 */
#include "desk/inbox_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/runtime/files.h"
#include "console/runtime/small_file.h"
#include "desk/application_text.h"

namespace appgen {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Used both for the first reading and for rawText, so the two accept files up to the same size.
constexpr std::size_t kMaxApplicationFile = std::size_t{64} * 1024;
constexpr std::size_t kMaxRecord = 1024;

// The names in a folder, sorted; hidden ones too, when asked.
std::vector<std::string> namesIn(int folder, bool hidden = false) {
  // The descriptor is used again after closedir, so the stream from listFolder must not take it
  // over. A folder that cannot be listed gives no names.
  std::vector<std::string> names;
  DIR* dir = listFolder(folder);
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    if (hidden ? std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0
               : entry->d_name[0] != '.') {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  // listed searches by halves and needs this order.
  std::sort(names.begin(), names.end());
  return names;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::binary_search(names.begin(), names.end(), name);
}

// Who left the folder: the alias or handle it records, else its own name.
// Only what the folder's listing holds is opened: a name it lacks costs no
// look-up.
void readOwner(int fd, const std::vector<std::string>& names, CallerFolder& folder) {
  std::string text, problem;
  struct stat st {};
  // An empty .alias counts as none, and the handle is tried next; only a handle marks the caller
  // as telnet.
  if (listed(names, ".alias") && readSmallFileAt(fd, ".alias", kMaxRecord, text, st, problem) &&
      !text.empty()) {
    folder.caller = text;
  } else if (listed(names, ".handle") &&
             readSmallFileAt(fd, ".handle", kMaxRecord, text, st, problem) && !text.empty()) {
    folder.caller = text;
    folder.telnet = true;
  } else {
    folder.caller = folder.name;
  }
}

// Fills in all that depends on the file; folder, kind and fileName must be set before the call.
void readApplication(int fd, const std::vector<std::string>& names, Application& a) {
  std::string text;
  struct stat st {};
  if (!readSmallFileAt(fd, a.fileName, kMaxApplicationFile, text, st, a.problem)) {
    if (a.problem.empty()) a.problem = "gone";
    // A link's own time, so that it still sorts among the rest.
    if (fstatat(fd, a.fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st = {};
  } else if (!a.kind) {
    a.problem = "no kind of application is saved as " + a.fileName;
  } else {
    readApplicationText(*a.kind, text, a.answers, a.problem);
  }
  // The version must be taken before the review file is read, because that read reuses `st`. Taken
  // later, it would describe the review file and no verdict would match.
  long long seconds = 0, nanoseconds = 0;
  modificationTime(st, seconds, nanoseconds);
  a.version = FileVersion{static_cast<std::int64_t>(st.st_size), seconds, nanoseconds};
  std::string reviews, problem, review = reviewFileName(a.fileName);
  // The local `problem` keeps a failed review file from marking the application itself unreadable.
  if (listed(names, review) && readSmallFileAt(fd, review, kMaxReviewFile, reviews, st, problem)) {
    a.verdicts = parseReviews(reviews);
  }
  updateState(a);
}

}  // namespace

InboxContents::InboxContents(InboxContents&& other) noexcept
    : applications(std::move(other.applications)), fd_(other.fd_) {
  // The descriptor has one owner; without this the moved-from object would close it too.
  other.fd_ = -1;
}

InboxContents& InboxContents::operator=(InboxContents&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    applications = std::move(other.applications);
  }
  return *this;
}

InboxContents::~InboxContents() {
  if (fd_ >= 0) close(fd_);
}

// The name alone proves nothing, as a folder may be removed and another made under it. The open
// descriptor is therefore compared with the device and inode noted by readInbox, and closed again
// if they differ.
int InboxContents::openFolder(const CallerFolder& folder, std::string& problem) const {
  int fd = openat(fd_, folder.name.c_str(), kOpenFolder);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == folder.device && st.st_ino == folder.inode) {
    return fd;
  }
  if (fd >= 0) close(fd);
  problem = "the folder " + folder.name + " is gone, or is another folder now";
  return -1;
}

// The pointer leads into `verdicts` and is good only until that vector changes.
const Verdict* Application::standing() const {
  const Verdict* verdict = nullptr;
  currentState(verdicts, version, &verdict);
  return verdict;
}

void updateState(Application& application) {
  application.state = currentState(application.verdicts, application.version);
}

std::optional<InboxContents> readInbox(const std::string& path, std::string& problem) {
  int inbox = open(path.c_str(), kOpenFolder);
  if (inbox < 0) {
    problem = "cannot open the inbox " + path + ": " +
              (errno == ELOOP ? std::string("it is a link") : std::strerror(errno));
    return std::nullopt;
  }
  // From here `contents` owns the descriptor and closes it on any way out; the bare `inbox` is
  // only borrowed below.
  InboxContents contents(inbox);
  std::vector<Application>& all = contents.applications;
  std::vector<std::string> folders = namesIn(inbox);
  for (const std::string& name : folders) {
    int fd = openat(inbox, name.c_str(), kOpenFolder);
    if (fd < 0) continue;  // a file (the log), a link: no caller's folder
    auto folder = std::make_shared<CallerFolder>();
    struct stat st {};
    fstat(fd, &st);
    folder->name = name;
    folder->device = st.st_dev;
    folder->inode = st.st_ino;
    std::vector<std::string> files = namesIn(fd, true);
    readOwner(fd, files, *folder);
    for (const std::string& file : files) {
      // The group's kinds' files, and whatever else is called an application.
      bool application = kindOfFile(file) || (file.ends_with(".app") && file.size() > 4);
      // Hidden names were listed for readOwner and the review look-up; none is taken as an
      // application.
      if (file[0] == '.' || !application) continue;
      Application a;
      a.folder = folder;
      a.kind = kindOfFile(file);
      a.fileName = file;
      readApplication(fd, files, a);
      all.push_back(std::move(a));
    }
    close(fd);
  }
  // Seconds decide first, then nanoseconds: 100 s and 7 ns comes before 100 s and 2 ns. On equal
  // times the stable sort keeps the order of folder name, then file name.
  std::stable_sort(all.begin(), all.end(), [](const Application& x, const Application& y) {
    if (x.version.seconds != y.version.seconds) return x.version.seconds > y.version.seconds;
    return x.version.nanoseconds > y.version.nanoseconds;
  });
  return contents;
}

// Reads the file anew, so the text may be later than the version in `application`. The folder
// check comes first, and an empty text is given a reason for the caller to show.
std::string InboxContents::rawText(const Application& application, std::string& problem) const {
  std::string text;
  int folder = openFolder(*application.folder, problem);
  if (folder < 0) return text;
  struct stat st {};
  readSmallFileAt(folder, application.fileName, kMaxApplicationFile, text, st, problem);
  close(folder);
  if (problem.empty() && text.empty()) problem = "empty";
  return text;
}

}  // namespace appgen
