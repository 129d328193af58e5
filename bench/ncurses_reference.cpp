// The yardstick for the side-by-side benchmark: the same cells drawn by
// ncurses instead of our own terminal layer.
//
//   appgen_ncurses_reference              the whole program (title, menu, forms)
//                                         with ncurses as its console host,
//                                         every cell handed to curses each frame
//   appgen_ncurses_reference --changed    the same, handing curses only the
//                                         cells that changed since the last frame
//   appgen_ncurses_reference --cells FILE the least an ncurses program can do:
//                                         draw 80x25 cells (4,000 bytes of
//                                         glyph and attribute) and wait for a key
//
// Built only for the benchmark, never installed.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "app/program.h"
#include "console/model/cp437.h"
#include "console/model/screen.h"
#include "console/runtime/console.h"
#include "console/runtime/console_host.h"
#include "console/runtime/errors.h"

namespace {

using namespace appgen;

// One colour pair for each foreground and background, as on the PC; the
// colours are numbered as terminfo's setaf numbers them.
short pairOf(Attribute attr) {
  return static_cast<short>(1 + foregroundOf(attr) + 16 * backgroundOf(attr));
}

void startCurses() {
  std::setlocale(LC_ALL, "");
  // The program's own Escape delay, so that only drawing differs; set so,
  // not by set_escdelay, for older ncurses too.
  setenv("ESCDELAY", "50", 1);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  start_color();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      short sgrFg = static_cast<short>((fg & 8) | kPcToSgr[fg & 7]);
      if (COLORS < 16) sgrFg &= 7;
      init_pair(static_cast<short>(1 + fg + 16 * bg), sgrFg, static_cast<short>(kPcToSgr[bg]));
    }
  }
}

void drawCell(int row, int col, const Cell& cell) {
  wchar_t text[2] = {static_cast<wchar_t>(kCp437ToUnicode[cell.glyph]), 0};
  if (cell.glyph == 0 || cell.glyph == 0xFF) text[0] = L' ';
  attr_t attrs = blinkOf(cell.attr) ? A_BLINK : A_NORMAL;
  if (COLORS < 16 && foregroundOf(cell.attr) >= 8) attrs |= A_BOLD;
  cchar_t c;
  setcchar(&c, text, attrs, pairOf(cell.attr), nullptr);
  mvadd_wch(row - 1, col - 1, &c);
}

void drawScreen(const Screen& screen) {
  for (int row = 1; row <= kRows && row <= LINES; ++row) {
    for (int col = 1; col <= kColumns && col <= COLS; ++col)
      drawCell(row, col, screen.at(row, col));
  }
}

class CursesHost : public ConsoleHost {
 public:
  explicit CursesHost(bool changedOnly) : changedOnly_(changedOnly) {}

  void present(const FrameSource& frame) override {
    if (changedOnly_) {
      drawChanges(*frame.screen);
    } else {
      drawScreen(*frame.screen);
    }
    curs_set(frame.cursorShown ? 1 : 0);
    if (frame.cursorShown) move(frame.cursorRow - 1, std::min(frame.cursorCol, kColumns) - 1);
    if (bell_) beep();
    bell_ = false;
    refresh();
  }

  std::optional<Key> readKey() override {
    nodelay(stdscr, FALSE);
    for (;;) {
      int ch = getch();
      if (ch == ERR) continue;
      if (std::optional<Key> key = keyOf(ch)) return key;
    }
  }

  std::size_t takeKeys(Key* out, std::size_t max) override {
    nodelay(stdscr, TRUE);
    std::size_t taken = 0;
    while (taken < max) {
      int ch = getch();
      if (ch == ERR) break;
      if (std::optional<Key> key = keyOf(ch)) out[taken++] = *key;
    }
    return taken;
  }

  void beep() override { bell_ = true; }
  void discardTypeAhead() override { flushinp(); }
  bool interactive() const override { return true; }
  void checkInterrupts() override {}

 private:
  bool bell_ = false;
  bool changedOnly_;
  bool drawnOnce_ = false;
  Screen drawn_;  // what curses was last given

  void drawChanges(const Screen& screen) {
    for (int row = 1; row <= kRows && row <= LINES; ++row) {
      for (int col = 1; col <= kColumns && col <= COLS; ++col) {
        const Cell& cell = screen.at(row, col);
        if (drawnOnce_ && cell == drawn_.at(row, col)) continue;
        drawCell(row, col, cell);
        drawn_.at(row, col) = cell;
      }
    }
    drawnOnce_ = true;
  }

  static std::optional<Key> keyOf(int ch) {
    switch (ch) {
      case KEY_UP:
        return extendedKey(scan::kUp);
      case KEY_DOWN:
        return extendedKey(scan::kDown);
      case KEY_LEFT:
        return extendedKey(scan::kLeft);
      case KEY_RIGHT:
        return extendedKey(scan::kRight);
      case KEY_HOME:
        return extendedKey(scan::kHome);
      case KEY_END:
        return extendedKey(scan::kEnd);
      case KEY_IC:
        return extendedKey(scan::kIns);
      case KEY_DC:
        return extendedKey(scan::kDel);
      case KEY_BACKSPACE:
      case 127:
        return charKey(8);
      case '\n':
        return charKey(13);
      default:
        if (ch > 0 && ch < 256) return charKey(static_cast<std::uint8_t>(ch));
        return std::nullopt;
    }
  }
};

int drawCells(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  unsigned char bytes[2 * kCellCount];
  if (!file || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
    std::perror(path);
    return 1;
  }
  std::fclose(file);
  Screen screen;
  for (std::size_t i = 0; i < kCellCount; ++i)
    screen.cells[i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  startCurses();
  curs_set(0);
  drawScreen(screen);
  refresh();
  getch();
  endwin();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--cells") return drawCells(argv[2]);
  bool changedOnly = argc == 2 && std::string(argv[1]) == "--changed";
  if (argc != 1 && !changedOnly) {
    std::fprintf(stderr, "usage: appgen_ncurses_reference [--changed | --cells FILE]\n");
    return 2;
  }
  startCurses();
  CursesHost host(changedOnly);
  resetConsole(&host);
  int status = 0;
  try {
    runProgram();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const ProgramError& error) {
    status = static_cast<int>(error.code);
  }
  endwin();
  return status;
}
