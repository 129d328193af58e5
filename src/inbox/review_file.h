// The staff's verdicts on one application, kept beside it as
// INBOX/<folder>/<kind>.review: a small text file, one verdict a line, the
// last that still matches the application standing and the earlier ones
// kept as its history. The application's own file is never changed. Only
// the desk writes these files; both sides read them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appgen {

enum class ReviewState { New, Held, Accepted, Declined };

// "new", "held", "accepted", "declined".
std::string_view stateName(ReviewState state);
bool stateFromName(std::string_view name, ReviewState& state);

// Which saved file a verdict was given on: its size and modification time.
struct FileVersion {
  std::int64_t size = -1;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of a file as fstat gave it.
FileVersion versionOf(const struct stat& st);

struct Verdict {
  ReviewState state = ReviewState::New;
  std::string note;  // one line, code page 437
  std::string who;   // who judged, as the desk was told: named, not proved
  std::string when;  // ISO 8601, local time with its offset
  FileVersion version;
  std::string account;  // the account that wrote it; empty in lines from before it was kept
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The largest review file read: some thousands of verdicts.
inline constexpr std::size_t kMaxReviewFile = std::size_t{1} << 20;

// The first line of every review file written.
inline constexpr char kReviewHeader[] =
    "# appgen verdicts, oldest first: the last one on the saved file stands\n";

// The verdicts of a review file's text, oldest first; lines that are not
// verdicts (a comment, a hand's mistake) are passed over.
std::vector<Verdict> parseReviews(std::string_view text);

// One verdict as its line, with the line end.
std::string verdictLine(const Verdict& verdict);

// A whole review file's text: the header, then a line each.
std::string reviewsText(const std::vector<Verdict>& verdicts);

// The verdicts on `applicationFile` in the open folder `folder`: none when
// it has no review file. False with the reason in `problem` when the file
// is there but cannot be read (a link, too large).
bool readReviews(int folder, std::string_view applicationFile, std::vector<Verdict>& verdicts,
                 std::string& problem);

// The state of the saved file `version`: the last verdict given on exactly
// that version, or New (never judged, or saved again since).
ReviewState currentState(const std::vector<Verdict>& verdicts, const FileVersion& version,
                         const Verdict** standing = nullptr);

// The verdict that stands on `applicationFile` in the open folder `folder`,
// as it is saved now; nothing when none does (never judged, saved again
// since, or no such file). False with the reason in `problem` when the
// application or its review file is there but cannot be read.
bool standingVerdict(int folder, std::string_view applicationFile, std::optional<Verdict>& verdict,
                     std::string& problem);

// An application of a caller's folder and the verdict that stands on it, as
// a caller may be told it: never the note.
struct StandingVerdict {
  std::string fileName;  // "artist.app"
  std::int64_t savedSeconds = 0;
  ReviewState state = ReviewState::New;
};

}  // namespace appgen
