// The person tree chart window, the chart of selected genera and its query
// panel, offscreen: boxes found by their chart positions, the mouse sent as
// a user would, the stored queries read back from the Family document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "charts/full_chart_layout.h"
#include "charts/genera_layout.h"
#include "charts/ui/chart_commands.h"
#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "charts/ui/sel_query_wnd.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/select2_person_dlg.h"
#include "model/accessories.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "tests/charts/ui/scroll_check.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/model/family_builder.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"

namespace {

const chartui::ScreenInfo kScreen{1200, 700};

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

using uitest::on_next_modal;

// Three generations in which two cousins married: their child's ancestors
// meet the same grandparents twice. A man without parents, and an
// unrelated couple with a son (a genus of its own).
struct ChartWindows : testing::Test {
  QTemporaryDir home;
  std::unique_ptr<FamilyBuilder> b;
  model::FakeHost host;
  int grandpa = 0, grandma = 0, son = 0, daughter = 0, son_wife = 0, daughter_man = 0;
  int cousin_f = 0, cousin_m = 0, child = 0, loner = 0, other_father = 0, other_son = 0;
  std::unique_ptr<CFullChartDlg> full;

  void SetUp() override {
    uitest::use_private_home(home.path());
    chartui::set_screen_info_for_tests(&kScreen);
    g_chart_options.set(ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
    g_chart_options.set(ChartOptions::kLight, ChartOptions::kBrightnessMask);
    g_chart_options.set(ChartOptions::kFastLines, ChartOptions::kLinesMask);
    b = std::make_unique<FamilyBuilder>();
    grandpa = b->person("Adam Kun", "male");
    grandma = b->person("Eva Kun", "female");
    son = b->person("Bela Kun", "male");
    daughter = b->person("Cili Kun", "female");
    son_wife = b->person("Dora Lux", "female");
    daughter_man = b->person("Ede Moor", "male");
    cousin_f = b->person("Feri Kun", "male");
    cousin_m = b->person("Gizi Moor", "female");
    child = b->person("Hugo Kun", "male");
    loner = b->person("Ivo Nemo", "male");
    other_father = b->person("Jozsef Vas", "male");
    other_son = b->person("Karoly Vas", "male");
    b->couple(grandpa, grandma);
    for (int kid : {son, daughter}) {
      b->parent(kid, grandpa);
      b->parent(kid, grandma);
    }
    b->couple(son, son_wife);
    b->couple(daughter_man, daughter);
    b->parent(cousin_f, son);
    b->parent(cousin_f, son_wife);
    b->parent(cousin_m, daughter_man);
    b->parent(cousin_m, daughter);
    b->couple(cousin_f, cousin_m);
    b->parent(child, cousin_f);
    b->parent(child, cousin_m);
    b->parent(other_son, other_father);
    const char16_t* years[] = {u"1820", u"1822", u"1845", u"1848", u"1847", u"1844",
                               u"1870", u"1872", u"1899", u"1850", u"1830", u"1860"};
    int k = 0;
    for (int p : {grandpa, grandma, son, daughter, son_wife, daughter_man, cousin_f, cousin_m, child, loner,
                  other_father, other_son})
      b->birth(p, years[k++]);
    family::Database& db = testdb::app();
    db.path = (home.path() + "/kun.qvn").toStdU16String();
    db.mmfiles_dir = (home.path() + "/kun.qvn_mmfiles").toStdU16String();
    ASSERT_EQ(person::recompute_all_accessories(db.doc), 0);
    // The person index laid out as the full chart page does it.
    full = std::make_unique<CFullChartDlg>(testdb::app());
    full->resize(800, 600);
    full->RebuildChart();
    ASSERT_GT(graph().generation_count, 0);
  }
  void TearDown() override {
    full.reset();
    EXPECT_EQ(family::wait_for_save(), 0);
    chartui::set_screen_info_for_tests(nullptr);
  }

  const ChartGraph& graph() const { return testdb::app().graph; }
  static chart::Rect screen_box(chartui::ChartView& view, const ChartItem& box) {
    return chart::screen_box(box.x, box.y, view.Client(), view.ScrollPosition(), g_chart_metrics);
  }
  static QPoint centre(const chart::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  int person_of(const ChartItem& box) const { return graph().nodes[static_cast<size_t>(box.node)].person_id; }
};

// --- The person tree chart window ----------------------------------------------------

TEST_F(ChartWindows, AncestorsOfAPersonWithoutParentsIsOneSelectedCentredBox) {
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, cmd::kAncestors, loner);
  dialog.show();
  CPersonTreeView* view = dialog.View();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ivo Nemo - ") + qtext::plain(cmd::kAncestors));
  ASSERT_EQ(view->Chart().boxes().count(), 1);
  view->Grab();
  EXPECT_EQ(view->SelectedBox(), 0);
  EXPECT_EQ(dialog.GetSelectedPersonId(), loner);
  const chart::Rect box = screen_box(*view, view->Chart().boxes()[0]);
  const QPoint middle = centre(box);
  EXPECT_LE(std::abs(middle.x() - view->width() / 2), 1);
  EXPECT_LE(std::abs(middle.y() - view->height() / 2), 1);
  EXPECT_EQ(dialog.PrintTitle(), QStringLiteral("Ivo Nemo :: ") + qtext::plain(cmd::kAncestors));
}

TEST_F(ChartWindows, DragScrollsWithoutSelectingAndAClickSelects) {
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, cmd::kAncestors, child);
  dialog.show();
  dialog.resize(320, 240);
  QApplication::processEvents();
  CPersonTreeView* view = dialog.View();
  view->Grab();
  const int root = view->SelectedBox();
  ASSERT_GE(root, 0);
  EXPECT_EQ(dialog.GetSelectedPersonId(), child);

