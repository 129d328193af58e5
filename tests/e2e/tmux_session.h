// Runs the real program in a tmux pane, an independent terminal emulator, and
// reads the screen back from tmux: text and colours, never our own model.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/sample_data.h"
#include "support/shell.h"

namespace appgen::e2e {

// Runs a shell command and gives its standard output.
inline std::string run(const std::string& command) {
  return testing::runShell(command).out;
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One screen cell as tmux shows it.
struct PaneCell {
  std::string glyph = " ";  // UTF-8
  int fg = -1, bg = -1;     // SGR colour numbers 0-15, -1 for the default
};

class TmuxSession {
 public:
  // Starts `command` (run by sh in `directory`) in an 80x25 pane. The server
  // has its own socket in a folder of its own, removed with the session,
  // whether the test passed or not.
  TmuxSession(const std::filesystem::path& directory, const std::string& command, int width = 80,
              int height = 25) {
    std::string folder = (std::filesystem::temp_directory_path() / "appgen-tmux-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    socketFolder_ = folder;
    tmux("-f /dev/null new-session -d -s main -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " -c " + quote(directory.string()) + " " + quote(command));
  }
  ~TmuxSession() {
    tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(socketFolder_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string tmux(const std::string& args) const {
    return run("LC_ALL=C.UTF-8 tmux -S " + quote((socketFolder_ / "socket").string()) + " " + args +
               " 2>/dev/null");
  }

  void keys(const std::string& tmuxKeys) const { tmux("send-keys -t main " + tmuxKeys); }
  void literal(const std::string& text) const { tmux("send-keys -t main -l " + quote(text)); }

  // The pane's text, one string per row.
  std::vector<std::string> text() const { return lines(tmux("capture-pane -p -t main")); }

  // The pane's cells with their colours.
  std::vector<std::vector<PaneCell>> cells() const;

  // Waits until `ready` holds for the screen text; false after `seconds`.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready,
               double seconds = 10) const {
    // Looked at once at least, however short the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (ready(text())) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool waitForText(const std::string& needle, double seconds = 10) const {
    return waitFor(
        [&](const std::vector<std::string>& rows) {
          for (const auto& row : rows)
            if (row.find(needle) != std::string::npos) return true;
          return false;
        },
        seconds);
  }

  // The pid of the pane's first process (the shell running the command).
  int panePid() const { return std::stoi("0" + tmux("list-panes -t main -F '#{pane_pid}'")); }

 private:
  static std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
      std::size_t end = s.find('\n', start);
      if (end == std::string::npos) end = s.size();
      out.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  std::filesystem::path socketFolder_;
};

// Reads tmux's "capture-pane -e" form: text with SGR sequences.
inline std::vector<std::vector<PaneCell>> TmuxSession::cells() const {
  std::vector<std::vector<PaneCell>> rows;
  // tmux carries the attributes over from one line to the next.
  int fg = -1, bg = -1;
  bool bold = false;
  for (const std::string& line : lines(tmux("capture-pane -p -e -t main"))) {
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::vector<int> params;
          std::string body = line.substr(i + 2, end - i - 2);
          std::size_t p = 0;
          while (p <= body.size()) {
            std::size_t q = body.find_first_of(";:", p);
            if (q == std::string::npos) q = body.size();
            params.push_back(q > p ? std::stoi(body.substr(p, q - p)) : 0);
            p = q + 1;
          }
          for (std::size_t k = 0; k < params.size(); ++k) {
            int v = params[k];
            if (v == 0)
              fg = bg = -1, bold = false;
            else if (v == 1)
              bold = true;
            else if (v == 22)
              bold = false;
            else if (v >= 30 && v <= 37)
              fg = v - 30;
            else if (v == 39)
              fg = -1;
            else if (v >= 40 && v <= 47)
              bg = v - 40;
            else if (v == 49)
              bg = -1;
            else if (v >= 90 && v <= 97)
              fg = v - 90 + 8;
            else if (v >= 100 && v <= 107)
              bg = v - 100 + 8;
            else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
              (v == 38 ? fg : bg) = params[k + 2];
              k += 2;
            }
          }
        }
        i = end + 1;
        continue;
      }
      std::size_t len = 1;
      auto b = static_cast<unsigned char>(line[i]);
      if (b >= 0xF0)
        len = 4;
      else if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      PaneCell cell;
      cell.glyph = line.substr(i, len);
      cell.fg = (bold && fg >= 0 && fg < 8) ? fg + 8 : fg;
      cell.bg = bg;
      row.push_back(cell);
      i += len;
    }
    rows.push_back(row);
  }
  return rows;
}

// From the menu, opens the Artist form and answers its first question: a
// caller in the middle of a form.
inline bool answerTheFirstArtistQuestion(const TmuxSession& session) {
  session.keys("Enter");
  if (!session.waitForText("KVR Artist Application")) return false;
  session.literal("Nightowl");
  session.keys("Enter");
  usleep(100000);
  return true;
}

// From the menu, fills in the Writer form with the answers of the
// writer.app fixture, up to "Press any key to continue...".
inline bool fillInTheWriterForm(const TmuxSession& session) {
  session.keys("Down Enter");
  if (!session.waitForText("KVR Writer Application")) return false;
  for (const char* answer : testing::kSampleAnswers) {
    session.literal(answer);
    session.keys("Enter");
  }
  return session.waitForText("Press any key to continue...");
}

}  // namespace appgen::e2e
