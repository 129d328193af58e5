// The sysop's log: one line per caller's session (and per command run after
// a save), appended to a file, and to syslog when asked.
//
// A line is the time, then fields `name=value` separated by one blank, a
// text that someone typed always quoted. Sysops parse these lines: a field
// may be added at the end, but none is ever renamed, removed or reordered.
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

}  // namespace appgen
