// The to-do page offscreen: the icons and their places, the note windows
// and what closing them stores.
#include <QApplication>
#include <QtTest>

#include "editing/todo_notes.h"
#include "editing/ui/todo_list_wnd.h"
#include "editing/ui/todo_note_dlg.h"
#include "model/family.h"
#include "shell/ui/child_view.h"
#include "shell/ui/commands.h"
#include "shell/ui/small_controls.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Reads the icon texts in row order, so a comparison checks the order of the notes as well as
// their labels.
QStringList labels(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Reads the attribute from the document itself, not from the page, to show what was really stored.
// A failed read gives "(none)", which cannot be mistaken for an empty value.
std::string attr(int id, const char* name) {
  char value[64] = {};
  if (testdb::app().doc.get_attr(0, xml::format_path("Family/todos/todo[id=%d]/%s", id, name).c_str(), value,
                                 sizeof value))
    return "(none)";
  return value;
}

}  // namespace

// Qt Test runs initTestCase once, and init and cleanup around each test function. Every test
// therefore starts from the same three notes and may change or delete them freely.
class TodoPageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    uitext::set_user_language_source([] { return 1033; });
    uitext::init(g_text_table, g_text_table_count);
  }

  void init() {
    family::reset_state(testdb::app());
    XmlCursorHandle c = xml::kNoCursor;
    QCOMPARE(
        testdb::app().doc.parse(
            &c,
            "<Family version=\"2.5.0\"><todos>"
            "<todo id=\"5\" lastmod=\"2001-02-03T04:05:06Z\" x=\"200\" y=\"150\">Call the archive \nabout 1890</todo>"
            "<todo id=\"6\" x=\"0\" y=\"90\">Second</todo>"
            "<todo id=\"7\" lastmod=\"2002-01-01T00:00:00Z\">Third</todo>"
            "</todos></Family>"),
        0);
    // New notes are numbered from here; eightNotesAtMost looks up its first new note as 100.
    testdb::app().next_inner_id = 100;
  }
  void cleanup() { family::reset_state(testdb::app()); }

  void iconsKeepTheirPlaces() {
    CToDoListWnd page(testdb::app());
    page.resize(600, 400);
    page.show();
    page.Refill();
    // A label is the first line of the note without its trailing blank: "Call the archive \nabout
    // 1890" shows as "Call the archive".
    QCOMPARE(labels(page.List()), (QStringList{"Call the archive", "Second", "Third"}));
    QCOMPARE(page.List()->ItemPosition(page.ItemOf(5)), QPoint(200, 150));
    // Moved by the user, stored, and found there again after a reopening.
    page.List()->SetItemPosition(page.ItemOf(7), QPoint(320, 40));
    // Until this call the move exists only in the list. Note 7 had no x and y in the document, so
    // Refill could not bring it back to (320, 40) without them.
    page.StorePositions();
    QCOMPARE(attr(7, "x"), std::string("320"));
    QCOMPARE(attr(7, "y"), std::string("40"));
    QCOMPARE(attr(5, "x"), std::string("200"));
    page.Clear();
    QCOMPARE(page.List()->count(), 0);
    page.Refill();
    QCOMPARE(page.List()->ItemPosition(page.ItemOf(7)), QPoint(320, 40));
    QCOMPARE(page.List()->ItemPosition(page.ItemOf(5)), QPoint(200, 150));
    // Arranged: in document order along the top, then free to move again.
    page.Arrange();
    const QPoint first = page.List()->ItemPosition(page.ItemOf(5));
    const QPoint second = page.List()->ItemPosition(page.ItemOf(6));
    const QPoint third = page.List()->ItemPosition(page.ItemOf(7));
    QCOMPARE(first.y(), second.y());
    QCOMPARE(second.y(), third.y());
    QVERIFY(first.y() < 20);
    QVERIFY(first.x() < second.x() && second.x() < third.x());
    QCOMPARE(page.List()->movement(), QListView::Free);
  }

  void notesStoreOnlyChangedText() {
    CToDoListWnd page(testdb::app());
    page.Refill();
    page.OpenNote(5);
    CToDoNoteDlg* note = page.Note(0);
    QVERIFY(note);
    // Eight characters reach only to the month, so the day shown in the title is not checked.
    QCOMPARE(note->windowTitle().left(8), QStringLiteral("2001-02-"));
    // Opening it again brings the same window.
    page.OpenNote(5);
    // The second OpenNote(5) found the open window; a duplicate would have taken slot 1.
    QCOMPARE(page.Note(1), nullptr);
    // Closing with the text untouched must leave lastmod as it was.
    note->reject();
    QCOMPARE(attr(5, "lastmod"), std::string("2001-02-03T04:05:06Z"));

    page.OpenNote(7);
    note = page.Note(0);
    // Slot 0 is free as soon as the first note closes, with no events processed in between.
    QVERIFY(note && note->TodoId() == 7);
    note->Edit()->setPlainText(QStringLiteral("Visit the parish   \nbring the camera"));
    note->reject();
    QCOMPARE(page.ItemOf(7)->text(), QStringLiteral("Visit the parish"));
    QVERIFY(attr(7, "lastmod") != "2002-01-01T00:00:00Z");
    // Only the label is trimmed; the stored text keeps its three blanks before the line break.
    QCOMPARE(todo::text_of(testdb::app(), 7), std::u16string(u"Visit the parish   \nbring the camera"));
    QApplication::processEvents();
    QCOMPARE(page.Note(0), nullptr);
  }

  void eightNotesAtMost() {
    model::FakeHost host;
    CToDoListWnd page(testdb::app());
    page.Refill();
    // Each new note also opens its window, so this fills all eight slots and brings the list to 3
    // + 8 = 11 icons.
    for (int i = 0; i < 8; ++i) page.NewNote();
    QCOMPARE(page.List()->count(), 11);
    // Each new icon has a place of its own.
    QSet<QPair<int, int>> places;
    for (int i = 0; i < page.List()->count(); ++i) {
      const QPoint at = page.List()->ItemPosition(page.List()->item(i));
      // The set drops equal points, so two icons on one spot would leave fewer than 11 entries.
      places.insert({at.x(), at.y()});
    }
    QCOMPARE(places.size(), 11);
    QVERIFY(host.messages.empty());
    for (int slot = 0; slot < 8; ++slot) QVERIFY(page.Note(slot));
    // Note 5 has no window yet, so it needs a slot of its own and is refused with one message.
    page.OpenNote(5);  // the ninth
    QCOMPARE(host.messages.size(), size_t(1));
    QCOMPARE(host.messages.front(), uitext::get_text(todo::kTooManyWindows));
    // Storing the page's state closes every note; empty new notes stay.
    page.StorePositions();
    for (int slot = 0; slot < 8; ++slot) QCOMPARE(page.Note(slot), nullptr);
    QCOMPARE(todo::items(testdb::app()).size(), size_t(11));
    QCOMPARE(page.ItemOf(100)->text(), QString());
  }

  void pageOfTheMainWindow() {
    // The tab container makes the page given and leads it through the life
    // of the database.
    FrameParts parts;
    // The page has to be registered before the view is built, because the constructor receives
    // parts.pages.
    CToDoListWnd::RegisterPage(parts);
    CommandRegistry commands;
    CChildView view(testdb::app(), commands, parts.pages);
    // The cast gives null if page 5 is of another class.
    auto* page = qobject_cast<CToDoListWnd*>(view.widget(5));
    QVERIFY(page);
    view.RefreshPages();
    QCOMPARE(page->List()->count(), 3);
    page->List()->SetItemPosition(page->ItemOf(6), QPoint(300, 200));
    view.SaveViewState();
    QCOMPARE(attr(6, "x"), std::string("300"));
    view.ClearPages(0);
    QCOMPARE(page->List()->count(), 0);
  }

  void deleteAsksFirst() {
    model::FakeHost host;
    CToDoListWnd page(testdb::app());
    page.Refill();
    page.List()->setCurrentItem(page.ItemOf(6));
    // The answers are used in order: the first deletion is refused and the second goes through.
    // Note 6 stays selected after the refusal, so it is not selected again.
    host.answers = {core::Answer::No, core::Answer::Yes};
    page.DeleteSelected();
    QVERIFY(todo::exists(testdb::app(), 6));
    page.DeleteSelected();
    QVERIFY(!todo::exists(testdb::app(), 6));
    QCOMPARE(labels(page.List()), (QStringList{"Call the archive", "Third"}));
    QCOMPARE(host.message_buttons.back(), core::Buttons::YesNo);
  }
};

QTEST_MAIN(TodoPageTest)
#include "todo_page_test.moc"
