// Verdicts: their lines read back as written, the one that stands follows
// the saved file, and reviewers at once lose none.
#include "inbox/review_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "desk/local_time.h"
#include "desk/verdicts.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

Verdict verdict(ReviewState state, std::string note, FileVersion version) {
  return Verdict{state,   std::move(note), "staff \"one\"", "2026-12-24T10:00:00+01:00",
                 version, "door"};
}

TEST(ReviewFile, LinesReadBackAsWritten) {
  FileVersion version{1234, 1766500000, 123456789};
  Verdict tricky = verdict(ReviewState::Declined, "no \"ANSI\", \\ \xB0 \x1b[2J", version);
  std::string text = "# a comment\n" + verdictLine(tricky) + "garbage line\n" +
                     "2026\x1b[2J held size=1 mtime=1.2 by=\"x\" note=\"\"\n" +
                     verdictLine(verdict(ReviewState::Held, "", version)) +
                     // as the desk wrote them before it kept the account
                     "2026-12-24T10:00:00+01:00 accepted size=1 mtime=1.2 by=\"x\" note=\"\"\n";
  std::vector<Verdict> read = parseReviews(text);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].state, ReviewState::Declined);
  EXPECT_EQ(read[0].note, tricky.note);
  EXPECT_EQ(read[0].who, tricky.who);
  EXPECT_EQ(read[0].when, tricky.when);
  EXPECT_EQ(read[0].version, version);
  EXPECT_EQ(read[0].account, "door");
  EXPECT_EQ(read[1].state, ReviewState::Held);
  EXPECT_EQ(read[2].state, ReviewState::Accepted);
  EXPECT_EQ(read[2].account, "");
  // Nothing of a note can break its line or reach a terminal that shows the file.
  EXPECT_EQ(verdictLine(tricky).find_first_of("\x1b\r"), std::string::npos);
}

TEST(ReviewFile, TheLastVerdictOnTheSavedFileStands) {
  // The two versions differ in their last number alone, so a comparison that left it out would
  // take the second save for the first.
  FileVersion first{100, 50, 1}, second{100, 50, 2};
  std::vector<Verdict> verdicts = {verdict(ReviewState::Held, "", first),
                                   verdict(ReviewState::Accepted, "ok", first)};
  const Verdict* standing = nullptr;
  EXPECT_EQ(currentState(verdicts, first, &standing), ReviewState::Accepted);
  ASSERT_NE(standing, nullptr);
  EXPECT_EQ(standing->note, "ok");
  // The pointer still holds the verdict found above; the call has to set it back to null when none
  // applies to this version.
  EXPECT_EQ(currentState(verdicts, second, &standing), ReviewState::New) << "saved again";
  EXPECT_EQ(standing, nullptr);
  EXPECT_EQ(currentState({}, first), ReviewState::New);
}

// SUDO_USER is taken only as sudo sets it, beside SUDO_UID; otherwise the
// real user is named. (Either can be set by anyone: a name, not a proof.)
TEST(ReviewFile, TheReviewerIsSudosUserOnlyWithItsOwnId) {
  struct Case {
    const char* user;
    const char* uid;
    const char* named;
  };
  const Case cases[] = {
      {"root", "0", "root"},           {"root", "65534", "nobody"}, {"nobody", "65534", "nobody"},
      {"no-such-user", "0", "nobody"}, {"root", "", "nobody"},      {"root", nullptr, "nobody"},
      {nullptr, "0", "nobody"},        {"", "0", "nobody"},         {"root", "0x0", "nobody"},
      {"root", "-0", "nobody"},        {"root", " 0", "nobody"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reviewerNameFrom(c.user, c.uid, 65534), c.named)
        << (c.user ? c.user : "(unset)") << " " << (c.uid ? c.uid : "(unset)");
  }
}

// Two reviewers at once, each giving many verdicts: every one is kept,
// whole, and each reviewer's in its order.
// The version of the application `name` in `dir`.
FileVersion versionIn(const std::filesystem::path& dir, const char* name) {
  struct stat st {};
  stat((dir / name).c_str(), &st);
  return versionOf(st);
}

