// The telnet filter: bytes from the peer in, typed bytes, answers and the
// window size out, whatever the split.
#include "console/model/telnet.h"

#include <gtest/gtest.h>

#include <string>

#include "support/byte_string.h"

namespace appgen {
namespace {

using namespace telnet;

using testing::byteString;

// One input and what it must lead to. An empty size means that no window report arrived, which
// differs from a report of 0 x 0.
struct TelnetCase {
  const char* name;
  std::string in;
  std::string data;
  std::string replies;
  std::optional<WindowSize> size;
};

TEST(Telnet, CommandsOutDataThrough) {
  std::string storm, endless;
  for (int i = 0; i < 10000; ++i) storm += byteString({kIac, kDo, 24});
  // The closing kIac, kSe never comes, so the 100,000 bytes belong to the subnegotiation and none
  // may turn up as data. The storm above is 30,000 bytes that earn one three-byte refusal.
  endless = byteString({kIac, kSb, 24}) + std::string(100000, 'x');
  const TelnetCase cases[] = {
      {"plain text", "ab\r\0c", "ab\r\0c", "", std::nullopt},
      {"a doubled 0xFF is the byte", "a" + byteString({kIac, kIac}) + "b",
       "a\xff"
       "b",
       "", std::nullopt},
      {"the window size",
       byteString({kIac, kWill, kNaws, kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe}) + "k", "k", "",
       WindowSize{80, 24}},
      {"a window of 0 x 0", byteString({kIac, kSb, kNaws, 0, 0, 0, 0, kIac, kSe}), "", "",
       WindowSize{0, 0}},
      {"a window of 65535 x 65535, 0xFF doubled",
       byteString({kIac, kSb, kNaws, 255, 255, 255, 255, 255, 255, 255, 255, kIac, kSe}), "", "",
       WindowSize{65535, 65535}},
      {"an option we do not do is refused once", byteString({kIac, kDo, 24, kIac, kDo, 24}), "",
       byteString({kIac, kWont, 24}), std::nullopt},
      {"an option the peer offers is declined", byteString({kIac, kWill, 24}), "",
       byteString({kIac, kDont, 24}), std::nullopt},
      {"what we asked for needs no answer", byteString({kIac, kDo, kEcho, kIac, kWill, kNaws}), "",
       "", std::nullopt},
      {"an option storm is answered once", storm + "z", "z", byteString({kIac, kWont, 24}),
       std::nullopt},
      {"NOP, GA and AYT vanish", byteString({kIac, 241, 'a', kIac, 249, kIac, 246}), "a", "",
       std::nullopt},
      {"a subnegotiation that never ends is swallowed, not kept", endless, "", "", std::nullopt},
      {"a malformed end of a subnegotiation ends it", byteString({kIac, kSb, 24, 1, kIac, 'q'}), "",
       "", std::nullopt},
  };
  for (const TelnetCase& tc : cases) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(std::string(tc.name) + (split ? ", byte by byte" : ""));
      // A filter remembers which options it has answered, so each run needs a new one; a used one
      // would stay silent in the byte-by-byte run of the refusal cases.
      TelnetFilter filter;
      std::string data;
      if (split) {
        for (char b : tc.in) filter.feed(std::string_view(&b, 1), data);
      } else {
        filter.feed(tc.in, data);
      }
      EXPECT_EQ(data, tc.data);
      // Replies are collected after the last feed, so those from earlier feeds must have waited in
      // the filter; when split, a three-byte command is complete only at its third feed.
      EXPECT_EQ(filter.takeReplies(), tc.replies);
      EXPECT_EQ(filter.takeWindowSize(), tc.size);
    }
  }
}

TEST(Telnet, OutputDoublesEvery0xFF) {
  // The literals are broken after \xff because a hex escape takes in every hex digit that follows,
  // and b is one: unbroken, \xffb would be a single number too large for a char.
  EXPECT_EQ(telnetEscape("a\xff"
                         "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
  EXPECT_EQ(telnetEscape("plain"), "plain");
}

TEST(Telnet, TheOpeningOffersAndAsks) {
  EXPECT_EQ(TelnetFilter::opening(), byteString({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead,
                                                 kIac, kDo, kSuppressGoAhead, kIac, kWill, kBinary,
                                                 kIac, kDo, kBinary, kIac, kDo, kNaws}));
}

// A filter that offered nothing (a BBS negotiated the connection) answers
// what the peer asks, agreeing to what the program does; one that offered
// its options owes only refusals. Each once, whatever the peer repeats.
TEST(Telnet, WhatIsOwedDependsOnWhatWasOffered) {
  struct Case {
    bool offered;
    std::string replies;
  };
  // Six commands of three bytes, 18 in all; the last two repeat the first two. Split by 4, the
  // pieces end at 4, 8, 12, 16 and 18, so the second command is cut after one byte and the third
  // after two.
  const std::string asked = byteString({kIac, kDo, kEcho, kIac, kWill, kNaws, kIac, kDo, 24, kIac,
                                        kWill, 5, kIac, kDo, kEcho, kIac, kWill, kNaws});
  const Case cases[] = {
      {true, byteString({kIac, kWont, 24, kIac, kDont, 5})},
      {false, byteString({kIac, kWill, kEcho, kIac, kDo, kNaws, kIac, kWont, 24, kIac, kDont, 5})},
  };
  for (const Case& c : cases) {
    for (std::size_t split : {asked.size(), std::size_t{1}, std::size_t{4}}) {
      TelnetFilter filter(c.offered);
      std::string data, replies;
      for (std::size_t at = 0; at < asked.size(); at += split) {
        filter.feed(std::string_view(asked).substr(at, split), data);
        // Replies are drained after each piece here, so emptying them must not make the filter
        // forget what it has answered: the repeats still earn nothing.
        replies += filter.takeReplies();
      }
      EXPECT_EQ(replies, c.replies)
          << (c.offered ? "offered" : "not offered") << " split " << split;
      EXPECT_EQ(data, "");
    }
  }
}

}  // namespace
}  // namespace appgen