  // A press, a drag and a release elsewhere: the chart follows the mouse.
  const chart::ScrollPosition before = view->ScrollPosition();
  const QPoint from = centre(screen_box(*view, view->Chart().boxes()[root]));
  send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(view, QEvent::MouseMove, from + QPoint(40, 12), Qt::LeftButton);
  send(view, QEvent::MouseButtonRelease, from + QPoint(40, 12), Qt::NoButton);
  view->Grab();
  EXPECT_EQ(view->ScrollPosition().dx, before.dx + 40);
  EXPECT_EQ(view->ScrollPosition().dy, before.dy + 12);
  EXPECT_EQ(view->SelectedBox(), root);

  // Dragging far beyond the chart stops at the margin.
  send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(view, QEvent::MouseMove, from + QPoint(-5000, 0), Qt::LeftButton);
  send(view, QEvent::MouseButtonRelease, from + QPoint(-5000, 0), Qt::NoButton);
  const chart::ChartExtents all = view->Chart().chart_extents();
  const chart::Rect far_right =
      chart::screen_box(all.greatest_x, 0, view->Client(), view->ScrollPosition(), g_chart_metrics);
  EXPECT_EQ(view->width() - 1 - far_right.right, chart::kChartMargin);

  // A press and a release on one point select the box there.
  view->Grab();
  chart::Hit other;
  for (const chart::Hit& hit : view->Selection().hits())
    if (hit.node != root && other.node < 0) other = hit;
  ASSERT_GE(other.node, 0);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre(other.box));
  view->Grab();
  EXPECT_EQ(view->SelectedBox(), other.node);
}

// Moves of a small window: each way, and several before a paint.
const std::vector<scrollcheck::Move> kSmallWindowMoves{{{{-30, 0}}},
                                                       {{{0, -20}}},
                                                       {{{24, -15}}},
                                                       {{{-12, -6}, {-12, -6}, {-12, -6}}},
                                                       {{{-10, 0}, {-10, -10}, {-5, -5}}, true}};

