/*
 * Turns chart coordinates, with y up, into screen pixels, with y down, and back, and limits the
 * scroll position by the chart's extents. The scroll position is an offset added to chart points:
 * a greater dx moves the chart right, a greater dy moves it down. Extents run between box centres,
 * so half a box and kChartMargin are added where outer edges matter. The overview functions scale
 * that outer size down to a small panel and mark the window's place in it.
 */
#include "charts/chart_view_geometry.h"

#include <algorithm>
#include <climits>

#include "charts/int_math.h"

namespace chart {

// Rounds halves away from zero: 7 * 1 / 2 gives 4, and -7 * 1 / 2 gives -4. A zero divisor or a
// result beyond int gives -1, which can also be a true result.
int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  const int64_t q = p / c, r = p % c;
  int64_t result = q;
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t{c} : c)) result += (p < 0) != (c < 0) ? -1 : 1;
  return result < INT_MIN || result > INT_MAX ? -1 : static_cast<int>(result);
}

ChartExtents node_extents(const ChartGraph& graph) {
  ChartExtents e{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  bool any = false;
  for (const ChartNode& n : graph.nodes) {
    if (!(n.flags & ChartNode::kPlaced)) continue;
    any = true;
    e.least_x = std::min(e.least_x, n.x);
    e.least_y = std::min(e.least_y, n.y);
    e.greatest_x = std::max(e.greatest_x, n.x);
    e.greatest_y = std::max(e.greatest_y, n.y);
  }
  return any ? e : ChartExtents{};
}

Point screen_centre(int x, int y, const ClientRect& client, ScrollPosition pos) {
  // client.bottom is one past the last row: with bottom 600 and no scroll, chart y 50 lands on row
  // 549.
  return {clamp_to_int(int64_t{client.left} + pos.dx + x), clamp_to_int(int64_t{client.bottom} - 1 + pos.dy - y)};
}

Rect screen_box(int x, int y, const ClientRect& client, ScrollPosition pos, const ChartMetrics& m) {
  const Point c = screen_centre(x, y, client, pos);
  const int w2 = m.box_width / 2, h2 = m.box_height / 2;
  return {c.x - w2, c.y - h2, c.x + w2 - 1, c.y + h2 - 1};
}

Rect chart_area(const Rect& s, const ClientRect& client, ScrollPosition pos) {
  const int64_t x0 = int64_t{client.left} + pos.dx, y0 = int64_t{client.bottom} - 1 + pos.dy;
  // The flip in y swaps the edges: with bottom 600 and no scroll, rows 100 to 549 become y 50 to
  // 499, and top holds the lesser y.
  return {clamp_to_int(s.left - x0), clamp_to_int(y0 - s.bottom), clamp_to_int(s.right - x0), clamp_to_int(y0 - s.top)};
}

Rect visible_centres(const Rect& s, const ClientRect& client, ScrollPosition pos, const ChartMetrics& m) {
  // A box spans centre - half to centre + half - 1 on both axes.
  const int w2 = m.box_width / 2, h2 = m.box_height / 2;
  // With halves of 50 and a screen span of 0 to 99, boxes centred from -49 to 149 show at least
  // one pixel.
  const Rect grown{s.left - w2 + 1, s.top - h2 + 1, s.right + w2, s.bottom + h2};
  return chart_area(grown, client, pos);
}

ScrollPosition clamp_scroll(ScrollPosition pos, const ClientRect& c, const ChartExtents& v, const ChartMetrics& m) {
  const int64_t w2 = m.box_width / 2, h2 = m.box_height / 2, l = c.left, r = c.right, b = c.bottom;
  int64_t dx = pos.dx, dy = pos.dy;
  // The right and bottom limits are applied last and win, so a chart smaller than the window lies
  // against those two edges. Extents from widen_for_centring leave no more than an odd pixel of
  // such slack.
  if (v.least_x + l + dx - w2 - kChartMargin > 0) dx = w2 - v.least_x - l + kChartMargin;
  if (dy + b - h2 - v.greatest_y - kChartMargin > 0) dy = h2 + v.greatest_y - b + kChartMargin;
  if (v.greatest_x + w2 + l + dx + kChartMargin < r) dx = r - w2 - v.greatest_x - l - kChartMargin;
  if (dy + h2 + b - v.least_y + kChartMargin < b) dy = v.least_y - h2 - kChartMargin;
  return {clamp_to_int(dx), clamp_to_int(dy)};
}

ScrollPosition centre_on(int x, int y, const ClientRect& c, const ChartExtents& view, const ChartMetrics& m) {
  const int64_t cx = (int64_t{c.left} + c.right) / 2, cy = (int64_t{c.top} + c.bottom) / 2;
  return clamp_scroll({clamp_to_int(cx - x), clamp_to_int(y - cy)}, c, view, m);
}

ScrollStep scroll_by(ScrollPosition current, int a, int b, ScrollPosition painted, const ClientRect& client,
                     const ChartExtents& view, const ChartMetrics& m) {
  ScrollStep s;
  s.pos = clamp_scroll({clamp_to_int(int64_t{current.dx} + a), clamp_to_int(int64_t{current.dy} + b)}, client, view, m);
  // The comparison is with the painted position and not with current, so several scrolls before
  // one paint add up.
  if (s.pos == painted) return s;
  const int64_t mx = int64_t{s.pos.dx} - painted.dx, my = int64_t{s.pos.dy} - painted.dy;
  // In a window 800 wide, a sideways move of 400 still shifts pixels and 401 repaints everything.
  const bool far = std::max(mx, -mx) > client.width() / 2 || std::max(my, -my) > client.height() / 2;
  s.effect = far ? ScrollEffect::kRepaintAll : ScrollEffect::kMovePixels;
  return s;
}

// An area that stays put while the pixels move needs two repairs: its own place, and the spot its
// old pixels were carried to. An area at x 0 to 99 with mx 20 gives 0 to 99 and 20 to 119, both
// cut to the client area.
std::vector<Rect> fixed_area_repaints(const ClientRect& client, int mx, int my, std::span<const Rect> fixed) {
  const auto within = [&](const Rect& r) {
    return Rect{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right - 1),
                std::min(r.bottom, client.bottom - 1)};
  };
  std::vector<Rect> out;
  for (const Rect& r : fixed) {
    if (r.empty()) continue;
    const Rect here = within(r);
    const Rect moved = within({clamp_to_int(int64_t{r.left} + mx), clamp_to_int(int64_t{r.top} + my),
                               clamp_to_int(int64_t{r.right} + mx), clamp_to_int(int64_t{r.bottom} + my)});
    if (!here.empty()) out.push_back(here);
    if (!moved.empty() && !(moved == here)) out.push_back(moved);
  }
  return out;
}

