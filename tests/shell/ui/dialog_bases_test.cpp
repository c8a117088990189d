// The dialog bases offscreen: tab pages left and entered in order, OK from
// any page, the information button and its pop-up, the multi-line tip.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "shell/ui/qt_text.h"
#include "shell/ui/tab_dialog.h"
#include "shell/ui/tool_tip2.h"
#include "tests/shell/ui/ui_test_env.h"

namespace {

class RecordingPage : public CTabPage {
 public:
  RecordingPage(const QString& name, QStringList* log, CTabDlg* parent)
      : CTabPage(0, parent), name_(name), log_(log), edit(new QLineEdit(this)) {
    (new QVBoxLayout(this))->addWidget(edit);
  }
  void OnPageLeave() override { *log_ << "leave " + name_; }
  bool OnPageEnter() override {
    *log_ << "enter " + name_;
    return true;
  }

 private:
  QString name_;
  QStringList* log_;

 public:
  QLineEdit* edit;
};

class ApplyingDialog : public CTabDlg {
 public:
  explicit ApplyingDialog(QStringList* log) : log_(log) {}
  bool allow = true;

 protected:
  bool Apply() override {
    *log_ << "apply";
    return allow;
  }

 private:
  QStringList* log_;
};

}  // namespace

class DialogBasesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
  }

  void pagesAreLeftBeforeTheNextIsEntered() {
    QStringList log;
    ApplyingDialog dialog(&log);
    auto* first = new RecordingPage("first", &log, &dialog);
    auto* second = new RecordingPage("second", &log, &dialog);
    dialog.AddPage(first, 27651);
    dialog.AddPage(second, 27653);
    QCOMPARE(dialog.Tabs()->tabText(0), QStringLiteral("Toolbars"));
    QCOMPARE(dialog.OkButton()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
    dialog.Tabs()->setCurrentIndex(1);
    dialog.Tabs()->setCurrentIndex(0);
    QCOMPARE(log, (QStringList{"enter first", "leave first", "enter second", "leave second", "enter first"}));

    // Apply refusing keeps the dialog open; the page was left all the same.
    log.clear();
    dialog.allow = false;
    dialog.accept();
    QCOMPARE(log, (QStringList{"leave first", "apply"}));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Enter in an edit of a page is OK of the dialog.
    log.clear();
    dialog.allow = true;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    first->edit->setFocus();
    QTest::keyClick(first->edit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(log, (QStringList{"leave first", "apply"}));
  }

  void informationButtonFollowsTheHelpText() {
    CDialogWithInfoButton with_help(27701, nullptr, 27707);
    QVERIFY(!with_help.InfoButton()->isHidden());
    with_help.ShowInfo();
    CInfoShower* shower = with_help.InfoShower();
    QVERIFY(shower);
    QCOMPARE(shower->windowTitle(), QStringLiteral("Info - Choose program"));
    QCOMPARE(shower->TextBox()->toPlainText(), qtext::text(27707));
    QVERIFY(shower->TextBox()->isReadOnly());
    with_help.ShowInfo();  // the open pop-up comes up, no second one
    QCOMPARE(with_help.InfoShower(), shower);

    // After a change to a language, the pop-up shows its text.
    uitext::select(1);
    with_help.UpdateInfoButton();
    QCOMPARE(shower->TextBox()->toPlainText(), qtext::text(27707));
    QVERIFY(shower->windowTitle().startsWith(qtext::text(20141)));
    uitext::select(0);

    CDialogWithInfoButton without(27701, nullptr, 99999);
    QVERIFY(without.InfoButton()->isHidden());
  }

  void multiLineTip() {
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CToolTip2 tip;
    tip.Create(&owner);
    QVERIFY(!tip.Show(QPoint(10, 10)));  // no text
    QString text;
    for (int i = 0; i < 25; ++i) text += QStringLiteral("line %1\n").arg(i);
    tip.SetText(text);
    QVERIFY(tip.Show(QPoint(10, 10)));
    QCOMPARE(tip.Lines().size(), 20);
    const QRect shown = tip.geometry();
    QVERIFY(!tip.Show(QPoint(50, 50)));  // already shown: nothing changes
    QCOMPARE(tip.geometry(), shown);
    // Inside the screen, one pixel right of and below the anchor.
    const QRect screen = owner.screen()->geometry();
    QVERIFY(screen.contains(shown));
    QCOMPARE(shown.topLeft(), owner.mapToGlobal(QPoint(10, 10)) + QPoint(1, 1));
    tip.Hide();
    QVERIFY(!tip.IsShown());
    // Near the right edge it is moved left to fit.
    tip.SetText(QStringLiteral("a rather long single line of text for the tip"));
    QVERIFY(tip.Show(owner.mapFromGlobal(QPoint(screen.right() - 5, screen.top() + 40))));
    QVERIFY(screen.contains(tip.geometry()));
  }

 private:
  QTemporaryDir home_;
};

QTEST_MAIN(DialogBasesTest)
#include "dialog_bases_test.moc"
