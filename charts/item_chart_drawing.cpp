/*
 * Paints a chart of already placed boxes onto a canvas and records where each box in view lies for
 * later hit testing. The order of painting is the stacking order: background, outlines, connection
 * lines, boxes and separators, frame, and last any postponed photos. Chart positions become screen
 * positions through the same client rectangle and scroll position throughout, so the layers line
 * up. A dirty rectangle limits what is painted but not which boxes are recorded.
 */
#include "charts/item_chart_drawing.h"

#include <algorithm>
#include <vector>

#include "charts/full_chart_drawing.h"

namespace chart {

namespace {

// Tests the rectangle spanned by the line's ends, so a slanted line that only passes near r may
// still be drawn; the test just saves work.
bool meets(const Rect& r, Point a, Point b) {
  const Rect span{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return span.intersects(r);
}

void fill_outlines(ChartCanvas& canvas, const ItemChartView& v, const Rect& paint) {
  std::vector<Point> polygon;
  const std::span<const int32_t> o = v.outline;
  for (size_t at = 0; at < o.size();) {
    const int count = o[at];
    // A count that is too small or runs past the end makes the following positions meaningless, so
    // reading stops there. A count of 8 means four points, and the next outline starts 9 ints on.
    if (count < 2 || at + 1 + static_cast<size_t>(count) > o.size()) break;
    polygon.clear();
    // Starts inside out, so that the first point sets all four sides.
    Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i + 1 < count; i += 2) {
      const Point p = screen_centre(o[at + 1 + i], o[at + 2 + i], v.client, v.scroll);
      polygon.push_back(p);
      bounds = {std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                std::max(bounds.bottom, p.y)};
    }
    if (!polygon.empty() && bounds.intersects(paint)) canvas.fill_polygon(polygon, v.outline_fill);
    at += 1 + static_cast<size_t>(count);
  }
}

}  // namespace

int draw_item_chart(ChartCanvas& canvas, const ItemChartView& v, const Rect& target, ChartSelection* hits,
                    ChartPhotoCache* photos, const Rect* dirty) {
  if (hits) hits->begin_paint();
  const Rect paint = dirty ? Rect{std::max(target.left, dirty->left), std::max(target.top, dirty->top),
                                  std::min(target.right, dirty->right), std::min(target.bottom, dirty->bottom)}
                           : target;
  canvas.fill_rect(paint, v.background);
  if (!v.graph || !v.boxes || v.boxes->count() == 0) {
    if (hits) hits->end_paint();
    return 0;
  }
  const ChartGraph& g = *v.graph;
  const ChartItemArray& boxes = *v.boxes;
  const ChartMetrics& m = v.metrics;
  const int w2 = m.box_width / 2;
  const bool light = (v.options & ChartOptions::kLight) != 0;
  const bool photo_boxes = (v.options & ChartOptions::kPhotoBoxes) != 0;
  // Photos are postponed only on screen with both options set; the box content then gets no photo
  // cache and the last loop draws the pictures.
  const bool late_photos = photo_boxes && (v.options & ChartOptions::kAntiAliased) && !canvas.printing();
  const auto shown = [&](const ChartItem& b) { return b.node >= 0 && b.node < g.node_count(); };
  const auto centre = [&](const ChartItem& b) { return screen_centre(b.x, b.y, v.client, v.scroll); };

  fill_outlines(canvas, v, paint);
  if (photo_boxes && photos) photos->release_unused();

  for (const ChartItem& b : boxes.items()) {
    if (!shown(b)) continue;
    const Point c = centre(b);
    // Lines run from the left edge of the child's box to the right edge of the parent's box, at
    // the height of their centres.
    const Point from{c.x - w2, c.y};
    for (const bool mother : {false, true}) {
      const int parent = mother ? b.mother_box : b.father_box;
      if (parent < 0 || parent >= boxes.count()) continue;
      const Point p = centre(boxes[parent]);
      const Point to{p.x + w2, p.y};
      if (meets(paint, from, to)) canvas.connection_line(from, to, parent_pen(g.nodes[b.node].flags, mother));
    }
  }

  const BoxContentOptions content{v.options, v.kind, late_photos ? nullptr : photos};
  int drawn = 0;
  for (int i = 0; i < boxes.count(); ++i) {
    const ChartItem& b = boxes[i];
    if (!shown(b)) {
      // A separator between two relationship paths.
      const int sy = centre(b).y;
      // With paint.top at 100 a separator at 98 is still drawn and one at 97 is not.
      if (b.node < 0 && sy + 2 >= paint.top && sy <= paint.bottom)
        draw_separator(canvas, sy, v.view, v.client, v.scroll, m);
      continue;
    }
    const Rect box = screen_box(b.x, b.y, v.client, v.scroll, m);
    // Tested against the whole target, so that a partial repaint still records boxes in view
    // outside the dirty rectangle. The test against paint below decides only about drawing.
    if (!box.intersects(target)) continue;
    if (hits) hits->add_hit(i, box);
    const ChartNode& node = g.nodes[b.node];
    if (!box.intersects(paint)) {
      // In view, only not drawn this time: its picture is wanted next time.
      if (photo_boxes && photos) photos->keep(node.person_id);
      continue;
    }
    ++drawn;
    const int style = item_box_style(b.flags, node.flags, b.father_box >= 0 || b.mother_box >= 0);
    draw_person_box(canvas, style, box.left, box.top, m, v.options);
    draw_box_content(canvas, node, box, box_colors(style, light), m, content);
  }

  draw_chart_frame(canvas, v.view, v.client, v.scroll, m);

  // Runs after all boxes and the frame, so these pictures lie on top of both.
  if (late_photos && photos) {
    for (const ChartItem& b : boxes.items()) {
      if (!shown(b)) continue;
      const ChartNode& node = g.nodes[b.node];
      const Rect box = screen_box(b.x, b.y, v.client, v.scroll, m);
      if (!node.photo().empty() && box.intersects(paint)) photos->draw(canvas, box, node.person_id, node.photo());
    }
  }
  if (hits) hits->end_paint();
  return drawn;
}

}  // namespace chart
