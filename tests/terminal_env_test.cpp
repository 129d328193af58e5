// What the program makes of its environment before it draws: a table of
// environments (and what the C library says of the locale) in, choices out;
// and the probe's answers.
#include "console/terminal/terminal_env.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace appgen {
namespace {

using Variables = std::map<std::string, std::string>;

Environment environmentOf(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(TerminalEnv, WhatALocaleNamesItsCharacterSet) {
  const std::pair<Variables, LocaleCodeset> cases[] = {
      {{}, LocaleCodeset::Unnamed},
      {{{"LANG", "C"}}, LocaleCodeset::Unnamed},
      {{{"LANG", "POSIX"}}, LocaleCodeset::Unnamed},
      {{{"LANG", "en_US"}}, LocaleCodeset::Unnamed},
      {{{"LANG", ""}}, LocaleCodeset::Unnamed},
      {{{"LANG", "C.UTF-8"}}, LocaleCodeset::Utf8},
      {{{"LANG", "de_DE.utf8@euro"}}, LocaleCodeset::Utf8},
      {{{"LANG", "en_US.IBM437"}}, LocaleCodeset::Cp437},
      {{{"LANG", "C.cp437"}}, LocaleCodeset::Cp437},
      {{{"LANG", "de_DE.ISO-8859-1"}}, LocaleCodeset::Other},
      {{{"LANG", "de_DE.ISO-8859-15@euro"}}, LocaleCodeset::Other},
      {{{"LANG", "ru_RU.KOI8-R"}}, LocaleCodeset::Other},
      // LC_ALL wins over LC_CTYPE, which wins over LANG; an empty one is unset.
      {{{"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", "C.cp437"}, {"LANG", "de_DE.ISO-8859-1"}},
       LocaleCodeset::Utf8},
      {{{"LC_CTYPE", "C.cp437"}, {"LANG", "C.UTF-8"}}, LocaleCodeset::Cp437},
      {{{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, LocaleCodeset::Utf8},
  };
  for (const auto& [variables, codeset] : cases) {
    EXPECT_EQ(localeCodesetByName(environmentOf(variables)), codeset)
        << ::testing::PrintToString(variables);
  }
}

TEST(TerminalEnv, EscDelay) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 50},    {"", 50},   {"25", 25},  {"0", 0},     {"1000", 1000},
      {"99999", 10000}, {"-5", 50}, {"abc", 50}, {"10ms", 50},
  };
  for (auto [value, delay] : cases) {
    Variables variables;
    if (value != nullptr) variables["ESCDELAY"] = value;
    EXPECT_EQ(escDelayFrom(environmentOf(variables)), delay) << (value ? value : "(unset)");
  }
}

TEST(TerminalEnv, ChoicesFromTheEnvironment) {
  constexpr InstalledLocale kMissing{false, false}, kLatin1{true, false}, kUtf8{true, true};
  struct Case {
    const char* name;
    Variables variables;
    InstalledLocale locale;
    bool caller;
    const char* refusal;  // a part of it; nullptr for none
    bool utf8;
    const TerminalProfile* profile;
    ColourMode colour;
    bool probe;
    int probeWaitMs;
  };
  const Case cases[] = {
      {"a UTF-8 locale is believed",
       {{"LANG", "C.UTF-8"}},
       kUtf8,
       false,
       nullptr,
       true,
       &kModernVt,
       ColourMode::Sixteen,
       false,
       200},
      {"code page 437 speaks ANSI-BBS",
       {{"LC_ALL", "C.CP437"}},
       kMissing,
       false,
       nullptr,
       false,
       &kAnsiBbs,
       ColourMode::Sixteen,
       false,
       200},
      {"true colour asked for outright",
       {{"LC_ALL", "C.CP437"}, {"COLORTERM", "truecolor"}},
       kMissing,
       false,
       nullptr,
       false,
       &kModernVt,
       ColourMode::TrueColour,
       false,
       200},
      {"24bit is true colour",
       {{"LANG", "C.UTF-8"}, {"COLORTERM", "24bit"}},
       kUtf8,
       false,
       nullptr,
       true,
       &kModernVt,
       ColourMode::TrueColour,
       false,
       200},
      {"no locale: the terminal is asked",
       {},
       kMissing,
       false,
       nullptr,
       false,
       &kAnsiBbs,
       ColourMode::Sixteen,
       true,
       200},
      {"a name without a character set, installed as UTF-8",
       {{"LANG", "en_US"}},
       kUtf8,
       false,
       nullptr,
       true,
       &kModernVt,
       ColourMode::Sixteen,
       true,
       200},
      {"another character set is refused",
       {{"LANG", "de_DE.ISO-8859-1"}},
       kLatin1,
       false,
       "character set (ISO-8859-1)",
       false,
       nullptr,
       ColourMode::Sixteen,
       false,
       0},
      {"another, not installed: the terminal is asked",
       {{"LANG", "de_DE.ISO-8859-1"}},
       kMissing,
       false,
       nullptr,
       false,
       &kAnsiBbs,
       ColourMode::Sixteen,
       true,
       200},
      {"a dumb terminal is refused",
       {{"LANG", "C.UTF-8"}, {"TERM", "dumb"}},
       kUtf8,
       false,
       "TERM=dumb",
       false,
       nullptr,
       ColourMode::Sixteen,
       false,
       0},
      {"GNU screen has no back-colour erase",
       {{"LANG", "C.UTF-8"}, {"TERM", "screen.xterm"}},
       kUtf8,
       false,
       nullptr,
       true,
       &kModernVtNoBce,
       ColourMode::Sixteen,
       false,
       200},
      {"tmux says screen too, and erases",
       {{"LANG", "C.UTF-8"}, {"TERM", "screen"}, {"TMUX", "/tmp/t,1,0"}},
       kUtf8,
       false,
       nullptr,
       true,
       &kModernVt,
       ColourMode::Sixteen,
       false,
       200},
      {"a caller ignores locale and TERM",
       {{"LANG", "de_DE.ISO-8859-1"}, {"TERM", "dumb"}, {"COLORTERM", "truecolor"}},
       kLatin1,
       true,
       nullptr,
       false,
       &kAnsiBbs,
       ColourMode::Sixteen,
       true,
       1000},
  };
  for (const Case& c : cases) {
    int asked = 0;
    TerminalChoices choices = chooseForTerminal(
        environmentOf(c.variables),
        [&] {
          ++asked;
          return c.locale;
        },
        c.caller);
    SCOPED_TRACE(c.name);
    if (c.refusal != nullptr) {
      EXPECT_NE(choices.refusal.find(c.refusal), std::string::npos) << choices.refusal;
      continue;
    }
    EXPECT_EQ(choices.refusal, "");
    EXPECT_EQ(choices.render.utf8, c.utf8);
    EXPECT_EQ(choices.render.profile, c.profile) << choices.render.profile->name;
    EXPECT_EQ(choices.render.colour, c.colour);
    EXPECT_EQ(choices.probe, c.probe);
    EXPECT_EQ(choices.probeWaitMs, c.probeWaitMs);
    // The C library sets the process's locale when asked: never for a
    // caller, never where the name says it all.
    if (c.caller) {
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST(TerminalEnv, TheProbesAnswer) {
  using Report = KeyDecoder::CursorReport;
  const std::pair<std::optional<Report>, std::optional<bool>> cases[] = {
      {Report{1, 2}, true},          // one cell for "ä": UTF-8
      {Report{1, 3}, false},         // two: a byte a cell
      {Report{1, 1}, std::nullopt},  // the cursor did not move
      {Report{1, 5}, std::nullopt},  // something else
      {Report{2, 2}, std::nullopt},  // not on the probe's row
      {std::nullopt, std::nullopt},  // no answer at all
  };
  for (const auto& [report, encoding] : cases) {
    EXPECT_EQ(encodingFromReport(report), encoding)
        << (report ? std::to_string(report->row) + ";" + std::to_string(report->col) : "none");
  }
}

}  // namespace
}  // namespace appgen
