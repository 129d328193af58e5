#include "screens/site.h"

#include <string>

#include "console/runtime/console.h"
#include "console/runtime/program_end.h"
#include "screens/group_limits.h"

namespace appgen {

namespace {

constexpr char kBar = '\xB3';  // │
constexpr std::string_view kIndent = "       ";

std::string line(std::string_view start, int dashes, std::string_view end) {
  return std::string(kIndent) + std::string(start) +
         std::string(static_cast<std::size_t>(dashes), '\xC4') + std::string(end);
}

std::string padded(std::string_view text, std::size_t width) {
  std::string cell = " " + std::string(text);
  cell.resize(width, ' ');
  return cell;
}

}  // namespace

std::string siteRow(const Board& board) {
  std::string areaCode = "   (" + board.areaCode + ")";
  areaCode.resize(11, ' ');
  // A blank before each text, and room for the longest the group may give.
  return std::string(kIndent) + kBar +
         padded(board.name, textLimit(GroupText::BoardName).most + 1) + kBar + areaCode + kBar +
         padded(board.sysop, textLimit(GroupText::Sysop).most + 1) + kBar;
}

void showSiteScreen() {
  setColour(3, 0, 0);
  clearScreen();
  setColour(3, 0, 0);
  // ┌-─-- ... ∙ ∙ · ·   and   └-─-- ... ∙ ∙ · ·
  printLine(line("\xDA-\xC4--", 49, " \xF9 \xF9 \xFA \xFA"));
  printLine(std::string(kIndent) + kBar + " " + group().uploadLine);
  printLine(line("\xC0-\xC4--", 33, " \xF9 \xF9 \xFA \xFA"));
  const std::string closing = line("\xC0", 60, "\xD9");
  printLine(line("\xDA", 60, "\xBF"));
  printLine(std::string(kIndent) + kBar + " Board Name                    " + kBar + " Area Code " +
            kBar + " Sysop          " + kBar);
  printLine(closing);
  for (const Board& board : group().boards) printLine(siteRow(board));
  printLine(closing);
  printLine("");
  print("Press any key to return to DOS...", false);
  waitKey();
  endProgram();
}

}  // namespace appgen
