// A group's own configuration: one TOML file that its staff write, with the
// logo beside it, checked whole as strictly as a compiler checks a program
// before anything is drawn. What it leaves out keeps the built-in value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config_problem.h"
#include "screens/group.h"

namespace appgen {

// How the logo a configuration names is read: its text into `art` and the
// name it goes by in problems into `file`; false with the reason in `why`.
using LogoReader = std::function<bool(const std::string& name, std::string& art, std::string& file,
                                      std::string& why)>;

// The reader of a logo beside the configuration in `folder` (or at an
// absolute name), never through a link.
LogoReader logoBeside(const std::string& folder);

// The group the file at `path` describes, or nothing with every problem in
// `problems`. The logo is read from beside the file.
std::optional<Group> readGroupConfig(const std::string& path, ConfigProblems& problems);

// The same from the file's text, the logo read by `readLogo`: pure, but for
// what `readLogo` does.
std::optional<Group> parseGroupConfig(std::string_view text, const std::string& path,
                                      const LogoReader& readLogo, ConfigProblems& problems);

// `appgen --print-config DIR`: the built-in group as DIR/appgen.toml and
// DIR/logo.ans. DIR is made if missing; no link is followed and no file
// replaced. 0, or 2 with the reason on standard error.
int printConfig(const std::string& path);

// The configuration file's text for `group`, its logo named `logoName`.
std::string configText(const Group& group, const std::string& logoName);

}  // namespace appgen
