/*
 * Sorts a chart's boxes, parent lines and outlines into the cells of one grid, so that a query
 * reads the cells under its rectangle and then tests each candidate. build copies places and
 * parents, measures the extent, sizes the cells and fills the three grids, each step needing the
 * one before. In a grid, begin[c] to begin[c + 1] bounds the items of cell c. Separators stay
 * outside the grid, in a list sorted by y. Queries change no member, but build and clear must not
 * run beside them.
 */
#include "charts/chart_spatial_index.h"

#include <algorithm>
#include <climits>

#include "charts/int_math.h"
#include "charts/large_array.h"

namespace chart {

namespace {

// Cells of the grid, at most this many per indexed item (and a floor for
// small charts), so that a spread-out chart cannot make the grid large.
constexpr int64_t kCellsPerItem = 2;
constexpr int64_t kLeastCells = 4096;
constexpr int64_t kMostColumns = 1 << 16;

// Fills a compressed grid in two passes over the same cell walk: count, then
// place. Items of a cell keep the order they are given in.
template <typename Walk>
void fill_grid(std::vector<uint32_t>& begin, std::vector<int32_t>& items, int cells, Walk&& walk) {
  // Counts go in one slot late so that the running sum turns them into starts: cells holding 2, 0
  // and 1 items give begin 0, 2, 2, 3.
  begin.assign(static_cast<size_t>(cells) + 1, 0);
  walk([&](int cell, int32_t) { ++begin[static_cast<size_t>(cell) + 1]; });
  for (int c = 0; c < cells; ++c) begin[static_cast<size_t>(c) + 1] += begin[c];
  items.resize(begin.back());
  // A copy serves as the write positions, because begin must keep the starts. The second walk has
  // to yield the same finds as the first, or items land in another cell's range.
  std::vector<uint32_t> at(begin.begin(), begin.end() - 1);
  walk([&](int cell, int32_t id) { items[at[cell]++] = id; });
}

// The same from items whose cells are found on a few threads: each slice of
// [0, n) walks its items in order (walk(begin, end, put)), and the grid
// takes the slices' finds one slice after the other, so in the same order.
template <typename Walk>
void fill_grid_sliced(std::vector<uint32_t>& begin, std::vector<int32_t>& items, int cells, size_t n, Walk&& walk) {
  const size_t slice_count = threads_for(n);
  // Each slice appends to its own list, so no lock is needed. The costly walk runs once, and
  // fill_grid replays the stored finds twice.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> found(slice_count);
  slices::run(n, slice_count, [&](size_t t, size_t from, size_t to) {
    walk(from, to, [&found, t](int cell, int32_t id) { found[t].push_back({cell, id}); });
  });
  fill_grid(begin, items, cells, [&found](auto&& put) {
    for (const auto& slice : found) {
      for (const auto& [cell, id] : slice) put(cell, id);
    }
  });
}

}  // namespace

// Sets nx_ back to 0, at which for_cells visits nothing and the empty begin arrays are not read.
void ChartSpatialIndex::clear() { *this = ChartSpatialIndex(); }

int ChartSpatialIndex::cell_x(int64_t x) const { return static_cast<int>(floor_div(x - x0_, cw_)); }
int ChartSpatialIndex::cell_y(int64_t y) const { return static_cast<int>(floor_div(y - y0_, ch_)); }

template <typename Fn>
void ChartSpatialIndex::for_cells(const Rect& r, Fn&& fn) const {
  if (nx_ == 0 || r.empty()) return;
  // Clipping lets a rectangle reach past the chart; for one wholly outside, the first cell comes
  // after the last and the loops do not run.
  const int64_t cx0 = std::max<int64_t>(0, floor_div(r.left - x0_, cw_));
  const int64_t cx1 = std::min<int64_t>(nx_ - 1, floor_div(r.right - x0_, cw_));
  const int64_t cy0 = std::max<int64_t>(0, floor_div(r.top - y0_, ch_));
  const int64_t cy1 = std::min<int64_t>(ny_ - 1, floor_div(r.bottom - y0_, ch_));
  for (int64_t cy = cy0; cy <= cy1; ++cy) {
    for (int64_t cx = cx0; cx <= cx1; ++cx) fn(static_cast<int>(cy * nx_ + cx));
  }
}

bool ChartSpatialIndex::line_ends(const ParentLine& line, Point* from, Point* to) const {
  const int n = line.node;
  if (n < 0 || static_cast<size_t>(n) >= x_.size()) return false;
  const int p = line.mother ? mother_[n] : father_[n];
  if (p < 0) return false;
  *from = {x_[n] - half_w_, y_[n]};
  *to = {x_[p] + half_w_, y_[p]};
  return true;
}

// A line's id is node * 2, plus 1 for the mother: node 7 has 14 and 15. Sorting ids therefore
// sorts by node with the father first.
Rect ChartSpatialIndex::line_box(int32_t id) const {
  Point a, b;
  if (!line_ends({id >> 1, (id & 1) != 0}, &a, &b)) return {};
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void ChartSpatialIndex::build(const ChartGraph& graph, const ChartMetrics& m) {
  clear();
  const int n = graph.node_count();
  half_w_ = m.box_width / 2;
  x_.resize(static_cast<size_t>(n));
  y_.resize(static_cast<size_t>(n));
  placed_.resize(static_cast<size_t>(n));
  father_.assign(static_cast<size_t>(n), -1);
  mother_.assign(static_cast<size_t>(n), -1);
  int64_t lx = INT64_MAX, ly = INT64_MAX, gx = INT64_MIN, gy = INT64_MIN;
  const auto extend = [&](int64_t x, int64_t y) {
    lx = std::min(lx, x);
    ly = std::min(ly, y);
    gx = std::max(gx, x);
    gy = std::max(gy, y);
  };
  // The nodes' places and parents on a few threads, each slice with its own
  // extent and counts.
  struct Part {
    int64_t lx = INT64_MAX, ly = INT64_MAX, gx = INT64_MIN, gy = INT64_MIN;
    int64_t items = 0, lines = 0;
  };
  const size_t slice_count = threads_for(static_cast<size_t>(n));
  std::vector<Part> parts(slice_count);
  slices::run(static_cast<size_t>(n), slice_count, [&](size_t t, size_t begin, size_t end) {
    Part& part = parts[t];
    for (size_t i = begin; i < end; ++i) {
      const ChartNode& node = graph.nodes[i];
      x_[i] = node.x;
      y_[i] = node.y;
      placed_[i] = (node.flags & ChartNode::kPlaced) != 0;
      if (!placed_[i]) continue;
      // Lines end half a box away from the centres, so the extent includes that half; otherwise
      // their ends could fall outside the grid.
      part.lx = std::min(part.lx, int64_t{node.x} - half_w_);
      part.gx = std::max(part.gx, int64_t{node.x} + half_w_);
      part.ly = std::min<int64_t>(part.ly, node.y);
      part.gy = std::max<int64_t>(part.gy, node.y);
      ++part.items;
    }
  });
  // A parent out of range or not placed becomes -1, so line_ends can index by a stored parent
  // without checking it again.
  const auto placed_parent = [&](int p) {
    return p >= 0 && p < n && (graph.nodes[p].flags & ChartNode::kPlaced) ? p : -1;
  };
  slices::run(static_cast<size_t>(n), slice_count, [&](size_t t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (!placed_[i]) continue;
      father_[i] = placed_parent(graph.nodes[i].father);
      mother_[i] = placed_parent(graph.nodes[i].mother);
      parts[t].lines += (father_[i] >= 0) + (mother_[i] >= 0);
    }
  });
  int64_t items = 0, line_count = 0;
  for (const Part& part : parts) {
    // An empty part still holds its INT64_MAX and INT64_MIN start values, which would spoil the
    // extent.
    if (part.items == 0) continue;
    extend(part.lx, part.ly);
    extend(part.gx, part.gy);
    items += part.items;
    line_count += part.lines;
  }
  // Outline polygons: a count of ints, then x, y pairs.
  const std::vector<int32_t>& o = graph.outline;
  // A polygon of four corners is stored as 8 and eight ints, so the next one starts 9 further on.
  // Polygons read before a damaged count are kept.
  for (size_t at = 0; at < o.size();) {
    const int64_t count = o[at];
    if (count < 2 || at + 1 + static_cast<size_t>(count) > o.size()) break;  // damaged: stop
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (size_t k = at + 1; k + 1 < at + 1 + static_cast<size_t>(count); k += 2) {
      box = {std::min(box.left, o[k]), std::min(box.top, o[k + 1]), std::max(box.right, o[k]),
             std::max(box.bottom, o[k + 1])};
    }
    extend(box.left, box.top);
    extend(box.right, box.bottom);
    outline_at_.push_back(static_cast<int64_t>(at));
    outline_box_.push_back(box);
    at += 1 + static_cast<size_t>(count);
  }
  for (size_t k = 0; k < graph.separators.size(); ++k)
    separators_.push_back({graph.separators[k], static_cast<int32_t>(k)});
  std::sort(separators_.begin(), separators_.end());
  // Separators are stored before this return, so separators_in works even when there is no grid.
  if (lx > gx) return;  // nothing placed

  // Columns of boxes fall into columns of cells; rows of cells are as high
  // as the count of cells allows.
  x0_ = lx;
  y0_ = ly;
  cw_ = std::max(1, m.column_step);
  while ((gx - lx) / cw_ + 1 > kMostColumns) cw_ *= 2;
  ch_ = std::max<int64_t>(1, int64_t{m.row_step} * 8);
  // The allowance is 4096 cells up to 2048 indexed things, then two for each: 5000 things give
  // 10000.
  const int64_t most = std::max(kLeastCells, kCellsPerItem * (items + line_count + outline_count()));
  // The + 1 makes room for the far edge: an extent of 950 with cells 200 wide needs 5 columns, as
  // 950 falls in column 4.
  nx_ = static_cast<int>((gx - lx) / cw_ + 1);
  while (nx_ * ((gy - ly) / ch_ + 1) > most) ch_ *= 2;
  ny_ = static_cast<int>((gy - ly) / ch_ + 1);
  const int cells = nx_ * ny_;

  fill_grid(boxes_.begin, boxes_.items, cells, [&](auto&& put) {
    for (int i = 0; i < n; ++i) {
      if (placed_[i]) put(cell_y(y_[i]) * nx_ + cell_x(x_[i]), i);
    }
  });
  fill_grid_sliced(lines_.begin, lines_.items, cells, static_cast<size_t>(n), [&](size_t from, size_t to, auto&& put) {
    for (int i = static_cast<int>(from); i < static_cast<int>(to); ++i) {
      for (int kind = 0; kind < 2; ++kind) {
        const int32_t id = i * 2 + kind;
        Point a, b;
        if (!line_ends({i, kind == 1}, &a, &b)) continue;
        if (b.x < a.x) std::swap(a, b);
        // Each column of cells the line crosses, with the rows its part in
        // that column spans.
        for (int cx = cell_x(a.x); cx <= cell_x(b.x); ++cx) {
          const int64_t u = std::max<int64_t>(a.x, x0_ + cx * cw_);
          const int64_t v = std::min<int64_t>(b.x, x0_ + (cx + 1) * cw_ - 1);
          // A vertical line has no slope to divide by and keeps this whole range.
          int64_t y_lo = std::min(a.y, b.y), y_hi = std::max(a.y, b.y);
          if (b.x > a.x) {
            const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
            // Heights stay multiplied by dx to remain whole numbers, then are rounded outward. For
            // a line from (0, 0) to (300, 100), with x0_ 0 and cells 200 wide, the first column
            // covers x 0 to 199 and y 0 to 67, the second x 200 to 300 and y 66 to 100.
            const int64_t yu = a.y * dx + dy * (u - a.x), yv = a.y * dx + dy * (v - a.x);
            y_lo = floor_div(std::min(yu, yv), dx);
            y_hi = ceil_div(std::max(yu, yv), dx);
          }
          for (int cy = cell_y(y_lo); cy <= cell_y(y_hi); ++cy) put(cy * nx_ + cx, id);
        }
      }
    }
  });
  fill_grid(outlines_.begin, outlines_.items, cells, [&](auto&& put) {
    for (int k = 0; k < outline_count(); ++k) for_cells(outline_box_[k], [&](int cell) { put(cell, k); });
  });
}

void ChartSpatialIndex::boxes_in(const Rect& r, std::vector<int32_t>& out) const {
  out.clear();
  for_cells(r, [&](int cell) {
    for (uint32_t k = boxes_.begin[cell]; k < boxes_.begin[cell + 1]; ++k) {
      const int32_t i = boxes_.items[k];
      if (r.contains(x_[i], y_[i])) out.push_back(i);
    }
  });
  // Cells are visited row by row, so node order needs a sort. A box sits in one cell and cannot
  // turn up twice.
  std::sort(out.begin(), out.end());
}

void ChartSpatialIndex::lines_in(const Rect& r, std::vector<ParentLine>& out) const {
  std::vector<int32_t> ids;
  for_cells(r, [&](int cell) {
    for (uint32_t k = lines_.begin[cell]; k < lines_.begin[cell + 1]; ++k) {
      const int32_t id = lines_.items[k];
      // The test uses the line's bounding box, so a returned line may still pass beside the
      // rectangle.
      if (line_box(id).intersects(r)) ids.push_back(id);
    }
  });
  std::sort(ids.begin(), ids.end());
  // A line is found once in each visited cell it crosses. unique drops adjacent copies, which is
  // why the sort comes first.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  out.clear();
  for (int32_t id : ids) out.push_back({id >> 1, (id & 1) != 0});
}

void ChartSpatialIndex::outlines_in(const Rect& r, std::vector<int32_t>& out) const {
  out.clear();
  for_cells(r, [&](int cell) {
    for (uint32_t k = outlines_.begin[cell]; k < outlines_.begin[cell + 1]; ++k) {
      const int32_t id = outlines_.items[k];
      if (outline_box_[id].intersects(r)) out.push_back(id);
    }
  });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void ChartSpatialIndex::separators_in(int least, int greatest, std::vector<int32_t>& out) const {
  out.clear();
  std::vector<std::pair<int32_t, int32_t>> hits;
  // INT32_MIN as the order makes the search stop at the first separator whose y is least or more.
  auto it = std::lower_bound(separators_.begin(), separators_.end(), std::pair<int32_t, int32_t>{least, INT32_MIN});
  // Pairs are turned round to put the order first, so the sort restores the graph's order: for y
  // 300, 100, 200 and the range 150 to 300 the result is 300, 200.
  for (; it != separators_.end() && it->first <= greatest; ++it) hits.push_back({it->second, it->first});
  std::sort(hits.begin(), hits.end());
  for (const auto& h : hits) out.push_back(h.second);
}

size_t ChartSpatialIndex::memory_bytes() const {
  // Counts reserved room as well as used entries, but not the object itself.
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return bytes(x_) + bytes(y_) + bytes(father_) + bytes(mother_) + bytes(placed_) + bytes(boxes_.begin) +
         bytes(boxes_.items) + bytes(lines_.begin) + bytes(lines_.items) + bytes(outlines_.begin) +
         bytes(outlines_.items) + bytes(outline_at_) + bytes(outline_box_) + bytes(separators_);
}

}  // namespace chart
