// The distribution-site screen, which Quit shows: where to upload the
// finished application, and the table of the group's boards.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace appgen {

// One row of the table of boards. Not to be confused with
// ApplicationKind::DistributionSite, the kind of application a board's
// sysop fills in.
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
