/*
 * Stamps a line with the UTC time and appends it to the log, opened anew for each line, then sends
 * it unstamped to syslog if asked. The quoting keeps a text from ending its own field or line.
 */
#include "door/session_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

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
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, entry.data(), entry.size());
    close(fd);
  }
  if (syslog_) {
    // syslog's %s needs a terminating null, which a string_view may lack.
    std::string text(line);
    openlog("appgen", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", text.c_str());
    closelog();
  }
}

std::string quotedForLog(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, or 0xE9 could be sign-extended and print as FFFFFFE9, not E9.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace appgen
