/*
 * Turns a group's TOML file into a Group, or into a list of problems with their places.
 * readGroupConfig loads the text and hands it to parseGroupConfig, which starts from the built-in
 * group and lets GroupParts overwrite it section by section with what ConfigReader accepts. A
 * wrong value does not stop the work: it goes into the shared problem list and reading continues,
 * so one run can tell several mistakes. A file that cannot be read or parsed ends the run at once.
 * The group is handed out only if the list did not grow. The questions must be read before the
 * kinds, whose check for repeated labels uses them.
 */
#include "app/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/config_reader.h"
#include "app/logo_check.h"
#include "app/saved_text.h"
#include "app/toml_guard.h"
#include "app/toml_source.h"
#include "console/runtime/small_file.h"
#include "screens/title.h"

namespace appgen {

namespace {

// Sizes in bytes: 1 MiB for the configuration, 64 KiB for the logo. Both are passed to readWhole
// as the most it may read.
constexpr std::size_t kMaxConfigFile = std::size_t{1} << 20;
constexpr std::size_t kMaxLogoFile = std::size_t{64} * 1024;

// The name is cut at its first dot, so a second dot lands in the extension and fails there:
// "KIND1.TXT" passes, "A.B.C" does not. With no dot the whole name is the base. A dot with nothing
// after it ("KIND.") and a name that starts with a dot are both refused. Slashes and spaces are
// not plain characters, so the name cannot hold a path.
bool plainFileName(std::string_view name) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  };
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && std::all_of(base.begin(), base.end(), plain) &&
         (dot == std::string_view::npos ||
          (!extension.empty() && extension.size() <= 3 &&
           std::all_of(extension.begin(), extension.end(), plain)));
}

// For comparing file names without regard to case. The cast to unsigned char matters: std::tolower
// is undefined for a negative char, which a byte above 127 can be.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The whole of a small file, never through a link; false with the reason.
bool readWhole(const std::string& path, std::size_t most, std::string& text, std::string& why) {
  struct stat st {};
  if (readSmallFileAt(AT_FDCWD, path, most, text, st, why)) return true;
  if (why.empty()) why = std::strerror(ENOENT);  // the one failure it leaves unsaid
  return false;
}

// One part of the file at a time, each into the group being made.
class GroupParts {
 public:
  // The reader, the problem list, the logo reader and the group are all held by reference, so they
  // must outlive this object. The methods write straight into the group, which may be half changed
  // when a problem turns up; the caller then discards it.
  GroupParts(ConfigReader& reader, ConfigProblems& problems, const LogoReader& readLogo, Group& g)
      : r_(reader), problems_(problems), readLogo_(readLogo), g_(g) {}

  void group(const toml::table& t) {
    r_.knownKeys(t, {"initials", "name", "version_line", "logo", "upload_line"}, "[group]");
    r_.text(t, GroupText::Initials, g_.initials);
    r_.text(t, GroupText::Name, g_.fullName);
    r_.text(t, GroupText::VersionLine, g_.versionLine);
    r_.text(t, GroupText::UploadLine, g_.uploadLine);
    // The method needs `this->` here because the local node of the same name hides it.
    if (const toml::node* logo = t.get("logo")) this->logo(*logo);
    r_.required(t,
                {{"initials", "the group's initials, up to 8"},
                 {"name", "the group's name"},
                 {"logo", "the logo's file, beside this one"},
                 {"upload_line", "the line above the boards"}},
                "[group]");
  }

  void questions(const toml::table& t) {
    r_.knownKeys(t, {"general", "other_affiliations"}, "[questions]");
    // The callback runs only when the array holds exactly the right number of entries, so `i`
    // always fits the label array. An entry that is refused leaves `text` empty and the built-in
    // label in place. Its position is kept either way, for distinctQuestions to point at.
    r_.questions(t, "general", kGeneralQuestionCount, [&](std::size_t i, const toml::node& node) {
      std::string text;
      r_.text(node, "a general question", GroupText::Question, text);
      if (!text.empty()) g_.generalLabels[i] = questionLabelFor(text);
      generalAt_[i] = node.source();
    });
    if (const toml::node* node = t.get("other_affiliations")) {
      std::string other;
      r_.text(*node, "'other_affiliations'", GroupText::Question, other);
      if (!other.empty()) g_.otherAffiliationsLabel = questionLabelFor(other);
      otherAt_ = node->source();
    }
  }

  // Nothing here is passed to required(), so a verdict text that is left out keeps the built-in
  // wording without a problem being told.
  void verdicts(const toml::table& t) {
    r_.knownKeys(t, {"title", "intro", "accepted", "declined", "held"}, "[verdicts]");
    VerdictTexts& v = g_.verdicts;
    r_.text(t, GroupText::ToldTitle, v.title);
    r_.text(t, GroupText::ToldIntro, v.intro);
    r_.text(t, GroupText::ToldAccepted, v.accepted);
    r_.text(t, GroupText::ToldDeclined, v.declined);
    r_.text(t, GroupText::ToldHeld, v.held);
  }

