// The value dialogs offscreen: typing, leaving fields, OK and Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QtTest>

#include "editing/ui/date_dlg.h"
#include "editing/ui/name_dlg.h"
#include "editing/ui/place_dlg.h"
#include "editing/ui/source_ref_dlg.h"
#include "model/database.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/locale.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

using editing::DateField;

namespace {

// Drives the date, place, name, note and source dialogs with key events and focus changes, then
// compares the fields, the dialog result and the value each dialog was opened on. The date tests
// also depend on two globals, the installed locale and the date format options, which have to be
// set before a dialog is built and are put back afterwards. Messages go to a fake host that
// records them, so a refused OK can be checked without a message box. Started with "--show", the
// program instead opens one dialog with sample values to look at.
std::u16string wide(const std::u16string& s) { return s; }

std::u16string text(const std::u16string& s) { return s; }

// Replaces the document with one that holds just the given settlements. New inner ids start at 50,
// clear of the ids 1 and 2 used in the samples.
void load_family(family::Database& db, const char* cities) {
  XmlCursorHandle c = xml::kNoCursor;
  const std::string doc = std::string("<Family><cities>") + cities + "</cities></Family>";
  QCOMPARE(db.doc.parse(&c, doc.c_str()), 0);
  db.next_inner_id = 50;
}

// QApplication::focusWidget() is null while no window of the application is active, so each test
// that checks focus or types into the focused field has to go through here first.
void show_active(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests, which is why the
// class needs Q_OBJECT and the moc file included at the end.
class EditingUiTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test. The texts must be loaded by then, because the
  // tests compare messages and titles with them.
  void initTestCase() {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    uitext::set_user_language_source([] { return 1033; });
    uitext::init(g_text_table, g_text_table_count);
  }

  // Takes one date from a refused OK to an accepted one, with the fields in the order day, month,
  // year given by the installed short date.
  void date_fields_normalise_and_advance() {
    locale_info::LocaleData day_first = locale_info::english_defaults();
    day_first.short_date = "dd.MM.yyyy";
    locale_info::install(day_first);
    const OptionWord saved = g_date_format_options;
    g_date_format_options = date::kShowShortDate;
    DateValue v;
    CDateDlg dlg(nullptr, 28970, &v);
    show_active(dlg);
    QLineEdit* day = dlg.field(0, DateField::kDay);
    QLineEdit* month = dlg.field(0, DateField::kMonth);
    QLineEdit* year = dlg.field(0, DateField::kYear);
    QCOMPARE(QApplication::focusWidget(), day);  // the first field of the order
    // Two digits fill the day, so the focus moves on although 45 is no day. The range is checked
    // only on OK.
    QTest::keyClicks(day, "45");
    QCOMPARE(QApplication::focusWidget(), month);  // advanced
    QCOMPARE(day->text(), QString("45"));          // left as typed, never another day
    QTest::keyClicks(month, "7");
    year->setFocus();
    QCOMPARE(month->text(), QString("07"));  // a leading zero on leaving
    QTest::keyClicks(year, "1900");
    {
      // The fake host lives only in this block, around the one OK that is expected to give a
      // message.
      model::FakeHost host;
      dlg.accept();
      QCOMPARE(host.messages.size(), size_t(1));
      QCOMPARE(host.messages[0], uitext::get_text(txt::kDateDayOutOfRange));
      QVERIFY(dlg.isVisible());
      QCOMPARE(QApplication::focusWidget(), day);  // where to put it right
      // A refused OK must not write anything, not even the month and year that were right.
      QVERIFY(v.date.empty());
    }
    // Only the day is corrected. Month 07 and year 1900 are still in their fields, which gives
    // 1900-07-31.
    day->setText("31");
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(text(v.date), std::u16string(u"1900-07-31"));
    locale_info::install(locale_info::english_defaults());
    g_date_format_options = saved;
  }

  // Year first: a full year moves the focus to the month, and the Tab the
  // user presses to get there keeps him in it; the next Tab moves on.
  void date_tab_after_the_advance_stays() {
    const OptionWord saved = g_date_format_options;
    g_date_format_options = date::kShowRaw;  // year, month, day
    DateValue v;
    CDateDlg dlg(nullptr, 28970, &v);
    show_active(dlg);
    QLineEdit* year = dlg.field(0, DateField::kYear);
    QLineEdit* month = dlg.field(0, DateField::kMonth);
    QLineEdit* day = dlg.field(0, DateField::kDay);
    QCOMPARE(QApplication::focusWidget(), year);
    QTest::keyClicks(year, "1820");
    QCOMPARE(QApplication::focusWidget(), month);  // advanced
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), month);  // the Tab was the advance's
    QTest::keyClicks(QApplication::focusWidget(), "3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), day);
    QCOMPARE(month->text(), QString("03"));
    QVERIFY(day->text().isEmpty());
    // In an empty field reached by Tab, Tab moves on as ever.
    QTest::keyClick(day, Qt::Key_Tab);
    // After the day, the last field of the row, Tab goes to the qualifier.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.qualifier_box()));
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The day was left empty, and the stored form keeps the hyphen in front of it: "1820-03-".
    QCOMPARE(text(v.date), std::u16string(u"1820-03-"));
    g_date_format_options = saved;
  }

