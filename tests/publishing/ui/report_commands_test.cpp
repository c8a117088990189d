// The report commands of the main window offscreen: Person Sheet and Family
// Group Sheet of the person selected in the persons list, in the report
// window under the command's name; enabled only where the rules allow.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "model/family.h"
#include "publishing/ui/report_commands.h"
#include "publishing/ui/report_dlg.h"
#include "shell/ui/child_view.h"
#include "shell/ui/html_ctrl.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"
#include "tests/shell/ui/synthetic_database.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"

namespace {

// The display name of a person of the open database.
QString person_name(int id) {
  char16_t name[256] = {};
  const std::string path = xml::format_path("Family/persons/person[id=%d]/names/name[0]", id);
  if (testdb::app().doc.get_text_w(0, path.c_str(), name, 256)) return QString();
  return QString::fromUtf16(name);
}

}  // namespace

class ReportCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    host_ = std::make_unique<QtHost>();
    RegisterReportCommands(parts_);
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
    host_.reset();
  }

  // The chart dialog's selected person comes first, then the page's.
  void sheetPersonTable() {
    commands::CommandState s;
    QCOMPARE(reportui::sheet_person(s), 0);
    s.current_person = 12;
    QCOMPARE(reportui::sheet_person(s), 12);
    s.chart_dialog_open = true;
    QCOMPARE(reportui::sheet_person(s), 12);
    s.chart_dialog_person = 40;
    QCOMPARE(reportui::sheet_person(s), 40);
    s.chart_dialog_open = false;
    QCOMPARE(reportui::sheet_person(s), 12);
  }

  // From the persons list: each command shows the selected person's sheet
  // under its own caption, and Print hands that page to the main window's
  // printing; without a selected person, and on a page without persons,
  // both are disabled.
  void sheetsOfTheSelectedPerson() {
    // The frame's printing hands the page over here.
    QStringList printed;
    FrameParts parts = parts_;
    parts.html_printer = [&](CMainFrame&, const QString& html) { printed << html; };
    CMainFrame frame(testdb::app(), parts);
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("sheets.qvn"), 30)));
    CommandRegistry& c = frame.Commands();
    frame.ChildView()->setCurrentIndex(0);
    CPersonsLargeGridWnd* persons = frame.ChildView()->Persons();
    persons->setCurrentIndex(persons->model()->index(4, 1));
    const int person = persons->GetFocusedRowId();
    QVERIFY(person > 0);
    frame.UpdateCommands();
    QVERIFY(c.action(20243)->isEnabled());
    QVERIFY(c.action(20244)->isEnabled());
    // The settlements page has no current person.
    frame.ChildView()->setCurrentIndex(3);
    frame.UpdateCommands();
    QVERIFY(!c.action(20243)->isEnabled());
    QVERIFY(!c.action(20244)->isEnabled());
    frame.ChildView()->setCurrentIndex(0);
    frame.UpdateCommands();
    QVERIFY(c.action(20243)->isEnabled());
    const QString name = person_name(person);
    QVERIFY(!name.isEmpty());

    struct Case {
      int command;
      QString caption;
    };
    for (const Case& k : {Case{20243, QStringLiteral("Person Sheet")}, Case{20244, QStringLiteral("Family Group Sheet")}}) {
      const QString expected = expected_page(k.command, person);
      if (expected.isEmpty()) QSKIP("the sheets are not generated in this build");
      QString caption, shown;
      printed.clear();
      run_with_report([&](CReportDlg* dialog) {
        caption = dialog->windowTitle();
        QTRY_VERIFY(dialog->Browser()->IsDocumentReady());
        shown = dialog->Browser()->StoredHtml();
        dialog->PrintButton()->click();
        dialog->CloseButton()->click();
      }, [&] { c.action(k.command)->trigger(); });
      QCOMPARE(caption, k.caption);
      QCOMPARE(shown, expected);
      QVERIFY(shown.contains(name.toHtmlEscaped()));
      QCOMPARE(printed, QStringList{expected});
    }
    QVERIFY(frame.CloseDatabase(0));
    frame.UpdateCommands();
    QVERIFY(!c.action(20243)->isEnabled());
  }

  // A person the database does not have gives no window.
  void unknownPersonOpensNoWindow() {
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("unknown.qvn"), 5)));
    bool opened = false;
    run_with_report(
        [&](CReportDlg* dialog) {
          opened = true;
          dialog->reject();
        },
        [&] { reportui::show_sheet(frame.Db(), &frame, 20244, 999999); });
    QVERIFY(!opened);
    QVERIFY(frame.CloseDatabase(0));
  }

 private:
  // Runs the action; the report window it opens is handed to the check.
  void run_with_report(const std::function<void(CReportDlg*)>& check, const std::function<void()>& action) {
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<CReportDlg*>(QApplication::activeModalWidget())) {
        poll.stop();
        check(dialog);
      }
    });
    poll.start();
    action();
    poll.stop();
  }

  // The page the generator makes for the command.
  static QString expected_page(int command, int person) {
    const html::HtmlResult result = reportui::build_sheet(testdb::app(), command, person);
    return result.status == html::HtmlResult::kOk ? QString::fromStdU16String(result.page) : QString();
  }

  QString make_database(const QString& name, int persons) { return uitest::make_database(home_.path(), name, persons); }

  QTemporaryDir home_;
  FrameParts parts_;
  std::unique_ptr<QtHost> host_;
};

QTEST_MAIN(ReportCommandsTest)
#include "report_commands_test.moc"
