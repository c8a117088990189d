/*
 * Lays out a chart of one or two persons, shows it in a modal window, and prints it or saves it as
 * tiles. CPersonTreeView holds the chart, its extents and the photo cache; the dialog around it
 * adds the title, the output and the context menu. BuildChart has to run before there is anything
 * to draw or select: the constructor calls it once, and the menu again after the settings command.
 * Printing and tiles both start from SheetSource, which is empty without a chart. Run records the
 * open window so that a second call finds it.
 */
#include "charts/ui/person_tree_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include "charts/chart_options_form.h"
#include "charts/full_chart_drawing.h"
#include "charts/item_chart_drawing.h"
#include "charts/ui/chart_picture_loader.h"
#include "model/family.h"
#include "model/options.h"
#include "platform/regstore.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "texts/command_ids.h"

namespace {

// The generation limits of the ancestors and descendants charts from the
// settings (0: all).
std::pair<int, int> generation_limits() {
  KeepLastError keep;
  xml settings;
  // A failed read (a result other than zero) or settings without content count as no limits, so
  // the chart shows all generations.
  if (regstore::read_xml(u"Settings", settings, "Settings") || !settings.is_cursor_open(0)) return {0, 0};
  return {chart::stored_limit(settings, "Settings/atree_maxgen"),
          chart::stored_limit(settings, "Settings/dtree_maxgen")};
}

// Given out by reference so that Run can set and clear it. The QPointer also turns null by itself
// when the window is destroyed.
QPointer<CChartPersonTreeDlg>& open_window() {
  static QPointer<CChartPersonTreeDlg> window;
  return window;
}

}  // namespace

// --- The chart ------------------------------------------------------------------

CPersonTreeView::CPersonTreeView(family::Database& db, int kind, int person_a, int person_b, QWidget* parent)
    : ChartView(parent), db_(db), chart_(kind, person_a, person_b),
      // The window stands on the colour of the full chart's genera.
      background_(chart::chart_colors((g_chart_options.value() & ChartOptions::kLight) != 0).component_fill),
      photos_(chartui::photo_cache_capacity(), chartui::box_photo_loader(db)) {
  setObjectName(QStringLiteral("CPersonTreeView"));
  PaintPhotosFrom(photos_);
  // The chart starts from person ids alone; their nodes in the index are looked up here, ahead of
  // the first BuildChart.
  chart_.find_nodes(db_.graph);
}

// The order of steps matters: the extents come from the new layout, the view is widened from them
// for the present window size, and only then can the starting box be centred and selected.
void CPersonTreeView::BuildChart(bool repaint) {
  WaitCursor wait;
  const auto [ancestors, descendants] = generation_limits();
  // A new box size needs room for another number of boxes.
  const chartui::ScreenInfo screen = chartui::screen_info();
  // Replacing the whole selection also drops the old hits, whose box numbers belong to the former
  // layout.
  selection_ = chart::ChartSelection(chart::tree_hit_capacity(screen.width, screen.height, Metrics()));
  const int centre = chart_.build(db_.graph, Metrics(), ancestors, descendants);
  extents_ = chart_.chart_extents();
  // extents_ keeps the bare size of the chart beside the widened view_, so that Resized can widen
  // from the original again and not from an earlier widening.
  view_ = chart::widen_for_centring(extents_, Client(), Metrics());
  CentreOnNode(centre);
  painted_ = scroll_;
  Select(HasChart() ? centre : -1);
  if (repaint) update();
}

// The selection stores the position of a hit, not a box, so it is looked up in the hits that
// drawing collects. The range check covers the time after BuildChart, when the new selection has
// no hits yet.
int CPersonTreeView::SelectedBox() const {
  if (!HasChart()) return -1;
  const int hit = selection_.selected_hit();
  const auto& hits = selection_.hits();
  return hit >= 0 && hit < static_cast<int>(hits.size()) ? hits[static_cast<size_t>(hit)].node : -1;
}

int CPersonTreeView::GetSelectedPersonId() const {
  const int box = SelectedBox();
  // Box 0 is a real box, so none is -1 here, while for a person id none is 0.
  return box >= 0 ? chart_.person_of_box(db_.graph, box) : 0;
}

