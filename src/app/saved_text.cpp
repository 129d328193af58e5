#include "app/saved_text.h"

#include <optional>

#include "console/model/cp437.h"

namespace appgen {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kEndOfFile = '\x1A';

// The UTF-8 `text` in code page 437, when it is UTF-8 with characters
// beyond ASCII and each of them is one of code page 437's; else nothing.
std::optional<std::string> cp437FromUtf8(std::string_view text) {
  std::string out;
  bool beyondAscii = false;
  while (!text.empty()) {
    Utf8Sequence sequence = decodeUtf8(text);
    if (sequence.kind != Utf8Sequence::Kind::CodePoint) return std::nullopt;
    if (sequence.cp < 0x80) {
      out += static_cast<char>(sequence.cp);
    } else {
      std::optional<std::uint8_t> byte = cp437FromUnicode(sequence.cp);
      if (!byte) return std::nullopt;
      out += static_cast<char>(*byte);
      beyondAscii = true;
    }
    text.remove_prefix(sequence.length);
  }
  if (!beyondAscii) return std::nullopt;
  return out;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string logoArt(std::string_view file) {
  std::string_view art = withoutByteOrderMark(file.substr(0, file.find(kEndOfFile)));
  if (std::optional<std::string> converted = cp437FromUtf8(art)) return *converted;
  return std::string(art);
}

}  // namespace appgen
