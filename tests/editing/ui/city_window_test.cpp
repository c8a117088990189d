// The settlement window offscreen over a database: coordinates typed
// through the filter and committed (loaded ones left as they are), a
// settlement of 500 names, a new main name chosen by moving a row, a rename
// in the place dialog that adds no settlement, the web map's address, a
// settlement that vanished while its window was open, and the main frame's
// registry of settlement windows.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "editing/ui/city_data_dlg.h"
#include "editing/ui/person_pages_ui.h"
#include "editing/ui/place_dlg.h"
#include "model/changes.h"
#include "model/city.h"
#include "tests/editing/event_pages.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/text_ids.h"

namespace {

using ::testing::ElementsAre;

class CityWindow : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    anna = b.person("Anna Kovacs", "female");
    b.birth(anna, u"1870-04-05", {.city = u"Pecs", .country = u"Hungary"});
    ASSERT_EQ(city::rebuild_index(db()), 0);
    pecs = find_city("Pecs");
    ASSERT_GT(pecs, 0);
  }
  void TearDown() override {
    for (QPointer<CCityDataDlg>& w : windows) delete w.data();
    CCityDataDlg::SetUrlOpener(nullptr);
    EventPagesTest::TearDown();
  }

  int find_city(const char* name) {
    for (int c = 0, n = editing::entry_count(db().doc, "Family/cities/city"); c < n; ++c) {
      const std::string path = editing::entry_path("Family/cities/city", c);
      if (text(path + "/names/name/city") == name) return std::atoi(text(path + "/id").c_str());
    }
    return 0;
  }
  std::string city_path(int id) { return xml::format_path("Family/cities/city[id=%d]", id); }
  int cities() { return editing::entry_count(db().doc, "Family/cities/city"); }

  CCityDataDlg* open(int id) {
    windows.emplace_back(new CCityDataDlg(db(), id, 0, nullptr));
    windows.back()->show();
    return windows.back();
  }
  // The window closed: true when it went (its deletion done).
  static bool close(QPointer<CCityDataDlg> window) {
    const bool went = window->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return went && !window;
  }
  static void type(QLineEdit* edit, const QString& keys) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, keys);
  }

  std::vector<QPointer<CCityDataDlg>> windows;
  int anna = 0, pecs = 0;
};

// Typed coordinates keep digits, a leading "-" and the first "."; loaded
// ones stay as they are; the commit writes them when the window closes, and
// a window closed without a change writes nothing.
TEST_F(CityWindow, CoordinatesTypedThroughTheFilterAndCommitted) {
  ASSERT_EQ(db().doc.set_text(0, (city_path(pecs) + "/latitude").c_str(), "N47.5"), 0);
  CCityDataDlg* w = open(pecs);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Pecs"));
  CCDStoryDlg* page = w->StoryPage();
  EXPECT_EQ(page->Latitude()->text(), QStringLiteral("N47.5"));
  const uint64_t edits = db().doc.edits();
  EXPECT_TRUE(close(w));
  EXPECT_EQ(db().doc.edits(), edits);

  w = open(pecs);
  page = w->StoryPage();
  type(page->Latitude(), QStringLiteral("12a.3.4-"));
  EXPECT_EQ(page->Latitude()->text(), QStringLiteral("12.34"));
  type(page->Longitude(), QStringLiteral("-18.2x33333333333"));
  EXPECT_EQ(page->Longitude()->text(), QStringLiteral("-18.23333333"));
  EXPECT_TRUE(close(w));
  EXPECT_EQ(text(city_path(pecs) + "/latitude"), "12.34");
  EXPECT_EQ(text(city_path(pecs) + "/longitude"), "-18.23333333");
}

