#include "app/command_line.h"

#include <charconv>
#include <string_view>

#include "app/exit_status.h"
#include "inbox/detached_command.h"

namespace appgen {

const char* const kUsage =
    "usage: appgen [--door DROPFILE [--connect HOST:PORT] | --telnet] [--inbox DIR] [--log FILE] "
    "[--syslog] [--max-folders N] [--idle MINUTES] [--on-save COMMAND] | --review [INBOX] | "
    "--export json|csv "
    "[--state STATE] [INBOX] | --print-config DIR | --help | --version; any but the last three "
    "with [--config FILE]";

namespace {

constexpr char kOptionsHelp[] =
    "Application Generator: fill in a KVR membership application.\n"
    "\n"
    "With no arguments it runs on this terminal and saves the application in the\n"
    "current folder.\n"
    "\n"
    "  --door DROPFILE   run as a BBS door, from a DOOR32.SYS or DOOR.SYS drop file\n"
    "  --connect HOST:PORT\n"
    "                    with --door: a socket door; the caller is on a connection\n"
    "                    to HOST:PORT, where the BBS waits for the door\n"
    "  --telnet          standard input and output are a telnet connection\n"
    "  --inbox DIR       where callers' applications go (default: applications)\n"
    "  --log FILE        one line per session (default: appgen.log in the inbox)\n"
    "  --syslog          the same line to syslog too\n"
    "  --max-folders N   callers' folders the inbox may hold (default: 1000)\n"
    "  --idle MINUTES    a caller idle this long is let go (default: 5)\n"
    "  --on-save COMMAND run COMMAND (no shell) after each application saved, with\n"
    "                    APPGEN_ALIAS, APPGEN_KIND, APPGEN_FILE and APPGEN_NODE set;\n"
    "                    detached from the caller, ended after 10 s, logged\n"
    "  --review [INBOX]  the staff's desk: read and judge the applications callers\n"
    "                    left (default inbox: applications)\n"
    "  --export json|csv [INBOX]\n"
    "                    every application on standard output, in UTF-8\n"
    "  --state STATE     with --export: only those new, held, accepted or declined\n"
    "  --config FILE     a group's own texts, logo, kinds and boards (with any mode)\n"
    "  --print-config DIR\n"
    "                    the built-in ones as DIR/appgen.toml and DIR/logo.ans\n"
    "  --help            this text\n"
    "  --version         the version\n";

}  // namespace

std::string helpText() {
  return std::string(kOptionsHelp) + "\n" + exitStatusHelp();
}

const char* const kVersionText = "appgen 1.2\n";

namespace {

bool wholeNumber(std::string_view text, int low, int high, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         value >= low && value <= high;
}

// "HOST:PORT", or "[IPV6]:PORT", split in two.
bool hostAndPort(std::string_view text, std::string& host, std::string& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = text.substr(0, colon);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  int number = 0;
  if (name.empty() || !wholeNumber(text.substr(colon + 1), 1, 65535, number)) return false;
  host = name;
  port = std::to_string(number);
  return true;
}

}  // namespace

std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem) {
  Options options;
  bool callerOptions = false;  // options that only a door or telnet session takes
  bool connect = false;
  bool stateGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* what) -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        problem = std::string(arg) + " needs " + what;
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    // The staff's tools take the inbox as an optional last word.
    auto deskInbox = [&]() {
      if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
        options.desk.inbox = argv[++i];
      }
    };
    bool modeTaken = options.mode != Options::Mode::Local;
    if ((arg == "--review" || arg == "--export") && modeTaken) {
      problem =
          std::string(arg) + " cannot be combined with --door, --telnet, --review or --export";
      return std::nullopt;
    }
    if (arg == "--review") {
      options.mode = Options::Mode::Review;
      deskInbox();
    } else if (arg == "--export") {
      auto format = value("json or csv");
      if (!format) return std::nullopt;
      if (*format != "json" && *format != "csv") {
        problem = "--export takes json or csv";
        return std::nullopt;
      }
      options.desk.format =
          *format == "json" ? DeskOptions::Format::Json : DeskOptions::Format::Csv;
      options.mode = Options::Mode::Export;
      deskInbox();
    } else if (arg == "--state") {
      auto name = value("a state");
      ReviewState state{};
      if (!name) return std::nullopt;
      if (!stateFromName(*name, state)) {
        problem = "--state takes new, held, accepted or declined";
        return std::nullopt;
      }
      options.desk.state = state;
      stateGiven = true;
      if (options.mode == Options::Mode::Export) deskInbox();
    } else if (arg == "--config") {
      auto file = value("a file");
      if (!file || file->empty()) {
        if (problem.empty()) problem = "--config needs a file";
        return std::nullopt;
      }
      options.configFile = *file;
    } else if (arg == "--print-config") {
      auto folder = value("a folder");
      if (!folder || folder->empty() || argc != 3) {
        if (problem.empty()) problem = "--print-config DIR goes alone";
        return std::nullopt;
      }
      options.printFolder = *folder;
      options.mode = Options::Mode::PrintConfig;
    } else if (arg == "--help" || arg == "--version") {
      if (argc != 2) {
        problem = std::string(arg) + " goes alone";
        return std::nullopt;
      }
      options.mode = arg == "--help" ? Options::Mode::Help : Options::Mode::Version;
    } else if (arg == "--door" || arg == "--telnet") {
      if (options.mode == Options::Mode::Review || options.mode == Options::Mode::Export) {
        problem = "--review and --export cannot be combined with --door or --telnet";
        return std::nullopt;
      }
      if (options.mode != Options::Mode::Local) {
        problem = "--door and --telnet go one at a time";
        return std::nullopt;
      }
      if (arg == "--door") {
        auto file = value("a drop file");
        if (!file) return std::nullopt;
        options.caller.dropFile = *file;
        options.mode = Options::Mode::Door;
      } else {
        options.mode = Options::Mode::Telnet;
        options.caller.telnet = true;
      }
    } else if (arg == "--connect") {
      auto address = value("HOST:PORT");
      if (!address) return std::nullopt;
      if (!hostAndPort(*address, options.caller.connectHost, options.caller.connectPort)) {
        problem = "--connect takes HOST:PORT, with a port from 1 to 65535";
        return std::nullopt;
      }
      connect = true;
    } else if (arg == "--inbox" || arg == "--log") {
      auto path = value(arg == "--inbox" ? "a folder" : "a file");
      if (!path || path->empty()) {
        if (problem.empty()) problem = std::string(arg) + " needs a name";
        return std::nullopt;
      }
      (arg == "--inbox" ? options.caller.inbox : options.caller.logFile) = *path;
      callerOptions = true;
    } else if (arg == "--on-save") {
      auto command = value("a command");
      if (!command) return std::nullopt;
      std::string why;
      if (!splitCommandWords(*command, options.caller.onSave, why)) {
        problem = "--on-save: " + why;
        return std::nullopt;
      }
      callerOptions = true;
    } else if (arg == "--syslog") {
      options.caller.syslog = true;
      callerOptions = true;
    } else if (arg == "--max-folders" || arg == "--idle") {
      auto text = value("a number");
      if (!text) return std::nullopt;
      int& target = arg == "--idle" ? options.caller.idleMinutes : options.caller.maxFolders;
      if (!wholeNumber(*text, 1, arg == "--idle" ? 1440 : 1000000, target)) {
        problem = std::string(arg) + " takes a whole number from 1 to " +
                  (arg == "--idle" ? "1440" : "1000000");
        return std::nullopt;
      }
      callerOptions = true;
    } else {
      problem = "unknown argument " + std::string(arg);
      return std::nullopt;
    }
  }
  if (stateGiven && options.mode != Options::Mode::Export) {
    problem = "--state goes with --export";
    return std::nullopt;
  }
  if (connect && options.mode != Options::Mode::Door) {
    problem = "--connect goes with --door";
    return std::nullopt;
  }
  if (callerOptions && options.mode != Options::Mode::Door &&
      options.mode != Options::Mode::Telnet) {
    problem =
        "--inbox, --log, --syslog, --max-folders, --idle and --on-save go with --door or --telnet";
    return std::nullopt;
  }
  return options;
}

}  // namespace appgen
