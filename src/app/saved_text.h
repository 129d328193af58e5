// Text files as editors save them: a byte-order mark before the text, a
// SAUCE record after an ANSI editor's art, and art kept as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace appgen {

// `text` without a UTF-8 byte-order mark at its start.
std::string_view withoutByteOrderMark(std::string_view text);

// A logo file's art in code page 437: up to the EOF byte (0x1A), after
// which an ANSI editor keeps its SAUCE record; without a byte-order mark;
// and, when it is well-formed UTF-8 holding characters beyond ASCII that are
// all in code page 437, those characters as code page 437's bytes.
std::string logoArt(std::string_view file);

}  // namespace appgen
