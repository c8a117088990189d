// The story tree in the settlement window offscreen, over a database with a
// multimedia store: a new chapter, a new story and a file dragged in, then
// the window closed without a commit (the store as before it opened), or
// closed with one (the new files kept, a removed link released only then).
// The store's counts are audited against the memos after each step.
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <map>

#include "editing/settlement_session.h"
#include "editing/ui/city_data_dlg.h"
#include "model/changes.h"
#include "model/city.h"
#include "model/mmfiles.h"
#include "publishing/story_tree.h"
#include "publishing/ui/city_story_page.h"
#include "publishing/ui/story_dialogs.h"
#include "publishing/ui/story_tree_ctrl.h"
#include "shell/ui/qt_text.h"
#include "tests/editing/event_pages.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"

namespace {

using ::testing::IsEmpty;

class CityStoryPage : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    RegisterCityStoryPage();
    const int anna = b.person("Anna Kovacs", "female");
    b.birth(anna, u"1870-04-05", {.city = u"Pecs"});
    pecs = b.city({.city = u"Pecs"});
    szeged = b.city({.city = u"Szeged"});
    // Szeged's stored tree links a map.
    char16_t out[mmfiles::kNameBuffer] = {};
    ASSERT_EQ(mmfiles::import_file(db(), source("map.png").c_str(), out, mmfiles::kNameBuffer), 0);
    map = out;
    settlement::Session s(db(), szeged);
    ASSERT_EQ(s.load(), 0);
    ASSERT_EQ(story::write_memo(s.working(), s.unchanged(), "city", {{7, "/", u"Map", story::ItemKind::kLink, map}}),
              0);
    ASSERT_EQ(s.commit(), 0);
  }
  void TearDown() override {
    for (QPointer<CCityDataDlg>& w : windows) delete w.data();
    CCityDataDlg::SetStoryPartFactory(nullptr);
    EventPagesTest::TearDown();
  }

  CCityDataDlg* open(int id) {
    windows.emplace_back(new CCityDataDlg(db(), id, 0, nullptr));
    windows.back()->resize(640, 640);
    windows.back()->show();
    QCoreApplication::processEvents();  // laid out: the tree's rows have their places
    return windows.back();
  }
  static CCityStoryPage* page(CCityDataDlg* w) { return dynamic_cast<CCityStoryPage*>(w->StoryPage()->StoryPart()); }
  // Every record's count, by store name.
  std::map<std::string, std::string> store() {
    std::map<std::string, std::string> counts;
    for (int r = 0, n = records(); r < n; ++r) {
      const std::string record = editing::entry_path("Family/mmfiles/file", r);
      counts[text(record + "/rname")] = text(record + "/ref");
    }
    return counts;
  }
  void tree_audit(const char* step, CCityDataDlg* w) {
    CCityStoryPage* p = w ? page(w) : nullptr;
    EXPECT_THAT(reference_audit(db(), [p](const std::u16string& rname) { return p ? p->Files().taken(rname) : 0; }),
                IsEmpty())
        << step;
  }

  // New chapter, new story (its title asked), and a file dropped on the root.
  void add_three(CCityDataDlg* w) {
    CCityStoryPage* p = page(w);
    CStoryTreeCtrl* tree = p->Tree();
    const int items = tree->Model().count();
    p->Button(21185)->click();
    ASSERT_EQ(tree->Model().count(), items + 1);
    tree->setCurrentItem(tree->ItemOf(story::StoryTree::kRoot));
    exchangetest::on_next_modal<CStoryTitleDlg>([](CStoryTitleDlg* dialog) {
      dialog->Edit()->setText(QStringLiteral("The old mill"));
      dialog->accept();
    });
    p->Button(21187)->click();
    ASSERT_EQ(tree->Model().count(), items + 2);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(qtext::qs(source("letter.txt", "a letter")))});
    const QRect root = tree->visualItemRect(tree->ItemOf(story::StoryTree::kRoot));
    QDragEnterEvent enter(root.center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent over(root.center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &over);
    QDropEvent drop(root.center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_EQ(tree->Model().count(), items + 3);
  }

  std::vector<QPointer<CCityDataDlg>> windows;
  int pecs = 0, szeged = 0;
  std::u16string map;
};

