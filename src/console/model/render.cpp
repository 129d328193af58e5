#include "console/model/render.h"

#include "console/model/cp437.h"

namespace appgen {

namespace {

// PC colour numbers run blue-green-red; SGR numbers run red-green-blue.

constexpr unsigned kCgaPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool isBlankGlyph(std::uint8_t g) {
  return g == ' ' || g == 0 || g == 0xFF;
}

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void appendRgb(std::string& out, int base, int colour) {
  unsigned rgb = kCgaPalette[colour];
  appendNumber(out, base);
  out += ";2;";
  appendNumber(out, static_cast<int>(rgb >> 16));
  out += ';';
  appendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  appendNumber(out, static_cast<int>(rgb & 0xFF));
}

std::size_t glyphBytes(std::uint8_t glyph, bool utf8) {
  if (!utf8) return 1;
  char32_t cp = kCp437ToUnicode[glyph];
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

// Everything that writes into the frame buffer, with what it knows of the terminal.
struct FrameWriter {
  Renderer& r;
  std::string& out;
  bool jumped = false;  // the cursor was moved about, so it is hidden meanwhile

  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>((row - 1) * kColumns + col - 1);
  }

  // Cost of reaching `col` on the terminal's row by writing the cells between
  // again, or 0 when that would change how they look.
  std::size_t rewriteCost(int col) const {
    std::size_t cost = 0;
    for (int c = r.termCol; c < col; ++c) {
      const Cell& cell = r.shown[index(r.termRow, c)];
      if (r.termAttr < 0) return 0;
      Cell drawn{cell.glyph, static_cast<Attribute>(r.termAttr)};
      if (!looksSame(drawn, cell)) return 0;
      cost += glyphBytes(cell.glyph, r.options.utf8);
    }
    return cost;
  }

  // The shortest way from the terminal's cursor to (row, col): CUP, or when
  // the cursor's place is known, CR, CR LF, LF, backspaces, a relative move,
  // or writing the cells in between again.
  void moveTo(int row, int col) {
    if (r.termRow == row && r.termCol == col) return;
    std::string best = absoluteMove(row, col);
    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    bool known = r.termRow > 0 && r.termCol > 0;
    if (known && r.termRow == row) {
      if (col == 1) consider("\r");
      if (col < r.termCol) {
        int gap = r.termCol - col;
        if (gap <= 4) consider(std::string(static_cast<std::size_t>(gap), '\b'));
        consider(relative(gap, 'D'));
      } else {
        int gap = col - r.termCol;
        std::size_t rewrite = gap <= 8 ? rewriteCost(col) : 0;
        if (rewrite > 0 && rewrite <= relative(gap, 'C').size() && rewrite < best.size()) {
          for (int c = r.termCol; c < col; ++c) {
            appendGlyph(out, r.shown[index(row, c)].glyph, r.options.utf8);
          }
          r.termCol = col;
          return;
        }
        consider(relative(gap, 'C'));
      }
    } else if (known && r.termCol == col) {
      // Straight up or down; a line feed goes down one without scrolling
      // where the terminal has a row below.
      if (row == r.termRow + 1 && r.termRow < r.rowsShown) consider("\n");
      consider(row < r.termRow ? relative(r.termRow - row, 'A') : relative(row - r.termRow, 'B'));
    } else if (known) {
      // Up or down, then along the row.
      std::string vertical = row == r.termRow + 1 && r.termRow < r.rowsShown
                                 ? std::string("\n")  // safe: the terminal has a row below
                             : row < r.termRow ? relative(r.termRow - row, 'A')
                                               : relative(row - r.termRow, 'B');
      std::string along = col == 1          ? std::string("\r")
                          : col > r.termCol ? relative(col - r.termCol, 'C')
                          : r.termCol - col <= 4
                              ? std::string(static_cast<std::size_t>(r.termCol - col), '\b')
                              : relative(r.termCol - col, 'D');
      consider(vertical + along);
    }
    out += best;
    // The cursor is hidden while the frame draws only when it leaves its row.
    if (row != r.termRow) jumped = true;
    r.termRow = row;
    r.termCol = col;
  }

  static std::string absoluteMove(int row, int col) {
    std::string move = "\x1b[";
    if (row != 1 || col != 1) appendNumber(move, row);
    if (col != 1) {
      move += ';';
      appendNumber(move, col);
    }
    move += 'H';
    return move;
  }

  static std::string relative(int count, char final) {
    std::string move = "\x1b[";
    if (count > 1) appendNumber(move, count);
    move += final;
    return move;
  }

  // The attribute to draw `cell` in: a blank needs only its background, so
  // where the terminal already draws in that background it is drawn as it
  // is, with no change of foreground; otherwise in its own attribute, which
  // the glyphs after it are likely to share.
  Attribute drawnAttribute(const Cell& cell) const {
    if (!isBlankGlyph(cell.glyph) || r.termAttr < 0) return cell.attr;
    auto current = static_cast<Attribute>(r.termAttr);
    return backgroundOf(current) == backgroundOf(cell.attr) ? current : cell.attr;
  }

  void setAttribute(Attribute attr) {
    if (r.termAttr == attr) return;
    appendAttribute(out, r.termAttr, attr, r.options.colour, *r.options.profile);
    r.termAttr = attr;
  }

  // Blanks `count` cells from (row, col) in `cell`'s background, with EL when
  // they run to the row's end or ECH otherwise; the cursor stays.
  void erase(int row, int col, int count, const Cell& cell) {
    moveTo(row, col);
    Attribute attr = drawnAttribute(cell);
    setAttribute(attr);
    if (col + count > kColumns) {
      out += "\x1b[K";
    } else {
      out += "\x1b[";
      appendNumber(out, count);
      out += 'X';
    }
    for (int c = col; c < col + count; ++c) r.shown[index(row, c)] = Cell{' ', attr};
  }

  using Row = std::array<Cell, kColumns>;

  // How many cells of `row` from column `from` on differ between the frame
  // and `shown`, a row of the terminal as it would be.
  static int differences(const Screen& frame, const Row& shown, int row, int from) {
    int count = 0;
    for (int c = from; c <= kColumns; ++c) {
      count += !looksSame(frame.at(row, c), shown[static_cast<std::size_t>(c - 1)]);
    }
    return count;
  }

  void shiftRow(int row, const Screen& frame) {
    if (r.termAttr < 0) return;
    int first = 1;
    while (first <= kColumns && looksSame(frame.at(row, first), r.shown[index(row, first)]))
      ++first;
    if (first >= kColumns) return;
    Row now{};
    for (int c = 1; c <= kColumns; ++c)
      now[static_cast<std::size_t>(c - 1)] = r.shown[index(row, c)];
    int plain = differences(frame, now, row, first);
    if (plain < 8) return;  // too little to gain
    Cell blank{' ', static_cast<Attribute>(r.termAttr)};
    // What the row would show after an insertion at `first`, and after a deletion.
    Row inserted = now, deleted = now;
    auto at = [](Row& cells, int c) -> Cell& { return cells[static_cast<std::size_t>(c - 1)]; };
    for (int c = kColumns; c > first; --c) at(inserted, c) = at(now, c - 1);
    at(inserted, first) = blank;
    for (int c = first; c < kColumns; ++c) at(deleted, c) = at(now, c + 1);
    at(deleted, kColumns) = blank;
    int afterInsert = differences(frame, inserted, row, first);
    int afterDelete = differences(frame, deleted, row, first);
    bool insert = afterInsert <= afterDelete;
    int after = insert ? afterInsert : afterDelete;
    if (after + 6 >= plain) return;
    moveTo(row, first);
    out += insert ? "\x1b[@" : "\x1b[P";
    Row& result = insert ? inserted : deleted;
    for (int c = 1; c <= kColumns; ++c) r.shown[index(row, c)] = at(result, c);
  }

  void put(int row, int col, const Cell& given) {
    moveTo(row, col);
    Cell cell{given.glyph, drawnAttribute(given)};
    setAttribute(cell.attr);
    if (!r.options.profile->printLastCell && row == r.rowsShown && col == kColumns) {
      // Printing here scrolls some clients: the cell is erased in its
      // background instead (its glyph, if any, cannot be shown).
      out += "\x1b[K";
      r.shown[index(row, col)] = Cell{' ', cell.attr};
      return;
    }
    appendGlyph(out, cell.glyph, r.options.utf8);
    r.shown[index(row, col)] = cell;
    // With autowrap off the cursor stays in column 80; not every terminal agrees, so forget it.
    r.termCol = col < kColumns ? col + 1 : 0;
    if (r.termCol == 0) r.termRow = 0;
  }
};

}  // namespace

bool looksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  return isBlankGlyph(a.glyph) && isBlankGlyph(b.glyph) &&
         backgroundOf(a.attr) == backgroundOf(b.attr);
}

