// The event window as a widget, offscreen, run by the Events page's editing
// of one event over a real person window session: what it commits, the
// files it puts into and takes out of the store (with the store's reference
// counts audited after each scenario), the type box's list, a window that
// could not load, bad drops and a language change.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "editing/events_page_model.h"
#include "editing/ui/date_dlg.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/event_grids.h"
#include "editing/ui/value_dialogs.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/strutil.h"
#include "tests/editing/event_pages.h"
#include "tests/support/app_database.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using editing::EventWindowEnd;
using editing::EventWindowModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The value dialogs, answering OK with fixed values.
class AnsweringDialogs : public CellDialogs {
 public:
  // The one dialog here that answers as cancelled; it leaves the name parts alone.
  bool EditName(QWidget*, editing::NameParts*) override { return false; }
  bool EditNote(QWidget*, int, std::u16string* note) override {
    *note = u"copied by hand";
    return true;
  }
  bool EditDate(QWidget*, int, DateValue* value) override {
    value->date = date;
    return true;
  }
  bool EditPlace(QWidget*, int, PlaceValue* value) override {
    // Only the city is replaced; the other parts of the place stay as the event had them.
    value->set_part(PlaceValue::kCity, city.c_str());
    return true;
  }
  // Leaves the page of the citation unset, so that a test can enter it through the source grid.
  bool EditSourceRef(QWidget*, SourceRefValue* value) override {
    value->title = u"Parish register";
    value->repo_name = u"County archive";
    return true;
  }
  // Plain fields, not constants: a test may change an answer before it clicks, as the residence
  // test does with the city.
  std::u16string date = u"1850-03-12";
  std::u16string city = u"Pécs";
};

// A left click released over a value field opens its dialog.
void click(QWidget* field) {
  const QPointF at(4, 4);
  // Only the release is sent, with no press before it. Left is the button that changed, and the
  // set of buttons still held is empty, as in a real release.
  QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(field, &release);
}

// The result has no parent and belongs to the caller. Sending it in a drop event does not hand it
// over.
QMimeData* files(const std::vector<std::u16string>& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(qtext::qs(p)));
  data->setUrls(urls);
  return data;
}

// Drops the data on a grid as a drag from outside would.
bool drop(QAbstractItemView* grid, QMimeData* data) {
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  // Item views take drags through their viewport, so both events go there and not to the grid
  // itself.
  QApplication::sendEvent(grid->viewport(), &enter);
  // A refused enter ends the drag, as no drop follows one in Qt. The result is therefore false
  // both for data refused on entering and for data refused when dropped.
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &dropped);
  return dropped.isAccepted();
}

