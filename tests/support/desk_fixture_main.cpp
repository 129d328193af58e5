// appgen_desk_fixture DIR [COUNT]: makes the staff's fixture inbox at DIR, or
// with COUNT an inbox of that many applications, for end-to-end tests and
// the benchmark.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/desk_inbox.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: appgen_desk_fixture DIR [COUNT]\n", stderr);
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
