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

// Looks names up in a map as getenv does in the environment: null for a name that is absent, but
// "" for one set to nothing, so both can be tested. The function keeps a reference to the map and
// hands out pointers into its strings, so the map must outlive it and stay unchanged meanwhile.
Environment environmentOf(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Only the name is judged here; no locale needs to be installed. The character set is what stands
// between the dot and an @, so de_DE.utf8@euro gives utf8, and en_US, with no dot, names none.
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

// A whole number from 0 up is taken, with 10000 as the ceiling: 99999 gives 10000. A value that is
// negative, empty or not wholly a number gives the default of 50, so 10ms is not read as 10.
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

// The first flag says whether the locale is installed, the second whether its character set is
// UTF-8. Fixed answers keep the tests independent of the machine's own locales.
constexpr InstalledLocale kMissing{false, false}, kLatin1{true, false}, kUtf8{true, true};

// What the program chose: the encoding and dialect, and whether it asks.
struct Chosen {
  bool utf8;
  const TerminalProfile* profile;
  ColourMode colour;
  bool probe;
  int probeWaitMs;
};
constexpr Chosen kUtf8Vt{true, &kModernVt, ColourMode::Sixteen, false, 200};
constexpr Chosen kCp437Bbs{false, &kAnsiBbs, ColourMode::Sixteen, false, 200};
// The same encoding and dialect as kCp437Bbs, but with the question still open: these are the
// choices in hand before the terminal answers. A caller is given 1000 ms to answer where a local
// terminal has 200.
constexpr Chosen kAsked{false, &kAnsiBbs, ColourMode::Sixteen, true, 200};
constexpr Chosen kCallerAsked{false, &kAnsiBbs, ColourMode::Sixteen, true, 1000};

// The choices, and how often the C library was asked of the locale.
TerminalChoices choose(const Variables& variables, InstalledLocale locale, bool caller,
                       int& asked) {
  asked = 0;
  return chooseForTerminal(
      environmentOf(variables),
      [&] {
        ++asked;
        return locale;
      },
      caller);
}

// The installed locale matters as well as its name. en_US names no character set, yet installed as
// UTF-8 it gives UTF-8 output with the probe still wanted; de_DE.ISO-8859-1 leads to the probe
// when it is not installed, but to a refusal when it is, as the next test shows.
TEST(TerminalEnv, ChoicesFromTheEnvironment) {
  struct Case {
    const char* name;
    Variables variables;
    InstalledLocale locale;
    bool caller;
    Chosen chosen;
  };
  const Case cases[] = {
      {"a UTF-8 locale is believed", {{"LANG", "C.UTF-8"}}, kUtf8, false, kUtf8Vt},
      {"code page 437 speaks ANSI-BBS", {{"LC_ALL", "C.CP437"}}, kMissing, false, kCp437Bbs},
      {"true colour asked for outright",
       {{"LC_ALL", "C.CP437"}, {"COLORTERM", "truecolor"}},
       kMissing,
       false,
       {false, &kModernVt, ColourMode::TrueColour, false, 200}},
      {"24bit is true colour",
       {{"LANG", "C.UTF-8"}, {"COLORTERM", "24bit"}},
       kUtf8,
       false,
       {true, &kModernVt, ColourMode::TrueColour, false, 200}},
      {"no locale: the terminal is asked", {}, kMissing, false, kAsked},
      {"a name without a character set, installed as UTF-8",
       {{"LANG", "en_US"}},
       kUtf8,
       false,
       {true, &kModernVt, ColourMode::Sixteen, true, 200}},
      {"another, not installed: the terminal is asked",
       {{"LANG", "de_DE.ISO-8859-1"}},
       kMissing,
       false,
       kAsked},
      {"GNU screen has no back-colour erase",
       {{"LANG", "C.UTF-8"}, {"TERM", "screen.xterm"}},
       kUtf8,
       false,
       {true, &kModernVtNoBce, ColourMode::Sixteen, false, 200}},
      {"tmux says screen too, and erases",
       {{"LANG", "C.UTF-8"}, {"TERM", "screen"}, {"TMUX", "/tmp/t,1,0"}},
       kUtf8,
       false,
       kUtf8Vt},
      {"a caller ignores locale and TERM",
       {{"LANG", "de_DE.ISO-8859-1"}, {"TERM", "dumb"}, {"COLORTERM", "truecolor"}},
       kLatin1,
       true,
       kCallerAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    TerminalChoices choices = choose(c.variables, c.locale, c.caller, asked);
    EXPECT_EQ(choices.refusal, "");
    EXPECT_EQ(choices.render.utf8, c.chosen.utf8);
    EXPECT_EQ(choices.render.profile, c.chosen.profile) << choices.render.profile->name;
    EXPECT_EQ(choices.render.colour, c.chosen.colour);
    EXPECT_EQ(choices.probe, c.chosen.probe);
    EXPECT_EQ(choices.probeWaitMs, c.chosen.probeWaitMs);
    // The C library sets the process's locale when asked: never for a
    // caller, whose locale is the BBS's.
    if (c.caller) {
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST(TerminalEnv, TerminalsThatCannotShowTheScreensAreRefused) {
  struct Case {
    Variables variables;
    InstalledLocale locale;
    const char* said;
  };
  const Case cases[] = {
      {{{"LANG", "de_DE.ISO-8859-1"}}, kLatin1, "this terminal's character set (ISO-8859-1)"},
      {{{"LC_ALL", "ru_RU.KOI8-R@x"}}, kLatin1, "(KOI8-R) cannot show"},
      {{{"LANG", "C.UTF-8"}, {"TERM", "dumb"}}, kUtf8, "(TERM=dumb)"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    TerminalChoices choices = choose(c.variables, c.locale, false, asked);
    // Only a part of the message is looked for, so its wording may change around that. No expected
    // part is empty, so an empty refusal, which means acceptance, fails here.
    EXPECT_NE(choices.refusal.find(c.said), std::string::npos) << choices.refusal;
  }
}

// For a local terminal the erase character decides what byte 0x7F means: if erase is 0x7F it is
// Backspace, but if erase is 0x08, Backspace has a byte of its own and 0x7F is Delete. For a
// caller the last two rows differ in both utf8 and erase, yet expect the same dialect.
TEST(TerminalEnv, EachTerminalsKeyboard) {
  using Typed = KeyDialect::Typed;
  using Rubout = KeyDialect::Rubout;
  struct Case {
    bool caller, utf8;
    unsigned char erase;
    Typed typed;
    Rubout rubout;
    bool metaPrefix;
  };
  const Case cases[] = {
      {false, true, 0x7F, Typed::Utf8, Rubout::Backspace, true},
      {false, false, 0x7F, Typed::Cp437, Rubout::Backspace, true},
      {false, true, 0x08, Typed::Utf8, Rubout::Delete, true},  // its Backspace sends 0x08
      {true, false, 0x7F, Typed::Detect, Rubout::DeleteAfterBackspace, false},
      {true, true, 0x08, Typed::Detect, Rubout::DeleteAfterBackspace, false},
  };
  for (const Case& c : cases) {
    KeyDialect dialect = keyDialectFor(c.caller, c.utf8, c.erase);
    EXPECT_EQ(dialect.typed, c.typed);
    EXPECT_EQ(dialect.rubout, c.rubout);
    EXPECT_EQ(dialect.metaPrefix, c.metaPrefix);
  }
}

TEST(TerminalEnv, TheProbesAnswer) {
  using Report = KeyDecoder::CursorReport;
  // The left optional is the report, which may not come; the right one is the verdict, where no
  // value means undecided. The probe's character is two bytes in UTF-8 and starts at column 1:
  // shown as one cell it leaves the cursor at column 2, and as two cells at column 3.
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