// A test calls open() for a person and then edit() for an event, with the work to do in the
// window. The result of edit() is part of each check: 0 where the event was stored, 1 where
// nothing changed or the window went without ending. The hooks take the place of pickers, viewers
// and prompts and record what they were asked, so that no test waits for a user.
class EventWindowUi : public EventPagesTest {
 protected:
  // The base goes first, since the person made at the end needs its builder and database.
  void SetUp() override {
    EventPagesTest::SetUp();
    InstallCellDialogs(&dialogs);
    hooks.pick_person = [this](QWidget*, int context) {
      // Notes whose window asked, then answers with whatever the test put into picked before
      // pressing the button.
      picker_contexts.push_back(context);
      return picked;
    };
    hooks.open_document = [this](QWidget*, const std::u16string& rname, const std::u16string&) {
      opened.push_back(rname);
    };
    hooks.view_person = [this](QWidget*, int id) { viewed.push_back(id); };
    hooks.story_title = [](QWidget*, std::u16string* title) {
      *title = u"The christening";
      return true;
    };
    SetEventWindowHooks(hooks);
    anna = b.person("Anna Kovacs", "female");
  }
  // The hooks capture this fixture and the dialogs are one of its members, so both are taken out
  // before it is destroyed. The clipboard is shared by the whole process; clearing it keeps the
  // files or persons copied by one test out of the next.
  void TearDown() override {
    SetEventWindowHooks({});
    InstallCellDialogs(nullptr);
    QApplication::clipboard()->clear();
    EventPagesTest::TearDown();
  }
  // The person's window with its Events page.
  editing::EventsPageModel& open(int id) {
    // May be called again for the same person, which a test does after adding an event behind the
    // page's back. Each call makes a further page, and the older ones stay alive in pages because
    // a session may still hold them.
    FakePersonWindow& w = windows.open(id);
    pages.push_back(std::make_unique<editing::EventsPageModel>(w.session, ledger));
    page = pages.back().get();
    // The pages to store with this one are named before the session gets it, and the refill comes
    // last, when the page is fully wired.
    page->set_pages_to_store({&w.names, &w.families});
    w.session.add_page(page);
    page->refill_page();
    // The window is edited from the Events page, the page the cycle stores.
    EXPECT_TRUE(w.session.show_page(2));
    return *page;
  }
  // Edits the event in the window; `work` acts on it before Enter ends it
  // (or, returning false, the window goes without ending).
  int edit(int id, const std::function<bool(CEventDataDlg&)>& work) {
    // The page builds the model, hands it to the lambda and acts on the end that the lambda
    // returns. The dialog lives only inside the lambda, so it is gone before the page stores
    // anything.
    return page->edit_event(id, [&](EventWindowModel& m) {
      CEventDataDlg dialog(nullptr, nullptr, m);
      // Shown without a modal loop: the work runs straight through, and only a dialog opened from
      // within it needs a timer to be answered.
      dialog.show();
      // When the work returns false OnOK is skipped, and End() then reports how the window stands
      // at that moment: not ended, unless the work has closed it itself.
      if (work(dialog)) dialog.OnOK();
      return dialog.End();
    });
  }
  std::string ev(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
  // Queues one Yes for the question to come, so it has to be called before the button that asks.
  void yes() { host.answers.push_back(core::Answer::Yes); }

  AnsweringDialogs dialogs;
  EventWindowHooks hooks;
  // Each window's page; the window's session holds it.
  std::vector<std::unique_ptr<editing::EventsPageModel>> pages;
  // The page of the latest open(), the one that edit() works on.
  editing::EventsPageModel* page = nullptr;
  std::vector<int> picker_contexts;
  // The person the next pick answers with; 0 until a test sets it.
  int picked = 0;
  std::vector<std::u16string> opened;
  std::vector<int> viewed;
  int anna = 0;
};

TEST_F(EventWindowUi, BirthWithPlaceAndSourceIsCommitted) {
  // A year alone, so that the full date from the dialog shows up as a change.
  const int birth = b.birth(anna, u"1850");
  open(anna);
  // Through the modal run the person window uses.
  ASSERT_EQ(page->edit_event(
                birth,
                [&](EventWindowModel& m) {
                  // The timer is set before the window runs and fires once its modal loop turns,
                  // so the active modal widget is then the event window.
                  QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<CEventDataDlg*>(QApplication::activeModalWidget());
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_FALSE(dialog->TypeBox()->isEnabled());  // a birth stays a birth
                    EXPECT_EQ(dialog->windowTitle(),
                              qtext::plain(txt::kEventTypeBirth) + QStringLiteral(" - Anna Kovacs"));
                    // Each click is answered at once by the installed dialogs: the date becomes
                    // 1850-03-12 and the city Pécs.
                    click(dialog->DateField());
                    click(dialog->PlaceField());
                    EXPECT_EQ(dialog->PlaceField()->text(), QStringLiteral("Pécs"));
                    dialog->Button(txt::kEventNewSource)->click();  // the source dialog answers
                    CEventSourceGridWnd* sources = dialog->SourceGrid();
                    ASSERT_EQ(sources->RowCount(), 1);
                    EXPECT_EQ(sources->model()->index(0, 0).data().toString(), QStringLiteral("Parish register"));
                    cells::GridCell page_cell = cells::text_cell(u"12");
                    // Writes the cell as a GridCell through the cell role, in place of typing.
                    // Column 1 is the page of the citation: the "12" is looked for below under the
                    // source's page.
                    sources->model()->setData(sources->model()->index(0, 1), QVariant::fromValue(page_cell), kCellRole);
                    dialog->NoteEdit()->setPlainText(QStringLiteral("Born at home"));
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    // Return ends the window, which lets ExecEventWindow come back and the page
                    // commit.
                    QApplication::sendEvent(dialog, &enter);
                  });
                  return ExecEventWindow(nullptr, nullptr, m);
                }),
            0);
  sound("the birth edited");
  // The year given at the start has been replaced by the whole date, and every other value entered
  // has reached the document by its own path.
  EXPECT_EQ(text(ev(birth) + "/date"), "1850-03-12");
  EXPECT_EQ(text(ev(birth) + "/place/city"), "Pécs");
  EXPECT_EQ(text(ev(birth) + "/note"), "Born at home");
  EXPECT_EQ(text(ev(birth) + "/sources/source/title"), "Parish register");
  EXPECT_EQ(text(ev(birth) + "/sources/source/repo/name"), "County archive");
  EXPECT_EQ(text(ev(birth) + "/sources/source/page"), "12");
  EXPECT_EQ(text(ev(birth) + "/type"), "BIRT");
  // The person's born entry holds the event's id, and has to point to the same event after the
  // edit.
  EXPECT_EQ(text(person(anna) + "/born"), std::to_string(birth));
  audit("birth");
}

