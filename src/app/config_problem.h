// A problem found in a group's configuration, where it was found: printed
// as FILE:LINE:COL: message, as a compiler does.
#pragma once

#include <string>
#include <vector>

namespace appgen {

struct ConfigProblem {
  std::string file;
  int line = 0, column = 0;
  std::string message;
};

using ConfigProblems = std::vector<ConfigProblem>;

// "FILE:LINE:COL: message"
std::string problemLine(const ConfigProblem& problem);

}  // namespace appgen
