// The drop file a BBS writes for a door: DOOR32.SYS (11 lines) or DOOR.SYS
// (52 lines), told apart by their content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appgen {

struct DropFile {
  enum class Format { Door32, DoorSys };
  Format format = Format::Door32;
  int commType = 0;   // 0 local, 1 serial, 2 telnet (a socket)
  int handle = -1;    // the comm or socket handle: -1 (or 0) when there is none
  std::string alias;  // the caller's handle, never empty
  std::string realName;
  int minutesLeft = 0;
  bool ansi = true;  // the caller's terminal understands ANSI
  int node = 0;
};

inline constexpr std::size_t kMaxDropFileSize = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxDropFileLine = 255;

// The drop file in `text`, or nothing with what is wrong in `problem`:
// missing or over-long lines, binary data, a number that is not one, or no
// alias. Nothing of the text is trusted beyond these checks.
std::optional<DropFile> parseDropFile(std::string_view text, std::string& problem);

// The drop file at `path`, read with a bound and parsed; nothing with the
// reason in `problem` when it cannot be read (or is not a regular file) or
// does not parse.
std::optional<DropFile> loadDropFile(const std::string& path, std::string& problem);

}  // namespace appgen
