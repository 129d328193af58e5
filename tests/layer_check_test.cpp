// The layer check itself: a small tree that breaks one rule must fail it,
// and a tree that keeps every rule must pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"
#include "support/shell.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

// One scratch tree and the verdict expected for it. The headers its files include need not exist
// in the tree: the passing case names console/runtime/files.h without writing it.
struct TreeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // path under the tree, its text
  const char* said;  // in the check's message; nullptr for a tree that passes
};

// Runs the check on `tree`: what it said, and its exit status.
testing::ShellRun runCheck(const fs::path& tree) {
  // CMake accepts -D definitions only ahead of -P, so SOURCE_DIR has to come first. Joining stderr
  // to stdout matters because CMake prints its errors there, and the test searches the captured
  // text for them.
  return testing::runShell(std::string("'") + APPGEN_CMAKE + "' -DSOURCE_DIR='" + tree.string() +
                           "' -P '" + APPGEN_LAYER_CHECK + "' 2>&1");
}

class LayerCheck : public ::testing::TestWithParam<TreeCase> {};

TEST_P(LayerCheck, Tree) {
  const TreeCase& c = GetParam();
  testing::TempDir dir;
  for (const auto& [path, text] : c.files) {
    // Paths nest to different depths, as in src/console/model/deep, so the whole chain of folders
    // is made first; folders that already exist are no error.
    fs::create_directories((dir.path() / path).parent_path());
    testing::writeFile(dir.path() / path, text);
  }
  auto [said, status] = runCheck(dir.path());
  if (c.said == nullptr) {
    EXPECT_EQ(status, 0) << said;
  } else {
    // A failing status alone proves little, since a script that could not run would fail too. The
    // message must also name the file and the include, or the folder, that broke the rule.
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// Each failing tree holds one file with one fault, so the message can have only one cause. In
// SystemHeaderInTheModel the allowed <string> comes before <termios.h>, which shows that the check
// reads past the first include.
const TreeCase kTrees[] = {
    {"EveryRuleKept",
     {{"src/console/model/cells.h", "#include <array>\n#include <string_view>\n"},
      {"src/console/terminal/tty.cpp",
       "#include <termios.h>\n#include \"console/model/cells.h\"\n"},
      {"src/inbox/layout.h", "#include \"console/runtime/files.h\"\n"},
      {"src/door/session.cpp",
       "#include \"console/terminal/tty.h\"\n#include \"inbox/layout.h\"\n"},
      {"src/desk/reader.cpp", "#include \"inbox/layout.h\"\n#include \"applications/form.h\"\n"},
      {"src/app/main.cpp", "#include \"door/session.h\"\n#include \"applications/form.h\"\n"}},
     nullptr},
    {"SystemHeaderInTheModel",
     {{"src/console/model/cells.cpp", "#include <string>\n#include <termios.h>\n"}},
     "cells.cpp: #include <termios.h> (the model includes no system header)"},
    {"StandardHeaderThatDoesIoInTheModel",
     {{"src/console/model/cells.cpp", "#include <fstream>\n"}},
     "cells.cpp: #include <fstream>"},
    {"ScreensSeeTheApplications",
     {{"src/screens/title.cpp", "#include \"applications/kinds.h\"\n"}},
     "src/screens/title.cpp: #include \"applications/kinds.h\""},
    {"TheDoorSeesTheProgram",
     {{"src/door/caller_session.cpp", "#include \"app/program.h\"\n"}},
     "src/door/caller_session.cpp: #include \"app/program.h\""},
    {"TheDeskSeesTheDoor",
     {{"src/desk/reviewer.cpp", "#include \"door/inbox.h\"\n"}},
     "src/desk/reviewer.cpp: #include \"door/inbox.h\""},
    {"TheInboxSeesTheTerminal",
     {{"src/inbox/session_log.cpp", "#include \"console/terminal/terminal.h\"\n"}},
     "src/inbox/session_log.cpp: #include \"console/terminal/terminal.h\""},
    {"TheInboxSeesTheDesk",
     {{"src/inbox/review_file.cpp", "#include \"desk/verdicts.h\"\n"}},
     "src/inbox/review_file.cpp: #include \"desk/verdicts.h\""},
    {"ASubfolderIsRead",
     {{"src/console/model/deep/cells.h", "#include \"console/runtime/console.h\"\n"}},
     "src/console/model/deep/cells.h: #include \"console/runtime/console.h\""},
    {"AFolderWithoutARule",
     {{"src/extra/thing.cpp", "#include <string>\n"}},
     "src/extra/thing.cpp: src/extra has no rule"},
};

// The case name becomes the last part of the test's name, as in
// Trees/LayerCheck.Tree/EveryRuleKept. GoogleTest needs these names to be unique and made of
// letters and digits, so a new tree's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Trees, LayerCheck, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace appgen
