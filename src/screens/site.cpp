#include "screens/site.h"

#include <string>

#include "console/runtime/console.h"
#include "console/runtime/program_end.h"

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

const std::array<DistributionSite, 10> kDistributionSites = {{
    {"The Cyan Abyss", "612", "Nightshade"},
    {"Midnight Foundry", "415", "Ferrous"},
    {"Static Horizon", "503", "Quillon"},
    {"The Obsidian Loft", "718", "Vexmoor"},
    {"Lunar Static", "305", "Kestrel"},
    {"Halcyon Drift", "919", "Marrow"},
    {"Blackwater Junction", "206", "Tallow"},
    {"The Neon Cellar", "313", "Cinderjack"},
    {"Frostbyte Outpost", "907", "Glacier"},
    {"Echo Chamber Nine", "512", "Whisperlock"},
}};

std::string siteRow(const DistributionSite& site) {
  return std::string(kIndent) + kBar + padded(site.name, 31) + kBar + "   (" +
         std::string(site.areaCode) + ")   " + kBar + padded(site.sysop, 16) + kBar;
}

void showSiteScreen() {
  setColour(3, 0, 0);
  clearScreen();
  setColour(3, 0, 0);
  // ┌-─-- ... ∙ ∙ · ·   and   └-─-- ... ∙ ∙ · ·
  printLine(line("\xDA-\xC4--", 49, " \xF9 \xF9 \xFA \xFA"));
  printLine(std::string(kIndent) + kBar + " Upload your application to one of these KVR sites");
  printLine(line("\xC0-\xC4--", 33, " \xF9 \xF9 \xFA \xFA"));
  const std::string closing = line("\xC0", 60, "\xD9");
  printLine(line("\xDA", 60, "\xBF"));
  printLine(std::string(kIndent) + kBar + " Board Name                    " + kBar + " Area Code " +
            kBar + " Sysop          " + kBar);
  printLine(closing);
  for (const DistributionSite& site : kDistributionSites) printLine(siteRow(site));
  printLine(closing);
  printLine("");
  print("Press any key to return to DOS...", false);
  waitKey();
  endProgram();
}

}  // namespace appgen
