/*
 * Paints a chart into an off-screen raster and copies the dirty parts to the window, then lays the
 * overview panel over them. Two positions drive it: scroll_ is where the chart should stand,
 * painted_ is where the pixels on the window stand, and scrolling moves pixels by their
 * difference. Each paint with a chart hands the selection to DrawChart to refill its hit list, and
 * hovering, clicks and double clicks look boxes up there. The overview is rendered once into an
 * image, so UpdateOverview must run again after the layout or the window's size changes.
 */
#include "charts/ui/chart_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <chrono>

#include "charts/full_chart_drawing.h"
#include "charts/ui/qt_chart_canvas.h"

namespace chartui {

namespace {
// Not owned: the tests' object must live as long as it is set here. Null goes back to the real
// screen.
const ScreenInfo* g_test_screen = nullptr;
// Chart rectangles include their right and bottom edges, hence the + 1: left 10 and right 19 give
// a width of 10.
QRect qrect(const chart::Rect& r) { return QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1); }
}  // namespace

ScreenInfo screen_info() {
  if (g_test_screen) return *g_test_screen;
  ScreenInfo info;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->size();
    // A screen that reports no size leaves the defaults of ScreenInfo in place.
    if (size.width() > 0 && size.height() > 0) info = {size.width(), size.height()};
  }
  return info;
}

void set_screen_info_for_tests(const ScreenInfo* info) { g_test_screen = info; }

// The room of the hit list is measured here, so a test must set its screen before it makes the
// view.
ChartView::ChartView(QWidget* parent)
    : QWidget(parent), selection_(chart::hit_capacity_for(screen_info().width, screen_info().height)) {
  // Without tracking, Qt sends moves only while a button is down, and hovering would not work.
  setMouseTracking(true);
  // Qt need not erase first: paintEvent fills every rectangle of its region with the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(1, 1);
}

ChartView::~ChartView() = default;

void ChartView::SetScrollPosition(chart::ScrollPosition pos) {
  const chart::ChartExtents view = ViewExtents();
  // Without a chart or extents there is nothing to clamp against, so the position is kept as
  // given.
  scroll_ = HasChart() && !view.empty() ? chart::clamp_scroll(pos, Client(), view, Metrics()) : pos;
}

// Changes scroll_ only. The caller has to ask for the repaint.
void ChartView::CentreOnNode(int node) {
  if (!HasChart() || NodeCount() <= 0) return;
  if (node < 0 || node >= NodeCount()) node = 0;
  const chart::Point p = NodePosition(node);
  scroll_ = chart::centre_on(p.x, p.y, Client(), ViewExtents(), Metrics());
}

void ChartView::Select(int node) { selection_.select(node); }

int ChartView::SelectedNode() const { return HasChart() ? selection_.selected_node() : -1; }

int64_t ChartView::OverviewW() const { return chart::full_width(ViewExtents(), Metrics()); }
int64_t ChartView::OverviewH() const { return chart::full_height(ViewExtents(), Metrics()); }

chart::Rect ChartView::ViewportFrame() const {
  return chart::viewport_frame(overview_, scroll_, ViewExtents(), Metrics());
}

// Works on inclusive edges. A frame from 100 to 104 has its centre at 102 and becomes 96 to 107,
// 12 pixels; a height from 50 to 52 becomes 48 to 54, 7 pixels.
chart::Rect ChartView::GrownFrame(const chart::Rect& f) const {
  chart::Rect r = f;
  if (r.right - r.left + 1 < 12) {
    const int c = (r.left + r.right) / 2;
    r.left = c - 6;
    r.right = c + 5;
  }
  if (r.bottom - r.top + 1 < 7) {
    const int c = (r.top + r.bottom) / 2;
    r.top = c - 3;
    r.bottom = c + 3;
  }
  return r;
}

void ChartView::InvalidateFrame(const chart::Rect& frame) {
  for (const chart::Rect& strip : chart::edge_strips(GrownFrame(frame), 0, 3)) update(qrect(strip));
}

