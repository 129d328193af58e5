#include "inbox/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/runtime/unique_fd.h"

namespace appgen {

namespace {

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

void SessionLog::write(std::string_view line) const {
  std::string entry = timestamp() + " " + std::string(line) + "\n";
  bool written = false;
  int error = ENOENT;
  if (!path_.empty()) {
    // Never through a link, never waiting (a FIFO in its place would wait for
    // a reader for ever), and nothing but a regular file.
    UniqueFd fd(open(path_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0600));
    error = errno;
    struct stat st {};
    if (fd && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
      fd.reset();
      error = EINVAL;
    }
    if (fd) {
      ssize_t n = ::write(fd.get(), entry.data(), entry.size());
      error = n < 0 ? errno : ENOSPC;
      written = n == static_cast<ssize_t>(entry.size());
      if (!fd.close() && written) {
        error = errno;
        written = false;
      }
    }
  }
  if (!written) {
    // The sysop still hears of it, on standard error.
    std::string said =
        "appgen: " +
        (path_.empty() ? std::string("no log")
                       : "cannot write the log " + path_ + " (" + std::strerror(error) + ")") +
        ": " + std::string(line) + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, said.data(), said.size());
  }
  if (syslog_) {
    std::string text(line);
    openlog("appgen", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", text.c_str());
    closelog();
  }
}

}  // namespace appgen
