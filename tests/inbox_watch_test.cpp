// The desk kept live: a save or a verdict in one caller's folder is news of
// that folder alone, and only it is read again; a new caller's folder is
// news of the inbox's listing; and a look at the times finds what changed
// even where nothing tells.
#include "desk/inbox_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <map>

#include "support/desk_inbox.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

class InboxWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "inbox").string();
    testing::makeDeskInbox(path_);
    std::string problem;
    contents_ = readInbox(path_, problem);
    ASSERT_TRUE(contents_) << problem;
  }

  void save(const std::string& folder, const std::string& file, const std::string& text) {
    testing::saveAsTheDoorDoes(fs::path(path_) / folder / file, text);
  }

  // The news, once the watch has something to tell (or after a second).
  InboxNews news(InboxWatch& watch) {
    struct pollfd p {
      watch.fd(), POLLIN, 0
    };
    if (watch.fd() >= 0) poll(&p, 1, 1000);
    return watch.take(*contents_, false);
  }

  // Each folder's record, by name, as the contents hold them now.
  std::map<std::string, const CallerFolder*> folders() const {
    std::map<std::string, const CallerFolder*> all;
    for (const Application& a : contents_->applications) all[a.folder->name] = a.folder.get();
    return all;
  }

  testing::TempDir dir_;
  std::string path_;
  std::optional<InboxContents> contents_;
};

TEST_F(InboxWatchTest, ASaveIsNewsOfItsFolderAloneAndOnlyItIsReadAgain) {
#if !defined(__linux__)
  GTEST_SKIP() << "inotify is Linux's";
#endif
  InboxWatch watch(*contents_);
  ASSERT_GE(watch.fd(), 0);
  EXPECT_EQ(watch.lookEveryMs(), -1) << "everything watched: no looking unasked";
  EXPECT_TRUE(watch.take(*contents_, true).empty()) << "nothing changed since the read";
  // Each folder's record marked: one read again is a new record, unmarked.
  for (Application& a : contents_->applications) a.folder->caller = "marked";
  std::string text = testing::readFile(fs::path(path_) / "Ann" / "dist.app");
  text.replace(text.find("Ann Example"), 11, "Ann Changed");
  save("Ann", "dist.app", text);
  InboxNews got = news(watch);
  EXPECT_EQ(got.folders, (std::set<std::pair<std::size_t, std::string>>{{0, "Ann"}}));
  EXPECT_TRUE(got.listings.empty());
  rereadNews(*contents_, got);
  for (const auto& [name, folder] : folders()) {
    EXPECT_EQ(folder->caller == "marked", name != "Ann") << name << ": read again or not";
  }
  bool changed = false;
  for (const Application& a : contents_->applications) {
    changed = changed || (a.fileName == "dist.app" && a.answers[1] == "Ann Changed");
  }
  EXPECT_TRUE(changed);

  // A new caller's folder: the listing's news; then its own saves are told too.
  fs::create_directory(fs::path(path_) / "Newbie");
  got = news(watch);
  EXPECT_EQ(got.listings, std::set<std::size_t>{0});
  rereadNews(*contents_, got);
  EXPECT_EQ(watch.watchNew(*contents_),
            (std::vector<std::pair<std::size_t, std::string>>{{0, "Newbie"}}))
      << "to be read again, once watched";
  EXPECT_TRUE(watch.watchNew(*contents_).empty());
  save("Newbie", "coder.app", testing::readFile(fs::path(path_) / "Zed-1" / "coder.app"));
  got = news(watch);
  EXPECT_EQ(got.folders, (std::set<std::pair<std::size_t, std::string>>{{0, "Newbie"}}));
  rereadNews(*contents_, got);
  EXPECT_TRUE(folders().contains("Newbie"));
  // A caller's folder removed: its applications go.
  fs::remove_all(fs::path(path_) / "Newbie");
  rereadNews(*contents_, news(watch));
  EXPECT_FALSE(folders().contains("Newbie"));
}

// R, and where nothing tells: the folders' times show what changed.
TEST_F(InboxWatchTest, ALookAtTheTimesFindsWhatChanged) {
  InboxWatch watch(*contents_);
  save("Zed-1", "coder.app", "changed\r\n");
  InboxNews got = watch.take(*contents_, true);
  EXPECT_TRUE(got.folders.contains({0, "Zed-1"}));
  EXPECT_FALSE(got.folders.contains({0, "Ann"}));
  rereadNews(*contents_, got);
  EXPECT_FALSE(watch.take(*contents_, true).folders.contains({0, "Zed-1"})) << "read again";
}

}  // namespace
}  // namespace appgen
