/*
 * Keeps the boxes of the genera that a query selects, draws and prints them, and carries out the
 * changes the floating panel asks for. Showing the page runs RebuildChart, which makes the panel
 * if there is none, fills chart_ from the person index and query_, derives extents_ and restores
 * the remembered view; hiding it runs ClearChart, which stores that view and then drops panel and
 * boxes. Changing query_ redraws nothing by itself: the caller follows up with RebuildChart. Two
 * kinds of index meet here, boxes in chart_ and nodes in db_.graph, and chart_.boxes[box].node
 * leads from the first to the second.
 */
#include "charts/ui/sel_chart_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHideEvent>
#include <QMenu>
#include <QPrinter>
#include <QShowEvent>
#include <string>

#include "charts/full_chart_drawing.h"
#include "charts/item_chart_drawing.h"
#include "charts/ui/chart_picture_loader.h"
#include "charts/ui/full_chart_dlg.h"
#include "model/family.h"
#include "model/options.h"
#include "shell/ui/change_notices.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/command_ids.h"

namespace {

// Null when the page's top-level window is not the main frame, so the callers test the result
// before using it.
CMainFrame* frame_of(QWidget* w) { return qobject_cast<CMainFrame*>(w->window()); }

// The page's right-click menu: what the main window does for a person, and
// the chart's own printing.
const std::vector<mainmenu::MenuNode>& genera_popup_menu() {
  using mainmenu::MenuNode;
  const auto item = [](int id) { return MenuNode{id, {}, {}}; };
  // A submenu carries id 0 and a key made of a question mark and the decimal text id: text 57
  // becomes u"?57".
  const auto sub = [](int text_id, std::vector<MenuNode> children) {
    std::u16string key = u"?";
    for (const char c : std::to_string(text_id)) key += static_cast<char16_t>(c);
    return MenuNode{0, std::move(key), std::move(children)};
  };
  // Built at the first call and kept. It holds ids and text keys, no finished texts, so it
  // outlives a change of language; contextMenuEvent localises each menu it builds from it.
  static const std::vector<MenuNode> menu = {
      sub(txt::kNewFamilyMemberMenu, {item(cmd::kNewParents), item(cmd::kNewFather), item(cmd::kNewMother),
                                      item(cmd::kNewSpouse), item(cmd::kNewDaughter), item(cmd::kNewSon)}),
      item(cmd::kEditPerson),
      item(cmd::kViewPerson),
      item(cmd::kDeletePerson),
      MenuNode{},
      item(cmd::kCopy),
      MenuNode{},
      sub(txt::kDiagramsMenu, {item(cmd::kAncestors), item(cmd::kAncestorsAndTheirFamilies), item(cmd::kDescendants)}),
      item(cmd::kRelationship),
      sub(txt::kSelectGenusMenu, {item(cmd::kGenus), item(cmd::kAncestorsAndTheirGenera)}),
      MenuNode{},
      sub(txt::kReportsMenu, {item(cmd::kPersonSheet), item(cmd::kFamilyGroupSheet)}),
      item(cmd::kPrintChart),
      item(cmd::kSaveChartAsHtml),
      MenuNode{},
      item(cmd::kFind),
      MenuNode{},
      item(cmd::kSettings),
  };
  return menu;
}

}  // namespace

CSelChartDlg::CSelChartDlg(family::Database& db, QWidget* parent)
    : ChartView(parent), db_(db), photos_(chartui::photo_cache_capacity(), chartui::box_photo_loader(db)) {
  setObjectName(QStringLiteral("CSelChartDlg"));
  PaintPhotosFrom(photos_);
  // Texts of the boxes changed: a repaint (a change of relations reaches
  // the page through the full chart's new layout).
  auto* notices = new ChangeNotices(this);
  // Many notices in a row give one repaint: the first sets the flag and queues update(), the rest
  // return early until the queued call has cleared the flag. A hidden page needs nothing, since
  // showing it rebuilds the chart.
  connect(notices, &ChangeNotices::personsChanged, this, [this] {
    if (repaint_queued_ || !isVisible()) return;
    repaint_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          repaint_queued_ = false;
          update();
        },
        Qt::QueuedConnection);
  });
}

CSelChartDlg::~CSelChartDlg() {
  // The panel is a child widget that calls back into this page. Left to the base class destructor,
  // it would be deleted only after query_ and the other members were gone.
  if (panel_) delete panel_.data();
}

