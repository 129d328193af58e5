#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/errors.h"

namespace appgen {

namespace {

// The one file that may be open at a time.
struct OutputFile {
  bool open = false;
  int fd = -1;
  std::string name;      // the name it is saved under
  std::string tempName;  // where it is written until then
  std::string buffer;    // bytes not yet written to `fd`
};

OutputFile gFile;

constexpr std::size_t kFlushSize = std::size_t{64} * 1024;

unsigned gWriteDelayUs = 0;  // tests only: a slow disk

// Gives up the open file and reports the error; the old file is untouched.
[[noreturn]] void fail(int err, FailPlace place) {
  closeAllFiles();
  raiseError(errorFromErrno(err), place);
}

// A file that the DOS read-only attribute would protect: no write permission
// for anyone, or none for us. Checked by the mode bits as well, since root
// passes every access check.
bool isReadOnly(const struct stat& st, const std::string& name) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Fails, as the old file would have, when `name` cannot be replaced. Gives
// the permissions of the regular file it would replace, or 0 if there is none.
mode_t checkReplaceable(const std::string& name, FailPlace place) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    fail(errno, place);
  }
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnly(st, name))) {
    closeAllFiles();
    raiseError(ErrorCode::PathFileAccessError, place);
  }
  return S_ISREG(st.st_mode) ? st.st_mode & 07777 : 0;
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size();
    if (gWriteDelayUs > 0) {
      usleep(gWriteDelayUs);
      chunk = std::min<std::size_t>(chunk, 16);
    }
    ssize_t n = write(gFile.fd, bytes.data(), chunk);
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

void createOutputFile(std::string_view name) {
  closeAllFiles();
  std::string fileName(name);
  // The new file keeps the permissions of the one it replaces.
  mode_t mode = checkReplaceable(fileName, FailPlace::CreateFile);
  if (mode == 0) mode = defaultCreationMode();

  std::string temp = "." + fileName + ".XXXXXX";
  // mkostemp creates the file exclusively, so it never follows a link.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) raiseError(errorFromErrno(errno), FailPlace::CreateFile);
  gFile = OutputFile{true, fd, fileName, temp, {}};
  if (fchmod(fd, mode) != 0) fail(errno, FailPlace::CreateFile);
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
  if (fsync(gFile.fd) != 0 && errno != EINVAL) fail(errno, FailPlace::CloseFile);
  int fd = gFile.fd;
  gFile.fd = -1;
  if (close(fd) != 0 && errno != EINTR) fail(errno, FailPlace::CloseFile);
  // Checked again just before the rename, which would replace even a read-only file.
  checkReplaceable(gFile.name, FailPlace::CloseFile);
  if (rename(gFile.tempName.c_str(), gFile.name.c_str()) != 0) {
    fail(errno == ENOTEMPTY || errno == EEXIST ? EISDIR : errno, FailPlace::CloseFile);
  }
  gFile = OutputFile{};
  // Makes the rename itself durable; a directory that cannot be synced is no error.
  int dir = open(".", O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void closeAllFiles() {
  if (!gFile.open) return;
  if (gFile.fd >= 0) close(gFile.fd);
  unlink(gFile.tempName.c_str());
  gFile = OutputFile{};
}

bool outputFileOpen() {
  return gFile.open;
}

void setWriteDelayForTesting(unsigned microseconds) {
  gWriteDelayUs = microseconds;
}

}  // namespace appgen
