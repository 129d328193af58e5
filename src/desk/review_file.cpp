/*
 * Keeps the verdicts on an application as lines of text and works out which one stands.
 * parseReviews and verdictLine are the two directions of one format, so a change to one needs the
 * same change in the other. keepVerdict locks the folder, reads the file, adds a verdict and
 * writes the whole again. A verdict carries the size and time of the file it judged, and
 * currentState matches on these, so a file saved again counts as new. The time and reviewer name
 * functions supply the other parts of a verdict.
 */
#include "desk/review_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "console/runtime/small_file.h"
#include "door/session_log.h"

namespace appgen {

namespace {

// In the order of ReviewState, whose values index this array; a new state needs its name at the
// same place.
constexpr std::array<std::string_view, 4> kStateNames = {"new", "held", "accepted", "declined"};
// The leading '#' makes parseReviews pass over it; reviewsText puts it back at each writing.
constexpr char kHeader[] =
    "# appgen verdicts, oldest first: the last one on the saved file stands\n";

// The text of a quoted value ("..." with \xNN for what is not plain ASCII),
// taken from the front of `line`; false when it is not one.
bool takeQuoted(std::string_view& line, std::string& text) {
  // On success `line` is left just after the closing quote; on failure it is unchanged, though
  // `text` may be partly filled.
  if (line.empty() || line.front() != '"') return false;
  text.clear();
  std::size_t i = 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    // The escape needs its x and two digits within the line. For \x41 the byte is 0x41, an 'A',
    // and i moves three on, to the last digit, before the loop steps past it.
    if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
    char hex[3] = {line[i + 2], line[i + 3], 0};
    char* end = nullptr;
    long byte = std::strtol(hex, &end, 16);
    if (end != hex + 2) return false;
    text += static_cast<char>(byte);
    i += 3;
  }
  if (i >= line.size()) return false;
  line.remove_prefix(i + 1);
  return true;
}

// Leaves the space at the front of `line`, where parseVerdict looks for it: "held size=5" gives
// "held" and leaves " size=5". Two spaces together give an empty word, which fails.
bool takeWord(std::string_view& line, std::string_view& word) {
  std::size_t end = line.find(' ');
  word = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return !word.empty();
}

bool takeNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  // strtoll needs a terminated string, which a view does not promise. Base 10 is fixed so that
  // leading zeros do not mean octal: "000000005" is 5.
  std::string copy(text);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would refuse a good
  // number.
  errno = 0;
  long long n = std::strtoll(copy.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n < 0) return false;
  value = n;
  return true;
}

// A line as verdictLine writes it.
bool parseVerdict(std::string_view line, Verdict& v) {
  // After the time and state the fields may come in any order, and an unknown one-word field is
  // skipped. All four known fields must be there, or the line is refused.
  std::string_view when, state, field;
  if (!takeWord(line, when) || !line.starts_with(' ')) return false;
  // A time is plain ASCII: nothing else is taken from a hand-edited file.
  for (char c : when) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  line.remove_prefix(1);
  if (!takeWord(line, state) || !stateFromName(state, v.state)) return false;
  v.when = std::string(when);
  bool sized = false, timed = false, noted = false, named = false;
  while (line.starts_with(' ')) {
    line.remove_prefix(1);
    // Quoted values are taken before takeWord is tried, because they may hold spaces.
    if (line.starts_with("by=") || line.starts_with("note=")) {
      bool by = line.starts_with("by=");
      line.remove_prefix(by ? 3 : 5);
      if (!takeQuoted(line, by ? v.who : v.note)) return false;
      (by ? named : noted) = true;
      continue;
    }
    if (!takeWord(line, field)) return false;
    if (field.starts_with("size=")) {
      sized = takeNumber(field.substr(5), v.version.size);
    } else if (field.starts_with("mtime=")) {
      std::string_view time = field.substr(6);
      std::size_t dot = time.find('.');
      timed = dot != std::string_view::npos && takeNumber(time.substr(0, dot), v.version.seconds) &&
              takeNumber(time.substr(dot + 1), v.version.nanoseconds);
    }
  }
  // Text left over, such as a letter straight after a closing quote, ends the loop and fails here.
  return line.empty() && sized && timed && noted && named;
}

std::string reviewsText(const std::vector<Verdict>& verdicts) {
  std::string text = kHeader;
  for (const Verdict& v : verdicts) text += verdictLine(v);
  return text;
}

