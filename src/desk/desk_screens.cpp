/*
 * Draws the desk's screens: the list, one application on its form, its verdicts, and the raw text
 * of an unreadable file. The functions keep no state of their own: the position, selection and
 * filter come in with each call. Text goes out through putAt, mostly padded by fitted to a fixed
 * width, so that a shorter text wipes out what stood there before. drawList paints the whole list
 * screen, and drawListRows then refreshes only its changing parts.
 */
#include "desk/desk_screens.h"

#include <algorithm>

#include "applications/form.h"
#include "console/runtime/console.h"
#include "desk/export.h"
#include "desk/local_time.h"
#include "screens/frame.h"
#include "screens/group.h"

namespace appgen {

namespace {

// The forms' colours: black on cyan, the selection as the menu's highlight.
constexpr int kTextFg = 0, kTextBg = 3;
constexpr int kPickedFg = 11, kPickedBg = 0;
constexpr int kBoxFg = 15, kBoxBg = 1;
constexpr int kKeysRow = 23, kMessageRow = 24;
constexpr int kAnswerColumn = kFormLabelColumn + static_cast<int>(kLabelWidth);
constexpr int kInnerEnd = 79;  // the last column inside the frame

constexpr char kMore = '\xAF';  // », where an answer goes on past its row

// The columns of the list, from column 3: each field and a blank after it.
// How the caller came has a column of its own, which no handle reaches; so
// has the board, when the desk shows more than one.
constexpr int kCallerCol = 3;
struct Columns {
  std::size_t caller, via, board, kind, saved, state, why;
  const char* savedFormat;
};
// The widths and the blanks rowText puts between them must add up to 76, the room from column 3
// that drawListRow fills: here 17+6+8+16+10+13 is 70, plus 6 blanks. The saved width also has to
// match its format, 16 characters for a full date and time.
constexpr Columns kOneBoard{17, 6, 0, 8, 16, 10, 13, "%Y-%m-%d %H:%M"};
// The board takes 10 columns and a blank, won from the caller, the date without its year, and the
// note; the sum is again 76.
constexpr Columns kBoards{15, 6, 10, 8, 11, 10, 9, "%m-%d %H:%M"};

const Columns& columnsOf(const ListView& view) {
  return view.boards ? kBoards : kOneBoard;
}

// The row's fields, laid out as the header's.
std::string rowText(const Columns& c, std::string_view caller, std::string_view via,
                    std::string_view board, std::string_view kind, std::string_view saved,
                    std::string_view state, std::string_view why);
// Where a caller is named in a line of text: this much of the name, then
// how they came, always.
constexpr std::size_t kNamedWidth = 20;

// In the order of view.counts, which drawCounts reads by the same index.
constexpr const char* kCountNames[5] = {"New", "Held", "Accepted", "Declined", "Unreadable"};

void putAt(int row, int col, std::string_view text, int fg = kTextFg, int bg = kTextBg) {
  moveCursor(row, col);
  setColour(fg, bg);
  print(text, false);
}

std::string rowText(const Columns& c, std::string_view caller, std::string_view via,
                    std::string_view board, std::string_view kind, std::string_view saved,
                    std::string_view state, std::string_view why) {
  std::string text = fitted(caller, c.caller) + " " + fitted(via, c.via) + " ";
  if (c.board > 0) text += fitted(board, c.board) + " ";
  return text + fitted(kind, c.kind) + " " + fitted(saved, c.saved) + "  " +
         fitted(state, c.state) + " " + fitted(why, c.why);
}

void drawListRow(const std::vector<Application>& all, const ListView& view, int line) {
  std::size_t at = view.top + static_cast<std::size_t>(line);
  int row = kListFirstRow + line;
  if (at >= view.shown.size()) {
    std::string blank = line == 0 && view.shown.empty() ? "No applications here." : "";
    putAt(row, kCallerCol, fitted(blank, kInnerEnd - kCallerCol));
    return;
  }
  const Application& a = all[view.shown[at]];
  // The last column carries the reason a file cannot be read, or else the note of the standing
  // verdict, if there is one.
  std::string why = a.readable() ? "" : a.problem;
  if (a.readable()) {
    if (const Verdict* v = a.standing()) why = v->note;
  }
  const Columns& c = columnsOf(view);
  std::string text = rowText(c, a.folder->caller, viaName(a), a.folder->board, kindName(a),
                             localTime(a.version.seconds, c.savedFormat), shownState(a), why);
  bool picked = at == view.selected;
  putAt(row, kCallerCol, fitted(text, kInnerEnd - kCallerCol), picked ? kPickedFg : kTextFg,
        picked ? kPickedBg : kTextBg);
}

void drawCounts(const ListView& view) {
  std::string counts;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) counts += "  ";
    counts += std::string(kCountNames[i]) + " " +
              std::to_string(view.counts[static_cast<std::size_t>(i)]);
  }
  putAt(3, kCallerCol, fitted(counts, 56));
  // Below zero means no state filter, and kUnreadableShown is tested before the cast because it is
  // handled apart from the ReviewState values.
  std::string shown = view.stateShown < 0 ? "all"
                      : view.stateShown == kUnreadableShown
                          ? std::string(kUnreadableState)
                          : std::string(stateName(static_cast<ReviewState>(view.stateShown)));
  putAt(3, 60, fitted("Showing: " + shown, 19));
  std::string filter = view.filter.empty() ? "" : "Filter: " + view.filter;
  putAt(4, kCallerCol, fitted(filter, 56));
  std::string position = view.shown.empty() ? ""
                                            : std::to_string(view.selected + 1) + " of " +
                                                  std::to_string(view.shown.size());
  // Pads on the left to end at column 78: "3 of 12" gets 12 blanks before it. The min keeps the
  // unsigned subtraction from wrapping when the text is longer than 19.
  putAt(4, 60, std::string(19 - std::min<std::size_t>(19, position.size()), ' ') + position);
}

