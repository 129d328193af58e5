// The sysop's log: one line per caller's session, appended to a file, and to
// syslog when asked.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace appgen {

class SessionLog {
 public:
  SessionLog() = default;
  SessionLog(std::string path, bool syslog) : path_(std::move(path)), syslog_(syslog) {}

  // Appends `line` with the time (UTC) in front, in one write; a symbolic
  // link in the log's place is not followed. A log that cannot be written
  // (or none, with an empty path) gets the line on standard error instead.
  void write(std::string_view line) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool syslog_ = false;
};

// `text` quoted for a log line: inside double quotes, with quotes,
// backslashes and every byte outside printable ASCII written as \xNN.
std::string quotedForLog(std::string_view text);

}  // namespace appgen