TEST_F(EventWindowUi, DocumentsAttachedAndRemoved) {
  const int burial = b.event(anna, "BURI", u"1920");
  open(anna);
  const std::u16string grave = source("grave.jpg", "jpeg");
  // Dropped twice in one drop: once.
  ASSERT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   // Three paths make one row: the second is the same file again, and the third
                   // names a file that does not exist. The data stays with the unique_ptr, as the
                   // drop does not take it.
                   const std::unique_ptr<QMimeData> dropped(files({grave, grave, missing()}));
                   EXPECT_TRUE(drop(d.DocGrid(), dropped.get()));
                   EXPECT_EQ(d.DocGrid()->RowCount(), 1);
                   EXPECT_EQ(d.DocGrid()->model()->index(0, 1).data().toString(), QStringLiteral("grave.jpg"));
                   EXPECT_FALSE(d.DocGrid()->model()->index(0, 1).data(Qt::DecorationRole).isNull());
                   return true;
                 }),
            0);
  // One record in the store, which shows that the repeated path was not stored a second time.
  EXPECT_EQ(records(), 1);
  // The stored name puts the file under folders made of the first one, two and three letters of
  // its name: grave.jpg goes to g, then gr, then gra.
  EXPECT_EQ(text(ev(burial) + "/docs/doc/rname"), "g\\gr\\gra\\grave.jpg");
  audit("attached");
  // Copy puts the stored file on the clipboard as a file list.
  ASSERT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   // The focus is set first because the buttons pressed below are given no row of
                   // their own.
                   d.DocGrid()->FocusCell(0, txt::kColumnFile);
                   EXPECT_TRUE(d.DocGrid()->CopyFileToClipboard(0));
                   const QList<QUrl> urls = QApplication::clipboard()->mimeData()->urls();
                   EXPECT_EQ(urls.size(), 1);
                   EXPECT_TRUE(urls.value(0).toLocalFile().endsWith(QStringLiteral("grave.jpg")));
                   // The same button serves a plain file as well as a story. The hook only records
                   // the stored name, so no viewer starts.
                   d.Button(txt::kEventOpenStory)->click();
                   EXPECT_THAT(opened, ElementsAre(u"g\\gr\\gra\\grave.jpg"));
                   // Removing a document asks first, so the answer has to be waiting before the
                   // click.
                   yes();
                   d.Button(txt::kEventRemoveStory)->click();
                   EXPECT_EQ(d.DocGrid()->RowCount(), 0);
                   EXPECT_EQ(records(), 1);  // the database holds it until the commit
                   return true;
                 }),
            0);
  sound("removed");
  // Only the commit drops the record: the count was still 1 while the window was open with the row
  // already gone.
  EXPECT_EQ(records(), 0);
  EXPECT_FALSE(has(ev(burial) + "/docs/doc"));
  audit("removed");
}

TEST_F(EventWindowUi, WindowGoneWithoutEndingGivesItsFilesBack) {
  const int burial = b.event(anna, "BURI", u"1920");
  open(anna);
  EXPECT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   // A file for a source and a story for the documents: two records exist in the
                   // store while the event itself is still unchanged.
                   EXPECT_TRUE(d.AddSourceFile(source("register.pdf")));
                   d.OnNewStory();
                   // A new story is opened at once, under the stored name of the document just
                   // added at the end of the model's list.
                   EXPECT_THAT(opened, ElementsAre(d.Model().docs.back().rname));
                   EXPECT_EQ(records(), 2);
                   audit("pending");
                   return false;  // the window went (its person window closed) before Enter
                 }),
            1);
  // Both records are given back, from 2 to 0, and the ledger has nothing left to settle. The audit
  // then checks that the store's counts agree.
  EXPECT_EQ(records(), 0);
  EXPECT_FALSE(has(ev(burial) + "/sources"));
  EXPECT_TRUE(ledger.empty());
  audit("cancelled");
}

