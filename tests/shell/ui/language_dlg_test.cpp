// The language dialogs offscreen: switching the language relabels the open
// windows, user languages are made, edited and deleted, and language files
// that do not load are listed without harm.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "shell/ui/child_view.h"
#include "shell/ui/language_dlg.h"
#include "shell/ui/language_editor.h"
#include "shell/ui/language_flags.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/settings_dlg.h"
#include "store/xml.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/language_set.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// A built-in text in one column of the table, whatever the current language.
QString builtin(int id, int column) {
  // Linear scan over the built-in table, whose texts are UTF-8. An id that is not there gives a
  // null string, and QCOMPARE takes that as equal to an empty label, so the ids used below must
  // exist in the table.
  for (size_t i = 0; i < g_text_table_count; ++i) {
    if (g_text_table[i].id == id) return QString::fromUtf8(g_text_table[i].text[column]);
  }
  return QString();
}

// Needs a filled menu bar, so call it after OnCreate; first() on an empty list is not allowed.
QString file_menu(CMainFrame& frame) { return frame.menuBar()->actions().first()->text(); }
QString name_header(CMainFrame& frame) {
  return frame.ChildView()->Persons()->model()->headerData(1, Qt::Horizontal).toString();
}

// Runs the action on the modal dialog that the next call opens.
void on_next_modal(std::function<void(QWidget*)> action) {
  // The zero timer fires once an event loop runs, which is inside the modal dialog's own loop. So
  // this must be called before the call that blocks, and the action is captured by value because
  // this function has returned by then. The action has to close the dialog itself, or the blocked
  // call does not return.
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal);
    action(modal);
  });
}

}  // namespace

