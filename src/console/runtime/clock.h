// The one clock the program times things by: milliseconds on the monotonic
// clock, for the Escape delay, the interpreter's waits and the time limits.
#pragma once

#include <cstdint>

namespace appgen {

std::int64_t monotonicMs();

}  // namespace appgen
