// CPU per action for the whole process, the program beside its peers, on one
// 80x25 pseudo-terminal: a key is sent, its answer read, and the process's
// time on a CPU (/proc/PID/schedstat) taken again once it sleeps, over
// thousands of keys. The peers: the ncurses twin (our screens drawn by
// ncurses) handing curses every cell or only the changed ones, whiptail and
// dialog.
//
//   appgen_cpu_bench [KEYS]     (default 2000 keys for each figure)
#include <unistd.h>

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

#include "pty_program.h"
#include "timing.h"

namespace {

using namespace appgen::bench;

namespace fs = std::filesystem;
using appgen::e2e::PtyOptions;
using appgen::e2e::PtyProgram;

// The process's time on a CPU so far, in nanoseconds.
long long cpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

// Whether the process sleeps (waits for input) now.
bool asleep(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// Sends `key`, reads its answer until the program sleeps again with nothing
// more to say, and gives the CPU it took in microseconds.
double keyCost(PtyProgram& p, const std::string& key) {
  long long before = cpuNs(p.pid());
  p.send(key);
  p.readUntilQuiet(1);
  for (int i = 0; i < 10000 && !asleep(p.pid()); ++i) p.readUntilQuiet(0);
  p.readUntilQuiet(0);
  return static_cast<double>(cpuNs(p.pid()) - before) / 1000.0;
}

// The keys as each peer's terminal description names them.
struct Keys {
  std::string down, up, home, left, del, ins;
};
const Keys kVtKeys{"\x1b[B", "\x1b[A", "\x1b[H", "\x1b[D", "\x1b[3~", "\x1b[2~"};
const Keys kApplicationKeys{"\x1bOB", "\x1bOA", "\x1bOH", "\x1bOD", "\x1b[3~", "\x1b[2~"};

struct Peer {
  std::string name;
  std::vector<std::string> menu;   // its menu (empty: the program)
  std::vector<std::string> field;  // its text field, empty: the menu's Enter opens a form
  Keys keys;
  bool insertKey = false;  // starts in overwrite mode: Ins for insert
};

// A long answer with no two neighbours alike, so that a shift shows.
std::string longAnswer() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 23);
  return text;
}

PtyOptions optionsFor(const std::vector<std::string>& command) {
  PtyOptions options;
  options.term = "xterm-256color";
  options.locale = "C.UTF-8";
  options.command = command;
  return options;
}

struct Figures {
  std::vector<double> move, typed, backspace, insert, del, form;
};

// A field of `peer` ready for typing: the program's or twin's first form
// field, or the peer's own field with `initial` in it.
std::optional<PtyProgram> openField(const Peer& peer, const fs::path& dir,
                                    const std::string& initial) {
  std::optional<PtyProgram> p;
  if (peer.field.empty()) {
    p.emplace(dir, optionsFor(peer.menu));
    p->readUntilQuiet(300);
    p->send("\r");
    p->readUntilQuiet(200);
    if (!initial.empty()) {
      p->send(initial);
      p->readUntilQuiet(200);
    }
  } else {
    std::vector<std::string> command = peer.field;
    command.push_back(initial);
    p.emplace(dir, optionsFor(command));
    p->readUntilQuiet(300);
  }
  return p;
}