ChartExtents widen_for_centring(const ChartExtents& chart, const ClientRect& c, const ChartMetrics& m) {
  if (chart.empty()) return chart;
  ChartExtents v = chart;
  const int64_t need_x = 2 * int64_t{m.box_width / 2} + 2 * kChartMargin + chart.width();
  if (need_x < c.width()) {
    // Each side gets half the spare room: a need of 400 in a window 1000 wide moves both ends out
    // by 300.
    const int64_t e = (c.width() - need_x) / 2;
    v.least_x = clamp_to_int(chart.least_x - e);
    v.greatest_x = clamp_to_int(chart.greatest_x + e);
  }
  const int64_t need_y = 2 * int64_t{m.box_height / 2} + 2 * kChartMargin + chart.height();
  if (need_y < c.height()) {
    const int64_t e = (c.height() - need_y) / 2;
    v.least_y = clamp_to_int(chart.least_y - e);
    v.greatest_y = clamp_to_int(chart.greatest_y + e);
  }
  return v;
}

int64_t full_width(const ChartExtents& v, const ChartMetrics& m) {
  return v.width() + 2 * int64_t{m.box_width / 2} + 2 * kChartMargin;
}
int64_t full_height(const ChartExtents& v, const ChartMetrics& m) {
  return v.height() + 2 * int64_t{m.box_height / 2} + 2 * kChartMargin;
}

