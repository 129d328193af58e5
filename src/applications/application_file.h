// The .app file: the saved application, sixteen CR LF lines of code page 437.
#pragma once

#include <string>

#include "applications/kinds.h"

namespace appgen {

// The file's exact content for a kind and its answers.
std::string applicationFileText(ApplicationKind kind, const ApplicationRecord& record);

// Saves the application as the kind's file in the current directory,
// replacing an earlier one only once the new one is complete on disk.
void writeApplicationFile(ApplicationKind kind, const ApplicationRecord& record);

}  // namespace appgen
