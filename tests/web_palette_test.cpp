// The web page's terminal shows the program's own sixteen colours: its
// theme, in ANSI's order, is the CGA palette the renderer sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "console/model/render.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

TEST(WebPalette, ThePagesThemeIsTheProgramsPalette) {
  std::string page =
      testing::readFile(std::filesystem::path(APPGEN_SOURCE_DIR) / "web" / "src" / "page.js");
  ASSERT_FALSE(page.empty());
  std::map<std::string, std::string> theme;
  std::regex entry("([A-Za-z]+): '#([0-9a-fA-F]{6})'");
  for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it) {
    theme[(*it)[1]] = (*it)[2];
  }
  // ANSI numbers its colours red-green-blue; the PC blue-green-red.
  const char* const kAnsiNames[8] = {"black", "red",     "green", "yellow",
                                     "blue",  "magenta", "cyan",  "white"};
  const int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int bright = 0; bright < 2; ++bright) {
    for (int i = 0; i < 8; ++i) {
      std::string name = kAnsiNames[i];
      if (bright != 0)
        name = "bright" + std::string(1, static_cast<char>(name[0] - 32)) + name.substr(1);
      char expected[8];
      std::snprintf(expected, sizeof expected, "%06x",
                    kCgaPalette[static_cast<std::size_t>(kPcColour[i] + 8 * bright)]);
      ASSERT_EQ(theme.count(name), 1u) << name << " is not in the page's theme";
      std::string got = theme[name];
      for (char& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(got, expected) << name;
    }
  }
  // The screen's own colours: light grey on black, as the PC's text mode.
  EXPECT_EQ(theme["background"], "000000");
  EXPECT_EQ(theme["foreground"], "aaaaaa");
}

}  // namespace
}  // namespace appgen
