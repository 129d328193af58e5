/*
 * Turns aliases and application file names into names on disk, and opens the inbox's folders
 * relative to an open parent. A folder of the program's own is made if missing, opened, and only
 * then checked through its descriptor, so that what was checked is what is used.
 */
#include "inbox/layout.h"

#include <sys/stat.h>
#include <unistd.h>

namespace appgen {

namespace {

bool keptByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

UniqueFd openFolderAt(int parent, const std::string& name) {
  return UniqueFd(openat(parent, name.c_str(), kOpenFolder));
}

// Different aliases can give one name: "a b" and "a_b" both become "a_b", as do long ones alike in
// their first 32 bytes.
std::string safeFolderName(std::string_view alias) {
  std::string name;
  for (char c : alias) {
    if (name.size() == kMaxFolderName) break;
    name += keptByte(static_cast<unsigned char>(c)) ? c : '_';
  }
  if (!name.empty() && name[0] == '.') name[0] = '_';  // never hidden, never "." or ".."
  bool anything = false;
  for (char c : name) anything = anything || c != '_';
  // "***" becomes "___", which has nothing of the alias left, so it gives "caller", as an empty
  // alias does.
  return anything ? name : "caller";
}

bool isOwnFolder(unsigned ownerUid, unsigned mode) {
  return ownerUid == geteuid() && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isOwnFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && isOwnFolder(st.st_uid, st.st_mode);
}

UniqueFd ownSubfolderAt(int parent, const char* name) {
  // The result is not looked at: the folder usually exists already, and any other failure shows in
  // the open or the check below.
  mkdirat(parent, name, 0700);
  UniqueFd fd = openFolderAt(parent, name);
  if (fd && !isOwnFolder(fd.get())) fd.reset();
  return fd;
}

UniqueFd commandSlotsIn(int inbox) {
  UniqueFd own = ownSubfolderAt(inbox, kOwnFolder);
  return own ? ownSubfolderAt(own.get(), kCommandSlots) : UniqueFd();
}

std::string reviewFileName(std::string_view applicationFile) {
  std::string_view stem = applicationFile;
  if (stem.ends_with(kApplicationSuffix)) stem.remove_suffix(kApplicationSuffix.size());
  return std::string(stem) + std::string(kReviewSuffix);
}

}  // namespace appgen
