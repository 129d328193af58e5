// A group's configuration on arbitrary bytes: the TOML before the first NUL
// byte, a logo after it. Invariants: nothing crashes; a refusal says why
// with a place; what is taken fits the screens (1 to 5 kinds, menu labels of
// 19 characters, labels of 26, ten boards in their cells, 18 logo lines).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config_file.h"
#include "app/logo_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t nul = all.find('\0');
  std::string_view toml = all.substr(0, nul);
  std::string_view logo = nul == std::string_view::npos ? "" : all.substr(nul + 1);

  ConfigProblems problems;
  std::optional<Group> g = parseGroupConfig(toml, "f.toml", "/nonexistent", problems);
  if (!g) {
    if (problems.empty()) std::abort();
    for (const ConfigProblem& p : problems) {
      if (p.message.empty()) std::abort();
    }
  } else {
    if (g->kinds.empty() || g->kinds.size() > 5 || g->initials.empty() || g->initials.size() > 8) {
      std::abort();
    }
    for (const KindTexts& k : g->kinds) {
      if (k.menuLabel.size() != 19 || k.specificLabels[0].size() != 26 || k.title.size() > 48) {
        std::abort();
      }
    }
    for (const std::string& label : g->generalLabels) {
      if (label.size() != 26) std::abort();
    }
    for (const Board& b : g->boards) {
      if (b.name.size() > 30 || b.areaCode.size() > 3 || b.sysop.size() > 15) std::abort();
    }
  }

  ConfigProblems logoProblems;
  std::vector<std::string> lines = checkedLogo(logo, "logo.ans", logoProblems);
  if (lines.empty() == logoProblems.empty()) std::abort();
  if (!lines.empty() && lines.size() != 18) std::abort();
  return 0;
}
