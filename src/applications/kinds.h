// The five kinds of application, the texts that make their forms differ, and
// the one record of answers that every form fills.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace appgen {

// Numbered as their menu entries: the built-in group's names; a group of its
// own has kinds 1 to applicationKindCount() of its own.
enum class ApplicationKind { Artist = 1, Writer, DistributionSite, Coder, Courier };

inline constexpr int kApplicationKindCount = 5;  // the most a group has, and KVR's

// The kinds the group in force has, 1 to 5.
int applicationKindCount();

struct FormDescriptor {
  std::string_view title;           // row 2 of the form, e.g. "KVR Artist Application"
  std::string_view sectionHeader;   // e.g. "Artist Information"
  std::string_view specificLabel1;  // 26 characters, like every label
  std::string_view specificLabel2;
  std::string_view fileName;  // e.g. "artist.app"
};

inline constexpr std::size_t kLabelWidth = 26;
inline constexpr int kGeneralFieldCount = 8;
inline constexpr int kAnswerCount = 11;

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
