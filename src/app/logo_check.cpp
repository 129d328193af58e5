#include "app/logo_check.h"

#include <algorithm>
#include <array>

#include "app/saved_text.h"
#include "console/model/ansi_parser.h"
#include "screens/title.h"

namespace appgen {

namespace {

// What the title screen's logo file begins and ends with, whatever the
// editor wrote: the screen cleared on black, and the colours reset.
constexpr std::string_view kFirstLine = "\x1b[40m\x1b[2J\x1b[40m";
constexpr std::string_view kReset = "\x1b[0m";
constexpr int kFirstArtColumn = 4, kLastArtColumn = 39;
constexpr std::size_t kArtLines = kLogoLineCount - 1;

// 1 and 5 are bold and blink, 22 and 25 end them, and 39 and 49 restore the default colours.
bool colourParameter(int p) {
  return p == 0 || p == 1 || p == 5 || p == 22 || p == 25 || (p >= 30 && p <= 37) || p == 39 ||
         (p >= 40 && p <= 47) || p == 49;
}

bool colours(const CsiSequence& seq) {
  if (seq.privateMarker != 0 || seq.intermediate != 0 || seq.final != 'm') return false;
  for (int i = 0; i < std::max(1, seq.paramCount); ++i) {
    if (!colourParameter(seq.param(i, 0))) return false;
  }
  return true;
}

// "column 40", "columns 40 to 79", "columns 1 to 3 and 40 to 79".
std::string columnsText(const std::vector<int>& columns) {
  std::vector<std::pair<int, int>> runs;
  for (int c : columns) {
    if (!runs.empty() && runs.back().second + 1 == c) {
      runs.back().second = c;
    } else if (runs.empty() || runs.back().second != c) {
      runs.emplace_back(c, c);
    }
  }
  std::string text = columns.size() == 1 ? "column " : "columns ";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].second == runs[i].first + 1) {
      text += (i + 1 == runs.size() ? " and " : ", ") + std::to_string(runs[i].second);
    } else if (runs[i].second != runs[i].first) {
      text += " to " + std::to_string(runs[i].second);
    }
  }
  return text;
}

// The kinds of fault a line of art can have; each is told once a line.
enum Fault { kControl, kColour, kMove, kUnknown, kFaultKinds };

// Follows one line of the art through the parser: where each glyph lands,
// and every sequence it holds.
class LineCheck : public AnsiHandler {
 public:
  void run(std::string_view text) {
    AnsiParser parser;
    for (std::size_t i = 0; i < text.size(); ++i) {
      at_ = static_cast<int>(i) + 1;
      if (text[i] == '\x1b') {
        // An ESC still pending when the next one arrives was never dispatched as a CSI sequence,
        // so it is recorded before its place is overwritten.
        if (escapeAt_ > 0) unknownSequence();
        escapeAt_ = at_;
      }
      // Feeding one byte at a time keeps at_ right for whichever callback the byte sets off.
      parser.feed(text.substr(i, 1), *this);
    }
    if (escapeAt_ > 0) unknownSequence();
  }

  // Its problems, at most one of each kind, in the order of their first byte.
  void report(const std::string& file, int line, ConfigProblems& problems) const {
    std::vector<ConfigProblem> found;
    if (!outside_.empty()) {
      std::string which = outside_.size() == 1 ? "a glyph in " : "glyphs in ";
      found.push_back(
          {file, line, outsideAt_,
           which + columnsText(outside_) + "; the logo's art must stay in columns 4 to 39"});
    }
    for (const Seen& seen : seen_) {
      if (seen.count == 0) continue;
      std::string more =
          seen.count > 1 ? " (and " + std::to_string(seen.count - 1) + " more on this line)" : "";
      found.push_back({file, line, seen.at, seen.message + more});
    }
    std::stable_sort(
        found.begin(), found.end(),
        [](const ConfigProblem& a, const ConfigProblem& b) { return a.column < b.column; });
    problems.insert(problems.end(), found.begin(), found.end());
  }

  void print(std::uint8_t) override {
    if (escapeAt_ > 0) unknownSequence();  // swallowed by the parser: not a CSI sequence
    if (column_ < kFirstArtColumn || column_ > kLastArtColumn) {
      if (outside_.empty()) outsideAt_ = at_;
      if (outside_.empty() || outside_.back() != column_) outside_.push_back(column_);
    }
    ++column_;
  }

  void execute(std::uint8_t byte) override {
    add(kControl, at_,
        "control byte " + std::to_string(byte) +
            "; the logo's lines hold glyphs, colours and cursor-forward only");
  }

