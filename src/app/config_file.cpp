#include "app/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "app/logo_check.h"
#include "console/model/cp437.h"
#include "console/runtime/small_file.h"
#include "screens/title.h"

namespace appgen {

namespace {

// How wide each text may be, as the screens have room for it.
constexpr std::size_t kTitleWidth = 48;          // row 2 of a form, from column 30
constexpr std::size_t kSectionHeaderWidth = 75;  // from column 3, inside the frame
constexpr std::size_t kVersionLineWidth = 80;
constexpr std::size_t kUploadLineWidth = 71;  // after the bar and a blank
constexpr std::size_t kFullNameWidth = 80;
constexpr std::size_t kBoardNameWidth = 30, kAreaCodeWidth = 3, kSysopWidth = 15;
constexpr std::size_t kMaxLogoFile = std::size_t{64} * 1024;

std::string typeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Code points of UTF-8 text that toml++ has already checked; anything it
// let through that is not UTF-8 is U+FFFD, which code page 437 lacks.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  while (!text.empty()) {
    Utf8Sequence sequence = decodeUtf8(text);
    bool good = sequence.kind == Utf8Sequence::Kind::CodePoint;
    points.push_back(good ? sequence.cp : U'\uFFFD');
    text.remove_prefix(std::max<std::size_t>(sequence.length, 1));
  }
  return points;
}

class Reader {
 public:
  Reader(const std::string& path, ConfigProblems& problems) : path_(path), problems_(problems) {}

  void add(const toml::source_region& where, std::string message) {
    problems_.push_back({path_, static_cast<int>(where.begin.line),
                         static_cast<int>(where.begin.column), std::move(message)});
  }

  // Every key of `table` must be one of `known`.
  void knownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                 const std::string& where) {
    for (const auto& [key, node] : table) {
      if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
      std::string_view nearest;
      std::size_t best = 4;
      for (std::string_view k : known) {
        std::size_t d = editDistance(key.str(), k);
        if (d < best) best = d, nearest = k;
      }
      add(key.source(),
          "unknown key '" + std::string(key.str()) + "' in " + where +
              (nearest.empty() ? "" : "; did you mean '" + std::string(nearest) + "'?"));
    }
  }

  // The table at `key`, or null (with a problem if it is something else).
  const toml::table* table(const toml::table& parent, std::string_view key) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
      add(node->source(),
          "'" + std::string(key) + "' must be a table, not " + typeName(node->type()));
      return nullptr;
    }
    return node->as_table();
  }

  // A text of code page 437 at `key`, into `out` if it is there and right.
  void text(const toml::table& table, std::string_view key, std::string& out,
            const std::function<std::string(std::size_t)>& widthProblem) {
    const toml::node* node = table.get(key);
    if (node != nullptr) text(*node, "'" + std::string(key) + "'", out, widthProblem);
  }

  void text(const toml::node& node, const std::string& name, std::string& out,
            const std::function<std::string(std::size_t)>& widthProblem) {
    const auto* value = node.as_string();
    if (value == nullptr) {
      add(node.source(), name + " must be a string, not " + typeName(node.type()));
      return;
    }
    std::string cp437;
    for (char32_t cp : codePoints(value->get())) {
      std::optional<std::uint8_t> byte = cp437FromUnicode(cp);
      if (!byte) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        add(node.source(), name + " holds " + code + ", which code page 437 lacks");
        return;
      }
      cp437 += static_cast<char>(*byte);
    }
    if (std::string problem = widthProblem(cp437.size()); !problem.empty()) {
      add(node.source(), problem);
      return;
    }
    out = cp437;
  }

  // An array at `key` of exactly `count` texts.
  void texts(const toml::table& table, std::string_view key, std::size_t count,
             const std::function<void(std::size_t, const toml::node&)>& each) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const toml::array* array = node->as_array();
    if (array == nullptr) {
      add(node->source(),
          "'" + std::string(key) + "' must be an array, not " + typeName(node->type()));
      return;
    }
    if (array->size() != count) {
      add(node->source(), "'" + std::string(key) + "' must hold exactly " + std::to_string(count) +
                              " questions; it holds " + std::to_string(array->size()));
      return;
    }
    for (std::size_t i = 0; i < count; ++i) each(i, *array->get(i));
  }

  // The tables of an array of tables at `key`, checked to be tables.
  std::vector<const toml::table*> tables(const toml::table& parent, std::string_view key,
                                         const toml::node** where) {
    std::vector<const toml::table*> found;
    const toml::node* node = parent.get(key);
    *where = node;
    if (node == nullptr) return found;
    const toml::array* array = node->as_array();
    if (array == nullptr) {
      add(node->source(), "'" + std::string(key) + "' must be an array of tables ([[" +
                              std::string(key) + "]]), not " + typeName(node->type()));
      return found;
    }
    for (const toml::node& item : *array) {
      if (const toml::table* t = item.as_table()) {
        found.push_back(t);
      } else {
        add(item.source(),
            "each of '" + std::string(key) + "' must be a table, not " + typeName(item.type()));
      }
    }
    return found;
  }

 private:
  const std::string& path_;
  ConfigProblems& problems_;
};