TEST_F(EventWindowUi, TypeBoxOffersOnlyItsList) {
  const int census = b.event(anna, "CENS", u"1900");
  open(anna);
  ASSERT_EQ(edit(census,
                 [&](CEventDataDlg& d) {
                   QComboBox* box = d.TypeBox();
                   EXPECT_TRUE(box->isEnabled());
                   // findText gives -1 for a text that is not in the list, so a census cannot be
                   // turned into a birth by choosing from the box.
                   EXPECT_EQ(box->findText(qtext::plain(txt::kEventTypeBirth)), -1);
                   EXPECT_EQ(box->findText(qtext::plain(txt::kEventTypeEducation)), -1);  // new events only
                   EXPECT_GE(box->findText(qtext::plain(txt::kEventTypeBurial)), 0);
                   // Sorted by text.
                   for (int i = 1; i < box->count(); ++i)
                     EXPECT_LE(box->itemText(i - 1).compare(box->itemText(i), Qt::CaseInsensitive), 0);
                   // A birth typed in is no birth: it stays the event's title.
                   box->setEditText(qtext::plain(txt::kEventTypeBirth));
                   // Brings the band of extra fields into line with the text just set.
                   d.ApplyTypeFields();
                   // isVisibleTo asks whether the field itself is hidden within the window, and so
                   // does not depend on the window being on the screen.
                   EXPECT_FALSE(d.FirstField()->isVisibleTo(&d));
                   return true;
                 }),
            0);
  // The typed word costs the event its type: CENS becomes empty, the word goes to the title, and
  // the person gets no born entry from it.
  EXPECT_EQ(text(ev(census) + "/type"), "");
  EXPECT_EQ(text(ev(census) + "/title"), strutil::wide_to_utf8(uitext::get_text(txt::kEventTypeBirth)));
  EXPECT_EQ(text(person(anna) + "/born"), "");
  // A type of the list brings its band; the death's band is fixed.
  ASSERT_EQ(edit(census,
                 [&](CEventDataDlg& d) {
                   // The same event again, now without a type. Baptism is on the list, so this
                   // time the text is stored as a type, BAPM, and the first field of the band
                   // holds the godparents.
                   d.TypeBox()->setEditText(qtext::plain(txt::kEventTypeBaptism));
                   d.ApplyTypeFields();
                   EXPECT_TRUE(d.FirstField()->isVisibleTo(&d));
                   EXPECT_EQ(d.FirstLabel()->text(), qtext::plain(txt::kGodparents));
                   EXPECT_FALSE(d.SecondField()->isVisibleTo(&d));
                   d.FirstField()->setText(QStringLiteral("Eva Kiss"));
                   return true;
                 }),
            0);
  EXPECT_EQ(text(ev(census) + "/type"), "BAPM");
  EXPECT_EQ(text(ev(census) + "/godparents"), "Eva Kiss");
  // This event is made after the page was filled, so the person is opened again to get a page that
  // has it.
  const int death = b.death(anna, u"1950");
  open(anna);
  ASSERT_EQ(edit(death,
                 [&](CEventDataDlg& d) {
                   EXPECT_FALSE(d.TypeBox()->isEnabled());
                   EXPECT_EQ(d.FirstLabel()->text(), qtext::plain(txt::kCause));
                   EXPECT_EQ(d.SecondLabel()->text(), qtext::plain(txt::kColumnAge));
                   EXPECT_TRUE(d.SecondField()->isVisibleTo(&d));
                   // focusWidget tells which child has the focus within the window even when the
                   // window is not active, as may be the case offscreen.
                   EXPECT_EQ(d.focusWidget(), d.FirstField());
                   d.FirstField()->setText(QStringLiteral("Fever"));
                   return true;
                 }),
            0);
  EXPECT_EQ(text(ev(death) + "/cause"), "Fever");
  sound("types");
}

TEST_F(EventWindowUi, ResidenceAddressIsItsPlace) {
  // The city differs from the one the dialog will answer, Szeged, so an address that was not
  // updated would be noticed.
  const int home = b.event(anna, "RESI", u"1900", {.city = u"Pecs"});
  open(anna);
  dialogs.city = u"Szeged";
  ASSERT_EQ(edit(home,
                 [&](CEventDataDlg& d) {
                   EXPECT_TRUE(d.AddressField()->isVisibleTo(&d));
                   EXPECT_EQ(d.AddressField()->text(), QStringLiteral("Pecs"));
                   click(d.AddressField());
                   // The address was clicked but the place field is read: both show the one place
                   // of the event.
                   EXPECT_EQ(d.PlaceField()->text(), QStringLiteral("Szeged"));
                   // Esc leaves the window open; the close box ends it as Enter does.
                   QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                   QApplication::sendEvent(&d, &escape);
                   EXPECT_TRUE(d.isVisible());
                   d.close();
                   EXPECT_FALSE(d.isVisible());
                   EXPECT_EQ(d.End(), EventWindowEnd::kOk);
                   // The close box has already ended the window with kOk, so OnOK must not run a
                   // second time; the edit still returns 0.
                   return false;
                 }),
            0);
  EXPECT_EQ(text(ev(home) + "/place/city"), "Szeged");
}