// The tests share the process-wide uitext state and one temporary home, which init() resets before
// each of them. The four built-in languages hold indexes 0 to 3, with English at 0, and loaded
// user languages follow from 4. Rows of the dialog's list use the same numbers, so row 3 and
// uitext index 3 are the same language. Text 26000 of a language file is the name shown for it.
class LanguageDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // Must come before anything looks up a settings or data path, so that the tests stay inside
    // the temporary home.
    uitest::use_private_home(home_.path());
  }

  // A fresh start in English with empty language folders.
  void init() {
    // Language files left by the previous test would shift the counts and indexes that the next
    // one expects, so both folders are emptied before uitext starts again.
    for (const QString& folder : {user_folder(), share_folder()}) {
      QDir(folder).removeRecursively();
      QVERIFY(QDir().mkpath(folder));
    }
    restart();
  }

  void switchingTheLanguageRelabelsEveryWindow() {
    // The file has just two texts. 27961 is left out on purpose, so the name column can show the
    // fallback to English further down.
    write_language(user_folder() + "/Quorvane-xx.lng", 1100, {{26000, "Mine"}, {27002, "&Mine file"}});
    restart();
    FrameParts parts;
    // The commands are registered in the parts before the frame is built from them; 27016 is run
    // through the frame at the end of this test.
    RegisterLanguageCommands(parts);
    CMainFrame frame(testdb::app(), parts);
    frame.OnCreate();
    CLanguageDlg other_window(&frame);  // open windows of the frame's
    // This dialog and the one before it are built while English is current and are not touched
    // again, so new labels on them can only come from the switch made in another dialog.
    CSettingsDlg settings(&frame);
    QCOMPARE(file_menu(frame), QStringLiteral("&File"));

    CLanguageDlg dialog(&frame);
    // Four built-in languages plus the one file make 5 rows.
    QCOMPARE(dialog.List()->count(), 5);
    QCOMPARE(dialog.List()->currentRow(), 0);
    // Row 0 is built in and can't be edited; the user language in row 4 can be edited and deleted.
    QVERIFY(!dialog.EditButton()->isEnabled());
    dialog.List()->setCurrentRow(3);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(uitext::current_index(), 3);
    QCOMPARE(file_menu(frame), builtin(27002, kRussian));
    QCOMPARE(name_header(frame), builtin(27961, kRussian));
    QCOMPARE(frame.ChildView()->tabText(0), builtin(27950, kRussian));
    QCOMPARE(other_window.windowTitle(), builtin(21500, kRussian));
    QCOMPARE(other_window.NewButton()->text(), builtin(21502, kRussian));
    QCOMPARE(settings.CancelButton()->text(), builtin(27001, kRussian));

    // A user language: its own texts, English where it has none.
    CLanguageDlg again(&frame);
    QCOMPARE(again.List()->currentRow(), 3);
    again.List()->setCurrentRow(4);
    QVERIFY(again.EditButton()->isEnabled() && again.DeleteButton()->isEnabled());
    again.accept();
    QCOMPARE(file_menu(frame), QStringLiteral("&Mine file"));
    // The user file has no 27961, so the header is the English text and not the Russian one shown
    // just before.
    QCOMPARE(name_header(frame), builtin(27961, kEnglish));

    // Choosing the current language again just closes.
    CLanguageDlg same(&frame);
    same.accept();
    QCOMPARE(same.result(), int(QDialog::Accepted));
    QCOMPARE(uitext::current_index(), 4);

    // The menu command opens the dialog.
    frame.UpdateCommands();
    QVERIFY(frame.Commands().action(27016)->isEnabled());
    on_next_modal([](QWidget* modal) {
      auto* chooser = qobject_cast<CLanguageDlg*>(modal);
      QVERIFY(chooser);
      chooser->List()->setCurrentRow(1);
      chooser->accept();
    });
    // Blocks until the callback queued above has accepted the dialog, so the new language can be
    // checked right after it.
    frame.OnCommand(27016);
    QCOMPARE(uitext::current_index(), 1);
    QCOMPARE(file_menu(frame), builtin(27002, kHungarian));
  }

  void deletingTheCurrentLanguageShowsEnglishEverywhere() {
    write_language(user_folder() + "/Quorvane-aa.lng", 1100, {{26000, "First"}});
    write_language(user_folder() + "/Quorvane-bb.lng", 1101, {{26000, "Second"}, {27002, "&Second file"}});
    restart();
    // Index 5 is the second user file, after four built-ins and "First". It is chosen before the
    // frame exists, so the frame starts out with its texts.
    uitext::select(5);
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QCOMPARE(file_menu(frame), QStringLiteral("&Second file"));
    model::FakeHost host;
    // One answer for each of the two OnDelete calls below, taken in this order.
    host.answers = {core::Answer::No, core::Answer::Yes};
    CLanguageDlg dialog(&frame);
    QCOMPARE(dialog.List()->currentRow(), 5);
    dialog.OnDelete();  // No: nothing happens
    QCOMPARE(uitext::count(), 6);
    dialog.OnDelete();
    QCOMPARE(host.messages.size(), size_t(2));
    QCOMPARE(qtext::qs(host.messages.back()),
             QStringLiteral("Are you sure you want to delete the \"Second\" language?"));
    // Six languages less one. The deleted one was current, so the index falls back to 0 and the
    // list selection and the menus follow.
    QCOMPARE(uitext::count(), 5);
    QCOMPARE(uitext::current_index(), 0);
    QVERIFY(!QFile::exists(user_folder() + "/Quorvane-bb.lng"));
    QCOMPARE(dialog.List()->count(), 5);
    QCOMPARE(dialog.List()->currentRow(), 0);
    QCOMPARE(file_menu(frame), QStringLiteral("&File"));
    // Deleting a language before the current one keeps the current one.
    uitext::select(3);
    // Selecting a row does not switch the language: row 4 ("First") is marked while index 3 stays
    // current. The deleted row lies behind the current one, so index 3 still means the same
    // language afterwards.
    dialog.List()->setCurrentRow(4);
    host.answers.push_back(core::Answer::Yes);
    dialog.OnDelete();
    QCOMPARE(uitext::current_index(), 3);
    QCOMPARE(dialog.List()->currentRow(), 3);
    // The selection has moved to row 3, a built-in language, which can't be deleted.
    QVERIFY(!dialog.DeleteButton()->isEnabled());
  }

  void newLanguagesAreOfferedWritten_andLimited() {
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "a" of "ais" would become part of \xA7.
    write_language(user_folder() + "/Quorvane-fr-fr.lng", 1036, {{26000, "Fran\xC3\xA7" "ais"}});
    restart();
    CNewLanguageDlg offer;
    QCOMPARE(offer.List()->currentRow(), 0);
    QStringList names;
    for (int i = 0; i < offer.List()->count(); ++i) names << offer.List()->item(i)->text();
    // Of 133 known languages, the four built-in ones and the French file are left out, which
    // leaves 128.
    QCOMPARE(names.size(), 133 - 5);
    // The French file calls itself by its own name, yet "French - France" is gone from the offer,
    // so taken languages are not matched by their displayed name.
    for (const char* taken : {"English - United States", "Hungarian", "German - Germany", "Russian", "French - France"})
      QVERIFY2(!names.contains(QString::fromUtf8(taken)), taken);
    // Another variant of a taken language is still offered: the exclusion goes by the single
    // entry, not by the main language.
    QVERIFY(names.contains(QStringLiteral("English - United Kingdom")));

    model::FakeHost host;
    CLanguageDlg dialog;
    const langtable::WindowsLanguage italian{"Italian - Italy", "it-it", 1040};
    QVERIFY(dialog.CreateLanguage(italian));
    // Four built-ins, French and now Italian make 6; the new language goes to the end, index 5,
    // and is selected.
    QCOMPARE(uitext::count(), 6);
    QCOMPARE(dialog.List()->currentRow(), 5);
    QCOMPARE(dialog.List()->currentItem()->text(), QStringLiteral("Italian - Italy"));
    // New languages are written to the user folder under their tag; the shared folder is left
    // alone.
    QVERIFY(QFile::exists(user_folder() + "/Quorvane-it-it.lng"));
    QVERIFY(!QFile::exists(share_folder() + "/Quorvane-it-it.lng"));
    QVERIFY(host.messages.empty());

    // An existing file is replaced only when the user says so.
    QFile foreign_file(user_folder() + "/Quorvane-pl.lng");
    QVERIFY(foreign_file.open(QIODevice::WriteOnly));
    // This file appears after restart(), so uitext does not know it and the count stays at 6. Only
    // the check for an existing file can notice it.
    foreign_file.write("someone else's");
    foreign_file.close();
    const langtable::WindowsLanguage polish{"Polish", "pl", 1045};
    host.answers.push_back(core::Answer::No);
    QVERIFY(!dialog.CreateLanguage(polish));
    QCOMPARE(host.messages.size(), size_t(1));
    QVERIFY(qtext::qs(host.messages.back()).contains(QStringLiteral("Quorvane-pl.lng")));
    QCOMPARE(uitext::count(), 6);
    // After No the old bytes must still be there, which shows that the question comes before any
    // writing.
    QCOMPARE(read_file(user_folder() + "/Quorvane-pl.lng"), QByteArray("someone else's"));
    host.answers.push_back(core::Answer::Yes);
    const bool replaced = dialog.CreateLanguage(polish);
    QVERIFY2(replaced, qPrintable(qtext::qs(host.messages.back())));
    QCOMPARE(uitext::count(), 7);
    QCOMPARE(uitext::code(6), 1045);

    // 36 languages: New is off until one is deleted.
    for (int i = 0; uitext::count() < 36; ++i) {
      // A named string, because the language entry holds just a pointer to its characters and they
      // must outlive the call.
      const std::string tag = "t" + std::to_string(i);
      QVERIFY(dialog.CreateLanguage({"Test", tag.c_str(), 2000 + i}));
    }
    QVERIFY(!dialog.NewButton()->isEnabled());
    host.answers.push_back(core::Answer::Yes);
    dialog.OnDelete();
    QCOMPARE(uitext::count(), 35);
    QVERIFY(dialog.NewButton()->isEnabled());
  }

  void filesThatDoNotLoadAreListedAndRefused() {
    // Two kinds of bad file: this one can't be unpacked at all, while the next is a well-formed
    // packed document with the wrong root element.
    write_raw(share_folder() + "/Quorvane-bad.lng", "\x01\x02 damaged");
    {
      xml doc(0);
      QCOMPARE(doc.create(nullptr, "Family"), 0);
      const std::u16string path = qtext::us(user_folder() + "/Quorvane-family.lng");
      QCOMPARE(doc.save_packed(0, path.c_str(), xml::kPackCrypt), 0);
    }
    restart();
    model::FakeHost host;
    CLanguageDlg dialog;
    QCOMPARE(dialog.List()->count(), 6);
    QStringList rows;
    for (int i = 4; i < 6; ++i) rows << dialog.List()->item(i)->text();
    // The two files lie in different folders, so they are sorted here and the test does not depend
    // on which folder is listed first.
    rows.sort();
    QCOMPARE(rows, QStringList({"Quorvane-bad.lng (not loadable)", "Quorvane-family.lng (not loadable)"}));
    for (int row : {4, 5}) {
      dialog.List()->setCurrentRow(row);
      QVERIFY(!dialog.EditButton()->isEnabled() && !dialog.DeleteButton()->isEnabled());
      dialog.accept();
      // Rejected is also the result of a dialog that has not been closed yet, so this shows that
      // accept() did not go through.
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(host.messages.size(), size_t(2));
    QStringList messages = {qtext::qs(host.messages[0]), qtext::qs(host.messages[1])};
    // The messages came in row order, which is not fixed here; the swap puts the damaged file
    // first.
    if (!messages[0].contains("Quorvane-bad.lng")) messages.swapItemsAt(0, 1);
    QVERIFY2(messages[0].contains("Quorvane-bad.lng") && messages[0].contains("damaged"), qPrintable(messages[0]));
    QVERIFY2(messages[1].contains("Quorvane-family.lng") && messages[1].contains("not a language file"),
             qPrintable(messages[1]));
    QCOMPARE(uitext::current_index(), 0);

    // A listed language whose file became a foreign one is refused too.
    write_language(user_folder() + "/Quorvane-xx.lng", 1100, {{26000, "Mine"}});
    restart();
    CLanguageDlg second;
    // The file was good when the list was filled and is replaced only now, so the refusal shows
    // that accept() reads the file again and does not rely on the earlier scan.
    write_raw(user_folder() + "/Quorvane-xx.lng", "<Family/>");
    second.List()->setCurrentRow(4);
    second.accept();
    QCOMPARE(second.result(), int(QDialog::Rejected));
    QCOMPARE(uitext::current_index(), 0);
    // The editor has to refuse before it opens a window: no callback is queued here that would
    // close one.
    QVERIFY(!RunLanguageEditor(&second, 4));
    QVERIFY(qtext::qs(host.messages.back()).contains("not a language file"));
  }

  // Translating in the editor, then Save and Close: the list shows the new
  // name and, the language being current, every window its new texts.
  void editingTheCurrentLanguageRelabelsAtOnce() {
    // The same Windows id as English: differences show in red.
    write_language(user_folder() + "/Quorvane-xx.lng", 1033,
                   {{26000, "Mine"}, {27002, "&Mine file"}, {31337, "not in the reference"}});
    restart();
    uitext::select(4);
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QCOMPARE(file_menu(frame), QStringLiteral("&Mine file"));
    CLanguageDlg dialog(&frame);
    QCOMPARE(dialog.List()->currentRow(), 4);
    // Queued before OnEdit(), which blocks while the editor is open; the checks inside run in the
    // editor's event loop.
    on_next_modal([](QWidget* modal) {
      auto* editor = qobject_cast<CEditLanguageDlg*>(modal);
      QVERIFY(editor);
      QCOMPARE(editor->windowTitle(), QStringLiteral("Edit language (Mine)"));
      QCOMPARE(editor->Reference()->currentText(), QStringLiteral("English"));
      QAbstractItemModel* rows = editor->List()->model();
      QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("English"));
      QCOMPARE(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Mine"));
      QCOMPARE(editor->CurrentListRow(), 0);
      // OK and Save take turns: with nothing typed Save is on and OK off, and a pending change
      // turns that round until it is stored in the list.
      QVERIFY(!editor->OkButton()->isEnabled() && editor->SaveButton()->isEnabled());
      // The search finds the row; Enter twice stores and moves on.
      editor->Search(0)->setText(QStringLiteral("&FILE"));
      QVERIFY(editor->Go(0)->isEnabled());
      // The search text is in capitals and still finds "&File", so case does not count.
      editor->Go(0)->click();
      const int file_row = editor->CurrentListRow();
      QCOMPARE(rows->index(file_row, 0).data().toString(), QStringLiteral("&File"));
      QCOMPARE(editor->EditedText()->toPlainText(), QStringLiteral("&Mine file"));
      editor->EditedText()->setPlainText(QStringLiteral("&Own file"));
      QVERIFY(editor->OkButton()->isEnabled() && !editor->SaveButton()->isEnabled());
      // Setting a text that ends in two line breaks stands for pressing Enter twice. The breaks
      // are cut off, "&Own file" is stored in file_row and the next row becomes current.
      editor->EditedText()->setPlainText(QStringLiteral("&Own file\n\n"));
      QCOMPARE(editor->CurrentListRow(), file_row + 1);
      QCOMPARE(rows->index(file_row, 1).data().toString(), QStringLiteral("&Own file"));
      // Red because the file has English's id 1033 and its text now differs from the reference
      // "&File".
      QCOMPARE(rows->index(file_row, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
      editor->OnSaveAndClose();
    });
    dialog.OnEdit();
    // No select() in between: saving the language that is current is enough to relabel the frame.
    QCOMPARE(file_menu(frame), QStringLiteral("&Own file"));
    QCOMPARE(dialog.List()->item(4)->text(), QStringLiteral("Mine"));
    xml doc(0);
    XmlCursorHandle c = 0;
    const std::u16string path = qtext::us(user_folder() + "/Quorvane-xx.lng");
    // Reads the saved file back from disk, so the check does not depend on what the editor or
    // uitext hold in memory.
    QCOMPARE(doc.load_from_encrypted_file(&c, path.c_str(), "rcstrings"), 0);
    QCOMPARE(doc.find_int(c, "rcstrings/str", "id", 31337), 0);  // kept though the reference lacks it
  }

  void flagsAreDrawnForTheirLanguages() {
    const QImage us = flags::flag_pixmap(21545).toImage();
    QCOMPARE(us.size(), QSize(22, 16));
    // The flag numbers run from 21540 to 21566; the numbers just outside either end give a null
    // pixmap.
    QVERIFY(flags::flag_pixmap(21539).isNull());
    QVERIFY(flags::flag_pixmap(21567).isNull());
    // Hungarian: red over white over green.
    const QImage hu = flags::flag_pixmap(21552).toImage();
    // Samples the middle column of the 22 by 16 picture at heights 2, 8 and 13, one in each
    // stripe. Red and green are tested by range, the white stripe exactly.
    QVERIFY(qRed(hu.pixel(11, 2)) > 150 && qGreen(hu.pixel(11, 2)) < 80);
    QCOMPARE(QColor(hu.pixel(11, 8)), QColor(Qt::white));
    QVERIFY(qGreen(hu.pixel(11, 13)) > qRed(hu.pixel(11, 13)));
    // Every flag differs from every other.
    QSet<QByteArray> seen;
    for (int bitmap = 21540; bitmap <= 21566; ++bitmap) {
      // Brings the images to one pixel format, so that equal pictures give equal bytes and a mere
      // difference in format does not count as a different flag.
      const QImage image = flags::flag_pixmap(bitmap).toImage().convertToFormat(QImage::Format_ARGB32);
      // The byte array makes its own copy, which is needed because the image is gone at the end of
      // the round.
      seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    // 21540 to 21566 are 27 numbers; two equal flags would fall together in the set and make it
    // smaller.
    QCOMPARE(seen.size(), 27);
  }

 private:
  QString user_folder() const { return home_.path() + "/data/Quorvane"; }
  QString share_folder() const { return home_.path() + "/share"; }

  // Acts as a new program start within the same process. The folders and the language source must
  // be set before init(), which loads the files, so a test calls this after writing them. The
  // fixed 1033 makes the start English on any machine.
  void restart() {
    uitext::shutdown();
    uitext::set_language_folders(qtext::us(share_folder()), qtext::us(user_folder()));
    uitext::set_user_language_source([] { return 1033; });
    uitext::init(g_text_table, g_text_table_count);
  }

  static void write_raw(const QString& path, const QByteArray& bytes) {
    // The file is closed when the function returns, so the bytes are on disk before the caller
    // goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  static QByteArray read_file(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as empty, so compare with expected content rather than
    // test for emptiness.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Writes a file in the form the program loads: root "rcstrings" with the Windows id in "icode",
  // then one "str" element per text with its "id". Texts are given as UTF-8.
  static void write_language(const QString& path, int icode, std::initializer_list<std::pair<int, const char*>> texts) {
    xml doc(0);
    QCOMPARE(doc.create(nullptr, "rcstrings"), 0);
    QCOMPARE(doc.set_attr_int(0, "rcstrings/icode", icode), 0);
    for (const auto& [id, text] : texts) {
      // Append comes first, as the two calls after it fill the element just added.
      QCOMPARE(doc.append(0, "rcstrings/str"), 0);
      QCOMPARE(doc.set_attr_int(0, "rcstrings/str/id", id), 0);
      QCOMPARE(doc.set_text(0, "rcstrings/str", text), 0);
    }
    QCOMPARE(doc.save_packed(0, qtext::us(path).c_str(), xml::kPackCompressCrypt), 0);
  }

  // Removes the folder with everything in it when the test object is destroyed.
  QTemporaryDir home_;
};

QTEST_MAIN(LanguageDlgTest)
#include "language_dlg_test.moc"
