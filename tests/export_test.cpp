// The inbox read back for the staff, and exported: the fixture inbox of
// every kind, with tricky answers and files that are not well formed.
#include "desk/export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/config_file.h"
#include "applications/application_file.h"
#include "console/model/cp437.h"
#include "desk/application_text.h"
#include "desk/local_time.h"
#include "desk/verdicts.h"
#include "screens/group.h"
#include "support/desk_inbox.h"
#include "support/kvr_kinds.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

using testing::fixtureApplications;
using testing::fixtureUnreadables;

// Makes the fixture inbox anew for each test and reads it once. contents_ is that one reading: a
// test that changes files on disk has to call readInbox again to see the effect.
class DeskInbox : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "inbox").string();
    testing::makeDeskInbox(path_);
    std::string problem;
    contents_ = readInbox(path_, problem);
    // A fatal failure in SetUp keeps the test body from running, so applications() can dereference
    // contents_ without a check of its own.
    ASSERT_TRUE(contents_) << problem;
  }
  const std::vector<Application>& applications() const { return contents_->applications; }

  testing::TempDir dir_;
  std::string path_;
  std::optional<InboxContents> contents_;
};

TEST_F(DeskInbox, EveryApplicationIsListedNewestFirstAndNothingElse) {
  const auto& fixture = fixtureApplications();
  const auto& broken = fixtureUnreadables();
  // The sum of both lists leaves no room for an extra entry. It is an ASSERT because the loops
  // below index by these sizes.
  ASSERT_EQ(applications().size(), fixture.size() + broken.size());
  for (std::size_t i = 0; i < fixture.size(); ++i) {
    const Application& a = applications()[i];
    SCOPED_TRACE(fixture[i].folder + "/" + fixture[i].file);
    EXPECT_TRUE(a.readable()) << a.problem;
    EXPECT_EQ(a.folder->name, fixture[i].folder);
    EXPECT_EQ(a.folder->caller, fixture[i].caller);
    EXPECT_EQ(a.folder->telnet, fixture[i].telnet);
    EXPECT_EQ(a.fileName, fixture[i].file);
    EXPECT_EQ(a.version.seconds, fixture[i].savedAt);
    EXPECT_EQ(a.answers, fixture[i].answers);
    EXPECT_EQ(a.state, ReviewState::New);
  }
  // Unreadable files come after all the readable ones, in the fixture's order, so broken[i] stands
  // at fixture.size() + i. The problem text need only contain the reason.
  for (std::size_t i = 0; i < broken.size(); ++i) {
    const Application& a = applications()[fixture.size() + i];
    EXPECT_EQ(a.fileName, broken[i].file);
    EXPECT_NE(a.problem.find(broken[i].reason), std::string::npos) << a.problem;
  }
}

