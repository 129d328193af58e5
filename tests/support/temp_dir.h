// A fresh directory that a test works in, removed again afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace appgen::testing {

// The current directory belongs to the whole process, so instances have to nest: each destructor
// goes back to the directory its constructor found.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "appgen-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in `pattern`, which is why it needs a mutable
    // string.
    path_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // A test may have taken its own rights away from the directory; without them remove_all could
    // not empty it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, previous_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is flushed and closed when the statement ends, so the bytes can be read
  // back at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in the current directory.
inline int countEntries() {
  int n = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(".")) ++n;
  return n;
}

}  // namespace appgen::testing
