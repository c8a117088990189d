/*
 * Paints a laid-out chart in layers, each over the one before: background, component polygons,
 * parent lines, boxes, separators and frame, and in one mode the photos last. Chart coordinates
 * become screen pixels through the scroll position, and the spatial index narrows outlines, lines,
 * boxes and separators to what is in view. The boxes found go into the hit list that
 * draw_selection_frames reads, so that one has to follow a drawing which filled the list.
 * render_overview works apart from this and scales the outline polygons alone onto a small
 * picture.
 */
#include "charts/full_chart_drawing.h"

#include <algorithm>

#include "charts/int_math.h"
#include "charts/person_box.h"

namespace chart {

ChartColors chart_colors(bool light) {
  if (light) return {{211, 207, 179}, {238, 236, 219}};
  return {{200, 196, 170}, {221, 219, 202}};
}

Pen parent_pen(uint32_t flags, bool mother) {
  const uint32_t dashed = mother ? ChartNode::kMotherAdopted : ChartNode::kFatherAdopted;
  const uint32_t dotted = mother ? ChartNode::kMotherHypothetical : ChartNode::kFatherHypothetical;
  // When both flags are set for the same parent, dashed wins because it is tested first.
  const PenStyle style = flags & dashed ? PenStyle::kDashed : flags & dotted ? PenStyle::kDotted : PenStyle::kSolid;
  return {mother ? kMotherLine : kFatherLine, style};
}

namespace {

// The four lines run round in one direction, so each corner starts one line and ends another, and
// is covered even where a line leaves out its end point.
void rectangle(ChartCanvas& canvas, const Rect& r, const Pen& pen) {
  canvas.line({r.left, r.top}, {r.right, r.top}, pen);
  canvas.line({r.right, r.top}, {r.right, r.bottom}, pen);
  canvas.line({r.right, r.bottom}, {r.left, r.bottom}, pen);
  canvas.line({r.left, r.bottom}, {r.left, r.top}, pen);
}

}  // namespace

void draw_separator(ChartCanvas& canvas, int screen_y, const ChartExtents& view, const ClientRect& client,
                    ScrollPosition pos, const ChartMetrics& m) {
  if (view.empty()) return;
  const int w2 = m.box_width / 2;
  // 78 is also the growth of the innermost rectangle in draw_chart_frame, so the two have to
  // change together. With a box width of 100 and the leftmost centre at screen x 300, the
  // separator starts at 300 - 50 - 78 = 172.
  const int left = screen_centre(view.least_x, 0, client, pos).x - w2 - 78;
  const int right = screen_centre(view.greatest_x, 0, client, pos).x + w2 + 78;
  canvas.line({left, screen_y}, {right, screen_y}, Pen{kFrameLight});
  canvas.line({left, screen_y + 2}, {right, screen_y + 2}, Pen{kFrameDark});
}

void draw_chart_frame(ChartCanvas& canvas, const ChartExtents& view, const ClientRect& client, ScrollPosition pos,
                      const ChartMetrics& m) {
  if (view.empty()) return;
  const int w2 = m.box_width / 2, h2 = m.box_height / 2;
  const Point least = screen_centre(view.least_x, view.least_y, client, pos);
  const Point greatest = screen_centre(view.greatest_x, view.greatest_y, client, pos);
  // Screen y runs down, so the greatest chart y gives the top edge. Right and bottom take 1 off
  // because the edges are included: a box 100 wide centred at 200 covers 150 to 249.
  const Rect outer{least.x - w2, greatest.y - h2, greatest.x + w2 - 1, least.y + h2 - 1};
  const Rgb frame[3] = {kFrameLight, kFrameDark, kFrameLight};
  const int grow[3] = {82, 80, 78};
  for (int k = 0; k < 3; ++k) {
    rectangle(canvas, {outer.left - grow[k], outer.top - grow[k], outer.right + grow[k], outer.bottom + grow[k]},
              Pen{frame[k]});
  }
}

int draw_full_chart(ChartCanvas& canvas, const FullChartView& v, const Rect& target, ChartSelection* hits,
                    ChartPhotoCache* photos, DrawScratch& s, const Rect* dirty) {
  if (hits) hits->begin_paint();
  const ChartGraph& g = *v.graph;
  if (g.node_count() == 0 || !v.index) return 0;
  // Both edges count, so a target from 0 to 79 is 80 wide and still gets a drawing.
  if (target.right - target.left + 1 < kLeastDrawWidth || target.bottom - target.top + 1 < kLeastDrawHeight) return 0;
  const ChartMetrics& m = v.metrics;
  const ChartColors colors = chart_colors((v.options & ChartOptions::kLight) != 0);
  const bool photo_boxes = (v.options & ChartOptions::kPhotoBoxes) != 0;
  // In this mode the box content is given no photo cache, and the photos follow in a loop of their
  // own at the end. Printing keeps them with their boxes.
  const bool late_photos = photo_boxes && (v.options & ChartOptions::kAntiAliased) && !canvas.printing();
  const Point origin = screen_centre(0, 0, v.client, v.scroll);
  const auto to_screen = [&](Point p) { return Point{origin.x + p.x, origin.y - p.y}; };

  const Rect paint = dirty ? Rect{std::max(target.left, dirty->left), std::max(target.top, dirty->top),
                                  std::min(target.right, dirty->right), std::min(target.bottom, dirty->bottom)}
                           : target;
  canvas.fill_rect(paint, colors.background);
  const Rect area = chart_area(paint, v.client, v.scroll);

  v.index->outlines_in(area, s.outlines);
  for (int32_t k : s.outlines) {
    const int64_t at = v.index->outline_offsets()[static_cast<size_t>(k)];
    // An outline is stored as its number of coordinates, then the x, y pairs: a count of 8 means
    // four corners in the next eight entries.
    const int count = g.outline[static_cast<size_t>(at)];
    s.polygon.clear();
    for (int i = 0; i + 1 < count; i += 2) {
      s.polygon.push_back(to_screen({g.outline[at + 1 + i], g.outline[at + 2 + i]}));
    }
    canvas.fill_polygon(s.polygon, colors.component_fill);
  }

  if (photo_boxes && photos) photos->release_unused();

  v.index->lines_in(area, s.lines);
  for (const ParentLine& line : s.lines) {
    Point from, to;
    if (!v.index->line_ends(line, &from, &to)) continue;
    canvas.connection_line(to_screen(from), to_screen(to), parent_pen(g.nodes[line.node].flags, line.mother));
  }

  // Every box of the target can be hit, also where only a strip is drawn.
  v.index->boxes_in(visible_centres(target, v.client, v.scroll, m), s.boxes);
  BoxContentOptions content{v.options, ChartKind::kFull, late_photos ? nullptr : photos};
  int drawn = 0;
  for (int32_t i : s.boxes) {
    const ChartNode& node = g.nodes[i];
    const Rect box = screen_box(node.x, node.y, v.client, v.scroll, m);
    if (hits) hits->add_hit(i, box);
    if (!box.intersects(paint)) {
      // In view, only not drawn this time: its picture is wanted next time.
      if (photo_boxes && photos) photos->keep(node.person_id);
      continue;
    }
    ++drawn;
    const int style = node_box_style(node);
    draw_person_box(canvas, style, box.left, box.top, m, v.options);
    draw_box_content(canvas, node, box, box_colors(style, (v.options & ChartOptions::kLight) != 0), m, content);
  }

  if (!v.view.empty()) {
    // The dark line lies 2 pixels below the separator's y, hence the wider range: with the area's
    // upper edge at chart y 500, a separator at 502 still has its dark line on the topmost row.
    v.index->separators_in(area.top, area.bottom + 2, s.separators);
    for (int32_t y : s.separators) draw_separator(canvas, to_screen({0, y}).y, v.view, v.client, v.scroll, m);
    draw_chart_frame(canvas, v.view, v.client, v.scroll, m);
  }

  // s.boxes still holds the boxes found above, so nothing in between may refill it. Photos drawn
  // here also lie over separators and frame.
  if (late_photos && photos) {
    for (int32_t i : s.boxes) {
      const ChartNode& node = g.nodes[i];
      const Rect box = screen_box(node.x, node.y, v.client, v.scroll, m);
      if (!node.photo().empty() && box.intersects(paint)) photos->draw(canvas, box, node.person_id, node.photo());
    }
  }
  if (hits) hits->end_paint();
  return drawn;
}

void draw_selection_frames(ChartCanvas& canvas, const ChartSelection& s) {
  const auto grown = [](const Rect& r, int by) { return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by}; };
  const int count = static_cast<int>(s.hits().size());
  // The selected and hovered values are positions in the hit list, not node indexes, and one that
  // is negative or beyond the present list gets no frame.
  if (s.selected_hit() >= 0 && s.selected_hit() < count) {
    const Rect& box = s.hits()[s.selected_hit()].box;
    rectangle(canvas, grown(box, 2), Pen{kSelectionOuter});
    rectangle(canvas, grown(box, 1), Pen{kSelectionInner});
  }
  // For a box from 10 to 109 the hover frames span 10 to 109 and 11 to 108, the selection frames 8
  // to 111 and 9 to 110, so neither pair covers the other.
  if (s.hover >= 0 && s.hover < count && !canvas.printing()) {
    const Rect& box = s.hits()[s.hover].box;
    rectangle(canvas, box, Pen{kHoverFrame});
    rectangle(canvas, grown(box, -1), Pen{kHoverFrame});
  }
}

