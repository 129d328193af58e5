// The group whose generator this is: every text its screens and forms show,
// its logo and its boards. The built-in group is KVR, in one table; a
// group's own configuration file gives another, set before anything is
// drawn. Text is code page 437.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "screens/group_limits.h"

namespace appgen {

// Each text within its limit in kTextLimits.
struct Board {
  std::string name;
  std::string areaCode;
  std::string sysop;
  friend bool operator==(const Board&, const Board&) = default;
};

struct KindTexts {
  std::string menuLabel;  // blanks included, as drawn in the frame
  std::string title;      // row 2 of the form
  std::string sectionHeader;
  std::array<std::string, kKindQuestionCount> specificLabels;  // as questionLabelFor makes them
  std::string fileName;                                        // a plain 8.3 name
  friend bool operator==(const KindTexts&, const KindTexts&) = default;
};

// What a door caller is told, before the title, of the verdicts on what
// they sent (--tell-callers): a screen of its own.
struct VerdictTexts {
  std::string title;  // row 2
  std::string intro;  // above the applications
  std::string accepted, declined, held;
  friend bool operator==(const VerdictTexts&, const VerdictTexts&) = default;
};

struct Group {
  std::string initials;  // the module of fatal stops
  std::string fullName;
  std::string versionLine;
  std::vector<std::string> logoLines;  // 18, without their CR LF
  std::vector<KindTexts> kinds;        // kMinKinds to kMaxKinds, in menu order
  std::array<std::string, kGeneralQuestionCount> generalLabels;
  std::string otherAffiliationsLabel;  // the shared third specific question
  std::array<Board, kBoardCount> boards;
  std::string uploadLine;  // above the boards
  VerdictTexts verdicts;
  friend bool operator==(const Group&, const Group&) = default;
};

// A question's label: its text padded to 24 characters, then ": ".
std::string questionLabelFor(std::string_view question);
// And back: "Handle                  : " gives "Handle".
std::string_view questionText(std::string_view label);

// KVR's own texts, as the program has always had them.
const Group& builtInGroup();

// The group in force: the built-in one until setGroup.
const Group& group();
void setGroup(Group chosen);

}  // namespace appgen
