// Reading saved applications back: what the forms write reads back whole,
// and every other text is refused with a reason.
#include "desk/application_text.h"

#include <gtest/gtest.h>

#include "applications/application_file.h"
#include "support/kvr_kinds.h"

namespace appgen {
namespace {

// Answers 1 to 3 and 7 onward carry their own number, so an answer read back into another's place
// would not compare equal.
ApplicationRecord sampleRecord() {
  ApplicationRecord record;
  for (std::size_t i = 0; i < record.answers.size(); ++i) {
    record.answers[i] = "answer " + std::to_string(i + 1);
  }
  record.answers[3] = "";                     // an empty answer
  record.answers[4] = std::string(255, 'x');  // the longest
  record.answers[5] = "Duluth, \"MN\" \xB0";  // what the answer rules let through
  return record;
}

TEST(ApplicationText, EveryKindReadsBackWhatItsFormWrote) {
  // Kinds count from 1, so the loop takes in kMaxKinds itself.
  for (int k = 1; k <= kMaxKinds; ++k) {
    auto kind = kindAt(k);
    ApplicationRecord record = sampleRecord();
    std::array<std::string, kAnswerCount> answers;
    std::string problem;
    // A refusal ends the test here with the reader's own reason, before the answers are compared.
    ASSERT_TRUE(readApplicationText(kind, applicationFileText(kind, record), answers, problem))
        << problem;
    EXPECT_EQ(answers, record.answers);
    EXPECT_EQ(kindOfFile(formDescriptor(kind).fileName), kind);
  }
  EXPECT_EQ(kindOfFile("notes.app"), std::nullopt);
}

TEST(ApplicationText, WhatIsNotAnApplicationSaysWhy) {
  std::string good = applicationFileText(testing::kWriter, sampleRecord());
  // Replaces the first match alone, so turning CR LF into LF spoils one line ending and leaves the
  // others. The text sought must occur in the good one: replace throws std::out_of_range when find
  // returns npos.
  auto edited = [&](std::string from, std::string to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  // The 256 x's are one past the longest answer; sampleRecord put its 255 in answers[4], which the
  // message counts as answer 5.
  const Case cases[] = {
      {"", "not sixteen lines"},
      {good.substr(0, good.size() - 2), "not sixteen lines"},  // no CR LF at the end
      {good + "\r\n", "not sixteen lines"},
      {edited("\r\n", "\n"), "not sixteen lines"},
      {edited("Writer Information", "Artist Information"), "line 12 is not \"Writer Information\""},
      {edited("Handle                  : ", "Handle:"), "line 3 does not begin with \"Handle\""},
      {edited(std::string(255, 'x'), std::string(256, 'x')), "answer 5 is longer than 255"},
      {applicationFileText(testing::kArtist, sampleRecord()), "line 12"},
  };
  for (const Case& c : cases) {
    std::array<std::string, kAnswerCount> answers;
    std::string problem;
    EXPECT_FALSE(readApplicationText(testing::kWriter, c.text, answers, problem));
    // The reason may stand anywhere in the problem, so the artist's text is matched on its line
    // number alone.
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST(ApplicationText, LabelsLoseTheirPadding) {
  EXPECT_EQ(trimmedLabel("Handle                  : "), "Handle");
  EXPECT_EQ(trimmedLabel("City, State             : "), "City, State");
}

}  // namespace
}  // namespace appgen