// The tree windows, without an overview, move their pixels through the
// same view: the chart is whole after every move.
TEST_F(ChartWindows, TreeWindowsMovedLeaveWhatAWholePaintDraws) {
  struct Case {
    int kind, a, b;
  };
  for (const Case& c : {Case{cmd::kAncestors, child, 0}, Case{cmd::kAncestorsAndTheirFamilies, child, 0},
                        Case{cmd::kDescendants, grandpa, 0}, Case{cmd::kRelationship, cousin_f, daughter}}) {
    SCOPED_TRACE(c.kind);
    CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, c.kind, c.a, c.b);
    dialog.resize(260, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    scrollcheck::expect_moves_as_whole_paints(dialog.View(), kSmallWindowMoves);
  }
}

TEST_F(ChartWindows, MarkerDoubleClickFollowsTheRepeatAndElsewhereOpensTheInformation) {
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, cmd::kAncestors, child);
  dialog.show();
  CPersonTreeView* view = dialog.View();
  std::vector<int> opened;
  view->SetPersonOpener([&opened](int id) { opened.push_back(id); });
  const ChartItemArray& boxes = view->Chart().boxes();
  // The grandfather is met on both sides: his second box repeats the first.
  int repeat = -1;
  for (int i = 0; i < boxes.count(); ++i) {
    if ((boxes[i].flags & ChartItem::kRepeat) && person_of(boxes[i]) == grandpa) repeat = i;
  }
  ASSERT_GE(repeat, 0);
  const int first = boxes[repeat].occurrence;
  ASSERT_GE(first, 0);
  EXPECT_EQ(person_of(boxes[first]), grandpa);
  EXPECT_EQ(boxes[first].occurrence, repeat);

  const auto double_click = [&](int box, bool on_marker) {
    view->Grab();
    // The box must be in view to be hit.
    view->CentreOnNode(box);
    view->Grab();
    const chart::Rect r = screen_box(*view, boxes[box]);
    const chart::Rect marker = chart::marker_area(r, g_chart_metrics);
    const QPoint at = on_marker ? QPoint(marker.right - 1, marker.bottom - 1) : QPoint(r.left + 4, r.top + 4);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    view->Grab();
  };
  double_click(repeat, true);
  EXPECT_EQ(view->SelectedBox(), first);
  // Brought into view.
  EXPECT_TRUE(view->rect().contains(centre(screen_box(*view, boxes[first]))));
  double_click(first, true);
  EXPECT_EQ(view->SelectedBox(), repeat);
  EXPECT_TRUE(opened.empty());

  double_click(first, false);
  EXPECT_EQ(view->SelectedBox(), first);
  EXPECT_EQ(opened, std::vector<int>{grandpa});
}

TEST_F(ChartWindows, UnconnectedPersonsGiveAnEmptyChartThatSaysSo) {
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, cmd::kRelationship, loner, child);
  dialog.show();
  CPersonTreeView* view = dialog.View();
  EXPECT_EQ(view->Chart().boxes().count(), 0);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ivo Nemo, Hugo Kun - ") + qtext::plain(cmd::kRelationship));
  EXPECT_EQ(view->EmptyMessage(), qtext::plain(txt::kNoRelationshipFound));
  // Nothing can be hit, printed or cut into tiles.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
  EXPECT_EQ(dialog.GetSelectedPersonId(), 0);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(home.path() + "/empty.pdf");
  EXPECT_EQ(dialog.PrintTo(printer), 0);
  int tw = -1, th = -1, rows = -1, columns = -1;
  EXPECT_TRUE(dialog.SaveChartTiles((home.path() + "/site").toStdString(), &tw, &th, &rows, &columns));
  EXPECT_EQ(rows * columns, 0);

  // Related persons: the same window finds their paths.
  CChartPersonTreeDlg nephew(testdb::app(), nullptr, nullptr, cmd::kRelationship, cousin_f, daughter);
  EXPECT_GT(nephew.View()->Chart().boxes().count(), 4);
  EXPECT_TRUE(nephew.View()->EmptyMessage().isEmpty());
}

