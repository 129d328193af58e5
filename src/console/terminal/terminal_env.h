// What the program makes of its surroundings before it draws: the locale,
// TERM, COLORTERM and ESCDELAY, and, when they leave the encoding open, the
// terminal's own answer to a probe. Everything here takes the environment
// as a parameter, so that each choice is a function of what it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/model/keys.h"
#include "console/model/render.h"

namespace appgen {

// The environment: the value of a variable, or null when it is unset.
using Environment = std::function<const char*(const char* name)>;

// The process's own, through getenv.
Environment processEnvironment();

// What a locale's name says of its character set: UTF-8, code page 437
// (IBM437, CP437), another one, or nothing (unset, C, POSIX, or a name
// without one). The name is the first of LC_ALL, LC_CTYPE and LANG that is
// set.
enum class LocaleCodeset { Utf8, Cp437, Other, Unnamed };
LocaleCodeset localeCodesetByName(const Environment& env);

// What the C library makes of the locale the environment names.
struct InstalledLocale {
  bool installed = false;  // setlocale found it
  bool utf8 = false;       // and its character set is UTF-8
};
// Asks the C library, which sets LC_CTYPE from the environment: so it is
// asked only where the name leaves something open.
InstalledLocale installedLocale();
using LocaleQuery = std::function<InstalledLocale()>;

// The ESC delay from ESCDELAY, in milliseconds: 50 unless it is a whole
// number, at most 10,000.
int escDelayFrom(const Environment& env);

// Render options for a terminal that does (or does not) decode UTF-8: the
// dialect from that, true colour by COLORTERM, GNU screen's lack of
// back-colour erase by TERM; a caller's always ANSI-BBS.
RenderOptions renderOptionsFor(bool utf8, bool caller, const Environment& env);

// What the program does on a terminal, from the environment alone.
struct TerminalChoices {
  // Why the terminal cannot show the screens (a dumb one, a locale of
  // another character set); empty when it can.
  std::string refusal;
  RenderOptions render;
  int escDelayMs = 50;
  // Whether the terminal is asked for its encoding, and how long its answer
  // may take; until it answers, the encoding is that of `render`.
  bool probe = false;
  int probeWaitMs = 0;
};

// A local terminal's choices by the environment and the locale installed; a
// caller's (`caller`) ignore the locale and TERM, are always ANSI-BBS and
// always probed, with a longer wait for a round trip over a network.
TerminalChoices chooseForTerminal(const Environment& env, const LocaleQuery& locale, bool caller);

// The keyboard's dialect on a terminal: a local one's typing is in the
// encoding the screen has, its 0x7F is Del when its erase character (VERASE)
// is 0x08, and ESC then a letter is its Meta key; a caller's tells its own
// encoding and what 0x7F is only by what it sends (its answer to the probe,
// its first keys), and it has no Meta key.
KeyDialect keyDialectFor(bool caller, bool utf8, unsigned char eraseCharacter);

// The probe: the cursor home, "ä" (two bytes in UTF-8, of no ambiguous width
// and with no C1 byte in it) and a request for the cursor's place; and what
// takes it off the screen again, sent with the first frame. A caller is
// also asked what terminal it is (primary device attributes), before the
// cursor: an answer comes before the cursor's, if it comes at all.
inline constexpr char kProbeRequest[] = "\x1b[H\xc3\xa4\x1b[6n";
inline constexpr char kCallerProbeRequest[] = "\x1b[H\xc3\xa4\x1b[c\x1b[6n";
inline constexpr char kProbeCleanup[] = "\x1b[H\x1b[K";

// What the cursor's column before and after "ä" says: true for UTF-8 (one
// cell), false for one cell per byte (two), nothing for anything else.
std::optional<bool> probeAnswer(int columnBefore, int columnAfter);

// The encoding that the cursor's report after the probe says; nothing when
// there is no report, or it is not on the probe's row.
std::optional<bool> encodingFromReport(std::optional<KeyDecoder::CursorReport> report);

}  // namespace appgen
