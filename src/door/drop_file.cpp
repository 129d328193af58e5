/*
 * Reads a drop file into memory up to a bound and turns its text into a DropFile, or into a
 * message saying what is wrong. The loader hands the text to the parser, which splits it into
 * lines, tells the format from the first one and takes each field from its fixed line. The lines
 * are views into that text, so it must outlive the parse, while the names kept in the result are
 * copies. The first check that fails ends the parse.
 */
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "console/runtime/unique_fd.h"

namespace appgen {

namespace {

// The lines of the text, CR LF or LF ended; false with `problem` set when a
// line is too long or holds a byte no drop file has.
bool splitLines(std::string_view text, std::vector<std::string_view>& lines, std::string& problem) {
  // A final newline adds no line, but a blank line in the middle counts, so later fields keep
  // their numbers: "a\n\nb\n" gives three lines.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxDropFileLine) {
      problem = "line " + std::to_string(lines.size() + 1) + " is longer than " +
                std::to_string(kMaxDropFileLine) + " characters";
      return false;
    }
    for (char c : line) {
      // Unsigned, so that bytes from 0x80 up, as in accented names, pass; as negative chars they
      // would compare below 0x20 and be refused.
      auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && b != '\t') || b == 0x7F) {
        problem = "line " + std::to_string(lines.size() + 1) + " holds binary data";
        return false;
      }
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole number from `least` to `most` on line `n` (from 1).
bool number(const std::vector<std::string_view>& lines, std::size_t n, int least, int most,
            int& value, std::string& problem) {
  std::string_view text = trimmed(lines[n - 1]);
  // from_chars skips no blanks, hence the trimming, and stops at the first odd character, hence
  // the check of `end`: "12a" is refused. Line `n` must exist, so callers check the line count
  // first.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
      value > most) {
    problem = "line " + std::to_string(n) + " is not a number from " + std::to_string(least) +
              " to " + std::to_string(most);
    return false;
  }
  return true;
}

bool number(const std::vector<std::string_view>& lines, std::size_t n, int most, int& value,
            std::string& problem) {
  return number(lines, n, 0, most, value, problem);
}

// DOOR.SYS begins with its port: "COM1:", or "COM0:" for a local caller; some
// BBSes leave the colon out.
bool isDoorSysPort(std::string_view line) {
  line = trimmed(line);
  if (!line.empty() && line.back() == ':') line.remove_suffix(1);
  // With the colon gone, four characters mean at least one digit: "COM1" passes, "COM:" does not.
  if (line.size() < 4 || (line[0] != 'C' && line[0] != 'c') || (line[1] != 'O' && line[1] != 'o') ||
      (line[2] != 'M' && line[2] != 'm')) {
    return false;
  }
  for (char c : line.substr(3)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<DropFile> parseDropFile(std::string_view text, std::string& problem) {
  if (text.size() > kMaxDropFileSize) {
    problem = "the drop file is larger than " + std::to_string(kMaxDropFileSize) + " bytes";
    return std::nullopt;
  }
  std::vector<std::string_view> lines;
  if (!splitLines(text, lines, problem)) return std::nullopt;
  DropFile drop;
  if (!lines.empty() && isDoorSysPort(lines[0])) {
    drop.format = DropFile::Format::DoorSys;
    if (lines.size() < 52) {
      problem = "DOOR.SYS has " + std::to_string(lines.size()) + " lines, not 52";
      return std::nullopt;
    }
    std::string_view port = trimmed(lines[0]).substr(3);
    // Any character but 0 and the colon makes it serial: "COM0:" gives 0, "COM10:" gives 1.
    drop.commType = port.find_first_not_of("0:") == std::string_view::npos ? 0 : 1;
    if (!number(lines, 4, 9999, drop.node, problem) ||
        !number(lines, 19, 99999, drop.minutesLeft, problem)) {
      return std::nullopt;
    }
    drop.realName = trimmed(lines[9]);
    drop.alias = trimmed(lines[35]);
    std::string_view graphics = trimmed(lines[19]);
    drop.ansi = graphics == "GR" || graphics == "gr";
  } else {
    drop.format = DropFile::Format::Door32;
    if (lines.size() < 11) {
      problem = "DOOR32.SYS has " + std::to_string(lines.size()) + " lines, not 11";
      return std::nullopt;
    }
    int emulation = 0;
    if (!number(lines, 1, 2, drop.commType, problem) ||
        !number(lines, 2, -1, 65535, drop.handle, problem) ||
        !number(lines, 9, 99999, drop.minutesLeft, problem) ||
        !number(lines, 10, 4, emulation, problem) || !number(lines, 11, 9999, drop.node, problem)) {
      return std::nullopt;
    }
    drop.realName = trimmed(lines[5]);
    drop.alias = trimmed(lines[6]);
    drop.ansi = emulation != 0;
  }
  // An empty alias must not get through: Inbox::admit takes it for a caller without identity and
  // skips the alias's lock.
  if (drop.alias.empty()) {
    problem = "the drop file names no alias";
    return std::nullopt;
  }
  return drop;
}

std::optional<DropFile> loadDropFile(const std::string& path, std::string& problem) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the fstat below then
  // refuses it.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // At most one buffer past the limit is held, 65536 + 4096 bytes.
    if (text.size() > kMaxDropFileSize) break;  // the parser says it is too large
  }
  return parseDropFile(text, problem);
}

}  // namespace appgen
