#include "applications/application_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <filesystem>
#include <functional>

#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "support/kvr_kinds.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;
using testing::countEntries;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

#if defined(__linux__)
// A slow disk for the kill test, in the test alone: while set, every write()
// of this process goes out 16 bytes at a time with a pause before each. The
// program's calls to write() are linked to this one in the test binary.
std::atomic<unsigned> gSlowWriteUs{0};
// A folder whose file system has no inode left, for the test of that: new
// files fail there with ENOSPC, and its file system says so; the current
// directory's does not.
std::atomic<int> gNoInodesIn{-1};
#else
unsigned gSlowWriteUs = 0;  // no slow disk here: the kill test is weaker
#endif

ApplicationRecord sampleRecord() {
  ApplicationRecord record;
  std::copy(testing::kSampleAnswers.begin(), testing::kSampleAnswers.end(), record.answers.begin());
  return record;
}

constexpr std::pair<ApplicationKind, const char*> kKinds[] = {
    {testing::kArtist, "artist.app"},         {testing::kWriter, "writer.app"},
    {testing::kDistributionSite, "dist.app"}, {testing::kCoder, "coder.app"},
    {testing::kCourier, "courier.app"},
};

TEST(ApplicationFile, EachKindMatchesItsFixture) {
  TempDir dir;
  for (auto [kind, name] : kKinds) {
    writeApplicationFile(kind, sampleRecord());
    EXPECT_EQ(readFile(name), readFile(fs::path(APPGEN_FIXTURES) / name)) << name;
  }
  EXPECT_EQ(countEntries(), 5);  // five files side by side, nothing else
}

TEST(ApplicationFile, EmptyAndLongestAnswers) {
  ApplicationRecord record;
  record.answers[10] = std::string(255, 'L');
  std::string text = applicationFileText(testing::kCoder, record);
  EXPECT_NE(text.find("\r\nHandle                  : \r\n"), std::string::npos);
  std::string longLine = "Other Affiliations      : " + std::string(255, 'L') + "\r\n";
  EXPECT_EQ(longLine.size(), 281u + 2u);
  EXPECT_TRUE(text.ends_with(longLine));
}

TEST(ApplicationFile, SameKindTwiceKeepsTheSecond) {
  TempDir dir;
  ApplicationRecord first = sampleRecord();
  first.answers[0] = std::string(200, 'x');  // longer than what replaces it
  writeApplicationFile(testing::kWriter, first);
  writeApplicationFile(testing::kWriter, sampleRecord());
  EXPECT_EQ(readFile("writer.app"), applicationFileText(testing::kWriter, sampleRecord()));
  EXPECT_EQ(countEntries(), 1);
}

// Runs `save` in a child process (for process-wide limits and another user)
// and expects it to end with the error `code`.
void expectProgramError(ErrorCode code, const std::function<void()>& save) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      save();
      _exit(0);
    } catch (const ProgramError& e) {
      _exit(static_cast<int>(e.code));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the save died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(code));
}

struct SaveFailureCase {
  const char* name;
  ErrorCode code;
  std::function<void()> prepare;  // in the test's directory, before the save
  std::function<void()> limit;    // in the child, just before the save
  std::function<void()> check;    // afterwards: what must be left
};