TEST_F(ChartWindows, ARebuiltPersonIndexIsFoundAgainById) {
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, cmd::kDescendants, grandpa);
  dialog.show();
  const int before = dialog.View()->Chart().boxes().count();
  ASSERT_GT(before, 3);
  // A new person born first moves every node index.
  const int early = b->person("Aaron Early", "male");
  b->birth(early, u"1700");
  ASSERT_EQ(person::recompute_all_accessories(testdb::app().doc), 0);
  const int node_before = graph().id_map.find(grandpa);
  full->RebuildChart();
  ASSERT_NE(graph().id_map.find(grandpa), node_before);
  dialog.BuildChart(true);
  EXPECT_EQ(dialog.View()->Chart().boxes().count(), before);
  dialog.View()->Grab();
  EXPECT_EQ(dialog.GetSelectedPersonId(), grandpa);
}

// --- The chart of selected genera and its query panel --------------------------------

struct GeneraPage : ChartWindows {
  std::unique_ptr<CSelChartDlg> page;
  void SetUp() override {
    ChartWindows::SetUp();
    if (HasFatalFailure()) return;
    page = std::make_unique<CSelChartDlg>(testdb::app());
    page->FollowFullChart(full.get());
    page->resize(900, 600);
    page->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    page.reset();
    ChartWindows::TearDown();
  }
  CSelQueryWnd* panel() const { return page->QueryWnd(); }
  // Answers the item dialog with a person and a kind.
  void answer_item(int person, int kind) {
    on_next_modal<CSelQueryDlg>([person, kind](CSelQueryDlg* d) {
      d->SetPicker([person](QWidget*, int) { return person; });
      d->SelectButton()->click();
      (kind == chart::kGenusKind ? d->GenusButton() : d->AncestorsButton())->setChecked(true);
      d->OkButton()->click();
    });
  }
  void type_title(const QString& title) {
    panel()->TitleBox()->setEditText(title);
    panel()->OnTitleLeft();
  }
  bool stored(const char* path) { return testdb::app().doc.exists(0, path); }
};

TEST_F(GeneraPage, AddingAGenusShowsAndMarksItsPersonsAndStepsThroughThem) {
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(page->Genera().boxes.count(), 0);
  answer_item(other_son, chart::kGenusKind);
  panel()->OnAdd();
  ASSERT_EQ(page->Query().items().size(), 1u);
  EXPECT_TRUE(page->Query().modified());
  EXPECT_EQ(panel()->Grid()->rowCount(), 1);
  EXPECT_EQ(panel()->Grid()->item(0, 0)->text(), QStringLiteral("Karoly Vas"));
  EXPECT_EQ(panel()->Grid()->item(0, 1)->text(), qtext::plain(chart::kGenusKind));

  // The Vas genus alone: father and son, marked for the export and Find.
  const chart::GeneraChart& genera = page->Genera();
  std::vector<int> shown;
  for (const ChartItem& box : genera.boxes.items()) shown.push_back(person_of(box));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int>{other_father, other_son}));
  std::vector<int> marked;
  for (const ChartNode& n : graph().nodes)
    if (n.flags & ChartNode::kSelectedGenera) marked.push_back(n.person_id);
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, shown);
  page->Grab();
  EXPECT_EQ(page->GetSelectedPersonId(), other_son);

  // Find's walk: from one marked node to the other and round again.
  const int first = page->FirstMarkedNode(), last = page->LastMarkedNode();
  ASSERT_NE(first, last);
  EXPECT_EQ(page->NextMarkedNode(first), last);
  EXPECT_EQ(page->NextMarkedNode(last), first);
  EXPECT_EQ(page->PrevMarkedNode(first), last);
  for (int node : {first, last}) {
    page->SelectNode(node);
    page->Grab();
    EXPECT_EQ(page->GetSelectedNode(), node);
  }

  // A second genus with the ancestors' genera of the cousins' child: his
  // whole family joins the chart.
  answer_item(child, chart::kAncestorsGeneraKind);
  panel()->OnAdd();
  EXPECT_GT(page->Genera().boxes.count(), 6);
  EXPECT_GE(page->Genera().genera.size(), 2u);
}

