// The store files of a settlement's story tree ahead of the settlement's
// commit: references taken at once, links given up released only after the
// commit, everything taken given back when the window goes without one. The
// store's counts are audited against the memos and what waits for a commit.
#include "editing/settlement_files.h"

#include "editing/settlement_session.h"
#include "model/mmfiles.h"
#include "publishing/story_tree.h"
#include "tests/editing/event_pages.h"

namespace {

using ::testing::IsEmpty;

class SettlementFiles : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    b.person("Anna Kovacs", "female");
    city = b.city({.city = u"Pecs"});
    // A settlement whose stored tree links a map.
    char16_t out[mmfiles::kNameBuffer] = {};
    ASSERT_EQ(mmfiles::import_file(db(), source("map.png").c_str(), out, mmfiles::kNameBuffer), 0);
    map = out;
    settlement::Session s(db(), city);
    ASSERT_EQ(s.load(), 0);
    ASSERT_EQ(story::write_memo(s.working(), s.unchanged(), "city", {{7, "/", u"Map", story::ItemKind::kLink, map}}),
              0);
    ASSERT_EQ(s.commit(), 0);
    tree_audit("set up", nullptr);
  }

  // The records' counts against the memos, with what the tree still holds
  // back counted for it.
  void tree_audit(const char* step, const settlement::TreeFiles* files) {
    EXPECT_THAT(reference_audit(db(), [files](const std::u16string& rname) { return files ? files->taken(rname) : 0; }),
                IsEmpty())
        << step;
  }
  int ref(const std::u16string& rname) {
    for (int r = 0, n = records(); r < n; ++r) {
      const std::string record = editing::entry_path("Family/mmfiles/file", r);
      if (strutil::utf8_to_wide(text(record + "/rname")) == rname) return std::atoi(text(record + "/ref").c_str());
    }
    return 0;
  }
  // The window's memo: the stored one with the given items added, or
  // without the map when drop_map.
  int store_memo(settlement::Session& s, const std::vector<story::MemoItem>& added, bool drop_map = false) {
    std::vector<story::MemoItem> items = story::read_memo(s.working(), "city");
    if (drop_map) std::erase_if(items, [this](const story::MemoItem& i) { return i.rname == map; });
    items.insert(items.end(), added.begin(), added.end());
    return story::write_memo(s.working(), s.unchanged(), "city", items);
  }

  int city = 0;
  std::u16string map;
};

// Taken at once, the database's after the commit; given up links wait for it.
TEST_F(SettlementFiles, CommitKeepsWhatTheTreeTookAndThenReleases) {
  settlement::Session s(db(), city);
  ASSERT_EQ(s.load(), 0);
  settlement::TreeFiles files(db());
  const auto letter = files.import(source("letter.txt"));
  const auto story = files.new_story(u"The mill");
  ASSERT_TRUE(letter && story);
  // The stored map link removed: held until the commit.
  files.give_up(map);
  EXPECT_EQ(ref(map), 1);
  EXPECT_EQ(files.held(map), 1);
  ASSERT_TRUE(files.add_ref(map));  // and copied in again from elsewhere
  EXPECT_EQ(ref(map), 2);
  ASSERT_EQ(store_memo(s,
                       {{20, "/", u"Letter", story::ItemKind::kLink, *letter},
                        {21, "/", u"The mill", story::ItemKind::kLink, *story},
                        {22, "/", u"Map", story::ItemKind::kLink, map}},
                       true),
            0);
  ASSERT_EQ(s.commit(), 0);
  EXPECT_EQ(files.committed(), 0);
  EXPECT_EQ(ref(map), 1);
  EXPECT_EQ(ref(*letter), 1);
  EXPECT_EQ(files.taken(*letter), 0);
  tree_audit("committed", &files);
}

// The window gone without a commit: the store as it was before it opened.
TEST_F(SettlementFiles, DiscardGivesBackEverythingTaken) {
  const int before = records();
  {
    settlement::TreeFiles files(db());
    ASSERT_TRUE(files.import(source("letter.txt")));
    ASSERT_TRUE(files.new_story(u"The mill"));
    ASSERT_TRUE(files.add_ref(map));
    files.give_up(map);  // the stored link: held, and forgotten with the rest
    EXPECT_EQ(files.discard(), 0);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(ref(map), 1);
    tree_audit("discarded", &files);

    // A window that goes without saying how does the same.
    ASSERT_TRUE(files.import(source("second.txt")));
  }
  EXPECT_EQ(records(), before);
  tree_audit("destroyed", nullptr);
}

// A link the tree took and gave up again goes at once; a name the store does
// not know and a file that cannot be read take nothing.
TEST_F(SettlementFiles, OwnLinksGoAtOnceAndFailuresTakeNothing) {
  settlement::TreeFiles files(db());
  const int before = records();
  const auto letter = files.import(source("letter.txt"));
  ASSERT_TRUE(letter);
  files.give_up(*letter);
  EXPECT_EQ(records(), before);
  EXPECT_EQ(files.held(*letter), 0);

  EXPECT_FALSE(files.add_ref(u"x\\xx\\xxx\\nothing.png"));
  const size_t told = host.messages.size();
  EXPECT_FALSE(files.import(missing()));
  EXPECT_EQ(host.messages.size(), told + 1);
  EXPECT_EQ(records(), before);
  EXPECT_EQ(files.discard(), 0);
  tree_audit("after failures", &files);
}

}  // namespace
