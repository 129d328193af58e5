// What a slow link may pay for each step, in bytes sent to the terminal: one
// set of figures, asserted by the tests on the model and on the real binary,
// and printed beside the measurements by the benchmark.
#pragma once

#include <cstddef>

namespace appgen::budget {

inline constexpr std::size_t kFirstFrame = 4500;            // the title with the menu
inline constexpr std::size_t kFirstFrameTrueColour = 6000;  // the same in 24-bit colour
inline constexpr std::size_t kMenuMove = 65;                // one Up or Down, in any walk
inline constexpr std::size_t kTypedCharacter = 12;          // one character in a field
inline constexpr std::size_t kBackspace = 8;                // Backspace at the end of an answer
inline constexpr std::size_t kFormScreen = 1700;            // a whole form, frame and texts
inline constexpr std::size_t kEscapeErase = 60;             // Esc erasing a 254-character answer
inline constexpr std::size_t kEditInside = 40;  // insert or Del at the start of 200 characters

// The same in the ANSI-BBS dialect of raw code page 437.
inline constexpr std::size_t kFirstFrameBbs = 2000;
inline constexpr std::size_t kMenuMoveBbs = 80;
inline constexpr std::size_t kTypedCharacterBbs = 16;
inline constexpr std::size_t kFormScreenBbs = 2300;  // ncurses on TERM=ansi: 3,103
inline constexpr std::size_t kEscapeEraseBbs = 100;
inline constexpr std::size_t kEditInsideBbs = 240;  // no ICH or DCH: the rest is redrawn

}  // namespace appgen::budget
