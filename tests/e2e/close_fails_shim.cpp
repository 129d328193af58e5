// Loaded with LD_PRELOAD into the program by a test: close() of a file named
// kvr.dat fails with EIO (the file is closed all the same), as on a disk that
// reports a write error only at the close. Nothing else changes.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" int close(int fd) {
  using Real = int (*)(int);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "close"));
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  bool logo = false;
  if (n > 0) {
    path[n] = '\0';
    std::size_t length = static_cast<std::size_t>(n);
    logo = length >= 8 && std::strcmp(path + length - 8, "/kvr.dat") == 0;
  }
  int result = real(fd);
  if (!logo) return result;
  errno = EIO;
  return -1;
}
