#include "desk/verdicts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "inbox/folder_lock.h"
#include "inbox/layout.h"

namespace appgen {

KeepOutcome keepVerdict(int folder, std::string_view applicationFile, const Verdict& verdict,
                        const std::vector<Verdict>& shown, std::vector<Verdict>& all,
                        std::string& problem) {
  // Another desk holds the lock for a moment; anything longer is given up,
  // and a signal meanwhile ends the desk as in any other wait.
  FolderLock lock(folder, kVerdictLockWaitMs, pauseFor);
  if (lock.busy()) {
    problem = "the application is busy; try again";
    return KeepOutcome::Failed;
  }
  if (!lock.locked()) {
    problem = std::string("cannot lock the caller's folder: ") + std::strerror(lock.error());
    return KeepOutcome::Failed;
  }
  sweepVerdictLeftovers(folder);
  // Only on what was shown: the file as it was, with the verdicts it had.
  struct stat st {};
  std::string file(applicationFile);
  if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    problem = file + " is gone";
    return KeepOutcome::Failed;
  }
  if (!(versionOf(st) == verdict.version)) {
    problem = "saved again since shown";
    return KeepOutcome::Changed;
  }
  if (!readReviews(folder, applicationFile, all, problem)) return KeepOutcome::Failed;
  if (all != shown) {
    // Another desk's verdict, most likely: named, so that it is seen.
    problem = "its verdicts changed since shown";
    if (all.size() > shown.size()) {
      const Verdict& last = all.back();
      problem = std::string(stateName(last.state)) + " by " + last.who + " at " +
                last.when.substr(0, 16) + " since shown";
    }
    return KeepOutcome::Changed;
  }
  all.push_back(verdict);
  std::string name = reviewFileName(applicationFile);
  // A failure here is the inbox's, not the desk's screen's: it is said on
  // the desk, and the desk goes on.
  // Private, as the callers' files are: the notes are the staff's.
  forceFileMode(0600);
  try {
    createOutputFileIn(folder, name);
    writeText(reviewsText(all), false);
    closeFile();
  } catch (const ProgramError& error) {
    abandonOpenFile();
    forceFileMode(0);
    problem = "cannot keep the verdict in " + name + ": " + errorMessage(error.code);
    return KeepOutcome::Failed;
  }
  forceFileMode(0);
  return KeepOutcome::Kept;
}

void sweepVerdictLeftovers(int folder) {
  removeStaleTemporaries(folder, kReviewSuffix);
}

namespace {

std::string accountName(uid_t uid) {
  if (const struct passwd* pw = getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

}  // namespace

std::string reviewerNameFrom(const char* sudoUser, const char* sudoUid, uid_t realUid) {
  if (sudoUser != nullptr && *sudoUser != '\0' && sudoUid != nullptr && *sudoUid != '\0') {
    char* end = nullptr;
    errno = 0;
    unsigned long long uid = std::strtoull(sudoUid, &end, 10);
    const struct passwd* pw = getpwnam(sudoUser);
    if (errno == 0 && *end == '\0' && std::isdigit(static_cast<unsigned char>(*sudoUid)) &&
        pw != nullptr && static_cast<unsigned long long>(pw->pw_uid) == uid) {
      return sudoUser;
    }
  }
  return accountName(realUid);
}

std::string reviewerName() {
  return reviewerNameFrom(std::getenv("SUDO_USER"), std::getenv("SUDO_UID"), getuid());
}

std::string writingAccount() {
  return accountName(geteuid());
}

}  // namespace appgen
