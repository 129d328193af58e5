// The renderer against a small terminal written here from the VT rules, not
// from the program's code: whatever changes between two frames, the bytes
// sent must leave the terminal showing exactly the second frame; for an
// ANSI-BBS client, even through a BBS that changes line ends on the way.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/model/cp437.h"
#include "console/model/render.h"

namespace appgen {
namespace {

// What a VT100-style terminal with autowrap off shows: a glyph (as a code
// point) with its SGR colours per cell, and the cursor.
struct VtCell {
  char32_t glyph = U' ';
  int fg = 7, bg = 0;
  bool blink = false;
};

struct Vt {
  static constexpr int kRows = 25, kCols = 80;
  std::vector<VtCell> cells = std::vector<VtCell>(kRows * kCols);
  int row = 0, col = 0;  // from 0
  int fg = 7, bg = 0;
  bool blink = false;
  bool cursorVisible = true;
  bool raw = false;  // one cell per byte, shown in code page 437, rather than UTF-8
  // An ANSI-BBS client: it rejects every sequence outside its dialect, and
  // would scroll if its last cell were printed.
  bool bbs = false;
  int rowsShown = kRows;
  bool bold = false;

  // With autowrap off, writing the last column leaves the cursor past the
  // edge, as tmux does: it shows in the last column, but a move relative to
  // it counts from one column further on.
  int at() const { return std::min(col, kCols - 1); }

  void put(char32_t cp) {
    if (bbs && row == rowsShown - 1 && at() == kCols - 1) {
      ADD_FAILURE() << "the bottom-right cell was printed";
    }
    int shownFg = bold && fg < 8 ? fg + 8 : fg;
    cells[static_cast<std::size_t>(row * kCols + at())] = VtCell{cp, shownFg, bg, blink};
    col = at() + 1;
  }

