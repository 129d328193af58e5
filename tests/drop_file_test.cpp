// Drop files as BBSes write them, and as they must never be taken.
#include "door/drop_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/caller_io.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

std::string lines(const std::vector<std::string>& list, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : list) text += line + end;
  return text;
}

std::vector<std::string> door32() {
  return {"2", "5", "38400", "Mystic 1.12", "1", "Ann Example", "Nightowl", "20", "45", "1", "3"};
}

std::vector<std::string> doorSys() {
  std::vector<std::string> l(52, "");
  l[0] = "COM0:";
  l[3] = "2";
  l[9] = "Ann Example";
  l[18] = "30";
  l[19] = "GR";
  l[35] = "Nightowl";
  l[13] = "SECRET";  // the caller's password: read by nobody here
  return l;
}

TEST(DropFile, Door32) {
  std::string problem;
  auto drop = parseDropFile(lines(door32()), problem);
  ASSERT_TRUE(drop) << problem;
  EXPECT_EQ(drop->format, DropFile::Format::Door32);
  EXPECT_EQ(drop->commType, 2);
  EXPECT_EQ(drop->handle, 5);
  EXPECT_EQ(drop->alias, "Nightowl");
  EXPECT_EQ(drop->realName, "Ann Example");
  EXPECT_EQ(drop->minutesLeft, 45);
  EXPECT_TRUE(drop->ansi);
  EXPECT_EQ(drop->node, 3);
  auto unix = parseDropFile(lines(door32(), "\n"), problem);  // LF line ends too
  ASSERT_TRUE(unix) << problem;
  EXPECT_EQ(unix->alias, "Nightowl");
}

TEST(DropFile, DoorSys) {
  std::string problem;
  auto drop = parseDropFile(lines(doorSys()), problem);
  ASSERT_TRUE(drop) << problem;
  EXPECT_EQ(drop->format, DropFile::Format::DoorSys);
  EXPECT_EQ(drop->commType, 0);
  EXPECT_EQ(drop->alias, "Nightowl");
  EXPECT_EQ(drop->realName, "Ann Example");
  EXPECT_EQ(drop->minutesLeft, 30);
  EXPECT_TRUE(drop->ansi);
  EXPECT_EQ(drop->node, 2);
  auto plain = doorSys();
  plain[19] = "NG";
  EXPECT_FALSE(parseDropFile(lines(plain), problem)->ansi);
}

struct BadCase {
  const char* name;
  std::string text;
  const char* problem;  // a part of the message
};

