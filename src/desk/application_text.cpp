/*
 * Splits a saved application's text into lines and measures them against the form that
 * applicationFileText writes for an empty record, so the expected lines and labels are not spelled
 * out here. readApplicationText compares strictly and stops at the first difference with a reason,
 * while looksLikeAnotherGroups checks the shape and only counts the lines that differ. Both rest
 * on crLfLines, whose views point into the text it was given.
 */
#include "desk/application_text.h"

#include <vector>

#include "applications/application_file.h"
#include "console/runtime/field.h"

namespace appgen {

namespace {

constexpr std::size_t kLineCount = 16;

// The file's lines, or nothing when it is not lines that each end in CR LF
// with no other CR or LF among them.
std::optional<std::vector<std::string_view>> crLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    // A lone CR or LF fails here, and so does a last line without its ending: "a\r\nb" gives
    // nothing, "a\r\n" gives one line. Empty text gives an empty list.
    if (end == std::string_view::npos || text.substr(end, 2) != "\r\n") return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace

std::optional<ApplicationKind> kindOfFile(std::string_view fileName) {
  for (int k = 1; k <= applicationKindCount(); ++k) {
    auto kind = kindAt(k);
    if (formDescriptor(kind).fileName == fileName) return kind;
  }
  return std::nullopt;
}

bool readApplicationText(ApplicationKind kind, std::string_view text,
                         std::array<std::string, kAnswerCount>& answers, std::string& problem) {
  std::optional<std::vector<std::string_view>> lines = crLfLines(text);
  if (!lines || lines->size() != kLineCount) {
    problem = "not sixteen lines, each ending in CR LF";
    return false;
  }
  // The blank form gives every fixed line and every label where it belongs.
  std::string blank = applicationFileText(kind, ApplicationRecord{});
  // The views point into `blank`, which has to stay alive as long as they are used.
  std::vector<std::string_view> expected = *crLfLines(blank);
  std::size_t answer = 0;
  for (std::size_t i = 0; i < kLineCount; ++i) {
    std::string_view line = (*lines)[i], want = expected[i];
    // With an empty record an answer's line is the bare label, so its exact width and closing ": "
    // tell it from fixed text.
    bool labelled = want.size() == kLabelWidth && want.ends_with(": ");
    if (!labelled) {
      if (line != want) {
        problem = "line " + std::to_string(i + 1) + " is not \"" + std::string(want) + "\"";
        return false;
      }
      continue;
    }
    if (!line.starts_with(want)) {
      problem = "line " + std::to_string(i + 1) + " does not begin with \"" +
                std::string(trimmedLabel(want)) + "\"";
      return false;
    }
    std::string_view typed = line.substr(want.size());
    if (typed.size() > kMaxFieldLength) {
      problem = "answer " + std::to_string(answer + 1) + " is longer than " +
                std::to_string(kMaxFieldLength) + " characters";
      return false;
    }
    // Filled as the loop goes: after a false return, earlier answers may already be replaced.
    answers[answer++] = std::string(typed);
  }
  return true;
}

bool looksLikeAnotherGroups(std::optional<ApplicationKind> kind, std::string_view text) {
  std::optional<std::vector<std::string_view>> lines = crLfLines(text);
  if (!lines || lines->size() != kLineCount) return false;
  // Where the blank form of any kind has an empty line or a label, so has
  // every group's: only the texts differ.
  std::string blank = applicationFileText(kind.value_or(kindAt(1)), ApplicationRecord{});
  std::vector<std::string_view> form = *crLfLines(blank);
  int unlike = 0;
  for (std::size_t i = 0; i < kLineCount; ++i) {
    std::string_view line = (*lines)[i], want = form[i];
    bool labelled = want.size() == kLabelWidth && want.ends_with(": ");
    if (want.empty() != line.empty()) return false;
    if (labelled && (line.size() < kLabelWidth || line.substr(kLabelWidth - 2, 2) != ": ")) {
      return false;
    }
    if (labelled ? !line.starts_with(want) : line != want) ++unlike;
  }
  // With a kind, one differing line gives false and two give true; without a kind the shape alone
  // decides.
  return !kind || unlike >= 2;
}

std::string_view trimmedLabel(std::string_view label) {
  if (label.ends_with(": ")) label.remove_suffix(2);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

}  // namespace appgen