QString CPersonTreeView::EmptyMessage() const {
  return chart_.boxes().count() == 0 && chart_.empty_message() ? qtext::plain(chart_.empty_message()) : QString();
}

// The graph is asked as well as the boxes, because the boxes are the chart's own and would still
// count after the graph was emptied.
bool CPersonTreeView::HasChart() const {
  return chart_.boxes().count() > 0 && !view_.empty() && db_.graph.node_count() > 0;
}

const ChartMetrics& CPersonTreeView::Metrics() const { return g_chart_metrics; }
uint32_t CPersonTreeView::Options() const { return g_chart_options.value(); }

chart::Point CPersonTreeView::NodePosition(int box) const {
  const ChartItem& b = chart_.boxes()[box];
  return {b.x, b.y};
}

// The graph and the boxes go in as pointers, the other values as copies of this moment. The result
// must therefore be used before the chart is built again, and made anew after scrolling or
// resizing.
chart::ItemChartView CPersonTreeView::ItemView() const {
  chart::ItemChartView v;
  v.graph = &db_.graph;
  v.boxes = &chart_.boxes();
  v.metrics = Metrics();
  v.options = Options();
  v.client = Client();
  v.scroll = scroll_;
  v.view = view_;
  v.background = background_;
  return v;
}

void CPersonTreeView::DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                                const chart::Rect* dirty) {
  chart::draw_item_chart(canvas, ItemView(), target, hits, &photos_, dirty);
}

void CPersonTreeView::OpenNode(int box) {
  update();
  const int person = chart_.person_of_box(db_.graph, box);
  // A box without a person, or a view without an opener, gets no more than the repaint.
  if (person > 0 && opener_) opener_(person);
}

void CPersonTreeView::Resized() {
  view_ = chart::widen_for_centring(extents_, Client(), Metrics());
  // SelectedBox may be -1 here, when no box is selected or no paint has collected the hits;
  // resize_centre chooses the box to centre on.
  CentreOnNode(chart_.resize_centre(SelectedBox()));
  update();
}

void CPersonTreeView::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the message lies on top of the background.
  ChartView::paintEvent(event);
  const QString message = EmptyMessage();
  if (message.isEmpty()) return;
  // Two persons without a relationship: said where the chart would stand.
  QPainter painter(this);
  painter.setPen(QColor(64, 56, 40));
  painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message);
}

void CPersonTreeView::contextMenuEvent(QContextMenuEvent* event) { emit contextMenuRequested(event->globalPos()); }

chartui::ChartSheetSource CPersonTreeView::SheetSource() const {
  return HasChart() ? chartui::item_sheet_source(db_, ItemView()) : chartui::ChartSheetSource{};
}

// --- The window ------------------------------------------------------------------