  void sgr(const std::vector<int>& ps) {
    for (std::size_t i = 0; i < ps.size(); ++i) {
      int p = ps[i];
      bool bbsAllows =
          p == 0 || p == 1 || p == 5 || p == 7 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
      if (bbs && !bbsAllows) ADD_FAILURE() << "SGR " << p << " is not ANSI-BBS";
      if (p == 0) {
        fg = 7, bg = 0, blink = false, bold = false;
      } else if (p == 1) {
        bold = true;
      } else if (p == 22) {
        bold = false;
      } else if (p == 5) {
        blink = true;
      } else if (p == 25) {
        blink = false;
      } else if (p >= 30 && p <= 37) {
        fg = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg = p - 90 + 8;
      } else if (p >= 40 && p <= 47) {
        bg = p - 40;
      } else if ((p == 38 || p == 48) && i + 4 < ps.size() && ps[i + 1] == 2) {
        // Back to a 16-colour index by the CGA palette.
        static const unsigned kPalette[16] = {
            0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
            0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
        unsigned rgb = static_cast<unsigned>(ps[i + 2] << 16 | ps[i + 3] << 8 | ps[i + 4]);
        for (int c = 0; c < 16; ++c) {
          if (kPalette[c] == rgb) (p == 38 ? fg : bg) = c;
        }
        i += 4;
      }
    }
  }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
        std::vector<int> ps;
        int value = -1;
        for (; j < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';');
             ++j) {
          if (bytes[j] == ';') {
            ps.push_back(value < 0 ? 0 : value);
            value = -1;
          } else {
            value = (value < 0 ? 0 : value * 10) + (bytes[j] - '0');
          }
        }
        ps.push_back(value < 0 ? 0 : value);
        ASSERT_LT(j, bytes.size());
        bool space = bytes[j] == ' ';  // an intermediate byte: DECSCUSR's "CSI n SP q"
        if (space) ++j;
        ASSERT_LT(j, bytes.size());
        char fin = bytes[j];
        if (space) {
          EXPECT_EQ(fin, 'q');
          EXPECT_FALSE(bbs) << "DECSCUSR is not ANSI-BBS";
        } else if (priv) {
          if (bbs && ps[0] != 25 && ps[0] != 7) ADD_FAILURE() << "private mode " << ps[0];
          if (ps[0] == 25) cursorVisible = fin == 'h';
        } else if (fin == '@' || fin == 'P') {  // ICH, DCH: the rest of the line moves along
          EXPECT_FALSE(bbs) << "ICH and DCH are not ANSI-BBS";
          col = at();
          int n = std::min(ps[0] > 0 ? ps[0] : 1, kCols - col);
          auto cell = [&](int c) -> VtCell& {
            return cells[static_cast<std::size_t>(row * kCols + c)];
          };
          if (fin == '@') {
            for (int c = kCols - 1; c >= col + n; --c) cell(c) = cell(c - n);
            for (int c = col; c < col + n; ++c) cell(c) = VtCell{U' ', fg, bg, false};
          } else {
            for (int c = col; c + n < kCols; ++c) cell(c) = cell(c + n);
            for (int c = kCols - n; c < kCols; ++c) cell(c) = VtCell{U' ', fg, bg, false};
          }
        } else if (fin == 'X') {  // ECH: n cells from the cursor, in the background
          EXPECT_FALSE(bbs) << "ECH is not ANSI-BBS";
          int n = ps[0] > 0 ? ps[0] : 1;
          col = at();
          for (int c = col; c < std::min(kCols, col + n); ++c) {
            cells[static_cast<std::size_t>(row * kCols + c)] = VtCell{U' ', fg, bg, false};
          }
        } else if (fin == 'K') {
          col = at();
          for (int c = col; c < kCols; ++c) {  // erase to the end of the line, in the background
            cells[static_cast<std::size_t>(row * kCols + c)] = VtCell{U' ', fg, bg, false};
          }
        } else if (fin == 'H') {
          row = (ps.size() > 0 && ps[0] > 0 ? ps[0] : 1) - 1;
          col = (ps.size() > 1 && ps[1] > 0 ? ps[1] : 1) - 1;
        } else if (fin == 'C') {  // CUF
          col = std::min(kCols - 1, col + (ps[0] > 0 ? ps[0] : 1));
        } else if (fin == 'D') {  // CUB
          col = std::max(0, col - (ps[0] > 0 ? ps[0] : 1));
        } else if (fin == 'A') {  // CUU
          row = std::max(0, row - (ps[0] > 0 ? ps[0] : 1));
        } else if (fin == 'B') {  // CUD
          row = std::min(kRows - 1, row + (ps[0] > 0 ? ps[0] : 1));
        } else if (fin == 'J') {
          for (auto& c : cells) c = VtCell{U' ', fg, bg, false};  // erase with the background
        } else if (fin == 'm') {
          sgr(ps);
        } else {
          ADD_FAILURE() << "unexpected sequence ending in " << fin;
        }
        i = j + 1;
      } else if (b == '\r') {
        col = 0, ++i;
      } else if (b == '\n') {
        ASSERT_LT(row, kRows - 1) << "a line feed on the last row would scroll";
        ++row, ++i;
      } else if (b == 0x07 || b == 0x00) {  // BEL, and the NUL a BBS may put after CR
        ++i;
      } else if (b == '\b') {
        if (col > 0) --col;
        ++i;
      } else if (raw) {
        ASSERT_GE(b, 0x20) << "a control byte in place of a glyph";
        ASSERT_NE(b, 0x7F) << "a control byte in place of a glyph";
        ASSERT_NE(b, 0x9B) << "the Linux console's CSI in place of a glyph";
        put(kCp437ToUnicode[b]);
        ++i;
      } else {
        // One UTF-8 character.
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        for (std::size_t k = 1; k < len; ++k)
          cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        put(cp);
        i += len;
      }
    }
  }
};

// What a BBS between the program and an ANSI-BBS client makes of the bytes,
// as many BBS telnet layers do: every LF becomes CR LF, and a lone CR becomes
// CR NUL.
std::string throughBbs(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      out += "\r\n";
    } else if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
      out += std::string("\r\0", 2);
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// PC colour numbers to SGR's, the other way round from the terminal.
int sgrColour(int pc) {
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8) | kMap[pc & 7];
}

// The glyph a cell shows: in raw code page 437 the control bytes stand in
// as "?", and the cent sign, the Linux console's CSI, as "c".
char32_t shownGlyph(std::uint8_t glyph, bool raw) {
  if (raw && glyph == 0x9B) return U'c';
  return raw && (glyph < 0x20 || glyph == 0x7F) ? U'?' : kCp437ToUnicode[glyph];
}

