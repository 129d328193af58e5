// Output files. A file is built up in memory and saved whole when it is
// closed: written to a temporary file beside it, flushed to disk and renamed
// over the old name. Until that rename the old file stays exactly as it was,
// whatever fails; a symbolic link of that name is replaced, never followed.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>

#include <string_view>

namespace appgen {

// Temporary files are named PREFIX + name + random + SUFFIX, so that what a
// killed save leaves behind can be found and removed.
inline constexpr std::string_view kTemporaryPrefix = ".appgen-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// Starts the file `name`, in the current directory or in the folder the name
// begins with. Fails at once for a directory or a read-only file of that name.
void createOutputFile(std::string_view name);

// The same relative to the open folder `folder` (or AT_FDCWD): the file is
// written and renamed there, whatever happens to the folder's path meanwhile.
void createOutputFileIn(int folder, std::string_view name);

// The same for a file that is thrown away at once (the logo): saved as
// safely against links and torn writes, but not flushed to the disk.
void createScratchFile(std::string_view name);

// Appends the bytes, and CR LF if `lineEnd` is set.
void writeText(std::string_view text, bool lineEnd);
// writeText with a line end.
inline void writeLine(std::string_view text) {
  writeText(text, true);
}

// Saves the file under its name and closes it.
void closeFile();

// Abandons a file that is still open: its temporary file is removed and the
// old file keeps its content. Called by the fatal stop.
void abandonOpenFile();

// Whether a file system with `total` inodes, `free` of them free, has run
// out of them.
constexpr bool inodesExhausted(unsigned long long total, unsigned long long free) {
  return total > 0 && free == 0;
}

// From now on every file saved gets exactly `mode`, whatever the umask or the
// file it replaces; 0 goes back to the usual rules.
void forceFileMode(mode_t mode);

// The permissions a file replacing one with `oldMode` gets: the old ones
// without setuid, setgid and sticky, and without write for others when the
// old file was somebody else's.
mode_t replacementMode(mode_t oldMode, bool ownedByUs);

// A listing of `folder`, a descriptor held open (or AT_FDCWD), from its
// start, on a descriptor of its own; null when it cannot be read. closedir
// ends it.
DIR* listFolder(int folder);

// Whether `name` is a temporary file's name; with `of`, one of a file whose
// name ends so (".review").
bool isTemporaryOf(std::string_view name, std::string_view of = {});

// Removes the temporary files that killed saves left in `folder` (by
// default the current directory): our own regular files of the temporary
// pattern that no save holds locked. Nothing else. With `of`, only those of
// files whose names end so (".review").
void removeStaleTemporaries(int folder = AT_FDCWD, std::string_view of = {});

// Marks the file `name` just saved as to be removed at the program's end,
// unless releaseHeldFile is called first. removeHeldFile removes it, if the
// file of that name is still the one saved; it is async-signal-safe.
void holdForDeletion(std::string_view name);
void releaseHeldFile();
void removeHeldFile();

// Whether a file has been created and not yet closed.
bool outputFileOpen();

}  // namespace appgen