void ChartView::InvalidateBoxFrame(const chart::Rect& box) {
  for (const chart::Rect& strip : chart::edge_strips(box, 2, 2)) update(qrect(strip));
}

// A paint without boxes leaves no hits, so the mouse cannot find boxes of a layout that is gone.
// The hover is an index into that list and goes with it.
void ChartView::ForgetHits() {
  selection_.begin_paint();
  selection_.end_paint();
  selection_.hover = -1;
}

void ChartView::ScrollBy(int a, int b) {
  if (!HasChart()) return;
  const chart::ScrollStep step = chart::scroll_by(scroll_, a, b, painted_, Client(), ViewExtents(), Metrics());
  const chart::ScrollPosition before = painted_;
  scroll_ = step.pos;
  if (step.effect == chart::ScrollEffect::kNone) return;
  if (step.effect == chart::ScrollEffect::kRepaintAll) {
    update();
  } else {
    // Asked before painted_ moves on, because FixedAreas must tell where the overview's frame
    // stands on the window now; scroll_ is already the new position.
    const std::vector<chart::Rect> fixed = FixedAreas();
    // The distance comes from the clamped position, not from a and b: near the chart's edge a step
    // of 30 may move the pixels by only 10.
    const int mx = scroll_.dx - before.dx, my = scroll_.dy - before.dy;
    // Moving the pixels keeps dragging cheap at any chart size; what stands
    // still over the chart is put back afterwards.
    scroll(mx, my);
    for (const chart::Rect& r : chart::fixed_area_repaints(Client(), mx, my, fixed)) update(qrect(r));
    if (overview_.shown()) InvalidateFrame(ViewportFrame());
    const auto& hits = selection_.hits();
    if (selection_.hover >= 0 && selection_.hover < static_cast<int>(hits.size())) {
      chart::Rect box = hits[static_cast<size_t>(selection_.hover)].box;
      // The hit list still holds the places of the last paint, while the hover frame moved with
      // the pixels. A box from 100 to 150 moved by 20 has its frame wiped at 120 to 170.
      box = {box.left + mx, box.top + my, box.right + mx, box.bottom + my};
      InvalidateBoxFrame(box);
    }
    selection_.hover = -1;
  }
  // Set before the repaint arrives, so that another step in between is measured from the pixels as
  // they now stand.
  painted_ = scroll_;
}

std::vector<chart::Rect> ChartView::FixedAreas() const {
  if (!overview_.shown()) return {};
  // The frame, grown to its least size, may reach beyond the panel.
  return {overview_.panel, GrownFrame(chart::viewport_frame(overview_, painted_, ViewExtents(), Metrics()))};
}

void ChartView::UpdateOverview() {
  overview_ = HasChart() ? chart::overview_layout(Client(), ViewExtents(), Metrics()) : chart::Overview{};
  overview_image_ = QImage();
  if (!overview_.shown()) return;
  const chart::Size2 size{overview_.picture.right - overview_.picture.left + 1,
                          overview_.picture.bottom - overview_.picture.top + 1};
  chart::RasterImage picture(size.w, size.h);
  {
    ScreenCanvas canvas(picture, false);
    RenderOverview(canvas.canvas(), size);
    canvas.finish();
    // The copy has pixels of its own and does not depend on the local raster, which ends with this
    // function.
    overview_image_ = canvas.picture().copy();
  }
  // Without a picture the whole overview is dropped, so that no empty panel catches the mouse.
  if (overview_image_.isNull()) overview_ = {};
}

void ChartView::ClearOverview() {
  overview_ = {};
  overview_image_ = QImage();
}