// The tests pick unreadable files by their place in the fixture: the first is the truncated
// artist.app in Broken, whose bytes must come back unchanged, and the third is a link, which gives
// no text but a problem. Reordering the fixture means changing these offsets too.
TEST_F(DeskInbox, AnUnreadableFileOpensAsRawTextAndNothingChanges) {
  const Application& truncated = applications()[fixtureApplications().size()];
  std::string problem;
  std::string text = contents_->rawText(truncated, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(text, testing::readFile(std::filesystem::path(path_) / "Broken" / "artist.app"));
  const Application& link = applications()[fixtureApplications().size() + 2];
  EXPECT_TRUE(contents_->rawText(link, problem).empty());
  EXPECT_EQ(problem, "a link");
}

TEST_F(DeskInbox, AVerdictFollowsTheSavedFile) {
  Application a = applications()[0];
  std::string problem;
  UniqueFd folder = contents_->openFolder(*a.folder, problem);
  ASSERT_TRUE(folder) << problem;
  // The verdict carries the version of the file as it was read. It stands only while the file
  // still has that version, which is what the second half of this test relies on.
  Verdict v{ReviewState::Accepted, "welcome", "staff", isoTimeNow(), a.version, "door"};
  std::vector<Verdict> all;
  ASSERT_EQ(keepVerdict(folder.get(), a.fileName, v, a.verdicts, all, problem), KeepOutcome::Kept)
      << problem;
  auto again = readInbox(path_, problem);
  EXPECT_EQ(again->applications[0].state, ReviewState::Accepted);
  // Saved again by the caller: new again, the verdict kept as history.
  std::filesystem::path file = std::filesystem::path(path_) / a.folder->name / a.fileName;
  // The same bytes are written back, so the content is no different. The application must still
  // become new, which shows that the version tells one save from another even when no answer
  // changed.
  testing::writeFile(file, testing::readFile(file));
  again = readInbox(path_, problem);
  EXPECT_EQ(again->applications[0].state, ReviewState::New);
  EXPECT_EQ(again->applications[0].verdicts.size(), 1u);
}

TEST_F(DeskInbox, JsonReadsBackFieldForField) {
  // The export is parsed by a JSON library and not compared as text, so quoting and escaping are
  // tested along with the values. Records keep the order of the applications, so all[i] belongs to
  // fixture[i].
  nlohmann::json all = nlohmann::json::parse(exportJson(applications()));
  ASSERT_EQ(all.size(), applications().size());
  const auto& fixture = fixtureApplications();
  for (std::size_t i = 0; i < fixture.size(); ++i) {
    const nlohmann::json& record = all[i];
    auto kind = kindAt(fixture[i].kind);
    EXPECT_EQ(record["caller"], fixture[i].caller);
    EXPECT_EQ(record["telnet"], fixture[i].telnet);
    // The kind is the file name up to the dot: writer.app gives "writer".
    EXPECT_EQ(record["kind"], fixture[i].file.substr(0, fixture[i].file.find('.')));
    EXPECT_EQ(record["saved"], isoTime(fixture[i].savedAt));
    EXPECT_EQ(record["folder"], fixture[i].folder);
    EXPECT_EQ(record["file"], fixture[i].file);
    EXPECT_EQ(record["state"], "new");
    EXPECT_EQ(record["note"], "");
    EXPECT_EQ(record["reviewer"], "");
    EXPECT_EQ(record["reviewed"], "");
    // Answers are an object keyed by label, so two questions with the same label would fall into
    // one key and the count would drop below 11.
    ASSERT_EQ(record["answers"].size(), 11u);
    // Questions are numbered from 1 and the answers array from 0, hence q - 1. The keys are the
    // labels without their padding, and the values are converted from code page 437 to UTF-8.
    for (int q = 1; q <= kAnswerCount; ++q) {
      EXPECT_EQ(record["answers"][std::string(trimmedLabel(questionLabel(kind, q)))],
                utf8FromCp437(fixture[i].answers[static_cast<std::size_t>(q - 1)]));
    }
  }
  // The loop takes its expected text from utf8FromCp437, so a mistake in that function could pass
  // there. This literal checks the conversion on its own.
  EXPECT_EQ(all[0]["answers"]["Modem Type / Speed"], "Café ░╔½");
  // An unreadable file still gets a record, with its folder and file name, but its answers are
  // null instead of an object of empty strings, so a reader can tell it from a blank form.
  const nlohmann::json& link = all[fixture.size() + 2];
  EXPECT_TRUE(link["answers"].is_null());
  EXPECT_EQ(link["unreadable"], "a link");
  EXPECT_EQ(link["state"], "unreadable");
  EXPECT_EQ(link["file"], "coder.app");
}

// The standing verdict's author and time, in both exports; the new columns
// come after every earlier one, through the same formula rule.
TEST(Export, TheStandingVerdictIsNamedInBoth) {
  Application a;
  a.folder = std::make_shared<CallerFolder>();
  a.folder->caller = "Ann";
  a.folder->name = "=Ann";
  a.folder->board = "-bbs";
  a.fileName = "artist.app";
  a.kind = testing::kArtist;
  a.version.seconds = 1766500000;
  a.verdicts = {Verdict{ReviewState::Accepted, "ok", "@staff", "2026-12-24T10:00:00+01:00",
                        a.version, "door"}};
  // The state is worked out from the verdicts and the version, so this call comes after both are
  // set. The verdict was given a.version, so it counts as standing.
  updateState(a);
  nlohmann::json json = nlohmann::json::parse(exportJson({a}));
  EXPECT_EQ(json[0]["reviewer"], "@staff");
  EXPECT_EQ(json[0]["reviewed"], "2026-12-24T10:00:00+01:00");
  EXPECT_EQ(json[0]["folder"], "=Ann");
  EXPECT_EQ(json[0]["board"], "-bbs");
  std::string csv = exportCsv({a});
  // The folder, reviewer and board begin with =, @ and -, so each gets a quote in front here,
  // while the JSON above has them bare. The empty cell before false is the unreadable column.
  EXPECT_TRUE(csv.ends_with(",,false,'=Ann,artist.app,'@staff,2026-12-24T10:00:00+01:00,'-bbs\r\n"))
      << csv;
  EXPECT_NE(csv.find(",accepted,ok,"), std::string::npos) << csv;
}

// The third specific question's header is the group's own label for it.
TEST(Export, TheOtherAffiliationsHeaderIsTheGroups) {
  Group own = builtInGroup();
  // Only the third specific label belongs to the group as a whole. The other two differ from kind
  // to kind, so their headers stay Specific 1 and Specific 2.
  own.otherAffiliationsLabel = questionLabelFor("Other Groups");
  setGroup(own);
  std::string csv = exportCsv({});
  // The group is shared by the whole test program, so it is put back as soon as the text is made.
  // With no applications the export still writes its header, which is all this test needs.
  setGroup(builtInGroup());
  EXPECT_NE(csv.find(",Specific 1,Specific 2,Other Groups,unreadable,"), std::string::npos) << csv;
}

TEST_F(DeskInbox, CsvHasOneHeaderForAllKinds) {
  std::string csv = exportCsv(applications());
  std::string header = csv.substr(0, csv.find("\r\n"));
  EXPECT_EQ(header,
            "caller,kind,saved,state,note,Handle,Full Real Name,Birthdate (xx/xx/xx),Sex (M/F),"
            "Voice Phone Number,\"City, State\",Processor Type / Speed,Modem Type / Speed,"
            "Specific 1,Specific 2,Other Affiliations,unreadable,telnet,folder,file,reviewer,"
            "reviewed,board");
  // A cell with a quote or a comma in it is put in quotes and its own quotes are doubled: Ann "The
  // Owl" Example becomes "Ann ""The Owl"" Example". The City, State header is quoted for its
  // comma.
  EXPECT_NE(csv.find(",\"Ann \"\"The Owl\"\" Example\",01/02/75,"), std::string::npos);
  EXPECT_NE(csv.find(",\"a,b;\"\"c\"\"\","), std::string::npos);
}

// Several inboxes are read as one: every application of each, newest first
// across them all, each still reached in its own inbox; one that cannot be
// read refuses the lot.
TEST(DeskInboxes, SeveralAreReadAsOne) {
  testing::TempDir dir;
  std::string one = (dir.path() / "one").string(), two = (dir.path() / "two").string();
  testing::makeDeskInbox(one);
  testing::makeDeskInbox(two);
  std::string problem;
  std::optional<InboxContents> both = readInboxes({one, two}, problem);
  ASSERT_TRUE(both) << problem;
  std::optional<InboxContents> single = readInbox(one, problem);
  ASSERT_TRUE(single) << problem;
  ASSERT_EQ(both->applications.size(), 2 * single->applications.size());
  for (std::size_t i = 0; i < both->applications.size(); ++i) {
    const Application& a = both->applications[i];
    // Both inboxes hold the same fixture, so in the merged list every application comes twice in a
    // row: entries 0 and 1 match the single list's entry 0, entries 2 and 3 its entry 1.
    EXPECT_EQ(a.fileName, single->applications[i / 2].fileName) << "newest first, pairwise";
    // The folder has to be opened through the merged contents, which must find the right inbox
    // from the folder itself, since both inboxes have folders of the same names.
    UniqueFd folder = both->openFolder(*a.folder, problem);
    EXPECT_TRUE(folder) << problem;
  }
  EXPECT_NE(both->applications[0].folder->inbox, both->applications[1].folder->inbox);
  // The first pair keeps the order in which the inboxes were given, so "one" comes before "two".
  EXPECT_EQ(both->applications[0].folder->board, "one");
  EXPECT_EQ(both->applications[1].folder->board, "two");
  // The first inbox can be read, yet nothing is returned: a partial list would look complete. The
  // problem names the path that failed.
  EXPECT_FALSE(readInboxes({one, (dir.path() / "none").string()}, problem));
  EXPECT_NE(problem.find("none"), std::string::npos) << problem;
}

// Each inbox is one board, named by its folder; two of one name are refused.
TEST(DeskInboxes, EachIsABoardNamedByItsFolder) {
  // The board is the last part of the path after trailing slashes are dropped, however many there
  // are: ../boards/nva// gives nva.
  for (auto [path, board] :
       {std::pair{"/srv/bbs1/in/", "in"}, std::pair{"/srv/bbs1", "bbs1"},
        std::pair{"applications", "applications"}, std::pair{"../boards/nva//", "nva"}}) {
    EXPECT_EQ(boardOf(path), board) << path;
  }
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "a" / "in");
  std::filesystem::create_directories(dir.path() / "b" / "in");
  std::string problem;
  // The two folders differ, but both paths end in "in". The trailing slash on the second shows
  // that the names are compared after it is dropped.
  EXPECT_FALSE(readInboxes(
      {(dir.path() / "a" / "in").string(), (dir.path() / "b" / "in/").string()}, problem));
  EXPECT_NE(problem.find("are both of the board \"in\": name them apart"), std::string::npos)
      << problem;
}