// Closed without a commit (the settlement vanished and its edits were
// dropped): the store holds what it held before the window opened.
TEST_F(CityStoryPage, ClosedWithoutCommitLeavesTheStoreAsBefore) {
  const auto before = store();
  QPointer<CCityDataDlg> w = open(pecs);
  ASSERT_NE(page(w), nullptr);
  add_three(w);
  EXPECT_EQ(records(), static_cast<int>(before.size()) + 2);
  tree_audit("three added", w);

  ASSERT_EQ(db().doc.remove(0, xml::format_path("Family/cities/city[id=%d]", pecs).c_str()), 0);
  host.answers = {core::Answer::No};
  family::announce(db(), family::ChangeKind::Settlements);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w);
  EXPECT_EQ(store(), before);
  tree_audit("closed without commit", nullptr);
}

// Closed with the commit: the new files are the memo's; the map removed in
// the window is released only then.
TEST_F(CityStoryPage, CommitKeepsNewFilesAndThenReleasesRemovedOnes) {
  QPointer<CCityDataDlg> w = open(szeged);
  CStoryTreeCtrl* tree = page(w)->Tree();
  ASSERT_EQ(tree->Model().count(), 1);
  add_three(w);
  tree->setCurrentItem(tree->ItemOf(tree->Model().find_id(7)));
  host.answers = {core::Answer::Yes};
  page(w)->Button(21188)->click();
  EXPECT_EQ(tree->Model().find_id(7), -1);
  EXPECT_EQ(store()[strutil::wide_to_utf8(map)], "1");  // held until the commit
  EXPECT_EQ(page(w)->Files().held(map), 1);

  EXPECT_TRUE(w->OnClose());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w);
  EXPECT_EQ(store().count(strutil::wide_to_utf8(map)), 0u);
  settlement::Session s(db(), szeged);
  ASSERT_EQ(s.load(), 0);
  const auto memo = story::read_memo(s.working(), "city");
  ASSERT_EQ(memo.size(), 3u);
  EXPECT_EQ(memo[0].kind, story::ItemKind::kFolder);
  EXPECT_EQ(memo[1].title, u"The old mill");
  EXPECT_EQ(memo[2].title, u"letter");
  tree_audit("committed", nullptr);
}

// A link dragged in from another settlement's window counts here anew, even
// as a move: each window commits its own memo, and the source gives its own
// reference back with its commit.
TEST_F(CityStoryPage, ALinkMovedInFromAnotherTreeCountsHere) {
  QPointer<CCityDataDlg> source = open(szeged);
  QPointer<CCityDataDlg> target = open(pecs);
  CStoryTreeCtrl* from = page(source)->Tree();
  CStoryTreeCtrl* to = page(target)->Tree();
  std::unique_ptr<QMimeData> link(from->DataOf(from->Model().find_id(7)));
  const QPoint root = to->visualItemRect(to->ItemOf(story::StoryTree::kRoot)).center();
  QDragEnterEvent enter(root, Qt::CopyAction | Qt::MoveAction, link.get(), Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(to->viewport(), &enter);
  QDragMoveEvent over(root, Qt::CopyAction | Qt::MoveAction, link.get(), Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(to->viewport(), &over);
  EXPECT_EQ(over.dropAction(), Qt::MoveAction);
  QDropEvent drop(root, Qt::CopyAction | Qt::MoveAction, link.get(), Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(to->viewport(), &drop);
  ASSERT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  EXPECT_EQ(to->Model().count(), 1);
  EXPECT_EQ(page(target)->Files().taken(map), 1);
  EXPECT_EQ(store()[strutil::wide_to_utf8(map)], "2");
  EXPECT_TRUE(target->OnClose());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  tree_audit("moved in and committed", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
