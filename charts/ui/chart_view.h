// The machinery every chart window shares: painting what is in view into a
// picture and onto the window, the overview panel in the bottom-right
// corner, hovering, dragging the chart or the overview's frame, the scroll
// clamps, scrolling by moving pixels, the selection kept across paints and
// the jumps between the boxes of one person. A chart derives from it and
// gives its drawing, its extents and what a box does when opened.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

#include "charts/chart_selection.h"
#include "charts/chart_view_geometry.h"
#include "charts/photo_cache.h"
#include "charts/raster_canvas.h"
#include "model/options.h"
#include "shell/ui/wait_cursor.h"

namespace chartui {

// The primary screen's size: the hit list, the photo cache, the printed
// page's height and the tiles are measured on it. Tests set their own.
struct ScreenInfo {
  int width = 1920;
  int height = 1080;
};
ScreenInfo screen_info();
void set_screen_info_for_tests(const ScreenInfo* info);

class ChartView : public QWidget {
  Q_OBJECT
 public:
  explicit ChartView(QWidget* parent = nullptr);
  ~ChartView() override;

  chart::ClientRect Client() const { return {0, 0, width(), height()}; }
  chart::ScrollPosition ScrollPosition() const { return scroll_; }
  bool HasScrollPosition() const { return !(scroll_ == chart::kNoScrollPosition); }
  // Stores the position after the clamps.
  void SetScrollPosition(chart::ScrollPosition pos);
  // Centres the node's box in the window (an index out of range: node 0).
  void CentreOnNode(int node);
  // Scrolls by (a, b): pixels move when the step is under half the window,
  // otherwise everything is painted again.
  void ScrollBy(int a, int b);
  // Selects the node at the next paint (-1: none), without a repaint.
  void Select(int node);
  // The node of the selected box while it is drawn, else -1.
  int SelectedNode() const;
  const chart::ChartSelection& Selection() const { return selection_; }
  const chart::Overview& OverviewLayout() const { return overview_; }
  chart::Rect ViewportFrame() const;
  // The window's picture as the last paints left it (tests).
  QImage Grab();

 protected:
  // --- What a chart gives ---
  virtual bool HasChart() const = 0;
  virtual const ChartMetrics& Metrics() const = 0;
  virtual uint32_t Options() const = 0;
  virtual chart::ChartExtents ViewExtents() const = 0;
  virtual chart::Point NodePosition(int node) const = 0;
  virtual int NodeCount() const = 0;
  // Draws the chart into the window's rectangle target, refilling the hit
  // list when one is given; with dirty only what meets it.
  virtual void DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                         const chart::Rect* dirty) = 0;
  // The background where there is no chart.
  virtual chart::Rgb Background() const = 0;
  // The overview's picture of the whole chart.
  virtual void RenderOverview(chart::ChartCanvas& /*canvas*/, chart::Size2 /*size*/) {}
  // The next box of the same person, -1 none.
  virtual int NextOccurrence(int /*node*/) const { return -1; }
  // A double click on a box outside its repeat marker.
  virtual void OpenNode(int /*node*/) {}
  // After the window's size changed, with a chart.
  virtual void Resized() {}
  // What the window paints at a fixed place over the chart, where the last
  // paint put it: a move of the pixels takes it along, so its place and the
  // place its picture went to are painted again. The view's own: the
  // overview panel and its viewport frame.
  virtual std::vector<chart::Rect> FixedAreas() const;

  // The window's photos: a paint decodes them for a few milliseconds at most
  // and leaves the rest to the paints that follow at once, so that a view
  // of many new pictures does not hold up the window.
  void PaintPhotosFrom(chart::ChartPhotoCache& photos);

  // The overview for the present extents and size; none when the chart fits.
  void UpdateOverview();
  void ClearOverview();
  void ForgetHits();
  // Invalidates the strips where a box's frames lie.
  void InvalidateBoxFrame(const chart::Rect& box);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

  chart::ScrollPosition scroll_ = chart::kNoScrollPosition;
  chart::ScrollPosition painted_{0, 0};
  chart::ChartSelection selection_;

 private:
  enum class Drag { kNone, kChart, kOverview };
  int64_t OverviewW() const;
  int64_t OverviewH() const;
  // The viewport frame grown to at least 12 × 7 around its centre.
  chart::Rect GrownFrame(const chart::Rect& frame) const;
  void InvalidateFrame(const chart::Rect& frame);
  bool InPanel(QPoint p) const { return !overview_.panel.empty() && overview_.panel.contains(p.x(), p.y()); }
  void SetHover(int hit);

  chart::RasterImage buffer_;
  chart::ChartPhotoCache* window_photos_ = nullptr;
  chart::Overview overview_;
  QImage overview_image_;
  bool drawing_ = false;
  Drag drag_ = Drag::kNone;
  QPoint press_point_;
  QPoint last_point_;
};

}  // namespace chartui
