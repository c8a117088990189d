#include "charts/ui/full_chart_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>

#include "charts/chart_selection.h"
#include "charts/full_chart_layout.h"
#include "charts/ui/chart_picture_loader.h"
#include "charts/ui/gen_roots_dlg.h"
#include "model/date_value.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "shell/main_menu.h"
#include "shell/ui/change_notices.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/command_ids.h"

namespace {

CMainFrame* frame_of(QWidget* w) { return qobject_cast<CMainFrame*>(w->window()); }

}  // namespace

CFullChartDlg::CFullChartDlg(family::Database& db, QWidget* parent)
    : ChartView(parent), db_(db), photos_(chartui::photo_cache_capacity(), chartui::box_photo_loader(db)) {
  setObjectName(QStringLiteral("CFullChartDlg"));
  PaintPhotosFrom(photos_);
  // New place and date forms change the boxes' texts: read again once, unless
  // the settings dialog asked for it meanwhile. The relations stay, so the
  // index is not built again.
  auto* notices = new ChangeNotices(this);
  connect(notices, &ChangeNotices::settingsChanged, this, [this] {
    if (refresh_queued_) return;
    refresh_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (refresh_queued_) RefreshDisplay();
        },
        Qt::QueuedConnection);
  });
}

CFullChartDlg::~CFullChartDlg() {
  if (roots_) delete roots_.data();
}

void CFullChartDlg::Register(FrameParts& parts) {
  parts.add_page(kPageIndex, [](CChildView* view) { return new CFullChartDlg(view->Db(), view); });
  const auto page_of = [](CMainFrame& frame) -> CFullChartDlg* {
    return frame.ChildView() ? qobject_cast<CFullChartDlg*>(frame.ChildView()->widget(kPageIndex)) : nullptr;
  };
  // The page answers while it is shown; the genera page answers for its own chart.
  parts.add_command(cmd::kPrintChart, [page_of](CMainFrame& frame) {
    CFullChartDlg* page = page_of(frame);
    if (page && frame.ChildView()->currentWidget() == page) page->PrintChart();
  });
  parts.add_command(cmd::kRootsOfFamilies, [page_of](CMainFrame& frame) {
    if (CFullChartDlg* page = page_of(frame)) page->OpenRootsWindow();
  });
}

// --- The database ---

void CFullChartDlg::Refill() {
  ForgetScrollPosition();
  RebuildChart(false);
}

CChildPage::OpenedWork CFullChartDlg::PrepareOpened() {
  auto prepared = std::make_shared<PreparedLayout>();
  prepared->metrics = g_chart_metrics;
  prepared_ = prepared;
  // The layout changes the index (its alias nodes); the spatial index only
  // reads the laid-out index.
  return {[&db = db_, prepared] {
            ChartGraph& g = db.graph;
            if (g.node_count() > 0) chart::layout_full_chart(g, prepared->metrics);
          },
          [&db = db_, prepared] {
            const ChartGraph& g = db.graph;
            if (g.node_count() == 0) return;
            prepared->index.build(g, prepared->metrics);
            chart::give_back_scratch();
            prepared->done = true;
          }};
}

void CFullChartDlg::StoreState() {
  prepared_.reset();
  texts_read_.reset();
  SaveScrollPosition();
  // The database goes: nothing of it is drawn any more.
  laid_out_ = false;
  index_.clear();
  ForgetHits();
}

bool CFullChartDlg::RebuildPersonIndex() {
  RebuildChart();
  return true;
}

bool CFullChartDlg::RefreshDisplay() {
  refresh_queued_ = false;
  family::Database& db = db_;
  const TextsRead now{db.doc.edits(), g_chart_options.value(), g_place_options.value, g_date_format_options.value};
  if (laid_out_ && db.is_open() && texts_read_ == now && laid_out_metrics_ == g_chart_metrics) return true;
  ReadTextsAgain();
  texts_read_ = now;
  return true;
}

