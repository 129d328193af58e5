// The staff's verdicts on one application, kept beside it as
// INBOX/<folder>/<kind>.review: a small text file, one verdict a line, the
// last that still matches the application standing and the earlier ones
// kept as its history. The application's own file is never changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

struct Verdict {
  ReviewState state = ReviewState::New;
  std::string note;  // one line, code page 437
  std::string who;
  std::string when;  // ISO 8601, local time with its offset
  FileVersion version;
};

// The largest review file read: some thousands of verdicts.
inline constexpr std::size_t kMaxReviewFile = std::size_t{1} << 20;

// The review file's name for an application's file name: "artist.review".
std::string reviewFileName(std::string_view applicationFile);

// The verdicts of a review file's text, oldest first; lines that are not
// verdicts (a comment, a hand's mistake) are passed over.
std::vector<Verdict> parseReviews(std::string_view text);

// One verdict as its line, with the line end.
std::string verdictLine(const Verdict& verdict);

// The state of the saved file `version`: the last verdict given on exactly
// that version, or New (never judged, or saved again since).
ReviewState currentState(const std::vector<Verdict>& verdicts, const FileVersion& version,
                         const Verdict** standing = nullptr);

// Adds `verdict` to the review file of `applicationFile` in the open folder
// `folder`: with the folder locked against other reviewers, the file is read
// again, the line added, and the whole written by temporary name and renamed
// into place. The verdicts as they now stand go into `all`. False with the
// reason in `problem`.
bool keepVerdict(int folder, std::string_view applicationFile, const Verdict& verdict,
                 std::vector<Verdict>& all, std::string& problem);

// Who gives a verdict: SUDO_USER where set, else the login name.
std::string reviewerName();

// The time now as ISO 8601 with its offset, local time.
std::string isoTimeNow();
// A file time the same way.
std::string isoTime(std::int64_t seconds);
// A time in local time, as strftime's `format` says.
std::string localTime(std::int64_t seconds, const char* format);

}  // namespace appgen
