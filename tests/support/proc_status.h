// The one reader of /proc/PID/status, for the tests and the benchmarks.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace appgen::testing {

// The number after `key` (such as "VmRSS:", in KiB, or
// "voluntary_ctxt_switches:") in /proc/PID/status; -1 when it is missing,
// as it is wherever there is no /proc.
inline long procStatus(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

}  // namespace appgen::testing