  void csiDispatch(const CsiSequence& seq) override {
    int at = escapeAt_ > 0 ? escapeAt_ : at_;
    escapeAt_ = 0;
    bool plain = seq.privateMarker == 0 && seq.intermediate == 0;
    if (plain && seq.final == 'C') {
      column_ += std::max(1, seq.param(0, 1));
      return;
    }
    if (plain && seq.final == 'm') {
      for (int i = 0; i < std::max(1, seq.paramCount); ++i) {
        if (!colourParameter(seq.param(i, 0))) {
          add(kColour, at,
              "SGR " + std::to_string(seq.param(i, 0)) +
                  " is not one of the 16 colours' (0, 1, 5, 22, 25, 30-37, 39, 40-47, 49)");
          return;
        }
      }
      return;
    }
    add(kMove, at,
        std::string("ESC[...") + seq.final +
            " moves the cursor elsewhere, clears or changes a mode; the logo's lines hold "
            "colours and cursor-forward (ESC[nC) only");
  }

 private:
  struct Seen {
    int count = 0;
    int at = 0;
    std::string message;  // the first's
  };
  void unknownSequence() {
    add(kUnknown, escapeAt_, "an escape sequence other than colour or cursor-forward");
    escapeAt_ = 0;
  }
  void add(Fault fault, int column, std::string message) {
    Seen& seen = seen_[fault];
    if (seen.count++ == 0) seen.at = column, seen.message = std::move(message);
  }

  std::array<Seen, kFaultKinds> seen_{};
  std::vector<int> outside_;  // the columns outside the art's, in order
  int outsideAt_ = 0;         // the first such glyph's byte
  int at_ = 0;                // the byte being read, from 1
  int escapeAt_ = 0;          // an ESC not yet part of a sequence reported
  int column_ = 1;            // where the next glyph lands
};

// Whether a line holds only colour and clear codes (or nothing): then it
// is an editor's start, not art. Its colours, kept in order, go on.
class StartLine : public AnsiHandler {
 public:
  bool read(std::string_view text) {
    AnsiParser parser;
    for (std::size_t i = 0; i < text.size() && start_; ++i) {
      if (text[i] == '\x1b') {
        if (escapeAt_ != kNone) start_ = false;  // the one before was no CSI sequence
        escapeAt_ = i;
      }
      parser.feed(text.substr(i, 1), *this);
      if (keep_) colours_ += text.substr(escapeAt_, i + 1 - escapeAt_);
      if (dispatched_) escapeAt_ = kNone;
      dispatched_ = keep_ = false;
    }
    return start_ && escapeAt_ == kNone;
  }
  const std::string& colours() const { return colours_; }

  void print(std::uint8_t) override { start_ = false; }
  void execute(std::uint8_t) override { start_ = false; }
  void csiDispatch(const CsiSequence& seq) override {
    dispatched_ = true;
    bool plain = seq.privateMarker == 0 && seq.intermediate == 0;
    if (appgen::colours(seq)) {
      keep_ = true;
    } else if (!(plain && seq.final == 'J' && (seq.param(0, 0) == 0 || seq.param(0, 0) == 2))) {
      start_ = false;
    }
  }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;
  std::string colours_;
  std::size_t escapeAt_ = kNone;  // the ESC of the sequence being read
  bool start_ = true, dispatched_ = false, keep_ = false;
};

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> checkedLogo(std::string_view file, const std::string& name,
                                     ConfigProblems& problems) {
  std::size_t before = problems.size();
  std::vector<std::string> lines = linesOf(logoArt(file));
  StartLine start;
  bool hasStart = !lines.empty() && start.read(lines[0]);
  std::size_t first = hasStart ? 1 : 0;  // the first line of art
  if (lines.size() != kArtLines + first) {
    std::string count = std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
    problems.push_back(
        {name, static_cast<int>(std::min(lines.size(), kArtLines + first)) + 1, 1,
         "the logo has " + count +
             "; it needs 17 lines of art, or 18 whose first holds only colour and clear codes"});
  }
  for (std::size_t i = first; i < lines.size() && i < kArtLines + first; ++i) {
    LineCheck check;
    check.run(lines[i]);
    check.report(name, static_cast<int>(i) + 1, problems);
  }
  std::stable_sort(problems.begin() + static_cast<std::ptrdiff_t>(before), problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
  if (problems.size() != before) return {};

  std::vector<std::string> logo;
  bool asWritten = hasStart && lines[0] == kFirstLine;
  logo.push_back(asWritten ? std::string(kFirstLine) : std::string(kFirstLine) + start.colours());
  logo.insert(logo.end(), lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  if (!logo.back().ends_with(kReset)) logo.back() += kReset;
  return logo;
}

}  // namespace appgen
