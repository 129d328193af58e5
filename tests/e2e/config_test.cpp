// --config on the real program: the built-in group printed by
// --print-config and read back gives the no-argument program byte for byte
// (every screen's bytes, the file, the status); a bad file is its problems
// on standard error and status 2, with nothing drawn and nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "e2e_support.h"
#include "pty_program.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

struct Session {
  std::string bytes;  // all the program sent
  std::string file;   // the application it saved
  int status = -1;
};

class Config : public ScratchTest {};

TEST_F(Config, ThePrintedConfigGivesTheProgramByteForByte) {
  ASSERT_EQ(
      testing::runShell(quote(APPGEN_BINARY) + " --print-config " + quote((dir / "kvr").string()))
          .status,
      0);
  // Both runs are read whole, from the first byte to the end.
  // A whole session, read from its first byte to its end: the title, the
  // writer form filled in, the title again, Quit, a key.
  auto whole = [&](const fs::path& folder, std::vector<std::string> arguments) {
    fs::create_directory(folder);
    PtyOptions options;
    options.command = {APPGEN_BINARY};
    options.command.insert(options.command.end(), arguments.begin(), arguments.end());
    PtyProgram p(folder, options);
    Session s;
    std::string keys = "\x1b[B\r";  // the writer form
    for (const char* answer : testing::kSampleAnswersWithComma) keys += std::string(answer) + "\r";
    std::string got;
    auto until = [&](const std::string& text) {
      return p.readUntil([&](std::string& sofar) { return sofar.find(text) != std::string::npos; },
                         got, 10);
    };
    EXPECT_TRUE(until(testing::kVersionLine));
    p.send(keys);
    EXPECT_TRUE(until("Press any key to continue..."));
    p.send(" ");
    got += p.readUntilQuiet(300);  // the title again
    p.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
    EXPECT_TRUE(until("Press any key to return to DOS..."));
    p.send(" ");
    got += p.readUntilQuiet(300);
    int status = p.waitForExit(10);
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s.bytes = got;
    s.file = readFile(folder / "writer.app");
    return s;
  };
  Session plain = whole(dir / "plain", {});
  Session configured =
      whole(dir / "configured", {"--config", (dir / "kvr" / "appgen.toml").string()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(configured.status, plain.status);
  EXPECT_FALSE(plain.file.empty());
  EXPECT_GT(plain.bytes.size(), 5000u) << "a whole session: title, form, title, boards";
  EXPECT_EQ(configured.file, plain.file);
  EXPECT_EQ(configured.bytes.size(), plain.bytes.size());
  EXPECT_TRUE(configured.bytes == plain.bytes) << "the screens' bytes differ";
}

TEST_F(Config, ABadFileIsItsProblemsAndStatusTwoWithNothingDrawn) {
  testing::writeFile(dir / "bad.toml",
                     "[group]\ninitials = 'TOOLONGXX'\n[[kinds]]\nfile = 'kvr.dat'\n");
  testing::ShellRun run =
      testing::runShell("cd " + quote(dir.string()) + " && " + quote(APPGEN_BINARY) +
                        " --config bad.toml 2> err < /dev/null; echo $?");
  EXPECT_EQ(run.out, "2\n") << "nothing on standard output but the status";
  EXPECT_EQ(readFile(dir / "err"),
            "bad.toml:2:12: 'initials' has 1 to 8 characters; this one has 9\n"
            "bad.toml:4:8: 'kvr.dat' is the logo's own temporary file\n"
            "bad.toml:1:1: [group] leaves out 'name' (the group's name): add it\n"
            "bad.toml:1:1: [group] leaves out 'logo' (the logo's file, beside this one): add it\n"
            "bad.toml:1:1: [group] leaves out 'upload_line' (the line above the boards): add it\n"
            "bad.toml:3:1: [[kinds]] 1 leaves out 'menu_label' (its menu label): add it\n"
            "bad.toml:3:1: [[kinds]] 1 leaves out 'title' (its form's title): add it\n"
            "bad.toml:3:1: [[kinds]] 1 leaves out 'section_header' (its form's section header): "
            "add it\n"
            "bad.toml:3:1: [[kinds]] 1 leaves out 'questions' (its two questions): add it\n"
            "bad.toml:1:1: the file leaves out [[boards]], the ten, each with name, area_code and "
            "sysop: add it\n");
  EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
  // A table name 200,000 levels deep (400 KB, under the size cap) is a
  // problem like any other, not a crash.
  std::string deep = "[";
  for (int i = 0; i < 200000; ++i) deep += "a.";
  testing::writeFile(dir / "deep.toml", deep + "b]\n");
  run = testing::runShell("cd " + quote(dir.string()) + " && " + quote(APPGEN_BINARY) +
                          " --config deep.toml 2> err < /dev/null; echo $?");
  EXPECT_EQ(run.out, "2\n");
  EXPECT_EQ(readFile(dir / "err"), "deep.toml:1:2: a key or table name of more than 8 levels\n");
}

}  // namespace
}  // namespace appgen::e2e
