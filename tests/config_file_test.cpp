// A group's own configuration: the built-in group's round trip through
// --print-config, and every error as FILE:LINE:COL: message, all of them
// listed.
#include "app/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "screens/title.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

// Joins the logo's lines with CR LF after each, the last included, which is the form printConfig
// writes to logo.ans.
std::string builtInLogo() {
  std::string text;
  for (std::string_view line : kLogoLines) text += std::string(line) + "\r\n";
  return text;
}

// The problems of a configuration file's text, a line each, beside the
// logo (the built-in one unless given); the scratch folder's path is "DIR".
std::vector<std::string> problemsOf(const std::string& toml, const std::string& logo = "",
                                    std::optional<Group>* read = nullptr) {
  testing::TempDir dir;
  // An empty logo argument stands for the built-in one, so a case about an empty logo file cannot
  // be put through this helper.
  testing::writeFile(dir.path() / "logo.ans", logo.empty() ? builtInLogo() : logo);
  ConfigProblems problems;
  std::optional<Group> g =
      parseGroupConfig(toml, "g.toml", logoBeside(dir.path().string()), problems);
  std::vector<std::string> lines;
  for (const ConfigProblem& p : problems) {
    std::string line = problemLine(p);
    // The scratch path differs from run to run, so each place it occurs is replaced before a line
    // is compared with a fixed text.
    for (std::size_t at; (at = line.find(dir.path().string())) != std::string::npos;)
      line.replace(at, dir.path().string().size(), "DIR");
    // A problem in the logo itself begins with the logo's path and is cut to "logo.ans:..."; a
    // path in the middle of a message keeps its DIR.
    lines.push_back(line.starts_with("DIR/") ? line.substr(4) : line);
  }
  // Checked on every call: a group comes back exactly when no problem was listed, so a caller may
  // go by either one.
  EXPECT_EQ(g.has_value(), problems.empty());
  if (read != nullptr) *read = g;
  return lines;
}

// The built-in group's printed file: every key a group must give.
std::string wholeFile() {
  return configText(builtInGroup(), "logo.ans");
}

// `text` with the line of `key` after the `nth` `section` header made
// `line` (or taken out, when `line` is empty).
std::string withLine(std::string text, const std::string& section, const std::string& key,
                     const std::string& line, int nth = 1) {
  // Each pass moves to just behind the next header, at its line break. The key is then looked for
  // with a line break before it, so one directly under the header is found and one that is merely
  // part of a longer key is not. The section and the key must both be in the text: a failed find
  // is not caught.
  std::size_t at = 0;
  for (int i = 0; i < nth; ++i) at = text.find(section + "\n", at) + section.size();
  at = text.find("\n" + key + " = ", at) + 1;
  // The replaced stretch includes the line break, so taking a line out leaves no blank one and the
  // lines below move up by one. It covers one line, so a value spread over several is not replaced
  // whole.
  std::size_t end = text.find('\n', at);
  return text.replace(at, end + 1 - at, line.empty() ? "" : line + "\n");
}

// The line of `text` (from 1) where the `nth` `needle` begins.
int lineOf(const std::string& text, const std::string& needle, int nth = 1) {
  // Starting from npos makes the first at + 1 wrap round to 0, so the first search begins at the
  // start of the text and each later one just past the last find.
  std::size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) at = text.find(needle, at + 1);
  return static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

TEST(ConfigFile, PrintedConfigReadsBackAsTheBuiltInGroup) {
  testing::TempDir dir;
  // The folder does not exist beforehand: printConfig makes it and puts both files in it.
  ASSERT_EQ(printConfig((dir.path() / "kvr").string()), 0);
  EXPECT_EQ(testing::readFile(dir.path() / "kvr" / "logo.ans"), builtInLogo());
  ConfigProblems problems;
  std::optional<Group> g = readGroupConfig((dir.path() / "kvr" / "appgen.toml").string(), problems);
  ASSERT_TRUE(g) << (problems.empty() ? "" : problemLine(problems[0]));
  EXPECT_TRUE(*g == builtInGroup());
  // What may be left out keeps the built-in text: the version line, the
  // general questions, the third, the verdicts screen's texts.
  std::string lean = withLine(wholeFile(), "[group]", "version_line", "");
  // Cuts from [questions] up to the comment above the kinds, and then from [verdicts] to the end
  // of the text. Both rest on the order in which configText prints its sections, with the verdicts
  // last.
  lean.erase(lean.find("[questions]"), lean.find("# One to five") - lean.find("[questions]"));
  lean.erase(lean.find("[verdicts]"));
  std::optional<Group> read;
  EXPECT_EQ(problemsOf(lean, "", &read), std::vector<std::string>{}) << lean;
  // No problems is not enough: the parts left out must also come back equal to the built-in ones.
  EXPECT_TRUE(read && *read == builtInGroup());
  // A byte-order mark before it is an editor's, not TOML.
  EXPECT_EQ(problemsOf("\xEF\xBB\xBF" + lean), std::vector<std::string>{});
}