std::function<std::string(std::size_t)> atMost(const std::string& what, std::size_t most) {
  return [what, most](std::size_t size) {
    if (size <= most) return std::string();
    return what + " fits in " + std::to_string(most) + " characters; this one has " +
           std::to_string(size);
  };
}

std::function<std::string(std::size_t)> question() {
  return [](std::size_t size) {
    if (size >= 1 && size <= kQuestionWidth) return std::string();
    return "a question fits its " + std::to_string(kQuestionWidth) + " characters; this one has " +
           std::to_string(size);
  };
}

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

// toml++ 3.3 (Debian 12's) reaches an "unreachable" branch, undefined
// behaviour, when it asks whether certain non-ASCII characters are blanks:
// outside strings and comments, and after a line-ending backslash in a
// multi-line string (its issues 190 and 295). TOML allows no such character
// outside strings and comments anyway, so such a text is refused here, with
// its place, before the library sees it.
bool safeForTheTomlLibrary(std::string_view text, const std::string& path,
                           ConfigProblems& problems) {
  int line = 1, column = 1;
  std::size_t i = 0;
  auto advance = [&](std::size_t n) {
    for (std::size_t k = 0; k < n && i < text.size(); ++k, ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
  };
  auto refuse = [&](const char* what) {
    problems.push_back({path, line, column, what});
    return false;
  };
  // A quote opens a string only where one may stand: first on its line, or
  // after = [ , { or a dot; elsewhere it is part of a wrong token, which the
  // library reads on to its end.
  char before = '\n';  // the last character that was not a blank
  while (i < text.size()) {
    char c = text[i];
    bool stringMayStart = std::strchr("\n=[,{.", before) != nullptr;
    if (c != ' ' && c != '\t' && c != '\r') before = c;
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance(1);
    } else if ((c == '"' || c == '\'') && stringMayStart) {
      bool multi = text.substr(i, 3) == std::string(3, c);
      bool basic = c == '"';
      advance(multi ? 3 : 1);
      while (i < text.size()) {
        if (multi ? text.substr(i, 3) == std::string(3, c) : text[i] == c) {
          advance(multi ? 3 : 1);
          before = c;
          break;
        }
        if (!multi && text[i] == '\n') break;  // the library says what is wrong
        if (basic && text[i] == '\\') {
          advance(1);
          std::size_t j = i;
          while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
          if (multi && j < text.size() && text[j] == '\n') {
            // A line-ending backslash: blanks and line ends are trimmed.
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) {
              ++j;
            }
            advance(j - i);
            if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
              return refuse(
                  "a non-ASCII character right after a line-ending backslash, which the "
                  "TOML library cannot read: put it on the backslash's line");
            }
            continue;
          }
        }
        advance(1);
      }
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return refuse("a non-ASCII character outside a string or comment");
    } else {
      advance(1);
    }
  }
  return true;
}

}  // namespace

