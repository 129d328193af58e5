#include "support/scripted_host.h"

namespace appgen::testing {

void ScriptedHost::present(const FrameSource& frame) {
  ++presents;
  if (renderer) {
    std::string bytes;
    renderFrame(*renderer, frame, bytes);
    frames.push_back(bytes);
  }
}

std::optional<Key> ScriptedHost::readKey(bool wait) {
  if (onRead) onRead();
  if (!wait && !typedAhead) return std::nullopt;
  if (script.empty()) {
    if (wait) throw OutOfKeys();
    return std::nullopt;
  }
  Key key = script.front();
  script.pop_front();
  return key;
}

void ScriptedHost::type(std::string_view text) {
  for (char ch : text) script.push_back(charKey(static_cast<std::uint8_t>(ch)));
}

}  // namespace appgen::testing