void CSelChartDlg::FollowFullChart(CFullChartDlg* full) {
  // The new layout makes the node indexes held by the boxes stale. A hidden page only drops its
  // boxes, because showEvent rebuilds them anyway; query_.remembered is left untouched for that.
  connect(full, &CFullChartDlg::chartRebuilt, this, [this] {
    if (isVisible() && db_.is_open()) {
      RebuildChart();
    } else {
      DropBoxes();
    }
  });
}

// --- The database ---

void CSelChartDlg::InitFromFullChart() { query_.mark_saved(query_.title()); }

// New labels alone are not enough: the grid's type column holds translated words, so the rows are
// filled again. This also sets the title field back to the query's own title.
void CSelChartDlg::Relocalise() {
  if (!panel_) return;
  panel_->Relabel();
  panel_->ShowQuery(query_.title(), query_.items());
}

// Touches only what was derived from the query. query_ with its items and remembered view stays,
// so the next RebuildChart can lay the same genera out again.
void CSelChartDlg::DropBoxes() {
  chart_ = {};
  extents_ = {};
  scroll_ = chart::kNoScrollPosition;
  Select(-1);
  ForgetHits();
  ClearOverview();
  update();
  TellFrame();
}

// The steps build on each other: the layout fills chart_.boxes, the extents are computed from the
// boxes, and HasChart() reads both, so it gives the right answer only after extents_ is set.
void CSelChartDlg::RebuildChart() {
  family::Database& db = db_;
  ChartGraph& g = db.graph;
  chart_ = {};
  // Made here and not in the constructor, as ClearChart and CloseQuery delete the panel and the
  // next rebuild has to bring it back.
  if (!panel_) {
    panel_ = new CSelQueryWnd(db_, this, query_.title());
    PositionQueryWnd();
  }
  panel_->ShowQuery(query_.title(), query_.items());
  // A rebuild may run while the page is hidden; its panel must not float over another page then.
  if (isVisible()) panel_->show();
  WaitCursor wait;
  // The layout takes the positions of a laid-out person index.
  if (db.is_open() && g.node_count() > 0 && g.generation_count > 0) {
    chart::layout_genera(g, query_.items(), Metrics(), chart_);
  } else {
    // chart_.boxes is still empty here, so the marking is done for a chart without boxes.
    chart::mark_genera_nodes(g, chart_.boxes);
  }
  extents_ = chart::genera_extents(chart_.boxes, Client(), Metrics());
  const chart::GeneraView view = chart::restore_genera_view(g, chart_.boxes, query_.items(), query_.remembered);
  ForgetHits();
  if (HasChart()) {
    // A view without a centre falls back to box 0, which exists because HasChart() requires at
    // least one box.
    CentreOnNode(view.centre >= 0 ? view.centre : 0);
    UpdateOverview();
  } else {
    scroll_ = chart::kNoScrollPosition;
    ClearOverview();
  }
  painted_ = scroll_;
  Select(HasChart() ? view.select : -1);
  update();
  TellFrame();
}

void CSelChartDlg::ClearChart() {
  query_.remembered = {};
  // Has to come before DropBoxes, which empties the boxes and resets the scroll position and the
  // selection that are read here.
  chart::remember_genera_view(db_.graph, chart_.boxes, Client(), scroll_, SelectedBox(), query_.remembered);
  // The panel's destructor notes where it stood, so the one made by the next rebuild opens at the
  // same place.
  if (panel_) delete panel_.data();
  DropBoxes();
}

void CSelChartDlg::CloseQuery() {
  family::Database& db = db_;
  // The offer comes before clear(), which would take away the very items to be saved. The boxes
  // are not touched here; ClearChart empties those.
  if (db.is_open()) chart::offer_to_save(db, query_, ask_);
  query_.clear();
  if (panel_) delete panel_.data();
}

void CSelChartDlg::NewQuery(std::u16string_view title) {
  family::Database& db = db_;
  if (db.is_open()) {
    // Goes through the offer to save the changed query. Without an open database there is nowhere
    // to save to, so the other branch just starts the new title.
    chart::new_query(db, query_, title, ask_);
  } else {
    query_.start(title);
  }
}

void CSelChartDlg::SetSingleItem(int person_id, int kind) { query_.set_single_item(person_id, kind); }

// --- Selection and the marked persons ---

