// The program's entry: the command line, then the local session or a
// caller's.
#pragma once

#include <functional>

#include "app/command_line.h"

namespace appgen {

// Runs the program as `argv` asks and gives its exit status (or ends by a
// signal). `adjust`, when given, may change a caller's session's options
// after they are read, for a build of the tests; the program itself never
// passes one.
int appgenMain(int argc, char** argv, const std::function<void(Options&)>& adjust = {});

}  // namespace appgen
