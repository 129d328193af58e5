// Every limit of a group's texts and counts, in one table: the screens lay
// out what they show by it, the configuration reader checks and words its
// problems by it, and the printed configuration comments its keys by it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace appgen {

// The texts of a group that have a limit.
enum class GroupText : std::size_t {
  Initials,
  Name,
  VersionLine,
  UploadLine,
  Question,  // any question: the eight general ones, a kind's two, other affiliations
  MenuLabel,
  Title,
  SectionHeader,
  BoardName,
  AreaCode,
  Sysop,
  // What a door caller is told of the staff's verdicts (--tell-callers).
  ToldTitle,
  ToldIntro,
  ToldAccepted,
  ToldDeclined,
  ToldHeld,
};

struct TextLimit {
  GroupText text;
  std::string_view key;     // its key in the configuration
  std::string_view noun;    // what a problem calls it
  std::size_t least, most;  // characters of code page 437
  std::string_view shows;   // where it shows, for the printed file; empty for nowhere said
};

inline constexpr std::array<TextLimit, 16> kTextLimits = {{
    {GroupText::Initials, "initials", "'initials'", 1, 8, "the module of fatal stops"},
    {GroupText::Name, "name", "'name'", 0, 80, ""},
    {GroupText::VersionLine, "version_line", "the version line", 0, 80, "the title's row 19"},
    {GroupText::UploadLine, "upload_line", "the upload line", 0, 71, "above the boards"},
    {GroupText::Question, "questions", "a question", 1, 24, ""},
    {GroupText::MenuLabel, "menu_label", "a menu label", 19, 19, ""},
    {GroupText::Title, "title", "a form's title", 0, 48, "the form's row 2"},
    {GroupText::SectionHeader, "section_header", "a section header", 0, 75, ""},
    {GroupText::BoardName, "name", "a board's name", 0, 30, ""},
    {GroupText::AreaCode, "area_code", "a board's area code", 0, 3, ""},
    {GroupText::Sysop, "sysop", "a board's sysop", 0, 15, ""},
    {GroupText::ToldTitle, "title", "the verdicts screen's title", 0, 48,
     "the verdicts screen's row 2"},
    {GroupText::ToldIntro, "intro", "the verdicts screen's line", 0, 75, "above the applications"},
    {GroupText::ToldAccepted, "accepted", "a verdict's word", 1, 20, ""},
    {GroupText::ToldDeclined, "declined", "a verdict's word", 1, 20, ""},
    {GroupText::ToldHeld, "held", "a verdict's word", 1, 20, ""},
}};

constexpr const TextLimit& textLimit(GroupText text) {
  return kTextLimits[static_cast<std::size_t>(text)];
}

// What the screens need of them by name.
inline constexpr std::size_t kQuestionWidth = textLimit(GroupText::Question).most;
inline constexpr std::size_t kMenuLabelWidth = textLimit(GroupText::MenuLabel).most;
inline constexpr std::size_t kMaxInitials = textLimit(GroupText::Initials).most;

// How many of each a group has.
inline constexpr int kMinKinds = 1, kMaxKinds = 5;
inline constexpr int kGeneralQuestionCount = 8;
inline constexpr int kKindQuestionCount = 2;  // besides the shared other affiliations
inline constexpr int kBoardCount = 10;

// The problem with a text of `size` characters: "a form's title fits in 48
// characters; this one has 49"; empty when it is within its limit.
std::string limitProblem(GroupText text, std::size_t size);

// The limit as the printed configuration comments it: "1 to 8 characters:
// the module of fatal stops", "the form's row 2, up to 48", "up to 75",
// "exactly 19 characters, blanks included".
std::string limitComment(GroupText text);

// A count as a word, for the printed configuration: "five", "ten".
std::string_view countWord(int count);

}  // namespace appgen
