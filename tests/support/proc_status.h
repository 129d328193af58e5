// The one reader of /proc/PID/status and smaps_rollup, for the tests and the
// benchmarks.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace appgen::testing {

// The number after `key` in the lines of /proc/PID/`file`; -1 when it is
// missing, as it is wherever there is no /proc.
inline long procField(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// From /proc/PID/status: "VmRSS:" (in KiB), "voluntary_ctxt_switches:" and the like.
inline long procStatus(pid_t pid, const std::string& key) {
  return procField(pid, "status", key);
}

// From /proc/PID/smaps_rollup, in KiB: "Pss:" (each shared page counted
// once over the processes that map it), "Rss:", "Private_Dirty:".
inline long procMemory(pid_t pid, const std::string& key) {
  return procField(pid, "smaps_rollup", key);
}

}  // namespace appgen::testing
