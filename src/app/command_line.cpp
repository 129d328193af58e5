/*
 * Turns the program's arguments into an Options value, or into one line that says why they are
 * refused. One table of rows drives it all: the parser finds a row by name and calls the function
 * stored there to check and keep the argument, and the usage line and the help are written from
 * the same rows. Whether the options fit the chosen mode is settled only after the last argument
 * is read, so "--state new --export json" works as well as the other order.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>

#include "app/exit_status.h"
#include "desk/inbox_reader.h"
#include "inbox/detached_command.h"
#include "inbox/layout.h"
#include "screens/group_limits.h"

namespace appgen {

namespace {

// The most --idle takes: 1440 minutes are 24 hours.
constexpr int kMaxIdleMinutes = 1440;
constexpr int kMaxFolderCap = 1000000;

// Takes the text only if the number fills it: "12x", " 12" and "+12" fail, and so does a number
// too big for an int. One that parses but lies outside low to high has already been written to
// `value` when this returns false, so callers must not use `value` after a refusal.
bool wholeNumber(std::string_view text, int low, int high, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         value >= low && value <= high;
}

// "HOST:PORT", or "[IPV6]:PORT", split in two.
bool hostAndPort(std::string_view text, std::string& host, std::string& port) {
  // The last colon splits the text, since an IPv6 address has colons of its own: "[::1]:23" gives
  // the name "[::1]" and the port "23", and the brackets then come off to leave "::1".
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = text.substr(0, colon);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  int number = 0;
  // Nothing is written to host or port before both have passed. "[]:23" is refused here, as its
  // name is empty once the brackets are gone.
  if (name.empty() || !wholeNumber(text.substr(colon + 1), 1, 65535, number)) return false;
  host = name;
  // Written back from the number, so a port given as "0023" is kept as "23".
  port = std::to_string(number);
  return true;
}

// The lowest value is fixed at 1, so zero and negative numbers are refused for each option that
// uses this; only the upper limit varies.
bool number(std::string_view text, const OptionRow& row, int most, int& value,
            std::string& problem) {
  if (wholeNumber(text, 1, most, value)) return true;
  problem = std::string(row.name) + " takes a whole number from 1 to " + std::to_string(most);
  return false;
}

bool named(std::string_view text, const OptionRow& row, std::string& target, std::string& problem) {
  if (text.empty()) {
    problem = std::string(row.name) + " needs a name";
    return false;
  }
  target = text;
  return true;
}

// Read by the table's default texts, so the help shows the values a fresh CallerOptions really
// has.
const CallerOptions kCallerDefaults{};

// A row holds, in order: the name, the argument as usage shows it (empty for none), what to say is
// missing after "needs", the help, the use that decides where the option is allowed, whether bare
// words after it may name inboxes, the default's text and the function that stores the value. The
// table is constexpr, so defaults that are strings built at run time come from functions, and the
// lambdas capture nothing. The order of rows is the order in usage, help and messages.
constexpr OptionRow kOptions[] = {
    {"--door", "DROPFILE", "a drop file",
     "run as a BBS door, from a DOOR32.SYS or DOOR.SYS drop file", OptionUse::Mode, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view file, std::string&) {
       o.mode = Options::Mode::Door;
       o.caller.dropFile = file;
       return true;
     }},
    {"--connect", "HOST:PORT", "HOST:PORT",
     "with --door: a socket door; the caller is on a connection\n"
     "to HOST:PORT, where the BBS waits for the door",
     OptionUse::Door, false, nullptr,
     [](Options& o, const OptionRow& row, std::string_view address, std::string& problem) {
       if (hostAndPort(address, o.caller.connectHost, o.caller.connectPort)) return true;
       problem = std::string(row.name) + " takes HOST:PORT, with a port from 1 to 65535";
       return false;
     }},
    {"--tell-callers", "", "",
     "with --door: before the title, tell a caller what became of\n"
     "their applications (accepted, declined or held; no notes)",
     OptionUse::Door, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.caller.tellCallers = true;
       return true;
     }},
    {"--telnet", "", "", "standard input and output are a telnet connection", OptionUse::Mode,
     false, nullptr,
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.mode = Options::Mode::Telnet;
       o.caller.telnet = true;
       return true;
     }},
    {"--inbox", "DIR", "a folder", "where callers' applications go (default: {})",
     OptionUse::Caller, false, [] { return kCallerDefaults.inbox; },
     [](Options& o, const OptionRow& row, std::string_view path, std::string& problem) {
       return named(path, row, o.caller.inbox, problem);
     }},
    {"--log", "FILE", "a file",
     "one line per session and per command run\n"
     "(default: {} in the inbox)",
     OptionUse::Logged, false, [] { return std::string(kLogName); },
     [](Options& o, const OptionRow& row, std::string_view path, std::string& problem) {
       // The path goes to both the desk's and the caller's options: --log fits either kind of
       // mode, and the mode may not be known yet when it is read.
       o.desk.logFile = path;
       return named(path, row, o.caller.logFile, problem);
     }},
    {"--syslog", "", "", "the same line to syslog too", OptionUse::Caller, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.caller.syslog = true;
       return true;
     }},
    {"--max-folders", "N", "a number", "callers' folders the inbox may hold (default: {})",
     OptionUse::Caller, false, [] { return std::to_string(kCallerDefaults.maxFolders); },
     [](Options& o, const OptionRow& row, std::string_view text, std::string& problem) {
       return number(text, row, kMaxFolderCap, o.caller.maxFolders, problem);
     }},
    {"--idle", "MINUTES", "a number", "a caller idle this long is let go (default: {})",
     OptionUse::Caller, false, [] { return std::to_string(kCallerDefaults.idleMinutes); },
     [](Options& o, const OptionRow& row, std::string_view text, std::string& problem) {
       return number(text, row, kMaxIdleMinutes, o.caller.idleMinutes, problem);
     }},
    {"--on-save", "COMMAND", "a command",
     "run COMMAND (no shell) after each application saved, with\n"
     "APPGEN_ALIAS, APPGEN_KIND, APPGEN_FILE and APPGEN_NODE set;\n"
     "detached from the caller, ended after {} s, logged",
     OptionUse::Caller, false, [] { return std::to_string(kCallerDefaults.onSaveLimitMs / 1000); },
     [](Options& o, const OptionRow& row, std::string_view command, std::string& problem) {
       // The command is split into words while parsing, so one that cannot be split is refused
       // before any session begins, with the splitter's reason after the option's name.
       std::string why;
       if (splitCommandWords(command, o.caller.onSave, why)) return true;
       problem = std::string(row.name) + ": " + why;
       return false;
     }},
    {"--review", "", "",
     "the staff's desk: read and judge the applications callers\n"
     "left (default inbox: {})",
     OptionUse::Mode, true, [] { return std::string(kDefaultInbox); },
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.mode = Options::Mode::Review;
       return true;
     }},
    {"--on-verdict", "COMMAND", "a command",
     "with --review: run COMMAND (no shell) after each verdict\n"
     "kept, with APPGEN_VERDICT, APPGEN_ALIAS, APPGEN_KIND,\n"
     "APPGEN_FILE and APPGEN_NOTE set; detached, ended after {} s,\n"
     "logged",
     OptionUse::Review, false, [] { return std::to_string(DeskOptions{}.onVerdictLimitMs / 1000); },
     [](Options& o, const OptionRow& row, std::string_view command, std::string& problem) {
       std::string why;
       if (splitCommandWords(command, o.desk.onVerdict, why)) return true;
       problem = std::string(row.name) + ": " + why;
       return false;
     }},
    {"--export", "json|csv", "json or csv", "every application on standard output, in UTF-8",
     OptionUse::Mode, true, nullptr,
     [](Options& o, const OptionRow& row, std::string_view format, std::string& problem) {
       // The format is checked before the mode changes, and anything but the two exact lower-case
       // names is refused.
       if (format != "json" && format != "csv") {
         problem = std::string(row.name) + " takes json or csv";
         return false;
       }
       o.desk.format = format == "json" ? DeskOptions::Format::Json : DeskOptions::Format::Csv;
       o.mode = Options::Mode::Export;
       return true;
     }},
    {"--state", "STATE", "a state",
     "with --export: only those new, held, accepted, declined\n"
     "or unreadable",
     OptionUse::Export, false, nullptr,
     [](Options& o, const OptionRow& row, std::string_view name, std::string& problem) {
       // `state` only serves the check; the name itself is kept as text, because "unreadable" is
       // accepted beside the names stateFromName knows.
       ReviewState state{};
       if (!stateFromName(name, state) && name != kUnreadableState) {
         problem = std::string(row.name) + " takes new, held, accepted, declined or unreadable";
         return false;
       }
       o.desk.state = std::string(name);
       return true;
     }},
    {"--config", "FILE", "a file", "a group's own texts, logo, kinds and boards (with any mode)",
     OptionUse::Any, false, nullptr,
     [](Options& o, const OptionRow& row, std::string_view file, std::string& problem) {
       // An empty name is refused here. The use is Any, which has no check at the end of parsing,
       // so --config also goes with a plain local run; the options that go alone still refuse it
       // by their count of arguments.
       if (file.empty()) {
         problem = std::string(row.name) + " needs " + std::string(row.needs);
         return false;
       }
       o.configFile = file;
       return true;
     }},
    {"--print-config", "DIR", "a folder", "the built-in ones as DIR/appgen.toml and DIR/logo.ans",
     OptionUse::Alone, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view folder, std::string&) {
       o.printFolder = folder;
       o.mode = Options::Mode::PrintConfig;
       return true;
     }},
    {"--help", "", "", "this text", OptionUse::Alone, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.mode = Options::Mode::Help;
       return true;
     }},
    {"--version", "", "", "the version", OptionUse::Alone, false, nullptr,
     [](Options& o, const OptionRow&, std::string_view, std::string&) {
       o.mode = Options::Mode::Version;
       return true;
     }},
};

const OptionRow* findOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The option with its argument, as the usage line writes it.
std::string spelled(const OptionRow& row) {
  return row.argument.empty() ? std::string(row.name)
                              : std::string(row.name) + " " + std::string(row.argument);
}

// The options of one use, as the usage line writes them: " [--a A] [--b]".
std::string optional(OptionUse use) {
  // Each piece starts with its own space, so results can be joined directly, and a use with no
  // rows adds nothing.
  std::string text;
  for (const OptionRow& row : kOptions) {
    if (row.use == use) text += " [" + spelled(row) + "]";
  }
  return text;
}

// "--a, --b and --c", of the options of one use.
std::string listed(OptionUse use) {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptions) {
    if (row.use == use) names.push_back(row.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names give "a, b and c": the second gets ", " before it and the last " and ". A single
    // name stands bare.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The modes that serve a caller, which the options of use Caller need.
bool isCallerMode(Options::Mode mode) {
  return mode == Options::Mode::Door || mode == Options::Mode::Telnet;
}

// The modes that read inboxes, and so the only ones where bare words are accepted.
bool isDeskMode(Options::Mode mode) {
  return mode == Options::Mode::Review || mode == Options::Mode::Export;
}

// A second mode: why it cannot be.
std::string modeClash(const OptionRow& row, const Options& options) {
  // Tests the new row first, then the mode already set. "--door F --review" ends here; "--review
  // --door F" gets the next message; "--door F --telnet", or --door twice, the last.
  if (row.inboxes) {
    return std::string(row.name) +
           " cannot be combined with --door, --telnet, --review or --export";
  }
  if (isDeskMode(options.mode))
    return "--review and --export cannot be combined with --door or --telnet";
  return "--door and --telnet go one at a time";
}

// Builds the line in three passes over the table: caller modes in one bracket with their shared
// options after it, then the desk modes, then the options that go alone. Those must come last,
// because the closing words speak of "the last" ones by their count, three with this table.
std::string makeUsage() {
  std::string callers = "[";
  bool first = true;
  for (const OptionRow& row : kOptions) {
    if (row.use != OptionUse::Mode || row.inboxes) continue;
    callers += (first ? "" : " | ") + spelled(row);
    // Door's own options stand inside the bracket, right after --door. This and the two tests for
    // --review and --export go by name, so a new mode with options of its own needs a line here
    // too.
    if (row.name == "--door") callers += optional(OptionUse::Door);
    first = false;
  }
  callers += "]" + optional(OptionUse::Caller) + optional(OptionUse::Logged);
  std::string text = "usage: appgen " + callers;
  for (const OptionRow& row : kOptions) {
    if (row.use != OptionUse::Mode || !row.inboxes) continue;
    text += " | " + spelled(row);
    if (row.name == "--review") text += optional(OptionUse::Review) + optional(OptionUse::Logged);
    if (row.name == "--export") text += optional(OptionUse::Export);
    text += " [INBOX]";
  }
  int alone = 0;
  for (const OptionRow& row : kOptions) {
    if (row.use != OptionUse::Alone) continue;
    text += " | " + spelled(row);
    ++alone;
  }
  return text + "; any but the last " + std::string(countWord(alone)) + " with" +
         optional(OptionUse::Any);
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const OptionRow> optionTable() {
  return kOptions;
}

std::string_view programVersion() {
  return APPGEN_VERSION;
}

// Built on the first call and kept, so the reference stays good afterwards.
const std::string& usageLine() {
  static const std::string usage = makeUsage();
  return usage;
}

const std::string& versionText() {
  static const std::string text = "appgen " + std::string(programVersion()) + "\n";
  return text;
}

std::string helpText() {
  std::string text =
      "Application Generator: fill in a KVR membership application.\n"
      "\n"
      "With no arguments it runs on this terminal and saves the application in the\n"
      "current folder.\n"
      "\n";
  constexpr std::size_t kHelpColumn = 20;  // where each option's help begins
  for (const OptionRow& row : kOptions) {
    std::string usage = "  " + spelled(row) + (row.inboxes ? " [INBOX]" : "");
    std::string help(row.help);
    // Only the first "{}" is filled in, and only if the row has a default to show.
    if (std::size_t at = help.find("{}"); at != std::string::npos && row.defaultText != nullptr) {
      help.replace(at, 2, row.defaultText());
    }
    std::string indent(kHelpColumn, ' ');
    // A name too long for its column has its help on the lines below.
    text += usage;
    // Strictly less, so at least one space parts the two: "  --idle MINUTES" has 16 characters and
    // gets 4 spaces, while "  --connect HOST:PORT" has 21 and its help starts on the next line.
    if (usage.size() < kHelpColumn) {
      text.append(kHelpColumn - usage.size(), ' ');
    } else {
      text += "\n";
      text += indent;
    }
    for (std::size_t start = 0;;) {
      std::size_t end = help.find('\n', start);
      // On the last line `end` is npos, and the huge count that gives makes substr take all that
      // is left.
      text += help.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      text += indent;
      start = end + 1;
    }
  }
  return text + "\n" + exitStatusHelp();
}

std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem) {
  Options options;
  std::vector<std::string> words;  // neither an option nor an option's argument
  // Indexed by use, with Any as the highest value; a use added after it would fall outside the
  // array.
  bool used[static_cast<int>(OptionUse::Any) + 1] = {};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const OptionRow* row = findOption(arg);
    if (row == nullptr) {
      // The test for empty comes first, since front() needs a character. Other words are only
      // collected here, as a desk mode that allows them may still follow.
      if (arg.empty() || arg.front() == '-') {
        problem = "unknown argument " + std::string(arg);
        return std::nullopt;
      }
      words.emplace_back(arg);
      continue;
    }
    // Any mode but Local means one was already chosen. Testing this before the argument is fetched
    // reports the clash even when the argument is missing too.
    if (row->use == OptionUse::Mode && options.mode != Options::Mode::Local) {
      problem = modeClash(*row, options);
      return std::nullopt;
    }
    std::string_view value;
    if (!row->argument.empty()) {
      if (i + 1 >= argc) {
        problem = std::string(row->name) + " needs " + std::string(row->needs);
        return std::nullopt;
      }
      // The next word is the argument whatever it looks like, even if it starts with a dash; the
      // extra step keeps the loop from reading it again as an option.
      value = argv[++i];
    }
    // argc counts the program's name too, so --help needs exactly 2 and "--print-config DIR"
    // exactly 3. An empty DIR is refused with the same message.
    if (row->use == OptionUse::Alone &&
        (argc != (row->argument.empty() ? 2 : 3) || (!row->argument.empty() && value.empty()))) {
      problem = spelled(*row) + " goes alone";
      return std::nullopt;
    }
    // The row's function writes straight into `options`. A refusal drops the whole value, so
    // half-made changes never reach the caller.
    if (!row->apply(options, *row, value, problem)) return std::nullopt;
    used[static_cast<int>(row->use)] = true;
  }
  if (!words.empty() && !isDeskMode(options.mode)) {
    problem = "unknown argument " + words.front();
    return std::nullopt;
  }
  options.desk.inboxes = words;
  // From here each use is held against the final mode, and the first mismatch gives the message.
  // "goes" or "go" is fixed in the text to suit how many names the use has now, so check it when
  // adding a row.
  if (used[static_cast<int>(OptionUse::Export)] && options.mode != Options::Mode::Export) {
    problem = listed(OptionUse::Export) + " goes with --export";
    return std::nullopt;
  }
  if (used[static_cast<int>(OptionUse::Door)] && options.mode != Options::Mode::Door) {
    problem = listed(OptionUse::Door) + " go with --door";
    return std::nullopt;
  }
  if (used[static_cast<int>(OptionUse::Caller)] && !isCallerMode(options.mode)) {
    problem = listed(OptionUse::Caller) + " go with --door or --telnet";
    return std::nullopt;
  }
  if (used[static_cast<int>(OptionUse::Review)] && options.mode != Options::Mode::Review) {
    problem = listed(OptionUse::Review) + " goes with --review";
    return std::nullopt;
  }
  // The log is shared by the caller modes and the review desk, so this check allows three modes;
  // export and a local run refuse it.
  if (used[static_cast<int>(OptionUse::Logged)] && !isCallerMode(options.mode) &&
      options.mode != Options::Mode::Review) {
    problem = listed(OptionUse::Logged) + " goes with --door, --telnet or --review";
    return std::nullopt;
  }
  return options;
}

}  // namespace appgen
