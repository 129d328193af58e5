// Places in a TOML file's own text, for problems that the TOML library
// reports elsewhere: the character of a string that is at fault, and where
// a string left open began. Lines and columns count from 1, columns in
// characters, as the library counts them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace appgen {

struct TextPlace {
  int line = 0, column = 0;
};

// Where the `index`th character (from 0) of the string value that begins
// at `start` (its opening quote) is written in `text`, escapes and a
// multi-line string's trimmed whitespace counted; nothing if it cannot be
// followed.
std::optional<TextPlace> placeInString(std::string_view text, TextPlace start, std::size_t index);

// A string begun on `at`'s line, before `at`, and still open at `at`:
// where it began and its quote ('\'' or '"'); nothing if there is none.
struct OpenString {
  TextPlace begin;
  char quote = '"';
};
std::optional<OpenString> openStringBefore(std::string_view text, TextPlace at);

// Whether `at` is where its line ends, or the file does.
bool lineEndsAt(std::string_view text, TextPlace at);

}  // namespace appgen