void appendGlyph(std::string& out, std::uint8_t glyph, bool utf8) {
  if (utf8) {
    appendUtf8(out, kCp437ToUnicode[glyph]);
  } else if (glyph < 0x20 || glyph == 0x7F) {
    // Raw bytes below 32 would act as controls on the terminal.
    out += glyph == 0 ? ' ' : '?';
  } else {
    out += static_cast<char>(glyph);
  }
}

namespace {

// ANSI.SYS's SGR: bright as bold with 30-37, and nothing but SGR 0 turns bold
// or blink off, after which the rest must be set again.
void appendBbsAttribute(std::string& out, int from, Attribute to) {
  int fg = foregroundOf(to), bg = backgroundOf(to);
  bool bright = fg >= 8, blink = blinkOf(to);
  auto fromAttr = static_cast<Attribute>(from);
  bool reset =
      from < 0 || (foregroundOf(fromAttr) >= 8 && !bright) || (blinkOf(fromAttr) && !blink);
  std::string params;
  auto add = [&params](int p) {
    if (!params.empty()) params += ';';
    appendNumber(params, p);
  };
  if (reset) add(0);
  if (bright && (reset || foregroundOf(fromAttr) < 8)) add(1);
  if (blink && (reset || !blinkOf(fromAttr))) add(5);
  if (reset || (foregroundOf(fromAttr) & 7) != (fg & 7)) add(30 + sgrColourOfPc(fg));
  if (reset || backgroundOf(fromAttr) != bg) add(40 + sgrColourOfPc(bg));
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

}  // namespace

void appendAttribute(std::string& out, int from, Attribute to, ColourMode mode,
                     const TerminalProfile& profile) {
  if (!profile.brightCodes || !profile.attributeOffs) {
    appendBbsAttribute(out, from, to);
    return;
  }
  if (!profile.trueColour) mode = ColourMode::Sixteen;

  std::string params;
  auto add = [&params](auto&& appendPart) {
    if (!params.empty()) params += ';';
    appendPart(params);
  };
  int fg = foregroundOf(to), bg = backgroundOf(to);
  bool known = from >= 0;
  auto fromAttr = static_cast<Attribute>(from);
  if (!known || foregroundOf(fromAttr) != fg) {
    add([&](std::string& s) {
      if (mode == ColourMode::TrueColour) {
        appendRgb(s, 38, fg);
      } else {
        appendNumber(s, (fg < 8 ? 30 : 90) + sgrColourOfPc(fg));
      }
    });
  }
  if (!known || backgroundOf(fromAttr) != bg) {
    add([&](std::string& s) {
      if (mode == ColourMode::TrueColour) {
        appendRgb(s, 48, bg);
      } else {
        appendNumber(s, 40 + sgrColourOfPc(bg));
      }
    });
  }
  if (!known || blinkOf(fromAttr) != blinkOf(to)) {
    add([&](std::string& s) { s += blinkOf(to) ? "5" : "25"; });
  }
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

void renderFrame(Renderer& r, const FrameSource& frame, std::string& out) {
  std::string body;
  if (!r.shownValid) {
    // Start from a known terminal: everything black, the cursor at home.
    body += "\x1b[0m";
    r.termAttr = -1;
    appendAttribute(body, -1, 0x07, r.options.colour, *r.options.profile);
    body += "\x1b[H\x1b[2J";
    r.termAttr = 0x07;
    r.shown.fill(Cell{' ', 0x07});
    r.termRow = 1;
    r.termCol = 1;
    r.shownValid = true;
  }
  FrameWriter w{r, body};
  const TerminalProfile& profile = *r.options.profile;
  for (int row = 1; row <= r.rowsShown; ++row) {
    // A character inserted or deleted inside a line shifts the rest of it:
    // one ICH or DCH moves the terminal's cells along, and only what then
    // still differs is drawn.
    if (profile.eraseCharacters) w.shiftRow(row, *frame.screen);
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& want = frame.screen->at(row, col);
      if (looksSame(want, r.shown[w.index(row, col)])) continue;
      if (isBlankGlyph(want.glyph) && profile.eraseFillsBackground) {
        // A run of blanks in one background: erased in one sequence where
        // that is shorter than writing them.
        int end = col, last = col;  // the run, and the last of its cells that changes
        while (end <= kColumns && isBlankGlyph(frame.screen->at(row, end).glyph) &&
               backgroundOf(frame.screen->at(row, end).attr) == backgroundOf(want.attr)) {
          if (!looksSame(frame.screen->at(row, end), r.shown[w.index(row, end)])) last = end;
          ++end;
        }
        bool toRowEnd = end > kColumns && last > kColumns - 3;
        if (!toRowEnd) end = last + 1;  // no need to erase past the last change
        int run = end - col;
        // Writing the blanks leaves the cursor after them for free; erasing
        // leaves it where it was, so if the next change is right after the
        // run the cursor must be moved there too.
        bool nextIsAtEnd =
            end <= kColumns && !looksSame(frame.screen->at(row, end), r.shown[w.index(row, end)]);
        std::size_t sequence = 3 + std::to_string(run).size();  // ECH, and a CUF as long
        std::size_t eraseCost = sequence + (nextIsAtEnd ? sequence : 0);
        toRowEnd = toRowEnd || (end > kColumns && run >= 3);
        if (toRowEnd || (profile.eraseCharacters && eraseCost < static_cast<std::size_t>(run))) {
          w.erase(row, col, run, want);
          col = end - 1;
          continue;
        }
      }
      w.put(row, col, want);
    }
  }
  // A frame goes out in one write; only a large one, which the terminal may
  // draw in pieces, hides the cursor while it jumps about.
  constexpr std::size_t kSmallFrame = 64;
  bool hideWhileDrawing = w.jumped && r.termCursorVisible && body.size() > kSmallFrame;
  if (frame.cursorShown && frame.cursorRow <= r.rowsShown) {
    w.moveTo(frame.cursorRow, frame.cursorCol > kColumns ? kColumns : frame.cursorCol);
  }
  bool wantVisible = frame.cursorShown && frame.cursorRow <= r.rowsShown;
  if (hideWhileDrawing) out += "\x1b[?25l";
  out += body;
  if (wantVisible && (hideWhileDrawing || !r.termCursorVisible)) out += "\x1b[?25h";
  if (!wantVisible && r.termCursorVisible) out += "\x1b[?25l";
  r.termCursorVisible = wantVisible;
  // The cursor's shape tells insert mode from overwrite mode, as on the PC:
  // a blinking underline, or a blinking block.
  int shape = frame.insertMode ? 1 : 3;
  if (r.options.profile->cursorShape && wantVisible && shape != r.termCursorShape) {
    out += shape == 1 ? "\x1b[1 q" : "\x1b[3 q";
    r.termCursorShape = shape;
  }
  if (frame.bell) out += '\x07';
}

}  // namespace appgen