// Two reviewers at once, each giving many verdicts on what it last read:
// each one that the other's came before is asked again, and in the end every
// one is kept, whole, and each reviewer's in its order.
TEST(ReviewFile, ReviewersAtOnceLoseNoVerdict) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "artist.app", "the answers\r\n");
  FileVersion version = versionIn(dir.path(), "artist.app");
  constexpr int kEach = 40;
  pid_t children[2];
  for (int r = 0; r < 2; ++r) {
    if ((children[r] = fork()) == 0) {
      int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      for (int i = 0; i < kEach; ++i) {
        Verdict v =
            verdict(ReviewState::Held, std::to_string(r) + ":" + std::to_string(i), version);
        for (KeepOutcome kept = KeepOutcome::Changed; kept == KeepOutcome::Changed;) {
          std::vector<Verdict> shown, all;
          std::string problem;
          if (!readReviews(folder, "artist.app", shown, problem)) _exit(1);
          kept = keepVerdict(folder, "artist.app", v, shown, all, problem);
          if (kept == KeepOutcome::Failed) _exit(1);
        }
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<Verdict> kept = parseReviews(testing::readFile(dir.path() / "artist.review"));
  ASSERT_EQ(kept.size(), 2u * kEach);
  int next[2] = {0, 0};
  for (const Verdict& v : kept) {
    int r = v.note[0] - '0';
    EXPECT_EQ(v.note, std::to_string(r) + ":" + std::to_string(next[r]++));
  }
}

TEST(ReviewFile, AVerdictNeverFollowsALink) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "target", "precious\n");
  std::filesystem::create_symlink(dir.path() / "target", dir.path() / "artist.review");
  testing::writeFile(dir.path() / "artist.app", "the answers\r\n");
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<Verdict> all;
  std::string problem;
  EXPECT_EQ(keepVerdict(folder, "artist.app",
                        verdict(ReviewState::Held, "", versionIn(dir.path(), "artist.app")), {},
                        all, problem),
            KeepOutcome::Failed);
  EXPECT_NE(problem.find("a link"), std::string::npos) << problem;
  EXPECT_EQ(testing::readFile(dir.path() / "target"), "precious\n");
  close(folder);
}

// A verdict is kept only on what was shown: not on a file saved again since,
// nor over a verdict given since, which is named.
TEST(ReviewFile, AVerdictIsKeptOnlyOnWhatWasShown) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "artist.app", "the answers\r\n");
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  FileVersion shownFile = versionIn(dir.path(), "artist.app");
  std::vector<Verdict> all;
  std::string problem;
  // Another desk's verdict, kept after this one's screen was drawn.
  Verdict other = verdict(ReviewState::Held, "ask first", shownFile);
  other.who = "bob";
  ASSERT_EQ(keepVerdict(folder, "artist.app", other, {}, all, problem), KeepOutcome::Kept);
  EXPECT_EQ(keepVerdict(folder, "artist.app", verdict(ReviewState::Accepted, "ok", shownFile), {},
                        all, problem),
            KeepOutcome::Changed);
  EXPECT_EQ(problem, "held by bob at 2026-12-24T10:00 since shown");
  EXPECT_EQ(all, std::vector<Verdict>{other}) << "what stands now";
  // Saved again by the caller since.
  testing::writeFile(dir.path() / "artist.app", "new answers, a new size\r\n");
  EXPECT_EQ(keepVerdict(folder, "artist.app", verdict(ReviewState::Accepted, "ok", shownFile),
                        {other}, all, problem),
            KeepOutcome::Changed);
  EXPECT_EQ(problem, "saved again since shown");
  EXPECT_EQ(parseReviews(testing::readFile(dir.path() / "artist.review")),
            std::vector<Verdict>{other})
      << "nothing written";
  close(folder);
}

// What either side reads of one application: the verdict that stands on
// the file as it is saved now.
TEST(ReviewFile, TheStandingVerdictIsOnTheFileAsSavedNow) {
  testing::TempDir dir;
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::optional<Verdict> standing;
  std::string problem;
  EXPECT_TRUE(standingVerdict(folder, "artist.app", standing, problem)) << "no such application";
  EXPECT_FALSE(standing);
  testing::writeFile(dir.path() / "artist.app", "the answers\r\n");
  EXPECT_TRUE(standingVerdict(folder, "artist.app", standing, problem)) << "never judged";
  EXPECT_FALSE(standing);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "artist.app").c_str(), &st), 0);
  std::vector<Verdict> all;
  ASSERT_EQ(keepVerdict(folder, "artist.app",
                        verdict(ReviewState::Accepted, "welcome", versionOf(st)), {}, all, problem),
            KeepOutcome::Kept)
      << problem;
  ASSERT_TRUE(standingVerdict(folder, "artist.app", standing, problem)) << problem;
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->state, ReviewState::Accepted);
  EXPECT_EQ(standing->note, "welcome");
  // Saved again by the caller: nothing stands until it is judged again.
  testing::writeFile(dir.path() / "artist.app", "new answers, a new size\r\n");
  EXPECT_TRUE(standingVerdict(folder, "artist.app", standing, problem));
  EXPECT_FALSE(standing);
  // A review file that is a link is not read through.
  std::filesystem::remove(dir.path() / "artist.review");
  std::filesystem::create_symlink("/etc/passwd", dir.path() / "artist.review");
  EXPECT_FALSE(standingVerdict(folder, "artist.app", standing, problem));
  EXPECT_NE(problem.find("a link"), std::string::npos) << problem;
  close(folder);
}

TEST(ReviewFile, TimesCarryTheirOffset) {
  std::string iso = isoTime(1766500000);
  // Nineteen characters of date and time and six of offset make 25, as in
  // 2025-12-23T14:26:40+00:00. Only the shape is checked, since the offset depends on the
  // machine's time zone.
  ASSERT_EQ(iso.size(), 25u) << iso;
  EXPECT_EQ(iso[10], 'T');
  EXPECT_TRUE(iso[19] == '+' || iso[19] == '-') << iso;
  EXPECT_EQ(iso[22], ':') << iso;
}

}  // namespace
}  // namespace appgen
