#include "console/model/render.h"

#include <cstring>
#include <type_traits>

#include "console/model/cp437.h"

namespace appgen {

// Rows are compared and copied as blocks of bytes.
static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);

namespace {

// PC colour numbers run blue-green-red; SGR numbers run red-green-blue.

bool isBlankGlyph(std::uint8_t g) {
  return g == ' ' || g == 0 || g == 0xFF;
}

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void appendRgb(std::string& out, int base, int colour) {
  unsigned rgb = kCgaPalette[static_cast<std::size_t>(colour)];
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
  // the cursor's place is known, CR, CR LF, LF (where the dialect keeps its
  // column), backspaces, a relative move, or writing the cells in between
  // again. After the last column is written only the row is known: CR finds
  // the column again.
  void moveTo(int row, int col) {
    if (r.termRow == row && r.termCol == col) return;
    std::string best = absoluteMove(row, col);
    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    bool rowKnown = r.termRow > 0;
    bool known = rowKnown && r.termCol > 0;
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
      consider(vertical(row));
    } else if (known) {
      // Up or down, then along the row.
      std::string along = col == 1          ? std::string("\r")
                          : col > r.termCol ? relative(col - r.termCol, 'C')
                          : r.termCol - col <= 4
                              ? std::string(static_cast<std::size_t>(r.termCol - col), '\b')
                              : relative(r.termCol - col, 'D');
      consider(vertical(row) + along);
    } else if (rowKnown) {
      // Back to the first column, down or up, then along.
      consider((row == r.termRow ? std::string() : vertical(row)) + "\r" +
               (col > 1 ? relative(col - 1, 'C') : std::string()));
    }
    if (rowKnown && row == r.termRow + 1 && r.termRow < r.rowsShown) {
      // The next row's first column, then along.
      consider("\r\n" + (col > 1 ? relative(col - 1, 'C') : std::string()));
    }
    out += best;
    // The cursor is hidden while the frame draws only when it leaves its row.
    if (row != r.termRow) jumped = true;
    r.termRow = row;
    r.termCol = col;
  }