void CFullChartDlg::ReadTextsAgain() {
  family::Database& db = db_;
  // The boxes' texts are read again, which at a million persons takes a
  // fraction of a layout. While the boxes keep their size they keep their
  // places; boxes of another size are laid out again from the same index.
  if (laid_out_ && db.is_open()) {
    WaitCursor wait;
    if (db.graph.refresh_display(db.doc)) {
      if (laid_out_metrics_ != g_chart_metrics) {
        RebuildChart(false);
        return;
      }
      ForgetHits();
      if (roots_) roots_->FillRoots();
      update();
      TellFrame();
      emit chartRebuilt();
      return;
    }
  }
  RebuildChart();
}

std::function<void()> CFullChartDlg::PrepareSettingsChange() {
  family::Database& db = db_;
  // Boxes of another size: the layout and its spatial index read only the
  // relations, so they need not wait for the texts. Nothing is drawn before
  // RefreshDisplay takes them.
  if (!laid_out_ || !db.is_open() || db.graph.node_count() == 0 || laid_out_metrics_ == g_chart_metrics) return {};
  auto prepared = std::make_shared<PreparedLayout>();
  prepared->metrics = g_chart_metrics;
  prepared->memory = chart::remember_view(db.graph, Client(), scroll_, GetSelectedNode());
  prepared_ = prepared;
  return [&db = db_, prepared] {
    chart::lay_out_and_index(db.graph, prepared->metrics, prepared->index);
    prepared->done = true;
  };
}

bool CFullChartDlg::PersonsChanged(const PersonChangeList& list) {
  OnPersonsChanged(list);
  return true;
}

void CFullChartDlg::SaveScrollPosition() {
  family::Database& db = db_;
  if (!db.is_open() || !HasScrollPosition() || !laid_out_) return;
  // Only the view is lost when the document refuses.
  if (chart::save_scroll(db.doc, scroll_)) trace::error("CFullChartDlg", "the chart's scroll position was not kept");
}

void CFullChartDlg::ClearChart() {
  prepared_.reset();
  texts_read_.reset();
  db_.graph.clear();
  laid_out_ = false;
  index_.clear();
  extents_ = {};
  placed_.reset();
  ForgetScrollPosition();
  Select(-1);
  ForgetHits();
  ClearOverview();
  if (roots_) roots_->FillRoots();
  update();
  TellFrame();
  emit chartRebuilt();
}

void CFullChartDlg::RebuildChart(bool build) {
  refresh_queued_ = false;
  family::Database& db = db_;
  ChartGraph& g = db.graph;
  WaitCursor wait;
  const ChartMetrics& m = g_chart_metrics;
  // A layout made beforehand (at the opening, or beside a change of the
  // settings) is taken when it is of this index and these metrics; a graph
  // laid out for others is laid out again.
  const std::shared_ptr<PreparedLayout> prepared = std::move(prepared_);
  const bool take = !build && prepared && prepared->done && prepared->metrics == m;
  // The view before a layout made beforehand, which moved the boxes already.
  const chart::ViewMemory memory = prepared && prepared->memory.remembered ? prepared->memory
                                   : laid_out_ ? chart::remember_view(g, Client(), scroll_, GetSelectedNode())
                                               : chart::ViewMemory{};
  if (roots_) roots_->ForgetRows();
  laid_out_ = false;
  index_.clear();
  if (build) {
    if (!db.is_open() || g.build(db.doc)) g.clear();
  }
  if (g.node_count() > 0) {
    if (take) {
      index_ = std::move(prepared->index);
    } else {
      chart::lay_out_and_index(g, m, index_);
    }
    laid_out_ = true;
    laid_out_metrics_ = m;
    extents_ = chart::page_extents(g, Client(), m);
    placed_.reset();
    if (memory.remembered) {
      const chart::ViewRestore r = chart::restore_view(g, memory);
      if (r.centre >= 0) Place(r.centre);
      Select(r.select);
    } else {
      Select(-1);
      Place(-1);
    }
    UpdateOverview();
    if (roots_) roots_->FillRoots();
  } else {
    g.outline.clear();
    g.separators.clear();
    g.reset_roots(0);
    extents_ = {};
    Select(-1);
    ClearOverview();
  }
  ForgetHits();
  update();
  TellFrame();
  emit chartRebuilt();
}

