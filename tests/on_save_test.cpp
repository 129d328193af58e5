// The words of --on-save's command, as a shell would split them, with
// nothing expanded.
#include <gtest/gtest.h>

#include "inbox/detached_command.h"

namespace appgen {
namespace {

TEST(OnSaveWords, SplitAsAShellSplitsThemExpandingNothing) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  // Quoted and bare pieces that touch form one word. Inside double quotes a backslash is dropped
  // before a quote or a dollar sign but kept before n, so \n stays two characters. Empty quotes
  // still make an empty word.
  const Case cases[] = {
      {"notify", {"notify"}},
      {"  mail  -s\tsubject  ", {"mail", "-s", "subject"}},
      {"say 'two words' \"and two\"", {"say", "two words", "and two"}},
      {"a\\ b c\\'d", {"a b", "c'd"}},
      {"'it''s' \"say \\\"hi\\\" \\$x \\n\"", {"its", "say \"hi\" $x \\n"}},
      {"echo $HOME * ~ `id` $(id) ;rm -rf /",
       {"echo", "$HOME", "*", "~", "`id`", "$(id)", ";rm", "-rf", "/"}},
      {"x '' \"\"", {"x", "", ""}},
      {"pre'fix'\"ed\"", {"prefixed"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string problem;
    ASSERT_TRUE(splitCommandWords(c.command, words, problem)) << c.command << ": " << problem;
    EXPECT_EQ(words, c.words) << c.command;
  }
  // A command without words is refused like an unfinished one. In the last entry the backslash
  // escapes the second quote, so the quoted text never closes.
  for (const char* bad : {"", "   ", "'open", "\"open", "trailing\\", "\"a\\\""}) {
    std::vector<std::string> words;
    std::string problem;
    EXPECT_FALSE(splitCommandWords(bad, words, problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

}  // namespace
}  // namespace appgen