TEST_F(EventWindowUi, DateWithoutItsYearIsRefused) {
  const int burial = b.event(anna, "BURI", u"1920-05-06");
  open(anna);
  // The real dialogs replace the answering ones here, because the refusal to be tested happens
  // inside the date dialog.
  ValueDialogs real(testdb::app());
  InstallCellDialogs(&real);
  EXPECT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   // Turns true only when the date dialog did come up. Without it the test would
                   // pass if the click opened nothing, since the date would be unchanged then too.
                   bool seen = false;
                   // The click below does not return while the date dialog is open, so what is
                   // done in that dialog has to be queued first.
                   QTimer::singleShot(0, [&] {
                     auto* dialog = qobject_cast<CDateDlg*>(QApplication::activeModalWidget());
                     if (!dialog) return;
                     seen = true;
                     // A day and a month, the year left out.
                     dialog->field(0, editing::DateField::kYear)->setText(QString());
                     // Leaves 14 February without a year, which accept() must answer with a
                     // message and not by closing.
                     dialog->field(0, editing::DateField::kMonth)->setText(QStringLiteral("02"));
                     dialog->field(0, editing::DateField::kDay)->setText(QStringLiteral("14"));
                     dialog->accept();
                     EXPECT_TRUE(dialog->isVisible());  // said so, and kept open
                     EXPECT_THAT(host.messages, ElementsAre(uitext::get_text(txt::kBadDate)));
                     // Leaves the dialog's modal loop so that the click can return. As a cancel it
                     // keeps the old date, 1920-05-06.
                     dialog->reject();
                   });
                   click(d.DateField());
                   EXPECT_TRUE(seen);
                   EXPECT_EQ(d.DateField()->Value().date, u"1920-05-06");
                   return true;
                 }),
            1);  // nothing changed
  EXPECT_EQ(text(ev(burial) + "/date"), "1920-05-06");
}

