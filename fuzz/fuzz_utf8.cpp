// Typed UTF-8 to code page 437: every byte it gives stands for exactly the
// bytes it came from, and is never a control byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/model/cp437.h"
#include "console/model/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  while (!bytes.empty()) {
    auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead == 0x1B || lead < 0x80) {  // not UTF-8's part: skip it
      bytes.remove_prefix(1);
      continue;
    }
    Decoded d = decodeKey(bytes, true, true);
    if (d.length == 0 || d.length > bytes.size()) std::abort();
    if (d.kind == Decoded::Kind::Press) {
      if (d.key.code < 0x80) std::abort();
      std::string back;
      appendUtf8(back, kCp437ToUnicode[d.key.code]);
      if (back != bytes.substr(0, d.length)) std::abort();  // round trip
    }
    bytes.remove_prefix(d.length);
  }
  // The reverse table agrees with the forward one for any code point.
  if (size >= 3) {
    char32_t cp =
        (static_cast<char32_t>(data[0]) << 16 | static_cast<char32_t>(data[1]) << 8 | data[2]) %
        0x110000;
    if (auto b = cp437FromUnicode(cp)) {
      if (kCp437ToUnicode[*b] != cp || *b < 0x20 || *b == 0x7F) std::abort();
    }
  }
  return 0;
}
