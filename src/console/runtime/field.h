// Field input: one edited line, and the rules that make an answer of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appgen {

inline constexpr std::size_t kMaxFieldLength = 255;

// Field input: prints the prompt at the cursor and edits one line of at most
// 255 characters in place, until Enter; gives the answer (see parseAnswer),
// asking again after "Redo from start" until there is one. Ctrl-C prints
// "*Break*" and raises the Break error.
std::string readField(std::string_view prompt);

// A line of at most `maxLength` characters, typed at the cursor after the
// prompt with the same keys as a field but without the answer rules (a comma
// is a comma), as typed. Nothing when it is given up: Esc on an empty line,
// or Ctrl-C.
std::optional<std::string> readPlainLine(std::string_view prompt, std::size_t maxLength);

// The answer in a line as typed: leading blanks skipped; after a double quote
// everything up to the next one; otherwise everything up to a comma, less
// trailing blanks. Nothing if more than blanks follows the answer, which
// means "Redo from start".
std::optional<std::string> parseAnswer(std::string_view line);

}  // namespace appgen
