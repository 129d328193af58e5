// appgen_desk_fixture DIR [COUNT]: makes the staff's fixture inbox at DIR, or
// with COUNT an inbox of that many applications, for end-to-end tests and
// the benchmark. appgen_desk_fixture --expected prints what the fixture's
// well-formed applications hold, a line each, its fields in UTF-8 and apart
// by tabs: caller, kind, telnet (true or false), folder, file, then the
// eleven answers.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "console/model/cp437.h"
#include "support/desk_inbox.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--expected") {
    for (const auto& a : appgen::testing::fixtureApplications()) {
      std::string line = appgen::utf8FromCp437(a.caller) + "\t" +
                         a.file.substr(0, a.file.find('.')) + "\t" + (a.telnet ? "true" : "false") +
                         "\t" + a.folder + "\t" + a.file;
      for (const std::string& answer : a.answers) line += "\t" + appgen::utf8FromCp437(answer);
      std::puts(line.c_str());
    }
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::fputs("usage: appgen_desk_fixture DIR [COUNT] | --expected\n", stderr);
    return 2;
  }
  try {
    if (argc == 3) {
      appgen::testing::makeLargeInbox(argv[1], std::atoi(argv[2]));
    } else {
      appgen::testing::makeDeskInbox(argv[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "appgen_desk_fixture: %s\n", e.what());
    return 1;
  }
  return 0;
}
