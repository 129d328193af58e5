#!/usr/bin/env python3
"""Builds the KVR logo as ANSI text and writes it into src/screens/logo.cpp.

The art is drawn here on a 36 x 17 grid (screen columns 4-39, rows 2-18) as
glyphs and colour classes; this script turns it into the logo file's lines,
using only the sequences the logo may contain. Run it from any folder,
then look at the result with:  ansilove -o logo.png <(the logo bytes)

  make_logo.py                 writes src/screens/logo.cpp (KVR's)
  make_logo.py --check         fails if that file differs from what it makes
  make_logo.py --raw           the logo file's bytes on standard output
  make_logo.py --group nva --raw
                               another group's logo, in the same style: its
                               three letters and the words between them
"""
import sys

WIDTH, HEIGHT = 36, 17

# The letters are drawn at twice the horizontal resolution: each cell is two
# pixels wide, shown as a full block, a left or right half block, or nothing.
ROWS = 11
TOP = 1  # grid row of the letters' first row


def k_pixels(r):
    arm = 5 + round(abs(5 - r) * 6 / 5)
    return set(range(0, 5)) | set(range(arm, min(arm + 5, 16)))


def v_pixels(r):
    # Two strokes that meet in a point at the foot; the shaded foot keeps to
    # whole cells, since a shade cannot fill half of one.
    left = round(r * 0.8)
    right = 18 - round(r * 0.8)
    if left + 5 < right - 5:
        return set(range(left, left + 5)) | set(range(right - 5, right))
    if r > 6:
        left += left % 2
        right -= right % 2
    return set(range(left, right))


def r_pixels(r):
    stem = set(range(0, 5))
    if r in (0, 4):
        return stem | set(range(5, 13))
    if r in (1, 3):
        return stem | set(range(11, 16))
    if r == 2:
        return stem | set(range(12, 16))
    leg = 5 + round((r - 5) * 1.6)
    return stem | set(range(leg, min(leg + 5, 16)))


def n_pixels(r):
    # Two stems and the diagonal between them, from top left to bottom right.
    diagonal = 2 + round(r * 9 / 10)
    return set(range(0, 5)) | set(range(11, 16)) | set(range(diagonal, min(diagonal + 4, 16)))


def a_pixels(r):
    # A flat top over two stems, with a bar across the middle.
    if r <= 1:
        return set(range(3 - r * 3, 13 + r * 3))
    if r == 5:
        return set(range(0, 16))
    return set(range(0, 5)) | set(range(11, 16))


# Each group: its three letters (pixels, first cell, cells) and the words
# shown between the second letter's arms.
GROUPS = {
    "kvr": ([(k_pixels, 0, 8), (v_pixels, 10, 9), (r_pixels, 27, 8)],
            ["KOBALT", "VISION", "R\xe4ALM"]),  # \xe4 is the code page 437 sigma standing for E
    "nva": ([(n_pixels, 0, 8), (v_pixels, 10, 9), (a_pixels, 27, 8)],
            ["NEON", "VECTOR", "ARTS"]),
}
group = "kvr"
if "--group" in sys.argv:
    group = sys.argv[sys.argv.index("--group") + 1]
LETTERS, WORDS = GROUPS[group]
WORD_COLUMN, WORD_ROWS = 20, [4, 6, 8]

# Colour classes -> (foreground 0-15, background 0-7)
BRIGHT, CYAN, SHADOW, WHITE = "b", "c", "s", "w"
COLOURS = {BRIGHT: (11, 0), CYAN: (3, 0), SHADOW: (8, 0), WHITE: (15, 0)}

FULL, UPPER, LOWER, LEFT, RIGHT = "\xdb", "\xdf", "\xdc", "\xdd", "\xde"
LIGHT, MEDIUM, DARK = "\xb0", "\xb1", "\xb2"

grid = [[None] * WIDTH for _ in range(HEIGHT)]
covered = [[False] * WIDTH for _ in range(HEIGHT)]

for pixels, left, cells in LETTERS:
    for r in range(ROWS):
        on = pixels(r)
        for c in range(cells):
            a, b = 2 * c in on, 2 * c + 1 in on
            if not (a or b):
                continue
            row, col = TOP + r, left + c
            covered[row][col] = True
            lit = c == 0 or not ((2 * c - 1) in on)  # the left edge of a stroke
            dark = (2 * c + 2) not in on  # the right edge of a stroke
            cls = BRIGHT if r <= 1 or (lit and r <= 6) else CYAN
            if a and b:
                # Shaded edges: the stroke's right side, and its foot, in a texture.
                glyph = DARK if dark and r >= 2 else FULL
                if r >= 9:
                    glyph = DARK if not dark else MEDIUM
            else:
                glyph = LEFT if a else RIGHT
            grid[row][col] = (glyph, cls)