// Five hundred names all show; moving the second name up makes it the main
// name, which the commit keeps.
TEST_F(CityWindow, FiveHundredNamesAndANewMainNameByMoving) {
  ScopedCursor c(db().doc);
  ASSERT_EQ(c.open(0, city_path(pecs)), 0);
  for (int i = 1; i < 500; ++i) {
    ASSERT_EQ(db().doc.append(c.handle(), "city/names/name"), 0);
    ASSERT_EQ(db().doc.set_attr(c.handle(), "city/names/name/city", ("Name " + std::to_string(i)).c_str()), 0);
  }
  CCityDataDlg* w = open(pecs);
  CCityNamesGridWnd* grid = w->StoryPage()->NamesGrid();
  ASSERT_EQ(grid->RowCount(), 500);
  EXPECT_EQ(grid->Model().Cell(499, txt::kSettlementName).text, u"Name 499");

  grid->FocusCell(1, txt::kSettlementName);
  RowButtons* buttons = w->StoryPage()->NameButtons();
  EXPECT_TRUE(buttons->Button(txt::kRowMoveUp)->isEnabled());
  buttons->Button(txt::kRowMoveUp)->click();
  EXPECT_EQ(grid->FocusedRow(), 0);
  EXPECT_FALSE(buttons->Button(txt::kRowMoveUp)->isEnabled());
  EXPECT_TRUE(close(w));
  EXPECT_EQ(text(city_path(pecs) + "/names/name[0]/city"), "Name 1");
  EXPECT_EQ(text(city_path(pecs) + "/names/name[1]/city"), "Pecs");
  EXPECT_EQ(editing::entry_count(db().doc, city_path(pecs) + "/names/name"), 500);
}

// The place dialog of a name renames the settlement and adds none; the
// commit carries the new name into the event places.
TEST_F(CityWindow, RenamedInThePlaceDialogWithoutANewSettlement) {
  CCityDataDlg* w = open(pecs);
  CCityNamesGridWnd* grid = w->StoryPage()->NamesGrid();
  const int before = cities();
  exchangetest::on_next_modal<CPlaceDlg>([](CPlaceDlg* dialog) {
    dialog->city_box()->setEditText(QStringLiteral("Pecs-Baranya"));
    dialog->accept();
  });
  grid->FocusCell(0, txt::kSettlementName);
  grid->EditFocused();
  EXPECT_EQ(grid->Model().Cell(0, txt::kSettlementName).text, u"Pecs-Baranya");
  EXPECT_EQ(cities(), before);
  EXPECT_TRUE(close(w));
  EXPECT_EQ(cities(), before);
  EXPECT_EQ(text(city_path(pecs) + "/names/name/city"), "Pecs-Baranya");
  EXPECT_EQ(find_city("Pecs"), 0);
}

// The address goes to the opener as one URL, every part encoded: stored
// coordinates with "&" in them cannot add to the query; with only a
// longitude the name is searched.
TEST_F(CityWindow, WebMapOpensOneEncodedAddress) {
  std::vector<QUrl> opened;
  CCityDataDlg::SetUrlOpener([&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  ASSERT_EQ(db().doc.set_text(0, (city_path(pecs) + "/latitude").c_str(), "1&z=3"), 0);
  ASSERT_EQ(db().doc.set_text(0, (city_path(pecs) + "/longitude").c_str(), "18.2"), 0);
  CCityDataDlg* w = open(pecs);
  w->StoryPage()->WebMapButton()->click();
  w->StoryPage()->Latitude()->clear();
  w->StoryPage()->WebMapButton()->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toEncoded().toStdString(), settlement::map_address(u"1&z=3", u"18.2", u""));
  EXPECT_EQ(opened[0].query(QUrl::FullyEncoded), QStringLiteral("ie=UTF8&om=1&z=12&ll=1%26z%3D3,18.2&t=h"));
  EXPECT_EQ(opened[1].toEncoded().toStdString(), settlement::map_address(u"", u"18.2", u"Pecs"));
}

// The settlement gone from the list while its window is open: the window
// asks, and keeps the edits (committed as a settlement again on close) or
// goes without writing them.
TEST_F(CityWindow, VanishedSettlementKeepsTheWindowOrGoesOnRequest) {
  QPointer<CCityDataDlg> kept = open(pecs);
  type(kept->StoryPage()->Longitude(), QStringLiteral("18.2"));
  ASSERT_EQ(db().doc.remove(0, city_path(pecs).c_str()), 0);
  host.answers = {core::Answer::Yes};
  family::announce(db(), family::ChangeKind::Settlements);
  QCoreApplication::processEvents();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], uitext::get_text(txt::kSettlementVanished));
  ASSERT_TRUE(kept);
  // Asked once while it stays gone.
  family::announce(db(), family::ChangeKind::Settlements);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(close(kept));
  EXPECT_EQ(text(city_path(pecs) + "/longitude"), "18.2");

  QPointer<CCityDataDlg> dropped = open(pecs);
  type(dropped->StoryPage()->Latitude(), QStringLiteral("46.1"));
  ASSERT_EQ(db().doc.remove(0, city_path(pecs).c_str()), 0);
  host.answers = {core::Answer::No};
  family::announce(db(), family::ChangeKind::Settlements);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(has(city_path(pecs)));
}