int CSelChartDlg::SelectedBox() const {
  // The selection is an index into the list of hits, and a hit's node field is a box index on this
  // page. If hit 3 has node 12, the answer is box 12, and GetSelectedNode then reads
  // chart_.boxes[12].node for the place in the person index.
  if (!HasChart()) return -1;
  const int hit = selection_.selected_hit();
  const auto& hits = selection_.hits();
  return hit >= 0 && hit < static_cast<int>(hits.size()) ? hits[static_cast<size_t>(hit)].node : -1;
}

int CSelChartDlg::GetSelectedNode() const {
  const int box = SelectedBox();
  const int node = box >= 0 ? chart_.boxes[box].node : -1;
  // Checked against the graph as it is now, so an index beyond its end counts as no selection
  // instead of being used to read a node.
  return node >= 0 && node < db_.graph.node_count() ? node : -1;
}

uint32_t CSelChartDlg::GetSelectedNodeFlags() const {
  const int node = GetSelectedNode();
  return node >= 0 ? db_.graph.nodes[static_cast<size_t>(node)].flags : 0;
}

int CSelChartDlg::GetSelectedPersonId() const {
  const int node = GetSelectedNode();
  // Person id 0 means nobody, as it does in the item dialog.
  return node >= 0 ? db_.graph.nodes[static_cast<size_t>(node)].person_id : 0;
}

chart::GeneraView CSelChartDlg::SelectView(int node) const {
  return chart::select_person_view(db_.graph, chart_.boxes, node);
}

void CSelChartDlg::ApplySelection(const chart::GeneraView& view) {
  // A view without a centre changes nothing, not even the present selection.
  if (view.centre < 0) return;
  CentreOnNode(view.centre);
  Select(view.select);
  painted_ = scroll_;
  update();
}

bool CSelChartDlg::SelectPerson(int person_id) {
  // Goes from person id to node to box. The result depends on view.select alone: the chart may
  // have scrolled although the person has no box.
  const chart::GeneraView view = SelectView(db_.graph.id_map.find(person_id));
  ApplySelection(view);
  return view.select >= 0;
}

bool CSelChartDlg::ShowPerson(int person_id) { return SelectPerson(person_id); }

bool CSelChartDlg::FindsNodes(uint32_t* flag) const {
  *flag = ChartNode::kSelectedGenera;
  return true;
}

// Takes an index into the person index, not a box; one out of range is ignored.
void CSelChartDlg::SelectNode(int node) {
  if (node < 0 || node >= db_.graph.node_count()) return;
  ApplySelection(SelectView(node));
}

int CSelChartDlg::FirstMarkedNode() const { return chart::first_marked_node(db_.graph); }
int CSelChartDlg::LastMarkedNode() const { return chart::last_marked_node(db_.graph); }
int CSelChartDlg::NextMarkedNode(int from) const { return chart::next_marked_node(db_.graph, from); }
int CSelChartDlg::PrevMarkedNode(int from) const { return chart::prev_marked_node(db_.graph, from); }

void CSelChartDlg::TellFrame() {
  // Queued because this is also called from paintEvent: the frame updates its commands from the
  // event loop, after the running handler has returned.
  if (CMainFrame* frame = frame_of(this))
    QMetaObject::invokeMethod(frame, &CMainFrame::UpdateCommands, Qt::QueuedConnection);
}

// --- The query ---

void CSelChartDlg::SaveQuery(std::u16string_view title) {
  family::Database& db = db_;
  if (!db.is_open()) return;
  if (chart::save_query(db, query_, title)) trace::error("CSelChartDlg", "the query was not stored");
}

void CSelChartDlg::LoadQuery(std::u16string_view title) {
  family::Database& db = db_;
  if (db.is_open()) chart::load_query(db, query_, title, ask_);
}

bool CSelChartDlg::AskItem(int* person_id, int* kind) {
  // The panel is the parent when there is one, so the dialog opens above the floating panel and
  // not behind it.
  CSelQueryDlg dialog(db_, panel_ ? static_cast<QWidget*>(panel_.data()) : this, *person_id, *kind);
  if (dialog.exec() != QDialog::Accepted) return false;
  *person_id = dialog.PersonId();
  *kind = dialog.Kind();
  // OK with nobody chosen gives person 0 and counts as no answer. After a cancel the caller's
  // values are as they were.
  return *person_id > 0;
}

