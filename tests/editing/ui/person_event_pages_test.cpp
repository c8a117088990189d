// The Events, Jobs/Address/Bio facts, Files and Note pages as widgets,
// offscreen, over a real edit session and a multimedia store: events pasted
// and dropped on another person, the rows after the event window, files
// attached, removed and abandoned with the store's counts audited after
// each step, and a note written and committed.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "editing/ui/person_event_pages_ui.h"
#include "editing/ui/person_files_pages_ui.h"
#include "model/clipboard_payload.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "tests/editing/event_pages.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using editing::EventWindowEnd;
using editing::EventWindowModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The person window as the pages see it: a real session and the test's
// ledger; a requested cycle runs when the test says (as the window runs it
// once control is back in its loop), and the event window is the test's.
class PagesOwner : public PersonPageOwner, public editing::PersonWindowHost {
 public:
  PagesOwner(family::Database& db, int id, editing::FileLedger& ledger) : session(db, id, *this), ledger_(ledger) {
    pages = CreatePersonPages(*this, &window);
    for (CPDTabDlg* page : pages) session.add_page(page);
  }
  editing::PersonEditSession& Session() override { return session; }
  editing::FileLedger& Ledger() override { return ledger_; }
  EventWindowEnd RunEventWindow(EventWindowModel& model) override {
    ++event_windows;
    return event_window ? event_window(model) : EventWindowEnd::kCancel;
  }
  void ApplyChanges() override { ++requested; }
  void request_apply(editing::PersonEditSession&) override { ApplyChanges(); }
  void OpenPerson(int) override {}
  void broadcast(const PersonChangeList&, xml& person, xml& couples) override {
    session.on_family_changed(&person, &couples);
  }

  // The cycle the pages asked for.
  void apply() {
    ASSERT_GT(requested, 0) << "no page asked for the cycle";
    requested = 0;
    session.apply_changes();
    ASSERT_EQ(ledger_.settle(), 0);
  }
  template <class Page>
  Page& page() {
    for (CPDTabDlg* p : pages) {
      if (auto* found = dynamic_cast<Page*>(p)) return *found;
    }
    throw std::logic_error("no such page");
  }
  void show(CPDTabDlg& page) {
    const int index = static_cast<int>(std::find(pages.begin(), pages.end(), &page) - pages.begin());
    ASSERT_TRUE(session.show_page(index));
    page.OnPageEnter();
  }

  editing::PersonEditSession session;
  QWidget window;
  std::vector<CPDTabDlg*> pages;
  std::function<EventWindowEnd(EventWindowModel&)> event_window;
  int event_windows = 0;
  int requested = 0;

 private:
  editing::FileLedger& ledger_;
};

QMimeData* event_data(const std::vector<uint8_t>& payload) {
  auto* data = new QMimeData;
  data->setData(QLatin1String(clipformat::kEvent),
                QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())));
  return data;
}

class PersonEventPagesUi : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    anna = b.person("Anna Kovacs", "female");
    cili = b.person("Cili Kovacs", "female");
    b.birth(anna, u"1870-04-05", {.city = u"Pecs"});
    confirmation = b.event(cili, "CONF", u"1890");
  }
  void TearDown() override {
    QApplication::clipboard()->clear();
    SetPersonFileHooks({});
    // Closed without committing: what the window imported goes back.
    owners.clear();
    EXPECT_EQ(ledger.abandon(), 0);
    EventPagesTest::TearDown();
  }
  PagesOwner& open(int id) {
    owners.push_back(std::make_unique<PagesOwner>(db(), id, ledger));
    return *owners.back();
  }
  std::string ev(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
  static std::vector<int> ids(const CPDStoryDlg& page) {
    std::vector<int> out;
    for (const auto& r : const_cast<CPDStoryDlg&>(page).Model().rows) out.push_back(r.id);
    return out;
  }

  std::vector<std::unique_ptr<PagesOwner>> owners;
  int anna = 0, cili = 0, confirmation = 0;
};

