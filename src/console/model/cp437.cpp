/*
 * Converts between Unicode code points, UTF-8 and code page 437 bytes. Output text goes byte by
 * byte through kCp437ToUnicode and is then encoded; input is decoded one code point at a time and
 * looked up in a sorted reverse of that table's upper half, so both directions follow one table.
 */
#include "console/model/cp437.h"

#include <algorithm>
#include <utility>

namespace appgen {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2500 becomes E2 94 80: its top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Sequence decodeUtf8(std::string_view bytes) {
  using Kind = Utf8Sequence::Kind;
  auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Kind::CodePoint, lead, 1};
  std::size_t need;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07;
  } else {
    return {Kind::Invalid, 0, 1};  // a stray continuation byte, or a lead only overlong forms use
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // Reached only when the bytes so far fit, so E2 94 is Incomplete with length 2, while E2 41 is
    // Invalid.
    if (i >= bytes.size()) return {Kind::Incomplete, 0, bytes.size()};
    auto c = static_cast<std::uint8_t>(bytes[i]);
    std::uint8_t low = 0x80, high = 0xBF;
    if (i == 1) {
      // The second byte rules out overlong forms, surrogates and code points past U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // The offending byte is not counted, as it may begin a sequence itself: C3 41 gives length 1
    // and leaves the 41.
    if (c < low || c > high) return {Kind::Invalid, 0, i};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Kind::CodePoint, cp, need + 1};
}

std::string utf8FromCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
  for (char c : text) appendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
  return out;
}

namespace {

// The upper half of the table, sorted by code point for a binary search.
using ReverseEntry = std::pair<char32_t, std::uint8_t>;

std::array<ReverseEntry, 128> buildReverse() {
  std::array<ReverseEntry, 128> table{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    table[static_cast<std::size_t>(b - 0x80)] = {kCp437ToUnicode[static_cast<std::size_t>(b)],
                                                 static_cast<std::uint8_t>(b)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

std::optional<std::uint8_t> cp437FromUnicode(char32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return static_cast<std::uint8_t>(cp);
  static const std::array<ReverseEntry, 128> reverse = buildReverse();
  // Pairs compare by code point first; byte 0 sorts below every stored byte, so the search cannot
  // step past a matching entry.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{cp, 0});
  if (it != reverse.end() && it->first == cp) return it->second;
  return std::nullopt;
}

}  // namespace appgen