TEST_F(GeneraPage, LeavingThePageAndComingBackRestoresTheView) {
  page->NewQuery(u"");
  page->SetSingleItem(child, chart::kGenusKind);
  page->RebuildChart();
  page->Grab();
  const int count = page->Genera().boxes.count();
  ASSERT_GT(count, 1);
  // Select someone other than the first item's person, then leave.
  const ChartItemArray& boxes = page->Genera().boxes;
  const chart::Hit* target = nullptr;
  for (const chart::Hit& hit : page->Selection().hits()) {
    const ChartItem& box = boxes[hit.node];
    if (person_of(box) != child && !(box.flags & (ChartItem::kRepeat | ChartItem::kPartner))) target = &hit;
  }
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, centre(target->box));
  page->Grab();
  const int selected = page->GetSelectedPersonId();
  ASSERT_GT(selected, 0);
  ASSERT_NE(selected, child);
  page->hide();
  EXPECT_EQ(page->Genera().boxes.count(), 0);
  EXPECT_EQ(page->QueryWnd(), nullptr);
  page->show();
  page->Grab();
  EXPECT_EQ(page->Genera().boxes.count(), count);
  EXPECT_EQ(page->GetSelectedPersonId(), selected);
}

// The genera page moves its pixels with its overview standing still.
TEST_F(GeneraPage, MovedLeavesWhatAWholePaintDraws) {
  // The Kun genus grown wide and high: the chart needs an overview.
  for (int i = 0, parent = child; i < 8; ++i) {
    const int kid = b->person(("Lajos Kun" + std::to_string(i)).c_str(), "male");
    b->parent(kid, parent);
    parent = kid;
  }
  for (int i = 0; i < 10; ++i) {
    const int kid = b->person(("Mari Kun" + std::to_string(i)).c_str(), "female");
    b->parent(kid, grandpa);
    b->parent(kid, grandma);
  }
  ASSERT_EQ(person::recompute_all_accessories(testdb::app().doc), 0);
  full->RebuildChart();
  page->NewQuery(u"");
  page->SetSingleItem(child, chart::kGenusKind);
  page->RebuildChart();
  page->resize(480, 360);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  ASSERT_TRUE(page->OverviewLayout().shown());
  const chart::Rect panel = page->OverviewLayout().panel;
  std::vector<scrollcheck::Move> moves = kSmallWindowMoves;
  // The panel's picture moved wholly beside it.
  moves.push_back({{{-(panel.right - panel.left + 8), 0}}});
  scrollcheck::expect_moves_as_whole_paints(page.get(), moves);
}

TEST_F(GeneraPage, ATitleTypedForThePersonsPickedKeepsThemAndSavesThem) {
  answer_item(child, chart::kGenusKind);
  panel()->OnAdd();
  answer_item(other_son, chart::kAncestorsGeneraKind);
  panel()->OnAdd();
  const std::vector<chart::QueryItem> picked{{child, chart::kGenusKind}, {other_son, chart::kAncestorsGeneraKind}};
  ASSERT_EQ(page->Query().items(), picked);
  // Save is there as soon as a title is typed ...
  QLineEdit* field = panel()->TitleBox()->lineEdit();
  EXPECT_FALSE(panel()->SaveButton()->isEnabled());
  QTest::keyClicks(field, QStringLiteral("Kun line"));
  EXPECT_TRUE(panel()->SaveButton()->isEnabled());
  // ... and Enter names the query without dropping its persons.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(page->Query().title(), u"Kun line");
  EXPECT_EQ(page->Query().items(), picked);
  EXPECT_EQ(panel()->Grid()->rowCount(), 2);
  ASSERT_TRUE(panel()->SaveButton()->isEnabled());
  panel()->SaveButton()->click();
  std::vector<chart::QueryItem> items;
  ASSERT_TRUE(chart::read_stored_query(testdb::app().doc, u"Kun line", &items));
  EXPECT_EQ(items, picked);
}

