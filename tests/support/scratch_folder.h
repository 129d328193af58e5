// A fresh folder that a test works in, removed with all it holds when the
// test ends, pass or fail; and the one reader and writer of whole files
// that the tests use.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace appgen::testing {

class ScratchFolder {
 public:
  // Who may use it: its owner, or anyone (a program the test starts as
  // another user, a tmux server's shell).
  enum class Access { Owner, Anyone };

  explicit ScratchFolder(const char* pattern = "appgen-test-XXXXXX",
                         Access access = Access::Owner) {
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + path);
    path_ = path;
    if (access == Access::Anyone) std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken its own permissions away, to see a failure.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A scratch folder that is the current folder while it lives.
class TempDir : public ScratchFolder {
 public:
  TempDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

// The whole of a file; "" for one that cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A save as the door makes one: written under a temporary name beside the
// file, then renamed over it, so that no reader sees half of it.
inline void saveAsTheDoorDoes(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temp =
      file.parent_path() / (".appgen-" + file.filename().string() + ".Tst123.tmp");
  writeFile(temp, text);
  std::filesystem::rename(temp, file);
}

// The names in the current directory.
inline int countEntries() {
  int n = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(".")) ++n;
  return n;
}

}  // namespace appgen::testing
