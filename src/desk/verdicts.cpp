#include "desk/verdicts.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "inbox/folder_lock.h"
#include "inbox/layout.h"

namespace appgen {

bool keepVerdict(int folder, std::string_view applicationFile, const Verdict& verdict,
                 std::vector<Verdict>& all, std::string& problem) {
  // Another desk holds the lock for a moment; anything longer is given up,
  // and a signal meanwhile ends the desk as in any other wait.
  FolderLock lock(folder, kVerdictLockWaitMs, pauseFor);
  if (lock.busy()) {
    problem = "the application is busy; try again";
    return false;
  }
  if (!lock.locked()) {
    problem = std::string("cannot lock the caller's folder: ") + std::strerror(lock.error());
    return false;
  }
  sweepVerdictLeftovers(folder);
  if (!readReviews(folder, applicationFile, all, problem)) return false;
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
    return false;
  }
  forceFileMode(0);
  return true;
}

void sweepVerdictLeftovers(int folder) {
  removeStaleTemporaries(folder, kReviewSuffix);
}

std::string reviewerName() {
  if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0') return sudo;
  if (const char* login = getlogin(); login != nullptr && *login != '\0') return login;
  if (const struct passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return std::to_string(getuid());
}

}  // namespace appgen