// Names the user left empty are no names; removing a name asks first.
TEST_F(CityWindow, EmptyRowsGoAndNamesAreRemovedAfterAsking) {
  CCityDataDlg* w = open(pecs);
  CCityNamesGridWnd* grid = w->StoryPage()->NamesGrid();
  exchangetest::on_next_modal<CPlaceDlg>([](CPlaceDlg* dialog) { dialog->reject(); });
  grid->Add();
  ASSERT_EQ(grid->RowCount(), 2);
  grid->RemoveFocused();  // empty: no question
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_TRUE(host.messages.empty());
  grid->FocusCell(0, txt::kSettlementName);
  host.answers = {core::Answer::No, core::Answer::Yes};
  grid->RemoveFocused();
  EXPECT_EQ(grid->RowCount(), 1);
  grid->RemoveFocused();
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_THAT(host.messages,
              ElementsAre(uitext::get_text(txt::kConfirmRemoveEntry), uitext::get_text(txt::kConfirmRemoveEntry)));
}

// A commit that fails keeps the window and its edits, and says why.
TEST(CityWindowCommit, FailureKeepsTheWindowAndTells) {
  testfs::EnglishTexts texts;
  model::FakeHost host;
  FamilyBuilder b;
  const int id = b.city({.city = u"Pecs"});
  auto* w = new CCityDataDlg(testdb::app(), id, 0, nullptr);
  w->StoryPage()->Latitude()->setText(QStringLiteral("46.07"));
  family::reset_state(testdb::app());  // no database to commit into
  EXPECT_FALSE(w->OnClose());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(w->StoryPage()->Latitude()->text(), QStringLiteral("46.07"));
  delete w;
}

// Through the main frame: one window per settlement, known to the registry
// (so that a rebuild keeps its record), closed with the database.
TEST(CityWindowRegistry, OneWindowPerSettlementClosedWithTheDatabase) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  uitest::use_private_home(home.path());
  model::FakeHost host;
  FrameParts parts;
  RegisterCityWindow(parts);
  auto frame = std::make_unique<CMainFrame>(testdb::app(), parts);
  frame->OnCreate();
  ASSERT_TRUE(frametest::open_family(*frame, home.path() + QStringLiteral("/family.qvn")));
  ASSERT_EQ(city::rebuild_index(testdb::app()), 0);
  int id = 0;
  ASSERT_EQ(testdb::app().doc.get_attr_int(0, "Family/cities/city/id", &id), 0);
  shellwin::RecordWindow* first = frame->OpenCityWindow(id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frame->OpenCityWindow(id), first);
  EXPECT_TRUE(frame->Registry().is_city_window_open(id));
  QPointer<CCityDataDlg> window = dynamic_cast<CCityDataDlg*>(first);
  EXPECT_TRUE(frame->CloseDatabase(0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  EXPECT_FALSE(frame->Registry().is_city_window_open(id));
  frame.reset();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
