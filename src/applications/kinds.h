// The kinds of application, the texts that make their forms differ, and
// the one record of answers that every form fills.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "screens/group_limits.h"

namespace appgen {

// A kind of application, by its place in the group's menu: 1 to
// applicationKindCount(), as its menu entry is numbered. What each kind is,
// the group says: KVR's first is Artist, another group's first is its own.
enum class ApplicationKind : int {};
constexpr ApplicationKind kindAt(int place) {
  return static_cast<ApplicationKind>(place);
}
constexpr int placeOf(ApplicationKind kind) {
  return static_cast<int>(kind);
}

// The kinds the group in force has, kMinKinds to kMaxKinds.
int applicationKindCount();

struct FormDescriptor {
  std::string_view title;           // row 2 of the form, e.g. "KVR Artist Application"
  std::string_view sectionHeader;   // e.g. "Artist Information"
  std::string_view specificLabel1;  // 26 characters, like every label
  std::string_view specificLabel2;
  std::string_view fileName;  // e.g. "artist.app"
};

inline constexpr std::size_t kLabelWidth = kQuestionWidth + 2;  // the question, then ": "
// The eight general answers, a kind's two, and other affiliations.
inline constexpr int kAnswerCount = kGeneralQuestionCount + kKindQuestionCount + 1;

inline constexpr std::string_view kGeneralSectionTitle = "General Information";

// The texts of a kind of the group in force: views into the group, valid
// until it is set again.
FormDescriptor formDescriptor(ApplicationKind kind);

// The group's eight general questions' labels, 26 characters each.
std::string_view generalLabel(int question);

// Answers 1-8 for the general labels, then 9 and 10 for the kind's specific
// labels and 11 for "Other Affiliations". Stored from index 0.
struct ApplicationRecord {
  std::array<std::string, kAnswerCount> answers;
};

// The record every form overwrites.
ApplicationRecord& applicationRecord();

// The label of question 1-11 of a kind.
std::string_view questionLabel(ApplicationKind kind, int question);

}  // namespace appgen
