/*
 * Keeps verdicts as lines of text and finds the one that applies to an application file as it is
 * now. standingVerdict takes the file's size and modification time, readReviews loads the review
 * file beside it, parseReviews keeps the lines that parse, and currentState picks the last one for
 * that version. verdictLine writes the form the parser reads, so the two must change together.
 * Comments and lines that do not parse are skipped, so text rebuilt from parsed verdicts lacks
 * them.
 */
#include "inbox/review_file.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/runtime/small_file.h"
#include "inbox/layout.h"
#include "inbox/quoting.h"

namespace appgen {

namespace {

// Each position is the numeric value of a ReviewState, as the functions below cast between the
// two; a renamed state would make lines already written fail to parse.
constexpr std::array<std::string_view, 4> kStateNames = {"new", "held", "accepted", "declined"};

bool takeWord(std::string_view& line, std::string_view& word) {
  std::size_t end = line.find(' ');
  word = line.substr(0, end);
  // The space stays at the front of `line`, so the caller can check for it and drop it.
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return !word.empty();
}

bool takeNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would otherwise fail a
  // good number.
  errno = 0;
  long long n = std::strtoll(copy.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n < 0) return false;
  value = n;
  return true;
}

// A line as verdictLine writes it.
bool parseVerdict(std::string_view line, Verdict& v) {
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
    // Quoted values may hold spaces, so these fields are taken before takeWord, which would cut
    // them at the first one.
    if (line.starts_with("by=") || line.starts_with("note=")) {
      bool by = line.starts_with("by=");
      line.remove_prefix(by ? 3 : 5);
      if (!takeQuotedText(line, by ? v.who : v.note)) return false;
      (by ? named : noted) = true;
      continue;
    }
    // Not among the fields required at the end: a line without it still parses.
    if (line.starts_with("account=")) {
      line.remove_prefix(8);
      if (!takeQuotedText(line, v.account)) return false;
      continue;
    }
    // An unknown field without spaces is passed over, but two spaces in a row give an empty word
    // and fail the line.
    if (!takeWord(line, field)) return false;
    if (field.starts_with("size=")) {
      sized = takeNumber(field.substr(5), v.version.size);
    } else if (field.starts_with("mtime=")) {
      std::string_view time = field.substr(6);
      // The part after the dot is read as a whole number of nanoseconds, not as a fraction:
      // "12.000000005" is 12 s and 5 ns, and "12.5" means the same.
      std::size_t dot = time.find('.');
      timed = dot != std::string_view::npos && takeNumber(time.substr(0, dot), v.version.seconds) &&
              takeNumber(time.substr(dot + 1), v.version.nanoseconds);
    }
  }
  // Text right after a closing quote, as in by="x"y, ends the loop with `line` not empty and so
  // fails here.
  return line.empty() && sized && timed && noted && named;
}

}  // namespace

std::string_view stateName(ReviewState state) {
  return kStateNames[static_cast<std::size_t>(state)];
}

bool stateFromName(std::string_view name, ReviewState& state) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) {
      state = static_cast<ReviewState>(i);
      return true;
    }
  }
  return false;
}

FileVersion versionOf(const struct stat& st) {
  long long seconds = 0, nanoseconds = 0;
  modificationTime(st, seconds, nanoseconds);
  return FileVersion{static_cast<std::int64_t>(st.st_size), seconds, nanoseconds};
}

std::vector<Verdict> parseReviews(std::string_view text) {
  std::vector<Verdict> verdicts;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // New for each line, since parseVerdict may fill part of it before it fails.
    Verdict v;
    if (!line.starts_with('#') && parseVerdict(line, v)) verdicts.push_back(std::move(v));
  }
  return verdicts;
}

std::string verdictLine(const Verdict& v) {
  // Room enough: three numbers of up to 20 characters, 14 of fixed text and the end make 75.
  char version[96];
  std::snprintf(version, sizeof version, " size=%lld mtime=%lld.%09lld",
                static_cast<long long>(v.version.size), static_cast<long long>(v.version.seconds),
                static_cast<long long>(v.version.nanoseconds));
  // `when` goes in unquoted, so it must be a non-empty word of printable ASCII without spaces, or
  // the line will not be read back.
  return v.when + " " + std::string(stateName(v.state)) + version + " by=" + quoteText(v.who) +
         " note=" + quoteText(v.note) + " account=" + quoteText(v.account) + "\n";
}

std::string reviewsText(const std::vector<Verdict>& verdicts) {
  std::string text = kReviewHeader;
  for (const Verdict& v : verdicts) text += verdictLine(v);
  return text;
}

bool readReviews(int folder, std::string_view applicationFile, std::vector<Verdict>& verdicts,
                 std::string& problem) {
  std::string name = reviewFileName(applicationFile), text;
  struct stat st {};
  verdicts.clear();
  if (!readSmallFileAt(folder, name, kMaxReviewFile, text, st, problem)) {
    if (problem.empty()) return true;  // no verdicts yet
    problem = name + ": " + problem;
    return false;
  }
  verdicts = parseReviews(text);
  return true;
}

bool standingVerdict(int folder, std::string_view applicationFile, std::optional<Verdict>& verdict,
                     std::string& problem) {
  verdict.reset();
  std::string name(applicationFile);
  struct stat st {};
  // A link is looked at itself, not followed, so it fails the regular-file test below. A missing
  // file is no error: it gives true and no verdict.
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    problem = name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = name + ": not a regular file";
    return false;
  }
  std::vector<Verdict> verdicts;
  if (!readReviews(folder, applicationFile, verdicts, problem)) return false;
  const Verdict* standing = nullptr;
  currentState(verdicts, versionOf(st), &standing);
  // Copied, since `standing` points into the local vector.
  if (standing != nullptr) verdict = *standing;
  return true;
}

ReviewState currentState(const std::vector<Verdict>& verdicts, const FileVersion& version,
                         const Verdict** standing) {
  // From the back, so that the later of two verdicts on one version wins: held, then accepted,
  // gives accepted. A file grown from 900 to 950 bytes matches neither and is new again.
  // `*standing` points into `verdicts` and holds only while that vector is unchanged.
  for (auto it = verdicts.rbegin(); it != verdicts.rend(); ++it) {
    if (it->version == version) {
      if (standing != nullptr) *standing = &*it;
      return it->state;
    }
  }
  if (standing != nullptr) *standing = nullptr;
  return ReviewState::New;
}

}  // namespace appgen
