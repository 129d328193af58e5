// The command line: none gives the program of old; the rest is checked, in
// any order, by one table that --help, the usage line and the manual page
// follow; and the version is written once.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "support/scratch_folder.h"

namespace appgen {
namespace {

// Puts "appgen" in front as argv[0], so each case lists just what a user would type. The vector is
// taken by value, so the insert leaves a caller's table of cases as it was. The array has no null
// after its last pointer: the count alone tells the parser where to stop.
std::optional<Options> parse(std::vector<const char*> args, std::string& problem) {
  args.insert(args.begin(), "appgen");
  return parseCommandLine(static_cast<int>(args.size()), args.data(), problem);
}

TEST(CommandLine, WhatIsTaken) {
  std::string problem;
  EXPECT_EQ(parse({}, problem)->mode, Options::Mode::Local);
  EXPECT_EQ(parse({"--help"}, problem)->mode, Options::Mode::Help);
  EXPECT_EQ(parse({"--version"}, problem)->mode, Options::Mode::Version);
  auto door = parse({"--door", "node1/door32.sys", "--inbox", "/srv/in", "--idle", "3"}, problem);
  ASSERT_TRUE(door) << problem;
  EXPECT_EQ(door->mode, Options::Mode::Door);
  EXPECT_EQ(door->caller.dropFile, "node1/door32.sys");
  EXPECT_EQ(door->caller.inbox, "/srv/in");
  EXPECT_EQ(door->caller.idleMinutes, 3);
  // The address is split into host and port, and the port stays text: the check compares it with
  // "4711", while idleMinutes above is a number.
  auto socket = parse({"--door", "door32.sys", "--connect", "127.0.0.1:4711"}, problem);
  ASSERT_TRUE(socket) << problem;
  EXPECT_EQ(socket->caller.connectHost, "127.0.0.1");
  EXPECT_EQ(socket->caller.connectPort, "4711");
  // The brackets set an IPv6 address's own colons apart from the one before the port. They are not
  // part of the host: "[::1]:23" gives "::1".
  auto six = parse({"--door", "door32.sys", "--connect", "[::1]:23"}, problem);
  ASSERT_TRUE(six) << problem;
  EXPECT_EQ(six->caller.connectHost, "::1");
  auto telnet = parse({"--telnet", "--max-folders", "50", "--log", "x.log", "--syslog"}, problem);
  ASSERT_TRUE(telnet) << problem;
  EXPECT_EQ(telnet->mode, Options::Mode::Telnet);
  EXPECT_TRUE(telnet->caller.telnet);
  // Both modes fill the same caller options, so this flag has to be false for a drop file and true
  // for telnet.
  EXPECT_FALSE(door->caller.telnet);
  EXPECT_EQ(telnet->caller.maxFolders, 50);
  EXPECT_EQ(telnet->caller.logFile, "x.log");
  EXPECT_TRUE(telnet->caller.syslog);
  auto hooked = parse({"--telnet", "--on-save", "notify 'new app' \"$HOME\" a\\ b"}, problem);
  ASSERT_TRUE(hooked) << problem;
  EXPECT_EQ(hooked->caller.onSave, (std::vector<std::string>{"notify", "new app", "$HOME", "a b"}));
}

TEST(CommandLine, TheStaffsToolsInAnyOrderOnAnyInboxes) {
  using Inboxes = std::vector<std::string>;
  std::string problem;
  auto review = parse({"--review"}, problem);
  ASSERT_TRUE(review) << problem;
  EXPECT_EQ(review->mode, Options::Mode::Review);
  // With no folder named the list stays empty; the parser does not fill in the default inbox
  // itself.
  EXPECT_EQ(review->desk.inboxes, Inboxes{}) << "the default inbox";
  struct Case {
    std::vector<const char*> args;
    Options::Mode mode;
    Inboxes inboxes;
  };
  // A plain word counts as an inbox unless the option before it takes it as its value. In the row
  // "--state held a --export csv b", held and csv go to their options, and a and b are left as the
  // inboxes, in the order given.
  const Case cases[] = {
      {{"--review", "/srv/in"}, Options::Mode::Review, {"/srv/in"}},
      {{"/srv/in", "--review"}, Options::Mode::Review, {"/srv/in"}},
      {{"--review", "--config", "g.toml", "in"}, Options::Mode::Review, {"in"}},
      {{"--config", "g.toml", "--review", "in"}, Options::Mode::Review, {"in"}},
      {{"--review", "board1", "board2", "board3"},
       Options::Mode::Review,
       {"board1", "board2", "board3"}},
      {{"--export", "csv", "--state", "held", "/srv/in"}, Options::Mode::Export, {"/srv/in"}},
      {{"--state", "held", "a", "--export", "csv", "b"}, Options::Mode::Export, {"a", "b"}},
      {{"--review", "--on-verdict", "mail staff", "in"}, Options::Mode::Review, {"in"}},
      {{"in", "--log", "l", "--on-verdict", "mail", "--review"}, Options::Mode::Review, {"in"}},
      {{"--export", "csv", "--state", "unreadable", "in"}, Options::Mode::Export, {"in"}},
  };
  // The same problem string serves every row; it is shown just when the parse gives nothing, and
  // then it holds that row's message.
  for (const Case& c : cases) {
    auto options = parse(c.args, problem);
    ASSERT_TRUE(options) << c.args[0] << ": " << problem;
    EXPECT_EQ(options->mode, c.mode) << c.args[0];
    EXPECT_EQ(options->desk.inboxes, c.inboxes) << c.args[0];
  }
  auto csv = parse({"--export", "csv", "--state", "held", "/srv/in"}, problem);
  ASSERT_TRUE(csv) << problem;
  EXPECT_EQ(csv->desk.format, DeskOptions::Format::Csv);
  EXPECT_EQ(csv->desk.state, "held");
  // Without --state the field is nullopt, not an empty text, so "no state chosen" can be told from
  // a chosen one.
  auto json = parse({"--export", "json", "in"}, problem);
  ASSERT_TRUE(json) << problem;
  EXPECT_EQ(json->desk.format, DeskOptions::Format::Json);
  EXPECT_EQ(json->desk.state, std::nullopt);
  // The verdict command is split by the same quoting rules as --on-save: 'a b' stays one word, and
  // the quotes go.
  auto desk =
      parse({"--log", "desk.log", "--review", "--on-verdict", "mail -s 'a b'", "in"}, problem);
  ASSERT_TRUE(desk) << problem;
  EXPECT_EQ(desk->desk.onVerdict, (std::vector<std::string>{"mail", "-s", "a b"}));
  EXPECT_EQ(desk->desk.logFile, "desk.log");
  // A caller's options in any order too.
  auto door = parse({"--inbox", "/srv/in", "--connect", "h:23", "--door", "d.sys"}, problem);
  ASSERT_TRUE(door) << problem;
  EXPECT_EQ(door->caller.inbox, "/srv/in");
  EXPECT_EQ(door->caller.connectPort, "23");
}

TEST(CommandLine, WhatIsRefused) {
  // Each row has one reason to be refused: an unknown word, a value left out or empty, modes that
  // exclude each other, an option without the mode it belongs to, or a value out of its range. The
  // ports 0 and 65536 lie just outside 1 to 65535, and "5m" shows that a number with a letter
  // after it is not read as 5.
  const std::vector<std::vector<const char*>> cases = {
      {"--frobnicate"},
      {"file.txt"},
      {"--door"},
      {"--door", "a", "--telnet"},
      {"--help", "--version"},
      {"--inbox", "x"},
      {"--telnet", "--idle", "0"},
      {"--telnet", "--idle", "5m"},
      {"--telnet", "--max-folders"},
      {"--telnet", "--inbox", ""},
      {"--connect", "127.0.0.1:23"},
      {"--telnet", "--connect", "127.0.0.1:23"},
      {"--door", "d", "--connect", "127.0.0.1"},
      {"--door", "d", "--connect", ":23"},
      {"--door", "d", "--connect", "host:0"},
      {"--door", "d", "--connect", "host:65536"},
      {"--review", "--door", "d"},
      {"--telnet", "--review"},
      {"--export", "xml"},
      {"--export"},
      {"--export", "json", "--state", "pending"},
      {"--review", "--state", "new"},
      {"--telnet", "in"},
      {"--review", ""},
      {"--on-save", "x"},
      {"--telnet", "--on-save", "'unclosed"},
      {"--telnet", "--on-save", "  "},
      {"--review", "--inbox", "x"},
  };
  for (const auto& args : cases) {
    // Declared inside the loop, so that a message left from an earlier row cannot satisfy the
    // check that a refusal says something.
    std::string problem;
    EXPECT_FALSE(parse(args, problem)) << args[0];
    EXPECT_FALSE(problem.empty()) << args[0];
  }
}

// What a refusal says: the option's own name and words, from its row.
TEST(CommandLine, WhatARefusalSays) {
  // The whole message is compared, so a change of wording in the parser or its table has to be
  // made here too. An option at the end of the line and one given an empty value differ: "--inbox"
  // alone needs a folder, "--inbox" with "" needs a name. Two modes that clash are worded by their
  // order: --review before --door names the pair of groups, --telnet before --review names
  // --review alone.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--door"}, "--door needs a drop file"},
      {{"--telnet", "--inbox"}, "--inbox needs a folder"},
      {{"--telnet", "--inbox", ""}, "--inbox needs a name"},
      {{"--connect", "1:2"}, "--connect and --tell-callers go with --door"},
      {{"--telnet", "--tell-callers"}, "--connect and --tell-callers go with --door"},
      {{"--review", "--state", "new"}, "--state goes with --export"},
      {{"--export"}, "--export needs json or csv"},
      {{"--export", "xml"}, "--export takes json or csv"},
      {{"--help", "x"}, "--help goes alone"},
      {{"--print-config"}, "--print-config needs a folder"},
      {{"--print-config", "d", "--telnet"}, "--print-config DIR goes alone"},
      {{"--telnet", "--idle", "0"}, "--idle takes a whole number from 1 to 1440"},
      {{"--telnet", "--max-folders", "x"}, "--max-folders takes a whole number from 1 to 1000000"},
      {{"--review", "--door", "d"},
       "--review and --export cannot be combined with --door or --telnet"},
      {{"--telnet", "--review"},
       "--review cannot be combined with --door, --telnet, --review or --export"},
      {{"--door", "a", "--telnet"}, "--door and --telnet go one at a time"},
      {{"--review", "--inbox", "x"},
       "--inbox, --syslog, --max-folders, --idle and --on-save go with --door or --telnet"},
      {{"--export", "csv", "--log", "l"}, "--log goes with --door, --telnet or --review"},
      {{"--telnet", "--on-verdict", "mail"}, "--on-verdict goes with --review"},
      {{"--review", "--on-verdict", "'x"}, "--on-verdict: a single quote is not closed"},
      {{"--telnet", "--on-save", ""}, "--on-save: there is nothing to run"},
      {{"--config"}, "--config needs a file"},
      {{"--state"}, "--state needs a state"},
      {{"x"}, "unknown argument x"},
      {{"--frobnicate"}, "unknown argument --frobnicate"},
  };
  for (const auto& [args, said] : cases) {
    std::string problem;
    EXPECT_FALSE(parse(args, problem));
    EXPECT_EQ(problem, said);
  }
}

// --help from the table: each option's line, its default from the options'
// own, and the usage line naming every option.
TEST(CommandLine, HelpAndUsageComeFromTheTable) {
  std::string help = helpText();
  // A default-constructed object is the source of the expected numbers, so a default changed in
  // the code but not in the help text fails here without this test being edited.
  const CallerOptions defaults;
  for (const std::string& said :
       {"(default: " + defaults.inbox + ")",
        "(default: " + std::to_string(defaults.maxFolders) + ")",
        "(default: " + std::to_string(defaults.idleMinutes) + ")",
        "ended after " + std::to_string(defaults.onSaveLimitMs / 1000) + " s"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
  // The 80 column limit is held against the part above the exit statuses. If that heading were
  // gone, find would give npos and the whole text would be measured.
  std::istringstream lines(help.substr(0, help.find("Exit status:")));
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  for (const OptionRow& row : optionTable()) {
    // The line break and two blanks pin the name to the start of a help line; a mention inside
    // another option's description does not count. The usage line is searched for the bare name
    // anywhere.
    EXPECT_NE(help.find("\n  " + std::string(row.name)), std::string::npos) << row.name;
    EXPECT_NE(usageLine().find(std::string(row.name)), std::string::npos) << row.name;
  }
}

// Reads the page from the source tree, whose path the build passes in as APPGEN_SOURCE_DIR, so the
// test does not depend on the folder it is run from. The lines come without their line ends.
std::vector<std::string> manLines() {
  std::istringstream in(
      testing::readFile(std::filesystem::path(APPGEN_SOURCE_DIR) / "docs" / "appgen.1"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The manual page's OPTIONS: a paragraph per option, in the table's order,
// each naming its argument where it has one.
TEST(CommandLine, TheManualPageGivesTheTable) {
  std::vector<std::string> lines = manLines();
  std::vector<std::string> named;
  std::vector<bool> argued;
  bool inOptions = false;
  // The page writes a hyphen as \-, so the pattern asks for the backslashes too. The captured
  // group leaves out the two leading hyphens: for the example it holds max\-folders.
  std::regex option(R"(\\-\\-([a-z]+(?:\\-[a-z]+)*))");  // \-\-max\-folders
  // Stops one line early because the body reads lines[i + 1]; a .TP on the very last line has no
  // head to read.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // Any section heading sets the flag anew, so it turns on at OPTIONS and off again at the next
    // .SH line.
    if (lines[i].rfind(".SH", 0) == 0) inOptions = lines[i] == ".SH OPTIONS";
    if (!inOptions || lines[i] != ".TP") continue;
    const std::string& head = lines[i + 1];
    // One head line may name several options; each is taken in the order it stands there.
    for (std::sregex_iterator it(head.begin(), head.end(), option), end; it != end; ++it) {
      // Turns max\-folders into --max-folders, the spelling the table uses.
      std::string name = "--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-");
      named.push_back(name);
      // A double quote on the head line is taken as the sign of an argument. All options named on
      // that line share the answer, and the push keeps argued in step with named.
      argued.push_back(head.find('"') != std::string::npos);
    }
  }
  std::vector<std::string> table;
  for (const OptionRow& row : optionTable()) table.emplace_back(row.name);
  // Comparing whole lists catches an option missing on either side as well as one out of order.
  EXPECT_EQ(named, table);
  // The check above does not end the test when it fails, so the loop keeps within the shorter of
  // the two lists.
  for (std::size_t i = 0; i < named.size() && i < table.size(); ++i) {
    const OptionRow& row = optionTable()[i];
    // An option followed by inboxes must show an argument on the page even when its row's argument
    // is empty.
    EXPECT_EQ(argued[i], !row.argument.empty() || row.inboxes) << row.name;
  }
}

// The version is the one project() gives; everything that states it agrees.
TEST(CommandLine, TheVersionIsWrittenOnce) {
  const std::string version = APPGEN_PROJECT_VERSION;
  EXPECT_EQ(programVersion(), version);
  EXPECT_EQ(versionText(), "appgen " + version + "\n");
  std::vector<std::string> man = manLines();
  ASSERT_FALSE(man.empty());
  // The quotes around the text close the number off: a page that says 1.20 does not pass for 1.2.
  EXPECT_NE(man[0].find("\"appgen " + version + "\""), std::string::npos) << man[0];
  const std::filesystem::path source = APPGEN_SOURCE_DIR;
  std::string changelog = testing::readFile(source / "packaging" / "changelog");
  // A search backwards from position 0 can match just there, so the changelog's topmost entry has
  // to be this version; an older entry further down does not help.
  EXPECT_EQ(changelog.rfind("appgen (" + version + ") ", 0), 0u) << changelog.substr(0, 40);
  // npm wants three numbers: 1.2 is 1.2.0.
  std::string npm = version + (std::count(version.begin(), version.end(), '.') == 1 ? ".0" : "");
  for (const char* file : {"package.json", "package-lock.json"}) {
    // The match keeps iterators into this string, so the text needs a name and must live as long
    // as m is read.
    std::string text = testing::readFile(source / "web" / file);
    std::smatch m;
    // The search stops at the first "version" in the file. In package-lock.json that is the
    // package's own; those of its dependencies come later.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\"version\": \"([^\"]+)\""))) << file;
    EXPECT_EQ(m[1], npm) << file;
  }
}

}  // namespace
}  // namespace appgen
