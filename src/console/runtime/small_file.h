// Reading one small file whole, relative to an open folder (or AT_FDCWD),
// without following a link or blocking on a fifo.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace appgen {

// The whole of `name` in `folder` into `text`, its status into `st`; false
// with the reason in `problem` ("a link", "larger than 64 KiB", an error).
// A missing file is false with an empty problem.
bool readSmallFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& text,
                     struct stat& st, std::string& problem);

// The seconds and nanoseconds of a file's modification time.
void modificationTime(const struct stat& st, long long& seconds, long long& nanoseconds);

}  // namespace appgen