TEST_F(EventWindowUi, WindowThatDidNotLoadStoresNothing) {
  const int burial = b.event(anna, "BURI", u"1920");
  // Gives the event a note that a store from an unloaded window could overwrite.
  ASSERT_EQ(db().doc.set_text(0, (ev(burial) + "/note").c_str(), "kept"), 0);
  open(anna);
  bool shown = false;
  EXPECT_EQ(page->edit_event(burial,
                             [&](EventWindowModel& m) {
                               // Marks the model as failed before any window is made for it, the
                               // state ExecEventWindow has to deal with.
                               m.fail_load();
                               shown = QApplication::activeModalWidget() != nullptr;
                               // Nothing is queued to close a window here, so the call comes back
                               // only because it does not wait for a user.
                               return ExecEventWindow(nullptr, nullptr, m);
                             }),
            1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(text(ev(burial) + "/note"), "kept");
  EXPECT_EQ(text(ev(burial) + "/date"), "1920");
  // The edit ends without a message to the user from this side.
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(EventWindowUi, PersonsLinkedByPickerPasteAndDrop) {
  const int husband = b.person("Imre Nagy", "male");
  const int witness = b.person("Bela Kiss", "male");
  const int couple = b.couple(husband, anna);
  const int wedding = b.couple_event(couple, "MARR", u"1875");
  // The partners as an opened database names them on the couple's events.
  ASSERT_EQ(db().doc.set_attr_int(0, (ev(wedding) + "/p1").c_str(), husband), 0);
  ASSERT_EQ(db().doc.set_attr_int(0, (ev(wedding) + "/p2").c_str(), anna), 0);
  open(anna);
  ASSERT_EQ(edit(wedding,
                 [&](CEventDataDlg& d) {
                   CEventPersonsGridWnd* grid = d.PersonGrid();
                   EXPECT_EQ(grid->RowCount(), 2);
                   // The rows are indexed below, so another count ends the work here; the edit
                   // then returns 1 and the outer check fails too.
                   if (grid->RowCount() != 2) return false;
                   // Partners are principals: never removed; the window's own person is
                   // not viewed.
                   for (int row = 0; row < 2; ++row) {
                     grid->FocusCell(row, txt::kColumnName);
                     EXPECT_FALSE(d.Button(txt::kEventRemovePerson)->isEnabled());
                     // Compares with the model's person of the same row, so the check holds
                     // whichever partner is listed first: the husband can be viewed, Anna cannot.
                     EXPECT_EQ(d.Button(txt::kEventViewPerson)->isEnabled(), d.Model().persons[row].id != anna);
                   }
                   // The picker hook answers with this when Add is pressed.
                   picked = witness;
                   d.Button(txt::kEventAddPerson)->click();
                   // The picker is told whose window is asking, not which event is being edited.
                   EXPECT_THAT(picker_contexts, ElementsAre(anna));
                   EXPECT_EQ(grid->RowCount(), 3);
                   // No cell was focused after the add, yet Remove is enabled: the current row has
                   // moved from a partner to the new witness. The view that follows confirms it.
                   EXPECT_TRUE(d.Button(txt::kEventRemovePerson)->isEnabled());
                   d.Button(txt::kEventViewPerson)->click();
                   EXPECT_THAT(viewed, ElementsAre(witness));
                   // Listed already: a drop is refused.
                   auto* again = new QMimeData;
                   again->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(witness));
                   EXPECT_FALSE(drop(grid, again));
                   // A person of another database: said so, nothing linked.
                   auto* stranger = new QMimeData;
                   // An id that no person in this database has.
                   stranger->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(987654));
                   EXPECT_FALSE(drop(grid, stranger));
                   EXPECT_EQ(host.messages.back(), uitext::get_text(txt::kNotExist));
                   // An event is no person.
                   auto* event = new QMimeData;
                   event->setData(QLatin1String(clipformat::kEvent), QByteArray(8, '\1'));
                   EXPECT_FALSE(drop(grid, event));
                   EXPECT_EQ(grid->RowCount(), 3);
                   // Removed and pasted back.
                   grid->FocusCell(2, txt::kColumnName);
                   yes();
                   d.Button(txt::kEventRemovePerson)->click();
                   EXPECT_EQ(grid->RowCount(), 2);
                   auto* copied = new QMimeData;
                   copied->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(witness));
                   // The clipboard takes ownership of this object, so unlike the three used for
                   // drops it is not deleted below.
                   QApplication::clipboard()->setMimeData(copied);
                   // The paste is given row -1, so it does not depend on a row being chosen.
                   EXPECT_TRUE(grid->OnContextMenuCommand(txt::kPersonPaste, -1));
                   EXPECT_EQ(grid->RowCount(), 3);
                   // A drop leaves its data with the sender, so these three are freed by hand.
                   delete again;
                   delete stranger;
                   delete event;
                   return true;
                 }),
            0);
  sound("witness");
  // The partners keep their places, and the witness, added, removed and pasted back, is linked
  // once, at the end.
  EXPECT_THAT(list_ids(db().doc, ev(wedding) + "/plinks/plink"), ElementsAre(husband, anna, witness));
}

TEST_F(EventWindowUi, VanishedFileIsSaidNotCopied) {
  const int burial = b.event(anna, "BURI", u"1920");
  open(anna);
  // The result of AddDocFile is the result of the work, so if the file could not be added the
  // window would not be ended and the check for 0 would fail.
  ASSERT_EQ(edit(burial, [&](CEventDataDlg& d) { return d.AddDocFile(source("grave.jpg")); }), 0);
  // The stored file lies under g, gr and gra, so removing the topmost folder takes the file away
  // while the event still names it.
  std::filesystem::remove_all(store_dir_ + "/g");
  // Emptied first, so that a file list found afterwards could only come from the copy under test.
  QApplication::clipboard()->clear();
  EXPECT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   EXPECT_FALSE(d.DocGrid()->CopyFileToClipboard(0));
                   EXPECT_NE(host.messages.back().find(u"grave.jpg"), std::u16string::npos);
                   return true;
                 }),
            1);  // nothing changed
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  // An empty clipboard may give no data object at all, which is as good here as one without a file
  // list.
  EXPECT_TRUE(!copied || !copied->hasUrls());
  // The failed copy leaves the reference in place: the event still names its file.
  EXPECT_EQ(text(ev(burial) + "/docs/doc/rname"), "g\\gr\\gra\\grave.jpg");
}