void CSelChartDlg::AddItem() {
  if (!query_.can_add()) return;
  // With 0 and 0 the dialog opens without a name and with the genus kind checked.
  int person = 0, kind = 0;
  if (AskItem(&person, &kind)) query_.add_item(person, kind);
}

void CSelChartDlg::EditItem(int row) {
  const auto& items = query_.items();
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
  // The dialog works on copies, so a cancelled edit leaves the item in the query unchanged.
  int person = items[static_cast<size_t>(row)].person_id, kind = items[static_cast<size_t>(row)].kind;
  if (AskItem(&person, &kind)) query_.edit_item(static_cast<size_t>(row), person, kind);
}

void CSelChartDlg::RemoveItem(int row) {
  if (row >= 0) query_.remove_item(static_cast<size_t>(row));
}

void CSelChartDlg::PositionQueryWnd() {
  if (!panel_) return;
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  // Both rectangles are in screen coordinates, with right and bottom just past the last pixel. A
  // panel at left 100 and 300 wide gets right 400, where QRect::right() would say 399.
  const chart::PanelRect client{origin.x(), origin.y(), origin.x() + width(), origin.y() + height()};
  const QRect frame = panel_->frameGeometry();
  const chart::PanelRect placed = chart::keep_panel_inside(
      {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()}, client);
  // For a top-level window move() places the outer frame, which is why frameGeometry() and not
  // geometry() was measured.
  panel_->move(placed.left, placed.top);
  panel_->update();
}

// --- What the view draws ---

bool CSelChartDlg::HasChart() const {
  return chart_.boxes.count() > 0 && db_.graph.node_count() > 0 && !extents_.view.empty();
}

const ChartMetrics& CSelChartDlg::Metrics() const { return g_chart_metrics; }
uint32_t CSelChartDlg::Options() const { return g_chart_options.value(); }

chart::Point CSelChartDlg::NodePosition(int box) const {
  const ChartItem& b = chart_.boxes[box];
  return {b.x, b.y};
}

// The full chart's colours, as they are now (a change of brightness shows
// at once).
chart::Rgb CSelChartDlg::Background() const {
  return chart::chart_colors((Options() & ChartOptions::kLight) != 0).background;
}

// The view points at db_.graph and chart_.boxes instead of copying them, so it has to be used
// before the next rebuild changes what they hold.
chart::ItemChartView CSelChartDlg::ItemView() const {
  chart::ItemChartView v;
  v.graph = &db_.graph;
  v.boxes = &chart_.boxes;
  v.outline = chart_.outline;
  v.metrics = Metrics();
  v.options = Options();
  v.client = Client();
  v.scroll = scroll_;
  v.view = extents_.view;
  const chart::ChartColors colors = chart::chart_colors((v.options & ChartOptions::kLight) != 0);
  v.background = colors.background;
  v.outline_fill = colors.component_fill;
  v.kind = chart::ChartKind::kFull;
  return v;
}

void CSelChartDlg::DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                             const chart::Rect* dirty) {
  chart::draw_item_chart(canvas, ItemView(), target, hits, &photos_, dirty);
}

void CSelChartDlg::RenderOverview(chart::ChartCanvas& canvas, chart::Size2 size) {
  chart::render_overview(canvas, std::span<const int32_t>(chart_.outline), extents_.view, Metrics(), size);
}

int CSelChartDlg::NextOccurrence(int box) const {
  if (box < 0 || box >= chart_.boxes.count()) return -1;
  const int next = chart_.boxes[box].occurrence;
  // A link outside the boxes counts as none: with 40 boxes, an occurrence of -1 or 40 both give
  // -1.
  return next >= 0 && next < chart_.boxes.count() ? next : -1;
}

void CSelChartDlg::OpenNode(int box) {
  // The argument is a box, so it takes two steps to reach the person: box to node, node to person
  // id. Each index is checked before it is used.
  if (box < 0 || box >= chart_.boxes.count()) return;
  const int node = chart_.boxes[box].node;
  const ChartGraph& g = db_.graph;
  if (node < 0 || node >= g.node_count()) return;
  if (CMainFrame* frame = frame_of(this)) frame->OpenPersonWindow(g.nodes[static_cast<size_t>(node)].person_id);
}

void CSelChartDlg::Resized() {
  // The overview's room and the centring follow the window's size.
  extents_ = chart::genera_extents(chart_.boxes, Client(), Metrics());
  // The old position is set again only after extents_ was renewed, because the view gets its
  // extents from there through ViewExtents().
  if (HasScrollPosition()) SetScrollPosition(scroll_);
  UpdateOverview();
  update();
}