// A mistyped path must give an error and leave the disk as it was; a folder made on the way would
// turn the mistake into an empty inbox.
TEST(DeskInboxMissing, IsNeverMade) {
  testing::TempDir dir;
  std::string problem;
  EXPECT_FALSE(readInbox((dir.path() / "none").string(), problem));
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

}  // namespace
}  // namespace appgen

namespace appgen {
namespace {

// A group's own kinds are read under their own file names and labels.
TEST(DeskOwnGroup, ReadsTheConfiguredKindsFiles) {
  Group own = builtInGroup();
  // Only the first kind is left, the one testing::kArtist stands for, now with its own file name
  // and first specific label.
  own.kinds.resize(1);
  own.kinds[0].fileName = "poet.txt";
  own.kinds[0].specificLabels[0] = questionLabelFor("Poems Written");
  // Both writing the file and reading the inbox take labels from the current group, so it is set
  // before the one and put back only after the other. It is put back before the ASSERTs, which may
  // leave the test early.
  setGroup(own);
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "in" / "Ann");
  ApplicationRecord record;
  // Eight general answers come first, at 0 to 7, so index 8 is the first specific question, the
  // one relabelled above.
  record.answers[8] = "12";
  testing::writeFile(dir.path() / "in" / "Ann" / "poet.txt",
                     applicationFileText(testing::kArtist, record));
  std::string problem;
  auto inbox = readInbox((dir.path() / "in").string(), problem);
  setGroup(builtInGroup());
  ASSERT_TRUE(inbox) << problem;
  ASSERT_EQ(inbox->applications.size(), 1u);
  EXPECT_TRUE(inbox->applications[0].readable()) << inbox->applications[0].problem;
  EXPECT_EQ(inbox->applications[0].answers[8], "12");
}

}  // namespace
}  // namespace appgen