  // The count comes from the array itself, not from `kinds`, which lacks the entries that were not
  // tables. With a count out of range no kind is looked at, which also keeps the index into the
  // built-in kinds below kMaxKinds.
  void kinds(const toml::node& array, const std::vector<const toml::table*>& kinds) {
    std::size_t count = array.as_array()->size();
    if (count < static_cast<std::size_t>(kMinKinds) ||
        count > static_cast<std::size_t>(kMaxKinds)) {
      r_.add(array.source(), "there must be " + std::to_string(kMinKinds) + " to " +
                                 std::to_string(kMaxKinds) + " kinds ([[kinds]]); there are " +
                                 std::to_string(count));
      return;
    }
    std::vector<KindTexts> chosen;
    // Each kind is given the ones already made, so that it can compare its file name with theirs.
    // The calls must run in order, since each also adds one entry to specificAt_.
    for (std::size_t i = 0; i < kinds.size(); ++i) chosen.push_back(kind(*kinds[i], i, chosen));
    // The list is replaced as a whole: a file with two kinds gives a group with two, and no
    // built-in kind is left behind them. distinctQuestions reads g_.kinds, so it can only run
    // after this.
    g_.kinds = std::move(chosen);
    for (std::size_t i = 0; i < kinds.size(); ++i) distinctQuestions(i, *kinds[i]);
  }

  // The number of boards is fixed, so a wrong count is told once and no row is read. Past that
  // check `boards` is at most kBoardCount long, and the index into g_.boards stays in range.
  void boards(const toml::node& array, const std::vector<const toml::table*>& boards) {
    std::size_t count = array.as_array()->size();
    if (count != static_cast<std::size_t>(kBoardCount)) {
      r_.add(array.source(), "there must be exactly " + std::to_string(kBoardCount) +
                                 " boards ([[boards]]: the board list has " +
                                 std::string(countWord(kBoardCount)) + " rows); there are " +
                                 std::to_string(count));
      return;
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
      const toml::table& t = *boards[i];
      Board& b = g_.boards[i];
      r_.knownKeys(t, {"name", "area_code", "sysop"}, "[[boards]]");
      r_.text(t, GroupText::BoardName, b.name);
      r_.text(t, GroupText::AreaCode, b.areaCode);
      r_.text(t, GroupText::Sysop, b.sysop);
      r_.required(
          t, {{"name", "the board's name"}, {"area_code", "its area code"}, {"sysop", "its sysop"}},
          "[[boards]] " + std::to_string(i + 1));
    }
  }

 private:
  // An empty name is a problem of its own, told by the check given here. A name still empty after
  // that means a problem has been added already, and the file is not looked for; logoBeside relies
  // on this, as it looks at the name's first character.
  void logo(const toml::node& node) {
    std::string name;
    r_.text(node, "'logo'", name, [](std::size_t size) {
      return size == 0 ? std::string("'logo' names a file") : std::string();
    });
    if (name.empty()) return;
    std::string art, file, why;
    if (!readLogo_(name, art, file, why)) {
      // `file` is the full name that the reader tried, so the message shows where it looked.
      // "beside this file" is added only for a relative name.
      r_.add(node.source(), "cannot read the logo at " + file +
                                (name.front() == '/' ? "" : ", beside this file") + ": " + why);
      return;
    }
    // checkedLogo puts what it finds wrong into the same problem list. If it gives no lines, the
    // built-in logo stays.
    std::vector<std::string> lines = checkedLogo(art, file, problems_);
    if (!lines.empty()) g_.logoLines = std::move(lines);
  }

