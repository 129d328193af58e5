// The telnet filter on arbitrary bytes from a peer. Invariants: the data
// never holds more bytes than came in; cut anywhere, the bytes give the same
// data, answers and window size; the answers stay bounded however many
// commands come (each option is refused once at most).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/model/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TelnetFilter whole;
  std::string wholeData;
  whole.feed(bytes, wholeData);
  TelnetFilter pieces;
  std::string pieceData;
  std::size_t step = 1 + data[0] % 7;
  for (std::size_t at = 0; at < bytes.size(); at += step)
    pieces.feed(bytes.substr(at, step), pieceData);
  if (wholeData.size() > bytes.size()) std::abort();
  if (wholeData != pieceData) std::abort();
  std::string replies = whole.takeReplies();
  if (replies != pieces.takeReplies()) std::abort();
  if (replies.size() > 3 * 512) std::abort();
  if (whole.takeWindowSize() != pieces.takeWindowSize()) std::abort();
  std::string escaped = telnetEscape(wholeData);
  // What we send, read back by a peer's filter, is exactly what we meant.
  TelnetFilter peer;
  std::string back;
  peer.feed(escaped, back);
  if (back != wholeData) std::abort();
  return 0;
}
