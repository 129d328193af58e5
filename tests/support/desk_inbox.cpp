/*
 * Builds inboxes on disk for tests and the benchmark. The fixture's contents stand in two tables,
 * which tests read through the accessors and compare with what a tool reports; makeDeskInbox
 * writes the first table out and then makes the broken files by hand to suit the second. Each
 * caller's folder gets a record file before its applications, whose text comes from the program's
 * own applicationFileText. Modification times are offsets from one constant, so the order by age
 * is the same on every run.
 */
#include "support/desk_inbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "applications/application_file.h"
#include "applications/kinds.h"

namespace appgen::testing {

namespace fs = std::filesystem;

namespace {

// Larger offsets are newer: well-formed applications take 200 to 600, broken ones 80 to 100, and
// the stray files in Nightowl's folder 700.
constexpr std::int64_t kBase = 1766500000;  // 2025-12-23 14:26:40 UTC

std::array<std::string, 11> answers(std::string handle) {
  return {std::move(handle), "Ann Example", "01/02/75", "F",          "555-0100", "Duluth MN",
          "486DX2/66",       "USR 14.4",    "24",       "Block ANSI", "none"};
}

// Listed newest first, as the header promises; a new entry needs an offset that fits its place.
std::vector<FixtureApplication> makeApplications() {
  std::vector<FixtureApplication> all;
  // Quotes, a comma, glyphs of code page 437 (é ░ ╔ ½) and a whole 255.
  auto tricky = answers("Nightowl");
  tricky[1] = "Ann \"The Owl\" Example";
  tricky[5] = "Duluth, MN";
  tricky[7] = "Caf\x82 \xB0\xC9\xAB";
  tricky[9] = std::string(255, 'x');
  tricky[10] = "a,b;\"c\"";
  all.push_back({"Nightowl", "Nightowl", false, "artist.app", 1, tricky, kBase + 600});
  all.push_back({"Nightowl", "Nightowl", false, "writer.app", 2, answers("Nightowl"), kBase + 500});
  // Folder and caller differ here, so a reader that takes the caller's name from the folder is
  // caught.
  all.push_back({"Zed-1", "Zed", true, "coder.app", 4, answers("Zed"), kBase + 400});
  all.push_back({"Ann", "Ann", false, "dist.app", 3, answers("Ann"), kBase + 300});
  // What a spreadsheet would take for formulas.
  auto formulas = answers("Ann");
  formulas[4] = "+1 612 555 0100";
  formulas[10] = "=HYPERLINK(\"http://x\")";
  all.push_back({"Ann", "Ann", false, "courier.app", 5, formulas, kBase + 200});
  return all;
}

// Each reason belongs to a file that makeDeskInbox spoils by hand; change the two together.
std::vector<FixtureUnreadable> makeUnreadables() {
  return {
      {"Broken", "artist.app", "sixteen lines"},
      {"Broken", "writer.app", "does not begin with \"Full Real Name\""},
      {"Broken", "coder.app", "a link"},
      {"Broken", "notes.app", "no kind of application"},
  };
}

// AT_SYMLINK_NOFOLLOW dates a link itself, which coder.app needs, as its target lies outside the
// inbox.
void setTime(const fs::path& path, std::int64_t when) {
  struct timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void writeAt(const fs::path& path, const std::string& bytes, std::int64_t when) {
  // The temporary stream closes at the end of this statement. Were it still open, its later flush
  // would replace the time set next.
  std::ofstream(path, std::ios::binary) << bytes;
  setTime(path, when);
}

std::string applicationText(int kind, const std::array<std::string, 11>& answers) {
  ApplicationRecord record;
  for (std::size_t i = 0; i < record.answers.size(); ++i) record.answers[i] = answers[i];
  return applicationFileText(kindAt(kind), record);
}

void makeFolder(const fs::path& folder, bool telnet, const std::string& caller) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(folder / (telnet ? ".handle" : ".alias"), std::ios::binary) << caller;
}

}  // namespace

const std::vector<FixtureApplication>& fixtureApplications() {
  static const std::vector<FixtureApplication> all = makeApplications();
  return all;
}

const std::vector<FixtureUnreadable>& fixtureUnreadables() {
  static const std::vector<FixtureUnreadable> all = makeUnreadables();
  return all;
}

void makeDeskInbox(const std::string& path) {
  fs::path inbox = path;
  if (!fs::create_directory(inbox)) throw std::runtime_error(path + " is already there");
  fs::permissions(inbox, fs::perms::owner_all, fs::perm_options::replace);
  for (const FixtureApplication& a : fixtureApplications()) {
    // Nightowl and Ann come up twice; create_directories accepts the existing folder and the same
    // record is written again.
    makeFolder(inbox / a.folder, a.telnet, a.caller);
    writeAt(inbox / a.folder / a.file, applicationText(a.kind, a.answers), a.savedAt);
  }
  // Not well formed, each in its own way, all older than the rest.
  fs::path broken = inbox / "Broken";
  makeFolder(broken, false, "Bro ken");
  std::string whole = applicationText(1, answers("Broken"));
  // Drops the last line but keeps the line end before it. In a text of 100 bytes the final line
  // end is at 98; the search starts at 97, finds the previous one at, say, 92, and 94 bytes stay.
  writeAt(broken / "artist.app", whole.substr(0, whole.rfind("\r\n", whole.size() - 3) + 2),
          kBase + 100);
  std::string relabelled = applicationText(2, answers("Broken"));
  // Both labels have 14 characters, so nothing but the label's wording changes.
  relabelled.replace(relabelled.find("Full Real Name"), 14, "Full Fake Name");
  writeAt(broken / "writer.app", relabelled, kBase + 90);
  fs::create_symlink("/etc/passwd", broken / "coder.app");
  setTime(broken / "coder.app", kBase + 85);
  writeAt(broken / "notes.app", "just a note\r\n", kBase + 80);
  // What is not an application at all: the program's own files.
  writeAt(inbox / "appgen.log", "2025-12-23T00:00:00Z door ok\n", kBase);
  fs::create_directory(inbox / ".appgen");
  // Newer than every application, so a tool that wrongly counted these would show them first.
  writeAt(inbox / "Nightowl" / ".appgen-artist.app.Ab12Cd.tmp", "half a save", kBase + 700);
  writeAt(inbox / "Nightowl" / "README.txt", "not an application", kBase + 700);
}

void makeLargeInbox(const std::string& path, int count) {
  fs::path inbox = path;
  fs::create_directories(inbox);
  // Two applications to a caller: a count of 5 gives Caller0 and Caller1 two each and Caller2 one.
  // The folder is made on the even turn, before its first file.
  for (int i = 0; i < count; ++i) {
    std::string caller = "Caller" + std::to_string(i / 2);
    fs::path folder = inbox / caller;
    if (i % 2 == 0) makeFolder(folder, false, caller);
    // Runs 1 to 5 and round again, so neighbours differ and the second file never overwrites the
    // first.
    int kind = i % 5 + 1;  // the two of a folder are of two kinds
    writeAt(folder / std::string(formDescriptor(kindAt(kind)).fileName),
            applicationText(kind, answers(caller)), kBase + i);
  }
}

}  // namespace appgen::testing
