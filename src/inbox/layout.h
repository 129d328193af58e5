// The inbox as both sides see it: the door writes callers' folders and the
// program's own files into it, the desk reads them back and keeps verdicts
// beside them. Every name either side uses is here, once.
//
//   INBOX/                 0700, the door's user's
//     appgen.log           the session log, unless --log puts it elsewhere
//     .appgen/             the program's own: counts, places, alias locks
//       folders            the count of callers' folders
//       places-held        the count of places held under the cap
//       places/            one locked file per place held
//       aliases/           one lock file per alias in the door
//       commands/          0 to 7: one locked while a staff's command runs
//     <caller>/            one per caller, 0700
//       .alias | .handle   whose it is: a drop file's alias, or a telnet handle
//       <kind>.app         an application, written only by the door
//       <kind>.review      its verdicts, written only by the desk
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "console/runtime/unique_fd.h"

namespace appgen {

// Inside a caller's folder: whose it is. A drop-file alias owns its folder; a
// telnet handle only names one, so it is kept apart and never matches.
inline constexpr char kAliasRecord[] = ".alias";
inline constexpr char kHandleRecord[] = ".handle";
// The most of a record, or of a count, that is read.
inline constexpr std::size_t kMaxRecord = 1024;

// The program's own folder in the inbox, hidden as no caller's folder is.
inline constexpr char kOwnFolder[] = ".appgen";
inline constexpr char kFolderCount[] = "folders";
inline constexpr char kPlacesHeld[] = "places-held";
inline constexpr char kPlaces[] = "places";
inline constexpr char kAliases[] = "aliases";
// The staff's commands (after a save, after a verdict) that run at once
// across the inbox, at most: each holds one of these slots, a file named
// "0" to "7" in kCommandSlots, locked while it runs, so that one whose
// runner was killed gives its slot back.
inline constexpr char kCommandSlots[] = "commands";
inline constexpr int kMaxCommandsAtOnce = 8;

// The inbox where none is named: beside the program, as it is started.
inline constexpr char kDefaultInbox[] = "applications";

// The session log's name in the inbox, by default.
inline constexpr char kLogName[] = "appgen.log";

inline constexpr std::string_view kApplicationSuffix = ".app";
inline constexpr std::string_view kReviewSuffix = ".review";
// The largest application file read back: sixteen lines of 255 characters
// and some more.
inline constexpr std::size_t kMaxApplicationFile = std::size_t{64} * 1024;

// How every folder of the inbox is opened: never through a link.
inline constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `name` in the open folder `parent` (or AT_FDCWD), opened as
// above; empty with errno set when it cannot be.
UniqueFd openFolderAt(int parent, const std::string& name);

// A folder name made from an alias: letters, digits, '.', '_' and '-' are
// kept, every other byte becomes '_', there is no leading dot, at most
// kMaxFolderName bytes; nothing left gives "caller".
inline constexpr std::size_t kMaxFolderName = 32;
std::string safeFolderName(std::string_view alias);

// Whether a folder with this owner and mode is the program's own: its user's,
// and writable by nobody else.
bool isOwnFolder(unsigned ownerUid, unsigned mode);
// The same of an open folder.
bool isOwnFolder(int fd);

// A folder of the program's own inside `parent`, made (0700) if missing;
// empty if it cannot be had, or is not its own.
UniqueFd ownSubfolderAt(int parent, const char* name);

// The inbox's folder of command slots (kCommandSlots in kOwnFolder), made
// if missing; empty when it cannot be had.
UniqueFd commandSlotsIn(int inbox);

// The review file's name for an application's file name: "artist.review".
std::string reviewFileName(std::string_view applicationFile);

}  // namespace appgen
