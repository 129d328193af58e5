// The exit status of a program that a test's shell runs, noted in a file
// written by a temporary name and renamed, so that a test never reads it
// half-written.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "tmux_session.h"

namespace appgen::e2e {

// Shell words that note `status` (by default that of the command just run)
// in the file "status" in `folder`.
inline std::string noteExitStatus(const std::filesystem::path& folder,
                                  const std::string& status = "$?") {
  std::string file = quote((folder / "status").string());
  return "echo " + status + " > " + file + ".new; mv " + file + ".new " + file;
}

// Whether a status has been noted in `folder`.
inline bool exitStatusNoted(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / "status");
}

// The status noted in `folder` (the shell's: 128 + n for signal n), waiting
// up to `seconds` for it; "" if it never came.
inline std::string notedExitStatus(const std::filesystem::path& folder, double seconds = 10) {
  for (int i = 0; i < seconds * 100 && !exitStatusNoted(folder); ++i) usleep(10000);
  std::string s = readFile(folder / "status");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace appgen::e2e
