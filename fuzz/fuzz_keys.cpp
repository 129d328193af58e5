// The key decoder on arbitrary bytes with any split between reads, any
// timing, any Escape delay and any keyboard dialect. Invariants:
// - bytes cut anywhere, with pauses shorter than the delay, give exactly the
//   keys of the same bytes arriving at once;
// - with any pauses it always makes progress, its buffer stays bounded, and
//   what it gives are well-formed keys;
// - a pause as long as the delay leaves it empty, waiting for nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/model/keys.h"

namespace {

using appgen::Key;
using appgen::KeyDecoder;
using appgen::KeyDialect;

// The dialect the input's first byte names: its encoding, what 0x7F is,
// and whether ESC may be a Meta prefix.
KeyDialect dialectOf(std::uint8_t flags) {
  KeyDialect dialect;
  dialect.typed = static_cast<KeyDialect::Typed>(flags % 3);
  dialect.rubout = static_cast<KeyDialect::Rubout>((flags / 3) % 3);
  dialect.metaPrefix = (flags / 9) % 2 == 0;
  return dialect;
}

// A little generator driven by the input's first bytes.
struct Cuts {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }
};

// Takes every key there is. With `runs`, printable runs of any length are
// taken in one go now and then, as the terminal does for a paste.
void drain(KeyDecoder& decoder, std::int64_t now, std::vector<Key>& keys, Cuts* runs = nullptr) {
  for (;;) {
    if (runs && runs->next() % 2) {
      std::string_view run = decoder.takePrintableRun(runs->next() % 8);
      for (char ch : run) {
        auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x20 || b >= 0x7F) std::abort();  // only what is its own key
        keys.push_back(appgen::charKey(b));
      }
      if (!run.empty()) continue;
    }
    auto key = decoder.next(now);
    if (!key) return;
    if (key->code == 0 && key->scan == 0) std::abort();  // NUL is never a key
    keys.push_back(*key);
  }
}

// Feeds `bytes` in pieces; `longPauses` allows pauses past the delay.
std::vector<Key> decodeInPieces(std::string_view bytes, const KeyDialect& dialect, int delay,
                                std::uint32_t seed, bool longPauses) {
  KeyDecoder decoder(true, delay);
  decoder.setDialect(dialect);
  Cuts cuts{seed};
  std::vector<Key> keys;
  std::int64_t now = 1000;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t piece = 1 + cuts.next() % 9;
    std::string_view part = bytes.substr(at, piece);
    at += part.size();
    decoder.feed(part, now);
    if (cuts.next() % 2) {  // the caller may ask now, or only after the next read
      drain(decoder, now, keys, &cuts);
      // Unfinished input is bounded: a longer sequence is cut off and swallowed.
      if (decoder.pendingSize() > KeyDecoder::kMaxSequence) std::abort();
    }
    std::uint32_t pause = cuts.next();
    if (longPauses) {
      now += pause % 4 == 0 ? delay + pause % 100 : pause % 3;
    } else if (delay > 0) {
      now += pause % static_cast<std::uint32_t>(delay);
    }
  }
  // A pause as long as the delay settles everything.
  now += delay;
  drain(decoder, now, keys, &cuts);
  if (decoder.pendingSize() != 0 || decoder.deadline()) std::abort();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  KeyDialect dialect = dialectOf(data[0]);
  int delay = data[1] % 120;
  std::uint32_t seed =
      static_cast<std::uint32_t>(data[2]) | (static_cast<std::uint32_t>(data[3]) << 8);
  std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);

  std::vector<Key> whole;
  {
    // All at once: one piece, no pause.
    KeyDecoder decoder(true, delay);
    decoder.setDialect(dialect);
    std::vector<Key> keys;
    decoder.feed(bytes, 1000);
    drain(decoder, 1000, keys);
    drain(decoder, 1000 + delay, keys);
    if (decoder.pendingSize() != 0 || decoder.deadline()) std::abort();
    whole = keys;
  }
  if (delay > 0 && decodeInPieces(bytes, dialect, delay, seed, false) != whole) std::abort();
  decodeInPieces(bytes, dialect, delay, seed, true);
  return 0;
}
