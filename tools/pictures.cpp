// Dumps the program's own 80x25 screen at three moments as 4000-byte
// character-and-attribute files, which ansilove turns into the README's
// pictures: the title with the menu, a filled-in form, and the board list.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "applications/form.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "screens/site.h"
#include "support/kvr_kinds.h"
#include "support/sample_data.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"

namespace {

using namespace appgen;

using testing::OutOfKeys;
using ScriptHost = testing::ScriptedHost;

void dump(const std::string& path) {
  std::string bytes = testing::screenBytes();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: appgen_pictures OUTPUT-DIRECTORY\n");
    return 2;
  }
  std::filesystem::path out = std::filesystem::absolute(argv[1]);
  // The program writes its files into a scratch directory, not the output one.
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / "appgen-pictures";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  unsetenv("COMSPEC");

  ScriptHost host;
  resetConsole(&host);
  runStartSequence();
  dump(out / "title.bin");

  for (const char* answer : appgen::testing::kSampleAnswersWithComma) {
    host.type(answer);
    host.type("\r");
  }
  try {
    runApplicationForm(testing::kArtist);
  } catch (const OutOfKeys&) {
    dump(out / "form.bin");  // waiting at "Press any key to continue..."
  }

  try {
    showSiteScreen();
  } catch (const OutOfKeys&) {
    dump(out / "boards.bin");
  }
  std::filesystem::remove_all(scratch);
  return 0;
}
