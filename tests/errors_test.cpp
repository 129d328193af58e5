#include "console/runtime/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace appgen {
namespace {

TEST(Errors, ErrnoMapping) {
  const std::pair<int, ErrorCode> cases[] = {
      {EACCES, ErrorCode::PermissionDenied}, {EPERM, ErrorCode::PermissionDenied},
      {EROFS, ErrorCode::PermissionDenied},  {EISDIR, ErrorCode::PathFileAccessError},
      {ENOSPC, ErrorCode::DiskFull},         {EDQUOT, ErrorCode::DiskFull},
      {EFBIG, ErrorCode::DiskFull},          {EMFILE, ErrorCode::TooManyFiles},
      {ENFILE, ErrorCode::TooManyFiles},     {ENOENT, ErrorCode::PathNotFound},
      {ENOTDIR, ErrorCode::PathNotFound},    {EIO, ErrorCode::DeviceIoError},
      {EXDEV, ErrorCode::DeviceIoError},
  };
  for (auto [err, code] : cases) EXPECT_EQ(errorFromErrno(err), code) << err;
}

TEST(Errors, ReportLine) {
  EXPECT_EQ(fatalReportLine(ErrorCode::DiskFull, FailPlace::CreateFile),
            "Disk full in module KVR      at address 0A3F:01C2");
  EXPECT_EQ(fatalReportLine(ErrorCode::PathFileAccessError, FailPlace::CloseFile),
            "Path/File access error in module KVR      at address 0A3F:0236");
}

TEST(Errors, MessagesAndNumbers) {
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
