#include "desk/reviewer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/field.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_session.h"
#include "desk/desk_screens.h"
#include "desk/export.h"
#include "desk/inbox_watch.h"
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

// Which application, whatever becomes of the list's order: its inbox, its
// folder and its file.
struct Identity {
  std::size_t source = 0;
  std::string folder, file;
  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identityOf(const Application& a) {
  return {a.folder->source, a.folder->name, a.fileName};
}

// What a screen showed of an application: its file and its verdicts.
struct Shown {
  FileVersion version;
  std::vector<Verdict> verdicts;
};

Shown shownOf(const Application& a) {
  return {a.version, a.verdicts};
}

class Reviewer {
 public:
  Reviewer(InboxContents& inbox, OnVerdict* onVerdict)
      : inbox_(inbox), all_(inbox.applications), onVerdict_(onVerdict) {}

  [[noreturn]] void run() {
    view_.boards = inbox_.inboxes.size() > 1;
    refilter();
    drawList(all_, view_);
    // Once, at the start: files that fit another group's forms.
    if (std::size_t foreign = anotherGroupsCount(all_)) drawMessage(anotherGroupsHint(foreign));
    // The inboxes are watched from the first screen on; what came since
    // they were read is shown at once.
    showScreen();
    watch_ = std::make_unique<InboxWatch>(inbox_);
    if (takeNews(true)) drawListRows(all_, view_);
    for (;;) {
      std::optional<Key> key = keyOrNews();
      if (!key) {
        drawListRows(all_, view_);
        continue;
      }
      if (endsTheDesk(*key)) throw ProgramEnd{0, 0};
      listKey(*key);
    }
  }

 private:
  // The next key; or nothing, once news that came before it has been read
  // (the screen is then to be drawn again).
  std::optional<Key> keyOrNews() {
    for (;;) {
      std::optional<Key> key = nextKeyOr(watch_->fd(), watch_->lookEveryMs());
      if (key) return key;
      if (takeNews(false)) return std::nullopt;
    }
  }

  // Reads again what changed (`lookNow`: all that the folders' times show
  // too); false when nothing did.
  bool takeNews(bool lookNow) {
    InboxNews news = watch_->take(inbox_, lookNow);
    if (news.empty()) return false;
    std::optional<Identity> selected = selectedIdentity();
    rereadNews(inbox_, news);
    for (const auto& [source, name] : watch_->watchNew(inbox_)) inbox_.rereadFolder(source, name);
    refilter(selected);
    return true;
  }

  std::optional<Identity> selectedIdentity() const {
    if (view_.shown.empty()) return std::nullopt;
    return identityOf(all_[view_.shown[std::min(view_.selected, view_.shown.size() - 1)]]);
  }

  std::optional<std::size_t> find(const Identity& identity) const {
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if (identityOf(all_[i]) == identity) return i;
    }
    return std::nullopt;
  }

  void refilter() { refilter(selectedIdentity()); }