namespace appgen {
namespace {

// One application made in memory: `text` as the caller, every answer and
// the standing note.
Application madeApplication(const std::string& text, bool telnet) {
  // The folder, file, reviewer and board are fixed and begin with plain letters, so any quote in a
  // row's front cells or answers comes from the text passed in. The verdict has the application's
  // own version, so the state comes out as held.
  Application a;
  a.folder = std::make_shared<CallerFolder>();
  a.folder->caller = text;
  a.folder->name = "folder";
  a.folder->board = "bbs1";
  a.folder->telnet = telnet;
  a.fileName = "artist.app";
  a.kind = testing::kArtist;
  a.version.seconds = 1766500000;
  a.answers.fill(text);
  a.verdicts = {
      Verdict{ReviewState::Held, text, "staff", "2025-12-23T14:00:00+00:00", a.version, "door"}};
  updateState(a);
  return a;
}

// What a spreadsheet would run as a formula gets a quote in front, in every
// cell, header labels too; the JSON keeps every answer as it was typed. (A
// tab or CR typed is its code page 437 glyph in the export, so no cell
// begins with one.)
TEST(Export, NoCsvCellRunsAsAFormula) {
  struct Case {
    std::string typed;
    std::string cell;  // as the CSV writes it
  };
  // The first four begin with =, +, - or @ and get the quote. In a=b+c the signs are not in front,
  // so it stays as it is, and an empty cell stays empty. The HYPERLINK case shows the order: the
  // quote goes in front first, then the whole cell is wrapped and its inner quotes doubled.
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1 612 555 0100", "'+1 612 555 0100"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"a=b+c", "a=b+c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    std::string csv = exportCsv({madeApplication(c.typed, false)});
    std::string row = csv.substr(csv.find("\r\n") + 2);
    std::string answers;
    // Every answer holds the same text, so the row repeats the cell kAnswerCount times, and one
    // answer missed by the rule would fail the comparison.
    for (int q = 0; q < kAnswerCount; ++q) answers += "," + c.cell;
    EXPECT_EQ(row, c.cell + ",artist," + isoTime(1766500000) + ",held," + c.cell + answers +
                       ",,false,folder,artist.app,staff,2025-12-23T14:00:00+00:00,bbs1\r\n");
    nlohmann::json json = nlohmann::json::parse(exportJson({madeApplication(c.typed, false)}));
    EXPECT_EQ(json[0]["caller"], c.typed);
    EXPECT_EQ(json[0]["note"], c.typed);
    EXPECT_EQ(json[0]["answers"]["Handle"], c.typed);
  }
  // Labels come from a group's configuration, so the header needs the rule as well. The first
  // general label is the Handle column.
  Group own = builtInGroup();
  own.generalLabels[0] = questionLabelFor("=1+1");
  setGroup(own);
  std::string header = exportCsv({});
  setGroup(builtInGroup());
  EXPECT_EQ(header.substr(0, header.find(",Full Real Name")), "caller,kind,saved,state,note,'=1+1");
}

// How a caller came is its own last column, which no handle can reach: a
// handle padded with blanks and a dot is still marked as telnet.
TEST(Export, TheCsvSaysWhichCallersCameByTelnet) {
  const std::string handle = "Nightowl" + std::string(50, ' ') + ".";
  for (bool telnet : {true, false}) {
    std::string csv = exportCsv({madeApplication(handle, telnet)});
    std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_TRUE(header.ends_with(",unreadable,telnet,folder,file,reviewer,reviewed,board"))
        << header;
    std::string row = csv.substr(csv.find("\r\n") + 2);
    // The pattern takes in the empty unreadable cell and the folder on either side, so true or
    // false is matched in the telnet column and not somewhere in the handle.
    EXPECT_NE(row.find(telnet ? ",,true,folder," : ",,false,folder,"), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace appgen

namespace appgen {
namespace {

// Files saved under another group's --config are told apart from broken
// ones: once, with the hint to give that --config. One label changed by
// hand is no other group's.
TEST(DeskOtherGroup, FilesSavedUnderAnotherConfigAreNamedSo) {
  ConfigProblems problems;
  std::optional<Group> nva =
      readGroupConfig(std::string(APPGEN_SOURCE_DIR) + "/examples/nva/appgen.toml", problems);
  ASSERT_TRUE(nva) << problems.size();
  testing::TempDir dir;
  std::filesystem::path folder = dir.path() / "in" / "Ann";
  std::filesystem::create_directories(folder);
  // The files are written while the example group is current, so they get its file names and
  // labels. The built-in group is set again before the inbox is read, and also before the writer
  // file is made, so that one differs from a good file in a single label.
  setGroup(*nva);
  ApplicationRecord record;
  record.answers[0] = "Ann";
  int kinds = applicationKindCount();
  for (int k = 1; k <= kinds; ++k) {
    testing::writeFile(folder / std::string(formDescriptor(kindAt(k)).fileName),
                       applicationFileText(kindAt(k), record));
  }
  setGroup(builtInGroup());
  std::string edited = applicationFileText(testing::kWriter, record);
  // 14 is the length of "Full Real Name", and the new label is just as long, so nothing else in
  // the file moves.
  edited.replace(edited.find("Full Real Name"), 14, "Full Fake Name");
  testing::writeFile(folder / "writer.app", edited);
  std::string problem;
  auto inbox = readInbox((dir.path() / "in").string(), problem);
  ASSERT_TRUE(inbox) << problem;
  for (const Application& a : inbox->applications) {
    SCOPED_TRACE(a.fileName);
    EXPECT_FALSE(a.readable());
    // Both sorts are unreadable; this flag is what separates them. One wrong label leaves
    // writer.app merely broken.
    EXPECT_EQ(a.anotherGroups, a.fileName != "writer.app") << a.problem;
  }
  // The count is the example group's number of kinds, without writer.app. It holds only while that
  // group has no writer.app of its own, which the edited file would have overwritten.
  EXPECT_EQ(anotherGroupsCount(inbox->applications), static_cast<std::size_t>(kinds));
  EXPECT_EQ(anotherGroupsHint(2),
            "2 files look like another group's applications: give that group's --config");
}

}  // namespace
}  // namespace appgen
