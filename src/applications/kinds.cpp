/*
 * Looks up the kinds' texts in the group and holds the single answer record. Kinds and questions
 * count from 1, so each lookup subtracts 1 before indexing; a number out of range is not caught
 * here.
 */
#include "applications/kinds.h"

#include "screens/group.h"

namespace appgen {

namespace {

ApplicationRecord gRecord;

}  // namespace

int applicationKindCount() {
  return static_cast<int>(group().kinds.size());
}

FormDescriptor formDescriptor(ApplicationKind kind) {
  const KindTexts& texts = group().kinds[static_cast<std::size_t>(placeOf(kind) - 1)];
  return FormDescriptor{texts.title, texts.sectionHeader, texts.specificLabels[0],
                        texts.specificLabels[1], texts.fileName};
}

std::string_view generalLabel(int question) {
  return group().generalLabels[static_cast<std::size_t>(question - 1)];
}

ApplicationRecord& applicationRecord() {
  return gRecord;
}

std::string_view questionLabel(ApplicationKind kind, int question) {
  if (question <= kGeneralQuestionCount) return generalLabel(question);
  const KindTexts& texts = group().kinds[static_cast<std::size_t>(placeOf(kind) - 1)];
  // Question 9 becomes 1 and reads index 0; question 11 becomes 3, past the kind's two, and gets
  // the group's shared label.
  int specific = question - kGeneralQuestionCount;
  if (specific <= kKindQuestionCount)
    return texts.specificLabels[static_cast<std::size_t>(specific - 1)];
  return group().otherAffiliationsLabel;
}

}  // namespace appgen
