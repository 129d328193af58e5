/*
 * Walks a table of the five application kinds and compares each one's form descriptor and question
 * labels with the expected text, so a changed title, section header, file name or label width
 * fails here.
 */
#include "applications/kinds.h"

#include <gtest/gtest.h>

#include "support/kvr_kinds.h"

namespace appgen {
namespace {

TEST(ApplicationKinds, TheFiveForms) {
  struct Row {
    ApplicationKind kind;
    const char* title;
    const char* header;
    const char* file;
  } rows[] = {
      {testing::kArtist, "KVR Artist Application", "Artist Information", "artist.app"},
      {testing::kWriter, "KVR Writer Application", "Writer Information", "writer.app"},
      {testing::kDistributionSite, "KVR Dist. Application", "BBS Information", "dist.app"},
      {testing::kCoder, "KVR Coder Application", "Coder Information", "coder.app"},
      {testing::kCourier, "KVR Courier Application", "Courier Information", "courier.app"},
  };
  for (const Row& row : rows) {
    const FormDescriptor& form = formDescriptor(row.kind);
    EXPECT_EQ(form.title, row.title);
    EXPECT_EQ(form.sectionHeader, row.header);
    EXPECT_EQ(form.fileName, row.file);
    // Every label is the question padded to 24, then ": ".
    for (int q = 1; q <= kAnswerCount; ++q) {
      std::string_view label = questionLabel(row.kind, q);
      EXPECT_EQ(label.size(), kLabelWidth) << row.title << " question " << q;
      EXPECT_TRUE(label.ends_with(": ")) << label;
    }
    // Questions 1 and 11 read the same for each kind. "Other Affiliations" has 18 characters, so 6
    // spaces pad it to 24 and the whole label is 26 long.
    EXPECT_EQ(questionLabel(row.kind, 11), "Other Affiliations      : ");
    EXPECT_EQ(questionLabel(row.kind, 1), "Handle                  : ");
  }
  // Question 9 differs by kind, so one kind's wording is checked outside the loop.
  EXPECT_EQ(questionLabel(testing::kCourier, 9), "Do You Phreak           : ");
}

}  // namespace
}  // namespace appgen
