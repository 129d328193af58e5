// The command line. With no arguments the program is the one it always was;
// the options make it a door for a BBS, a telnet service, or the staff's
// tools. Every option is a row of one table: its name, its argument, its
// help, which modes take it and what it sets. The parser, --help, the
// usage line and the manual page's check all read that table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/caller_session.h"
#include "inbox/review_file.h"

namespace appgen {

// The staff's tools: the reviewer, and the export.
struct DeskOptions {
  std::vector<std::string> inboxes;  // as given, in order; none: the default inbox alone
  enum class Format { Json, Csv } format = Format::Json;
  std::optional<std::string> state;    // --state: the export of one state only, by its name
  std::vector<std::string> onVerdict;  // --on-verdict COMMAND, split into its words
  int onVerdictLimitMs = 10000;        // how long it may run before it is ended
  std::string logFile;                 // --log FILE, by default appgen.log in each inbox
};

struct Options {
  enum class Mode { Local, Door, Telnet, Review, Export, PrintConfig, Help, Version };
  Mode mode = Mode::Local;
  std::string configFile;   // --config FILE: a group's own texts, in every mode
  std::string printFolder;  // --print-config DIR
  CallerOptions caller;     // for Door and Telnet
  DeskOptions desk;         // for Review and Export
};

// What an option is for.
enum class OptionUse {
  Mode,    // it chooses the mode (--door, --telnet, --review, --export)
  Alone,   // it is the whole command line (--print-config, --help, --version)
  Caller,  // a caller's session's, with --door or --telnet
  Door,    // a door's, with --door alone (--connect)
  Logged,  // with --door, --telnet or --review: where the log goes (--log)
  Review,  // the desk's, with --review alone (--on-verdict)
  Export,  // the export's (--state)
  Any,     // with any mode but those alone (--config)
};

struct OptionRow {
  std::string_view name;      // "--inbox"
  std::string_view argument;  // as --help shows it, "DIR"; empty for none
  std::string_view needs;     // what a missing argument is called: "a folder"
  // --help's text, a line each (split at '\n'); "{}" is where the option's
  // default goes.
  std::string_view help;
  OptionUse use;
  bool inboxes = false;  // its mode takes the staff's inboxes as the words left over
  // The default that the help gives, from the options' own; null for none.
  std::string (*defaultText)() = nullptr;
  // Sets `options` from the argument (empty for none); false with the
  // reason in `problem`.
  bool (*apply)(Options& options, const OptionRow& row, std::string_view argument,
                std::string& problem) = nullptr;
};

// Every option, in the order --help lists them.
std::span<const OptionRow> optionTable();

// The options, or nothing with a one-line reason in `problem`. Options come
// in any order; the words that are not options are the inboxes of
// --review or --export.
std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem);

// The one usage line, and the texts of --help and --version.
const std::string& usageLine();
std::string helpText();  // the options, then every exit status
const std::string& versionText();

// The program's version, as the build gives it.
std::string_view programVersion();

}  // namespace appgen