Size2 overview_size(const ClientRect& c, const ChartExtents& v, const ChartMetrics& m) {
  if (v.empty()) return {};
  if (m.column_step + int64_t{c.width()} >= v.width() && m.row_step + int64_t{c.height()} >= v.height()) return {};
  const int W = clamp_to_int(full_width(v, m)), H = clamp_to_int(full_height(v, m));
  // Height 160 is tried first, then width 80 if that comes out too narrow: 4000 by 2000 gives 320
  // by 160, while 1000 by 4000 gives width 40 and so becomes 80 by 320.
  Size2 s{mul_div(W, 160, H), 160};
  if (s.w < 80) s = {80, mul_div(80, H, W)};
  // Two steps of the window stay free and the other side is rescaled. With bottom 400 and a row
  // step of 100, 80 by 320 becomes 50 by 200, so 80 is no firm minimum.
  if (c.bottom < s.h + 2 * m.row_step) {
    s.h = c.bottom - 2 * m.row_step;
    s.w = mul_div(W, s.h, H);
  }
  if (c.right < s.w + 2 * m.column_step) {
    s.w = c.right - 2 * m.column_step;
    s.h = mul_div(s.w, H, W);
  }
  // A chart far taller than wide (a million persons in a few dozen
  // generations) would get a picture one pixel wide: it keeps a strip that
  // can be seen and grabbed, stretched on its short side.
  // A window too small for a panel has a side below 0; a side rounded
  // down to 0 is only thin.
  if (s.w >= 0 && s.h >= 0 && s.w + s.h > 0) {
    s.w = std::max(s.w, kLeastOverviewSide);
    s.h = std::max(s.h, kLeastOverviewSide);
  }
  return s;
}

ChartExtents with_overview_room(const ChartExtents& chart, Size2 o) {
  ChartExtents e = chart;
  if (e.empty()) return e;
  // A panel taller than wide takes its room on the right, otherwise below: 80 by 320 adds 5 to
  // greatest_x, 320 by 160 takes 85 from least_y.
  if (o.w < o.h) e.greatest_x = clamp_to_int(int64_t{e.greatest_x} + o.w - 75);
  else e.least_y = clamp_to_int(int64_t{e.least_y} + 75 - o.h);
  // A chart of one row has no height to give: its extents must not turn
  // over, or nothing of it would be shown.
  e.greatest_x = std::max(e.greatest_x, e.least_x);
  e.least_y = std::min(e.least_y, e.greatest_y);
  return e;
}

int overview_scale(const ChartExtents& v, const ChartMetrics& m) {
  const int64_t W = full_width(v, m), H = full_height(v, m);
  // The second loop goes on from the first one's g, so a single power of two serves both sides:
  // 10000 by 3000 gives 8, since 10000 / 4 is still above 2048.
  int g = 1;
  while (W / g > 2048 && g < (1 << 30)) g *= 2;
  while (H / g > 2048 && g < (1 << 30)) g *= 2;
  return g;
}

Overview overview_layout(const ClientRect& c, const ChartExtents& v, const ChartMetrics& m) {
  const Size2 s = overview_size(c, v, m);
  Overview o;
  if (s.w <= 0 || s.h <= 0) return o;
  o.panel = {c.right - s.w - 4, c.bottom - s.h - 4, c.right - 1, c.bottom - 1};
  o.picture = {c.right - s.w, c.bottom - s.h, c.right - 1, c.bottom - 1};
  const int W = clamp_to_int(full_width(v, m)), H = clamp_to_int(full_height(v, m));
  // A window 800 wide on a chart 8000 wide, with a picture 320 wide, gets a frame 32 wide.
  o.frame_size = {mul_div(c.width(), s.w, W), mul_div(c.height(), s.h, H)};
  return o;
}

Rect viewport_frame(const Overview& o, ScrollPosition pos, const ChartExtents& v, const ChartMetrics& m) {
  if (!o.shown()) return {};
  const int W = clamp_to_int(full_width(v, m)), H = clamp_to_int(full_height(v, m));
  const int pw = o.picture.right - o.picture.left + 1, ph = o.picture.bottom - o.picture.top + 1;
  const int fw = o.frame_size.w, fh = o.frame_size.h;
  // The window's left edge and bottom row, measured on the chart from its
  // left and top edges.
  const int from_left = clamp_to_int(int64_t{m.box_width / 2} + kChartMargin - pos.dx - v.least_x);
  const int from_top = clamp_to_int(int64_t{m.box_height / 2} + kChartMargin - pos.dy + v.greatest_y);
  // std::clamp needs an upper limit not below the lower one, hence the max; a frame wider than the
  // picture starts at its left edge.
  const int fx = std::clamp(mul_div(from_left, pw, W), 0, std::max(0, pw - fw));
  // from_top reaches down to the window's bottom row, so the frame's height is taken off to get
  // its top.
  const int fy = std::clamp(mul_div(from_top, ph, H) - fh, 0, std::max(0, ph - fh));
  return {o.picture.left + fx, o.picture.top + fy, o.picture.left + fx + fw - 1, o.picture.top + fy + fh - 1};
}

}  // namespace chart