TEST_F(GeneraPage, QueriesAreSavedLoadedAndDeleted) {
  int asked = 0;
  page->SetSaveQuestion([&asked] { return ++asked, true; });
  // A title typed in: a new, empty query of that title.
  type_title(QStringLiteral("Kun family"));
  EXPECT_EQ(page->Query().title(), u"Kun family");
  EXPECT_FALSE(panel()->SaveButton()->isEnabled());
  answer_item(child, chart::kGenusKind);
  panel()->OnAdd();
  answer_item(grandpa, chart::kAncestorsGeneraKind);
  panel()->OnAdd();
  ASSERT_TRUE(panel()->SaveButton()->isEnabled());
  panel()->SaveButton()->click();
  EXPECT_FALSE(panel()->SaveButton()->isEnabled());
  EXPECT_EQ(family::wait_for_save(), 0);
  std::vector<chart::QueryItem> items;
  ASSERT_TRUE(chart::read_stored_query(testdb::app().doc, u"Kun family", &items));
  EXPECT_EQ(items, (std::vector<chart::QueryItem>{{child, chart::kGenusKind}, {grandpa, chart::kAncestorsGeneraKind}}));

  // Another title starts an empty query; the saved one is in the list and
  // comes back when its title is chosen.
  type_title(QStringLiteral("Vas"));
  EXPECT_TRUE(page->Query().items().empty());
  EXPECT_GE(panel()->TitleBox()->findText(QStringLiteral("Kun family")), 0);
  type_title(QStringLiteral("Kun family"));
  EXPECT_EQ(page->Query().items(), items);
  EXPECT_FALSE(page->Query().modified());
  EXPECT_EQ(panel()->Grid()->rowCount(), 2);
  EXPECT_EQ(asked, 0);

  // Removing every item and leaving for another query deletes the stored
  // one, without a question.
  for (int k = 0; k < 2; ++k) {
    panel()->Grid()->setCurrentCell(0, 0);
    ASSERT_TRUE(panel()->RemoveButton()->isEnabled());
    panel()->RemoveButton()->click();
  }
  EXPECT_TRUE(page->Query().modified());
  type_title(QStringLiteral("Vas"));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(stored("Family/queries"));
}

TEST_F(GeneraPage, ItemDialogAndTheTwelfthItem) {
  // A person already in the query gets no second row; the genus kind
  // narrows his item.
  page->NewQuery(u"Many");
  answer_item(child, chart::kAncestorsGeneraKind);
  panel()->OnAdd();
  answer_item(child, chart::kGenusKind);
  panel()->OnAdd();
  EXPECT_EQ(page->Query().items(), (std::vector<chart::QueryItem>{{child, chart::kGenusKind}}));
  // Editing a row to a person of another row removes the edited row.
  answer_item(loner, chart::kGenusKind);
  panel()->OnAdd();
  panel()->Grid()->setCurrentCell(1, 0);
  answer_item(child, chart::kGenusKind);
  panel()->OnEdit();
  EXPECT_EQ(page->Query().items().size(), 1u);

  // Twelve items: Add is disabled and does nothing.
  const int ids[] = {grandpa,  grandma,  son,   daughter,     son_wife, daughter_man,
                     cousin_f, cousin_m, loner, other_father, other_son};
  for (int id : ids) {
    answer_item(id, chart::kGenusKind);
    panel()->OnAdd();
  }
  ASSERT_EQ(page->Query().items().size(), 12u);
  EXPECT_FALSE(panel()->AddButton()->isEnabled());
  panel()->OnAdd();  // no dialog comes up
  EXPECT_EQ(page->Query().items().size(), 12u);

  // A query naming a person who is gone keeps its row, with no name.
  page->SetSingleItem(987654, chart::kGenusKind);
  page->RebuildChart();
  EXPECT_EQ(page->Genera().boxes.count(), 0);
  EXPECT_EQ(panel()->Grid()->rowCount(), 1);
  EXPECT_TRUE(panel()->Grid()->item(0, 0)->text().isEmpty());
  QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(450, 300));
  EXPECT_EQ(page->GetSelectedPersonId(), 0);
}

