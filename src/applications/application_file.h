// The .app file: the saved application, sixteen CR LF lines of code page 437.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "applications/kinds.h"

namespace appgen {

// The file's exact content for a kind and its answers.
std::string applicationFileText(ApplicationKind kind, const ApplicationRecord& record);

// Saves the application as the kind's file in the current directory (or in
// the folder set below), replacing an earlier one only once the new one is
// complete on disk.
void writeApplicationFile(ApplicationKind kind, const ApplicationRecord& record);

// Where a caller's applications go, in door and telnet mode: asked at every
// save with the answers, it gives the open folder (a descriptor) and may make
// it; a failure there is a fatal stop like any other. Unset, the current
// directory.
using ApplicationFolder = std::function<int(const ApplicationRecord&)>;
void setApplicationFolder(ApplicationFolder folder);

// Told the name of each application file once it is saved whole.
using ApplicationSaved = std::function<void(std::string_view fileName)>;
void setApplicationSaved(ApplicationSaved saved);

}  // namespace appgen
