// The drop-file reader on arbitrary bytes. Invariants: it never crashes, and
// what it accepts has an alias of 1 to 255 bytes with no control byte, and
// numbers in their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  std::string problem;
  auto drop = parseDropFile(std::string_view(reinterpret_cast<const char*>(data), size), problem);
  if (!drop) {
    if (problem.empty()) std::abort();  // every refusal says why
    return 0;
  }
  if (drop->alias.empty() || drop->alias.size() > kMaxDropFileLine) std::abort();
  for (unsigned char c : drop->alias + drop->realName) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();
  }
  if (drop->commType < 0 || drop->commType > 2 || drop->minutesLeft < 0 || drop->node < 0) {
    std::abort();
  }
  return 0;
}
