// The applications taken out for the staff's other tools, one record each:
// JSON (an array, RFC 8259) or CSV (RFC 4180), in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desk/inbox_reader.h"

namespace appgen {

// The kind's short name, its file's stem: "artist"; an unknown file's stem.
std::string kindName(const Application& application);

// The whole export, in the order given.
std::string exportJson(const std::vector<Application>& applications);
std::string exportCsv(const std::vector<Application>& applications);

}  // namespace appgen

namespace appgen {

// `appgen --export`: the applications of the inboxes at `paths` (of one
// state only, when given: a state's name or "unreadable", as shownState has
// it) on standard output. 0; 2 with a line on standard error when an inbox
// cannot be read; 1 when standard output fails.
int exportInbox(const std::vector<std::string>& paths, bool json,
                const std::optional<std::string>& state);

}  // namespace appgen