void CFullChartDlg::OnPersonsChanged(const PersonChangeList& list) {
  family::Database& db = db_;
  if (!db.is_open()) return;
  WaitCursor wait;
  bool whole = !laid_out_ || (list.flags & PersonChangeList::kRelationsChanged) != 0;
  // A person who came or went changes the chart's shape too.
  for (int32_t id : list.ids) {
    if (whole) break;
    XmlCursorHandle c = xml::kNoCursor;
    if (db.graph.id_map.find(id) < 0 ||
        db.doc.open_cursor(&c, 0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) {
      whole = true;
      break;
    }
    db.doc.release_cursor(c);
  }
  if (whole || chart::refresh_changed_persons(db.graph, db.doc, list)) {
    RebuildChart();
    return;
  }
  update();
}

// --- Selection ---

int CFullChartDlg::GetSelectedNode() const {
  if (!laid_out_ || db_.graph.node_count() == 0) return -1;
  return SelectedNode();
}

int CFullChartDlg::GetSelectedPersonId() const {
  const int node = GetSelectedNode();
  return node >= 0 ? db_.graph.nodes[static_cast<size_t>(node)].person_id : 0;
}

uint32_t CFullChartDlg::GetSelectedNodeFlags() const {
  const int node = GetSelectedNode();
  return node >= 0 ? db_.graph.nodes[static_cast<size_t>(node)].flags : 0;
}

int CFullChartDlg::SelectPerson(int person_id) {
  const ChartGraph& g = db_.graph;
  if (!laid_out_ || g.generation_count <= 0) return 0;
  const int node = g.id_map.find(person_id);
  if (node >= 0) {
    CentreOnNode(node);
    Select(node);
  }
  painted_ = scroll_;
  update();
  return 1;
}

bool CFullChartDlg::ShowPerson(int person_id) {
  return SelectPerson(person_id) != 0 && db_.graph.id_map.find(person_id) >= 0;
}

bool CFullChartDlg::FindsNodes(uint32_t* flag) const {
  *flag = 0;
  return true;
}

void CFullChartDlg::SelectNode(int node) {
  if (!laid_out_ || node < 0 || node >= NodeCount()) return;
  CentreOnNode(node);
  Select(node);
  painted_ = scroll_;
  update();
}

void CFullChartDlg::TellFrame() {
  if (CMainFrame* frame = frame_of(this))
    QMetaObject::invokeMethod(frame, &CMainFrame::UpdateCommands, Qt::QueuedConnection);
}

void CFullChartDlg::paintEvent(QPaintEvent* event) {
  ChartView::paintEvent(event);
  // A selection becomes known when its box is drawn.
  const int node = GetSelectedNode();
  if (node != reported_node_) {
    reported_node_ = node;
    TellFrame();
  }
}

// --- What the view draws ---

bool CFullChartDlg::HasChart() const { return laid_out_ && db_.graph.node_count() > 0 && !extents_.view.empty(); }

const ChartMetrics& CFullChartDlg::Metrics() const { return g_chart_metrics; }
uint32_t CFullChartDlg::Options() const { return g_chart_options.value(); }

chart::Point CFullChartDlg::NodePosition(int node) const {
  const ChartNode& n = db_.graph.nodes[static_cast<size_t>(node)];
  return {n.x, n.y};
}

int CFullChartDlg::NodeCount() const { return db_.graph.node_count(); }

void CFullChartDlg::DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                              const chart::Rect* dirty) {
  const chart::FullChartView v{&db_.graph, &index_, Metrics(), Options(), Client(), scroll_, extents_.view};
  chart::draw_full_chart(canvas, v, target, hits, &photos_, scratch_, dirty);
}

chart::Rgb CFullChartDlg::Background() const {
  return chart::chart_colors((Options() & ChartOptions::kLight) != 0).background;
}

void CFullChartDlg::RenderOverview(chart::ChartCanvas& canvas, chart::Size2 size) {
  chart::render_overview(canvas, db_.graph, extents_.view, Metrics(), size);
}

int CFullChartDlg::NextOccurrence(int node) const { return chart::next_occurrence(db_.graph, node); }

void CFullChartDlg::OpenNode(int node) {
  if (node < 0 || node >= NodeCount()) return;
  const int person = db_.graph.nodes[static_cast<size_t>(node)].person_id;
  if (CMainFrame* frame = frame_of(this)) frame->OpenPersonWindow(person);
}

