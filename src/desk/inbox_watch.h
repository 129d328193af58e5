// What changed in the inboxes the desk shows, while it shows them: saves
// and verdicts land in callers' folders, new callers' folders in an inbox.
// On Linux inotify tells of each, on every inbox and every caller's folder;
// elsewhere, or where the watches run out, the folders' times are looked at
// every few seconds. Either way only the folders that changed are read again.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/runtime/unique_fd.h"
#include "desk/inbox_reader.h"

namespace appgen {

// What to read again.
struct InboxNews {
  std::set<std::pair<std::size_t, std::string>> folders;  // (inbox, folder)
  std::set<std::size_t> listings;                         // inboxes whose folders came or went
  bool empty() const { return folders.empty() && listings.empty(); }
};

// Reads again what `news` names.
void rereadNews(InboxContents& contents, const InboxNews& news);

class InboxWatch {
 public:
  // How often to look unasked where nothing tells.
  static constexpr int kLookEveryMs = 3000;

  // Watches `contents`' inboxes and their folders as they are now. What
  // changed between their read and the watch is what take(contents, true)
  // then gives.
  explicit InboxWatch(const InboxContents& contents);

  // Readable when there is news (-1: nothing tells; look every lookEveryMs).
  int fd() const { return events_.get(); }
  int lookEveryMs() const { return everything_ ? -1 : kLookEveryMs; }

  // The news that has come (`fd()` readable), and, `lookNow` or where not
  // everything is watched, what the folders' and inboxes' times show.
  InboxNews take(const InboxContents& contents, bool lookNow);

  // Watches the folders of `contents` that have no watch yet: those that
  // came, once their news has been read. What came into them between that
  // read and the watch is missed, so they are given, to be read again.
  std::vector<std::pair<std::size_t, std::string>> watchNew(const InboxContents& contents);

 private:
  void watchInbox(const InboxContents& contents, std::size_t source);
  void watchFolder(const InboxContents& contents, std::size_t source, const std::string& name);
  InboxNews events();
  static InboxNews times(const InboxContents& contents);

  UniqueFd events_;
  bool everything_ = false;  // every inbox and folder has its watch
  // What each watch is of: an inbox (empty name) or a caller's folder.
  std::map<int, std::pair<std::size_t, std::string>> watched_;
  std::set<std::pair<std::size_t, std::string>> folders_;  // those watched
};

}  // namespace appgen
