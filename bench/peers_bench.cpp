// The program side by side with its peers, on the same 80x25 pseudo-terminal
// and in one interleaved run (A B A B ...): an ncurses program of our own that
// draws the same cells (bench/ncurses_reference.cpp), the least an ncurses
// program can do to draw the title, and dialog's and whiptail's --menu and
// --inputbox.
// Prints one table of bytes, latencies, start-up and memory, with the
// program-to-peer ratio for each figure.
//
//   appgen_peers_bench [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/runtime/console.h"
#include "pty_program.h"
#include "support/proc_status.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"
#include "timing.h"

namespace {

using namespace appgen::bench;
using appgen::e2e::PtyOptions;
using appgen::e2e::PtyProgram;

// What a program sends in answer to `keys` (none: what it sends by itself),
// up to the first pause of `quietMs`; and when its last byte came.
struct Answer {
  std::string bytes;
  Clock::time_point last;
};

Answer answer(PtyProgram& p, const std::string& keys, int quietMs = 150) {
  if (!keys.empty()) p.send(keys);
  Answer a{"", Clock::now()};
  a.bytes = p.readUntilQuiet(quietMs, &a.last);
  return a;
}

// How each peer is started and spoken to.
struct Peer {
  std::string name;
  std::vector<std::string> command;  // empty: the program itself
  std::string down, up;              // arrow keys as the peer asks for them
  bool menu = true;                  // has the menu (and for the program and reference, the form)
  bool form = false;                 // Enter at the menu opens the form with its field
  bool field = false;                // starts in a text field (dialog --inputbox)
  const char* term = "xterm-256color";  // so that ncurses may use all 16 colours, as we do
  const char* locale = "C.UTF-8";       // the program then needs no terminal probe
  // Count each UTF-8 character as one byte: what the same cells cost in raw
  // code page 437, for comparing with the program's ANSI-BBS dialect.
  bool glyphsAsOneByte = false;
  std::size_t against = 0;  // the column of the program's own figures it is compared with
};

struct Figures {
  std::vector<double> startMs, moveMs, typedMs;
  std::optional<std::size_t> firstFrame, moveLargest, moveMedian, formScreen, typed, backspace,
      escapeErase;
  long rssKiB = -1;
};

PtyOptions optionsFor(const Peer& peer) {
  PtyOptions options;
  options.term = peer.term;
  options.locale = peer.locale;
  options.command = peer.command;
  return options;
}

// The bytes of an answer, as the peer's figures count them.
std::size_t counted(const Peer& peer, const Answer& a) {
  if (!peer.glyphsAsOneByte) return a.bytes.size();
  return static_cast<std::size_t>(std::count_if(a.bytes.begin(), a.bytes.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void startUp(const Peer& peer, const std::string& dir, Figures& f) {
  PtyProgram p(dir, optionsFor(peer));
  Answer first = answer(p, "", 300);
  f.startMs.push_back(msBetween(p.started(), first.last));
  f.firstFrame = counted(peer, first);
  f.rssKiB = std::max(f.rssKiB, appgen::testing::procStatus(p.pid(), "VmHWM:"));
}

std::vector<double> typeInto(const Peer& peer, PtyProgram& p, int count,
                             std::vector<std::size_t>& bytes) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto sent = Clock::now();
    Answer a = answer(p, "k", 60);
    times.push_back(msBetween(sent, a.last));
    bytes.push_back(counted(peer, a));
  }
  return times;
}

void session(const Peer& peer, const std::string& dir, Figures& f) {
  PtyProgram p(dir, optionsFor(peer));
  answer(p, "", 300);
  if (peer.menu) {
    // A walk down the six entries and back up.
    std::vector<std::size_t> moves;
    for (int i = 0; i < 10; ++i) {
      auto sent = Clock::now();
      Answer a = answer(p, i < 5 ? peer.down : peer.up, 60);
      f.moveMs.push_back(msBetween(sent, a.last));
      moves.push_back(counted(peer, a));
    }
    std::sort(moves.begin(), moves.end());
    f.moveLargest = moves.back();
    f.moveMedian = moves[moves.size() / 2];
  }
  if (peer.form) f.formScreen = counted(peer, answer(p, "\r", 300));
  if (peer.form || peer.field) {
    std::vector<std::size_t> typed;
    std::vector<double> times = typeInto(peer, p, 20, typed);
    f.typedMs.insert(f.typedMs.end(), times.begin() + 1, times.end());
    std::sort(typed.begin() + 1, typed.end());  // the first may set the colour
    f.typed = typed[typed.size() / 2 + 1];
    f.backspace = counted(peer, answer(p, "\x7f", 100));
  }
  if (peer.form) {
    answer(p, "\x1b", 200);
    answer(p, std::string(254, 'x'), 300);
    f.escapeErase = counted(peer, answer(p, "\x1b", 300));
  }
}

// The title with its menu, as the program draws it, in the 4,000-byte form
// the reference's --cells mode reads.
std::string titleCells(const std::string& dir) {
  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  appgen::testing::ScriptedHost host;
  appgen::resetConsole(&host);
  appgen::runStartSequence();
  std::filesystem::current_path(here);
  std::string path = dir + "/title.bin";
  std::ofstream(path, std::ios::binary) << appgen::testing::screenBytes();
  appgen::resetConsole(nullptr);
  return path;
}

// A figure as the table shows it; -1 is none.
std::string shown(double v, const char* unit) {
  if (v < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, std::string(unit) == "ms" ? "%.2f %s" : "%.0f %s", v, unit);
  return text;
}

std::string ratio(double ours, double theirs) {
  if (ours < 0 || theirs <= 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ours / theirs);
  return text;
}

double value(const std::optional<std::size_t>& v) {
  return v ? static_cast<double>(*v) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::string dir = (std::filesystem::temp_directory_path() / "appgen-peers").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  unsetenv("COMSPEC");
  setenv("LANG", "C.UTF-8", 1);  // the program then needs no terminal probe
  std::string cells = titleCells(dir);

  const std::vector<std::string> menuItems = {
      "1", "Artist", "2", "Writer", "3", "Coder", "4", "Courier", "5", "Distribution Site",
      "6", "Quit"};
  std::vector<std::string> dialogMenu = {
      "/usr/bin/dialog", "--menu", "Application Generator", "15", "40", "6"};
  dialogMenu.insert(dialogMenu.end(), menuItems.begin(), menuItems.end());
  Peer ours{"appgen", {}, "\x1b[B", "\x1b[A", true, true, false};
  Peer reference{"ncurses reference", {REFERENCE_BINARY}, "\x1bOB", "\x1bOA", true, true, false};
  Peer cellsOnly{"ncurses, title cells only", {REFERENCE_BINARY, "--cells", cells}, "", ""};
  cellsOnly.menu = false;
  Peer dialogMenuPeer{"dialog --menu", dialogMenu, "\x1bOB", "\x1bOA", true, false, false};
  Peer dialogInput{"dialog --inputbox",
                   {"/usr/bin/dialog", "--max-input", "255", "--inputbox", "Handle", "8", "70"},
                   "",
                   ""};
  dialogInput.menu = false;
  dialogInput.field = true;
  // whiptail (newt on slang): the leanest of the dialog programs.
  std::vector<std::string> whiptailMenu = {
      "/usr/bin/whiptail", "--menu", "Application Generator", "15", "40", "6"};
  whiptailMenu.insert(whiptailMenu.end(), menuItems.begin(), menuItems.end());
  Peer whiptailMenuPeer{"whiptail --menu", whiptailMenu, "\x1b[B", "\x1b[A", true, false, false};
  Peer whiptailInput{
      "whiptail --inputbox", {"/usr/bin/whiptail", "--inputbox", "Handle", "8", "70"}, "", ""};
  whiptailInput.menu = false;
  whiptailInput.field = true;
  // The ANSI-BBS dialect against ncurses on an ANSI terminal, glyphs counted
  // as the single bytes they are in code page 437.
  Peer oursBbs = ours;
  oursBbs.name = "appgen, ANSI-BBS";
  oursBbs.term = "ansi";
  oursBbs.locale = "C.CP437";
  Peer referenceAnsi = reference;
  referenceAnsi.name = "ncurses reference, TERM=ansi";
  referenceAnsi.term = "ansi";
  referenceAnsi.down = "\x1b[B";
  referenceAnsi.up = "\x1b[A";
  referenceAnsi.glyphsAsOneByte = true;
  referenceAnsi.against = 7;  // the ANSI-BBS program
  const std::vector<Peer> peers = {ours,           reference,   cellsOnly,
                                   dialogMenuPeer, dialogInput, whiptailMenuPeer,
                                   whiptailInput,  oursBbs,     referenceAnsi};
  std::map<std::string, Figures> figures;
  // Interleaved: each run goes through every peer in turn.
  for (int run = 0; run < runs; ++run) {
    for (const Peer& peer : peers) startUp(peer, dir, figures[peer.name]);
  }
  for (int run = 0; run < std::max(3, runs / 4); ++run) {
    for (const Peer& peer : peers) session(peer, dir, figures[peer.name]);
  }
  std::filesystem::remove_all(dir);

  // `sameCellsOnly`: a figure of a whole screen, compared only with peers
  // that draw the program's own cells.
  auto line = [&](const char* figure, auto number, const char* unit, bool sameCellsOnly = false) {
    std::printf("| %s |", figure);
    for (const Peer& peer : peers) {
      const Figures& theirs = figures[peer.name];
      const Figures& mine = figures[peers[peer.against].name];
      std::string text = shown(number(theirs), unit);
      bool compared = !peer.command.empty() && !text.empty() &&
                      (!sameCellsOnly || peer.command.front() == REFERENCE_BINARY);
      std::string r = compared ? ratio(number(mine), number(theirs)) : "";
      std::printf(" %s |", (text + (r.empty() ? "" : " (" + r + ")")).c_str());
    }
    std::printf("\n");
  };
  std::printf("| figure |");
  for (const Peer& peer : peers) std::printf(" %s |", peer.name.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < peers.size(); ++i) std::printf("---|");
  std::printf("\n");
  line(
      "start-up, exec to the first frame's last byte",
      [](const Figures& f) { return median(f.startMs); }, "ms");
  line(
      "first frame", [](const Figures& f) { return value(f.firstFrame); }, "B", true);
  line(
      "menu move, median", [](const Figures& f) { return value(f.moveMedian); }, "B");
  line(
      "menu move, largest of a walk", [](const Figures& f) { return value(f.moveLargest); }, "B");
  line(
      "menu move: key to last byte", [](const Figures& f) { return median(f.moveMs); }, "ms");
  line(
      "form screen", [](const Figures& f) { return value(f.formScreen); }, "B");
  line(
      "typed character", [](const Figures& f) { return value(f.typed); }, "B");
  line(
      "typed character: key to last byte", [](const Figures& f) { return median(f.typedMs); },
      "ms");
  line(
      "Backspace at the end", [](const Figures& f) { return value(f.backspace); }, "B");
  line(
      "Esc erasing 254 characters", [](const Figures& f) { return value(f.escapeErase); }, "B");
  line(
      "peak RSS", [](const Figures& f) { return static_cast<double>(f.rssKiB); }, "KiB");
  std::printf(
      "\nIn parentheses: the program's figure divided by the peer's (for ncurses on "
      "TERM=ansi, the ANSI-BBS program's); dialog's and whiptail's first frames are other "
      "screens, shown "
      "and not compared. %d start-ups each, %d sessions each, interleaved.\n",
      runs, std::max(3, runs / 4));
  return 0;
}
