#include "app/toml_guard.h"

#include <cstring>

namespace appgen {

namespace {

constexpr int kMaxKeyLevels = 8;

bool bareKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

bool safeForTheTomlLibrary(std::string_view text, const std::string& path,
                           ConfigProblems& problems) {
  int line = 1, column = 1;
  std::size_t i = 0;
  auto advance = [&](std::size_t n) {
    for (std::size_t k = 0; k < n && i < text.size(); ++k, ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
  };
  auto refuse = [&](const char* what) {
    problems.push_back({path, line, column, what});
    return false;
  };
  // The library reads a dotted key by recursion, a level a dot: a key of
  // 200,000 levels ends its stack. A run of key parts (bare words, quoted
  // strings) joined by dots is counted; anything else ends it. No value has
  // more than one dot in such a run.
  int dots = 0, keyLine = 0, keyColumn = 0;
  auto keyPart = [&] {
    if (keyLine == 0) {
      keyLine = line;
      keyColumn = column;
    }
  };
  // A quote opens a string only where one may stand: first on its line, or
  // after = [ , { or a dot; elsewhere it is part of a wrong token, which the
  // library reads on to its end.
  char before = '\n';  // the last character that was not a blank
  while (i < text.size()) {
    char c = text[i];
    bool stringMayStart = std::strchr("\n=[,{.", before) != nullptr;
    if (c != ' ' && c != '\t' && c != '\r') before = c;
    if (c == '.') {
      keyPart();
      if (++dots >= kMaxKeyLevels) {
        line = keyLine;
        column = keyColumn;
        return refuse("a key or table name of more than 8 levels");
      }
    } else if (bareKeyCharacter(c) || ((c == '"' || c == '\'') && stringMayStart)) {
      keyPart();
    } else if (c != ' ' && c != '\t') {
      dots = keyLine = keyColumn = 0;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance(1);
    } else if ((c == '"' || c == '\'') && stringMayStart) {
      bool multi = text.substr(i, 3) == std::string(3, c);
      bool basic = c == '"';
      advance(multi ? 3 : 1);
      while (i < text.size()) {
        if (multi ? text.substr(i, 3) == std::string(3, c) : text[i] == c) {
          advance(multi ? 3 : 1);
          before = c;
          break;
        }
        if (!multi && text[i] == '\n') break;  // the library says what is wrong
        if (basic && text[i] == '\\') {
          advance(1);
          std::size_t j = i;
          while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
          if (multi && j < text.size() && text[j] == '\n') {
            // A line-ending backslash: blanks and line ends are trimmed.
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) {
              ++j;
            }
            advance(j - i);
            if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
              return refuse(
                  "a non-ASCII character right after a line-ending backslash, which the "
                  "TOML library cannot read: put it on the backslash's line");
            }
            continue;
          }
        }
        advance(1);
      }
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return refuse("a non-ASCII character outside a string or comment");
    } else {
      advance(1);
    }
  }
  return true;
}

}  // namespace appgen