  // The kind in place `i`, given those before it; what it leaves out is the
  // built-in kind's in that place.
  KindTexts kind(const toml::table& t, std::size_t i, const std::vector<KindTexts>& before) {
    KindTexts k = builtInGroup().kinds[i];
    r_.knownKeys(t, {"menu_label", "title", "section_header", "questions", "file"}, "[[kinds]]");
    r_.text(t, GroupText::MenuLabel, k.menuLabel);
    r_.text(t, GroupText::Title, k.title);
    r_.text(t, GroupText::SectionHeader, k.sectionHeader);
    // One entry for each kind, made even if the kind has no questions, so that specificAt_[i]
    // belongs to g_.kinds[i].
    specificAt_.emplace_back();
    r_.questions(t, "questions", kKindQuestionCount, [&](std::size_t q, const toml::node& node) {
      std::string text;
      r_.text(node, "a kind's question", GroupText::Question, text);
      if (!text.empty()) k.specificLabels[q] = questionLabelFor(text);
      specificAt_.back()[q] = node.source();
    });
    const toml::node* file = t.get("file");
    if (file != nullptr) {
      std::string name;
      // No limit is given here, because the 8.3 test below covers the length with a message of its
      // own.
      r_.text(*file, "'file'", name, [](std::size_t) { return std::string(); });
      if (!name.empty() && !plainFileName(name)) {
        r_.add(file->source(), "'" + name +
                                   "' is not a plain 8.3 file name (up to 8 letters, "
                                   "digits, '_' or '-', then a dot and up to 3 more)");
      } else if (!name.empty() && lower(name) == lower(std::string(kLogoFileName))) {
        r_.add(file->source(), "'" + name + "' is the logo's own temporary file");
      } else if (!name.empty()) {
        k.fileName = name;
      }
    }
    // The built-in file name takes part too: a kind that leaves out 'file' can still clash with an
    // earlier one, and the problem is then placed at the kind's table. Case is ignored, so
    // "FORM.TXT" and "form.txt" count as the same file.
    for (std::size_t j = 0; j < before.size(); ++j) {
      if (lower(before[j].fileName) == lower(k.fileName)) {
        r_.add(file != nullptr ? file->source() : t.source(),
               "'" + k.fileName + "' is already the file of kind " + std::to_string(j + 1));
      }
    }
    r_.required(t,
                {{"menu_label", "its menu label"},
                 {"title", "its form's title"},
                 {"section_header", "its form's section header"},
                 {"questions", "its two questions"},
                 {"file", "its file's name"}},
                "[[kinds]] " + std::to_string(i + 1));
    return k;
  }

  // No two questions of kind `i`'s form share a label once trimmed: the
  // export keys the answers by label. The general questions and the third
  // are every form's, told once, with the first kind.
  void distinctQuestions(std::size_t i, const toml::table& kindTable) {
    struct Asked {
      std::string text;
      const std::optional<toml::source_region>* at;
      bool own;  // the kind's own question
    };
    // Labels are compared as they stand in the finished group, so a question from the file is also
    // checked against built-in ones it did not replace.
    const KindTexts& k = g_.kinds[i];
    // Kept in this order because the message numbers questions by their place in the list: general
    // ones first, then the kind's own, then the one on other affiliations. The pointers into
    // specificAt_ stay good, since it no longer grows once the kinds are made.
    std::vector<Asked> asked;
    for (std::size_t q = 0; q < g_.generalLabels.size(); ++q)
      asked.push_back({trimmed(g_.generalLabels[q]), &generalAt_[q], false});
    for (std::size_t q = 0; q < k.specificLabels.size(); ++q)
      asked.push_back({trimmed(k.specificLabels[q]), &specificAt_[i][q], true});
    asked.push_back({trimmed(g_.otherAffiliationsLabel), &otherAt_, false});
    // Each question is compared with those before it and told at most once, against the first
    // match. If questions 1, 2 and 3 are all alike, 2 and 3 are each reported as already being
    // question 1.
    for (std::size_t b = 1; b < asked.size(); ++b) {
      for (std::size_t a = 0; a < b; ++a) {
        if (asked[a].text != asked[b].text) continue;
        if (!asked[a].own && !asked[b].own && i > 0) break;  // told with the first kind
        // The later question's place is preferred. If that one is built-in, the earlier one's is
        // used, and if neither came from the file, the kind's table stands in.
        const std::optional<toml::source_region>& at =
            asked[b].at->has_value() ? *asked[b].at : *asked[a].at;
        r_.add(at.has_value() ? *at : kindTable.source(),
               "the question '" + asked[b].text + "' is already question " + std::to_string(a + 1) +
                   " of kind " + std::to_string(i + 1) +
                   "'s form; each question needs a label of its own, or the export keeps "
                   "only one of their answers");
        break;
      }
    }
  }

  // Leading spaces are taken off here, after questionText has had the label, so that two labels
  // differing only in those spaces count as the same.
  static std::string trimmed(std::string_view label) {
    std::string_view text = questionText(label);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
  }

  ConfigReader& r_;
  ConfigProblems& problems_;
  const LogoReader& readLogo_;
  Group& g_;
  // Where each question was given in the file, if it was.
  std::array<std::optional<toml::source_region>, kGeneralQuestionCount> generalAt_;
  // Empty when the file does not give the question; distinctQuestions then looks for another place
  // to point at.
  std::optional<toml::source_region> otherAt_;
  std::vector<std::array<std::optional<toml::source_region>, kKindQuestionCount>> specificAt_;
};

