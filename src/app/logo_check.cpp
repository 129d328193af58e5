/*
 * Checks a logo's text and splits it into lines, or gives nothing if it finds a problem.
 * checkedLogo tests the number of lines, the first line and the end of the last, then gives each
 * later line its own LineCheck. That handler feeds the line to AnsiParser and is called back for
 * glyphs, control bytes and sequences, tracking the column where the next glyph lands.
 */
#include "app/logo_check.h"

#include "console/model/ansi_parser.h"
#include "screens/title.h"

namespace appgen {

namespace {

constexpr std::string_view kFirstLine = "\x1b[40m\x1b[2J\x1b[40m";
constexpr std::string_view kLastLineEnd = "\x1b[0m";
constexpr int kFirstArtColumn = 4, kLastArtColumn = 39;

// 1 and 5 are bold and blink, 22 and 25 end them, and 39 and 49 restore the default colours.
bool colourParameter(int p) {
  return p == 0 || p == 1 || p == 5 || p == 22 || p == 25 || (p >= 30 && p <= 37) || p == 39 ||
         (p >= 40 && p <= 47) || p == 49;
}

// Follows one line of the art through the parser: where each glyph lands,
// and every sequence it holds.
class LineCheck : public AnsiHandler {
 public:
  LineCheck(const std::string& file, int line, ConfigProblems& problems)
      : file_(file), line_(line), problems_(problems) {}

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

  void print(std::uint8_t) override {
    if (escapeAt_ > 0) unknownSequence();  // swallowed by the parser: not a CSI sequence
    if (column_ < kFirstArtColumn || column_ > kLastArtColumn) {
      add(at_, "a glyph in column " + std::to_string(column_) +
                   "; the logo's art must stay in columns 4 to 39");
    }
    ++column_;
  }

  void execute(std::uint8_t byte) override {
    add(at_, "control byte " + std::to_string(byte) +
                 "; the logo's lines hold glyphs, colours and "
                 "cursor-forward only");
  }

  void csiDispatch(const CsiSequence& seq) override {
    int at = escapeAt_ > 0 ? escapeAt_ : at_;
    // Marks this ESC as accounted for, or the next glyph would report it as unknown.
    escapeAt_ = 0;
    bool plain = seq.privateMarker == 0 && seq.intermediate == 0;
    if (plain && seq.final == 'C') {
      column_ += std::max(1, seq.param(0, 1));
      return;
    }
    if (plain && seq.final == 'm') {
      // A bare ESC[m has no parameters and is checked as a single 0, the reset.
      for (int i = 0; i < std::max(1, seq.paramCount); ++i) {
        if (!colourParameter(seq.param(i, 0))) {
          add(at, "SGR " + std::to_string(seq.param(i, 0)) +
                      " is not one of the 16 colours' (0, 1, 5, 22, 25, 30-37, 39, 40-47, 49)");
          return;
        }
      }
      return;
    }
    add(at, std::string("ESC[...") + seq.final +
                " moves the cursor elsewhere, clears or changes a mode; the logo's lines hold "
                "colours and cursor-forward (ESC[nC) only");
  }

 private:
  void unknownSequence() {
    add(escapeAt_, "an escape sequence other than colour or cursor-forward");
    escapeAt_ = 0;
  }
  void add(int column, std::string message) {
    problems_.push_back({file_, line_, column, std::move(message)});
  }

  const std::string& file_;
  int line_;
  ConfigProblems& problems_;
  int at_ = 0;        // the byte being read, from 1
  int escapeAt_ = 0;  // an ESC not yet part of a sequence reported
  int column_ = 1;    // where the next glyph lands
};

}  // namespace

std::vector<std::string> checkedLogo(std::string_view text, const std::string& file,
                                     ConfigProblems& problems) {
  std::size_t before = problems.size();
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without a line end takes all that is left, and a final line end adds no empty
    // line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (lines.size() != static_cast<std::size_t>(kLogoLineCount)) {
    problems.push_back(
        {file, static_cast<int>(std::min(lines.size(), std::size_t{18})) + 1, 1,
         "the logo has " + std::to_string(lines.size()) + " lines; it needs exactly 18"});
  }
  if (!lines.empty() && lines[0] != kFirstLine) {
    problems.push_back({file, 1, 1, "the logo's first line must be ESC[40m ESC[2J ESC[40m alone"});
  }
  // Tested only when the count is right, as otherwise the last line is not the 18th.
  if (lines.size() == static_cast<std::size_t>(kLogoLineCount) &&
      !lines.back().ends_with(kLastLineEnd)) {
    problems.push_back({file, kLogoLineCount, static_cast<int>(lines.back().size()) + 1,
                        "the logo's last line must end with ESC[0m"});
  }
  for (std::size_t i = 1; i < lines.size() && i < static_cast<std::size_t>(kLogoLineCount); ++i) {
    LineCheck(file, static_cast<int>(i) + 1, problems).run(lines[i]);
  }
  if (problems.size() != before) return {};
  return lines;
}

}  // namespace appgen
