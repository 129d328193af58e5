#include "console/runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>

#include "console/runtime/errors.h"
#include "console/runtime/unique_fd.h"

namespace appgen {

namespace {

// The one file that may be open at a time.
struct OutputFile {
  bool open = false;
  int fd = -1;
  int folder = AT_FDCWD;  // the folder the names below are relative to
  std::string name;       // the name it is saved under
  std::string tempName;   // where it is written until then
  std::string buffer;     // bytes not yet written to `fd`
  bool durable = true;    // flushed to the disk before it takes the name
};

OutputFile gFile;
mode_t gForcedMode = 0;  // when set, every new file gets exactly these permissions

constexpr std::size_t kFlushSize = std::size_t{64} * 1024;

// The folder part of a file's name, up to and with its last '/'; "" for none.
std::string folderOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// ENOSPC with blocks to spare but no free inode in the file system of the
// file's folder is a full directory, "Too many files". A file system that
// counts no inodes at all (btrfs reports 0 of 0) is not full of them.
ErrorCode errorOfFileFailure(int err, int folder, const std::string& name) {
  if (err == ENOSPC) {
    struct statvfs fs {};
    std::string path = folderOf(name);
    int got = folder == AT_FDCWD ? statvfs(path.empty() ? "." : path.c_str(), &fs)
                                 : fstatvfs(folder, &fs);
    if (got == 0 && inodesExhausted(fs.f_files, fs.f_ffree)) return ErrorCode::TooManyFiles;
  }
  return errorFromErrno(err);
}

// Gives up the open file and reports the error; the old file is untouched.
[[noreturn]] void fail(int err, FailPlace place) {
  ErrorCode code = errorOfFileFailure(err, gFile.folder, gFile.name);
  abandonOpenFile();
  raiseError(code, place);
}

// A file that the DOS read-only attribute would protect: no write permission
// for anyone, or none for us. Checked by the mode bits as well, since root
// passes every access check.
bool isReadOnly(const struct stat& st, int folder, const std::string& name) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Fails, as the old file would have, when `name` cannot be replaced. Gives
// the permissions of the regular file it would replace, or 0 if there is none.
mode_t checkReplaceable(int folder, const std::string& name, FailPlace place) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return 0;
    fail(errno, place);
  }
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnly(st, folder, name))) {
    abandonOpenFile();
    raiseError(ErrorCode::PathFileAccessError, place);
  }
  return S_ISREG(st.st_mode) ? replacementMode(st.st_mode, st.st_uid == geteuid()) : 0;
}

// A new file of a random name after `pattern`'s X's, made exclusively (so it
// never follows a link) in `folder`; -1 with errno set.
int makeUniqueFile(int folder, std::string& pattern, std::size_t suffixLength) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::size_t end = pattern.size() - suffixLength;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (std::size_t i = end - 6; i < end; ++i) {
      pattern[i] = kLetters[std::uniform_int_distribution<std::size_t>(0, 61)(random)];
    }
    int fd =
        openat(folder, pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(gFile.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, FailPlace::WriteFile);
    }
    if (n == 0) fail(ENOSPC, FailPlace::WriteFile);  // fewer bytes written than asked
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

mode_t defaultCreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void createOutputFileIn(int folder, std::string_view name) {
  abandonOpenFile();
  std::string fileName(name);
  // The new file keeps the permissions of the one it replaces.
  mode_t mode = checkReplaceable(folder, fileName, FailPlace::CreateFile);
  if (mode == 0) mode = defaultCreationMode();
  if (gForcedMode != 0) mode = gForcedMode;

  // The temporary file goes beside the file, in its folder.
  std::string prefix = folderOf(fileName);
  std::string base = fileName.substr(prefix.size());
  for (;;) {
    std::string temp = prefix;
    temp += kTemporaryPrefix;
    temp += base;
    temp += ".XXXXXX";
    temp += kTemporarySuffix;
    int fd = makeUniqueFile(folder, temp, kTemporarySuffix.size());
    if (fd < 0) raiseError(errorOfFileFailure(errno, folder, fileName), FailPlace::CreateFile);
    gFile = OutputFile{true, fd, folder, fileName, temp, {}};
    // Locked while it is written, so that no clean-up takes it for a leftover.
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) fail(errno, FailPlace::CreateFile);
    }
    // A clean-up may have taken it in the moment before the lock: start again.
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(errno, FailPlace::CreateFile);
    if (st.st_nlink > 0) break;
    close(fd);
    gFile = OutputFile{};
  }
  if (fchmod(gFile.fd, mode) != 0) fail(errno, FailPlace::CreateFile);
}

void createOutputFile(std::string_view name) {
  createOutputFileIn(AT_FDCWD, name);
}

void createScratchFile(std::string_view name) {
  createOutputFile(name);
  gFile.durable = false;
}