TEST_F(EventWindowUi, LanguageChangeRelabels) {
  const int burial = b.event(anna, "BURI", u"1920");
  const int census = b.event(anna, "CENS", u"1901");
  // A source with a title but no page, for the column check at the end.
  ASSERT_EQ(db().doc.append(0, (ev(census) + "/sources/source").c_str()), 0);
  ASSERT_EQ(db().doc.set_text(0, (ev(census) + "/sources/source/title").c_str(), "Census sheet"), 0);
  open(anna);
  ASSERT_EQ(edit(burial,
                 [&](CEventDataDlg& d) {
                   const QString english = d.TypeBox()->currentText();
                   EXPECT_EQ(english, qtext::plain(txt::kEventTypeBurial));
                   uitext::select(2);  // German
                   QEvent change(QEvent::LanguageChange);
                   // The event is sent directly, so the window has taken up the new language by
                   // the time the next line reads it.
                   QApplication::sendEvent(&d, &change);
                   EXPECT_EQ(d.TypeBox()->currentText(), qtext::plain(txt::kEventTypeBurial));
                   // Makes sure that the two languages really differ for this type; otherwise the
                   // check above would hold without any relabelling.
                   EXPECT_NE(d.TypeBox()->currentText(), english);
                   EXPECT_EQ(d.Button(txt::kEventNewStory)->toolTip(), qtext::plain(txt::kEventNewStory));
                   EXPECT_EQ(d.DocGrid()->model()->headerData(0, Qt::Horizontal).toString(),
                             qtext::plain(txt::kColumnTitleNote));
                   // The caption of a burial begins with the general word for the window, whereas
                   // the birth's begins with its type.
                   EXPECT_TRUE(d.windowTitle().startsWith(qtext::plain(txt::kEventWindow)));
                   // The language is shared by all the tests, so it is put back before the window
                   // ends.
                   uitext::select(0);
                   QApplication::sendEvent(&d, &change);
                   EXPECT_EQ(d.TypeBox()->currentText(), english);
                   return true;
                 }),
            1);  // unchanged
  // The German text was still recognised as the burial type and not taken for a typed title, so
  // the event counts as unchanged.
  EXPECT_EQ(text(ev(burial) + "/type"), "BURI");
  // The source grid shows the optional columns only when used.
  EXPECT_EQ(edit(census,
                 [&](CEventDataDlg& d) {
                   // The one source has no page, so the column starts hidden.
                   EXPECT_FALSE(d.SourceGrid()->IsColumnShown(txt::kEventCitationPage));
                   EXPECT_TRUE(d.SourceGrid()->OnContextMenuCommand(21309, 0));
                   // Showing a column concerns only the view: the edit still returns 1, nothing
                   // changed.
                   EXPECT_TRUE(d.SourceGrid()->IsColumnShown(txt::kEventCitationPage));
                   return true;
                 }),
            1);
}

// What a window shows: its caption, the texts of its fields and labels
// (the hidden band's too, with whether it is shown), the type box, and every
// cell of its grids.
std::vector<QString> shown(const CEventDataDlg& d) {
  std::vector<QString> out{d.windowTitle(),         d.TypeBox()->currentText(), d.DateField()->text(),
                           d.PlaceField()->text(),  d.AddressField()->text(),   d.FirstField()->text(),
                           d.SecondField()->text(), d.NoteEdit()->toPlainText()};
  // The visibility is listed as well, because a hidden field may hold the same text as a shown
  // one.
  for (QWidget* w : {static_cast<QWidget*>(d.FirstField()), static_cast<QWidget*>(d.AddressField())})
    out.push_back(w->isVisibleTo(&d) ? QStringLiteral("shown") : QStringLiteral("hidden"));
  // Labels come in the order of the child tree, which is alike for two windows built by the same
  // code.
  for (const QLabel* label : d.findChildren<QLabel*>()) out.push_back(label->text());
  for (const QAbstractItemView* grid :
       std::initializer_list<const QAbstractItemView*>{d.DocGrid(), d.SourceGrid(), d.PersonGrid()}) {
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      for (int c = 0; c < m->columnCount(); ++c) out.push_back(m->index(r, c).data().toString());
    }
    // Marks the end of each grid. Without it a text in the last row of one grid could pass for the
    // same text in the first row of the next.
    out.push_back(QStringLiteral("|"));
  }
  return out;
}