void ChartView::paintEvent(QPaintEvent* event) {
  // A paint asked for while one runs (a message box of a picture reader)
  // waits for the next.
  if (drawing_) return;
  drawing_ = true;
  // The raster is kept between paints and made anew only when the window's size changes.
  if (buffer_.width != width() || buffer_.height != height()) buffer_.reset(width(), height());
  QPainter painter(this);
  const chart::Rect whole{0, 0, width() - 1, height() - 1};
  for (const QRect& r : event->region()) {
    const chart::Rect dirty{r.left(), r.top(), r.right(), r.bottom()};
    ScreenCanvas canvas(buffer_, (Options() & ChartOptions::kAntiAliased) != 0);
    canvas.set_clip(dirty);
    canvas.canvas().fill_rect(dirty, Background());
    if (HasChart()) {
      DrawChart(canvas.canvas(), whole, &selection_, &dirty);
      chart::draw_selection_frames(canvas.canvas(), selection_);
    }
    canvas.finish();
    painter.drawImage(r.topLeft(), canvas.picture(), r);
  }
  // The overview goes straight onto the window, never into buffer_, so the chart's raster stays
  // free of it.
  if (overview_.shown() && !overview_image_.isNull()) {
    const QRect panel = qrect(overview_.panel), picture = qrect(overview_.picture);
    painter.fillRect(QRect(panel.left(), panel.top(), panel.width(), picture.top() - panel.top()), Qt::white);
    painter.fillRect(QRect(panel.left(), picture.top(), picture.left() - panel.left(), picture.height()), Qt::white);
    painter.drawImage(picture.topLeft(), overview_image_);
    const chart::Rect f = GrownFrame(ViewportFrame());
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the given size, so there is no
    // + 1 here.
    painter.drawRect(QRect(f.left, f.top, f.right - f.left, f.bottom - f.top));
  }
  painted_ = scroll_;
  drawing_ = false;
  // Photos left over by the time budget ask for another paint, queued so that it is requested
  // after this one has returned. This repeats until a paint defers none.
  if (window_photos_ && (Options() & ChartOptions::kPhotoBoxes) && window_photos_->deferred())
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

// Only the pointer is kept: the cache must outlive the view's paints. Each paint may spend about 8
// milliseconds on loading.
void ChartView::PaintPhotosFrom(chart::ChartPhotoCache& photos) {
  photos.set_load_budget(std::chrono::milliseconds(8));
  window_photos_ = &photos;
}

void ChartView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (HasChart()) Resized();
}

void ChartView::SetHover(int hit) {
  if (hit == selection_.hover) return;
  const auto& hits = selection_.hits();
  // Both the box left and the box entered need their frames painted again. -1 stands for no box,
  // and the old index is checked against a list that a paint may have shortened.
  for (int h : {selection_.hover, hit}) {
    if (h >= 0 && h < static_cast<int>(hits.size())) InvalidateBoxFrame(hits[static_cast<size_t>(h)].box);
  }
  selection_.hover = hit;
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (drag_ != Drag::kNone) {
    // The release may have gone elsewhere; a move without the left button ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
      drag_ = Drag::kNone;
      unsetCursor();
      return;
    }
    if (p == last_point_) return;
    const int mx = p.x() - last_point_.x(), my = p.y() - last_point_.y();
    last_point_ = p;
    if (drag_ == Drag::kOverview) {
      const int pw = overview_.picture.right - overview_.picture.left + 1;
      const int ph = overview_.picture.bottom - overview_.picture.top + 1;
      // The full size is 64-bit and mul_div is given ints, so a huge chart is capped here.
      const int W = static_cast<int>(std::min<int64_t>(OverviewW(), INT32_MAX));
      const int H = static_cast<int>(std::min<int64_t>(OverviewH(), INT32_MAX));
      // Dragging the frame right shows what lies further right, so the chart moves left. With a
      // chart 4000 wide in a picture 200 wide, 5 pixels of the mouse scroll by -100.
      ScrollBy(-chart::mul_div(mx, W, pw), -chart::mul_div(my, H, ph));
    } else {
      ScrollBy(mx, my);
    }
    return;
  }
  if (InPanel(p)) {
    unsetCursor();
    return;
  }
  const int hit = selection_.hit_at(p.x(), p.y());
  if (hit >= 0) {
    setCursor(Qt::PointingHandCursor);
    SetHover(hit);
  } else {
    unsetCursor();
  }
}