// The picked answer whole, in a box over the half of the form it is not in.
void drawAnswerBox(std::string_view answer, int pickedRow) {
  constexpr int kWidth = 70, kLeft = 5;
  // The box is six rows high: 15 to 20 for a picked row up to 13, otherwise 6 to 11, so it does
  // not cover the picked row.
  int top = pickedRow <= 13 ? 15 : 6;
  std::string edge(kWidth, '\xCD');
  putAt(top, kLeft, "\xC9" + edge + "\xBB", kBoxFg, kBoxBg);
  for (int line = 0; line < 4; ++line) {
    // Each line holds 68 characters, so the box shows up to 272. The test on `from` matters
    // because substr throws when it starts beyond the end.
    std::size_t from = static_cast<std::size_t>(line) * (kWidth - 2);
    std::string_view part = from < answer.size() ? answer.substr(from, kWidth - 2) : "";
    putAt(top + 1 + line, kLeft, "\xBA " + fitted(part, kWidth - 2) + " \xBA", kBoxFg, kBoxBg);
  }
  putAt(top + 5, kLeft, "\xC8" + edge + "\xBC", kBoxFg, kBoxBg);
}

// More lenient than the reader of saved applications, since this text may be damaged: a line ends
// at LF, with or without a CR before it, and a last line without an ending still counts. The views
// point into `text`.
std::vector<std::string_view> rawLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::string viaName(const Application& a) {
  return a.folder->telnet ? "telnet" : "door";
}

std::string callerNamed(const Application& a, bool padded) {
  std::string name = fitted(a.folder->caller, kNamedWidth);
  // For a name of blanks only, find_last_not_of gives npos, npos + 1 is 0, and the whole name is
  // erased.
  if (!padded) name.erase(name.find_last_not_of(' ') + 1);
  return name + " via " + viaName(a);
}

void drawList(const std::vector<Application>& all, const ListView& view) {
  setColour(kTextFg, kTextBg);
  drawFormFrame();
  putAt(2, 30, group().initials + " Application Desk");
  // The titles go through rowText with the same widths as the rows, which keeps them above their
  // fields.
  std::string header = rowText(columnsOf(view), "Caller", "Via", "Board", "Kind", "Saved", "State",
                               view.boards ? "Note" : "Note/reason");
  header.erase(header.find_last_not_of(' ') + 1);
  putAt(5, kCallerCol, header);
  drawListRows(all, view);
  drawKeys("Enter open  A accept  D decline  H hold  / filter  Tab state  R look  Q quit");
}

void drawListRows(const std::vector<Application>& all, const ListView& view) {
  drawCounts(view);
  for (int line = 0; line < kListRows; ++line) drawListRow(all, view, line);
}

