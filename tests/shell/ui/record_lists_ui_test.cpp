// The grids' own cells through the delegate (with dialogs answered by the
// test), and the settlements and files lists offscreen.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QtTest>
#include <deque>

#include "model/database.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/files_grid.h"
#include "shell/ui/qt_text.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Answers every dialog from a script: OK with a change, or Cancel.
class FakeDialogs : public CellDialogs {
 public:
  // Each dialog call takes one answer from the front. An empty queue means Cancel, so a test that
  // scripts nothing changes nothing.
  std::deque<bool> answers;
  // One entry per call, added before the answer is looked at, so cancelled dialogs are listed too.
  std::vector<std::string> opened;
  // Has two lines so that tests can tell the shown text, "new note", from the whole stored note.
  std::u16string next_note = u"new note\r\nsecond line";

  bool EditName(QWidget*, editing::NameParts* name) override {
    opened.push_back("name");
    if (!answer()) return false;
    name->full = u"Changed Name";
    return true;
  }
  bool EditNote(QWidget*, int caption, std::u16string* note) override {
    // Records the caption and the length of the note before the change: "note 0 3" means caption 0
    // and the three characters of "old".
    opened.push_back("note " + std::to_string(caption) + " " + std::to_string(note->size()));
    if (!answer()) return false;
    *note = next_note;
    return true;
  }
  bool EditDate(QWidget*, int kind, DateValue* value) override {
    opened.push_back("date " + std::to_string(kind));
    if (!answer()) return false;
    value->date = u"1900";
    return true;
  }
  bool EditPlace(QWidget*, int kind, PlaceValue* value) override {
    opened.push_back("place " + std::to_string(kind));
    if (!answer()) return false;
    value->set_part(PlaceValue::kCity, u"Town");
    // The line break lets a test check that the cell of this part shows just "Shire".
    value->set_part(PlaceValue::kRegion, u"Shire\nmore");
    return true;
  }
  bool EditSourceRef(QWidget*, SourceRefValue* value) override {
    opened.push_back("source");
    if (!answer()) return false;
    value->title = u"Book";
    return true;
  }

