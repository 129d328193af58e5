/*
 * Writes text as printable ASCII in double quotes and reads it back byte for byte. The two
 * functions share one escape form, so a change to one needs the same in the other.
 */
#include "inbox/quoting.h"

#include <cstdio>

namespace appgen {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string quoteText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Without the cast a byte such as 0xE9 could be negative where char is signed, and print as
    // more than two digits.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool takeQuotedText(std::string_view& line, std::string& text) {
  if (line.empty() || line.front() != '"') return false;
  std::string taken;
  std::size_t i = 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      taken += line[i];
      continue;
    }
    if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
    int high = hexDigit(line[i + 2]), low = hexDigit(line[i + 3]);
    if (high < 0 || low < 0) return false;
    // \x22 gives 2 * 16 + 2 = 34, the double quote.
    taken += static_cast<char>(high * 16 + low);
    i += 3;
  }
  if (i >= line.size()) return false;
  // Both arguments change only here, once the closing quote is found, so a failure leaves them as
  // they were.
  line.remove_prefix(i + 1);
  text = std::move(taken);
  return true;
}

}  // namespace appgen
