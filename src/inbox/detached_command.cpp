/*
 * Splits a command line into words in one pass, with no expansion, and resets what a forked
 * process inherited before it runs a command. The splitter touches only its arguments, while
 * startAfresh changes the whole process that calls it, so it belongs after the fork.
 */
#include "inbox/detached_command.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace appgen {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool splitCommandWords(std::string_view command, std::vector<std::string>& words,
                       std::string& problem) {
  words.clear();
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (isBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no promised content; clearing makes it usable for the next word.
      word.clear();
      inWord = false;
      continue;
    }
    // Set before quotes are looked at, so that '' gives an empty word, and a"b c"d gives the one
    // word `ab cd`.
    inWord = true;
    if (c == '\\') {
      if (++i == command.size()) {
        problem = "a backslash ends it";
        return false;
      }
      word += command[i];
    } else if (c == '\'') {
      std::size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos) {
        problem = "a single quote is not closed";
        return false;
      }
      word += command.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      // Inside double quotes a backslash keeps its meaning only before
      // what the quotes would otherwise end or change.
      for (++i;; ++i) {
        if (i >= command.size()) {
          problem = "a double quote is not closed";
          return false;
        }
        if (command[i] == '"') break;
        // So "\$" gives `$`, while "\n" keeps both its characters.
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::strchr("\"\\$`", command[i + 1]) != nullptr) {
          ++i;
        }
        word += command[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) {
    problem = "there is nothing to run";
    return false;
  }
  return true;
}

void startAfresh(int firstClosed) {
  // An ignored signal and the blocked mask both survive exec, so the command would inherit them.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  if (close_range(static_cast<unsigned>(firstClosed), ~0U, 0) == 0) return;
#endif
  long last = sysconf(_SC_OPEN_MAX);
  // No limit (-1) or a huge one is cut to 65536, to keep the loop short.
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = firstClosed; fd < last; ++fd) close(fd);
}

}  // namespace appgen