 private:
  bool answer() {
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Returns a copy, so changing it does not touch the model; put writes a cell back.
cells::GridCell cell_at(const QAbstractItemModel& m, int row, int column) {
  return m.index(row, column).data(kCellRole).value<cells::GridCell>();
}

// Fills both roles a cell needs: the whole GridCell for the delegate and its text for display.
// Each call changes the model, so a spy on dataChanged has to be created after the cells are in
// place.
void put(QStandardItemModel& m, int row, int column, const cells::GridCell& cell) {
  m.setData(m.index(row, column), QVariant::fromValue(cell), kCellRole);
  m.setData(m.index(row, column), qtext::qs(cell.text), Qt::DisplayRole);
}

// Replaces the content of the shared database with the given elements, wrapped in a Family root.
// The old content is cleared first, so a test can call this repeatedly to imitate a changed
// database.
void open_family(const std::string& body) {
  family::Database& db = testdb::app();
  db.clear();
  XmlCursorHandle c = xml::kNoCursor;
  QCOMPARE(db.doc.parse(&c, ("<Family>" + body + "</Family>").c_str()), 0);
  // No file is opened, so the paths are set by hand. Stored files are expected below mmfiles_dir.
  db.path = u"/tmp/family.qvn";
  db.mmfiles_dir = u"/tmp/family.qvn_mmfiles";
  // The next record that lacks an id gets 100, which is above the ids used in the samples and so
  // cannot clash with them.
  db.next_inner_id = 100;
}

}  // namespace

class RecordListsUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    // The folders and the language source are set between shutdown and init, so that the start
    // picks them up.
    uitext::set_user_language_source([] { return 1033; });
    uitext::init(g_text_table, g_text_table_count);
  }
  // Qt Test runs this after each test function, so no test sees the records of the one before.
  void cleanup() { testdb::app().clear(); }

  void okStoresTheValueAndCompletesLater() {
    QStandardItemModel model(1, 3);
    put(model, 0, 0, cells::note_cell(28575));
    FakeDialogs dialogs;
    CGridCellDelegate delegate(dialogs);
    QSignalSpy complete(&delegate, &CGridCellDelegate::inputComplete);
    dialogs.answers = {true};
    QVERIFY(delegate.OpenDialog(nullptr, model.index(0, 0)));
    QCOMPARE(dialogs.opened.back(), std::string("note 28575 0"));
    QCOMPARE(model.index(0, 0).data().toString(), QString("new note"));
    QCOMPARE(cell_at(model, 0, 0).note, std::u16string(u"new note\r\nsecond line"));
    QCOMPARE(complete.count(), 0);  // queued
    // The signal arrives only once the event loop runs, which QTRY_COMPARE lets happen while it
    // waits.
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(complete.first().first().value<QModelIndex>(), model.index(0, 0));
  }

  void cancelChangesNothing() {
    QStandardItemModel model(1, 4);
    cells::GridCell note = cells::note_cell(0);
    cells::set_note(note, u"kept");
    put(model, 0, 0, note);
    put(model, 0, 1, cells::name_cell(0));
    put(model, 0, 2, cells::source_ref_cell());
    put(model, 0, 3, cells::date_cell(28970, true));
    FakeDialogs dialogs;
    CGridCellDelegate delegate(dialogs);
    // Created after the cells are put, since filling them would already count as changes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy complete(&delegate, &CGridCellDelegate::inputComplete);
    // No answers are scripted, so all four dialogs open and are cancelled; OpenDialog reports this
    // as false.
    for (int column = 0; column < 4; ++column) QVERIFY(!delegate.OpenDialog(nullptr, model.index(0, column)));
    QCOMPARE(dialogs.opened.size(), size_t(4));
    // Gives a queued signal time to arrive. Without the wait the zero count of inputComplete would
    // prove nothing.
    QTest::qWait(10);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(complete.count(), 0);
    QCOMPARE(cell_at(model, 0, 0).note, std::u16string(u"kept"));
  }

  void dateCellsOpenByTheirButtonOnly() {
    QStandardItemModel model(1, 2);
    put(model, 0, 0, cells::date_cell(28980, false));
    put(model, 0, 1, cells::date_cell(28970, true));
    FakeDialogs dialogs;
    CGridCellDelegate delegate(dialogs);
    QWidget parent;
    QStyleOptionViewItem option;
    QCOMPARE(delegate.createEditor(&parent, option, model.index(0, 0)), nullptr);
    QVERIFY(dialogs.opened.empty());  // not editable: no dialog
    dialogs.answers = {true, true};
    // For an editable date, createEditor itself opens the dialog and still returns no editor,
    // because the value is already stored by then. This uses the first answer; the button call
    // below uses the second.
    QCOMPARE(delegate.createEditor(&parent, option, model.index(0, 1)), nullptr);
    QCOMPARE(dialogs.opened.back(), std::string("date 28970"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("1900"));
    QVERIFY(delegate.OpenDialog(&parent, model.index(0, 0)));  // the button always opens
    QCOMPARE(dialogs.opened.back(), std::string("date 28980"));
  }

  void aPartOfAPlaceOpensTheWholePlace() {
    QStandardItemModel model(1, 3);
    cells::GridCell place = cells::place_cell(28846, true);
    // Links run both ways: the place names the columns of its parts, city in 1 and region in 2,
    // while subordinate_cell(0) points each part back to the place in column 0.
    place.links[PlaceValue::kCity] = 1;
    place.links[PlaceValue::kRegion] = 2;
    put(model, 0, 0, place);
    put(model, 0, 1, cells::subordinate_cell(0));
    put(model, 0, 2, cells::subordinate_cell(0));
    FakeDialogs dialogs;
    CGridCellDelegate delegate(dialogs);
    dialogs.answers = {true};
    // Opened from the region in column 2, the dialog edits the place in column 0, and the result
    // is spread over columns 1 and 2.
    QVERIFY(delegate.OpenDialog(nullptr, model.index(0, 2)));
    QCOMPARE(dialogs.opened.back(), std::string("place 28846"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("Town"));
    QCOMPARE(model.index(0, 2).data().toString(), QString("Shire"));
    QCOMPARE(qtext::qs(cell_at(model, 0, 0).place.part_or_empty(PlaceValue::kCity)), QString("Town"));
    // Without its place a part opens nothing.
    put(model, 0, 1, cells::subordinate_cell(-1));
    QVERIFY(!delegate.OpenDialog(nullptr, model.index(0, 1)));
  }

  void inPlaceTextAndComboEditsComplete() {
    QStandardItemModel model(1, 2);
    put(model, 0, 0, cells::text_cell(u"old"));
    put(model, 0, 1, cells::combo_cell({20930, 20939}));
    FakeDialogs dialogs;
    CGridCellDelegate delegate(dialogs);
    QSignalSpy complete(&delegate, &CGridCellDelegate::inputComplete);
    QWidget parent;
    QStyleOptionViewItem option;
    // The editor belongs to both the pointer and its parent widget. The pointer is declared later
    // and so destroyed first, which takes the editor out of the parent before the parent deletes
    // its children.
    std::unique_ptr<QWidget> line(delegate.createEditor(&parent, option, model.index(0, 0)));
    auto* edit = qobject_cast<QLineEdit*>(line.get());
    QVERIFY(edit);
    edit->setText("typed");
    // There is no view here to commit the edit, so the test calls setModelData itself.
    delegate.setModelData(edit, &model, model.index(0, 0));
    QCOMPARE(cell_at(model, 0, 0).text, std::u16string(u"typed"));
    std::unique_ptr<QWidget> combo(delegate.createEditor(&parent, option, model.index(0, 1)));
    auto* box = qobject_cast<QComboBox*>(combo.get());
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    // Each entry carries its text id as item data, while the list shows the text for that id.
    QCOMPARE(box->itemData(1).toInt(), 20939);
    box->setCurrentIndex(0);
    delegate.setModelData(box, &model, model.index(0, 1));
    QCOMPARE(model.index(0, 1).data().toString(), qtext::text(20930));
    QCOMPARE(complete.count(), 0);
    // One signal for each of the two setModelData calls, both still waiting until the event loop
    // runs.
    QTRY_COMPARE(complete.count(), 2);
    QVERIFY(dialogs.opened.empty());
  }

  void settlementsRefillKeepsTheFocus() {
    model::FakeHost host;
    // A format with the id and the city name. The ids stay 1 and 2 through the refills, so only
    // the names change between them.
    const char* kCity = R"(<city id="%d"><names><name city="%s" country="HU"/></names><latitude>1</latitude></city>)";
    auto cities = [&](const char* a, const char* b) {
      return "<cities>" + std::string(QString::asprintf(kCity, 1, a).toStdString()) +
             QString::asprintf(kCity, 2, b).toStdString() + "</cities><events/>";
    };
    open_family(cities("Alpha", "Beta"));
    CCitiesLargeGridWnd grid(testdb::app());
    grid.resize(800, 400);
    grid.FillRows();
    QCOMPARE(grid.model()->rowCount(), 2);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QString("Alpha"));
    QCOMPARE(grid.model()->index(0, 2).data().toString(), QString("HU"));
    // Focus starts on Beta in column 3. After the refill it is on Beta again, but in column 0.
    grid.setCurrentIndex(grid.model()->index(1, 3));
    open_family(cities("Aleph", "Beta"));
    grid.FillRows();
    QCOMPARE(grid.GetFocusedRowId(), 2);
    QCOMPARE(grid.currentIndex().column(), 0);
    // Now Beta itself is renamed. Its id is still 2, yet the focus is lost, so an unchanged id
    // alone does not keep it.
    open_family(cities("Aleph", "Gamma"));
    grid.FillRows();
    QVERIFY(!grid.currentIndex().isValid());
    QSignalSpy open(&grid, &CCitiesLargeGridWnd::openCity);
    // The signal is sent by hand in place of a mouse. Row 1 holds city 2, and openCity reports
    // that id rather than the row.
    emit grid.doubleClicked(grid.model()->index(1, 0));
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.first().first().toInt(), 2);
  }

  void filesOpenCopyAndEditNotes() {
    // The first name uses backslashes and must turn into a path with slashes below the files
    // folder. The second record has no id, and its name climbs out of that folder.
    open_family(R"(<mmfiles><file id="4"><rname>p\ph\pho\photo one.jpg</rname><size>5</size><ref>1</ref>)"
                R"(<note>old</note></file><file><rname>..\..\escape.sh</rname></file></mmfiles>)");
    FakeDialogs dialogs;
    CFilesLargeGridWnd grid(testdb::app(), dialogs);
    grid.resize(800, 400);
    grid.FillRows();
    QCOMPARE(grid.model()->rowCount(), 2);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QString("photo one.jpg"));
    QVERIFY(grid.FindRowById(100) >= 0);  // the record without an id got one

    QVERIFY(!grid.OpenFile(0));  // no opener yet
    std::vector<std::u16string> opened;
    // Adds two entries per opened file, path and then title, so a size of 2 after the refused
    // second file shows that the opener was not called for it.
    grid.SetOpener([&](const std::u16string& path, const std::u16string& title) {
      opened.push_back(path);
      opened.push_back(title);
    });
    QVERIFY(grid.OpenFile(0));
    QCOMPARE(qtext::qs(opened[0]), QString("/tmp/family.qvn_mmfiles/p/ph/pho/photo one.jpg"));
    QCOMPARE(qtext::qs(opened[1]), QString("photo one.jpg"));
    QVERIFY(!grid.OpenFile(1));  // outside the store
    QCOMPARE(opened.size(), size_t(2));

    QVERIFY(grid.CopyFile(0));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    // In a URI list the space is written as %20 and the line ends with CR LF. The format for
    // GNOME's file manager starts with the word copy and has no line end after the address.
    QCOMPARE(data->data("text/uri-list"), QByteArray("file:///tmp/family.qvn_mmfiles/p/ph/pho/photo%20one.jpg\r\n"));
    QCOMPARE(data->data("x-special/gnome-copied-files"),
             QByteArray("copy\nfile:///tmp/family.qvn_mmfiles/p/ph/pho/photo%20one.jpg"));
    QVERIFY(!grid.CopyFile(1));

    // The first edit is cancelled and must leave "old" in place; the second is confirmed.
    dialogs.answers = {false, true};
    QVERIFY(!grid.EditNote(0));
    QCOMPARE(grid.model()->index(0, 4).data().toString(), QString("old"));
    QVERIFY(grid.EditNote(0));
    QCOMPARE(dialogs.opened.back(), std::string("note 0 3"));
    QCOMPARE(grid.model()->index(0, 4).data().toString(), QString("new note"));
    // Read from the database by file id 4, which shows that the edit reached the record with both
    // lines and not just the grid.
    QCOMPARE(files::read_note(testdb::app(), 4), std::u16string(u"new note\r\nsecond line"));
  }
};