  // A dual year typed as such stays one and is refused, in either order:
  // after the advance from a full year the "/" goes back to the year, and
  // a year typed last takes it directly. Before, 1750/51 became 1750
  // December, or 1750 without a word.
  void date_dual_year_is_refused() {
    const OptionWord saved = g_date_format_options;
    // The empty picture stands for the raw display with the year first; the other one puts the
    // year last.
    for (const char* picture : {"", "dd.MM.yyyy"}) {
      locale_info::LocaleData data = locale_info::english_defaults();
      if (*picture) data.short_date = picture;
      locale_info::install(data);
      g_date_format_options = *picture ? date::kShowShortDate : date::kShowRaw;
      model::FakeHost host;
      DateValue v;
      // An earlier value in the dialog's target shows that the refused OK leaves it alone.
      v.date = u"1700";
      CDateDlg dlg(nullptr, 28970, &v);
      show_active(dlg);
      QLineEdit* year = dlg.field(0, DateField::kYear);
      QLineEdit* month = dlg.field(0, DateField::kMonth);
      year->clear();
      year->setFocus();
      // Each key goes to whatever field has the focus at that moment, not to the year itself. With
      // the year first, "1750" has already moved the focus to the month when the "/" arrives, and
      // the "/" has to bring it back.
      for (const char c : std::string("1750/51")) QTest::keyClick(QApplication::focusWidget(), c);  // as the user types
      QCOMPARE(year->text(), QString("1750/51"));
      QVERIFY(month->text().isEmpty());
      QCOMPARE(QApplication::focusWidget(), year);
      // Tab takes the focus out of the year, so finding it there after the OK proves that the
      // refusal put it back.
      QTest::keyClick(year, Qt::Key_Tab);
      dlg.accept();
      QCOMPARE(host.messages.size(), size_t(1));
      QCOMPARE(host.messages[0], uitext::get_text(txt::kDateDualYear));
      QVERIFY(dlg.isVisible());
      QCOMPARE(QApplication::focusWidget(), year);
      QCOMPARE(text(v.date), std::u16string(u"1700"));
      // One year, and it goes in.
      year->setText("1751");
      // Month and day are empty, so the bare year is stored, without hyphens.
      dlg.accept();
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(text(v.date), std::u16string(u"1751"));
    }
    locale_info::install(locale_info::english_defaults());
    g_date_format_options = saved;
  }

  // A whole date typed with "/" between its parts goes in, in each order;
  // only digits naming the year after a full year make its "/" a dual
  // year's.
  void date_typed_with_slashes_data() {
    // Qt Test calls this function first and then runs date_typed_with_slashes once for each row,
    // with the columns read there by QFETCH.
    QTest::addColumn<QString>("picture");  // empty: the raw display, year first
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stored");  // empty: refused as a dual year
    QTest::newRow("year first") << ""
                                << "1750/05/12"
                                << "1750-05-12";
    QTest::newRow("month first") << "M/d/yyyy"
                                 << "05/12/1750"
                                 << "1750-05-12";
    QTest::newRow("day first") << "dd.MM.yyyy"
                               << "12/05/1750"
                               << "1750-05-12";
    QTest::newRow("one-digit parts") << "M/d/yyyy"
                                     << "5/9/1750"
                                     << "1750-05-09";
    QTest::newRow("dual, year first") << ""
                                      << "1750/1751"
                                      << "";
    // The first two "/" end the month and the day. The third follows the full year 1750, so the 51
    // after it names a second year and the date is refused.
    QTest::newRow("dual, month first") << "M/d/yyyy"
                                       << "05/12/1750/51"
                                       << "";
  }