// Whatever names or shows the group must be the group's own: a file that
// leaves it out is told what to add, after every other problem.
TEST(ConfigFile, AGroupsScreensHoldOnlyItsTexts) {
  const std::string whole = wholeFile();
  // An empty file has no line to point at, so the three missing sections are reported at 1:1, in
  // the order group, kinds, boards.
  EXPECT_EQ(problemsOf(""),
            (std::vector<std::string>{
                "g.toml:1:1: the file leaves out [group], with initials, name, logo and "
                "upload_line: add it",
                "g.toml:1:1: the file leaves out [[kinds]], one to five, each with menu_label, "
                "title, section_header, questions and file: add it",
                "g.toml:1:1: the file leaves out [[boards]], the ten, each with name, area_code "
                "and sysop: add it"}));
  struct Case {
    std::string file;
    std::string problem;
  };
  // A key that is absent has no place of its own, so the problem is put at the header of the table
  // that lacks it, here the second [[kinds]].
  const std::string kind2 = "g.toml:" + std::to_string(lineOf(whole, "[[kinds]]", 2)) + ":1: ";
  // The first four rows take a line out; the last three repeat a question. Labels are compared
  // without the blanks around them: ' Months Coding' clashes with 'Months Coding', and so does
  // 'Sex (M/F)  ' with question 4. The problem is placed at the later of the two labels.
  const Case cases[] = {
      {withLine(whole, "[[kinds]]", "title", "", 2),
       kind2 + "[[kinds]] 2 leaves out 'title' (its form's title): add it"},
      {withLine(whole, "[[kinds]]", "questions", "", 2),
       kind2 + "[[kinds]] 2 leaves out 'questions' (its two questions): add it"},
      {withLine(whole, "[group]", "upload_line", ""),
       "g.toml:" + std::to_string(lineOf(whole, "[group]")) +
           ":1: [group] leaves out 'upload_line' (the line above the boards): add it"},
      {withLine(whole, "[[boards]]", "sysop", "", 3),
       "g.toml:" + std::to_string(lineOf(whole, "[[boards]]", 3)) +
           ":1: [[boards]] 3 leaves out 'sysop' (its sysop): add it"},
      {withLine(whole, "[[kinds]]", "questions", "questions = ['Handle', 'Your Specialty']"),
       "g.toml:" + std::to_string(lineOf(whole, "'Your Specialty'")) +
           ":14: the question 'Handle' is already question 1 of kind 1's form; each question "
           "needs a label of its own, or the export keeps only one of their answers"},
      {withLine(whole, "[questions]", "other_affiliations",
                "other_affiliations = ' Months Coding'"),
       "g.toml:" + std::to_string(lineOf(whole, "other_affiliations")) +
           ":22: the question 'Months Coding' is already question 9 of kind 4's form; each "
           "question needs a label of its own, or the export keeps only one of their answers"},
      {[&] {
         // 23 is the length of the old line's text: two blanks, two quotes, 18 letters and signs,
         // and the comma. The line itself stays, so a line number taken from the unchanged file
         // still holds, and column 3 is the opening quote.
         std::string t = whole;
         return t.replace(t.find("  'Modem Type / Speed',"), 23, "  'Sex (M/F)  ',");
       }(),
       "g.toml:" + std::to_string(lineOf(whole, "'Modem Type")) +
           ":3: the question 'Sex (M/F)' is already question 4 of kind 1's form; each question "
           "needs a label of its own, or the export keeps only one of their answers"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems = problemsOf(c.file);
    // The whole list is compared, so one mistake must give its one problem and no others in its
    // wake.
    EXPECT_EQ(problems, std::vector<std::string>{c.problem});
  }
}

TEST(ConfigFile, PrintingReplacesNothingAndFollowsNoLink) {
  testing::TempDir dir;
  ASSERT_EQ(printConfig((dir.path() / "kvr").string()), 0);
  // One file is changed and the other removed, so printing could write the logo without replacing
  // anything. It must still refuse with status 2: the two are written together or not at all.
  testing::writeFile(dir.path() / "kvr" / "appgen.toml", "mine\n");
  fs::remove(dir.path() / "kvr" / "logo.ans");
  EXPECT_EQ(printConfig((dir.path() / "kvr").string()), 2);
  EXPECT_EQ(testing::readFile(dir.path() / "kvr" / "appgen.toml"), "mine\n");
  EXPECT_FALSE(fs::exists(dir.path() / "kvr" / "logo.ans")) << "neither is written";
  fs::create_directory(dir.path() / "elsewhere");
  // The link leads to a real, empty folder, so a printConfig that followed it would succeed and
  // leave files there.
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_EQ(printConfig((dir.path() / "link").string()), 2);
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

TEST(ConfigFile, EachErrorNamesItsLineAndColumn) {
  struct Case {
    std::string toml;
    std::string problem;
  };
  const std::string ten = [] {
    std::string boards;
    for (int i = 0; i < 10; ++i) boards += "[[boards]]\nname = 'B'\n";
    return boards;
  }();
  // A key of 200001 parts, far past the limit of 8 levels; it has to be refused before the library
  // reads it.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "a.";
  const Case cases[] = {
      {"[questions]\ngeneral = ['Handle', 'A question much longer than this', 'c', 'd', 'e', 'f', "
       "'g', 'h']\n",
       "g.toml:2:22: a question has 1 to 24 characters; this one has 32"},
      {"[[kinds]]\nmenu_label = 'Artist'\n",
       "g.toml:2:14: a menu label has exactly 19 characters, blanks included; this one has 6"},
      {"[[kinds]]\ntitle = '" + std::string(49, 'T') + "'\n",
       "g.toml:2:9: a form's title fits in 48 characters; this one has 49"},
      {"[[kinds]]\nsection_header = '" + std::string(76, 'S') + "'\n",
       "g.toml:2:18: a section header fits in 75 characters; this one has 76"},
      {"[group]\nversion_line = '" + std::string(81, 'V') + "'\n",
       "g.toml:2:16: the version line fits in 80 characters; this one has 81"},
      {"[group]\nupload_line = '" + std::string(72, 'U') + "'\n",
       "g.toml:2:15: the upload line fits in 71 characters; this one has 72"},
      {"[[kinds]]\nfile = '../x.app'\n",
       "g.toml:2:8: '../x.app' is not a plain 8.3 file name (up to 8 letters, digits, '_' or '-', "
       "then a dot and up to 3 more)"},
      {"[[kinds]]\nfile = 'longername.app'\n",
       "g.toml:2:8: 'longername.app' is not a plain 8.3 file name (up to 8 letters, digits, '_' or "
       "'-', then a dot and up to 3 more)"},
      {"[[kinds]]\nfile = 'KVR.DAT'\n", "g.toml:2:8: 'KVR.DAT' is the logo's own temporary file"},
      {"[[kinds]]\nfile = 'a.app'\n[[kinds]]\nfile = 'A.APP'\n",
       "g.toml:4:8: 'A.APP' is already the file of kind 1"},
      {ten + "[[boards]]\n",
       "g.toml:1:1: there must be exactly 10 boards ([[boards]]: the board "
       "list has ten rows); there are 11"},
      {"[[boards]]\nname = 'B'\n",
       "g.toml:1:1: there must be exactly 10 boards ([[boards]]: the "
       "board list has ten rows); there are 1"},
      {[&] {
         std::string t = ten;
         return t.replace(t.find("'B'"), 3, "'" + std::string(31, 'n') + "'");
       }(),
       "g.toml:2:8: a board's name fits in 30 characters; this one has 31"},
      {[&] { return ten + "area_code = '1234'\n"; }(),
       "g.toml:21:13: a board's area code fits in 3 characters; this one has 4"},
      {"[group]\nintials = 'x'\n",
       "g.toml:2:1: unknown key 'intials' in [group]; did you mean 'initials'?"},
      {"[[kinds]]\ntilte = 'x'\n",
       "g.toml:2:1: unknown key 'tilte' in [[kinds]]; did you mean 'title'?"},
      {"[group]\nfrobnicate = 1\n", "g.toml:2:1: unknown key 'frobnicate' in [group]"},
      {"[group]\ninitials = 12\n", "g.toml:2:12: 'initials' must be a string, not an integer"},
      {"group = 'KVR'\n", "g.toml:1:9: 'group' must be a table, not a string"},
      {"[group]\ninitials = 'TOOLONGXX'\n",
       "g.toml:2:12: 'initials' has 1 to 8 characters; this one has 9"},
      // A character code page 437 lacks, at its own place, however written.
      {"[group]\nname = 'K\u20acR'\n",
       "g.toml:2:10: 'name' holds U+20AC, which code page 437 lacks"},
      {"[group]\nname = \"\\u00e9x\\u20ac\"\n",
       "g.toml:2:16: 'name' holds U+20AC, which code page 437 lacks"},
      {"[group]\nname = \"\"\"\r\na\\\r\n   x\u00e9\u2603\"\"\"\n",
       "g.toml:4:6: 'name' holds U+2603, which code page 437 lacks"},
      {"[group]\nname = '''\nab\u20ac'''\n",
       "g.toml:3:3: 'name' holds U+20AC, which code page 437 lacks"},
      // A string left open, at its start; a control byte inside one as the
      // library says it.
      {"[group]\nname = 'abc\nx = 1\n",
       "g.toml:2:8: this string is not closed: end it with ' on this line (or write a text of "
       "many lines between ''' and ''')"},
      {"[group]\ninitials = \"K\u00e9\\\"R # \n",
       "g.toml:2:12: this string is not closed: end it with \" on this line (or write a text of "
       "many lines between \"\"\" and \"\"\")"},
      {"[group]\nname = 'x' # 'y\nupload_line = 'abc",
       "g.toml:3:15: this string is not closed: end it with ' on this line (or write a text of "
       "many lines between ''' and ''')"},
      {"[group]\nname = 'a\x01b'\n",
       "g.toml:2:10: Error while parsing literal string: control characters other than TAB "
       "(U+0009) are explicitly prohibited"},
      {"[questions]\ngeneral = ['a']\n",
       "g.toml:2:11: 'general' must hold exactly 8 questions; it holds 1"},
      {"[[kinds]]\n[[kinds]]\n[[kinds]]\n[[kinds]]\n[[kinds]]\n[[kinds]]\n",
       "g.toml:1:1: there must be 1 to 5 kinds ([[kinds]]); there are 6"},
      {"[group]\nlogo = 'missing.ans'\n",
       "g.toml:2:8: cannot read the logo at DIR/missing.ans, beside this file: No such file or "
       "directory"},
      {"[group\n", "g.toml:1:7: Error while parsing table header: expected ']', saw '\\n'"},
      // What the TOML library would stumble on, refused first.
      {"[group]\nname = 1\xcc\xaa\n",
       "g.toml:2:9: a non-ASCII character outside a string or comment"},
      {"[group]\nname = \"\"\"\\\n\xc2\xa7\"\"\"\n",
       "g.toml:3:1: a non-ASCII character right after a line-ending backslash, which the TOML "
       "library cannot read: put it on the backslash's line"},
      // A key the library would read by recursion until its stack ran out.
      {"[group]\n[" + deep + "b]\n", "g.toml:2:2: a key or table name of more than 8 levels"},
      {"[[" + deep + "b]]\n", "g.toml:1:3: a key or table name of more than 8 levels"},
      {"[group]\n  " + deep + "b = 1\n", "g.toml:2:3: a key or table name of more than 8 levels"},
      {"x = { y = 1, \"q\" . " + deep + "b = 1 }\n",
       "g.toml:1:14: a key or table name of more than 8 levels"},
      {"[a.b.c.d.e.f.g.h]\n", "g.toml:1:2: unknown key 'a' in the file"},  // 8 are read
      {"[group]\nname = 1.5\nversion_line = 1979-05-27T07:32:00.999999Z\n",
       "g.toml:2:8: 'name' must be a string, not a floating-point number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems = problemsOf(c.toml);
    // Guards the index below: with an empty list there is no first problem to read.
    ASSERT_FALSE(problems.empty()) << c.toml;
    // Only the first problem is compared, because these short texts also leave out most of what a
    // group needs, and those problems come after it.
    EXPECT_EQ(problems[0], c.problem) << c.toml;
  }
}

// Every text's limit, as the table gives it: the reader takes a text at its
// limit and refuses one past it (or short of it) in the table's words, and
// the printed file states it beside the key.
TEST(ConfigFile, EveryLimitIsTheTables) {
  // Gives the whole printed file with one text set to value, so that a problem found in it can
  // come from that text alone.
  auto placed = [&](GroupText text, const std::string& value) {
    std::string key(textLimit(text).key);
    switch (text) {
      case GroupText::Initials:
      case GroupText::Name:
      case GroupText::VersionLine:
      case GroupText::UploadLine:
        return withLine(wholeFile(), "[group]", key, key + " = '" + value + "'");
      // A question has no key line to itself, since the others stand in lists. The third general
      // one can be given as a single string, so it stands for them all.
      case GroupText::Question:
        return withLine(wholeFile(), "[questions]", "other_affiliations",
                        "other_affiliations = '" + value + "'");
      case GroupText::MenuLabel:
      case GroupText::Title:
      case GroupText::SectionHeader:
        return withLine(wholeFile(), "[[kinds]]", key, key + " = '" + value + "'");
      case GroupText::ToldTitle:
      case GroupText::ToldIntro:
      case GroupText::ToldAccepted:
      case GroupText::ToldDeclined:
      case GroupText::ToldHeld:
        return withLine(wholeFile(), "[verdicts]", key, key + " = '" + value + "'");
      // The board texts leave the switch and share the return below it, which changes the first
      // board.
      case GroupText::BoardName:
      case GroupText::AreaCode:
      case GroupText::Sysop:
        break;
    }
    return withLine(wholeFile(), "[[boards]]", key, key + " = '" + value + "'");
  };
  std::string printed = configText(builtInGroup(), "logo.ans");
  // Going through the table itself means a limit changed there is tested at its new value, with no
  // number to update here.
  for (const TextLimit& limit : kTextLimits) {
    SCOPED_TRACE(std::string(limit.noun));
    EXPECT_TRUE(problemsOf(placed(limit.text, std::string(limit.most, 'x'))).empty());
    // One character too many and one too few. A menu label, which has exactly 19, is tried with 20
    // and 18. Where the least is 0, least - 1 wraps round to a huge number, and the next line
    // passes over it.
    for (std::size_t size : {limit.most + 1, limit.least - 1}) {
      if (size > limit.most + 1) continue;  // no text is shorter than nothing
      std::vector<std::string> problems = problemsOf(placed(limit.text, std::string(size, 'x')));
      // Exactly one problem: a text of the wrong length must not set off others as well.
      ASSERT_EQ(problems.size(), 1u) << size;
      EXPECT_NE(problems[0].find(limitProblem(limit.text, size)), std::string::npos) << problems[0];
    }
    if (limit.text != GroupText::Name && limit.text != GroupText::Question) {
      EXPECT_NE(printed.find(std::string(limit.key) + " = "), std::string::npos);
      // The blanks, the sign and the line break around it make sure the comment stands whole at
      // the end of a line and not as part of a longer one.
      EXPECT_NE(printed.find("  # " + limitComment(limit.text) + "\n"), std::string::npos)
          << limitComment(limit.text);
    }
  }
}

TEST(ConfigFile, EveryErrorIsListed) {
  std::vector<std::string> problems =
      problemsOf("[group]\ninitials = 'TOOLONGXX'\nnmae = 'x'\n[[kinds]]\nmenu_label = 'x'\n");
  // More than three, so the three places read below exist and at least one problem is left for the
  // loop.
  ASSERT_GT(problems.size(), 3u);
  EXPECT_EQ(problems[0].substr(0, 11), "g.toml:3:1:");  // keys first, then values
  EXPECT_EQ(problems[1].substr(0, 12), "g.toml:2:12:");
  EXPECT_EQ(problems[2].substr(0, 12), "g.toml:5:14:");
  for (std::size_t i = 3; i < problems.size(); ++i)  // what is left out, last
    EXPECT_NE(problems[i].find(" leaves out "), std::string::npos) << problems[i];
}

// The logo's problems come with the configuration's, named by its file;
// each shape and fault of a logo is in logo_check_test.
TEST(ConfigFile, TheLogoIsCheckedWithTheFile) {
  const std::string logo = builtInLogo();
  std::string wide = logo;
  wide.insert(wide.find("\r\n", wide.find("\r\n") + 2), std::string(50, 'W'));
  std::vector<std::string> problems = problemsOf(wholeFile(), wide);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(
      problems[0],
      "logo.ans:2:45: glyphs in columns 40 to 53; the logo's art must stay in columns 4 to 39");
  // The same file with the logo unchanged has no problems, so the one above comes from the added
  // letters.
  EXPECT_TRUE(problemsOf(wholeFile(), logo).empty());
}

}  // namespace
}  // namespace appgen
