// The inbox of door and telnet mode: one folder per caller, so that no caller
// can overwrite another's application, made so that nothing a caller types or
// a drop file holds can reach outside it, and so that sessions that race
// neither pass the cap nor share a folder. An Inbox is one session's: it
// holds that session's place under the cap and its alias's lock.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/unique_fd.h"
#include "inbox/review_file.h"

namespace appgen {

class Inbox {
 public:
  Inbox() = default;
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;
  ~Inbox();

  // Opens the inbox at `path`, made 0700 if it is missing and its parent is
  // there; refuses a symbolic link, and an inbox that is not the program's
  // own (then notOwn() says so). False with the reason in `problem`.
  bool open(const std::string& path, int maxFolders, std::string& problem);
  bool notOwn() const { return notOwn_; }

  // A name that no caller's folder may take: the log's, when it lies in the
  // inbox. (The program's other files are all in a hidden folder of its own.)
  void reserveName(std::string name) { reserved_.insert(std::move(name)); }

  // Lets a session in, before its form. A door caller's alias (`alias`; empty
  // for a telnet caller) is locked for the session: Busy when another
  // session holds it. An alias whose folder exists needs no place, but the
  // folder must be the program's own (NotOwn otherwise); it is swept of
  // what killed saves left. Any other caller gets a place under the cap:
  // Full when there is none; Failed when the inbox cannot be locked.
  // `problem` says why when it is not Admitted.
  enum class Admission { Admitted, Full, Busy, NotOwn, Failed };
  Admission admit(std::string_view alias, std::string& problem);

  // A caller's folder, open: its path (ending in "/") and a descriptor that
  // stays valid while the Inbox lives, whatever happens to the path.
  struct Folder {
    std::string path;
    int fd = -1;
  };

  // The folder `alias` owns: the one that records exactly this alias, or a
  // new one made in the place admit held, named after the alias with a
  // number added when another alias, or a reserved name, has the name.
  std::optional<Folder> folderFor(const std::string& alias, std::string& problem);

  // A new folder for this connection alone (telnet, which has no identity),
  // named after `handle` with a number, made exclusively in the place admit
  // held.
  std::optional<Folder> newFolderFor(const std::string& handle, std::string& problem);

  const std::string& path() const { return path_; }

  // The applications in the folder of the alias admit let in that have a
  // verdict standing on them as they are saved now: none for an alias with
  // no folder yet, or for a telnet caller.
  std::vector<StandingVerdict> standingVerdicts();

  // The folder of slots that the staff's commands take while they run,
  // opened afresh; empty when it cannot be.
  UniqueFd commandSlots() const;

 private:
  // The named folder if it records `alias` in `recordName`, open.
  UniqueFd openOwned(const std::string& name, const char* recordName, std::string_view alias);
  // Makes the folder `name`, 0700, recording `record` in it; false when the
  // name is taken (`taken`) or it fails (with `problem`).
  bool makeFolder(const std::string& name, const char* recordName, std::string_view record,
                  bool& taken, std::string& problem);
  std::optional<Folder> opened(const std::string& name, UniqueFd fd, std::string& problem);
  // Callers' folders and the places held for them, with the inbox locked.
  int inUse();
  // The places whose sessions still run, the others removed.
  int countPlaces();
  // The kept counts in the program's own folder: -1 when missing.
  int readCount(const char* name);
  void writeCount(const char* name, int count);
  void adjustCount(const char* name, int change);
  // Gives the place held back; its count too when the inbox is `locked`.
  void giveBackPlace(bool locked);

  UniqueFd fd_;   // the inbox
  UniqueFd own_;  // the program's own folder in it
  std::string path_;
  int maxFolders_ = 0;
  bool notOwn_ = false;
  std::set<std::string> reserved_;
  UniqueFd place_;  // the place held under the cap, locked, until a folder is made
  std::string placeName_;
  UniqueFd aliasLock_;  // the alias's lock, held for the session
  std::string known_;   // the alias's folder found by admit
  Folder folder_;       // the folder given out
  UniqueFd folderFd_;   // and kept open
};

}  // namespace appgen
