// Field input driven by an arbitrary stream of keys: the answer is at most
// 255 bytes and holds no control byte, the cursor stays on the screen, and
// the answer rules never fail.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/field.h"
#include "support/scripted_host.h"

namespace {

using namespace appgen;

using testing::OutOfKeys;
using testing::ScriptedHost;

bool acceptable(const std::string& answer) {
  if (answer.size() > kMaxFieldLength) return false;
  for (unsigned char c : answer) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static ScriptedHost host;
  if (!host.onRead) {
    host.onRead = [] {
      const Console& c = console();
      if (c.row < 1 || c.row > kRows || c.col < 1 || c.col > kColumns + 1) std::abort();
    };
  }
  resetConsole(&host);
  host.script.clear();
  // Typed ahead, keys come in batches and a full field skips what it refuses;
  // one at a time, the cursor is checked before every key.
  host.typedAhead = (data[0] / 25) % 2 == 0;
  // Bytes from 0xF0 up make an extended key with the next byte as its scan
  // code; the rest are character keys as the decoder gives them.
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] >= 0xF0 && i + 1 < size) {
      host.script.push_back(extendedKey(data[++i]));
    } else if (data[i] != 0) {
      host.script.push_back(charKey(data[i]));
    }
  }
  try {
    moveCursor(1 + data[0] % 25, 1 + data[1] % 80);
    for (;;) {
      std::string answer = readField("Prompt : ");
      if (!acceptable(answer)) std::abort();
    }
  } catch (const OutOfKeys&) {
  } catch (const ProgramError& e) {
    if (e.code != ErrorCode::Break) std::abort();  // Ctrl-C is the only way out
  }
  // The parsing alone, on the raw bytes as a line.
  std::string line(reinterpret_cast<const char*>(data),
                   std::min<std::size_t>(size, kMaxFieldLength));
  if (auto answer = parseAnswer(line)) {
    if (answer->size() > line.size()) std::abort();
  }
  return 0;
}