  void date_typed_with_slashes() {
    QFETCH(QString, picture);
    QFETCH(QString, keys);
    QFETCH(QString, stored);
    const OptionWord saved = g_date_format_options;
    locale_info::LocaleData data = locale_info::english_defaults();
    // The picture is set only if the row has one; otherwise the English short date stays
    // installed, and the raw display decides the order.
    if (!picture.isEmpty()) data.short_date = picture.toStdString();
    locale_info::install(data);
    g_date_format_options = picture.isEmpty() ? date::kShowRaw : date::kShowShortDate;
    model::FakeHost host;
    DateValue v;
    CDateDlg dlg(nullptr, 28970, &v);
    show_active(dlg);
    for (const QChar c : keys) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());  // as the user types
    dlg.accept();
    // The globals are put back before the comparisons, because a failed QCOMPARE returns at once
    // and would leave the changed settings to the next row.
    locale_info::install(locale_info::english_defaults());
    g_date_format_options = saved;
    if (stored.isEmpty()) {
      QCOMPARE(host.messages.size(), size_t(1));
      QCOMPARE(host.messages[0], uitext::get_text(txt::kDateDualYear));
      QVERIFY(dlg.isVisible());
      QVERIFY(v.date.empty());  // the window is deleted as it stands, with the focus in the year
    } else {
      QVERIFY(host.messages.empty());
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(qtext::qs(v.date), stored);
    }
  }

  // A month without a year cannot be stored. The old value 1800 has to survive both the refused OK
  // and the Cancel after it.
  void date_bad_date_keeps_the_dialog_open() {
    model::FakeHost host;
    DateValue v;
    v.date = wide(u"1800");
    CDateDlg dlg(nullptr, 28970, &v);
    show_active(dlg);
    dlg.qualifier_box()->setCurrentIndex(3);  // before this date
    dlg.field(0, DateField::kYear)->clear();
    dlg.field(0, DateField::kMonth)->setText("05");
    dlg.accept();
    QCOMPARE(host.messages.size(), size_t(1));
    QCOMPARE(host.messages[0], uitext::get_text(28949));
    QVERIFY(dlg.isVisible());
    QCOMPARE(text(v.date), std::u16string(u"1800"));
    dlg.reject();
    QCOMPARE(text(v.date), std::u16string(u"1800"));
  }

  // The stored range fills both rows. Choosing the first qualifier must empty the second row as
  // well as disable it, so that no hidden end date is left behind.
  void date_second_row_follows_the_qualifier() {
    DateValue v;
    v.date = wide(u"1900..1910");
    CDateDlg dlg(nullptr, 28978, &v);
    QVERIFY(dlg.field(1, DateField::kYear)->isEnabled());
    QCOMPARE(dlg.field(1, DateField::kYear)->text(), QString("1910"));
    dlg.qualifier_box()->setCurrentIndex(0);
    QVERIFY(!dlg.field(1, DateField::kYear)->isEnabled());
    QVERIFY(dlg.field(1, DateField::kYear)->text().isEmpty());
  }

  void place_adopts_the_settlement_and_appends_new_ones() {
    // A database of its own, so the settlement added below does not reach the shared one.
    family::Database db;
    load_family(db, R"(<city id="1"><names><name city="Pécs" region="Baranya"/></names></city>)");
    PlaceValue v;
    {
      CPlaceDlg dlg(nullptr, 28846, &v, db);
      show_active(dlg);
      QCOMPARE(dlg.city_box()->count(), 1);
      // Typed in capitals on purpose: the settlement is matched without regard to case, and the
      // field then takes the stored spelling.
      QTest::keyClicks(dlg.city_box(), "PÉCS");
      // Leaving the settlement box is what triggers the match, so the focus has to move before the
      // spelling and the region are compared.
      dlg.country_edit()->setFocus();
      QCOMPARE(dlg.city_box()->currentText(), QString("Pécs"));
      QCOMPARE(dlg.region_edit()->text(), QString("Baranya"));
      dlg.accept();
      QCOMPARE(qtext::qs(v.part_or_empty(PlaceValue::kCity)), QString("Pécs"));
    }
    int count = 0;
    // OK with a known settlement adds none, so the count is still 1.
    QCOMPARE(db.doc.count(0, "Family/cities/city", &count), 0);
    QCOMPARE(count, 1);
    {
      CPlaceDlg dlg(nullptr, 28848, &v, db);
      QVERIFY(dlg.postal_code_edit()->isVisibleTo(&dlg));
      // This name is not in the list, so OK appends it and the count goes from 1 to 2.
      dlg.city_box()->setEditText("Újváros");
      dlg.accept();
    }
    QCOMPARE(db.doc.count(0, "Family/cities/city", &count), 0);
    QCOMPARE(count, 2);
    {
      PlaceValue untouched;
      untouched.set_part(PlaceValue::kNote, u"a\r\nb");
      CPlaceDlg dlg(nullptr, 28847, &untouched, db);
      // This dialog is never shown, so isVisible() would be false for every field. isVisibleTo()
      // tells whether the field would appear if the dialog did.
      QVERIFY(!dlg.postal_code_edit()->isVisibleTo(&dlg));
      QVERIFY(!dlg.first_edit()->isVisibleTo(&dlg));
      dlg.reject();
      CPlaceDlg again(nullptr, 28847, &untouched, db);
      // Qt's text edits hand back "\n" for a line end. OK without an edit must therefore keep the
      // stored "\r\n" instead of writing the field's text.
      again.accept();
      QCOMPARE(qtext::qs(untouched.part_or_empty(PlaceValue::kNote)), QString("a\r\nb"));
    }
  }

  void name_filter_and_full_name() {
    editing::NameParts name{u"", u"", u"John", u"Smith", u"", false};
    CNameDlg dlg(nullptr, &name);
    show_active(dlg);
    QLineEdit* surname = dlg.surname_edit();
    surname->setFocus();
    // The cursor stands inside the word, after "Smi", so a refused ";" that still moved it, say to
    // the end, would be noticed.
    surname->setCursorPosition(3);
    QTest::keyClicks(surname, ";");
    QCOMPARE(surname->text(), QString("Smith"));
    QCOMPARE(surname->cursorPosition(), 3);
    QCOMPARE(dlg.full_edit()->text(), QString("John Smith"));
    dlg.reverse_box()->setChecked(true);
    QCOMPARE(dlg.full_edit()->text(), QString("Smith John"));
    dlg.reject();
    QCOMPARE(name.full, std::u16string(u""));  // nothing before OK
    // The cancelled dialog left the name as it was, so this one opens with the box unchecked again
    // and the order has to be chosen anew.
    CNameDlg ok(nullptr, &name);
    ok.reverse_box()->setChecked(true);
    ok.accept();
    QCOMPARE(name.full, std::u16string(u"Smith John"));
    QVERIFY(name.surname_first);
  }

  void note_comes_back_whole() {
    // The note has 8192 + 2 + 4 = 8198 characters, with a Windows line end in it, so both a cut at
    // 8192 and a converted line end would show.
    std::u16string note(8192, u'n');
    note += u"\r\nmore";
    const std::u16string stored = note;
    CNoteDlg dlg(nullptr, 0, &note);
    QCOMPARE(dlg.windowTitle(), qtext::text(28919));
    dlg.accept();
    QVERIFY(note == stored);
  }

  void source_ref_ok_without_change_is_cancel() {
    SourceRefValue v;
    v.type = "book";
    v.title = u"T";
    CSourceRefDlg dlg(testdb::app(), nullptr, &v);
    QCOMPARE(dlg.type_box()->currentData().toInt(), 20930);
    dlg.accept();
    // OK with nothing changed ends as Rejected, so for the caller Accepted means that the value
    // has really changed.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    CSourceRefDlg changed(testdb::app(), nullptr, &v);
    changed.title_edit()->setText("U");
    changed.accept();
    QCOMPARE(changed.result(), int(QDialog::Accepted));
    QCOMPARE(v.title, std::u16string(u"U"));
    // Only the title was edited; the type, which goes through a list choice on its way back, must
    // come out the same.
    QCOMPARE(v.type, std::string("book"));
  }
};

