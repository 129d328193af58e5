// The checks every part of a configuration shares: each value of the TOML
// tree read as what it must be, or a problem at its place; keys that are
// not known, with a hint for a mistyped one; texts taken into code page 437
// and held to their limits.
#pragma once

#include <toml++/toml.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_problem.h"
#include "screens/group_limits.h"

namespace appgen {

class ConfigReader {
 public:
  // `text` is the file's, for the places of what is inside its strings.
  ConfigReader(const std::string& path, ConfigProblems& problems, std::string_view text)
      : path_(path), problems_(problems), text_(text) {}

  void add(const toml::source_region& where, std::string message);

  // Every key of `table` must be one of `known`.
  void knownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                 const std::string& where);

  // The table at `key`, or null (with a problem if it is something else).
  const toml::table* table(const toml::table& parent, std::string_view key);

  // The text at the key of `text`, into `out` if it is there, in code page
  // 437 and within its limit.
  void text(const toml::table& table, GroupText text, std::string& out);
  // The text of `node`, called `name` in a problem, held to the limit of `text`.
  void text(const toml::node& node, const std::string& name, GroupText text, std::string& out);
  // The text of `node` with a check of its own: `check` gives the problem
  // with a text of that many characters, or "".
  void text(const toml::node& node, const std::string& name, std::string& out,
            const std::function<std::string(std::size_t)>& check);

  // An array at `key` of exactly `count` questions, each given to `each`.
  void questions(const toml::table& table, std::string_view key, std::size_t count,
                 const std::function<void(std::size_t, const toml::node&)>& each);

  // Each of `keys` (a key and what it holds) that `table` leaves out, as a
  // problem at the table naming the key to add; told after all the others.
  void required(const toml::table& table,
                std::initializer_list<std::pair<std::string_view, std::string_view>> keys,
                const std::string& where);
  // A part of the file, missing: told the same way, at the file's start.
  void requiredPart(const toml::table& root, std::string_view key, const std::string& what);
  // The problems of what is left out, after all the others.
  void addLeftOut();

  // The tables of an array of tables at `key`, checked to be tables; the
  // array itself, if there is one, in `where`.
  std::vector<const toml::table*> tables(const toml::table& parent, std::string_view key,
                                         const toml::node** where);

 private:
  const std::string& path_;
  ConfigProblems& problems_;
  std::string_view text_;
  ConfigProblems leftOut_;
};

}  // namespace appgen