// --- The person window's chart commands ------------------------------------------------

// In the program's main window: each chart command of a person window shows
// the chart of that window's person, not of the main window's current one.
TEST(PersonWindowCharts, EachChartCommandShowsTheWindowsPerson) {
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  chartui::set_screen_info_for_tests(&kScreen);
  model::FakeHost host;
  FrameParts parts;
  RegisterPersonWindow(parts);
  CFullChartDlg::Register(parts);
  RegisterChartWindows(parts);
  auto frame = std::make_unique<CMainFrame>(testdb::app(), parts);
  frame->OnCreate();
  ASSERT_TRUE(frametest::open_family(*frame, home.path() + QStringLiteral("/family.qvn")));
  // The chart was laid out once, while the opened database was prepared.
  ChartGraph fresh;
  ASSERT_EQ(fresh.build(testdb::app().doc), 0);
  chart::layout_full_chart(fresh, g_chart_metrics);
  const ChartGraph& shown = testdb::app().graph;
  ASSERT_EQ(shown.node_count(), fresh.node_count());
  int moved = 0;
  for (int i = 0; i < fresh.node_count(); ++i)
    moved += shown.nodes[i].x != fresh.nodes[i].x || shown.nodes[i].y != fresh.nodes[i].y;
  EXPECT_EQ(moved, 0);
  auto* full = qobject_cast<CFullChartDlg*>(frame->ChildView()->widget(CFullChartDlg::kPageIndex));
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->Extents().view.empty());

  const std::vector<int> ids = frametest::persons();
  ASSERT_GT(ids.size(), 20u);
  const int person = ids[17];
  frametest::focus(*frame, ids[3]);
  auto* w = dynamic_cast<CPersonDataDlg*>(frame->OpenPersonWindow(person));
  ASSERT_TRUE(w);
  w->UpdateCommands();

  for (const int kind : {cmd::kAncestors, cmd::kAncestorsAndTheirFamilies, cmd::kDescendants}) {
    ASSERT_TRUE(w->Action(kind)->isEnabled()) << kind;
    int shown_kind = 0, shown_person = 0;
    on_next_modal<CChartPersonTreeDlg>([&](CChartPersonTreeDlg* d) {
      shown_kind = d->View()->Chart().kind();
      shown_person = d->View()->Chart().person_a();
      d->reject();
    });
    w->Action(kind)->trigger();
    EXPECT_EQ(shown_kind, kind);
    EXPECT_EQ(shown_person, person) << kind;
  }

  ASSERT_TRUE(w->Action(cmd::kRelationship)->isEnabled());
  int first = 0;
  on_next_modal<CSelect2PersonDlg>([&](CSelect2PersonDlg* d) {
    first = d->FirstPersonId();
    d->reject();
  });
  w->Action(cmd::kRelationship)->trigger();
  EXPECT_EQ(first, person);

  // The genera go to the main window's page, which comes to the front.
  auto* genera = qobject_cast<CSelChartDlg*>(frame->ChildView()->widget(CSelChartDlg::kPageIndex));
  ASSERT_TRUE(genera);
  genera->SetSaveQuestion([] { return false; });
  for (const int kind : {cmd::kGenus, cmd::kAncestorsAndTheirGenera}) {
    ASSERT_TRUE(w->Action(kind)->isEnabled()) << kind;
    w->Action(kind)->trigger();
    EXPECT_EQ(frame->ChildView()->currentWidget(), genera);
    EXPECT_EQ(genera->Query().items(), (std::vector<chart::QueryItem>{{person, kind}}));
  }

  EXPECT_TRUE(w->OnCloseWithoutCheck());
  EXPECT_TRUE(frame->CloseDatabase(0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  frame.reset();
  EXPECT_EQ(family::wait_for_save(), 0);
  chartui::set_screen_info_for_tests(nullptr);
}

// Changes in the settings dialog: boxes of another size are laid out again
// from the index the chart has, and new place forms only read the boxes'
// texts again (a mark left on a node survives both; a build would drop it),
// nothing more follows once the event loop turns, and the chart shows what
// a fresh build laid out with the new settings shows.
TEST(FullChartSettings, ChangesKeepTheIndexTheChartHas) {
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  chartui::set_screen_info_for_tests(&kScreen);
  model::FakeHost host;
  FrameParts parts;
  CFullChartDlg::Register(parts);
  const uint32_t options = g_chart_options.value(), places = g_place_options.value;
  auto frame = std::make_unique<CMainFrame>(testdb::app(), parts);
  frame->OnCreate();
  ASSERT_TRUE(frametest::open_family(*frame, home.path() + QStringLiteral("/family.qvn")));
  family::Database& db = testdb::app();
  ASSERT_GT(db.graph.node_count(), 20);
  db.graph.nodes[5].flags |= ChartNode::kVisited;
  auto* full = qobject_cast<CFullChartDlg*>(frame->ChildView()->widget(CFullChartDlg::kPageIndex));
  ASSERT_TRUE(full);
  int rebuilt = 0;
  QObject::connect(full, &CFullChartDlg::chartRebuilt, [&rebuilt] { ++rebuilt; });
  struct Change {
    uint32_t box_size;
    uint32_t places;
    bool dates;  // the large boxes show dates
  };
  uint32_t places_before = places;
  for (const Change c :
       {Change{ChartOptions::kLarge, places, true}, Change{ChartOptions::kSmall, places, false},
        Change{ChartOptions::kSmall, places ^ place::kEventRegion, false},
        Change{ChartOptions::kLarge, places ^ place::kEventRegion, true}, Change{ChartOptions::kLarge, places, true}}) {
    SCOPED_TRACE(testing::Message() << "box size " << c.box_size << ", places " << c.places);
    g_chart_options.set(c.box_size, ChartOptions::kBoxSizeMask);
    g_place_options = c.places;
    rebuilt = 0;
    frame->ApplySettingsChange({.charts = true, .display = true, .box_size_only = c.places == places_before});
    places_before = c.places;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rebuilt, 1);
    ChartGraph fresh;
    ASSERT_EQ(fresh.build(db.doc), 0);
    chart::layout_full_chart(fresh, g_chart_metrics);
    const ChartGraph& shown = db.graph;
    ASSERT_EQ(shown.node_count(), fresh.node_count());
    int differ = 0, dates = 0;
    for (int i = 0; i < fresh.node_count(); ++i) {
      const ChartNode &a = shown.nodes[i], &b = fresh.nodes[i];
      differ += a.x != b.x || a.y != b.y || a.details() != b.details() || a.life_span != b.life_span ||
                a.partners != b.partners || a.children != b.children || a.mother != b.mother;
      dates += !a.details().empty() && !a.details()[ChartNode::kBornDate].empty();
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(dates > 0, c.dates);
    EXPECT_TRUE(shown.nodes[5].flags & ChartNode::kVisited);
  }
  g_chart_options.set(options, 0xFFFFFFFF);
  g_place_options = places;
  EXPECT_TRUE(frame->CloseDatabase(0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  frame.reset();
  EXPECT_EQ(family::wait_for_save(), 0);
  chartui::set_screen_info_for_tests(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
