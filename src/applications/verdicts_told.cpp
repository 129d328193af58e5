/*
 * Shows a caller the verdicts on their applications, one row each, and waits for a key.
 * tellVerdicts draws the frame and the group's title and intro, then builds each row from the
 * kind's trimmed menu label, the day of saving and the verdict's word.
 */
#include "applications/verdicts_told.h"

#include <ctime>
#include <string>

#include "applications/form.h"
#include "console/runtime/console.h"
#include "screens/frame.h"
#include "screens/group.h"

namespace appgen {

namespace {

// As the forms: black on the frame's cyan, the prompt bright cyan.
constexpr int kTextFg = 0, kTextBg = 3, kPromptFg = 11;
constexpr int kTitleRow = 2, kTitleColumn = 30;
constexpr int kIntroRow = 4, kFirstRow = 6, kPromptRow = 23;
constexpr std::size_t kKindWidth = 22, kDateWidth = 14;

// The kind as its menu entry names it, without the blanks that centre it.
std::string kindName(ApplicationKind kind) {
  std::string_view label = group().kinds[static_cast<std::size_t>(placeOf(kind) - 1)].menuLabel;
  // For "  Artist  " the first letter is at 2 and the last at 7, so 7 - 2 + 1 = 6 characters are
  // kept. A label of blanks alone must return early, since substr throws when it starts at npos.
  std::size_t first = label.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(label.substr(first, label.find_last_not_of(' ') - first + 1));
}

// The day, in local time: 1995-06-14.
std::string savedDay(std::int64_t seconds) {
  std::time_t when = static_cast<std::time_t>(seconds);
  struct tm local {};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

const std::string& word(ToldVerdict verdict) {
  const VerdictTexts& t = group().verdicts;
  switch (verdict) {
    case ToldVerdict::Accepted:
      return t.accepted;
    case ToldVerdict::Declined:
      return t.declined;
    // Held leaves the switch for the return below, which also serves a value outside the enum.
    case ToldVerdict::Held:
      break;
  }
  return t.held;
}

void printAt(int row, int col, std::string_view text) {
  moveCursor(row, col);
  print(text, false);
}

}  // namespace

void tellVerdicts(const std::vector<ToldApplication>& told) {
  setColour(kTextFg, kTextBg);
  drawFormFrame();
  const VerdictTexts& t = group().verdicts;
  printAt(kTitleRow, kTitleColumn, t.title);
  printAt(kIntroRow, kFormLabelColumn, t.intro);
  int row = kFirstRow;
  for (const ToldApplication& a : told) {
    // Entries run down from row 6, so 17 of them fill rows 6 to 22, just above the prompt.
    printAt(row++, kFormLabelColumn + 2,
            fitted(kindName(a.kind), kKindWidth) + fitted(savedDay(a.savedSeconds), kDateWidth) +
                word(a.verdict));
  }
  moveCursor(kPromptRow, 1);
  setColour(kPromptFg, kTextBg);
  print("Press any key to continue...", false);
  waitKey();
}

}  // namespace appgen