std::optional<Group> parseGroupConfig(std::string_view text, const std::string& path,
                                      const std::string& folder, ConfigProblems& problems) {
  std::size_t before = problems.size();
  if (!safeForTheTomlLibrary(text, path, problems)) return std::nullopt;
  toml::table root;
  try {
    root = toml::parse(text, std::string_view(path));
  } catch (const toml::parse_error& error) {
    problems.push_back({path, static_cast<int>(error.source().begin.line),
                        static_cast<int>(error.source().begin.column),
                        std::string(error.description())});
    return std::nullopt;
  }
  Reader r(path, problems);
  Group g = builtInGroup();
  r.knownKeys(root, {"group", "questions", "kinds", "boards"}, "the file");

  if (const toml::table* t = r.table(root, "group")) {
    r.knownKeys(*t, {"initials", "name", "version_line", "logo", "upload_line"}, "[group]");
    r.text(*t, "initials", g.initials, [](std::size_t size) {
      if (size >= 1 && size <= kMaxInitials) return std::string();
      return "'initials' has 1 to 8 characters; this one has " + std::to_string(size);
    });
    r.text(*t, "name", g.fullName, atMost("'name'", kFullNameWidth));
    r.text(*t, "version_line", g.versionLine, atMost("the version line", kVersionLineWidth));
    r.text(*t, "upload_line", g.uploadLine, atMost("the upload line", kUploadLineWidth));
    if (const toml::node* logo = t->get("logo")) {
      std::string name;
      r.text(*logo, "'logo'", name, [](std::size_t size) {
        return size == 0 ? std::string("'logo' names a file") : std::string();
      });
      if (!name.empty()) {
        std::string file = name.front() == '/' ? name : folder + "/" + name, art, why;
        if (!readWhole(file, kMaxLogoFile, art, why)) {
          r.add(logo->source(), "cannot read the logo " + name + ": " + why);
        } else {
          std::vector<std::string> lines = checkedLogo(art, file, problems);
          if (!lines.empty()) g.logoLines = std::move(lines);
        }
      }
    }
  }

  if (const toml::table* t = r.table(root, "questions")) {
    r.knownKeys(*t, {"general", "other_affiliations"}, "[questions]");
    r.texts(*t, "general", kGeneralQuestionCount, [&](std::size_t i, const toml::node& node) {
      std::string text;
      r.text(node, "a general question", text, question());
      if (!text.empty()) g.generalLabels[i] = questionLabelFor(text);
    });
    std::string other;
    r.text(*t, "other_affiliations", other, question());
    if (!other.empty()) g.otherAffiliationsLabel = questionLabelFor(other);
  }

  const toml::node* kindsNode = nullptr;
  std::vector<const toml::table*> kinds = r.tables(root, "kinds", &kindsNode);
  if (kindsNode != nullptr && kindsNode->is_array()) {
    std::size_t count = kindsNode->as_array()->size();
    if (count < 1 || count > static_cast<std::size_t>(kMaxKinds)) {
      r.add(kindsNode->source(),
            "there must be 1 to 5 kinds ([[kinds]]); there are " + std::to_string(count));
    } else {
      std::vector<KindTexts> chosen;
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        const toml::table& t = *kinds[i];
        KindTexts k = builtInGroup().kinds[i];
        r.knownKeys(t, {"menu_label", "title", "section_header", "questions", "file"}, "[[kinds]]");
        r.text(t, "menu_label", k.menuLabel, [](std::size_t size) {
          if (size == kMenuLabelWidth) return std::string();
          return "a menu label has exactly 19 characters, blanks included; this one has " +
                 std::to_string(size);
        });
        r.text(t, "title", k.title, atMost("a form's title", kTitleWidth));
        r.text(t, "section_header", k.sectionHeader,
               atMost("a section header", kSectionHeaderWidth));
        r.texts(t, "questions", 2, [&](std::size_t q, const toml::node& node) {
          std::string text;
          r.text(node, "a kind's question", text, question());
          if (!text.empty()) k.specificLabels[q] = questionLabelFor(text);
        });
        if (const toml::node* file = t.get("file")) {
          std::string name;
          r.text(*file, "'file'", name, [](std::size_t) { return std::string(); });
          if (!name.empty() && !plainFileName(name)) {
            r.add(file->source(), "'" + name +
                                      "' is not a plain 8.3 file name (up to 8 letters, "
                                      "digits, '_' or '-', then a dot and up to 3 more)");
          } else if (!name.empty() && lower(name) == lower(std::string(kLogoFileName))) {
            r.add(file->source(), "'" + name + "' is the logo's own temporary file");
          } else if (!name.empty()) {
            k.fileName = name;
          }
        }
        for (std::size_t j = 0; j < chosen.size(); ++j) {
          if (lower(chosen[j].fileName) == lower(k.fileName)) {
            const toml::node* file = t.get("file");
            r.add(file != nullptr ? file->source() : t.source(),
                  "'" + k.fileName + "' is already the file of kind " + std::to_string(j + 1));
          }
        }
        chosen.push_back(std::move(k));
      }
      g.kinds = std::move(chosen);
    }
  }

  const toml::node* boardsNode = nullptr;
  std::vector<const toml::table*> boards = r.tables(root, "boards", &boardsNode);
  if (boardsNode != nullptr && boardsNode->is_array()) {
    std::size_t count = boardsNode->as_array()->size();
    if (count != static_cast<std::size_t>(kBoardCount)) {
      r.add(boardsNode->source(),
            "there must be exactly 10 boards ([[boards]]: the board list "
            "has ten rows); there are " +
                std::to_string(count));
    } else {
      for (std::size_t i = 0; i < boards.size(); ++i) {
        const toml::table& t = *boards[i];
        Board& b = g.boards[i];
        r.knownKeys(t, {"name", "area_code", "sysop"}, "[[boards]]");
        r.text(t, "name", b.name, atMost("a board's name", kBoardNameWidth));
        r.text(t, "area_code", b.areaCode, atMost("a board's area code", kAreaCodeWidth));
        r.text(t, "sysop", b.sysop, atMost("a board's sysop", kSysopWidth));
      }
    }
  }
  if (problems.size() != before) return std::nullopt;
  return g;
}

std::optional<Group> readGroupConfig(const std::string& path, ConfigProblems& problems) {
  std::string text, why;
  if (!readWhole(path, std::size_t{1} << 20, text, why)) {
    problems.push_back({path, 0, 0, "cannot read it: " + why});
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return parseGroupConfig(text, path, folder, problems);
}

std::string problemLine(const ConfigProblem& problem) {
  if (problem.line == 0) return problem.file + ": " + problem.message;
  return problem.file + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) +
         ": " + problem.message;
}

}  // namespace appgen
