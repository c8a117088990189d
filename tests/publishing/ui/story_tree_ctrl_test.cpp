// A settlement's story tree offscreen: filled from the memo, new chapters,
// files and stories, removal, copy to another tree, files dragged in, and
// the drop refusals, with the store's references counted by a fake store.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <map>

#include "publishing/story_tree.h"
#include "publishing/ui/story_tree_ctrl.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// The store as counts of references per store name.
class FakeStore : public StoryTreeServices {
 public:
  // Hands out 1000, 1001 and so on in call order, clear of the sample's ids 1, 7 and 12, so a test
  // can find a new node by the number it must have received.
  int NewId() override { return next_id++; }
  // A path containing "refused" plays the failing import. Otherwise the name is "files/" plus what
  // follows the last slash: "/home/user/scans/register 1850.jpg" becomes "files/register
  // 1850.jpg". Two imports of one file name share a name and raise the same count.
  std::optional<std::u16string> ImportFile(const std::u16string& path) override {
    if (path.find(u"refused") != std::u16string::npos) return std::nullopt;
    const std::u16string name = u"files/" + path.substr(path.find_last_of(u'/') + 1);
    ++refs[name];
    return name;
  }
  // Fails for a name that has no count yet, so a test that pastes links must first seed refs with
  // them.
  bool AddRef(const std::u16string& rname) override {
    if (!refs.count(rname)) return false;
    ++refs[rname];
    return true;
  }
  // A new story starts with one reference, under a name made from its title, which lets a test
  // predict what Open receives.
  std::optional<std::u16string> NewStoryFile(const std::u16string& story_title) override {
    const std::u16string name = story_title + u".story.html";
    ++refs[name];
    return name;
  }
  // Records the name without lowering its count in refs. Tests of removal therefore look at
  // released, and the counts in refs only grow.
  void Release(const std::u16string& rname) override { released.push_back(rname); }
  void Open(const std::u16string& rname, const std::u16string&) override { opened.push_back(rname); }
  QIcon Icon(const std::u16string&) override { return QIcon(); }
  std::u16string ChooseFile(QWidget*) override { return chosen; }
  // While title is unset this answers nullopt, which means no title was given.
  std::optional<std::u16string> AskTitle(QWidget*, const std::u16string&) override { return title; }

  int next_id = 1000;
  std::map<std::u16string, int> refs;
  std::vector<std::u16string> released, opened;
  std::u16string chosen;
  std::optional<std::u16string> title;
};

// Paths are made of parent ids: Bells has "/1" and so lies inside Church, id 1, while "/" puts
// Church and Map at the top. The ids are deliberately not in rising order.
std::vector<story::MemoItem> sample() {
  return {{1, "/", u"Church", story::ItemKind::kFolder, {}},
          {12, "/1", u"Bells", story::ItemKind::kLink, u"bells.story.html"},
          {7, "/", u"Map", story::ItemKind::kLink, u"map.png"}};
}

// The pair of documents a tree works on: the one being edited and the one it is compared with.
struct Settlement {
  xml edited, reference;
  Settlement(int id, const std::vector<story::MemoItem>& memo) {
    XmlCursorHandle c = xml::kNoCursor;
    static_cast<void>(edited.create(&c, "city"));
    static_cast<void>(reference.create(&c, "city"));
    static_cast<void>(edited.set_attr_int(0, "city/id", id));
    // The memo is written with the documents in both roles and the marks are then dropped from
    // each, so the pair starts with no recorded change. editAndSave depends on this when it
    // expects an untouched save to mark nothing. An empty memo leaves a settlement without
    // stories.
    if (!memo.empty()) {
      static_cast<void>(story::write_memo(reference, edited, "city", memo));
      static_cast<void>(story::write_memo(edited, reference, "city", memo));
      static_cast<void>(reference.remove_diff_marks(0));
      static_cast<void>(edited.remove_diff_marks(0));
    }
  }
};

}  // namespace

class StoryTreeCtrlTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this slot once before the other slots, so the texts are set up before a tree is
  // built.
  void initTestCase() { uitext::init(g_text_table, g_text_table_count); }

  // Filled from the memo; a new chapter below the selected one, a file and a
  // story; the memo written back holds them, marked.
  void editAndSave() {
    model::FakeHost host;
    FakeStore store;
    Settlement szeged(40, sample());
    CStoryTreeCtrl tree(store);
    tree.SetDocuments(40, &szeged.edited, &szeged.reference, "city");
    tree.Reload(u"Szeged");
    // The settlement itself is the single top row. It has two children, Church and Map, because
    // Bells sits one level down in Church.
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Szeged"));
    QCOMPARE(tree.topLevelItem(0)->childCount(), 2);
    QVERIFY(!(tree.topLevelItem(0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(tree.SaveToDocument(), 0);
    QVERIFY(!szeged.edited.has_diff_marks(0, "city"));  // untouched: nothing marked

    const int church = tree.Model().find_id(1);
    tree.setCurrentItem(tree.ItemOf(church));
    tree.NewChapter();
    // The chapter took the first id from the store, 1000; the file that follows takes 1001.
    const int chapter = tree.Model().find_id(1000);
    QCOMPARE(tree.Model().node(chapter).parent, church);
    store.chosen = u"/home/user/scans/register 1850.jpg";
    tree.NewFile();
    // The title is the file name without folder and extension. Nothing is selected between the two
    // commands, yet the file must land in the new chapter.
    QCOMPARE(tree.Model().node(tree.Model().find_id(1001)).title, std::u16string(u"register 1850"));
    QCOMPARE(tree.Model().node(tree.Model().find_id(1001)).parent, chapter);
    store.title = u"The old mill";
    tree.NewStory();
    QCOMPARE(store.opened, std::vector<std::u16string>{u"The old mill.story.html"});
    // A file the store refuses adds nothing.
    store.chosen = u"/tmp/refused.png";
    const int before = tree.Model().count();
    tree.NewFile();
    QCOMPARE(tree.Model().count(), before);
    QCOMPARE(tree.SaveToDocument(), 0);
    QVERIFY(szeged.edited.has_diff_marks(0, "city"));
    // Three sample entries plus the chapter, the file and the story make six; the refused file
    // left no trace.
    QCOMPARE(story::read_memo(szeged.edited, "city").size(), size_t(6));

    // Removing the church hands back every link inside it, once Yes was said.
    host.answers = {core::Answer::No, core::Answer::Yes};
    // The first removal meets No and must release nothing; the second meets Yes.
    tree.setCurrentItem(tree.ItemOf(church));
    tree.RemoveSelected();
    QVERIFY(store.released.empty());
    tree.RemoveSelected();
    // Released are Bells, the register and the new story; the two chapters hold no store file. Map
    // alone remains, so count() does not include the root.
    QCOMPARE(store.released.size(), size_t(3));
    QCOMPARE(tree.Model().count(), 1);
  }

  // A chapter copied into another settlement's tree: new ids, one more
  // reference per link; the same data refused where the chapter already is;
  // the own whole tree refused, another's taken as a chapter.
  void copyAndPasteBetweenTrees() {
    FakeStore store;
    store.refs[u"bells.story.html"] = 1;
    store.refs[u"map.png"] = 1;
    Settlement a(40, sample()), b(41, {});
    CStoryTreeCtrl ta(store), tb(store);
    ta.SetDocuments(40, &a.edited, &a.reference, "city");
    ta.Reload(u"Szeged");
    tb.SetDocuments(41, &b.edited, &b.reference, "city");
    tb.Reload(u"Pécs");
    // DataOf hands over a new object, which the test owns here and must free.
    std::unique_ptr<QMimeData> chapter(ta.DataOf(ta.Model().find_id(1)));
    QVERIFY(!ta.CanPaste(chapter.get()));
    QVERIFY(tb.CanPaste(chapter.get()));
    QVERIFY(tb.InsertFromData(chapter.get(), story::StoryTree::kRoot, -1, true));
    // Church and Bells arrive together. Id 1 must be unknown in the target, since the copies get
    // new ids, and a negative result of find_id means not found.
    QCOMPARE(tb.Model().memo().size(), size_t(2));
    QVERIFY(tb.Model().find_id(1) < 0);
    QCOMPARE(store.refs[u"bells.story.html"], 2);

    std::unique_ptr<QMimeData> whole(ta.DataOf(story::StoryTree::kRoot));
    QVERIFY(!ta.CanPaste(whole.get()));
    QVERIFY(tb.InsertFromData(whole.get(), story::StoryTree::kRoot, -1, true));
    const auto memo = tb.Model().memo();
    // The two entries from before, a chapter named after the other settlement, and its three
    // entries make six. The chapter is at index 2, and the entry after it must have that chapter's
    // new id as its path.
    QCOMPARE(memo.size(), size_t(6));
    QCOMPARE(memo[2].title, std::u16string(u"Szeged"));
    QCOMPARE(memo[3].path, "/" + std::to_string(memo[2].id));
    QCOMPARE(store.refs[u"map.png"], 2);
    // Through the clipboard.
    tb.setCurrentItem(tb.ItemOf(story::StoryTree::kRoot));
    // The clipboard takes ownership of the data, so no unique_ptr holds it. Map's count then goes
    // from 2 to 3.
    QApplication::clipboard()->setMimeData(ta.DataOf(ta.Model().find_id(7)));
    tb.Paste();
    QCOMPARE(store.refs[u"map.png"], 3);
  }

  // Desktop files dragged in: each stored once; a drop onto a link's lower
  // half lands after it; the tree's own whole content is refused.
  void dropsFromTheDesktop() {
    model::FakeHost host;
    FakeStore store;
    Settlement a(40, sample());
    CStoryTreeCtrl tree(store);
    tree.SetDocuments(40, &a.edited, &a.reference, "city");
    tree.Reload(u"Szeged");
    // The tree gets a size and is shown so that its rows have real rectangles to aim the drop at.
    tree.resize(300, 300);
    tree.show();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("letter.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QMimeData files;
    // The same file is listed twice on purpose: the drop must add one entry and one reference.
    files.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl::fromLocalFile(file.fileName())});

    const QRect map_row = tree.visualItemRect(tree.ItemOf(tree.Model().find_id(7)));
    // One pixel above the row's bottom edge is in its lower half, which asks for a place after Map
    // instead of before it.
    const QPoint lower(map_row.center().x(), map_row.bottom() - 1);
    // Enter, move and drop go to the viewport in the order of a real drag, each with the same
    // point in viewport coordinates.
    QDragEnterEvent enter(lower, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent over(lower, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &over);
    QVERIFY(over.isAccepted());
    QDropEvent drop(lower, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    const auto memo = tree.Model().memo();
    // Three sample entries and one letter. The letter comes last because Map was the last entry at
    // the top level.
    QCOMPARE(memo.size(), size_t(4));
    QCOMPARE(memo.back().title, std::u16string(u"letter"));
    QCOMPARE(store.refs[u"files/letter.txt"], 1);

    std::unique_ptr<QMimeData> whole(tree.DataOf(story::StoryTree::kRoot));
    QDragMoveEvent own(lower, Qt::CopyAction | Qt::MoveAction, whole.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &own);
    QVERIFY(!own.isAccepted());
  }
};

// The macro supplies the application object that widgets and the clipboard need. The moc include
// has to follow the class, because its Q_OBJECT declaration is in this source file.
QTEST_MAIN(StoryTreeCtrlTest)
#include "story_tree_ctrl_test.moc"