// A person window makes its event window once: the next event is shown in
// the same window, as a new window shows it, and nothing of the event before
// stays in it between the two, nor after a language change meanwhile.
TEST_F(EventWindowUi, KeptWindowShowsTheNextEventAsANewOneWould) {
  const int census = b.event(anna, "CENS", u"1901");
  ASSERT_EQ(db().doc.append(0, (ev(census) + "/sources/source").c_str()), 0);
  ASSERT_EQ(db().doc.set_text(0, (ev(census) + "/sources/source/title").c_str(), "Census sheet"), 0);
  // The census has a note and the residence has none, so a note left over in the kept window would
  // be seen.
  ASSERT_EQ(db().doc.set_text(0, (ev(census) + "/note").c_str(), "Counted at home"), 0);
  const int home = b.event(anna, "RESI", u"1900", {.city = u"Pecs"});
  ASSERT_EQ(db().doc.append(0, (ev(home) + "/sources/source").c_str()), 0);
  ASSERT_EQ(db().doc.set_text(0, (ev(home) + "/sources/source/title").c_str(), "Home register"), 0);
  open(anna);
  // The parent that the window is kept under; it outlives both edits and deletes its child at the
  // end of the test.
  QWidget person_window;
  CEventDataDlg* kept = nullptr;
  ASSERT_EQ(page->edit_event(census,
                             [&](EventWindowModel& m) {
                               // Take, OnOK, End and Release come in this order: the end has to be
                               // read before Release clears the window.
                               kept = CEventDataDlg::Take(&person_window, nullptr, m);
                               kept->show();
                               EXPECT_EQ(kept->NoteEdit()->toPlainText(), QStringLiteral("Counted at home"));
                               kept->OnOK();
                               const EventWindowEnd end = kept->End();
                               kept->Release();
                               return end;
                             }),
            1);  // unchanged
  ASSERT_NE(kept, nullptr);
  // Becomes null if the window is deleted, which lets the last check tell a kept window from a
  // freed one.
  QPointer<CEventDataDlg> waiting(kept);
  EXPECT_FALSE(kept->isVisible());
  EXPECT_EQ(kept->parentWidget(), &person_window);
  EXPECT_TRUE(kept->NoteEdit()->toPlainText().isEmpty());
  // Emptying the text is not enough: with its undo history left, the note of the previous event
  // could be brought back into the next one.
  EXPECT_FALSE(kept->NoteEdit()->document()->isUndoAvailable());
  EXPECT_EQ(kept->SourceGrid()->model()->rowCount(), 0);
  EXPECT_TRUE(kept->windowTitle().isEmpty());

  uitext::select(2);  // German, while the window waits
  QEvent change(QEvent::LanguageChange);
  // Sent to the parent alone and not to the waiting window, which is hidden but has to come up in
  // German below.
  QApplication::sendEvent(&person_window, &change);
  ASSERT_EQ(page->edit_event(home,
                             [&](EventWindowModel& m) {
                               CEventDataDlg* again = CEventDataDlg::Take(&person_window, nullptr, m);
                               EXPECT_EQ(again, kept);
                               // A new window on the same model serves as the measure, so the test
                               // need not spell out what each field should show. It is never
                               // ended, and the model's end is taken from the kept one.
                               CEventDataDlg fresh(nullptr, nullptr, m);
                               EXPECT_EQ(shown(*again), shown(fresh));
                               EXPECT_EQ(again->SourceGrid()->model()->index(0, 0).data().toString(),
                                         QStringLiteral("Home register"));
                               EXPECT_EQ(again->TypeBox()->currentText(), qtext::plain(txt::kEventTypeResidence));
                               again->OnOK();
                               const EventWindowEnd end = again->End();
                               again->Release();
                               return end;
                             }),
            1);
  // Back to the first language before later tests compare texts.
  uitext::select(0);
  EXPECT_TRUE(waiting);
  // Without a parent nothing is kept.
  QPointer<CEventDataDlg> alone;
  // The result is dropped on purpose: only the life of the window matters here.
  static_cast<void>(page->edit_event(home, [&](EventWindowModel& m) {
    alone = CEventDataDlg::Take(nullptr, nullptr, m);
    alone->OnOK();
    const EventWindowEnd end = alone->End();
    alone->Release();
    return end;
  }));
  // No event loop runs in this test, so the deletion that Release has put off is carried out by
  // hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alone);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the QApplication is made, as that is when Qt chooses its platform plugin. A value
  // already in the environment wins, so the tests can also be run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
