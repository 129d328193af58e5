// Times as the staff read them: in local time, with its offset.
#pragma once

#include <cstdint>
#include <string>

namespace appgen {

// The time now as ISO 8601 with its offset, local time.
std::string isoTimeNow();
// A file time the same way.
std::string isoTime(std::int64_t seconds);
// A time in local time, as strftime's `format` says.
std::string localTime(std::int64_t seconds, const char* format);

}  // namespace appgen