  // The list again; the selection stays on `keep` where it is still shown.
  void refilter(const std::optional<Identity>& keep) {
    view_.shown.clear();
    view_.counts = {};
    std::optional<std::size_t> kept;
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const Application& a = all_[i];
      ++view_.counts[a.readable() ? static_cast<std::size_t>(a.state) : kUnreadableShown];
      if (!inView(a, view_.stateShown) || !matchesFilter(a, view_.filter)) continue;
      if (keep && !kept && identityOf(a) == *keep) kept = view_.shown.size();
      view_.shown.push_back(i);
    }
    view_.selected =
        kept ? *kept : std::min(view_.selected, view_.shown.empty() ? 0 : view_.shown.size() - 1);
    std::size_t lastTop = view_.shown.size() > kListRows ? view_.shown.size() - kListRows : 0;
    view_.top = std::min(view_.top, lastTop);
    scrollToSelection();
  }

  // Moves the window just enough to show the selection: with top at 0, selecting position 15 makes
  // top 1, and positions 1 to 15 fill the 15 rows.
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

  // Works in signed numbers, so a step above the first entry clamps to 0 instead of wrapping.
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
    if (key.code == 'r' || key.code == 'R') {
      takeNews(true);
      drawList(all_, view_);
      return drawMessage("Looked again.");
    }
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
    std::size_t selected = view_.shown[view_.selected];
    if (verdictKey(key, selected, shownOf(all_[selected]))) {
      drawList(all_, view_);
      drawMessage(message_);
      message_.clear();
    }
  }

  // A, D or H: asks for the note and keeps the verdict on the application
  // `index`, as `shown`. False for any other key.
  bool verdictKey(Key key, std::size_t index, const Shown& shown) {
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
    Application& a = all_[index];
    putLine("");
    moveCursor(kNoteRow, 1);
    setColour(0, 3);
    std::string prompt = "Note for " + std::string(stateName(state)) + ", " +
                         callerNamed(a, false) + ", " + kindName(a) + ": ";
    std::size_t room = 80 - prompt.size() + 79;  // to the end of the next row
    std::optional<std::string> note = readPlainLine(prompt, room);
    if (!note) {
      message_ = "No verdict given.";
      refilter();
      return true;
    }
    Verdict v{state, *note, reviewerName(), isoTimeNow(), shown.version, writingAccount()};
    std::string problem;
    std::vector<Verdict> now;
    UniqueFd folder = inbox_.openFolder(*a.folder, problem);
    KeepOutcome kept = folder
                           ? keepVerdict(folder.get(), a.fileName, v, shown.verdicts, now, problem)
                           : KeepOutcome::Failed;
    folder.reset();
    Identity identity = identityOf(a);
    if (kept == KeepOutcome::Kept) {
      a.verdicts = std::move(now);
      updateState(a);
      if (onVerdict_ != nullptr) onVerdict_->kept(a, v);
      message_ = callerNamed(a, false) + ", " + a.fileName + ": " + std::string(stateName(state));
    } else if (kept == KeepOutcome::Changed) {
      // What is there now is shown, for the verdict to be given again.
      std::optional<Identity> selected = selectedIdentity();
      inbox_.rereadFolder(identity.source, identity.folder);
      refilter(selected);
      message_ = "Not kept: " + problem + "; give yours again.";
    } else {
      message_ = "Not kept: " + problem;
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
    Identity open = identityOf(all_[view_.shown[view_.selected]]);
    std::optional<Shown> before;  // what the last drawing of `open` showed
    for (;;) {
      std::optional<std::size_t> at = find(open);
      if (!at) {
        message_ = open.folder + "/" + open.file + " is gone.";
        break;
      }
      Application& a = all_[*at];
      Shown drawn = shownOf(a);
      if (before && !(before->version == drawn.version)) {
        raw.clear();
        message_ = "Saved again just now: these are the new answers.";
      } else if (before && before->verdicts != drawn.verdicts && !drawn.verdicts.empty()) {
        const Verdict& last = drawn.verdicts.back();
        message_ = std::string(stateName(last.state)) + " by " + last.who + " at " +
                   last.when.substr(0, 16) + ", just now.";
      }
      before = drawn;
      if (a.readable()) {
        drawApplication(a, picked, view_.boards ? a.folder->board : std::string());
      } else {
        if (raw.empty()) {
          raw = inbox_.rawText(a, problem);
          if (raw.empty()) raw = "(" + problem + ")";
        }
        drawRawText(a, raw, first, view_.boards ? a.folder->board : std::string());
      }
      if (!message_.empty()) drawMessage(message_);
      std::optional<Key> key = keyOrNews();
      if (!key) continue;  // drawn again as it is now, the message still there
      message_.clear();
      if (key->code == code::kEsc) break;
      if ((key->code == 'v' || key->code == 'V') && !a.verdicts.empty()) {
        showVerdicts(open);
        continue;
      }
      if (key->code == 0 && (key->scan == scan::kLeft || key->scan == scan::kRight)) {
        long by = key->scan == scan::kLeft ? -1 : 1;
        selectOpen(open);
        long next = static_cast<long>(view_.selected) + by;
        if (next >= 0 && next < static_cast<long>(view_.shown.size())) {
          view_.selected = static_cast<std::size_t>(next);
          open = identityOf(all_[view_.shown[view_.selected]]);
          before.reset();
          picked = 1;
          first = 0;
          raw.clear();
        }
        continue;
      }
      if (key->code == 0 && (key->scan == scan::kUp || key->scan == scan::kDown)) {
        int by = key->scan == scan::kUp ? -1 : 1;
        if (a.readable()) {
          picked = std::clamp(picked + by, 1, kAnswerCount);
        } else {
          std::size_t lines = rawLineCount(raw);
          std::size_t last = lines > kRawRows ? lines - kRawRows : 0;
          first = by < 0 ? (first > 0 ? first - 1 : 0) : std::min(first + 1, last);
        }
        continue;
      }
      selectOpen(open);
      if (verdictKey(*key, *at, drawn)) {
        before.reset();  // what the verdict said stays on the message line
        raw.clear();
        // The verdict may take it out of the state shown: then back to the list.
        if (selectedIdentity() != open) break;
      }
    }
    scrollToSelection();
    drawList(all_, view_);
    if (!message_.empty()) drawMessage(message_);
    message_.clear();
  }

  // Puts the selection on `open`, where the list shows it.
  void selectOpen(const Identity& open) {
    for (std::size_t i = 0; i < view_.shown.size(); ++i) {
      if (identityOf(all_[view_.shown[i]]) == open) view_.selected = i;
    }
  }

  // V: the verdicts of the application `open`, oldest first, until Esc.
  void showVerdicts(const Identity& open) {
    std::size_t first = 0;
    for (;;) {
      std::optional<std::size_t> at = find(open);
      if (!at) return;
      const Application& a = all_[*at];
      drawVerdicts(a, first);
      std::optional<Key> key = keyOrNews();
      if (!key) continue;
      if (key->code == code::kEsc) return;
      if (key->code != 0) continue;
      std::size_t last = a.verdicts.size() > kVerdictRows ? a.verdicts.size() - kVerdictRows : 0;
      if (key->scan == scan::kUp && first > 0) --first;
      if (key->scan == scan::kDown && first < last) ++first;
    }
  }

  InboxContents& inbox_;
  std::vector<Application>& all_;
  OnVerdict* onVerdict_;
  std::unique_ptr<InboxWatch> watch_;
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