  // Straight up or down from the terminal's row; a line feed goes down one
  // without scrolling where the terminal has a row below, in a dialect where
  // it keeps the column.
  std::string vertical(int row) const {
    if (row == r.termRow + 1 && r.termRow < r.rowsShown && r.options.profile->lineFeedKeepsColumn) {
      return "\n";
    }
    return row < r.termRow ? relative(r.termRow - row, 'A') : relative(row - r.termRow, 'B');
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

  // The length of relative(count, ...), without making it.
  static std::size_t relativeLength(int count) {
    return count <= 1 ? 3 : count < 10 ? 4 : count < 100 ? 5 : 6;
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

  // A character put in or taken out of a line shifts what follows it: ICH
  // or DCH moves the terminal's cells along, and only what then still
  // differs is drawn. Where the shift should stop short of the row's end (an
  // answer inside a frame), a second sequence puts the tail back: DCH at the
  // first change and ICH at the segment's end, or DCH there and ICH at the
  // first change.
  void shiftRow(int row, const Screen& frame) {
    if (r.termAttr < 0) return;
    int first = 1;
    while (first <= kColumns && looksSame(frame.at(row, first), r.shown[index(row, first)]))
      ++first;
    if (first >= kColumns) return;
    Cell blank{' ', static_cast<Attribute>(r.termAttr)};
    auto shown = [&](int c) -> const Cell& { return r.shown[index(row, c)]; };
    // A shift can only pay where enough changed cells equal a neighbour of
    // theirs; most rows of most frames have none, and cost no more than this.
    int neighbours = 0;
    for (int c = first; c <= kColumns; ++c) {
      const Cell& want = frame.at(row, c);
      if (looksSame(want, shown(c))) continue;
      neighbours += (c < kColumns && looksSame(want, shown(c + 1))) ||
                    (c > first && looksSame(want, shown(c - 1)));
    }
    if (neighbours < 4) return;
    // What drawing column c costs where the terminal would show `cell`
    // there: its glyph, and a colour change unless the terminal already
    // draws in its colours.
    auto differs = [&](int c, const Cell& cell) -> int {
      const Cell& want = frame.at(row, c);
      if (looksSame(want, cell)) return 0;
      bool recolour = drawnAttribute(want) != r.termAttr;
      return static_cast<int>(glyphBytes(want.glyph, r.options.utf8)) + (recolour ? 5 : 0);
    };
    // Running costs of the cells still to draw, so that every segment's end
    // is weighed in one pass: stay[c] from c to the row's end as they are,
    // left[c] from `first` to c - 1 moved one to the left, right[c] from
    // first + 1 to c moved one to the right. A cell after one that needs no
    // drawing also needs a move of the cursor.
    std::array<int, kColumns + 2> stayCost{}, leftCost{}, rightCost{};
    for (int c = first; c <= kColumns; ++c) {
      stayCost[c] = differs(c, shown(c));
      if (c < kColumns) leftCost[c] = differs(c, shown(c + 1));
      if (c > first) rightCost[c] = differs(c, shown(c - 1));
    }
    constexpr int kMove = 4;
    auto withMoves = [first](std::array<int, kColumns + 2>& cost) {
      for (int c = kColumns; c > first; --c) {
        if (cost[c] > 0 && cost[c - 1] == 0) cost[c] += kMove;
      }
    };
    withMoves(stayCost);
    withMoves(leftCost);
    withMoves(rightCost);
    std::array<int, kColumns + 2> stay{}, left{}, right{};
    for (int c = kColumns; c >= first; --c) stay[c] = stay[c + 1] + stayCost[c];
    for (int c = first; c < kColumns; ++c) left[c + 1] = left[c] + leftCost[c];
    for (int c = first + 1; c <= kColumns; ++c) right[c] = right[c - 1] + rightCost[c];
    int plain = stay[first];
    if (plain < 8) return;  // too little to gain
    enum class Shift { None, Insert, Delete, DeleteSegment, InsertSegment };
    Shift best = Shift::None;
    int bestEnd = 0;
    std::size_t bestCost = static_cast<std::size_t>(plain);
    auto weigh = [&](Shift shift, int end, std::size_t sequences, int after) {
      // The costs are estimates, so a shift must win by more than a little.
      std::size_t cost = sequences + static_cast<std::size_t>(after) + 3;
      if (cost < bestCost) best = shift, bestEnd = end, bestCost = cost;
    };
    weigh(Shift::Insert, kColumns, 3, differs(first, blank) + right[kColumns]);
    weigh(Shift::Delete, kColumns, 3, left[kColumns] + differs(kColumns, blank));
    for (int end = first + 1; end < kColumns; ++end) {
      // Two sequences and the move between them; the insertion goes to the
      // segment's end first and comes back.
      std::size_t pair = 6 + relativeLength(end - first);
      std::size_t back = first == 1 ? 1 : relativeLength(end - first);
      weigh(Shift::DeleteSegment, end, pair, left[end] + differs(end, blank) + stay[end + 1]);
      weigh(Shift::InsertSegment, end, pair + back,
            differs(first, blank) + right[end] + stay[end + 1]);
    }
    switch (best) {
      case Shift::None:
        return;
      case Shift::Insert:
        insertAt(row, first);
        return;
      case Shift::Delete:
        deleteAt(row, first);
        return;
      case Shift::DeleteSegment:
        deleteAt(row, first);
        insertAt(row, bestEnd);
        return;
      case Shift::InsertSegment:
        deleteAt(row, bestEnd);
        insertAt(row, first);
        return;
    }
  }

  // ICH and DCH of one cell at (row, col), with what the terminal then shows.
  void insertAt(int row, int col) {
    moveTo(row, col);
    out += "\x1b[@";
    for (int c = kColumns; c > col; --c) r.shown[index(row, c)] = r.shown[index(row, c - 1)];
    r.shown[index(row, col)] = Cell{' ', static_cast<Attribute>(r.termAttr)};
  }

  void deleteAt(int row, int col) {
    moveTo(row, col);
    out += "\x1b[P";
    for (int c = col; c < kColumns; ++c) r.shown[index(row, c)] = r.shown[index(row, c + 1)];
    r.shown[index(row, kColumns)] = Cell{' ', static_cast<Attribute>(r.termAttr)};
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
      r.forgetRow(row);  // still not what the frame has: tried again next time
      return;
    }
    appendGlyph(out, cell.glyph, r.options.utf8);
    r.shown[index(row, col)] = cell;
    // With autowrap off the cursor stays on its row, but whether it shows in
    // column 80 or past it depends on the terminal, so its column is forgotten.
    // A client that wraps there whatever autowrap says loses the row too.
    r.termCol = col < kColumns ? col + 1 : 0;
    if (r.termCol == 0 && !r.options.profile->printLastCell) r.termRow = 0;
  }
};

}  // namespace

void appendGlyph(std::string& out, std::uint8_t glyph, bool utf8) {
  if (utf8) {
    appendUtf8(out, kCp437ToUnicode[glyph]);
  } else if (glyph < 0x20 || glyph == 0x7F) {
    // Raw bytes below 32 would act as controls on the terminal.
    out += glyph == 0 ? ' ' : '?';
  } else if (glyph == 0x9B) {
    // The Linux console outside UTF-8 takes 0x9B (code page 437's cent
    // sign) as CSI, whatever its font shows: a plain c stands in for it.
    out += 'c';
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
    r.staleRows = ~std::uint32_t{0};
  }
  FrameWriter w{r, body};
  const TerminalProfile& profile = *r.options.profile;
  std::uint32_t stale = r.staleRows;
  r.staleRows = 0;
  for (int row = 1; row <= r.rowsShown; ++row) {
    // Most frames change a row or two: the others are compared whole.
    std::size_t first = w.index(row, 1);
    const Cell* cells = &frame.screen->cells[first];
    if ((stale & (std::uint32_t{1} << (row - 1))) == 0 &&
        std::memcmp(cells, &r.drawn[first], kColumns * sizeof(Cell)) == 0) {
      continue;
    }
    std::memcpy(&r.drawn[first], cells, kColumns * sizeof(Cell));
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
