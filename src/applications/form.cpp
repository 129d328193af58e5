/*
 * Draws a kind's questionnaire, reads its answers and has them saved. runApplicationForm draws the
 * empty form first, then takes the questions in order, puts each answer in the shared record and
 * hands that to writeApplicationFile. Drawing and reading both place a question through
 * questionRow, so label and answer share a row.
 */
#include "applications/form.h"

#include "applications/application_file.h"
#include "console/runtime/console.h"
#include "console/runtime/field.h"
#include "screens/frame.h"

namespace appgen {

namespace {

// Every text of the form is black on the frame's cyan.
constexpr int kTextFg = 0;
constexpr int kTextBg = 3;

constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 30;
constexpr int kLabelColumn = kFormLabelColumn;
constexpr int kGeneralTitleRow = 4;
constexpr int kFirstGeneralRow = 6;  // rows 6-13
constexpr int kSectionHeaderRow = 15;
constexpr int kFirstSpecificRow = 17;  // rows 17-19
constexpr int kPromptRow = 23;

void printAt(int row, int col, std::string_view text) {
  moveCursor(row, col);
  printLine(text);
}

}  // namespace

// Question 8 gives 6 + 8 - 1 = 13; question 9 starts the second block at 17 + 9 - 8 - 1 = 17.
int questionRow(int question) {
  return question <= kGeneralQuestionCount
             ? kFirstGeneralRow + question - 1
             : kFirstSpecificRow + question - kGeneralQuestionCount - 1;
}

void drawForm(ApplicationKind kind) {
  const FormDescriptor& form = formDescriptor(kind);
  drawFormFrame();
  moveCursor(kTitleRow, kTitleColumn);
  setColour(kTextFg, kTextBg);
  printLine(form.title);
  printAt(kGeneralTitleRow, kLabelColumn, kGeneralSectionTitle);
  for (int q = 1; q <= kAnswerCount; ++q) {
    if (q == kGeneralQuestionCount + 1)
      printAt(kSectionHeaderRow, kLabelColumn, form.sectionHeader);
    printAt(questionRow(q), kLabelColumn, questionLabel(kind, q));
  }
}

void runApplicationForm(ApplicationKind kind) {
  const FormDescriptor& form = formDescriptor(kind);
  ApplicationRecord& record = applicationRecord();

  drawForm(kind);

  // Each prompt is printed again over its label; the answer is typed after it.
  for (int q = 1; q <= kAnswerCount; ++q) {
    if (q == kGeneralQuestionCount + 1) {
      // Long general answers may have wrapped over the header.
      printAt(kSectionHeaderRow, kLabelColumn, form.sectionHeader);
    }
    moveCursor(questionRow(q), kLabelColumn);
    // An earlier form's answer stays in its slot until this replaces it, so the save must wait
    // until the loop has filled them all.
    record.answers[static_cast<std::size_t>(q - 1)] = readField(questionLabel(kind, q));
  }

  writeApplicationFile(kind, record);

  moveCursor(kPromptRow, 1);
  setColour(11, 3);
  print("Press any key to continue...", false);
  waitKey();
}

}  // namespace appgen
