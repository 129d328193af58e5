/*
 * Turns seconds since the epoch into text in the machine's time zone. isoTimeNow() feeds the clock
 * to isoTime(), which reshapes what localTime() formats.
 */
#include "desk/local_time.h"

#include <ctime>

namespace appgen {

std::string localTime(std::int64_t seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  // strftime gives 0 when the text outgrows the buffer, so the result is then empty.
  std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

std::string isoTime(std::int64_t seconds) {
  // %z gives +hhmm; ISO 8601's extended form wants +hh:mm.
  std::string iso = localTime(seconds, "%Y-%m-%dT%H:%M:%S%z");
  if (iso.size() < 5) return iso;
  // The last two digits are the offset's minutes: +0530 becomes +05:30.
  std::size_t minutes = iso.size() - 2;
  return iso.substr(0, minutes) + ":" + iso.substr(minutes);
}

std::string isoTimeNow() {
  return isoTime(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace appgen
