// The inbox of door and telnet mode: one folder per caller, so that no caller
// can overwrite another's application, made so that nothing a caller types or
// a drop file holds can reach outside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace appgen {

// A folder name made from an alias: letters, digits, '.', '_' and '-' are
// kept, every other byte becomes '_', there is no leading dot, at most
// kMaxFolderName bytes; nothing left gives "caller".
inline constexpr std::size_t kMaxFolderName = 32;
std::string safeFolderName(std::string_view alias);

class Inbox {
 public:
  Inbox() = default;
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;
  ~Inbox();

  // Opens the inbox at `path`, made 0700 if it is missing; refuses a
  // symbolic link. False with the reason in `problem`.
  bool open(const std::string& path, int maxFolders, std::string& problem);

  // The folder that `alias` owns (ending in "/"): the one that records
  // exactly this alias, or a new one, named after it with a number added
  // when another alias has the name. Nothing when the inbox is full.
  std::optional<std::string> folderFor(const std::string& alias, bool create, std::string& problem);

  // A new folder for this connection alone (telnet, which has no identity),
  // named after `handle` with a number, made exclusively. Nothing when the
  // inbox is full.
  std::optional<std::string> newFolderFor(const std::string& handle, std::string& problem);

  const std::string& path() const { return path_; }

  // Whether it holds as many folders as it may.
  bool full() const { return folderCount() >= maxFolders_; }

 private:
  std::optional<std::string> ownedFolder(const std::string& name, const std::string& alias);
  // Makes the folder `name` exclusively, 0700, recording `alias` in it in
  // the file `recordName`.
  bool makeFolder(const std::string& name, const char* recordName, const std::string& alias,
                  bool& taken, std::string& problem);
  int folderCount() const;

  int fd_ = -1;
  std::string path_;
  int maxFolders_ = 0;
};

}  // namespace appgen
