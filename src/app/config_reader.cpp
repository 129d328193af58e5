/*
 * Reads typed values out of parsed TOML and reports what does not fit, with its place in the file.
 * Wrong values go straight to the problem list, while missing keys wait in a list of their own
 * until addLeftOut puts them at the end. Text is converted from UTF-8 to code page 437 before its
 * length is checked. A value that fails leaves the caller's variable as it was, so callers can
 * fill it with a default first and carry on after a problem.
 */
#include "app/config_reader.h"

#include <algorithm>
#include <cstdio>

#include "app/toml_source.h"
#include "console/model/cp437.h"

namespace appgen {

namespace {

// The article is part of the name, as the result ends a sentence: "must be a string, not an
// integer".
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

// The number of single-character insertions, deletions and replacements that turn `a` into `b`.
// One row is enough: after round i, row[j] is the distance from the first i characters of `a` to
// the first j of `b`. Two swapped letters cost 2, so "titel" is 2 away from "title".
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // diagonal.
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
    // A bad sequence still gives one entry, so an index into the result goes on counting
    // characters; the search for a character's place relies on that.
    points.push_back(good ? sequence.cp : U'\uFFFD');
    // At least one byte is dropped each time, so the loop ends even if the decoder reports a
    // length of 0.
    text.remove_prefix(std::max<std::size_t>(sequence.length, 1));
  }
  return points;
}

}  // namespace

void ConfigReader::add(const toml::source_region& where, std::string message) {
  problems_.push_back({path_, static_cast<int>(where.begin.line),
                       static_cast<int>(where.begin.column), std::move(message)});
}

void ConfigReader::knownKeys(const toml::table& table,
                             std::initializer_list<std::string_view> known,
                             const std::string& where) {
  for (const auto& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
    std::string_view nearest;
    // Only a key at distance 3 or less is suggested; beyond that the message offers none. Of two
    // equally near keys the first in the list wins, as the comparison is strict.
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

const toml::table* ConfigReader::table(const toml::table& parent, std::string_view key) {
  const toml::node* node = parent.get(key);
  // A missing table is no problem here; requiredPart tells it for the tables that must be there.
  if (node == nullptr) return nullptr;
  if (!node->is_table()) {
    add(node->source(),
        "'" + std::string(key) + "' must be a table, not " + typeName(node->type()));
    return nullptr;
  }
  return node->as_table();
}

void ConfigReader::text(const toml::table& table, GroupText text, std::string& out) {
  std::string_view key = textLimit(text).key;
  const toml::node* node = table.get(key);
  if (node != nullptr) this->text(*node, "'" + std::string(key) + "'", text, out);
}

void ConfigReader::text(const toml::node& node, const std::string& name, GroupText text,
                        std::string& out) {
  // The size given to the check is in code page 437 bytes, one for each character: "é" counts
  // once, though it takes two bytes in UTF-8.
  this->text(node, name, out, [text](std::size_t size) { return limitProblem(text, size); });
}

// The other two forms end here. `check` returns the problem's text, or an empty string if the size
// will do. `out` is written only at the very end, after every test has passed, and only the first
// character that cannot be converted is told.
void ConfigReader::text(const toml::node& node, const std::string& name, std::string& out,
                        const std::function<std::string(std::size_t)>& check) {
  const auto* value = node.as_string();
  if (value == nullptr) {
    add(node.source(), name + " must be a string, not " + typeName(node.type()));
    return;
  }
  std::string cp437;
  std::vector<char32_t> points = codePoints(value->get());
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::optional<std::uint8_t> byte = cp437FromUnicode(points[i]);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(points[i]));
      // At the character itself, where it can be found in the file.
      const toml::source_position& begin = node.source().begin;
      // The node knows only where its string begins. The character is found again in the source
      // text by its index, and if that fails the string's start is used.
      std::optional<TextPlace> at =
          placeInString(text_, {static_cast<int>(begin.line), static_cast<int>(begin.column)}, i);
      problems_.push_back({path_, at ? at->line : static_cast<int>(begin.line),
                           at ? at->column : static_cast<int>(begin.column),
                           name + " holds " + code + ", which code page 437 lacks"});
      return;
    }
    cp437 += static_cast<char>(*byte);
  }
  if (std::string problem = check(cp437.size()); !problem.empty()) {
    add(node.source(), problem);
    return;
  }
  out = cp437;
}

// `each` is called for all `count` entries or for none, so callers may use the index on arrays of
// that size. The entries' types are not checked here; that is left to the callback.
void ConfigReader::questions(const toml::table& table, std::string_view key, std::size_t count,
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

void ConfigReader::required(
    const toml::table& table,
    std::initializer_list<std::pair<std::string_view, std::string_view>> keys,
    const std::string& where) {
  for (const auto& [key, what] : keys) {
    // Only the key's presence counts. One with a wrong value is told where it is read, and so is
    // not also called missing.
    if (table.contains(key)) continue;
    leftOut_.push_back(
        {path_, static_cast<int>(table.source().begin.line),
         static_cast<int>(table.source().begin.column),
         where + " leaves out '" + std::string(key) + "' (" + std::string(what) + "): add it"});
  }
}

void ConfigReader::requiredPart(const toml::table& root, std::string_view key,
                                const std::string& what) {
  if (root.contains(key)) return;
  // A part that is not there has no place of its own, so the problem points at the start of the
  // file.
  leftOut_.push_back({path_, 1, 1, "the file leaves out " + what + ": add it"});
}

void ConfigReader::addLeftOut() {
  problems_.insert(problems_.end(), leftOut_.begin(), leftOut_.end());
  // Emptied so that a second call would not add the same omissions again.
  leftOut_.clear();
}

std::vector<const toml::table*> ConfigReader::tables(const toml::table& parent,
                                                     std::string_view key,
                                                     const toml::node** where) {
  // May be shorter than the array, since entries that are not tables are reported and skipped. A
  // caller that needs the number written in the file must take it from the array in `where`, which
  // also tells a missing key (null) from an empty array.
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

}  // namespace appgen
