// The five kinds of application, the texts that make their forms differ, and
// the one record of answers that every form fills.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace appgen {

// Numbered as their menu entries.
enum class ApplicationKind { Artist = 1, Writer, DistributionSite, Coder, Courier };

inline constexpr int kApplicationKindCount = 5;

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

extern const std::array<std::string_view, kGeneralFieldCount> kGeneralFieldLabels;
inline constexpr std::string_view kOtherAffiliationsLabel = "Other Affiliations      : ";
inline constexpr std::string_view kGeneralSectionTitle = "General Information";

const FormDescriptor& formDescriptor(ApplicationKind kind);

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
