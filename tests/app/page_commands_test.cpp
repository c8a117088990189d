// The main window's person commands and tool windows on every page that
// enables them, offscreen over a generated family with the program's upper
// windows: Find steps through the boxes of the full chart and of the chart
// of selected genera, Advanced find, Bookmarks and the Roots of families
// show the chosen person on the chart that is shown, and View person's data
// opens the information window.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/upper_windows.h"
#include "charts/ui/gen_roots_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "model/family.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/synthetic_database.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"

namespace {

const ChartGraph& graph() { return testdb::app().graph; }

// A node whose person has this one box and whose name no other box holds or
// contains: Find for it finds it alone. Only nodes carrying want (0: any)
// and not refuse, of another person than skip; -1 none.
int lone_node(uint32_t want, uint32_t refuse = 0, int skip = 0) {
  const ChartGraph& g = graph();
  for (int i = 0; i < g.node_count(); ++i) {
    const ChartNode& n = g.nodes[static_cast<size_t>(i)];
    if ((want && !(n.flags & want)) || (n.flags & (refuse | ChartNode::kAlias)) || n.person_id == skip ||
        !n.aliases.empty() || n.name.size() < 4)
      continue;
    bool alone = true;
    for (int j = 0; alone && j < g.node_count(); ++j)
      alone = j == i || g.nodes[static_cast<size_t>(j)].name.view().find(n.name.view()) == std::u16string_view::npos;
    if (alone) return i;
  }
  return -1;
}

int person_of(int node) { return graph().nodes[static_cast<size_t>(node)].person_id; }

QString quoted(int node) {
  return QLatin1Char('"') + qtext::qs(graph().nodes[static_cast<size_t>(node)].name.str()) + QLatin1Char('"');
}

void select_node(QWidget* page, int node) {
  if (auto* full = qobject_cast<CFullChartDlg*>(page)) {
    full->SelectNode(node);
  } else {
    qobject_cast<CSelChartDlg*>(page)->SelectNode(node);
  }
}

// The person selected on a chart page once its selection is painted.
int selected_person(QWidget* page) {
  page->repaint();
  return dynamic_cast<CommandPage*>(page)->CurrentPersonId();
}

}  // namespace

class PageCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    const QString db = uitest::make_database(home_.path(), QStringLiteral("family.qvn"), 300);
    QVERIFY(!db.isEmpty());
    host_ = std::make_unique<model::FakeHost>();
    RegisterUpperWindows(parts_, [this]() -> AppServices* { return frame_.get(); });
    frame_ = std::make_unique<CMainFrame>(testdb::app(), parts_);
    frame_->OnCreate();
    frame_->resize(1100, 750);
    frame_->show();
    QVERIFY(frame_->OpenDatabase(db));
    QVERIFY(graph().node_count() > 100);
  }

  void cleanupTestCase() {
    frame_->CloseToolWindows();
    QVERIFY(frame_->CloseDatabase(0));
    frame_.reset();
    family::wait_for_save();
    host_.reset();
  }

  void init() { host_->messages.clear(); }

  // Find and Find next select the box of the match on the full chart, come
  // back to it round the chart and say when nothing matches.
  void findStepsThroughTheFullChart() {
    view()->setCurrentIndex(1);
    QWidget* page = view()->currentWidget();
    const int node = lone_node(0);
    QVERIFY(node >= 0);
    CSearchDlg find(frame_.get(), frame_.get());
    find.What()->setText(quoted(node));
    QCOMPARE(find.FindNext().found, node);
    QCOMPARE(selected_person(page), person_of(node));
    QVERIFY(host_->messages.empty());
    const search::FindResult again = find.FindNext();
    QCOMPARE(again.found, node);
    QCOMPARE(again.message, int(txt::kReachedStart));
    QCOMPARE(selected_person(page), person_of(node));

    find.What()->setText(QStringLiteral("zzzq nobody"));
    QCOMPARE(find.FindNext().found, -1);
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kFindNoMatchFound));
  }

  // On the chart of selected genera Find visits only the persons the chart
  // shows.
  void findStepsThroughTheSelectedGenera() {
    const int root = lone_node(0);
    chartcmd::ShowGenera(*frame_, person_of(root), cmd::kGenus);
    QWidget* page = view()->currentWidget();
    QCOMPARE(view()->currentIndex(), 2);
    const int shown = lone_node(ChartNode::kSelectedGenera, 0, person_of(root));
    // Someone of another genus: on the full chart, not on this one.
    const int elsewhere = lone_node(0, ChartNode::kSelectedGenera);
    QVERIFY(shown >= 0 && elsewhere >= 0);
    CSearchDlg find(frame_.get(), frame_.get());
    find.What()->setText(quoted(shown));
    QCOMPARE(find.FindNext().found, shown);
    QCOMPARE(selected_person(page), person_of(shown));
    QVERIFY(host_->messages.empty());

    find.What()->setText(quoted(elsewhere));
    QCOMPARE(find.FindNext().found, -1);
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kFindNoMatchFound));
    QCOMPARE(selected_person(page), person_of(shown));
  }

  // A double click on an Advanced find result, and Bookmarks' Find, show the
  // person on the chart that is shown; a person the genera chart does not
  // show is told.
  void toolWindowsShowThePersonOnEachChart() {
    const int root = lone_node(0);
    chartcmd::ShowGenera(*frame_, person_of(root), cmd::kGenus);
    const int target = lone_node(ChartNode::kSelectedGenera, 0, person_of(root));
    QVERIFY(target >= 0);
    const int person = person_of(target);
    CAdvSearchDlg adv(frame_.get(), frame_.get());
    adv.show();
    adv.NameEdit()->setText(quoted(target));
    adv.FindPersons();
    QCOMPARE(adv.Grid()->rowCount(), 1);
    for (int page : {1, 2}) {
      view()->setCurrentIndex(page);
      QWidget* chart = view()->currentWidget();
      select_node(chart, root);
      QCOMPARE(selected_person(chart), person_of(root));
      const QRect cell = adv.Grid()->visualRect(adv.Grid()->model()->index(0, 1));
      QTest::mouseDClick(adv.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
      QCOMPARE(selected_person(chart), person);
    }
    adv.close();

    view()->setCurrentIndex(0);
    view()->Persons()->SelectPerson(person);
    CBookmarksDlg marks(frame_.get(), frame_.get());
    marks.Add();
    QCOMPARE(marks.Grid()->rowCount(), 1);
    marks.Grid()->SetCurrentRow(0);
    for (int page : {1, 2}) {
      view()->setCurrentIndex(page);
      QWidget* chart = view()->currentWidget();
      select_node(chart, root);
      QCOMPARE(selected_person(chart), person_of(root));
      marks.FindPerson();
      QCOMPARE(selected_person(chart), person);
    }
    QVERIFY(host_->messages.empty());
    // Someone the genera chart does not show.
    chartcmd::ShowGenera(*frame_, person_of(root), cmd::kGenus);
    const int outside = person_of(lone_node(0, ChartNode::kSelectedGenera));
    view()->setCurrentIndex(0);
    view()->Persons()->SelectPerson(outside);
    marks.Add();
    marks.Grid()->SetCurrentRow(1);
    view()->setCurrentIndex(2);
    marks.FindPerson();
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kFindNoMatchFound));
    marks.Remove();
    marks.Grid()->SetCurrentRow(0);
    marks.Remove();
    marks.reject();
  }

  // A click in the Roots of families selects the root on the genera chart.
  void rootsOfFamiliesSelectOnTheGeneraChart() {
    view()->setCurrentIndex(1);
    auto* full = qobject_cast<CFullChartDlg*>(view()->widget(1));
    full->OpenRootsWindow();
    CGenRootsDlg* roots = full->RootsWindow();
    QVERIFY(roots && roots->Table()->model()->rowCount() > 1);
    const QModelIndex first = roots->Table()->model()->index(0, 0);
    const int person = roots->Table()->model()->data(first, Qt::UserRole).toInt();
    chartcmd::ShowGenera(*frame_, person, cmd::kGenus);
    QWidget* page = view()->currentWidget();
    // Someone else of the genus selected first.
    const int other = lone_node(ChartNode::kSelectedGenera, 0, person);
    QVERIFY(other >= 0);
    select_node(page, other);
    QCOMPARE(selected_person(page), person_of(other));
    QTest::mouseClick(roots->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      roots->Table()->visualRect(first).center());
    QCOMPARE(selected_person(page), person);
    roots->close();
  }

  // View person's data: enabled for the current person of each person page,
  // it opens the information window of that person.
  void viewPersonsDataOpensTheInformationWindow() {
    const int node = lone_node(0);
    const int person = person_of(node);
    for (int page : {0, 1, 2}) {
      if (page == 2) chartcmd::ShowGenera(*frame_, person, cmd::kGenus);
      view()->setCurrentIndex(page);
      if (page == 0) view()->Persons()->SelectPerson(person);
      if (page == 1) select_node(view()->currentWidget(), node);
      if (page > 0) QCOMPARE(selected_person(view()->currentWidget()), person);
      frame_->UpdateCommands();
      QVERIFY2(frame_->Commands().action(cmd::kViewPerson)->isEnabled(), qPrintable(QString::number(page)));
      frame_->OnCommand(cmd::kViewPerson);
      shellwin::RecordWindow* info = frame_->Registry().info_window();
      QVERIFY(info);
      QCOMPARE(info->record_id(), person);
      delete dynamic_cast<QObject*>(info);
      QCOMPARE(frame_->Registry().info_window(), nullptr);
    }
  }

 private:
  CChildView* view() const { return frame_->ChildView(); }
  QTemporaryDir home_;
  FrameParts parts_;
  std::unique_ptr<model::FakeHost> host_;
  std::unique_ptr<CMainFrame> frame_;
};

QTEST_MAIN(PageCommandsTest)
#include "page_commands_test.moc"
