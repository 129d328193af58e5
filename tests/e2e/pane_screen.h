// A golden screen (tests/fixtures/screens/NAME.screen, made from the
// program's own model) against what a terminal in a tmux pane shows, cell for
// cell: the glyph, and the colours as SGR numbers. For screens that reach the
// terminal through something in between, such as a BBS.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace appgen::e2e {

struct ScreenCell {
  std::string glyph;  // UTF-8
  int fg, bg;         // SGR colour numbers, 0-15 and 0-7
};

// The 25 rows of 80 cells of a golden screen; empty if there is none.
inline std::vector<std::vector<ScreenCell>> goldenScreen(const std::string& name) {
  std::ifstream in(std::filesystem::path(APPGEN_FIXTURES) / "screens" / (name + ".screen"),
                   std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::vector<ScreenCell>> rows;
  if (lines.size() != 50) return rows;
  // PC colour numbers to SGR's.
  auto sgr = [](int pc) {
    static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pc & 8) | kMap[pc & 7];
  };
  for (std::size_t r = 0; r < 25; ++r) {
    const std::string& glyphs = lines[r];
    const std::string& colours = lines[25 + r];
    std::vector<ScreenCell> row;
    for (std::size_t i = 4, c = 0; c < 80 && i < glyphs.size(); ++c) {
      auto b = static_cast<unsigned char>(glyphs[i]);
      std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      int attr = std::stoi(colours.substr(4 + 2 * c, 2), nullptr, 16);
      row.push_back(ScreenCell{glyphs.substr(i, len), sgr(attr & 0x0F), sgr((attr >> 4) & 0x07)});
      i += len;
    }
    rows.push_back(row);
  }
  return rows;
}

// Where the pane differs from the golden screen `name`, a line for each row
// that does; empty when they are the same. Any blank looks like any other
// on the same background, the terminal's default colours are the PC's grey
// on black, and the bottom-right cell (which an ANSI-BBS client never gets
// printed) counts as a blank. tmux leaves the blanks at a row's end out of
// what it reports, colours and all: there only a blank is asked for.
inline std::string paneDifferences(const TmuxSession& pane, const std::string& name) {
  std::vector<std::vector<ScreenCell>> want = goldenScreen(name);
  if (want.size() != 25) return "no golden screen " + name;
  std::vector<std::vector<PaneCell>> got = pane.cells();
  std::ostringstream differences;
  for (std::size_t r = 0; r < 25; ++r) {
    std::string wantRow, gotRow;
    bool same = true;
    for (std::size_t c = 0; c < 80; ++c) {
      bool reported = r < got.size() && c < got[r].size();
      PaneCell cell = reported ? got[r][c] : PaneCell{};
      int fg = cell.fg < 0 ? 7 : cell.fg, bg = cell.bg < 0 ? 0 : cell.bg;
      ScreenCell expected = want[r][c];
      bool blank = expected.glyph == " " || expected.glyph == "\u00a0" || (r == 24 && c == 79);
      bool shownBlank = cell.glyph == " " || cell.glyph == "\u00a0";
      bool cellSame = blank
                          ? shownBlank && (!reported || bg == expected.bg)
                          : cell.glyph == expected.glyph && fg == expected.fg && bg == expected.bg;
      same = same && cellSame;
      wantRow += expected.glyph;
      gotRow += cellSame ? expected.glyph : cell.glyph == " " ? "_" : cell.glyph;
      if (!cellSame && (blank || cell.glyph == expected.glyph)) {
        differences << "row " << r + 1 << ", column " << c + 1 << ": colours " << fg << " on " << bg
                    << ", not " << expected.fg << " on " << expected.bg << "\n";
      }
    }
    if (!same)
      differences << "row " << r + 1 << ":\n  want " << wantRow << "\n  got  " << gotRow << "\n";
  }
  return differences.str();
}

// Waits up to `seconds` for the pane to show the golden screen `name`; the
// differences that remain, empty when it does.
inline std::string waitForGolden(const TmuxSession& pane, const std::string& name,
                                 double seconds = 10) {
  std::string differences;
  pane.waitFor(
      [&](const std::vector<std::string>&) {
        differences = paneDifferences(pane, name);
        return differences.empty();
      },
      seconds);
  return differences;
}

}  // namespace appgen::e2e
