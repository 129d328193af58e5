#include "desk/reviewer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/field.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_session.h"
#include "desk/desk_screens.h"
#include "desk/export.h"
#include "desk/local_time.h"
#include "desk/on_verdict.h"
#include "desk/verdicts.h"

namespace appgen {

namespace {

constexpr std::size_t kMaxFilter = 60;
constexpr int kNoteRow = 23;

bool matchesFilter(const Application& a, const std::string& filter) {
  if (filter.empty()) return true;
  auto contains = [&](std::string_view text) {
    auto lower = [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                       [&](char x, char y) { return lower(x) == lower(y); }) != text.end();
  };
  if (contains(a.folder->caller) || contains(a.fileName)) return true;
  if (std::any_of(a.verdicts.begin(), a.verdicts.end(),
                  [&](const Verdict& v) { return contains(v.note); })) {
    return true;
  }
  return a.readable() && std::any_of(a.answers.begin(), a.answers.end(),
                                     [&](const std::string& s) { return contains(s); });
}

// Whether `a` is in the view of `shown`: -1 all, a ReviewState, or
// kUnreadableShown. An unreadable file is in no state's view but its own.
bool inView(const Application& a, int shown) {
  if (shown < 0) return true;
  if (shown == kUnreadableShown) return !a.readable();
  return a.readable() && static_cast<int>(a.state) == shown;
}

// Q, Esc and Ctrl-C at the list, or at any screen while the window is too
// small, where every other key is dropped.
bool endsTheDesk(const Key& key) {
  return key.code == 'q' || key.code == 'Q' || key.code == code::kEsc || key.code == code::kCtrlC;
}

class Reviewer {
 public:
  Reviewer(InboxContents& inbox, OnVerdict* onVerdict)
      : inbox_(inbox), all_(inbox.applications), onVerdict_(onVerdict) {}

  [[noreturn]] void run() {
    refilter();
    drawList(all_, view_);
    // Once, at the start: files that fit another group's forms.
    if (std::size_t foreign = anotherGroupsCount(all_)) drawMessage(anotherGroupsHint(foreign));
    for (;;) {
      Key key = nextKey();
      if (endsTheDesk(key)) throw ProgramEnd{0, 0};
      listKey(key);
    }
  }

 private:
  void refilter() {
    std::size_t keep =
        view_.shown.empty() ? 0 : view_.shown[std::min(view_.selected, view_.shown.size() - 1)];
    view_.shown.clear();
    view_.counts = {};
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const Application& a = all_[i];
      ++view_.counts[a.readable() ? static_cast<std::size_t>(a.state) : 4];
      if (inView(a, view_.stateShown) && matchesFilter(a, view_.filter)) view_.shown.push_back(i);
    }
    // The selection stays on the application it was on, where it is still shown.
    auto at = std::find(view_.shown.begin(), view_.shown.end(), keep);
    view_.selected =
        at != view_.shown.end()
            ? static_cast<std::size_t>(at - view_.shown.begin())
            : std::min(view_.selected, view_.shown.empty() ? 0 : view_.shown.size() - 1);
    scrollToSelection();
  }

  void scrollToSelection() {
    if (view_.selected < view_.top) view_.top = view_.selected;
    if (view_.selected >= view_.top + kListRows) view_.top = view_.selected + 1 - kListRows;
  }

  // Tab and Shift-Tab: all, new, held, accepted, declined, unreadable, and round.
  void stepView(int by) {
    constexpr int kViews = kUnreadableShown + 2;  // with "all", which is -1
    view_.stateShown = (view_.stateShown + 1 + by + kViews) % kViews - 1;
    refilter();
    drawList(all_, view_);
  }

  void moveSelection(long by) {
    if (view_.shown.empty()) return;
    long last = static_cast<long>(view_.shown.size()) - 1;
    view_.selected =
        static_cast<std::size_t>(std::clamp(static_cast<long>(view_.selected) + by, 0L, last));
    scrollToSelection();
    drawListRows(all_, view_);
  }

  void listKey(Key key) {
    if (key.code == 0) {
      switch (key.scan) {
        case scan::kUp:
          return moveSelection(-1);
        case scan::kDown:
          return moveSelection(1);
        case scan::kPgUp:
          return moveSelection(-kListRows);
        case scan::kPgDn:
          return moveSelection(kListRows);
        case scan::kHome:
          return moveSelection(-static_cast<long>(all_.size()));
        case scan::kEnd:
          return moveSelection(static_cast<long>(all_.size()));
        case scan::kShiftTab:
          return stepView(-1);
        default:
          return;
      }
    }
    if (key.code == code::kTab) return stepView(1);
    if (key.code == '/') {
      putLine("");
      moveCursor(kNoteRow, 1);
      setColour(0, 3);
      std::optional<std::string> filter = readPlainLine("Filter: ", kMaxFilter);
      if (filter) view_.filter = *filter;
      refilter();
      return drawList(all_, view_);
    }
    if (view_.shown.empty()) return;
    if (key.code == code::kEnter) return openSelected();
    if (verdictKey(key)) {
      drawList(all_, view_);
      drawMessage(message_);
      message_.clear();
    }
  }

