// Reading a saved application back: the sixteen CR LF lines that a kind's
// form writes, taken apart into its eleven answers, or the reason the text
// is not such a file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "applications/kinds.h"

namespace appgen {

// The kind saved under this file name ("artist.app"), if any.
std::optional<ApplicationKind> kindOfFile(std::string_view fileName);

// The answers of `text`, a file of `kind`; false with the reason in
// `problem` when it is not exactly what the kind's form writes.
bool readApplicationText(ApplicationKind kind, std::string_view text,
                         std::array<std::string, kAnswerCount>& answers, std::string& problem);

// Whether `text`, which this group cannot read as `kind` (none: its file
// name is no kind of this group's), looks like another group's: the shape
// every group's forms write (sixteen CR LF lines, blank and labelled where
// a form's are), with other texts in two lines or more, or under a file
// name this group has no kind for. One label changed by hand is not enough.
bool looksLikeAnotherGroups(std::optional<ApplicationKind> kind, std::string_view text);

// A label without the padding and colon that line it up: "Handle".
std::string_view trimmedLabel(std::string_view label);

}  // namespace appgen
