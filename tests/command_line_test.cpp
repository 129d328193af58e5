// The command line: none gives the program of old; the rest is checked.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace appgen {
namespace {

// Puts a program name in front, as the parser expects one in the first place, and counts it in the
// size passed on. The vector is taken by value, so the caller's list stays as it was.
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
  auto socket = parse({"--door", "door32.sys", "--connect", "127.0.0.1:4711"}, problem);
  ASSERT_TRUE(socket) << problem;
  EXPECT_EQ(socket->caller.connectHost, "127.0.0.1");
  EXPECT_EQ(socket->caller.connectPort, "4711");
  // The brackets keep the address's own colons apart from the one before the port, and they are
  // not part of the host that comes back.
  auto six = parse({"--door", "door32.sys", "--connect", "[::1]:23"}, problem);
  ASSERT_TRUE(six) << problem;
  EXPECT_EQ(six->caller.connectHost, "::1");
  // Options with a value and bare switches are mixed here, so a switch that swallowed the next
  // word would show up as a wrong setting.
  auto telnet = parse({"--telnet", "--max-folders", "50", "--log", "x.log", "--syslog"}, problem);
  ASSERT_TRUE(telnet) << problem;
  EXPECT_EQ(telnet->mode, Options::Mode::Telnet);
  EXPECT_TRUE(telnet->caller.telnet);
  EXPECT_FALSE(door->caller.telnet);
  EXPECT_EQ(telnet->caller.maxFolders, 50);
  EXPECT_EQ(telnet->caller.logFile, "x.log");
  EXPECT_TRUE(telnet->caller.syslog);
  // The command is split into words much as a shell would do it, but nothing is expanded. Single
  // quotes hold "new app" together, $HOME stays as written even in double quotes, and the
  // backslash joins "a b", which makes four words.
  auto hooked = parse({"--telnet", "--on-save", "notify 'new app' \"$HOME\" a\\ b"}, problem);
  ASSERT_TRUE(hooked) << problem;
  EXPECT_EQ(hooked->caller.onSave, (std::vector<std::string>{"notify", "new app", "$HOME", "a b"}));
}

// The folder is a bare argument for these modes, not the value of an option, and "applications" is
// used when --review is given none. Without --state an export leaves the state unset instead of
// picking one.
TEST(CommandLine, TheStaffsTools) {
  std::string problem;
  auto review = parse({"--review"}, problem);
  ASSERT_TRUE(review) << problem;
  EXPECT_EQ(review->mode, Options::Mode::Review);
  EXPECT_EQ(review->desk.inbox, "applications");
  EXPECT_EQ(parse({"--review", "/srv/in"}, problem)->desk.inbox, "/srv/in");
  auto csv = parse({"--export", "csv", "--state", "held", "/srv/in"}, problem);
  ASSERT_TRUE(csv) << problem;
  EXPECT_EQ(csv->mode, Options::Mode::Export);
  EXPECT_EQ(csv->desk.format, DeskOptions::Format::Csv);
  EXPECT_EQ(csv->desk.state, ReviewState::Held);
  EXPECT_EQ(csv->desk.inbox, "/srv/in");
  auto json = parse({"--export", "json", "in"}, problem);
  ASSERT_TRUE(json) << problem;
  EXPECT_EQ(json->desk.format, DeskOptions::Format::Json);
  EXPECT_EQ(json->desk.state, std::nullopt);
  EXPECT_EQ(json->desk.inbox, "in");
}

// Some cases are wrong in themselves, such as a missing value, "5m" or an unclosed quote. Others
// are good options in the wrong company: --connect needs --door, --state needs --export, and
// --inbox does not go with --review. Ports 0 and 65536 lie just outside the range of 1 to 65535.
TEST(CommandLine, WhatIsRefused) {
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
      {"--review", "in", "extra"},
      {"--on-save", "x"},
      {"--telnet", "--on-save", "'unclosed"},
      {"--telnet", "--on-save", "  "},
      {"--review", "--inbox", "x"},
  };
  for (const auto& args : cases) {
    // Made anew for each case, so a message left by an earlier refusal cannot hide one that gives
    // no reason.
    std::string problem;
    EXPECT_FALSE(parse(args, problem)) << args[0];
    EXPECT_FALSE(problem.empty()) << args[0];
  }
}

}  // namespace
}  // namespace appgen