void ChartView::leaveEvent(QEvent* event) {
  SetHover(-1);
  QWidget::leaveEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    const int hit = InPanel(p) ? -1 : selection_.hit_at(p.x(), p.y());
    if (hit >= 0) {
      const auto& hits = selection_.hits();
      // The old box is invalidated before select(), after which selected_hit() no longer stands
      // for it.
      if (selection_.selected_hit() >= 0) InvalidateBoxFrame(hits[static_cast<size_t>(selection_.selected_hit())].box);
      InvalidateBoxFrame(hits[static_cast<size_t>(hit)].box);
      selection_.select(hits[static_cast<size_t>(hit)].node);
      // Painted at once, not at the next event: a selection counts only when its box is drawn, and
      // a context menu that follows the press depends on it.
      repaint();
    }
    return;
  }
  if (event->button() != Qt::LeftButton || !HasChart()) return;
  press_point_ = last_point_ = p;
  if (InPanel(p)) {
    const chart::Rect f = GrownFrame(ViewportFrame());
    // The grown frame is tested, so even a tiny one can be gripped. A press elsewhere in the panel
    // starts no drag, not even of the chart beneath.
    if (f.contains(p.x(), p.y())) drag_ = Drag::kOverview;
    return;
  }
  drag_ = Drag::kChart;
  setCursor(Qt::SizeAllCursor);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const bool was_chart_drag = drag_ == Drag::kChart;
  drag_ = Drag::kNone;
  unsetCursor();
  // A click is a chart drag that ends on the pixel where it began. The second release of a double
  // click finds no drag, because the double click handler starts none, and selects nothing.
  if (!was_chart_drag || p != press_point_ || InPanel(p)) return;
  const int hit = selection_.hit_at(p.x(), p.y());
  if (hit < 0) return;
  const auto& hits = selection_.hits();
  if (selection_.selected_hit() >= 0) InvalidateBoxFrame(hits[static_cast<size_t>(selection_.selected_hit())].box);
  InvalidateBoxFrame(hits[static_cast<size_t>(hit)].box);
  selection_.select(hits[static_cast<size_t>(hit)].node);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !HasChart()) return;
  const QPoint p = event->position().toPoint();
  if (overview_.shown() && overview_.picture.contains(p.x(), p.y())) {
    const chart::Rect f = ViewportFrame();
    const int pw = overview_.picture.right - overview_.picture.left + 1;
    const int ph = overview_.picture.bottom - overview_.picture.top + 1;
    const int W = static_cast<int>(std::min<int64_t>(OverviewW(), INT32_MAX));
    const int H = static_cast<int>(std::min<int64_t>(OverviewH(), INT32_MAX));
    // Brings the clicked point to the middle of the window, as far as the clamps allow. With the
    // frame's centre at 50, a click at 80 and 20 chart pixels to one of the picture, the step is
    // -600.
    ScrollBy(chart::mul_div((f.left + f.right) / 2 - p.x(), W, pw),
             chart::mul_div((f.top + f.bottom) / 2 - p.y(), H, ph));
    return;
  }
  if (InPanel(p)) return;
  const int hit = selection_.hit_at(p.x(), p.y());
  if (hit < 0) return;
  const chart::Hit h = selection_.hits()[static_cast<size_t>(hit)];
  const int next = NextOccurrence(h.node);
  // The marker jumps to the person's next box. Where there is no other box, its area opens the
  // node like the rest of the box.
  if (next >= 0 && chart::marker_area(h.box, Metrics()).contains(p.x(), p.y())) {
    painted_ = {0, 0};
    CentreOnNode(next);
    selection_.select(next);
    selection_.hover = -1;
    update();
    return;
  }
  if (selection_.selected_hit() >= 0)
    InvalidateBoxFrame(selection_.hits()[static_cast<size_t>(selection_.selected_hit())].box);
  InvalidateBoxFrame(h.box);
  selection_.select(h.node);
  OpenNode(h.node);
}

QImage ChartView::Grab() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  // Runs paintEvent into the image, so the hit list and painted_ are renewed as by a paint of the
  // window.
  render(&image);
  return image;
}

}  // namespace chartui
