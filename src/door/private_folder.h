// A folder of one session alone, under TMPDIR (or /tmp), for kvr.dat and the
// command interpreter, so that nodes side by side never meet there. It is
// locked while the session lives; what a killed session left (this user's
// folders whose lock is free) goes when the next one starts.
#pragma once

#include <string>

#include "console/runtime/unique_fd.h"

namespace appgen {

inline constexpr char kPrivateFolderPrefix[] = "appgen-private-";

class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() { leave(); }

  // Sweeps the folders of killed sessions, makes this one and makes it the
  // current directory; false with the reason in `problem`.
  bool enter(std::string& problem);

  // Removes it, with what is in it.
  void leave();

 private:
  std::string path_;
  UniqueFd lock_;
};

}  // namespace appgen
