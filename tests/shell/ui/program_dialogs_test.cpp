// The choose-program dialog and the clipboard viewer, offscreen.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "model/family.h"
#include "platform/regstore.h"
#include "shell/ui/choose_program_dlg.h"
#include "shell/ui/clipboard_viewer.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/small_controls.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"

namespace {

// Checks which programs the choose-program dialog lists, returns and stores, and that the
// clipboard viewer follows the clipboard. The program test replaces two static hooks of the
// dialog, so neither the desktop's settings nor a file chooser has a say, and it reads the result
// back through a separate CommandsDocument. The viewer test sets the application's clipboard and
// waits for the list to catch up. Both compare lists through the helper below, which takes the
// first column of the top-level items.
QStringList rows(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
  return out;
}

}  // namespace

class ProgramDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { uitest::use_private_home(home_.path()); }

  void chooseProgram() {
    // Only .txt gets a program, so the dialog generates exactly one entry, listed as edit-it.
    CGetViewCommandDlg::open_command() = [](const char16_t* extension) {
      return std::u16string(extension) == u".txt" ? std::u16string(u"/usr/bin/edit-it \"%s\"") : std::u16string();
    };
    QString next = QStringLiteral("/opt/My Tools/viewer.bin");
    CGetViewCommandDlg::program_chooser() = [&next](QWidget*) { return next; };
    {
      CGetViewCommandDlg dialog;
      auto* list = dialog.findChild<CKeepSelListCtrl*>();
      QVERIFY(list);
      QCOMPARE(rows(list), QStringList{QStringLiteral("edit-it")});
      // The first program is selected and chosen.
      QCOMPARE(dialog.CommandLine(), std::u16string(u"/usr/bin/edit-it \"%s\""));
      dialog.OnAdd();
      dialog.OnAdd();  // the same program again
      // Adding the same program twice leaves one row, and its name drops the folder and the
      // extension.
      QCOMPARE(rows(list), (QStringList{QStringLiteral("edit-it"), QStringLiteral("viewer")}));
      list->setCurrentItem(list->topLevelItem(1));
      QCOMPARE(dialog.CommandLine(), std::u16string(u"\"/opt/My Tools/viewer.bin\" \"%s\""));
      // Eight units hold seven characters and the terminator, so the line is cut after the M.
      char16_t line[8] = {};
      dialog.GetCommandLine(line, std::size(line));
      QCOMPARE(std::u16string(line), std::u16string(u"\"/opt/M"));  // cut to the buffer
      dialog.accept();
    }
    // Only the added program was stored; the generated one comes back.
    progcmd::CommandsDocument stored;
    stored.Load();
    QCOMPARE(stored.Count(), 1);
    CGetViewCommandDlg again;
    auto* list = again.findChild<CKeepSelListCtrl*>();
    // Stored programs come before generated ones, so the order is now the reverse of the first
    // dialog's.
    QCOMPARE(rows(list), (QStringList{QStringLiteral("viewer"), QStringLiteral("edit-it")}));
    // Removing the generated one and cancelling changes nothing stored.
    list->setCurrentItem(list->topLevelItem(1));
    again.OnRemove();
    QCOMPARE(rows(list).size(), 1);
    again.reject();
    // Loaded again from the store, because the earlier copy could not show a change made by the
    // dialog.
    stored.Load();
    QCOMPARE(stored.Count(), 1);
  }

  void clipboardFollowsChanges() {
    XmlCursorHandle root = xml::kNoCursor;
    QCOMPARE(testdb::app().doc.parse(&root,
                                     "<Family version=\"2.5.0\"><persons><person id=\"12\" sex=\"female\"><names>"
                                     "<name>Kovács Anna</name></names></person></persons></Family>"),
             0);
    QClipboard* clipboard = QApplication::clipboard();
    auto* data = new QMimeData;
    data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(12));
    clipboard->setMimeData(data);

    CShowClipboardDlg dialog(testdb::app());
    QTRY_COMPARE(rows(dialog.List()), QStringList{QStringLiteral("Kovács Anna")});
    QVERIFY(!dialog.List()->topLevelItem(0)->icon(0).isNull());

    // A payload of the wrong size, then plain text: nothing fits.
    auto* damaged = new QMimeData;
    // The lengths are passed explicitly because the bytes contain zeros, where a plain C string
    // would end.
    damaged->setData(QLatin1String(clipformat::kPerson), QByteArray("\x0c\x00\x00\x00\x00", 5));
    damaged->setData(QLatin1String(clipformat::kEvent), QByteArray("\x01\x00\x00\x00\xff\xfe\xff\x40", 8));
    clipboard->setMimeData(damaged);
    QTRY_COMPARE(rows(dialog.List()),
                 QStringList{QStringLiteral("No appropriate format is available on the clipboard.")});

    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")),
                    QUrl::fromLocalFile(QStringLiteral("/tmp/Grandpa.story.html")), QUrl(QStringLiteral("https://x.org/"))});
    clipboard->setMimeData(files);
    // Three URLs give two rows: the web address is no local file. The rows also differ from the
    // order in which the URLs were set.
    QTRY_COMPARE(rows(dialog.List()),
                 (QStringList{QStringLiteral("/tmp/Grandpa.story.html"), QStringLiteral("/tmp/a.jpg")}));
    clipboard->clear();
    // The database is shared by the whole process, so the sample person is taken out again.
    testdb::app().doc.clear();
  }

 private:
  // Deletes the folder when the test object goes, which is after the last test function.
  QTemporaryDir home_;
};

QTEST_MAIN(ProgramDialogsTest)
#include "program_dialogs_test.moc"