int render_overview(ChartCanvas& canvas, const ChartGraph& g, const ChartExtents& view, const ChartMetrics& m,
                    Size2 picture) {
  return render_overview(canvas, std::span<const int32_t>(g.outline), view, m, picture);
}

int render_overview(ChartCanvas& canvas, std::span<const int32_t> outline, const ChartExtents& view,
                    const ChartMetrics& m, Size2 picture) {
  // Nothing is painted in this case, not even the background.
  if (picture.w <= 0 || picture.h <= 0 || view.empty()) return 1;
  const int scale = overview_scale(view, m);
  // The logical picture is the chart divided by the scale; it is stretched
  // onto the picture's pixels.
  const int64_t lw = std::max<int64_t>(1, full_width(view, m) / scale);
  const int64_t lh = std::max<int64_t>(1, full_height(view, m) / scale);
  const int64_t left = int64_t{view.least_x} - m.box_width / 2 - kChartMargin;
  const int64_t top = int64_t{view.greatest_y} + m.box_height / 2 + kChartMargin - 1;
  canvas.fill_rect({0, 0, picture.w - 1, picture.h - 1}, kOverviewBackground);
  std::vector<Point> polygon;
  for (size_t at = 0; at < outline.size();) {
    const int count = outline[at];
    // A count below 2 or one that runs past the end stops the reading; polygons already drawn
    // stay. This keeps the reads below inside the span and the position moving forward.
    if (count < 2 || at + 1 + static_cast<size_t>(count) > outline.size()) break;
    polygon.clear();
    for (int i = 0; i + 1 < count; i += 2) {
      // With left -135, scale 2 and a logical width of 1635, chart x 1365 becomes 750, and in a
      // picture 200 wide pixel 91. The y is taken from the top because chart y runs up.
      const int64_t lx = (outline[at + 1 + i] - left) / scale, ly = (top - outline[at + 2 + i]) / scale;
      polygon.push_back({clamp_to_int(lx * picture.w / lw), clamp_to_int(ly * picture.h / lh)});
    }
    canvas.fill_polygon(polygon, kOverviewFill);
    at += 1 + static_cast<size_t>(count);
  }
  return scale;
}

}  // namespace chart