// a.kind must hold a kind, and `picked` runs from 1 to kAnswerCount.
void drawApplication(const Application& a, int picked, std::string_view board) {
  drawForm(*a.kind);
  if (!board.empty()) putAt(3, 40, fitted("Board: " + std::string(board), kInnerEnd - 40 + 1));
  putAt(4, 40, fitted("Caller: " + callerNamed(a, true), kInnerEnd - 40 + 1));
  const auto room =
      static_cast<std::size_t>(kInnerEnd + 1) - static_cast<std::size_t>(kAnswerColumn);
  for (int q = 1; q <= kAnswerCount; ++q) {
    const std::string& answer = a.answers[static_cast<std::size_t>(q - 1)];
    // The mark takes the last cell, so a cut answer still fills exactly `room` columns.
    std::string shown = answer.size() > room ? answer.substr(0, room - 1) + kMore : answer;
    bool isPicked = q == picked;
    putAt(questionRow(q), kAnswerColumn, fitted(shown, room), isPicked ? kPickedFg : kTextFg,
          isPicked ? kPickedBg : kTextBg);
  }
  const std::string& answer = a.answers[static_cast<std::size_t>(picked - 1)];
  // Drawn after all the answers because it lies over some of their rows.
  if (answer.size() > room) drawAnswerBox(answer, questionRow(picked));
  drawKeys(a.verdicts.empty()
               ? "Up/Down answer  Left/Right previous/next  A accept  D decline  H hold  Esc back"
               : "Up/Down answer  Left/Right prev/next  A D H verdict  V verdicts  Esc back");
  std::string state = "State: " + std::string(stateName(a.state));
  if (const Verdict* v = a.standing()) {
    state += " by " + v->who + " at " + v->when.substr(0, 16);
    if (!v->note.empty()) state += ": " + v->note;
  }
  drawMessage(state);
}

void drawVerdicts(const Application& a, std::size_t first) {
  setColour(kTextFg, kTextBg);
  drawFormFrame();
  putAt(2, 25, "Verdicts on " + callerNamed(a, false) + ", " + kindName(a));
  std::size_t count = a.verdicts.size();
  putAt(3, kCallerCol,
        fitted(std::to_string(count) + (count == 1 ? " verdict" : " verdicts") + ", oldest first",
               kInnerEnd - kCallerCol + 1));
  const Verdict* standing = a.standing();
  for (std::size_t line = 0; line < kVerdictRows; ++line) {
    // A verdict takes three rows, so they start at 5, 8, 11 and on. Places past the last verdict
    // are written blank, which clears them after a scroll.
    std::size_t at = first + line;
    int row = 5 + 3 * static_cast<int>(line);
    std::string head, note;
    if (at < count) {
      const Verdict& v = a.verdicts[at];
      head = fitted(stateName(v.state), 9) + "by " + v.who + " at " + v.when.substr(0, 16) +
             (&v == standing           ? "  (stands)"
              : v.version == a.version ? ""
                                       : "  (an earlier save)");
      note = v.note.empty() ? "(no note)" : v.note;
    }
    // The note on the two rows below, whole: it was typed on two rows too.
    constexpr std::size_t width = kInnerEnd - kCallerCol + 1;
    putAt(row, kCallerCol, fitted(head, width));
    putAt(row + 1, kCallerCol, fitted(note, width));
    // The width is 77: a note of 100 characters puts 77 on the first row and 23 here.
    putAt(row + 2, kCallerCol, fitted(note.size() > width ? note.substr(width) : "", width));
  }
  drawKeys(count > kVerdictRows ? "Up/Down scroll  Esc back" : "Esc back");
  drawMessage("");
}

void drawRawText(const Application& a, std::string_view text, std::size_t first,
                 std::string_view board) {
  setColour(kTextFg, kTextBg);
  drawFormFrame();
  putAt(2, 30, "Unreadable application");
  std::string where = board.empty() ? "" : std::string(board) + ": ";
  putAt(3, kCallerCol,
        fitted(where + a.folder->name + "/" + a.fileName + ": " + a.problem,
               kInnerEnd - kCallerCol + 1));
  std::vector<std::string_view> lines = rawLines(text);
  for (int line = 0; line < kRawRows; ++line) {
    // Rows past the last line come out blank, so a `first` too large shows an empty page.
    std::size_t at = first + static_cast<std::size_t>(line);
    putAt(5 + line, kCallerCol,
          fitted(at < lines.size() ? lines[at] : "", kInnerEnd - kCallerCol + 1));
  }
  drawKeys("Up/Down scroll  Left/Right previous/next  A accept  D decline  H hold  Esc back");
  drawMessage("State: " + std::string(stateName(a.state)) + "  Caller: " + callerNamed(a, true));
}

// Counts with the same split drawRawText uses, so a scroll limit taken from it agrees with the
// lines drawn.
std::size_t rawLineCount(std::string_view text) {
  return rawLines(text).size();
}

void drawKeys(std::string_view keys) {
  putAt(kKeysRow, 1, fitted(keys, 80), 11, kTextBg);
}

void drawMessage(std::string_view message) {
  // One column narrower than the keys, leaving the last cell of row 24 unwritten: on a terminal of
  // 24 rows, writing there can scroll the screen.
  putAt(kMessageRow, 1, fitted(message, 79), 15, kTextBg);
}

}  // namespace appgen
