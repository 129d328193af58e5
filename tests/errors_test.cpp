/*
 * Follows an error from the operating system to the user: an errno value becomes one of the
 * program's error codes, and the code gives the number, the message and the line of a fatal stop.
 * The cases stand in tables walked with EXPECT, so one failing row does not hide the rest. The
 * report line carries the current module name, which must be KVR when that test runs.
 */
#include "console/runtime/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/runtime/files.h"

namespace appgen {
namespace {

TEST(Errors, ErrnoMapping) {
  // The array takes its size from its rows, so the conditional ones can drop out where the
  // platform lacks those names.
  const std::pair<int, ErrorCode> cases[] = {
    {EACCES, ErrorCode::PermissionDenied},
    {EPERM, ErrorCode::PermissionDenied},
    {EROFS, ErrorCode::PermissionDenied},
    {EISDIR, ErrorCode::PathFileAccessError},
    {ENOSPC, ErrorCode::DiskFull},
    {EDQUOT, ErrorCode::DiskFull},
    {EFBIG, ErrorCode::DiskFull},
    {EMFILE, ErrorCode::TooManyFiles},
    {ENFILE, ErrorCode::TooManyFiles},
    {ENOENT, ErrorCode::PathNotFound},
    {ENOTDIR, ErrorCode::PathNotFound},
    {EIO, ErrorCode::DeviceIoError},
    {EXDEV, ErrorCode::DeviceIoError},
    {ENXIO, ErrorCode::DiskNotReady},
    {EBADMSG, ErrorCode::DiskMediaError},
#if defined(ENOMEDIUM)
    {ENOMEDIUM, ErrorCode::DiskNotReady},
#endif
#if defined(EUCLEAN)
    {EUCLEAN, ErrorCode::DiskMediaError},
#endif
  };
  for (auto [err, code] : cases) EXPECT_EQ(errorFromErrno(err), code) << err;
}

// No free inode is a full directory; a file system that counts none is not.
TEST(Errors, InodesExhausted) {
  // Total, free, expected. The first and last rows both have 0 free, so the free count alone
  // cannot decide; the total does.
  const std::tuple<unsigned long long, unsigned long long, bool> cases[] = {
      {1000, 0, true}, {1000, 1, false}, {0, 0, false}};
  for (auto [total, free, exhausted] : cases) {
    EXPECT_EQ(inodesExhausted(total, free), exhausted) << total << " " << free;
  }
}

TEST(Errors, ReportLine) {
  EXPECT_EQ(fatalReportLine(ErrorCode::DiskFull, FailPlace::CreateFile),
            "Disk full in module KVR      at address 0A3F:01C2");
  EXPECT_EQ(fatalReportLine(ErrorCode::PathFileAccessError, FailPlace::CloseFile),
            "Path/File access error in module KVR      at address 0A3F:0236");
}

TEST(Errors, MessagesAndNumbers) {
  // The number is the enumerator's own value. The terminal tests expect it as the exit status too,
  // 75 for a Path/File access error.
  const std::tuple<ErrorCode, int, const char*> cases[] = {
      {ErrorCode::IllegalFunctionCall, 5, "Illegal function call"},
      {ErrorCode::OutOfMemory, 7, "Out of memory"},
      {ErrorCode::DeviceIoError, 57, "Device I/O error"},
      {ErrorCode::DiskFull, 61, "Disk full"},
      {ErrorCode::TooManyFiles, 67, "Too many files"},
      {ErrorCode::PermissionDenied, 70, "Permission denied"},
      {ErrorCode::DiskNotReady, 71, "Disk not ready"},
      {ErrorCode::DiskMediaError, 72, "Disk-media error"},
      {ErrorCode::PathFileAccessError, 75, "Path/File access error"},
      {ErrorCode::PathNotFound, 76, "Path not found"},
  };
  for (auto [code, number, message] : cases) {
    EXPECT_EQ(static_cast<int>(code), number);
    EXPECT_STREQ(errorMessage(code), message);
  }
}

}  // namespace
}  // namespace appgen
