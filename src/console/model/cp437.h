// Code page 437: the program's only text encoding. Conversion to and from UTF-8
// happens here, at the terminal's edge, and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace appgen {

// The glyph each byte shows on screen, as a Unicode code point.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// One UTF-8 sequence at the front of some bytes, read strictly: no overlong
// form, no surrogate, nothing past U+10FFFF. The one decoder, for typed keys
// and for a configuration's texts alike.
struct Utf8Sequence {
  enum class Kind {
    CodePoint,   // `cp`, from the first `length` bytes
    Incomplete,  // a good start that the bytes end inside
    Invalid,     // not UTF-8: the first `length` bytes (at least one) are not a sequence
  };
  Kind kind;
  char32_t cp = 0;
  std::size_t length = 0;
};
// `bytes` is not empty.
Utf8Sequence decodeUtf8(std::string_view bytes);

// Code page 437 text as UTF-8, each byte as the glyph it shows.
std::string utf8FromCp437(std::string_view text);

// The code page 437 byte a typed character stands for. Only printable bytes
// (0x20-0x7E and 0x80-0xFF) are offered, so a typed character can never become
// a control byte.
std::optional<std::uint8_t> cp437FromUnicode(char32_t cp);

}  // namespace appgen
