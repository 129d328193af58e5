// A group's configuration on arbitrary bytes: the TOML before the first NUL
// byte, a logo after it. Invariants: nothing crashes; a refusal says why
// with a place; what is taken fits the screens (1 to 5 kinds, menu labels of
// their width, labels of 26, ten boards in their cells, 18 logo lines that
// clear first and reset last), by the table of limits.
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

  // The logo the file names, whatever its name, is the bytes after the NUL:
  // the parser's whole path, the logo's check within it too.
  LogoReader readLogo = [logo](const std::string&, std::string& art, std::string& file,
                               std::string& why) {
    if (logo.empty()) {
      why = "missing";
      return false;
    }
    art = logo;
    file = "logo.ans";
    return true;
  };
  ConfigProblems problems;
  std::optional<Group> g = parseGroupConfig(toml, "f.toml", readLogo, problems);
  if (!g) {
    if (problems.empty()) std::abort();
    for (const ConfigProblem& p : problems) {
      if (p.message.empty()) std::abort();
    }
  } else {
    auto within = [](GroupText text, std::size_t size) {
      return size >= textLimit(text).least && size <= textLimit(text).most;
    };
    if (g->kinds.size() < static_cast<std::size_t>(kMinKinds) ||
        g->kinds.size() > static_cast<std::size_t>(kMaxKinds) ||
        !within(GroupText::Initials, g->initials.size())) {
      std::abort();
    }
    for (const KindTexts& k : g->kinds) {
      if (!within(GroupText::MenuLabel, k.menuLabel.size()) ||
          k.specificLabels[0].size() != kQuestionWidth + 2 ||
          !within(GroupText::Title, k.title.size())) {
        std::abort();
      }
    }
    for (const std::string& label : g->generalLabels) {
      if (label.size() != kQuestionWidth + 2) std::abort();
    }
    const VerdictTexts& v = g->verdicts;
    if (!within(GroupText::ToldTitle, v.title.size()) ||
        !within(GroupText::ToldIntro, v.intro.size()) ||
        !within(GroupText::ToldAccepted, v.accepted.size()) ||
        !within(GroupText::ToldDeclined, v.declined.size()) ||
        !within(GroupText::ToldHeld, v.held.size())) {
      std::abort();
    }
    for (const Board& b : g->boards) {
      if (!within(GroupText::BoardName, b.name.size()) ||
          !within(GroupText::AreaCode, b.areaCode.size()) ||
          !within(GroupText::Sysop, b.sysop.size())) {
        std::abort();
      }
    }
  }

  ConfigProblems logoProblems;
  std::vector<std::string> lines = checkedLogo(logo, "logo.ans", logoProblems);
  if (lines.empty() == logoProblems.empty()) std::abort();
  if (!lines.empty() && lines.size() != 18) std::abort();
  // Whatever shape it came in, the logo file clears the screen first and
  // resets the colours last.
  if (!lines.empty() &&
      (!lines.front().starts_with("\x1b[40m\x1b[2J\x1b[40m") || !lines.back().ends_with("\x1b[0m")))
    std::abort();
  return 0;
}