TEST(DropFile, MalformedOnesAreRefusedClearly) {
  auto without = [](std::vector<std::string> l, std::size_t n) {
    l.resize(n);
    return l;
  };
  auto with = [](std::vector<std::string> l, std::size_t i, std::string value) {
    l[i] = std::move(value);
    return l;
  };
  const BadCase cases[] = {
      {"empty", "", "not 11"},
      {"DOOR32.SYS cut short", lines(without(door32(), 8)), "8 lines, not 11"},
      {"DOOR.SYS cut short", lines(without(doorSys(), 40)), "40 lines, not 52"},
      {"an over-long line", lines(with(door32(), 6, std::string(300, 'a'))), "line 7 is longer"},
      {"binary data", lines(with(door32(), 5, std::string("Ann\0Ex", 6))), "line 6 holds binary"},
      {"an escape in the alias", lines(with(door32(), 6, "\x1b[2J")), "binary"},
      {"no alias", lines(with(door32(), 6, "   ")), "no alias"},
      {"no alias in DOOR.SYS", lines(with(doorSys(), 35, "")), "no alias"},
      {"a comm type that is not one", lines(with(door32(), 0, "7")), "line 1 is not a number"},
      {"a handle that is not a number", lines(with(door32(), 1, "5x")), "line 2"},
      {"a handle below -1", lines(with(door32(), 1, "-2")), "line 2 is not a number from -1"},
      {"minutes that are negative", lines(with(door32(), 8, "-1")), "line 9"},
      {"too large", std::string(kMaxDropFileSize + 1, 'a'), "larger than"},
  };
  for (const BadCase& c : cases) {
    std::string problem;
    EXPECT_FALSE(parseDropFile(c.text, problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}

struct CorpusCase {
  const char* file;  // in tests/fixtures/drop_files/, where SOURCES.md says whence
  DropFile::Format format;
  int commType, handle, minutes, node;
  const char* alias;
  bool ansi;
  CallerIo io;  // with standard input not a terminal; on a terminal it is always stdio
};

// The drop file with its line ends turned the other way, and with blank
// lines after its last: read the same.
std::vector<std::string> variants(const std::string& text) {
  std::string other;
  bool crlf = text.find("\r\n") != std::string::npos;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' && !crlf) other += '\r';
    other += c;
  }
  return {text, other, text + (crlf ? "\r\n\r\n" : "\n\n")};
}

// What each one gives, under the rule: comm type 2 with a handle that is an
// open socket, and standard input not a terminal, is the socket; anything
// else is standard input and output.
TEST(DropFile, AsRealBbsesWriteThem) {
  using F = DropFile::Format;
  const CorpusCase cases[] = {
      {"enigma-door32.sys", F::Door32, 2, -1, 546, 1, "Nightowl", true, CallerIo::Stdio},
      {"enigma-door.sys", F::DoorSys, 1, -1, 256, 1, "Nightowl", true, CallerIo::Stdio},
      {"synchronet-door32-stdio.sys", F::Door32, 0, -1, 45, 2, "Nightowl", true, CallerIo::Stdio},
      {"synchronet-door32-socket.sys", F::Door32, 2, 42, 45, 2, "Nightowl", true, CallerIo::Socket},
      {"synchronet-door.sys", F::DoorSys, 0, -1, 0, 2, "Nightowl", true, CallerIo::Stdio},
      {"wwiv-door32.sys", F::Door32, 0, 0, 3540, 1, "Nightowl", true, CallerIo::Stdio},
      {"wwiv-door.sys", F::DoorSys, 0, -1, 59, 1, "Nightowl", true, CallerIo::Stdio},
      {"mystic-door32.sys", F::Door32, 0, 0, 58, 1, "g00r00", true, CallerIo::Stdio},
  };
  for (const CorpusCase& c : cases) {
    std::string text =
        testing::readFile(std::filesystem::path(APPGEN_FIXTURES) / "drop_files" / c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    for (const std::string& variant : variants(text)) {
      SCOPED_TRACE(c.file);
      std::string problem;
      std::optional<DropFile> drop = parseDropFile(variant, problem);
      ASSERT_TRUE(drop) << problem;
      EXPECT_EQ(drop->format, c.format);
      EXPECT_EQ(drop->commType, c.commType);
      EXPECT_EQ(drop->handle, c.handle);
      EXPECT_EQ(drop->minutesLeft, c.minutes);
      EXPECT_EQ(drop->node, c.node);
      EXPECT_EQ(drop->alias, c.alias);
      EXPECT_EQ(drop->ansi, c.ansi);
      // A real socket stands at the handle that names one.
      int pair[2] = {-1, -1};
      bool placed = c.io == CallerIo::Socket && fcntl(c.handle, F_GETFD) < 0 &&
                    socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0 &&
                    dup2(pair[0], c.handle) == c.handle;
      if (c.io == CallerIo::Socket) {
        ASSERT_TRUE(placed) << "descriptor " << c.handle << " is taken";
      }
      bool socket = isOpenSocket(drop->handle);
      EXPECT_EQ(callerIoFor(*drop, socket, false), c.io);
      EXPECT_EQ(callerIoFor(*drop, socket, true), CallerIo::Stdio);
      if (placed) {
        // Once it is closed, or anything but a socket, the handle is not the caller.
        close(c.handle);
        EXPECT_EQ(callerIoFor(*drop, isOpenSocket(drop->handle), false), CallerIo::Stdio);
        ASSERT_EQ(dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), c.handle), c.handle);
        EXPECT_EQ(callerIoFor(*drop, isOpenSocket(drop->handle), false), CallerIo::Stdio);
        close(c.handle);
        // Comm type 1, a serial line, even with the socket there.
        dup2(pair[0], c.handle);
        DropFile serial = *drop;
        serial.commType = 1;
        EXPECT_EQ(callerIoFor(serial, isOpenSocket(serial.handle), false), CallerIo::Stdio);
        close(c.handle);
      }
      if (pair[0] >= 0) {
        close(pair[0]);
        close(pair[1]);
      }
    }
  }
}

}  // namespace
}  // namespace appgen
