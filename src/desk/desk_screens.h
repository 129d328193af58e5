// The reviewer's screens, drawn on the console in the program's own look:
// the list of applications, one application on its kind's form, a file
// that is not one as raw text, and the prompt line under them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "desk/inbox_reader.h"

namespace appgen {

inline constexpr int kListFirstRow = 6;
inline constexpr int kListRows = 15;            // rows 6-20
inline constexpr int kRawRows = 16;             // rows 5-20
inline constexpr std::size_t kVerdictRows = 5;  // verdicts on the screen at once, 3 rows each

// The list's view of the files that are not well-formed applications, after
// the four states (ReviewState's numbers).
inline constexpr int kUnreadableShown = 4;

// What the list shows: the applications passing the filter and the state
// shown, by their index in the inbox, and where the selection is.
struct ListView {
  std::vector<std::size_t> shown;
  std::size_t selected = 0;  // in `shown`
  std::size_t top = 0;       // the first of `shown` on the screen
  int stateShown = -1;       // -1 all, else a ReviewState, or kUnreadableShown
  std::string filter;
  std::array<int, 5> counts{};  // new, held, accepted, declined, unreadable
  bool boards = false;          // more than one board's inbox: each row names its board
};

void drawList(const std::vector<Application>& all, const ListView& view);
// Only the rows of the list, the position and the counts: after a move.
void drawListRows(const std::vector<Application>& all, const ListView& view);

// One application on its kind's form; `picked` is the answer picked (1-11).
// `board`: the board it came from, shown when the desk shows more than one.
void drawApplication(const Application& application, int picked, std::string_view board = {});

// The application's verdicts, oldest first, from the `first`: each with its
// state, who, when and the note.
void drawVerdicts(const Application& application, std::size_t first);

// A file that is not a well-formed application, from line `first` of `text`.
void drawRawText(const Application& application, std::string_view text, std::size_t first,
                 std::string_view board = {});
std::size_t rawLineCount(std::string_view text);

// The help line of keys (row 23) and the message line (row 24).
void drawKeys(std::string_view keys);
void drawMessage(std::string_view message);

// How an application's caller came: "telnet", or "door" (a BBS's caller).
std::string viaName(const Application& application);
// A caller named in a line: the first 20 characters of the alias or handle
// (`padded` to 20, or without the blanks after it), then " via telnet" or
// " via door", which no handle can push out of its place.
std::string callerNamed(const Application& application, bool padded);

}  // namespace appgen