// The library's own words, but for a string left open: it says a line end
// (or the file's end) is a control character it may not hold. That is said
// in plain words, at the string's start.
ConfigProblem parseProblem(std::string_view text, const std::string& path,
                           const toml::parse_error& error) {
  TextPlace at{static_cast<int>(error.source().begin.line),
               static_cast<int>(error.source().begin.column)};
  // The library's wording is the only sign of what went wrong, so this test depends on its exact
  // phrases. If they change, the problem is still told, in the library's own words.
  std::string_view said = error.description();
  bool lineEnd = said.find("control characters other than TAB") != std::string_view::npos ||
                 said.find("encountered end-of-file") != std::string_view::npos;
  if (said.find("string") != std::string_view::npos && lineEnd && lineEndsAt(text, at)) {
    if (std::optional<OpenString> open = openStringBefore(text, at)) {
      char quote = open->quote;
      // The std::string at the front makes every `+` append. The quote is a single char, so three
      // in a row give the triple quote of a many-line string.
      return {path, open->begin.line, open->begin.column,
              std::string("this string is not closed: end it with ") + quote +
                  " on this line (or write a text of many lines between " + quote + quote + quote +
                  " and " + quote + quote + quote + ")"};
    }
  }
  return {path, at.line, at.column, std::string(said)};
}

}  // namespace

LogoReader logoBeside(const std::string& folder) {
  // The folder is captured by copy, so the reader can be kept after the caller's string is gone.
  return [folder](const std::string& name, std::string& art, std::string& file, std::string& why) {
    file = name.front() == '/' ? name : folder + "/" + name;
    return readWhole(file, kMaxLogoFile, art, why);
  };
}

std::optional<Group> parseGroupConfig(std::string_view text, const std::string& path,
                                      const LogoReader& readLogo, ConfigProblems& problems) {
  // The caller's list may already hold problems, so success is judged by whether it grew, not by
  // whether it is empty.
  std::size_t before = problems.size();
  // Everything below uses this shortened text, the parser and the reader alike, so the positions
  // from one fit the other.
  text = withoutByteOrderMark(text);
  // This has to come before toml::parse: text that fails here never reaches the library.
  if (!safeForTheTomlLibrary(text, path, problems)) return std::nullopt;
  toml::table root;
  try {
    root = toml::parse(text, std::string_view(path));
  } catch (const toml::parse_error& error) {
    // The library throws at the first syntax error and gives no table, so this is the only problem
    // told from the parse.
    problems.push_back(parseProblem(text, path, error));
    return std::nullopt;
  }
  ConfigReader r(path, problems, text);
  Group g = builtInGroup();
  GroupParts parts(r, problems, readLogo, g);
  r.knownKeys(root, {"group", "questions", "kinds", "boards", "verdicts"}, "the file");
  if (const toml::table* t = r.table(root, "group")) parts.group(*t);
  if (const toml::table* t = r.table(root, "questions")) parts.questions(*t);
  if (const toml::table* t = r.table(root, "verdicts")) parts.verdicts(*t);
  // Set anew by each call of tables(), to null if the key is missing. The test for an array is
  // needed because kinds() and boards() use as_array() without checking it; any other type has
  // been reported by then.
  const toml::node* array = nullptr;
  std::vector<const toml::table*> kinds = r.tables(root, "kinds", &array);
  if (array != nullptr && array->is_array()) parts.kinds(*array, kinds);
  std::vector<const toml::table*> boards = r.tables(root, "boards", &array);
  if (array != nullptr && array->is_array()) parts.boards(*array, boards);
  r.requiredPart(root, "group", "[group], with initials, name, logo and upload_line");
  r.requiredPart(root, "kinds",
                 "[[kinds]], one to five, each with menu_label, title, section_header, "
                 "questions and file");
  r.requiredPart(root, "boards", "[[boards]], the ten, each with name, area_code and sysop");
  // Adds the omissions held back so far, so they follow the wrong values in the list. It must run
  // before the size is compared, or a file whose only fault is a missing key would be accepted.
  r.addLeftOut();
  if (problems.size() != before) return std::nullopt;
  return g;
}

std::optional<Group> readGroupConfig(const std::string& path, ConfigProblems& problems) {
  std::string text, why;
  if (!readWhole(path, kMaxConfigFile, text, why)) {
    problems.push_back({path, 0, 0, "cannot read it: " + why});
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  // "conf/group.toml" gives "conf", a bare "group.toml" gives ".", and "/group.toml" gives "/",
  // where cutting at the slash would leave an empty name.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return parseGroupConfig(text, path, logoBeside(folder), problems);
}

std::string problemLine(const ConfigProblem& problem) {
  if (problem.line == 0) return problem.file + ": " + problem.message;
  return problem.file + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) +
         ": " + problem.message;
}

}  // namespace appgen
