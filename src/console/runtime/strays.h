// What a process leaves behind when it starts something that outlives its
// own parent. On Linux a process can ask to be a subreaper: then every
// orphan among its descendants, even one that left its process group and
// session (by setsid), comes back to it as a child, and can be ended. On
// macOS there is no such thing, and such a process stays out of reach.
#pragma once

#include <sys/types.h>

#include <vector>

namespace appgen {

// This process's own children, as Linux lists them; none elsewhere.
std::vector<pid_t> ownChildren();

// Whether orphans among this process's descendants come back to it (Linux
// only; elsewhere it does nothing).
void beSubreaper(bool on);

// Ends every child of this process with SIGKILL, and reaps it; what they
// started comes back and goes the same way. The number ended.
int endOwnChildren();

}  // namespace appgen