void expectShows(const Vt& vt, const Screen& screen, int rows, const char* when) {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& want = screen.at(r, c);
      const VtCell& got = vt.cells[static_cast<std::size_t>((r - 1) * Vt::kCols + c - 1)];
      bool blank = want.glyph == ' ' || want.glyph == 0 || want.glyph == 0xFF;
      // An ANSI-BBS client's last cell can only be erased, in its background.
      if (vt.bbs && r == rows && c == kColumns) blank = true;
      if (blank) {
        // Any blank looks like any other.
        ASSERT_TRUE(got.glyph == U' ' || got.glyph == U'\u00a0') << when << " at " << r << "," << c;
      } else {
        ASSERT_EQ(got.glyph, shownGlyph(want.glyph, vt.raw)) << when << " at " << r << "," << c;
      }
      ASSERT_EQ(got.bg, sgrColour(backgroundOf(want.attr))) << when << " at " << r << "," << c;
      if (!blank) {
        ASSERT_EQ(got.fg, sgrColour(foregroundOf(want.attr))) << when << " at " << r << "," << c;
        ASSERT_EQ(got.blink, blinkOf(want.attr)) << when << " at " << r << "," << c;
      }
    }
  }
}

// A random screen edit: a run of glyphs in one attribute, or a blank area.
void randomEdit(Screen& screen, std::mt19937& rng) {
  std::uniform_int_distribution<int> rowOf(1, kRows), colOf(1, kColumns), len(1, 30), byte(0, 255),
      kind(0, 3), colour(0, 15), back(0, 7);
  int row = rowOf(rng), col = colOf(rng), n = len(rng);
  if (std::uniform_int_distribution<int>(0, 5)(rng) == 0) {
    // A character put in or taken out, as a field edit does: the rest of the
    // row (or of a few rows) moves along by one, up to the row's end or to a
    // column short of it, as an answer inside a frame.
    bool insert = kind(rng) < 2;
    int rows = std::min(kRows, row + std::uniform_int_distribution<int>(0, 2)(rng));
    int end = kind(rng) < 2 ? kColumns : std::uniform_int_distribution<int>(col, kColumns)(rng);
    for (int r = row; r <= rows; ++r) {
      int from = r == row ? col : 1;
      if (insert) {
        for (int c = end; c > from; --c) screen.at(r, c) = screen.at(r, c - 1);
      } else {
        for (int c = from; c < end; ++c) screen.at(r, c) = screen.at(r, c + 1);
      }
    }
    screen.at(row, col).glyph = static_cast<std::uint8_t>(byte(rng));
    return;
  }
  auto attr = makeAttribute(colour(rng), back(rng), kind(rng) == 0);
  bool blanks = kind(rng) == 1;
  for (int i = 0; i < n && col + i <= kColumns; ++i) {
    screen.at(row, col + i) =
        Cell{blanks ? std::uint8_t{' '} : static_cast<std::uint8_t>(byte(rng)), attr};
  }
}

TEST(RenderProperty, EveryFrameLeavesTheTerminalShowingTheModel) {
  for (ColourMode mode : {ColourMode::Sixteen, ColourMode::TrueColour}) {
    for (int rows : {25, 24}) {
      for (bool utf8 : {true, false}) {
        // Raw code page 437 goes with the ANSI-BBS dialect, as the terminal pairs them.
        bool bbs = !utf8 && mode == ColourMode::Sixteen;
        SCOPED_TRACE(utf8 ? "UTF-8" : bbs ? "raw code page 437, ANSI-BBS" : "raw code page 437");
        std::mt19937 rng(rows * 7 + static_cast<int>(mode) + (utf8 ? 0 : 100));
        Renderer renderer;
        renderer.options.colour = mode;
        renderer.options.utf8 = utf8;
        if (bbs) renderer.options.profile = &kAnsiBbs;
        renderer.rowsShown = rows;
        Vt vt;
        vt.raw = !utf8;
        vt.bbs = bbs;
        vt.rowsShown = rows;
        Screen screen;
        clearCells(screen, 0x07);
        for (int frame = 0; frame < 300; ++frame) {
          int edits = frame == 0 ? 200 : std::uniform_int_distribution<int>(0, 6)(rng);
          for (int e = 0; e < edits; ++e) randomEdit(screen, rng);
          bool cursor = frame % 3 == 0;
          int crow = std::uniform_int_distribution<int>(1, rows)(rng);
          int ccol = std::uniform_int_distribution<int>(1, 81)(rng);
          if (frame % 97 == 50) renderer.shownValid = false;  // a resize: repaint everything
          std::string out;
          renderFrame(renderer, FrameSource{&screen, crow, ccol, cursor, frame % 11 == 0}, out);
          // An ANSI-BBS client is reached through a BBS in between.
          vt.feed(bbs ? throughBbs(out) : out);
          expectShows(vt, screen, rows, "after a frame");
          EXPECT_EQ(vt.cursorVisible, cursor);
          if (cursor) {
            EXPECT_EQ(vt.row, crow - 1);
            EXPECT_EQ(vt.at(), std::min(ccol, kColumns) - 1);
          }
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace appgen