namespace {

// Shows one list over sample records: "--show cities|files LANGUAGE".
int show_list(const QString& which, int language) {
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  // The texts start with 1033, and the requested language is then selected on top of that.
  uitext::select(language);
  model::FakeHost host;
  std::string body = "<cities>";
  // Latin names with accents, Cyrillic names and no alphabetical order, so that the list has
  // something to arrange and draw.
  const char* names[] = {"Pécs", "Москва", "Győr", "Ярославль", "Wien", "Kraków"};
  for (int i = 0; i < 6; ++i) {
    // Each city gets three names, of which only the first has a region and a country.
    body += "<city id=\"" + std::to_string(i + 1) + "\"><names><name city=\"" + names[i] +
            "\" region=\"Region " + std::to_string(i) + "\" country=\"Country\"/><name city=\"Alt " +
            std::to_string(i) + "\"/><name city=\"Other " + std::to_string(i) +
            "\"/></names><latitude>46.07</latitude><longitude>18.23</longitude><refno>" + std::to_string(i) +
            "</refno><memo><item type=\"file\"/></memo></city>";
  }
  body += "</cities><events/><mmfiles>";
  const char* files[] = {"photo_1900.jpg", "letter.pdf", "tale.story.html", "census.txt", "voice.mp3"};
  for (int i = 0; i < 5; ++i) {
    // The ids run from 10 to 14 and the sizes from 12345 to 61725. The month is written as a zero
    // and one digit, so this pattern holds for at most nine files.
    body += "<file id=\"" + std::to_string(i + 10) + "\"><rname>a\\ab\\abc\\" + files[i] + "</rname><size>" +
            std::to_string((i + 1) * 12345) + "</size><datetime>2021-0" + std::to_string(i + 1) +
            "-02T10:04:05Z</datetime><ref>" + std::to_string(i) + "</ref><note>Note of " + files[i] +
            "\nsecond line</note></file>";
  }
  body += "</mmfiles>";
  open_family(body);
  // Has no answers, so a note dialog asked for in this window is cancelled. It is declared before
  // the grid because the files list is handed a reference to it and must be destroyed first.
  FakeDialogs dialogs;
  std::unique_ptr<CRecordListWnd> grid;
  if (which == "cities") {
    auto* cities = new CCitiesLargeGridWnd(testdb::app());
    grid.reset(cities);
  } else {
    auto* list = new CFilesLargeGridWnd(testdb::app(), dialogs);
    grid.reset(list);
    // The same standard icon for every file, whatever its name.
    list->SetIconSource([](const std::u16string&) { return QApplication::style()->standardIcon(QStyle::SP_FileIcon); });
  }
  grid->resize(1000, 300);
  grid->show();
  // Filled once shown, as the page container does.
  if (auto* cities = qobject_cast<CCitiesLargeGridWnd*>(grid.get())) cities->FillRows();
  // The cast gives null for the other kind of list, so just one of the two fills runs.
  if (auto* list = qobject_cast<CFilesLargeGridWnd*>(grid.get())) list->FillRows();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Takes exactly three arguments; with any other count they go to Qt Test, which reads its own
  // options from them. A language that is not a number becomes 0.
  if (argc == 4 && QString(argv[1]) == "--show") return show_list(argv[2], QString(argv[3]).toInt());
  RecordListsUiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "record_lists_ui_test.moc"
