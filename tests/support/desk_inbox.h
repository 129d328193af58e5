// A fixture inbox for the staff's tools, as doors and telnet nodes leave one:
// every kind, answers with quotes, commas, code page 437 glyphs and 255
// characters, files that are not applications, and files that are not
// well formed. Made by tests, end-to-end tests (through appgen_desk_fixture)
// and the benchmark alike, with fixed modification times.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace appgen::testing {

struct FixtureApplication {
  std::string folder;  // in the inbox
  std::string caller;  // what its record holds
  bool telnet;         // a .handle record rather than an .alias
  std::string file;    // "artist.app"
  int kind;            // 1-5, as the menu numbers them
  std::array<std::string, 11> answers;
  std::int64_t savedAt;  // seconds since the epoch
};

struct FixtureUnreadable {
  std::string folder;
  std::string file;
  std::string reason;  // a part of what the reader says
};

// What makeDeskInbox writes, newest first.
const std::vector<FixtureApplication>& fixtureApplications();
const std::vector<FixtureUnreadable>& fixtureUnreadables();

// Makes the fixture inbox at `path` (which must not exist yet).
void makeDeskInbox(const std::string& path);

// An inbox of `count` well-formed applications in count/2 callers' folders,
// for the benchmark.
void makeLargeInbox(const std::string& path, int count);

}  // namespace appgen::testing