CChartPersonTreeDlg::CChartPersonTreeDlg(family::Database& db, AppServices* services, QWidget* parent, int kind,
                                         int person_a, int person_b)
    : QDialog(parent), db_(db), services_(services), view_(new CPersonTreeView(db, kind, person_a, person_b, this)) {
  setObjectName(QStringLiteral("CChartPersonTreeDlg"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(660, 455);
  // The layout has not placed the view before the window is shown, yet BuildChart centres by the
  // view's size, so the size is given by hand first.
  view_->resize(size());
  setWindowTitle(qtext::qs(view_->Chart().caption(db_.graph)));
  // A person who is not in the index leaves the window empty.
  view_->BuildChart(false);
  if (services_) view_->SetPersonOpener([services](int person_id) { services->ShowPersonInfo(person_id); });
  connect(view_, &CPersonTreeView::contextMenuRequested, this, &CChartPersonTreeDlg::ShowContextMenu);
}

CChartPersonTreeDlg::~CChartPersonTreeDlg() = default;

CChartPersonTreeDlg* CChartPersonTreeDlg::Current() { return open_window().data(); }

// A call made while a window is open ignores its own kind and persons and just raises that window.
// Otherwise exec blocks here until the new window is closed.
void CChartPersonTreeDlg::Run(family::Database& db, AppServices* services, QWidget* parent, int kind, int person_a,
                              int person_b) {
  if (CChartPersonTreeDlg* open = Current()) {
    open->raise();
    open->activateWindow();
    return;
  }
  CChartPersonTreeDlg dialog(db, services, parent, kind, person_a, person_b);
  open_window() = &dialog;
  if (services) services->SetChartDialog([&dialog] { return dialog.GetSelectedPersonId(); });
  dialog.exec();
  // The callback refers to the local dialog, so it has to be withdrawn before this function
  // returns and the dialog is gone.
  if (services) services->SetChartDialog(nullptr);
  open_window() = nullptr;
}

QString CChartPersonTreeDlg::PrintTitle() const { return qtext::qs(view_->Chart().print_title(db_.graph)); }

void CChartPersonTreeDlg::PrintChart() {
  const chartui::ChartSheetSource source = view_->SheetSource();
  if (!source.draw) return;
  chartui::print_chart_with_dialog(this, source, chartui::print_header(qtext::qs(db_.path), PrintTitle()));
}

int CChartPersonTreeDlg::PrintTo(QPrinter& printer) {
  const chartui::ChartSheetSource source = view_->SheetSource();
  if (!source.draw) return 0;
  return chartui::print_chart(printer, source, chartui::print_header(qtext::qs(db_.path), PrintTitle()),
                              chartui::screen_info().height);
}

bool CChartPersonTreeDlg::SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows,
                                         int* columns) {
  return chartui::save_window_tiles(folder, view_->SheetSource(), tile_width, tile_height, rows, columns);
}

void CChartPersonTreeDlg::ShowContextMenu(QPoint global) {
  AppServices* frame = services_;
  const ChartGraph& g = db_.graph;
  const int selected = view_->GetSelectedPersonId();
  const int a = view_->Chart().node_a();
  // With no box selected, the chart's first person stands in, provided that node_a lies within the
  // graph: with node_a 3 it is the person of node 3, with -1 it is 0 and the entry is greyed.
  const int shown = selected > 0 ? selected : a >= 0 && a < g.node_count() ? g.nodes[a].person_id : 0;
  const bool chart = view_->SheetSource().draw != nullptr;
  // Without a main window this is false for every command, which keeps the entries that would call
  // through frame disabled.
  const auto runs = [frame](int id) { return frame && frame->HasCommand(id); };
  QMenu menu(this);
  const auto add = [this](QMenu* to, int id, bool enabled, std::function<void()> run) {
    QAction* action = to->addAction(icons::command_icon(id), qtext::menu_label(id));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
  };
  // The main window carries out what is not the chart's own.
  menu.setDefaultAction(
      add(&menu, cmd::kViewPerson, frame && shown > 0, [frame, shown] { frame->ShowPersonInfo(shown); }));
  menu.addSeparator();
  QMenu* reports = menu.addMenu(qtext::menu_label(txt::kReportsMenu));
  bool any_report = false;
  for (const int id : {cmd::kPersonSheet, cmd::kFamilyGroupSheet}) {
    const bool enabled = runs(id) && selected > 0;
    any_report = any_report || enabled;
    add(reports, id, enabled, [frame, id] { frame->RunCommand(id); });
  }
  reports->setEnabled(any_report);
  add(&menu, cmd::kPrintChart, chart, [this] { PrintChart(); });
  add(&menu, cmd::kSaveChartAsHtml, chart && runs(cmd::kSaveChartAsHtml),
      [frame] { frame->RunCommand(cmd::kSaveChartAsHtml); });
  menu.addSeparator();
  // The chart is built again as soon as the command returns, whether or not a setting was changed.
  add(&menu, cmd::kSettings, frame != nullptr, [this, frame] {
    frame->RunCommand(cmd::kSettings);
    // New options or generation limits: the chart again.
    BuildChart(true);
  });
  // exec returns after the menu has closed, so the local menu lives as long as its actions can be
  // triggered.
  menu.exec(global);
}