  // A, D or H: asks for the note and keeps the verdict on the selected
  // application. False for any other key.
  bool verdictKey(Key key) {
    ReviewState state;
    switch (std::toupper(key.code)) {
      case 'A':
        state = ReviewState::Accepted;
        break;
      case 'D':
        state = ReviewState::Declined;
        break;
      case 'H':
        state = ReviewState::Held;
        break;
      default:
        return false;
    }
    Application& a = all_[view_.shown[view_.selected]];
    putLine("");
    moveCursor(kNoteRow, 1);
    setColour(0, 3);
    std::string prompt = "Note for " + std::string(stateName(state)) + ", " +
                         callerNamed(a, false) + ", " + kindName(a) + ": ";
    std::size_t room = 80 - prompt.size() + 79;  // to the end of the next row
    std::optional<std::string> note = readPlainLine(prompt, room);
    if (!note) {
      message_ = "No verdict given.";
    } else {
      Verdict v{state, *note, reviewerName(), isoTimeNow(), a.version, writingAccount()};
      std::string problem;
      UniqueFd folder = inbox_.openFolder(*a.folder, problem);
      if (folder && keepVerdict(folder.get(), a.fileName, v, a.verdicts, problem)) {
        updateState(a);
        if (onVerdict_ != nullptr) onVerdict_->kept(a, v);
        message_ = callerNamed(a, false) + ", " + a.fileName + ": " + std::string(stateName(state));
      } else {
        message_ = "Not kept: " + problem;
      }
    }
    refilter();
    return true;
  }

  // Rows 23 to 25 cleared for a prompt.
  void putLine(std::string_view text) {
    setColour(0, 3);
    for (int row = 23; row <= 25; ++row) {
      moveCursor(row, 1);
      print(std::string(row == 25 ? 79 : 80, ' '), false);
    }
    moveCursor(23, 1);
    print(text, false);
  }

  void openSelected() {
    int picked = 1;
    std::size_t first = 0;
    std::string raw, problem;
    for (;;) {
      Application& a = all_[view_.shown[view_.selected]];
      if (a.readable()) {
        drawApplication(a, picked);
      } else {
        if (raw.empty()) {
          raw = inbox_.rawText(a, problem);
          if (raw.empty()) raw = "(" + problem + ")";
        }
        drawRawText(a, raw, first);
      }
      if (!message_.empty()) drawMessage(message_);
      message_.clear();
      Key key = nextKey();
      if (key.code == code::kEsc) break;
      if ((key.code == 'v' || key.code == 'V') && !a.verdicts.empty()) {
        showVerdicts(a);
        continue;
      }
      if (key.code == 0 && (key.scan == scan::kLeft || key.scan == scan::kRight)) {
        long by = key.scan == scan::kLeft ? -1 : 1;
        long next = static_cast<long>(view_.selected) + by;
        if (next >= 0 && next < static_cast<long>(view_.shown.size())) {
          view_.selected = static_cast<std::size_t>(next);
          picked = 1;
          first = 0;
          raw.clear();
        }
        continue;
      }
      if (key.code == 0 && (key.scan == scan::kUp || key.scan == scan::kDown)) {
        int by = key.scan == scan::kUp ? -1 : 1;
        if (a.readable()) {
          picked = std::clamp(picked + by, 1, kAnswerCount);
        } else {
          std::size_t lines = rawLineCount(raw);
          std::size_t last = lines > kRawRows ? lines - kRawRows : 0;
          first = by < 0 ? (first > 0 ? first - 1 : 0) : std::min(first + 1, last);
        }
        continue;
      }
      std::size_t before = view_.shown.size();
      std::size_t index = view_.shown[view_.selected];
      if (verdictKey(key)) {
        // The verdict may take it out of the state shown: then back to the list.
        if (view_.shown.size() != before || view_.shown.empty() ||
            view_.shown[view_.selected] != index)
          break;
      }
    }
    scrollToSelection();
    drawList(all_, view_);
    if (!message_.empty()) drawMessage(message_);
    message_.clear();
  }

  // V: the application's verdicts, oldest first, until Esc.
  void showVerdicts(const Application& a) {
    std::size_t first = 0;
    for (;;) {
      drawVerdicts(a, first);
      Key key = nextKey();
      if (key.code == code::kEsc) return;
      if (key.code != 0) continue;
      std::size_t last = a.verdicts.size() > kVerdictRows ? a.verdicts.size() - kVerdictRows : 0;
      if (key.scan == scan::kUp && first > 0) --first;
      if (key.scan == scan::kDown && first < last) ++first;
    }
  }

  InboxContents& inbox_;
  std::vector<Application>& all_;
  OnVerdict* onVerdict_;
  ListView view_;
  std::string message_;
};

}  // namespace

void runReviewer(InboxContents& inbox, OnVerdict* onVerdict) {
  // What desks killed while keeping a verdict left, first.
  std::set<const CallerFolder*> swept;
  for (const Application& a : inbox.applications) {
    if (!a.folder->verdictLeftovers || !swept.insert(a.folder.get()).second) continue;
    std::string problem;
    if (UniqueFd folder = inbox.openFolder(*a.folder, problem)) sweepVerdictLeftovers(folder.get());
  }
  Reviewer reviewer(inbox, onVerdict);
  reviewer.run();
}

int reviewInbox(const ReviewSettings& settings) {
  std::string problem;
  std::optional<InboxContents> inbox = readInboxes(settings.inboxes, problem);
  if (!inbox) {
    std::fprintf(stderr, "appgen: %s\n", problem.c_str());
    return 2;
  }
  static Terminal terminal;
  // A key typed at the small window's notice would act on a screen nobody saw.
  terminal.dropKeysWhileTooSmall(endsTheDesk);
  if (std::optional<int> status = startTerminal(terminal)) return *status;
  std::optional<OnVerdict> onVerdict;
  if (!settings.onVerdict.empty()) {
    onVerdict.emplace(settings.onVerdict, settings.onVerdictLimitMs, settings.logFile, *inbox);
  }
  return finish(
      runOnTerminal(terminal, [&] { runReviewer(*inbox, onVerdict ? &*onVerdict : nullptr); }).end);
}

}  // namespace appgen