// Every failing save reports its error, leaves the old file exactly as it
// was and leaves no temporary file behind.
TEST(ApplicationFile, FailingSaves) {
  const SaveFailureCase cases[] = {
      {"a full disk", ErrorCode::DiskFull, [] { writeFile("artist.app", "the old application"); },
       [] {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit {
           100, 100
         };
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         EXPECT_EQ(readFile("artist.app"), "the old application");
         EXPECT_EQ(countEntries(), 1);
       }},
      {"a read-only file", ErrorCode::PathFileAccessError,
       [] {
         writeFile("artist.app", "protected");
         chmod("artist.app", 0444);
       },
       [] {},
       [] {
         EXPECT_EQ(readFile("artist.app"), "protected");
         EXPECT_EQ(countEntries(), 1);
       }},
      {"a directory of that name", ErrorCode::PathFileAccessError,
       [] { fs::create_directory("artist.app"); }, [] {},
       [] {
         EXPECT_TRUE(fs::is_directory("artist.app"));
         EXPECT_EQ(countEntries(), 1);
       }},
      {"an unwritable directory", ErrorCode::PermissionDenied, [] {},
       [] {
         // Root passes every permission check, so the save runs as nobody.
         if (geteuid() == 0) {
           if (chown(".", 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
             _exit(99);
           }
         }
         chmod(".", 0555);
       },
       [] { EXPECT_EQ(countEntries(), 0); }},
  };
  for (const SaveFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare();
    expectProgramError(c.code, [&] {
      c.limit();
      writeApplicationFile(testing::kArtist, sampleRecord());
    });
    c.check();
  }
}

#if defined(__linux__)
// A caller's folder (an open folder, as door and telnet mode save into) with
// no inode left says "Too many files", by that folder's file system, not by
// the current directory's.
TEST(ApplicationFile, NoInodeLeftInTheFoldersFileSystemIsTooManyFiles) {
  TempDir dir;
  fs::create_directory("inbox");
  int folder = open("inbox", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  setApplicationFolder([folder](const ApplicationRecord&) { return folder; });
  gNoInodesIn = folder;
  try {
    writeApplicationFile(testing::kArtist, sampleRecord());
    ADD_FAILURE() << "the save did not fail";
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.code, ErrorCode::TooManyFiles);
  }
  gNoInodesIn = -1;
  setApplicationFolder({});
  close(folder);
}
#endif

TEST(ApplicationFile, SymbolicLinkIsReplacedNotFollowed) {
  TempDir dir;
  writeFile("target", "must stay");
  fs::create_symlink("target", "artist.app");
  writeApplicationFile(testing::kArtist, sampleRecord());
  EXPECT_EQ(readFile("target"), "must stay");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("artist.app")));
  EXPECT_EQ(readFile("artist.app"), applicationFileText(testing::kArtist, sampleRecord()));
}

