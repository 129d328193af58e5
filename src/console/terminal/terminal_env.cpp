#include "console/terminal/terminal_env.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace appgen {

namespace {

constexpr int kProbeWaitMs = 200;         // how long a local terminal may take to answer the probe
constexpr int kCallerProbeWaitMs = 1000;  // and a caller's, over a network

bool sameName(std::string_view codeset, std::string_view name) {
  return codeset.size() == name.size() &&
         strncasecmp(codeset.data(), name.data(), name.size()) == 0;
}

bool isUtf8Name(std::string_view codeset) {
  return sameName(codeset, "UTF-8") || sameName(codeset, "UTF8");
}

// The first of LC_ALL, LC_CTYPE and LANG that is set, or nothing.
const char* localeName(const Environment& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = env(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// The part of a locale's name that names its character set: "ISO-8859-1"
// of "de_DE.ISO-8859-1@euro"; empty for none.
std::string_view codesetOf(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

bool is(const char* value, const char* wanted) {
  return value != nullptr && std::strcmp(value, wanted) == 0;
}

}  // namespace

Environment processEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

LocaleCodeset localeCodesetByName(const Environment& env) {
  const char* locale = localeName(env);
  if (locale == nullptr) return LocaleCodeset::Unnamed;  // no locale at all
  std::string_view codeset = codesetOf(locale);
  if (codeset.empty()) return LocaleCodeset::Unnamed;  // C, POSIX, en_US
  if (isUtf8Name(codeset)) return LocaleCodeset::Utf8;
  if (sameName(codeset, "IBM437") || sameName(codeset, "CP437")) return LocaleCodeset::Cp437;
  return LocaleCodeset::Other;
}

InstalledLocale installedLocale() {
  InstalledLocale locale;
  locale.installed = std::setlocale(LC_CTYPE, "") != nullptr;
  const char* codeset = nl_langinfo(CODESET);
  locale.utf8 = codeset != nullptr && isUtf8Name(codeset);
  return locale;
}

int escDelayFrom(const Environment& env) {
  const char* text = env("ESCDELAY");
  if (text == nullptr || *text == '\0') return 50;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return 50;
  return value > 10000 ? 10000 : static_cast<int>(value);
}

RenderOptions renderOptionsFor(bool utf8, bool caller, const Environment& env) {
  RenderOptions options;
  options.utf8 = utf8;
  if (caller) {
    // A caller gets the BBS clients' dialect whatever the encoding: bright
    // as bold, as ANSI.SYS did.
    options.profile = &kAnsiBbs;
    return options;
  }
  const char* colorterm = env("COLORTERM");
  bool trueColour = is(colorterm, "truecolor") || is(colorterm, "24bit");
  if (trueColour) options.colour = ColourMode::TrueColour;
  // A terminal that takes raw code page 437 speaks the BBS clients' dialect,
  // unless the user asked for true colour outright.
  options.profile = utf8 || trueColour ? &kModernVt : &kAnsiBbs;
  // GNU screen (not tmux, which says TERM=screen too) erases in the default
  // background, so runs of blanks are written out there.
  const char* term = env("TERM");
  if (options.profile == &kModernVt && term != nullptr && std::strncmp(term, "screen", 6) == 0 &&
      env("TMUX") == nullptr) {
    options.profile = &kModernVtNoBce;
  }
  return options;
}

TerminalChoices chooseForTerminal(const Environment& env, const LocaleQuery& locale, bool caller) {
  TerminalChoices choices;
  // A locale names what the terminal decodes. One that names a character set
  // without the program's boxes and blocks (Latin-1, say) is told so before
  // anything is drawn; one that is not installed says nothing, and the
  // terminal is asked instead. A caller's locale is the BBS's, not theirs.
  LocaleCodeset named = caller ? LocaleCodeset::Unnamed : localeCodesetByName(env);
  if (named == LocaleCodeset::Other && !locale().installed) named = LocaleCodeset::Unnamed;
  if (named == LocaleCodeset::Other) {
    choices.refusal = "this terminal's character set (" + std::string(codesetOf(localeName(env))) +
                      ") cannot show Application Generator's screens; use a UTF-8 terminal, for "
                      "example with LC_ALL=C.UTF-8";
    return choices;
  }
  if (!caller && is(env("TERM"), "dumb")) {
    choices.refusal =
        "this terminal cannot place its cursor (TERM=dumb); Application Generator needs an ANSI "
        "terminal";
    return choices;
  }
  bool utf8 = !caller &&
              (named == LocaleCodeset::Utf8 || (named == LocaleCodeset::Unnamed && locale().utf8));
  choices.render = renderOptionsFor(utf8, caller, env);
  choices.escDelayMs = escDelayFrom(env);
  // Only a locale that names its character set is taken at its word;
  // otherwise the terminal itself is asked, a caller's with a longer wait.
  choices.probe = named == LocaleCodeset::Unnamed;
  choices.probeWaitMs = caller ? kCallerProbeWaitMs : kProbeWaitMs;
  return choices;
}

KeyDialect keyDialectFor(bool caller, bool utf8, unsigned char eraseCharacter) {
  KeyDialect dialect;
  if (caller) {
    dialect.typed = KeyDialect::Typed::Detect;
    dialect.rubout = KeyDialect::Rubout::DeleteAfterBackspace;
    dialect.metaPrefix = false;
    return dialect;
  }
  dialect.typed = utf8 ? KeyDialect::Typed::Utf8 : KeyDialect::Typed::Cp437;
  dialect.rubout =
      eraseCharacter == 0x08 ? KeyDialect::Rubout::Delete : KeyDialect::Rubout::Backspace;
  return dialect;
}

std::optional<bool> probeAnswer(int columnBefore, int columnAfter) {
  if (columnAfter == columnBefore + 1) return true;   // one cell: the terminal decodes UTF-8
  if (columnAfter == columnBefore + 2) return false;  // two cells: one per byte
  return std::nullopt;
}

std::optional<bool> encodingFromReport(std::optional<KeyDecoder::CursorReport> report) {
  if (!report || report->row != 1) return std::nullopt;
  return probeAnswer(1, report->col);
}

}  // namespace appgen
