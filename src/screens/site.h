// The closing screen: where to upload the finished application.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace appgen {

struct DistributionSite {
  std::string_view name;      // up to 30 characters
  std::string_view areaCode;  // three digits
  std::string_view sysop;     // up to 15 characters
};

extern const std::array<DistributionSite, 10> kDistributionSites;

// One 69-character row of the board table.
std::string siteRow(const DistributionSite& site);

// Shows the board list, waits for a key and ends the program.
[[noreturn]] void showSiteScreen();

}  // namespace appgen