// Holds an exclusive lock on an open folder while it lives.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    // A signal can interrupt the wait for the lock; only that error is tried again. Nothing
    // follows that changes errno, so keepVerdict can report it. The lock is advisory and holds off
    // only those who also call flock.
    for (;;) {
      locked_ = flock(fd_, LOCK_EX) == 0;
      if (locked_ || errno != EINTR) break;
    }
  }
  ~FolderLock() {
    if (locked_) flock(fd_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace

std::string_view stateName(ReviewState state) {
  return kStateNames[static_cast<std::size_t>(state)];
}

// The match is exact, case included; `state` is untouched when no name fits.
bool stateFromName(std::string_view name, ReviewState& state) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) {
      state = static_cast<ReviewState>(i);
      return true;
    }
  }
  return false;
}

std::string reviewFileName(std::string_view applicationFile) {
  std::string_view stem = applicationFile;
  if (stem.ends_with(".app")) stem.remove_suffix(4);
  return std::string(stem) + ".review";
}

std::vector<Verdict> parseReviews(std::string_view text) {
  std::vector<Verdict> verdicts;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A fresh Verdict for each line, so that nothing from a refused line carries over to the next.
    Verdict v;
    if (!line.starts_with('#') && parseVerdict(line, v)) verdicts.push_back(std::move(v));
  }
  return verdicts;
}

std::string verdictLine(const Verdict& v) {
  char version[96];
  // Nine digits make the nanoseconds a true decimal fraction: 100 s and 5 ns is 100.000000005. The
  // buffer is ample: three numbers of at most 20 characters, 14 of text and the end mark make 75.
  std::snprintf(version, sizeof version, " size=%lld mtime=%lld.%09lld",
                static_cast<long long>(v.version.size), static_cast<long long>(v.version.seconds),
                static_cast<long long>(v.version.nanoseconds));
  return v.when + " " + std::string(stateName(v.state)) + version + " by=" + quotedForLog(v.who) +
         " note=" + quotedForLog(v.note) + "\n";
}

ReviewState currentState(const std::vector<Verdict>& verdicts, const FileVersion& version,
                         const Verdict** standing) {
  // Goes from the newest back, so of "held" then "accepted" on the same version, "accepted"
  // stands.
  for (auto it = verdicts.rbegin(); it != verdicts.rend(); ++it) {
    if (it->version == version) {
      if (standing != nullptr) *standing = &*it;
      return it->state;
    }
  }
  if (standing != nullptr) *standing = nullptr;
  return ReviewState::New;
}

bool keepVerdict(int folder, std::string_view applicationFile, const Verdict& verdict,
                 std::vector<Verdict>& all, std::string& problem) {
  // Locked before the read: otherwise two reviewers could read the same list, and the second to
  // write would drop the first one's verdict. The folder is locked, not the file, as the file is
  // replaced at each writing.
  FolderLock lock(folder);
  if (!lock.locked()) {
    problem = std::string("cannot lock the caller's folder: ") + std::strerror(errno);
    return false;
  }
  std::string name = reviewFileName(applicationFile), text;
  struct stat st {};
  // False with no problem given means there is no review file yet, and the list starts empty.
  if (!readSmallFileAt(folder, name, kMaxReviewFile, text, st, problem) && !problem.empty()) {
    problem = name + ": " + problem;
    return false;
  }
  all = parseReviews(text);
  all.push_back(verdict);
  try {
    createOutputFileIn(folder, name);
    writeText(reviewsText(all), false);
    closeFile();
  } catch (const ProgramError& error) {
    abandonOpenFile();
    problem = "cannot keep the verdict in " + name + ": " + errorMessage(error.code);
    return false;
  }
  return true;
}

std::string reviewerName() {
  // Under sudo the user id is no longer the reviewer's own, so this comes first. getlogin can fail
  // without a terminal; the password entry and then the bare number are the last resorts.
  if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0') return sudo;
  if (const char* login = getlogin(); login != nullptr && *login != '\0') return login;
  if (const struct passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return std::to_string(getuid());
}

std::string localTime(std::int64_t seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  // strftime returns 0 when the result does not fit in 64 bytes, which gives an empty string.
  std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

// The format must hold no space, since parseVerdict ends the time at the first one. An offset of
// +0100 becomes +01:00; the length check covers an empty time.
std::string isoTime(std::int64_t seconds) {
  // %z gives +hhmm; ISO 8601's extended form wants +hh:mm.
  std::string iso = localTime(seconds, "%Y-%m-%dT%H:%M:%S%z");
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
}

std::string isoTimeNow() {
  return isoTime(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace appgen