namespace {

// Shows one dialog with sample values: NAME is date, dualyear, period,
// address, place, settlement, name, note or source; LANGUAGE an index of the table of texts.
int show_one(const QString& name, int language) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The test object's set-up does not run in this mode, so the texts are loaded here before a
  // language can be selected.
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  uitext::select(language);
  // The place and source dialogs below are given this same database, so their lists can offer the
  // two settlements loaded here.
  family::Database& db = testdb::app();
  load_family(db, R"(<city id="1"><names><name city="Pécs" region="Baranya" country="Magyarország"/></names></city>)"
                  R"(<city id="2"><names><name city="Москва" country="Россия"/></names></city>)");
  DateValue date;
  // The period sample has both ends, joined by a minus sign (U+2212); the other has only an end
  // date.
  date.date = wide(name == "period" ? u"1890-05-01\u22121910-12-24" : u"..1900-07-14");
  date.note = wide(u"Parish register, page 12");
  PlaceValue place;
  const char16_t* parts[] = {u"St. Mary's church", u"Main street 12", u"Pécs", u"Baranya", u"7621",
                             u"Magyarország", u"Rebuilt 1890"};
  // The texts stand in the order of the part indexes, and the array needs at least kPartCount
  // entries for this loop.
  for (int i = 0; i < PlaceValue::kPartCount; ++i) place.set_part(i, parts[i]);
  editing::NameParts person{u"", u"Dr.", u"John Henry", u"Smith", u"Jr.", false};
  std::u16string note = u"First line of the note\nSecond line";
  SourceRefValue source;
  source.type = "parishregister";
  source.title = u"Births 1880-1900";
  source.author = u"Parish of St. Mary";
  source.repo_name = u"County archive";
  source.address = place;
  source.media = "microfilm";
  source.date = date;
  std::unique_ptr<QDialog> dlg;
  if (name == "date") dlg = std::make_unique<CDateDlg>(nullptr, 28978, &date);
  QtHost host;  // the messages of OK in message boxes
  if (name == "dualyear") {
    // A dual year typed in: OK (Enter) shows the refusal over the window.
    date = DateValue{};
    // Built as a CDateDlg because field() has to be called on it before it is handed over as a
    // plain QDialog.
    auto refused = std::make_unique<CDateDlg>(nullptr, 28970, &date);
    refused->field(0, DateField::kYear)->setText(QStringLiteral("1750/51"));
    dlg = std::move(refused);
  }
  if (name == "period") dlg = std::make_unique<CDateDlg>(nullptr, 28975, &date);
  if (name == "address") dlg = std::make_unique<CPlaceDlg>(nullptr, 28848, &place, testdb::app());
  if (name == "place") dlg = std::make_unique<CPlaceDlg>(nullptr, 28846, &place, testdb::app());
  if (name == "settlement") dlg = std::make_unique<CPlaceDlg>(nullptr, 28847, &place, testdb::app());
  if (name == "name") dlg = std::make_unique<CNameDlg>(nullptr, &person);
  if (name == "note") dlg = std::make_unique<CNoteDlg>(nullptr, 0, &note);
  if (name == "source") dlg = std::make_unique<CSourceRefDlg>(testdb::app(), nullptr, &source);
  // An unknown NAME gives 2, apart from the 0 for OK and the 1 for a dialog closed in another way.
  if (!dlg) return 2;
  return dlg->exec() == QDialog::Accepted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QString(argv[1]) == "--show") {
    QApplication app(argc, argv);
    // A LANGUAGE that is not a number becomes 0, the first index.
    return show_one(argv[2], QString(argv[3]).toInt());
  }
  QApplication app(argc, argv);
  EditingUiTest test;
  // qExec returns the number of failed tests, so the exit code is 0 only if none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "editing_ui_test.moc"
