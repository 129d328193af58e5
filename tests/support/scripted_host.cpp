/*
 * Plays a queue of keys to the program in place of a keyboard: typed text joins the back, reads
 * take from the front, and a blocking read of an empty queue throws, so that a run ends instead of
 * hanging.
 */
#include "support/scripted_host.h"

#include <poll.h>

namespace appgen::testing {

void ScriptedHost::present(const FrameSource& frame) {
  ++presents;
  if (renderer) {
    std::string bytes;
    renderFrame(*renderer, frame, bytes);
    frames.push_back(bytes);
  }
}

std::optional<Key> ScriptedHost::readKey() {
  if (onRead) onRead();
  if (script.empty()) throw OutOfKeys();
  Key key = script.front();
  script.pop_front();
  return key;
}

std::size_t ScriptedHost::takeKeys(Key* out, std::size_t max) {
  if (onRead) onRead();
  if (!typedAhead) return 0;
  std::size_t taken = 0;
  for (; taken < max && !script.empty(); ++taken) {
    out[taken] = script.front();
    script.pop_front();
  }
  return taken;
}

bool ScriptedHost::waitForKeyOr(int fd, int) {
  if (fd >= 0) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    // The zero timeout makes this a look, not a wait: the caller's own timeout goes unused and no
    // run is slowed.
    if (poll(&p, 1, 0) > 0) return true;
  }
  if (script.empty()) throw OutOfKeys();
  return false;
}

void ScriptedHost::type(std::string_view text) {
  for (char ch : text) script.push_back(charKey(static_cast<std::uint8_t>(ch)));
}

}  // namespace appgen::testing