# Drop shadows in dark grey: one cell right and one row down.
for r in range(1, HEIGHT):
    for c in range(1, WIDTH):
        if grid[r][c] is None and covered[r - 1][c - 1]:
            grid[r][c] = (LIGHT if not covered[r - 1][c] else MEDIUM, SHADOW)

# The three words between V and R, their initials in white.
for word, row in zip(WORDS, WORD_ROWS):
    for i, ch in enumerate(word):
        grid[row][WORD_COLUMN + i] = (ch, WHITE if i == 0 else BRIGHT)

# A shaded rule under everything, with its own shadow.
rule_row = TOP + ROWS + 2
rule = LIGHT + MEDIUM + DARK + FULL * 29 + DARK + MEDIUM + LIGHT
for c, ch in enumerate(rule):
    grid[rule_row][c] = (ch, CYAN if 3 <= c < 32 else SHADOW)
for c in range(1, len(rule) + 1):
    grid[rule_row + 1][c] = (UPPER, SHADOW)

# ---- encoding --------------------------------------------------------------
ESC = "\x1b"
FORWARD = [11, 9, 8, 2, 1]  # the cursor-forward steps the logo may use


def skip(n):
    out = ""
    for step in FORWARD:
        while n >= step:
            out += ESC + "[%dC" % step
            n -= step
    return out


def switch(state, want):
    """The allowed sequence(s) that take attribute state (fg, bg) to want."""
    fg, bg = want
    if state == want:
        return "", state
    table = {
        (3, 0): [ESC + "[0;36m"],
        (11, 0): [ESC + "[0;36m", ESC + "[1m"],
        (15, 0): [ESC + "[0;1m"],
        (8, 0): [ESC + "[1;30m"],
    }
    seqs = table[want]
    # Shorter forms from a known state: bright stays on through ESC[36m.
    if state is not None and state[1] == 0 and want == (11, 0) and state[0] >= 8:
        seqs = [ESC + "[36m"]
    if state == (3, 0) and want == (11, 0):
        seqs = [ESC + "[1m"]
    return "".join(seqs), want


lines = [ESC + "[40m" + ESC + "[2J" + ESC + "[40m"]
state = (7, 0)
for r in range(HEIGHT):
    out = skip(3)
    c = 0
    last = max((i for i in range(WIDTH) if grid[r][i] is not None), default=-1)
    while c <= last:
        cell = grid[r][c]
        if cell is None:
            n = 1
            while c + n <= last and grid[r][c + n] is None:
                n += 1
            out += skip(n)
            c += n
            continue
        ch, cls = cell
        seq, state = switch(state, COLOURS[cls])
        out += seq + ch
        c += 1
    lines.append(out)
lines[-1] += ESC + "[0m"
assert len(lines) == 18


def cpp_literal(s):
    out = '"'
    prev_hex = False
    for ch in s:
        b = ord(ch)
        if b < 0x20 or b >= 0x7f or ch in '"\\':
            out += "\\x%02X" % b
            prev_hex = True
        else:
            if prev_hex and ch in "0123456789abcdefABCDEF":
                out += '""'
            out += ch
            prev_hex = False
    return out + '"'


if "--raw" in sys.argv:
    sys.stdout.buffer.write("".join(l + "\r\n" for l in lines).encode("latin-1"))
    sys.exit(0)

# Paths from the script's own place, so that it runs from any folder.
import os, shutil, subprocess
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
target = os.path.join(root, "src", "screens", "logo.cpp")

text = "// The KVR logo: generated by tools/make_logo.py, which holds the art.\n"
text += '#include "screens/title.h"\n\nnamespace appgen {\n\n'
text += "const std::array<std::string_view, kLogoLineCount> kLogoLines = {\n"
for l in lines:
    text += "    " + cpp_literal(l) + ",\n"
text += "};\n\n}  // namespace appgen\n"

# The generated file follows the project's formatting like any other.
if shutil.which("clang-format"):
    text = subprocess.run(
        ["clang-format", "--assume-filename=" + target, "--style=file:" + os.path.join(root, ".clang-format")],
        input=text.encode("latin-1"), capture_output=True, check=True).stdout.decode("latin-1")

if len(sys.argv) > 1 and sys.argv[1] == "--check":
    with open(target, encoding="latin-1") as f:
        if f.read() != text:
            sys.exit("src/screens/logo.cpp differs from what tools/make_logo.py makes: run it")
    sys.exit(0)

with open(target, "w", encoding="latin-1") as f:
    f.write(text)
