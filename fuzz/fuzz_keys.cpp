// The key decoder on arbitrary bytes with any split between reads and any
// timing: it always makes progress, its buffer stays bounded, and what it
// gives are well-formed keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  if (size < 2) return 0;
  KeyDecoder decoder((data[0] & 1) != 0, 50);
  std::int64_t now = 0;
  std::size_t at = 2;
  std::uint8_t cuts = data[1];
  bool beep = false;
  while (at < size) {
    std::size_t piece = 1 + (cuts & 7);
    cuts = static_cast<std::uint8_t>(cuts * 37 + 11);
    std::string_view bytes(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
    at += bytes.size();
    decoder.feed(bytes, now);
    now += cuts % 3 == 0 ? 60 : 1;  // sometimes a pause longer than the ESC delay
    while (auto key = decoder.next(now, beep)) {
      if (key->code == 0 && key->scan == 0) std::abort();  // NUL is never a key
    }
    if (decoder.pendingSize() > KeyDecoder::kMaxSequence) std::abort();
  }
  // Once settled, everything has been decoded.
  now += 1000;
  while (decoder.next(now, beep)) {
  }
  if (decoder.pendingSize() != 0 || decoder.deadline()) std::abort();
  return 0;
}