TEST_F(PersonEventPagesUi, PagesInTabOrder) {
  PagesOwner& w = open(anna);
  std::vector<int> captions;
  for (CPDTabDlg* p : w.pages) captions.push_back(p->CaptionId());
  EXPECT_THAT(captions, ElementsAre(txt::kNames, txt::kFamilies, txt::kJobs, txt::kPersonAddress, txt::kBioFacts,
                                    txt::kPersonEventsPage, txt::kFiles, txt::kPersonNote));
}

TEST_F(PersonEventPagesUi, EventCopiedFromOnePersonPastedAndDroppedOnAnother) {
  PagesOwner& from = open(cili);
  CPDStoryDlg& source = from.page<CPDStoryDlg>();
  ASSERT_THAT(ids(source), ElementsAre(confirmation));
  source.Grid()->FocusCell(0, txt::kColumnDate);
  // Ctrl+C is the grid's, not the window's shortcut.
  QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
  shortcut.ignore();
  QApplication::sendEvent(source.Grid(), &shortcut);
  EXPECT_TRUE(shortcut.isAccepted());
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(source.Grid(), &copy);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied && copied->hasFormat(QLatin1String(clipformat::kEvent)));
  // Its own grid lists it already.
  EXPECT_FALSE(source.Grid()->CanPasteEvent(copied));

  PagesOwner& to = open(anna);
  CPDStoryDlg& events = to.page<CPDStoryDlg>();
  EXPECT_TRUE(events.Grid()->CanPasteEvent(copied));
  ASSERT_TRUE(events.Grid()->OnContextMenuCommand(txt::kPersonPaste, -1));
  EXPECT_EQ(events.Grid()->RowCount(), 2);
  EXPECT_EQ(events.Model().rows[static_cast<size_t>(events.Grid()->FocusedRow())].id, confirmation);
  to.apply();
  sound("pasted");
  EXPECT_THAT(list_ids(db().doc, ev(confirmation) + "/plinks/plink"), ElementsAre(cili, anna));
  EXPECT_FALSE(events.Grid()->CanPasteEvent(QApplication::clipboard()->mimeData()));

  // A drop of an event of nobody else's window: the same link.
  const int burial = b.event(cili, "BURI", u"1950");
  std::unique_ptr<QMimeData> dropped(event_data(clippay::labelled_payload(burial, u"Burial")));
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(events.Grid()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(events.Grid()->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  to.apply();
  EXPECT_THAT(list_ids(db().doc, ev(burial) + "/plinks/plink"), ElementsAre(cili, anna));
  EXPECT_EQ(events.Grid()->RowCount(), 3);

  // Bytes that are no event, and an event this database does not hold.
  std::unique_ptr<QMimeData> junk(event_data({1, 2, 3}));
  EXPECT_FALSE(events.Grid()->CanPasteEvent(junk.get()));
  EXPECT_FALSE(events.Grid()->PasteEvent(junk.get()));
  std::unique_ptr<QMimeData> foreign(event_data(clippay::labelled_payload(987654, u"Wedding")));
  EXPECT_FALSE(events.Grid()->PasteEvent(foreign.get()));
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(events.Grid()->RowCount(), 3);
}

TEST_F(PersonEventPagesUi, RowsAfterTheEventWindow) {
  PagesOwner& w = open(anna);
  CPDStoryDlg& events = w.page<CPDStoryDlg>();
  ASSERT_EQ(events.Grid()->RowCount(), 1);

  // The birth edited while the Names page is the shown one: the page shows
  // the new date, so that the cycle's store of it keeps the edit.
  const int birth = events.Model().rows[0].id;
  events.Grid()->FocusCell(0, txt::kColumnDate);
  w.event_window = [](EventWindowModel& m) {
    m.date.date = u"1871-01-01";
    return m.ok();
  };
  events.OnEditEvent();
  EXPECT_EQ(w.event_windows, 1);
  w.apply();
  EXPECT_EQ(text(ev(birth) + "/date"), "1871-01-01");
  const QModelIndex date = events.Grid()->model()->index(0, 0);
  EXPECT_EQ(events.Grid()->model()->data(date).toString().contains(QStringLiteral("1871")), true);

  // A new occupation from the Events page is listed on the Jobs page after
  // the commit.
  w.event_window = [](EventWindowModel& m) {
    m.type_text = uitext::get_text(txt::kEventTypeOccupation);
    m.apply_type_fields();
    m.first_field = u"Weaver";
    m.date.date = u"1890";
    return m.ok();
  };
  ASSERT_EQ(events.EditEvent(0), 0);
  EXPECT_EQ(events.Grid()->RowCount(), 2);
  w.apply();
  CPDListsDlg& jobs = *static_cast<CPDListsDlg*>(w.pages[2]);
  ASSERT_EQ(jobs.Grid(1)->RowCount(), 1);
  EXPECT_EQ(jobs.Model().grid(1).events[0].field, u"Weaver");

  // A cancelled window changes nothing, and the Jobs row's Edit full record
  // goes through the same window.
  w.event_window = nullptr;
  ASSERT_EQ(events.EditEvent(0), 1);
  EXPECT_EQ(events.Grid()->RowCount(), 2);
  w.event_window = [](EventWindowModel& m) {
    m.first_field = u"Master weaver";
    return m.ok();
  };
  jobs.Grid(1)->FocusCell(0, txt::kColumnOccupation);
  ASSERT_TRUE(jobs.Grid(1)->OnContextMenuCommand(txt::kEditFullRecord, 0));
  EXPECT_EQ(jobs.Model().grid(1).events[0].field, u"Master weaver");
  w.apply();
  const int weaver = jobs.Model().grid(1).events[0].event;
  EXPECT_EQ(text(ev(weaver) + "/occupation"), "Master weaver");
}

TEST_F(PersonEventPagesUi, RemovingTheOwnBirthOnlyClearsItsReference) {
  PagesOwner& w = open(anna);
  CPDStoryDlg& events = w.page<CPDStoryDlg>();
  w.show(events);
  ASSERT_EQ(events.Grid()->RowCount(), 1);
  events.Grid()->FocusCell(0, txt::kColumnDate);
  EXPECT_TRUE(events.Buttons()->Button(txt::kRowRemove)->isEnabled());
  host.answers.push_back(core::Answer::No);
  events.OnRemoveEvent();
  EXPECT_EQ(events.Grid()->RowCount(), 1);
  host.answers.push_back(core::Answer::Yes);
  events.OnRemoveEvent();
  EXPECT_EQ(events.Grid()->RowCount(), 0);
  w.apply();
  sound("birth removed");
  EXPECT_EQ(text(person(anna) + "/born"), "");
}

TEST_F(PersonEventPagesUi, FilesAttachedRemovedAndAbandoned) {
  PagesOwner& w = open(anna);
  CPDFilesDlg& files = w.page<CPDFilesDlg>();
  w.show(files);
  EXPECT_EQ(files.Grid()->RowCount(), 0);

  // The file dialog answers with the file.
  const auto choose = [&files](const std::u16string& path) {
    osutil::FakeUi ui;
    ui.answers.push_back(std::vector<std::u16string>{path});
    files.NewFile();
  };
  // Attached through the file dialog, then taken out before any commit.
  choose(source("letter.txt", "a letter"));
  ASSERT_EQ(files.Grid()->RowCount(), 1);
  EXPECT_EQ(records(), 1);
  audit("attached");
  EXPECT_TRUE(files.IsRemovableRow(0));
  files.Grid()->FocusCell(0, txt::kColumnTitleNote);
  host.answers.push_back(core::Answer::Yes);
  files.RemoveFile();
  EXPECT_EQ(files.Grid()->RowCount(), 0);
  ASSERT_EQ(files.store_page(), 0);
  audit("removed before a commit");

  // Dropped as a file list, titled in place and committed.
  QMimeData list;
  list.setUrls(
      {QUrl::fromLocalFile(qtext::qs(source("photo.jpg", "jpeg"))), QUrl::fromLocalFile(qtext::qs(missing()))});
  EXPECT_EQ(files.Grid()->DropFiles(&list), 1);
  ASSERT_EQ(files.Grid()->RowCount(), 1);
  files.Grid()->model()->setData(files.Grid()->model()->index(0, 0),
                                 QVariant::fromValue(cells::text_cell(u"Anna at twenty")), kCellRole);
  w.apply();
  audit("committed");
  EXPECT_EQ(text(person(anna) + "/files/file/title"), "Anna at twenty");
  ASSERT_EQ(files.Grid()->RowCount(), 1) << "the page shows its files again after the cycle";

  // A file that cannot be stored adds no row and says so.
  const size_t said = host.messages.size();
  EXPECT_FALSE(files.AddFileRow(missing()));
  EXPECT_EQ(files.Grid()->RowCount(), 1);
  EXPECT_EQ(host.messages.size(), said + 1);

  // The committed file removed, and the commit fails: the store keeps it
  // until a commit takes it away.
  files.Grid()->FocusCell(0, txt::kColumnTitleNote);
  host.answers.push_back(core::Answer::Yes);
  files.RemoveFile();
  EXPECT_EQ(files.Grid()->RowCount(), 0);
  const size_t asked = host.messages.size();
  {
    AllCursorsTaken taken(db().doc);
    w.session.apply_changes();
  }
  ASSERT_EQ(ledger.settle(), 0);
  EXPECT_EQ(host.messages.size(), asked + 1) << "the failed commit is told";
  EXPECT_EQ(records(), 1);
  audit("failed commit");
  EXPECT_EQ(files.Grid()->RowCount(), 0);
  w.requested = 1;
  w.apply();
  audit("committed removal");
  EXPECT_EQ(records(), 0);

  // Attached and never committed: the window closes, the import goes back.
  choose(source("deed.pdf", "deed"));
  EXPECT_EQ(records(), 1);
  audit("pending");
  owners.clear();
  EXPECT_EQ(ledger.abandon(), 0);
  EXPECT_EQ(records(), 0);
  audit("abandoned");
}

TEST_F(PersonEventPagesUi, NoteWrittenAndCommitted) {
  PagesOwner& w = open(anna);
  CPDNoteDlg& note = w.page<CPDNoteDlg>();
  w.show(note);
  // An unchanged note leaves no marker.
  ASSERT_EQ(note.store_page(), 0);
  EXPECT_FALSE(w.session.working().root_has_diff_marks(0));
  note.Edit()->setPlainText(QStringLiteral("Born in Pecs.\nA weaver."));
  // Typing starts no cycle; the close commits what is pending.
  EXPECT_EQ(w.requested, 0);
  EXPECT_TRUE(w.session.close(true));
  EXPECT_EQ(text(person(anna) + "/note"), "Born in Pecs.\nA weaver.");
  // No longer than the note may be.
  PagesOwner& again = open(anna);
  CPDNoteDlg& long_note = again.page<CPDNoteDlg>();
  EXPECT_EQ(long_note.Edit()->toPlainText(), QStringLiteral("Born in Pecs.\nA weaver."));
  long_note.Edit()->setPlainText(QString(9000, QLatin1Char('x')));
  EXPECT_EQ(long_note.Edit()->toPlainText().size(), 8192);
}

TEST_F(PersonEventPagesUi, ListPagesAddAndRelocalise) {
  PagesOwner& w = open(anna);
  CPDListsDlg& bio = *static_cast<CPDListsDlg*>(w.pages[4]);
  CPersonListGridWnd* physical = bio.Grid(0);
  bio.OnAdd(0);
  ASSERT_EQ(physical->RowCount(), 1);
  physical->model()->setData(physical->model()->index(0, 0), QVariant::fromValue(cells::text_cell(u"height")),
                             kCellRole);
  physical->model()->setData(physical->model()->index(0, 1), QVariant::fromValue(cells::text_cell(u"170 cm")),
                             kCellRole);
  ASSERT_EQ(bio.store_page(), 0);
  w.requested = 1;
  w.apply();
  EXPECT_FALSE(text(person(anna) + "/physds/physd/type").empty());
  EXPECT_EQ(text(person(anna) + "/physds/physd"), "170 cm");
  // A school's name typed in its cell is the name of the event's place.
  CPDListsDlg& jobs = *static_cast<CPDListsDlg*>(w.pages[2]);
  w.show(jobs);
  jobs.OnAdd(0);
  const int name_column = jobs.Grid(0)->FindColumn(txt::kColumnNameOfSchool);
  jobs.Grid(0)->model()->setData(jobs.Grid(0)->model()->index(0, name_column),
                                 QVariant::fromValue(cells::text_cell(u"Zrinyi Gimnazium")), kCellRole);
  // Leaving the page stores it; the cycle commits.
  w.show(bio);
  w.requested = 1;
  w.apply();
  ASSERT_EQ(jobs.Model().grid(0).events.size(), 1u);
  const int school = jobs.Model().grid(0).events[0].event;
  EXPECT_EQ(text(ev(school) + "/type"), "EDUC");
  EXPECT_EQ(text(ev(school) + "/place/placename"), "Zrinyi Gimnazium");
  EXPECT_EQ(jobs.Grid(0)->model()->index(0, name_column).data().toString(), QStringLiteral("Zrinyi Gimnazium"));

  // In another language the type shows its label there.
  uitext::select(2);
  for (CPDTabDlg* p : w.pages) p->Relocalise();
  EXPECT_EQ(bio.Model().grid(0).attributes[0].label, uitext::get_text(txt::kHeight));
  EXPECT_EQ(bio.Label(1)->text(), qtext::plain(txt::kIllnesses));
  uitext::select(0);
}

// An attribute row the user empties goes: when the focus moves to another
// row, when it leaves the grid, and when the page is stored with the focus
// still in it. The commit then drops its entry; the file keeps no empty row.
TEST_F(PersonEventPagesUi, EmptiedAttributeRowsGo) {
  const std::string attrs = person(anna) + "/attrs";
  ASSERT_EQ(db().doc.append(0, attrs.c_str()), 0);
  for (const char* value : {"Hungarian", "Catholic", "Pecs, Kiraly utca 1", "kept"}) {
    ASSERT_EQ(db().doc.append(0, (attrs + "/attr").c_str()), 0);
    const std::string e = editing::entry_path(attrs + "/attr", editing::entry_count(db().doc, attrs + "/attr") - 1);
    ASSERT_EQ(db().doc.set_text(0, e.c_str(), value), 0);
    ASSERT_EQ(db().doc.set_attr(0, (e + "/title").c_str(), "Note"), 0);
  }
  PagesOwner& w = open(anna);
  CPDListsDlg& address = *static_cast<CPDListsDlg*>(w.pages[3]);
  w.show(address);
  w.window.show();
  QApplication::setActiveWindow(&w.window);
  CPersonListGridWnd* grid = address.Grid(1);
  ASSERT_EQ(grid->RowCount(), 4);
  const auto empty_row = [grid](int row) {
    for (int column = 0; column < 2; ++column)
      grid->model()->setData(grid->model()->index(row, column), QVariant::fromValue(cells::text_cell(u"")), kCellRole);
  };
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  grid->setFocus();
  settle();
  ASSERT_TRUE(grid->hasFocus());

  // To another row.
  grid->FocusCell(0, txt::kColumnDescription);
  empty_row(0);
  grid->FocusCell(1, txt::kColumnDescription);
  settle();
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->FocusedRow(), 0) << "the focus stays on the row it moved to";

  // Out of the grid.
  empty_row(0);
  address.Grid(0)->setFocus();
  settle();
  EXPECT_EQ(grid->RowCount(), 2);

  // Stored with the focus still in it.
  grid->setFocus();
  grid->FocusCell(0, txt::kColumnDescription);
  empty_row(0);
  ASSERT_EQ(address.store_page(), 0);
  EXPECT_EQ(grid->RowCount(), 1);
  w.requested = 1;
  w.apply();
  EXPECT_EQ(editing::entry_count(db().doc, attrs + "/attr"), 1);
  EXPECT_EQ(text(attrs + "/attr"), "kept");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
