// Drop files as BBSes write them, and as they must never be taken.
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"minutes that are negative", lines(with(door32(), 8, "-1")), "line 9"},
      {"too large", std::string(kMaxDropFileSize + 1, 'a'), "larger than"},
  };
  for (const BadCase& c : cases) {
    std::string problem;
    EXPECT_FALSE(parseDropFile(c.text, problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}

}  // namespace
}  // namespace appgen
