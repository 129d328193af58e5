/*
 * Finds out which inboxes and caller folders changed since they were last read, so that only those
 * need reading again. On Linux, inotify events name them; where the watches do not cover
 * everything, or when asked, the recorded modification times are compared with those on disk. take
 * gathers both kinds of news without touching the contents, rereadNews then brings the contents up
 * to date, and watchNew adds watches for folders that have come since.
 */
#include "desk/inbox_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <cstring>

#include "console/runtime/files.h"

namespace appgen {

namespace {

#if defined(__linux__)
// A caller's folder: a file came, went, was renamed into it or written.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_DONT_FOLLOW;
// An inbox: a caller's folder came or went.
constexpr std::uint32_t kInboxEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
#endif

}  // namespace

// The listings go first, so folders that came or went are settled before single ones are read. A
// folder named by both is simply read twice: rereadFolder drops its applications before adding
// them again.
void rereadNews(InboxContents& contents, const InboxNews& news) {
  for (std::size_t source : news.listings) contents.rereadListing(source);
  for (const auto& [source, name] : news.folders) contents.rereadFolder(source, name);
}

InboxWatch::InboxWatch(const InboxContents& contents) {
#if defined(__linux__)
  // Non-blocking, because events() reads until nothing is left and would otherwise hang there.
  events_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // True only while inotify is thought to cover everything; once false, take compares the times on
  // every call.
  everything_ = static_cast<bool>(events_);
  for (std::size_t source = 0; source < contents.inboxes.size() && everything_; ++source) {
    // The inbox is watched before its folders, so one that arrives while the loop below runs is
    // still reported.
    watchInbox(contents, source);
    for (const auto& [name, time] : contents.inboxes[source].folders) {
      if (!everything_) break;
      watchFolder(contents, source, name);
    }
  }
#else
  (void)contents;
#endif
}

void InboxWatch::watchInbox(const InboxContents& contents, std::size_t source) {
#if defined(__linux__)
  int wd = inotify_add_watch(events_.get(), contents.inboxes[source].path.c_str(), kInboxEvents);
  if (wd < 0) {
    everything_ = false;
    return;
  }
  // The empty name marks the inbox itself; events() tells a listing from a folder by it.
  watched_[wd] = {source, ""};
#else
  (void)contents;
  (void)source;
#endif
}

void InboxWatch::watchFolder(const InboxContents& contents, std::size_t source,
                             const std::string& name) {
#if defined(__linux__)
  if (!events_ || folders_.contains({source, name})) return;
  std::string path = contents.inboxes[source].path + "/" + name;
  int wd = inotify_add_watch(events_.get(), path.c_str(), kFolderEvents);
  if (wd < 0) {
    // Out of watches (ENOSPC), or not a folder: then its time is looked at.
    if (errno != ENOTDIR && errno != ENOENT) everything_ = false;
    return;
  }
  watched_[wd] = {source, name};
  // The same folders as in watched_, but found by name; the two must be changed together, or a
  // folder is watched twice or not at all.
  folders_.insert({source, name});
#else
  (void)contents;
  (void)source;
  (void)name;
#endif
}

InboxNews InboxWatch::events() {
  InboxNews news;
#if defined(__linux__)
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(events_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      // Records vary in length: the fixed part is followed by `len` bytes of name. Stepping on
      // before the checks lets each `continue` reach the next record.
      at += sizeof(struct inotify_event) + event->len;
      auto it = watched_.find(event->wd);
      if (it == watched_.end()) continue;
      const auto& [source, name] = it->second;
      if (event->mask & IN_IGNORED) {
        // The kernel has dropped this watch, for instance because the folder was deleted.
        // Forgetting the name lets watchNew watch a new folder of that name. This erase comes
        // first, since it->second is gone after the next one.
        folders_.erase(it->second);
        watched_.erase(it);
        continue;
      }
      std::string_view entry = event->len > 0 ? std::string_view(event->name) : "";
      // A save's or a verdict's temporary: its rename into place tells.
      if (isTemporaryOf(entry)) continue;
      if (name.empty()) {
        news.listings.insert(source);
      } else {
        news.folders.insert({source, name});
      }
    }
  }
  // EAGAIN means the queue is drained, and after EINTR the rest waits for the next call. Other
  // errors mean events can no longer be relied on, so the times take over.
  if (errno != EAGAIN && errno != EINTR) everything_ = false;
#endif
  return news;
}

InboxNews InboxWatch::times(const InboxContents& contents) {
  InboxNews news;
  for (std::size_t source = 0; source < contents.inboxes.size(); ++source) {
    const InboxSource& inbox = contents.inboxes[source];
    struct stat st {};
    if (fstat(inbox.fd->get(), &st) == 0 && !(folderTimeOf(st) == inbox.listed)) {
      news.listings.insert(source);
    }
    for (const auto& [name, time] : inbox.folders) {
      // Looked up through the open inbox without following a link. A folder that has gone counts
      // as news too, and rereadFolder then removes its applications.
      if (fstatat(inbox.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !(folderTimeOf(st) == time)) {
        news.folders.insert({source, name});
      }
    }
  }
  return news;
}

// Events are used up by reading them, so the result has to be passed on to rereadNews or they are
// lost. Differences in time, by contrast, are reported again until the contents are reread.
InboxNews InboxWatch::take(const InboxContents& contents, bool lookNow) {
  InboxNews news = events_ ? events() : InboxNews{};
  if (lookNow || !everything_) {
    InboxNews looked = times(contents);
    news.folders.insert(looked.folders.begin(), looked.folders.end());
    news.listings.insert(looked.listings.begin(), looked.listings.end());
  }
  return news;
}

std::vector<std::pair<std::size_t, std::string>> InboxWatch::watchNew(
    const InboxContents& contents) {
  std::vector<std::pair<std::size_t, std::string>> fresh;
  for (std::size_t source = 0; source < contents.inboxes.size(); ++source) {
    for (const auto& [name, time] : contents.inboxes[source].folders) {
      if (folders_.contains({source, name})) continue;
      watchFolder(contents, source, name);
      // Only folders that really got a watch are returned. They were read before the watch
      // existed, so a change in between gave no event; reading them once more closes that gap.
      if (folders_.contains({source, name})) fresh.emplace_back(source, name);
    }
  }
  return fresh;
}

}  // namespace appgen
