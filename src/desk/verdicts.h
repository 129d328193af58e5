// A verdict kept: the one thing the desk writes into an inbox, beside the
// application it judges, and who gives it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "inbox/review_file.h"

namespace appgen {

// How long a verdict waits for a caller's folder that another holds.
inline constexpr int kVerdictLockWaitMs = 5000;

// Adds `verdict` to the review file of `applicationFile` in the open folder
// `folder`, but only on what was shown: the file as it was (the verdict's
// version) with the verdicts `shown`. With the folder locked against other
// reviewers, the file is looked at and the review file read again; then the
// line is added, and the whole written by temporary name and renamed into
// place. The verdicts as they now stand go into `all`. Changed, with what
// changed in `problem` ("saved again since shown", "held by X at T
// since shown"), when it was not what was shown; Failed with the
// reason: "the application is busy; try again" when the lock was held
// elsewhere for kVerdictLockWaitMs. A shutdown signal during that wait ends
// the program, with nothing written.
enum class KeepOutcome { Kept, Changed, Failed };
KeepOutcome keepVerdict(int folder, std::string_view applicationFile, const Verdict& verdict,
                        const std::vector<Verdict>& shown, std::vector<Verdict>& all,
                        std::string& problem);

// Removes what a desk killed while keeping a verdict left in `folder`: the
// review files' temporaries that no desk holds locked. Nothing else.
void sweepVerdictLeftovers(int folder);

// Who gives a verdict, as the desk is told: SUDO_USER when it names an
// account whose id is SUDO_UID (as sudo sets them), else the name of the
// real user. Anyone can set both, so this names who judged; it does not
// prove it.
std::string reviewerName();
// The same from the variables given and the real user's id.
std::string reviewerNameFrom(const char* sudoUser, const char* sudoUid, uid_t realUid);

// The account that writes the verdict: the effective user's name.
std::string writingAccount();

}  // namespace appgen