void CFullChartDlg::Place(int centre) {
  if (centre >= 0) {
    CentreOnNode(centre);
  } else {
    scroll_ = chart::initial_scroll(db_.doc, db_.graph, Client(), extents_.view, Metrics());
  }
  placed_ = Placement{scroll_, centre};
}

void CFullChartDlg::Resized() {
  chart::fit_page_extents(extents_, Client(), Metrics());
  if (placed_ && placed_->pos == scroll_) {
    Place(placed_->centre);
  } else {
    placed_.reset();
    if (HasScrollPosition()) SetScrollPosition(scroll_);
  }
  UpdateOverview();
  update();
}

void CFullChartDlg::contextMenuEvent(QContextMenuEvent* event) {
  CMainFrame* frame = frame_of(this);
  if (!frame) return;
  CommandRegistry& commands = frame->Commands();
  QMenu menu(this);
  menu.setToolTipsVisible(true);
  build_menu(&menu, mainmenu::full_chart_popup_menu(), commands);
  uitext::localize_popup_menu(&menu);
  commands.prepare_popup(&menu);
  if (QAction* edit = commands.action(cmd::kEditPerson); edit->isEnabled()) menu.setDefaultAction(edit);
  menu.exec(event->globalPos());
}

// --- Commands, printing, tiles ---

bool CFullChartDlg::OnPageCommand(int id) {
  if (id != cmd::kPrintChart) return false;
  PrintChart();
  return true;
}

chartui::ChartSheetSource CFullChartDlg::SheetSource() const {
  chartui::ChartSheetSource source;
  if (!HasChart()) return source;
  source.view = extents_.view;
  source.metrics = Metrics();
  source.options = Options();
  // Pages and tiles keep pictures of their own: the window's stay as they
  // are. Each drawer has its own pictures and scratch; the graph and the
  // index are only read. Drawers may be made on another thread: what the
  // screen tells is asked here.
  const ChartGraph* graph = &db_.graph;
  const chart::ChartSpatialIndex* index = &index_;
  source.another_drawer = [&db = db_, graph, index, metrics = Metrics(), view = extents_.view,
                           capacity = chartui::photo_cache_capacity()]() -> chartui::SheetDrawer {
    auto photos = std::make_shared<chart::ChartPhotoCache>(capacity, chartui::box_photo_loader(db));
    auto scratch = std::make_shared<chart::DrawScratch>();
    return [graph, index, photos, scratch, metrics, view](chart::ChartCanvas& canvas, const chart::ClientRect& client,
                                                          chart::ScrollPosition pos, const chart::Rect& target,
                                                          uint32_t options) {
      const chart::FullChartView v{graph, index, metrics, options, client, pos, view};
      chart::draw_full_chart(canvas, v, target, nullptr, photos.get(), *scratch);
    };
  };
  source.draw = source.another_drawer();
  return source;
}

void CFullChartDlg::PrintChart() {
  if (!HasChart()) return;
  chartui::print_chart_with_dialog(this, SheetSource(), chartui::print_header(qtext::qs(db_.path), QString()));
}

int CFullChartDlg::PrintTo(QPrinter& printer) {
  if (!HasChart()) return 0;
  return chartui::print_chart(printer, SheetSource(), chartui::print_header(qtext::qs(db_.path), QString()),
                              chartui::screen_info().height);
}

bool CFullChartDlg::SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows,
                                   int* columns) {
  return chartui::save_window_tiles(folder, SheetSource(), tile_width, tile_height, rows, columns);
}

// --- Roots of families ---

void CFullChartDlg::OpenRootsWindow() {
  if (!roots_) {
    roots_ = new CGenRootsDlg(db_, window(), [this](int person_id) {
      // The page that is shown: the list, this chart or the genera chart.
      if (CMainFrame* frame = frame_of(this)) {
        frame->ShowPersonOnActivePage(person_id);
      } else {
        SelectPerson(person_id);
      }
    });
    roots_->setAttribute(Qt::WA_DeleteOnClose);
  }
  roots_->show();
  roots_->raise();
  roots_->activateWindow();
}

CGenRootsDlg* CFullChartDlg::RootsWindow() const { return roots_.data(); }
