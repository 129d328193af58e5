// The title screen: the group's logo, typed by the command interpreter from a
// temporary file, then the version line and the empty menu frame.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace appgen {

inline constexpr std::string_view kLogoFileName = "kvr.dat";
inline constexpr int kLogoLineCount = 18;

// The built-in logo file's lines, without their CR LF. Line 1 clears the
// screen; lines 2-18 are the art, on screen rows 2-18 and columns 4-39.
extern const std::array<std::string_view, kLogoLineCount> kLogoLines;

// The whole logo file of the group in force, as it is written.
std::string logoFileText();

void showTitleScreen();

}  // namespace appgen