void CSelChartDlg::resizeEvent(QResizeEvent* event) {
  PositionQueryWnd();
  ChartView::resizeEvent(event);
}

void CSelChartDlg::paintEvent(QPaintEvent* event) {
  ChartView::paintEvent(event);
  // A selection becomes known when its box is drawn.
  const int node = GetSelectedNode();
  // Compared with the node last reported, so that scrolling and other repaints with the same
  // selection do not queue an update of the commands each time.
  if (node != reported_node_) {
    reported_node_ = node;
    TellFrame();
  }
}

void CSelChartDlg::showEvent(QShowEvent* event) {
  ChartView::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. hideEvent ignores them too, so the chart is still there.
  if (event->spontaneous()) return;
  // The main window moving takes the panel along.
  if (watched_window_ != window()) {
    // The page may have come under another top-level window since it was last shown; the old one
    // must no longer move the panel.
    if (watched_window_) watched_window_->removeEventFilter(this);
    watched_window_ = window();
    // A page that is its own window gets no filter on itself; resizeEvent already follows its
    // size.
    if (watched_window_ != this) watched_window_->installEventFilter(this);
  }
  RebuildChart();
}

void CSelChartDlg::hideEvent(QHideEvent* event) {
  ChartView::hideEvent(event);
  // Minimising the window keeps boxes, view and panel; only really leaving the page clears them.
  if (!event->spontaneous()) ClearChart();
}

bool CSelChartDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    PositionQueryWnd();
  return ChartView::eventFilter(watched, event);
}

void CSelChartDlg::contextMenuEvent(QContextMenuEvent* event) {
  CMainFrame* frame = frame_of(this);
  if (!frame || !HasChart()) return;
  // The command chosen may lead to a rebuild, and RebuildChart takes the view to restore from
  // query_.remembered.
  chart::remember_genera_view(db_.graph, chart_.boxes, Client(), scroll_, SelectedBox(), query_.remembered);
  CommandRegistry& commands = frame->Commands();
  QMenu menu(this);
  menu.setToolTipsVisible(true);
  build_menu(&menu, genera_popup_menu(), commands);
  uitext::localize_popup_menu(&menu);
  commands.prepare_popup(&menu);
  if (QAction* edit = commands.action(cmd::kEditPerson); edit->isEnabled()) menu.setDefaultAction(edit);
  menu.exec(event->globalPos());
}

// --- Commands, printing, tiles ---

bool CSelChartDlg::OnPageCommand(int id) {
  if (id != cmd::kPrintChart) return false;
  PrintChart();
  // True says that the command was taken, even if PrintChart found nothing to print.
  return true;
}

std::u16string CSelChartDlg::PrintTitle() const {
  // The text in the panel's title field wins, even when it was not yet saved or given to the
  // query.
  const std::u16string typed = panel_ ? qtext::us(panel_->TitleBox()->currentText()) : query_.title();
  return chart::genera_print_title(db_.graph, typed, query_.items());
}

chartui::ChartSheetSource CSelChartDlg::SheetSource() const {
  // Without a chart the source is empty and has no draw function; PrintChart and PrintTo recognise
  // nothing to print by that.
  return HasChart() ? chartui::item_sheet_source(db_, ItemView()) : chartui::ChartSheetSource{};
}

void CSelChartDlg::PrintChart() {
  // An empty query prints nothing; a query whose persons are all gone has
  // no chart to cut into pages either.
  const chartui::ChartSheetSource source = SheetSource();
  if (query_.items().empty() || !source.draw) return;
  chartui::print_chart_with_dialog(this, source, chartui::print_header(qtext::qs(db_.path), qtext::qs(PrintTitle())));
}

int CSelChartDlg::PrintTo(QPrinter& printer) {
  const chartui::ChartSheetSource source = SheetSource();
  if (query_.items().empty() || !source.draw) return 0;
  return chartui::print_chart(printer, source, chartui::print_header(qtext::qs(db_.path), qtext::qs(PrintTitle())),
                              chartui::screen_info().height);
}

bool CSelChartDlg::SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows,
                                  int* columns) {
  return chartui::save_window_tiles(folder, SheetSource(), tile_width, tile_height, rows, columns);
}
