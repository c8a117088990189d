// A settlement's story tree without its view: memo round trips, long ids,
// the chapter depth rule, renumbering, removal, copy and paste, the paste
// and drop rules, and the memo written with its change marks.
#include "publishing/story_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/strutil.h"
#include "store/xml.h"

namespace {

using story::DropMode;
using story::ItemKind;
using story::MemoItem;
using story::PasteVerdict;
using story::StoryTree;

MemoItem folder(int id, std::string path, std::u16string title) {
  return {id, std::move(path), std::move(title), ItemKind::kFolder, {}};
}
MemoItem link(int id, std::string path, std::u16string title, std::u16string rname) {
  return {id, std::move(path), std::move(title), ItemKind::kLink, std::move(rname)};
}

// Chapter 1 (Church (story 12), chapter 123 (file 5)), file 7 at the top.
std::vector<MemoItem> sample() {
  return {folder(1, "/", u"Church"), link(12, "/1", u"Bells", u"bells.story.html"), folder(123, "/1", u"Registers"),
          link(5, "/1/123", u"Baptisms", u"scans/baptisms.jpg"), link(7, "/", u"Map", u"map.png")};
}

TEST(StoryTree, MemoRoundTripAndLongIds) {
  StoryTree tree(u"Szeged");
  const auto top = tree.fill(StoryTree::kRoot, -1, sample(), false, nullptr);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(tree.count(), 5);
  EXPECT_EQ(tree.memo(), sample());
  EXPECT_EQ(tree.node(tree.find_id(1)).long_id, "/1");
  EXPECT_EQ(tree.node(tree.find_id(5)).long_id, "/1/123/5");
  EXPECT_EQ(tree.node(tree.find_id(5)).parent, tree.find_id(123));
  // The memo's text form reads back the same.
  EXPECT_EQ(story::parse_memo_text(story::memo_text(sample())), sample());
  EXPECT_EQ(story::parse_memo_text(u"<notmemo/>"), std::nullopt);
  EXPECT_EQ(story::parse_memo_text(u"<memo><item"), std::nullopt);
  // A path naming no item: the item is kept, at the top.
  StoryTree odd(u"X");
  odd.fill(StoryTree::kRoot, -1, {link(9, "/404", u"Lost", u"lost.png")}, false, nullptr);
  EXPECT_EQ(odd.memo(), std::vector<MemoItem>{link(9, "/", u"Lost", u"lost.png")});
}

TEST(StoryTree, ChapterDepthAndTargets) {
  StoryTree tree(u"Szeged");
  int parent = StoryTree::kRoot;
  // Eight levels of chapters; a ninth is refused.
  for (int level = 1; level <= 8; ++level) {
    parent = tree.new_chapter(parent, 100 + level, u"Level");
    ASSERT_GE(parent, 0) << level;
  }
  EXPECT_EQ(tree.node(parent).long_id, "/101/102/103/104/105/106/107/108");
  EXPECT_EQ(tree.new_chapter(parent, 200, u"Too deep"), -1);
  EXPECT_EQ(tree.memo()[1].path, "/101");
  // New items go into the selected folder, else beside the selected link.
  const int file = tree.add_link(parent, 300, u"Scan", u"scan.png");
  EXPECT_EQ(tree.target_parent(file), parent);
  EXPECT_EQ(tree.target_parent(parent), parent);
  EXPECT_EQ(tree.target_parent(-1), StoryTree::kRoot);
  // Label edits: cut to 80 units without splitting a pair; empty and the root refused.
  std::u16string long_title(79, u'a');
  long_title += u"\U0001F600";
  EXPECT_TRUE(tree.rename(file, long_title));
  EXPECT_EQ(tree.node(file).title, std::u16string(79, u'a'));
  EXPECT_FALSE(tree.rename(file, u""));
  EXPECT_FALSE(tree.rename(StoryTree::kRoot, u"Other"));
}

TEST(StoryTree, RenumberingReplacesWholeIdsAndCountsLinks) {
  StoryTree tree(u"Pécs");
  int next = 900;
  std::vector<std::u16string> refs;
  story::TreeHooks hooks;
  hooks.new_id = [&] { return next++; };
  hooks.add_ref = [&](const std::u16string& rname) {
    refs.push_back(rname);
    return rname == u"map.png" ? 1 : 0;  // the store has no such record
  };
  tree.fill(StoryTree::kRoot, -1, sample(), true, &hooks);
  // Ids 1, 12, 123 are renumbered apart: "/1" never rewrote "/12" or "/123".
  const std::vector<MemoItem> expected = {folder(900, "/", u"Church"), link(901, "/900", u"Bells", u"bells.story.html"),
                                          folder(902, "/900", u"Registers"),
                                          link(903, "/900/902", u"Baptisms", u"scans/baptisms.jpg")};
  EXPECT_EQ(tree.memo(), expected);
  EXPECT_EQ(refs, (std::vector<std::u16string>{u"bells.story.html", u"scans/baptisms.jpg", u"map.png"}));
}

TEST(StoryTree, RemovalReleasesEveryLinkInside) {
  StoryTree tree(u"Szeged");
  tree.fill(StoryTree::kRoot, -1, sample(), false, nullptr);
  std::vector<std::u16string> released;
  tree.remove(tree.find_id(1), &released);
  EXPECT_EQ(released, (std::vector<std::u16string>{u"bells.story.html", u"scans/baptisms.jpg"}));
  EXPECT_EQ(tree.memo(), std::vector<MemoItem>{link(7, "/", u"Map", u"map.png")});
  EXPECT_EQ(tree.find_id(5), -1);
  // The root: emptied, itself kept.
  tree.remove(StoryTree::kRoot, &released);
  EXPECT_EQ(tree.count(), 0);
  EXPECT_EQ(released.back(), u"map.png");
  EXPECT_EQ(tree.node(StoryTree::kRoot).title, u"Szeged");
}

TEST(StoryTree, CopyPasteAndMoveInsideOneTree) {
  StoryTree a(u"Szeged");
  a.fill(StoryTree::kRoot, -1, sample(), false, nullptr);
  // A chapter's copy: itself at "/", its contents relative to it.
  const auto data = story::copy_data(a, a.find_id(123), 40);
  EXPECT_EQ(data.id, 123);
  EXPECT_EQ(data.title, u"Registers");
  EXPECT_EQ(
      story::parse_memo_text(data.memo),
      (std::vector<MemoItem>{folder(123, "/", u"Registers"), link(5, "/123", u"Baptisms", u"scans/baptisms.jpg")}));
  // Pasted into another tree under one of its chapters, renumbered.
  StoryTree b(u"Pécs");
  const int chapter = b.new_chapter(StoryTree::kRoot, 60, u"From Szeged");
  int next = 70;
  story::TreeHooks hooks{[&] { return next++; }, [](const std::u16string&) { return 0; }};
  b.fill(chapter, -1, *story::parse_memo_text(data.memo), true, &hooks);
  EXPECT_EQ(b.memo(), (std::vector<MemoItem>{folder(60, "/", u"From Szeged"), folder(70, "/60", u"Registers"),
                                             link(71, "/60/70", u"Baptisms", u"scans/baptisms.jpg")}));
  // A move inside one tree: the copy goes in with its ids, the source goes
  // after it, and the copy's contents hang below the copy.
  const int source = a.find_id(123);
  const auto moved = *story::parse_memo_text(story::copy_data(a, source, 40).memo);
  a.fill(StoryTree::kRoot, 0, moved, false, nullptr);
  a.remove(source, nullptr);
  EXPECT_EQ(a.memo(),
            (std::vector<MemoItem>{folder(123, "/", u"Registers"), link(5, "/123", u"Baptisms", u"scans/baptisms.jpg"),
                                   folder(1, "/", u"Church"), link(12, "/1", u"Bells", u"bells.story.html"),
                                   link(7, "/", u"Map", u"map.png")}));
  // The whole tree: its settlement's id negated and the whole memo.
  const auto whole = story::copy_data(b, StoryTree::kRoot, 41);
  EXPECT_EQ(whole.id, -41);
  EXPECT_EQ(whole.title, u"Pécs");
  EXPECT_EQ(story::parse_memo_text(whole.memo), b.memo());
}

TEST(StoryTree, PasteVerdicts) {
  StoryTree tree(u"Szeged");
  tree.fill(StoryTree::kRoot, -1, sample(), false, nullptr);
  const auto bytes = [](int id, std::u16string title) {
    return clippay::story_tree_payload({id, std::move(title), u"<memo/>"});
  };
  const clippay::Bytes own_root = bytes(-40, u"Szeged"), other_root = bytes(-41, u"Pécs"),
                       renamed_root = bytes(-40, u"Old name"), here = bytes(123, u"Registers"),
                       new_item = bytes(999, u"X"), junk = {1, 2, 3};
  struct Case {
    const char* name;
    const clippay::Bytes* data;
    bool files;
    PasteVerdict verdict;
  } cases[] = {
      {"nothing", nullptr, false, PasteVerdict::kNothing},
      {"files only", nullptr, true, PasteVerdict::kYes},
      {"own whole tree", &own_root, false, PasteVerdict::kOwnWholeTree},
      {"another settlement's tree", &other_root, false, PasteVerdict::kYes},
      {"own id under another name", &renamed_root, false, PasteVerdict::kYes},
      {"an item already here", &here, false, PasteVerdict::kAlreadyHere},
      {"an item from elsewhere", &new_item, false, PasteVerdict::kYes},
      {"unreadable", &junk, true, PasteVerdict::kUnreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(story::can_paste(tree, 40, c.data, c.files), c.verdict) << c.name;
}

TEST(StoryTree, DropPositions) {
  StoryTree tree(u"Szeged");
  tree.fill(StoryTree::kRoot, -1, sample(), false, nullptr);
  const int church = tree.find_id(1), bells = tree.find_id(12), registers = tree.find_id(123),
            baptisms = tree.find_id(5), map = tree.find_id(7);
  // Rows are 30 pixels high from 0: a link's halves, a folder's thirds.
  struct Case {
    const char* name;
    int hit, y, source;
    DropMode mode;
  } cases[] = {
      {"link, upper half", map, 14, -1, DropMode::kBefore},
      {"link, lower half", map, 15, -1, DropMode::kAfter},
      {"folder, top third", church, 9, -1, DropMode::kBefore},
      {"folder, middle", church, 10, -1, DropMode::kInto},
      {"folder, bottom third", church, 20, -1, DropMode::kAfter},
      {"root from elsewhere", StoryTree::kRoot, 5, -1, DropMode::kInto},
      {"root, source already at the top", StoryTree::kRoot, 5, map, DropMode::kNone},
      {"onto itself", registers, 15, registers, DropMode::kNone},
      {"onto an item inside it", baptisms, 5, registers, DropMode::kNone},
      {"into its own parent", church, 15, registers, DropMode::kNone},
      {"before its next sibling", map, 5, church, DropMode::kNone},
      {"after its previous sibling", church, 25, map, DropMode::kNone},
      {"after its next sibling", map, 25, church, DropMode::kAfter},
      {"before its previous sibling", bells, 5, registers, DropMode::kBefore},
      {"into another chapter", registers, 15, map, DropMode::kInto},
      {"nothing hit", -1, 5, -1, DropMode::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(story::drop_mode(tree, c.hit, 0, 30, c.y, c.source), c.mode) << c.name;
}

TEST(StoryTree, MemoWrittenWithItsMarks) {
  xml edited, reference;
  XmlCursorHandle c = xml::kNoCursor;
  ASSERT_EQ(edited.create(&c, "city"), 0);
  ASSERT_EQ(reference.create(&c, "city"), 0);
  // A settlement without a memo gets an empty one; an untouched tree marks nothing.
  ASSERT_EQ(story::ensure_memo(edited, "city"), 0);
  ASSERT_EQ(story::ensure_memo(reference, "city"), 0);
  EXPECT_TRUE(edited.exists(0, "city/memo"));
  ASSERT_EQ(story::write_memo(edited, reference, "city", {}), 0);
  EXPECT_FALSE(edited.has_diff_marks(0, "city"));

  // The stored memo as the reference; the same items written mark nothing.
  ASSERT_EQ(story::write_memo(reference, edited, "city", sample()), 0);
  ASSERT_EQ(reference.remove_diff_marks(0), 0);
  ASSERT_EQ(story::write_memo(edited, reference, "city", sample()), 0);
  EXPECT_FALSE(edited.has_diff_marks(0, "city"));
  EXPECT_EQ(story::read_memo(edited, "city"), sample());

  // A rename marks that item; a reorder marks the moved items; a shorter list the memo.
  auto changed = sample();
  changed[4].title = u"Old map";
  ASSERT_EQ(story::write_memo(edited, reference, "city", changed), 0);
  EXPECT_TRUE(edited.has_diff_marks(0, "city"));
  EXPECT_TRUE(edited.is_marked_different(0, "city/memo/item[4]/title"));
  EXPECT_FALSE(edited.is_marked_different(0, "city/memo/item[0]/title"));
  changed.pop_back();
  ASSERT_EQ(edited.remove_diff_marks(0), 0);
  ASSERT_EQ(story::write_memo(edited, reference, "city", changed), 0);
  EXPECT_TRUE(edited.is_marked_different(0, "city/memo"));
  EXPECT_EQ(story::read_memo(edited, "city"), changed);
}

}  // namespace

namespace {

// Files and folders dropped from the desktop: a folder becomes a chapter with
// its entries by name, a saved page's folder counts as the page, a path met
// twice is taken once, a link to a folder is not followed (no loop), folders
// past the chapter depth are left out and said, a file the store refuses is
// left out and said.
TEST(StoryTree, DroppedFilesAndFolders) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_story_drop_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
  fs::create_directories(dir / "Village" / "School");
  touch(dir / "Village" / "a letter.txt");
  touch(dir / "Village" / "bad.txt");
  touch(dir / "Village" / "School" / "class photo.jpg");
  touch(dir / "Village" / "page.html");
  fs::create_directories(dir / "Village" / "page_files");
  touch(dir / "Village" / "page_files" / "pic.png");
  fs::create_directory_symlink(dir / "Village", dir / "Village" / "School" / "loop");
  fs::path deep = dir / "Deep";
  for (int i = 0; i < 3; ++i) fs::create_directories(deep /= "level" + std::to_string(i));
  touch(deep / "bottom.txt");

  int next = 500;
  std::vector<std::u16string> imported;
  story::DropHooks hooks;
  hooks.new_id = [&] { return next++; };
  hooks.import = [&](const std::u16string& path) -> std::optional<std::u16string> {
    if (path.ends_with(u"bad.txt")) return std::nullopt;
    imported.push_back(path);
    return u"store/" + path.substr(path.find_last_of(u'/') + 1);
  };
  const auto u = [](const fs::path& p) { return strutil::utf8_to_wide(p.string()); };
  const auto dropped =
      story::memo_of_files({u(dir / "Village"), u(dir / "Village" / "a letter.txt"), u(dir / "gone.txt")}, 0, hooks);
  std::vector<std::u16string> titles;
  for (const MemoItem& item : dropped.items) titles.push_back(item.title + u"@" + strutil::utf8_to_wide(item.path));
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Village@/", u"School@/500", u"class photo@/500/501",
                                                 u"a letter@/500", u"page@/500"}));
  EXPECT_EQ(dropped.failed, std::vector<std::u16string>{u(dir / "Village" / "bad.txt")});
  EXPECT_TRUE(dropped.too_deep.empty());
  EXPECT_EQ(imported.size(), 3u);  // the page once, its folder never on its own

  // Dropped two levels below the top of a tree six deep: the third level of
  // folders would be the ninth.
  const auto deep_drop = story::memo_of_files({u(dir / "Deep")}, 6, hooks);
  ASSERT_EQ(deep_drop.too_deep.size(), 1u);
  EXPECT_TRUE(deep_drop.too_deep[0].ends_with(u"level1"));
  EXPECT_EQ(deep_drop.items.size(), 2u);  // Deep and level0
  fs::remove_all(dir);
}

}  // namespace
