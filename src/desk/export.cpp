/*
 * Writes the applications of one or more inboxes to standard output, as JSON or CSV, for other
 * tools to read. exportInbox reads the inboxes, keeps the applications in the state asked for and
 * hands them to exportJson or exportCsv, which build the whole text in memory before a byte is
 * written. Both formats take the kind and the standing verdict from the same small helpers, so
 * they agree on those values. Messages go to standard error, apart from the exported data.
 */
#include "desk/export.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "console/model/cp437.h"
#include "desk/application_text.h"
#include "desk/local_time.h"
#include "screens/group.h"

namespace appgen {

namespace {

// The general labels, these two and the affiliations label must together come to kAnswerCount,
// since a row gets one cell per answer.
const char* const kCsvSpecificLabels[] = {"Specific 1", "Specific 2"};

// A spreadsheet runs a cell that begins with one of these as a formula: such
// a cell gets a single quote in front, which the spreadsheet shows as text.
bool startsLikeAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// The single quote goes in before the quoting is decided, so it ends up inside the double quotes:
// =A1,B1 becomes "'=A1,B1". A double quote within a cell is doubled: a"b becomes "a""b".
std::string csvField(std::string_view text) {
  std::string cell = startsLikeAFormula(text) ? "'" + std::string(text) : std::string(text);
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void csvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
}

std::string noteOf(const Application& a) {
  const Verdict* verdict = a.standing();
  return verdict != nullptr ? utf8FromCp437(verdict->note) : std::string();
}

// Who gave the standing verdict, and when; empty for a new one.
std::string reviewerOf(const Application& a) {
  const Verdict* verdict = a.standing();
  return verdict != nullptr ? utf8FromCp437(verdict->who) : std::string();
}

std::string reviewedOf(const Application& a) {
  const Verdict* verdict = a.standing();
  return verdict != nullptr ? utf8FromCp437(verdict->when) : std::string();
}

}  // namespace

std::string kindName(const Application& a) {
  // The cut is at the last dot, so my.art.app gives my.art; without a dot, rfind gives npos and
  // the name stays whole.
  std::string_view name = a.kind ? formDescriptor(*a.kind).fileName : a.fileName;
  return std::string(name.substr(0, name.rfind('.')));
}

std::string exportJson(const std::vector<Application>& applications) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const Application& a : applications) {
    nlohmann::ordered_json record;
    record["caller"] = utf8FromCp437(a.folder->caller);
    record["telnet"] = a.folder->telnet;
    record["folder"] = utf8FromCp437(a.folder->name);
    record["file"] = utf8FromCp437(a.fileName);
    record["kind"] = utf8FromCp437(kindName(a));
    record["saved"] = isoTime(a.version.seconds);
    if (a.readable()) {
      nlohmann::ordered_json answers = nlohmann::ordered_json::object();
      // Questions count from 1, the answers array from 0. The label is the key, so of two
      // questions with the same trimmed label only the later answer would remain.
      for (int q = 1; q <= kAnswerCount; ++q) {
        answers[utf8FromCp437(trimmedLabel(questionLabel(*a.kind, q)))] =
            utf8FromCp437(a.answers[static_cast<std::size_t>(q - 1)]);
      }
      record["answers"] = std::move(answers);
    } else {
      record["answers"] = nullptr;
      record["unreadable"] = utf8FromCp437(a.problem);
    }
    record["state"] = std::string(shownState(a));
    record["note"] = noteOf(a);
    record["reviewer"] = reviewerOf(a);
    record["reviewed"] = reviewedOf(a);
    record["board"] = utf8FromCp437(a.folder->board);
    all.push_back(std::move(record));
  }
  // dump throws on text that is not valid UTF-8, so the CP437 strings have to be converted on
  // their way into the record. No applications give an empty array.
  return all.dump(2) + "\n";
}

std::string exportCsv(const std::vector<Application>& applications) {
  std::string out;
  std::vector<std::string> header = {"caller", "kind", "saved", "state", "note"};
  for (int q = 1; q <= kGeneralQuestionCount; ++q)
    header.emplace_back(trimmedLabel(generalLabel(q)));
  for (const char* label : kCsvSpecificLabels) header.emplace_back(label);
  header.emplace_back(utf8FromCp437(trimmedLabel(group().otherAffiliationsLabel)));
  // Scripts read the columns by place: later ones only ever come after the rest.
  for (const char* label :
       {"unreadable", "telnet", "folder", "file", "reviewer", "reviewed", "board"}) {
    header.emplace_back(label);
  }
  csvRow(out, header);
  for (const Application& a : applications) {
    std::vector<std::string> row = {utf8FromCp437(a.folder->caller), utf8FromCp437(kindName(a)),
                                    isoTime(a.version.seconds), std::string(shownState(a)),
                                    noteOf(a)};
    for (const std::string& answer : a.answers) {
      // An unreadable file still gets a blank cell for each answer; without them its later columns
      // would slide to the left under the wrong headings.
      row.push_back(a.readable() ? utf8FromCp437(answer) : std::string());
    }
    row.push_back(utf8FromCp437(a.problem));
    row.emplace_back(a.folder->telnet ? "true" : "false");
    row.push_back(utf8FromCp437(a.folder->name));
    row.push_back(utf8FromCp437(a.fileName));
    row.push_back(reviewerOf(a));
    row.push_back(reviewedOf(a));
    row.push_back(utf8FromCp437(a.folder->board));
    csvRow(out, row);
  }
  return out;
}

}  // namespace appgen

namespace appgen {

int exportInbox(const std::vector<std::string>& paths, bool json,
                const std::optional<std::string>& state) {
  std::string problem;
  std::optional<InboxContents> inbox = readInboxes(paths, problem);
  if (!inbox) {
    std::fprintf(stderr, "appgen: %s\n", problem.c_str());
    return 2;
  }
  // Counted before the filter, so the hint also covers files that the chosen state leaves out.
  std::size_t foreign = anotherGroupsCount(inbox->applications);
  std::vector<Application> chosen;
  for (Application& a : inbox->applications) {
    // The move empties the inbox's own entries, so from here on only `chosen` may be used.
    if (!state || shownState(a) == *state) chosen.push_back(std::move(a));
  }
  std::string text = json ? exportJson(chosen) : exportCsv(chosen);
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (foreign > 0) {
    std::fprintf(stderr, "appgen: %s\n", anotherGroupsHint(foreign).c_str());
  }
  // fwrite may only have filled the buffer, so a full disk can first show at the flush; both
  // results must be good for 0.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace appgen
