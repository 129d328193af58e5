// The applications that callers left in an inbox (or several), read for the
// staff: every caller's folder and every .app file in it, with the verdicts
// beside it. Nothing is made, changed or followed.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applications/kinds.h"
#include "console/runtime/unique_fd.h"
#include "inbox/review_file.h"

namespace appgen {

// A caller's folder as it was read: opened again by name to judge an
// application in it, and taken only if it is still the same folder.
struct CallerFolder {
  std::shared_ptr<const UniqueFd> inbox;  // the inbox it is in, held open
  std::size_t source = 0;                 // which of the contents' inboxes that is
  std::string board;                      // that inbox's board
  std::string name;                       // the folder's name in the inbox
  std::string caller;                     // the alias it records, or a telnet caller's handle
  bool telnet = false;
  unsigned long long device = 0, inode = 0;
  bool verdictLeftovers = false;  // it held a review file's temporary when read
};

struct Application {
  std::shared_ptr<CallerFolder> folder;
  std::string fileName;  // "artist.app"
  std::optional<ApplicationKind> kind;
  FileVersion version;
  std::array<std::string, kAnswerCount> answers;
  std::string problem;  // why it is unreadable; empty when it is well formed
  // Unreadable, but shaped as every group's forms are: most likely saved
  // under another group's --config.
  bool anotherGroups = false;
  std::vector<Verdict> verdicts;
  ReviewState state = ReviewState::New;

  bool readable() const { return problem.empty(); }
  // The verdict that stands, or null.
  const Verdict* standing() const;
};

// What the inboxes held when they were read; each application's folder
// keeps its inbox open.
// When a folder last changed, as fstat says: a save or a verdict renames a
// file into it, which changes it.
struct FolderTime {
  std::int64_t seconds = 0, nanoseconds = 0;
  friend bool operator==(const FolderTime&, const FolderTime&) = default;
};
FolderTime folderTimeOf(const struct stat& st);

// An inbox as it was named, and held open, with its callers' folders as
// they were when last read.
struct InboxSource {
  std::string path;
  std::string board;  // the board it is the inbox of: its folder's own name
  std::shared_ptr<const UniqueFd> fd;
  FolderTime listed;                          // the inbox's own, when its listing was read
  std::map<std::string, FolderTime> folders;  // each caller's folder's, when it was read
};

class InboxContents {
 public:
  std::vector<Application> applications;  // newest first
  std::vector<InboxSource> inboxes;       // in the order named

  // The application's folder, open, or nothing with the reason in `problem`
  // when it is gone or is no longer the folder read.
  UniqueFd openFolder(const CallerFolder& folder, std::string& problem) const;

  // The file's text as it is, for one that cannot be shown as a form; empty
  // with the reason in `problem` when it cannot be read at all.
  std::string rawText(const Application& application, std::string& problem) const;

  // Reads the caller's folder `name` in inbox `source` again: what it holds
  // now takes the place of what it held, in the order of time (nothing, when
  // it has gone). The rest is left as it was.
  void rereadFolder(std::size_t source, const std::string& name);

  // Reads the listing of inbox `source` again: folders that came are read,
  // those gone are dropped.
  void rereadListing(std::size_t source);
};

// Every application in the inbox at `path`. Nothing, with the reason in
// `problem`, when the inbox is not there or cannot be read; it is never made.
std::optional<InboxContents> readInbox(const std::string& path, std::string& problem);

// The board an inbox is of: the last part of its path ("/srv/bbs1/in/"
// gives "in"; "applications" gives "applications").
std::string boardOf(const std::string& path);

// Every application in all of them, newest first, each inbox one board;
// nothing when any one cannot be read, or two are of boards of one name.
// None given: the default inbox.
std::optional<InboxContents> readInboxes(const std::vector<std::string>& paths,
                                         std::string& problem);

// The state again after the verdicts changed.
void updateState(Application& application);

// How many of the applications look like another group's; and, when any
// do, the one line that says so, naming --config.
std::size_t anotherGroupsCount(const std::vector<Application>& applications);
std::string anotherGroupsHint(std::size_t count);

// The state as the staff see it: "new", "held", "accepted", "declined", or
// "unreadable" for a file that is not a well-formed application.
std::string_view shownState(const Application& application);
inline constexpr std::string_view kUnreadableState = "unreadable";

}  // namespace appgen