void measure(const Peer& peer, const fs::path& dir, int keys, Figures& f) {
  {
    // A walk over all six entries, down and back up.
    PtyProgram p(dir, optionsFor(peer.menu));
    p.readUntilQuiet(300);
    for (int i = 0; i < keys; ++i)
      f.move.push_back(keyCost(p, i % 10 < 5 ? peer.keys.down : peer.keys.up));
  }
  {
    // A character typed at the end of an answer, and Backspace after it.
    std::optional<PtyProgram> p = openField(peer, dir, "");
    for (int i = 0; i < keys; ++i) {
      f.typed.push_back(keyCost(*p, "k"));
      f.backspace.push_back(keyCost(*p, "\x7f"));
    }
  }
  {
    // At the start of a 200-character answer: a character put in, and Del
    // taking one out.
    std::optional<PtyProgram> p = openField(peer, dir, longAnswer());
    keyCost(*p, peer.keys.home);
    if (peer.insertKey) keyCost(*p, peer.keys.ins);
    for (int i = 0; i < keys; ++i) {
      f.insert.push_back(keyCost(*p, "k"));
      keyCost(*p, peer.keys.left);
      f.del.push_back(keyCost(*p, peer.keys.del));
    }
  }
  if (peer.field.empty()) {
    // The form's whole screen, from Enter at the menu.
    for (int i = 0; i < std::max(10, keys / 100); ++i) {
      PtyProgram p(dir, optionsFor(peer.menu));
      p.readUntilQuiet(300);
      f.form.push_back(keyCost(p, "\r"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  fs::path dir = fs::temp_directory_path() / "appgen-cpu";
  fs::remove_all(dir);
  fs::create_directories(dir);
  unsetenv("COMSPEC");

  const std::vector<std::string> items = {
      "1", "Artist", "2", "Writer", "3", "Coder", "4", "Courier", "5", "Distribution Site",
      "6", "Quit"};
  auto withItems = [&items](std::vector<std::string> command) {
    command.insert(command.end(), items.begin(), items.end());
    return command;
  };
  const std::vector<Peer> peers = {
      {"appgen", {APPGEN_BINARY}, {}, kVtKeys, true},
      {"ncurses twin, every cell", {REFERENCE_BINARY}, {}, kApplicationKeys, true},
      {"ncurses twin, changed cells", {REFERENCE_BINARY, "--changed"}, {}, kApplicationKeys, true},
      {"whiptail",
       withItems({"/usr/bin/whiptail", "--menu", "Application Generator", "15", "40", "6"}),
       {"/usr/bin/whiptail", "--inputbox", "Handle", "8", "78"},
       kVtKeys},
      {"dialog",
       withItems({"/usr/bin/dialog", "--menu", "Application Generator", "15", "40", "6"}),
       {"/usr/bin/dialog", "--max-input", "255", "--inputbox", "Handle", "8", "78"},
       kApplicationKeys},
  };
  std::map<std::string, Figures> figures;
  for (const Peer& peer : peers) measure(peer, dir, keys, figures[peer.name]);
  fs::remove_all(dir);

  const Figures& whiptail = figures["whiptail"];
  auto line = [&](const char* figure, std::vector<double> Figures::*which) {
    std::printf("| %s |", figure);
    for (const Peer& peer : peers) {
      double v = mean(figures[peer.name].*which);
      if (v < 0) {
        std::printf(" |");
      } else {
        std::printf(" %.1f µs (median %.1f) |", v, median(figures[peer.name].*which));
      }
    }
    double ours = mean(figures["appgen"].*which), theirs = mean(whiptail.*which);
    if (ours >= 0 && theirs > 0) {
      std::printf(" %.2fx |\n", ours / theirs);
    } else {
      std::printf(" |\n");
    }
  };
  std::printf("| CPU per action |");
  for (const Peer& peer : peers) std::printf(" %s |", peer.name.c_str());
  std::printf(" appgen / whiptail |\n|---|");
  for (std::size_t i = 0; i <= peers.size(); ++i) std::printf("---|");
  std::printf("\n");
  line("menu move, over a walk of all six entries", &Figures::move);
  line("typed character, at the end", &Figures::typed);
  line("Backspace, at the end", &Figures::backspace);
  line("insert at the start of a 200-character answer", &Figures::insert);
  line("Del at the start of a 200-character answer", &Figures::del);
  line("form screen, from Enter at the menu", &Figures::form);
  std::printf(
      "\nThe mean over %d keys for each figure (the form screen: over %d starts), "
      "the median beside it.\n",
      keys, std::max(10, keys / 100));
  return 0;
}
