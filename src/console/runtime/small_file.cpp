/*
 * Opens, checks and reads a file through one descriptor, so the type and size tested belong to the
 * very file read, even if its name is replaced meanwhile.
 */
#include "console/runtime/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/runtime/unique_fd.h"

namespace appgen {

bool readSmallFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& text,
                     struct stat& st, std::string& problem) {
  text.clear();
  problem.clear();
  // O_NONBLOCK keeps the open from waiting for a fifo's writer; the type check below then turns
  // the fifo away.
  UniqueFd fd(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    if (errno == ELOOP) {
      problem = "a link";
    } else if (errno != ENOENT) {
      problem = std::strerror(errno);
    }
    return false;
  }
  bool ok = fstat(fd.get(), &st) == 0;
  if (!ok) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
    ok = false;
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    problem = "larger than " + std::to_string(maxBytes / 1024) + " KiB";
    ok = false;
  } else {
    // The size from fstat fixes how much is read: bytes appended later are left out, and an empty
    // file succeeds without a read.
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = read(fd.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // End of file here means the file shrank since fstat; the shortfall is reported below.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done < text.size()) {
      problem = "cannot be read whole";
      ok = false;
    }
  }
  return ok;
}

void modificationTime(const struct stat& st, long long& seconds, long long& nanoseconds) {
#ifdef __APPLE__
  seconds = st.st_mtimespec.tv_sec;
  nanoseconds = st.st_mtimespec.tv_nsec;
#else
  seconds = st.st_mtim.tv_sec;
  nanoseconds = st.st_mtim.tv_nsec;
#endif
}

}  // namespace appgen
