// The one way a text that a caller or a reviewer typed goes into a line of
// the inbox's files (the session log, a review file) and comes back out: in
// double quotes, with quotes, backslashes and every byte outside printable
// ASCII written as \xNN, so that nothing in it can end or forge a line, or
// reach the terminal of whoever reads the file.
#pragma once

#include <string>
#include <string_view>

namespace appgen {

// `text` quoted: "Nightowl", "a\x22b".
std::string quoteText(std::string_view text);

// The text of a quoted value taken from the front of `line`, which then
// starts after its closing quote; false (and `line` as it was) when the
// front is not one. takeQuotedText(quoteText(t)) gives back t, for every t.
bool takeQuotedText(std::string_view& line, std::string& text);

}  // namespace appgen
