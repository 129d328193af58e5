// The staff's desk on an inbox of 10,000 applications: from exec to the
// list's first screen, and the bytes and time of a move, on a pseudo-terminal
// as the staff would run it; and the export's time. Times are measured
// here, never asserted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desk/inbox_reader.h"
#include "pty_program.h"
#include "support/desk_inbox.h"
#include "support/proc_status.h"
#include "timing.h"

namespace {

namespace fs = std::filesystem;
using namespace appgen::bench;
using appgen::e2e::PtyOptions;
using appgen::e2e::PtyProgram;

constexpr char kDown[] = "\x1b[B";

// A file that can't be opened gives an empty string, not an error.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWhole(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
  // and the file closed before the caller goes on to rename it.
  std::ofstream(path, std::ios::binary) << bytes;
}
constexpr char kPgDn[] = "\x1b[6~";

// Both vectors get one entry for each key sent, in the same order.
struct Move {
  std::vector<double> ms;
  std::vector<double> bytes;
};

// Sends `key` `count` times, each once the last one's frame has come whole.
Move moves(PtyProgram& p, const char* key, int count) {
  Move m;
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now(), last = start;
    p.send(key);
    std::string got = p.readUntilQuiet(30, &last);
    // The time ends at `last`, not at the return of the read, so the 30 ms of silence that marks
    // the frame's end is not counted.
    m.ms.push_back(std::chrono::duration<double, std::milli>(last - start).count());
    m.bytes.push_back(static_cast<double>(got.size()));
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  std::string pattern = (fs::temp_directory_path() / "appgen-desk-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer.
  fs::path dir = mkdtemp(pattern.data());
  fs::path inbox = dir / "inbox";
  appgen::testing::makeLargeInbox(inbox.string(), count);
  // Set before the timed work, so the in-process read and the export see the same time zone.
  setenv("TZ", "UTC", 1);

  std::vector<double> firstScreen, readMs, exportMs, liveMs;
  long peakKiB = 0;
  Move down, page;
  // Each run leaves its own LiveN folder in the inbox, so the tenth run reads nine more
  // applications than the first.
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    std::string problem;
    // `contents` lives to the end of the run, so freeing it is not part of the time taken on the
    // next line.
    auto contents = appgen::readInbox(inbox.string(), problem);
    readMs.push_back(msSince(start));

    PtyOptions options;
    options.command = {APPGEN_BINARY, "--review", inbox.string()};
    // The clock starts before the constructor, so starting the process is counted too.
    start = Clock::now();
    PtyProgram p(dir, options);
    if (!p.readUntilText("Q quit", 10)) {
      std::fprintf(stderr, "desk_bench: no first screen\n");
      return 1;
    }
    firstScreen.push_back(msSince(start));
    // A caller's save while the desk is open: from its rename to its row.
    {
      p.readUntilQuiet(300);  // the watches are set once the first screen is out
      // A new name for each run, so that a row from an earlier run can't be taken for this one's.
      std::string handle = "Live" + std::to_string(run);
      fs::path folder = inbox / handle;
      fs::create_directory(folder);
      std::string text = readWhole(inbox / "Caller0" / "artist.app");
      // Written in the folder it will be renamed in: a rename within one filesystem is atomic, so
      // the desk finds the whole file under its final name, and the write falls before the clock
      // starts.
      fs::path temp = folder / ".appgen-artist.app.Bench1.tmp";
      writeWhole(temp, text);
      start = Clock::now();
      fs::rename(temp, folder / "artist.app");
      if (!p.readUntilText(handle, 10)) {
        std::fprintf(stderr, "desk_bench: the save never showed\n");
        return 1;
      }
      liveMs.push_back(msSince(start));
    }
    if (run == 0) {
      // Reads what is left of the new row's frame, which would otherwise count as bytes of the
      // first move.
      p.readUntilQuiet(100);
      down = moves(p, kDown, 50);
      page = moves(p, kPgDn, 20);
      // VmHWM is a high-water mark, so it covers the start, the new row and all the moves; it has
      // to be read while the desk still runs.
      peakKiB = appgen::testing::procStatus(p.programPid(), "VmHWM:");
    }

    // The desk is still open here, as `p` lives to the end of the run, and the time includes the
    // shell that std::system starts.
    start = Clock::now();
    std::string command =
        std::string(APPGEN_BINARY) + " --export csv " + inbox.string() + " > /dev/null";
    if (std::system(command.c_str()) != 0) return 1;
    exportMs.push_back(msSince(start));
  }

  std::printf("| the desk, %d applications | median | slowest |\n|---|---|---|\n", count);
  std::printf("| exec to the list's first screen | %.1f ms | %.1f ms |\n", median(firstScreen),
              *std::max_element(firstScreen.begin(), firstScreen.end()));
  std::printf("| the inbox read, in-process | %.1f ms | %.1f ms |\n", median(readMs),
              *std::max_element(readMs.begin(), readMs.end()));
  std::printf("| a new caller's save: its rename to its row | %.1f ms | %.1f ms |\n",
              median(liveMs), *std::max_element(liveMs.begin(), liveMs.end()));
  std::printf("| a move down: key to its frame | %.2f ms | %.2f ms |\n", median(down.ms),
              *std::max_element(down.ms.begin(), down.ms.end()));
  // In the byte rows the last column holds the largest frame, not the slowest.
  std::printf("| a move down: bytes | %.0f B | %.0f B |\n", median(down.bytes),
              *std::max_element(down.bytes.begin(), down.bytes.end()));
  std::printf("| PgDn: bytes | %.0f B | %.0f B |\n", median(page.bytes),
              *std::max_element(page.bytes.begin(), page.bytes.end()));
  std::printf("| --export csv, whole | %.1f ms | %.1f ms |\n", median(exportMs),
              *std::max_element(exportMs.begin(), exportMs.end()));
  std::printf("| peak RSS of the desk | %ld KiB | |\n", peakKiB);
  std::printf("\n%d runs; moves: 50 down and 20 pages in the first. Warm cache, ext4.\n", runs);
  fs::remove_all(dir);
  return 0;
}