TEST(ApplicationFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  writeFile("coder.app", "old");
  chmod("coder.app", 0640);
  writeApplicationFile(testing::kCoder, sampleRecord());
  struct stat st {};
  ASSERT_EQ(stat("coder.app", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Caught: the mode bits were copied verbatim, setuid and all, and from
// another user's file too.
TEST(ApplicationFile, ReplacementModes) {
  struct ModeCase {
    mode_t old;
    bool ours;
    mode_t replaced;
  };
  const ModeCase cases[] = {
      {0100640, true, 0640}, {0104755, true, 0755},  {0102775, true, 0775},  {0101777, true, 0777},
      {0107777, true, 0777}, {0100666, false, 0664}, {0104777, false, 0775}, {0100600, false, 0600},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(replacementMode(c.old, c.ours), c.replaced) << std::oct << c.old << " " << c.ours;
  }
  TempDir dir;
  writeFile("coder.app", "old");
  ASSERT_EQ(chmod("coder.app", 06755), 0);
  writeApplicationFile(testing::kCoder, sampleRecord());
  struct stat st {};
  ASSERT_EQ(stat("coder.app", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// The logo file is removed at the end only while the program's own del has
// not run, and only if the file of that name is still the one it saved.
TEST(ApplicationFile, HeldFileIsRemovedOnlyIfStillOurs) {
  TempDir dir;
  writeFile("kvr.dat", "ours");
  holdForDeletion("kvr.dat");
  removeHeldFile();
  EXPECT_FALSE(fs::exists("kvr.dat"));

  writeFile("kvr.dat", "ours");
  holdForDeletion("kvr.dat");
  fs::remove("kvr.dat");
  writeFile("other.dat", "another instance's");
  fs::rename("other.dat", "kvr.dat");  // the same name, another file
  removeHeldFile();
  EXPECT_EQ(readFile("kvr.dat"), "another instance's");

  holdForDeletion("kvr.dat");
  releaseHeldFile();  // our del ran: whatever is there now is not ours to remove
  removeHeldFile();
  EXPECT_TRUE(fs::exists("kvr.dat"));
}

TEST(ApplicationFile, StaleTemporariesAndNothingElseAreRemoved) {
  TempDir dir;
  writeFile(".appgen-writer.app.a1b2c3.tmp", "a killed save");
  writeFile(".appgen-coder.app.d4e5f6.tmp", "a save in progress");
  int busy = open(".appgen-coder.app.d4e5f6.tmp", O_RDONLY);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  writeFile("target", "keep");
  fs::create_symlink("target", ".appgen-link.tmp");
  fs::create_directory(".appgen-dir.tmp");
  writeFile(".appgen-.tmp", "too short to be ours");
  writeFile("writer.app.tmp", "not the pattern");
  writeFile(".appgen-writer.app.zzzzzz", "no suffix");
  removeStaleTemporaries();
  close(busy);
  EXPECT_FALSE(fs::exists(".appgen-writer.app.a1b2c3.tmp"));
  for (const char* kept : {".appgen-coder.app.d4e5f6.tmp", "target", ".appgen-dir.tmp",
                           ".appgen-.tmp", "writer.app.tmp", ".appgen-writer.app.zzzzzz"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(".appgen-link.tmp"));
}

TEST(ApplicationFile, FatalStopAbandonsAnOpenFile) {
  TempDir dir;
  writeFile("dist.app", "earlier");
  createOutputFile("dist.app");
  writeLine("half of a new one");
  EXPECT_TRUE(outputFileOpen());
  abandonOpenFile();
  EXPECT_FALSE(outputFileOpen());
  EXPECT_EQ(readFile("dist.app"), "earlier");
  EXPECT_EQ(countEntries(), 1);
}

TEST(ApplicationFile, KillDuringASaveLeavesTheOldOrTheNewFileWhole) {
  TempDir dir;
  ApplicationRecord oldRecord = sampleRecord();
  oldRecord.answers[0] = "the old one";
  writeApplicationFile(testing::kWriter, oldRecord);
  const std::string oldText = readFile("writer.app");
  const std::string newText = applicationFileText(testing::kWriter, sampleRecord());
  std::srand(12345);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      // About 30 ms per save: 16 bytes every millisecond.
      gSlowWriteUs = 1000;
      for (;;) {
        writeApplicationFile(testing::kWriter, sampleRecord());
        writeApplicationFile(testing::kWriter, oldRecord);
      }
    }
    usleep(static_cast<useconds_t>(std::rand() % 60000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::string now = readFile("writer.app");
    ASSERT_TRUE(now == oldText || now == newText) << "a torn file after round " << round;
    (now == oldText ? sawOld : sawNew)++;
    // A kill may leave its temporary file, unlocked now; the next start
    // removes it, and nothing else.
    removeStaleTemporaries();
    ASSERT_EQ(countEntries(), 1) << "a temporary file survived, round " << round;
  }
  EXPECT_GT(sawOld + sawNew, 0);
}

}  // namespace
}  // namespace appgen

#if defined(__linux__)
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  if (unsigned us = appgen::gSlowWriteUs.load()) {
    usleep(us);
    count = count < 16 ? count : 16;
  }
  return syscall(SYS_write, fd, buffer, count);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if ((flags & O_CREAT) && folder == appgen::gNoInodesIn.load()) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

extern "C" int fstatvfs(int fd, struct statvfs* fs) {
  using Real = int (*)(int, struct statvfs*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstatvfs"));
  int got = real(fd, fs);
  if (got == 0 && fd == appgen::gNoInodesIn.load()) {
    fs->f_files = 1000;
    fs->f_ffree = 0;
  }
  return got;
}
#endif
