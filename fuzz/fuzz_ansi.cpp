// The ANSI display on arbitrary output, split into arbitrary pieces: the
// cursor never leaves the 80x25 screen and nothing is fatal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/model/ansi_display.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  if (size == 0) return 0;
  static Screen screen;
  AnsiDisplay display;
  beginDisplayOutput(display, screen, 1 + data[0] % 25, 1 + data[0] % 80);
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte also chooses how the output is cut into pieces.
  std::size_t piece = 1 + data[0] % 17;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    feedDisplay(display, bytes.substr(at, piece));
    bool inside = display.row >= 1 && display.row <= kRows && display.col >= 1 &&
                  display.col <= kColumns && display.savedRow >= 1 && display.savedRow <= kRows &&
                  display.savedCol >= 1 && display.savedCol <= kColumns;
    if (!inside) std::abort();
  }
  return 0;
}