void writeText(std::string_view text, bool lineEnd) {
  if (!gFile.open) raiseError(ErrorCode::IllegalFunctionCall, FailPlace::WriteFile);
  gFile.buffer.append(text);
  if (lineEnd) gFile.buffer.append("\r\n");
  if (gFile.buffer.size() >= kFlushSize) {
    writeAll(gFile.buffer);
    gFile.buffer.clear();
  }
}

void closeFile() {
  if (!gFile.open) return;
  writeAll(gFile.buffer);
  gFile.buffer.clear();
  if (gFile.durable && fsync(gFile.fd) != 0 && errno != EINVAL) fail(errno, FailPlace::CloseFile);
  // Checked again just before the rename, which would replace even a read-only file.
  checkReplaceable(gFile.folder, gFile.name, FailPlace::CloseFile);
  // Renamed while still open and locked, so that it is never an unlocked
  // temporary file that a clean-up could take.
  if (renameat(gFile.folder, gFile.tempName.c_str(), gFile.folder, gFile.name.c_str()) != 0) {
    fail(errno == ENOTEMPTY || errno == EEXIST ? EISDIR : errno, FailPlace::CloseFile);
  }
  int fd = gFile.fd;
  int folder = gFile.folder;
  std::string name = gFile.name;
  bool durable = gFile.durable;
  gFile = OutputFile{};
  if (close(fd) != 0 && errno != EINTR) {
    int err = errno;
    // A file thrown away after use (the logo) is the program's own to remove,
    // though its close failed: it goes with the program's end.
    if (!durable && folder == AT_FDCWD) holdForDeletion(name);
    raiseError(errorFromErrno(err), FailPlace::CloseFile);
  }
  if (!durable) return;
  // Makes the rename itself durable; a directory that cannot be synced is no error.
  std::string path = folderOf(name);
  UniqueFd dir(
      openat(folder, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) fsync(dir.get());
}

void abandonOpenFile() {
  if (!gFile.open) return;
  if (gFile.fd >= 0) close(gFile.fd);
  unlinkat(gFile.folder, gFile.tempName.c_str(), 0);
  gFile = OutputFile{};
}

void forceFileMode(mode_t mode) {
  gForcedMode = mode;
}

mode_t replacementMode(mode_t oldMode, bool ownedByUs) {
  mode_t mode = oldMode & 0777;  // never setuid, setgid or sticky
  if (!ownedByUs) mode &= ~static_cast<mode_t>(S_IWOTH);
  return mode;
}

DIR* listFolder(int folder) {
  // A descriptor of its own, so that the folder is read from its start.
  UniqueFd fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = fd ? fdopendir(fd.get()) : nullptr;
  if (dir != nullptr) fd.release();  // the listing's now
  return dir;
}

bool isTemporaryOf(std::string_view name, std::string_view of) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  if (of.empty()) return true;
  // PREFIX name .XXXXXX SUFFIX
  constexpr std::size_t kRandom = 7;
  std::string_view saved = name.substr(
      kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  return saved.size() > kRandom && saved[saved.size() - kRandom] == '.' &&
         saved.substr(0, saved.size() - kRandom).ends_with(of);
}

void removeStaleTemporaries(int folder, std::string_view of) {
  DIR* dir = listFolder(folder);
  if (dir == nullptr) return;
  const uid_t me = geteuid();
  while (const struct dirent* entry = readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, of)) continue;
    // Never through a link, never blocking on a pipe.
    UniqueFd file(openat(dirfd(dir), entry->d_name,
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) continue;
    struct stat st {
    }, now{};
    // Only our own regular files, and only while nobody writes them: a save
    // in progress, here or in another instance, holds the lock.
    if (fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
        flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirfd(dir), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

namespace {

// The file between its save and its deletion by the program's own "del":
// removed at the program's end if the del has not run. It is kept open
// meanwhile, so that its inode number cannot pass to another file. Plain
// storage, since a crash handler may look at it.
char gHeldName[256];
dev_t gHeldDevice;
ino_t gHeldInode;
volatile sig_atomic_t gHeldFd = -1;

}  // namespace

void holdForDeletion(std::string_view name) {
  releaseHeldFile();
  if (name.size() >= sizeof gHeldName) return;
  name.copy(gHeldName, name.size());
  gHeldName[name.size()] = '\0';
  UniqueFd fd(open(gHeldName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0) return;
  gHeldDevice = st.st_dev;
  gHeldInode = st.st_ino;
  gHeldFd = fd.release();  // a plain number, for the crash handler
}

void releaseHeldFile() {
  int fd = gHeldFd;
  gHeldFd = -1;
  if (fd >= 0) close(fd);
}

void removeHeldFile() {
  if (gHeldFd < 0) return;
  struct stat st {};
  // Only the very file we made: another instance's file of that name stays.
  if (lstat(gHeldName, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == gHeldDevice &&
      st.st_ino == gHeldInode) {
    unlink(gHeldName);
  }
  releaseHeldFile();
}

bool outputFileOpen() {
  return gFile.open;
}

}  // namespace appgen
