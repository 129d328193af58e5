#include "console/model/ansi_display.h"

#include <algorithm>

namespace appgen {

namespace {

constexpr std::uint8_t kCtrlZ = 26;

}  // namespace

void beginDisplayOutput(AnsiDisplay& display, Screen& screen, int row, int col) {
  display.screen = &screen;
  display.row = std::clamp(row, 1, kRows);
  display.col = std::clamp(col, 1, kColumns);
  display.stopped = false;
  display.parser.reset();
}

void feedDisplay(AnsiDisplay& display, std::string_view bytes) {
  if (display.stopped) return;
  auto end = bytes.find(static_cast<char>(kCtrlZ));
  if (end != std::string_view::npos) {
    bytes = bytes.substr(0, end);
    display.stopped = true;
  }
  display.parser.feed(bytes, display);
}

void AnsiDisplay::lineFeed() {
  if (row < kRows) {
    ++row;
  } else {
    scrollRows(*screen, 1, kRows, attr);
  }
}

void AnsiDisplay::print(std::uint8_t byte) {
  screen->at(row, col) = Cell{byte, attr};
  // Writing the last column wraps at once, as the DOS console does.
  if (col < kColumns) {
    ++col;
  } else {
    col = 1;
    lineFeed();
  }
}

void AnsiDisplay::execute(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      col = 1;
      break;
    case '\n':
      lineFeed();
      break;
    case '\b':
      if (col > 1) --col;
      break;
    case 0x07:
      ++bells;
      break;
    default:
      print(byte);  // every other control byte shows its glyph
      break;
  }
}

void AnsiDisplay::csiDispatch(const CsiSequence& seq) {
  if (seq.privateMarker != 0 || seq.intermediate != 0) return;  // not the DOS driver's
  switch (seq.final) {
    case 'H':  // CUP - Cursor Position
    case 'f':  // HVP - Horizontal and Vertical Position
      row = std::clamp(seq.param(0, 1), 1, kRows);
      col = std::clamp(seq.param(1, 1), 1, kColumns);
      break;
    case 'A':  // CUU - Cursor Up
      row = std::max(1, row - std::max(1, seq.param(0, 1)));
      break;
    case 'B':  // CUD - Cursor Down
      row = std::min(kRows, row + std::max(1, seq.param(0, 1)));
      break;
    case 'C':  // CUF - Cursor Forward
      col = std::min(kColumns, col + std::max(1, seq.param(0, 1)));
      break;
    case 'D':  // CUB - Cursor Backward
      col = std::max(1, col - std::max(1, seq.param(0, 1)));
      break;
    case 'J':  // ED - Erase in Display: every form clears all and homes
      clearCells(*screen, attr);
      row = 1;
      col = 1;
      break;
    case 'K':  // EL - Erase in Line, to its end
      eraseToEndOfRow(*screen, row, col, attr);
      break;
    case 's':  // SCP - Save Cursor Position
      savedRow = row;
      savedCol = col;
      break;
    case 'u':  // RCP - Restore Cursor Position
      row = savedRow;
      col = savedCol;
      break;
    case 'm':  // SGR - Select Graphic Rendition
      selectGraphicRendition(seq);
      break;
    default:
      break;  // unknown sequences are dropped
  }
}

void AnsiDisplay::selectGraphicRendition(const CsiSequence& seq) {
  int count = std::max(seq.paramCount, 1);
  for (int i = 0; i < count; ++i) {
    int p = seq.param(i, 0);
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    bool bright = (attr & 0x08) != 0, blink = (attr & 0x80) != 0;
    if (p == 0) {
      fg = 7, bg = 0, bright = false, blink = false;
    } else if (p == 1) {
      bright = true;
    } else if (p == 5) {
      blink = true;
    } else if (p == 7) {
      std::swap(fg, bg);  // reverse video
    } else if (p == 8) {
      fg = bg;  // concealed
    } else if (p >= 30 && p <= 37) {
      fg = pcColourOfSgr(p - 30);
    } else if (p >= 40 && p <= 47) {
      bg = pcColourOfSgr(p - 40);
    } else {
      continue;  // others are not the DOS driver's
    }
    attr = makeAttribute(fg | (bright ? 0x08 : 0), bg, blink);
  }
}

}  // namespace appgen
