// Where things lie on a laid-out chart, so that drawing a view costs what
// the view shows and not what the database holds: the boxes, the parent
// lines, the component outlines and the group separators, found by a
// rectangle in chart coordinates (x right, y up).
//
// A uniform grid of cells over the chart: a box is kept in the cell of its
// centre, a line in every cell it passes, an outline in every cell of its
// bounding box. Built once per layout; read-only afterwards, so any number
// of queries may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "charts/chart_canvas.h"
#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

// A parent line: the child's node and which parent.
struct ParentLine {
  int32_t node = -1;
  bool mother = false;
  friend bool operator==(const ParentLine&, const ParentLine&) = default;
};

class ChartSpatialIndex {
 public:
  // Indexes the placed nodes of a graph laid out with these metrics.
  void build(const ChartGraph& graph, const ChartMetrics& m);
  void clear();

  // Placed nodes whose box centre lies in the rectangle, in node order.
  void boxes_in(const Rect& centres, std::vector<int32_t>& out) const;
  // Parent lines whose bounding box meets the rectangle, in node order,
  // father before mother. A line runs from the middle of the left edge of
  // the node's box to the middle of the right edge of the parent's box.
  void lines_in(const Rect& area, std::vector<ParentLine>& out) const;
  // Outline polygons (their order in the graph's outline list) whose
  // bounding box meets the rectangle, in order.
  void outlines_in(const Rect& area, std::vector<int32_t>& out) const;
  // The separators with their y in [least, greatest], in the graph's order.
  void separators_in(int least, int greatest, std::vector<int32_t>& out) const;

  // Where each outline polygon starts in the graph's outline list (at its
  // count), and its bounding box.
  const std::vector<int64_t>& outline_offsets() const { return outline_at_; }
  int outline_count() const { return static_cast<int>(outline_box_.size()); }

  // A line's end points in chart coordinates.
  bool line_ends(const ParentLine& line, Point* from, Point* to) const;

  size_t memory_bytes() const;
  int cells() const { return nx_ * ny_; }

 private:
  struct Grid {
    std::vector<uint32_t> begin;  // cells + 1
    std::vector<int32_t> items;
  };
  int cell_x(int64_t x) const;
  int cell_y(int64_t y) const;
  // Calls fn(cell) for each cell of the rectangle.
  template <typename Fn>
  void for_cells(const Rect& r, Fn&& fn) const;
  Rect line_box(int32_t id) const;

  int half_w_ = 0;
  int nx_ = 0, ny_ = 0;
  int64_t x0_ = 0, y0_ = 0;  // chart point of cell (0, 0)'s low corner
  int64_t cw_ = 1, ch_ = 1;
  // Per node: box centre, parents (-1 none or not placed), placed.
  std::vector<int32_t> x_, y_, father_, mother_;
  std::vector<uint8_t> placed_;
  Grid boxes_, lines_, outlines_;
  std::vector<int64_t> outline_at_;
  std::vector<Rect> outline_box_;
  std::vector<std::pair<int32_t, int32_t>> separators_;  // y, order; sorted by y
};

}  // namespace chart
