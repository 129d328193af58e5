/*
 * Walks the five application kinds and holds their form texts to literal copies. Each row's kind
 * goes through formDescriptor for title, section header and file name, then through questionLabel
 * for the questions from 1 to kAnswerCount.
 */
#include "applications/kinds.h"

#include <gtest/gtest.h>

namespace appgen {
namespace {

TEST(ApplicationKinds, TheFiveForms) {
  struct Row {
    ApplicationKind kind;
    const char* title;
    const char* header;
    const char* file;
  } rows[] = {
      {ApplicationKind::Artist, "KVR Artist Application", "Artist Information", "artist.app"},
      {ApplicationKind::Writer, "KVR Writer Application", "Writer Information", "writer.app"},
      {ApplicationKind::DistributionSite, "KVR Dist. Application", "BBS Information", "dist.app"},
      {ApplicationKind::Coder, "KVR Coder Application", "Coder Information", "coder.app"},
      {ApplicationKind::Courier, "KVR Courier Application", "Courier Information", "courier.app"},
  };
  for (const Row& row : rows) {
    const FormDescriptor& form = formDescriptor(row.kind);
    EXPECT_EQ(form.title, row.title);
    EXPECT_EQ(form.sectionHeader, row.header);
    EXPECT_EQ(form.fileName, row.file);
    // Every label is the question padded to 24, then ": ".
    for (int q = 1; q <= kAnswerCount; ++q) {
      std::string_view label = questionLabel(row.kind, q);
      // "Handle" is 6 characters, so it gets 18 spaces and then the 2 of ": ", 26 in all. Answers
      // line up on the form because no label departs from this width.
      EXPECT_EQ(label.size(), kLabelWidth) << row.title << " question " << q;
      EXPECT_TRUE(label.ends_with(": ")) << label;
    }
    // Question 11 belongs to the kind's own section, yet its wording is the same for all five.
    EXPECT_EQ(questionLabel(row.kind, 11), "Other Affiliations      : ");
    EXPECT_EQ(questionLabel(row.kind, 1), "Handle                  : ");
  }
  EXPECT_EQ(questionLabel(ApplicationKind::Courier, 9), "Do You Phreak           : ");
}

}  // namespace
}  // namespace appgen
