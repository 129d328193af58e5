#include "screens/group_limits.h"

namespace appgen {

std::string limitProblem(GroupText text, std::size_t size) {
  const TextLimit& limit = textLimit(text);
  if (size >= limit.least && size <= limit.most) return {};
  std::string rule = std::string(limit.noun);
  if (limit.least == limit.most) {
    rule += " has exactly " + std::to_string(limit.most) + " characters, blanks included";
  } else if (limit.least > 0) {
    rule +=
        " has " + std::to_string(limit.least) + " to " + std::to_string(limit.most) + " characters";
  } else {
    rule += " fits in " + std::to_string(limit.most) + " characters";
  }
  return rule + "; this one has " + std::to_string(size);
}

std::string limitComment(GroupText text) {
  const TextLimit& limit = textLimit(text);
  std::string most = std::to_string(limit.most);
  if (limit.least == limit.most) return "exactly " + most + " characters, blanks included";
  if (limit.least > 0) {
    std::string range = std::to_string(limit.least) + " to " + most + " characters";
    return limit.shows.empty() ? range : range + ": " + std::string(limit.shows);
  }
  return limit.shows.empty() ? "up to " + most : std::string(limit.shows) + ", up to " + most;
}

std::string_view countWord(int count) {
  static constexpr std::string_view kWords[] = {"no",  "one",   "two",   "three", "four", "five",
                                                "six", "seven", "eight", "nine",  "ten"};
  return count >= 0 && count <= 10 ? kWords[count] : "many";
}

}  // namespace appgen
