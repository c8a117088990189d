/*
 * Works out how a whole chart is cut into printed pages or into picture tiles. The sheet size
 * comes first; a grid is derived from it, and pages or tiles are then looked up in that grid, so
 * the same sheet must be passed to both steps. Pages are numbered from 1, row by row, while tiles
 * are addressed by row and column from 1. Products are formed in 64 bits and clamped where they
 * become int, so that large charts do not wrap.
 */
#include "charts/chart_pages.h"

#include <algorithm>
#include <climits>

#include "charts/int_math.h"

namespace chart {

namespace {

// Counts and sizes: never negative.
int clamp_int(int64_t v) { return clamp_to_int(std::max<int64_t>(v, 0)); }
// Rounds up so that a started page or tile counts in full: 2500 over 1000 gives 3. A divisor of 0
// or less gives 0 instead of a division by zero.
int64_t ceil_count(int64_t a, int64_t b) { return b <= 0 ? 0 : ceil_div(a, b); }

}  // namespace

ChartSheet chart_sheet(const ChartExtents& view, const ChartMetrics& m) {
  if (view.empty()) return {};
  return {full_width(view, m), full_height(view, m)};
}

ScrollPosition sheet_scroll(const ChartExtents& view, const ChartMetrics& m, const ClientRect& client, int64_t x,
                            int64_t y) {
  const int64_t w2 = m.box_width / 2, h2 = m.box_height / 2;
  // Half a box and the margin are added beyond the extreme coordinates on both axes. The vertical
  // part starts from greatest_y because chart y grows upwards, against the pixel direction.
  return {clamp_to_int(w2 + kChartMargin - view.least_x - client.left - x),
          clamp_to_int(int64_t{view.greatest_y} + h2 + kChartMargin - y - client.bottom + 1)};
}

Rect printable_area(int w, int h) {
  // Truncated toward zero, as the margins have always been.
  const int left = static_cast<int>(0.0366784 * w), top = static_cast<int>(0.0420168 * h);
  // The edges are inclusive, hence the -1 below. A page of 1000 × 1000 gives left 36, top 42,
  // right 970 and bottom 947.
  const int right = static_cast<int>(0.02934272 * w), bottom = static_cast<int>(0.052521 * h);
  return {left, top, w - right - 1, h - bottom - 1};
}

// A page shows as many chart rows as the screen is high, and its width follows from the shape of
// the printable area. With 900 × 1200 printable and a screen height of 800, a page covers 600 ×
// 800; a sheet of 1500 × 1700 then needs 3 columns and 3 rows.
PrintGrid print_grid(const ChartSheet& sheet, const Rect& printable, int screen_height) {
  PrintGrid g;
  g.printable = printable;
  const int64_t pw = int64_t{printable.right} - printable.left + 1, ph = int64_t{printable.bottom} - printable.top + 1;
  if (sheet.empty() || pw <= 0 || ph <= 0 || screen_height <= 0) return g;
  g.page_height = screen_height;
  g.page_width = std::max<int64_t>(1, pw * screen_height / ph);
  if (sheet.width < g.page_width) {
    // A sheet narrower than one page keeps its scale and is centred. With 900 printable pixels for
    // 600 chart pixels, a sheet 400 wide uses 600 and moves right by 150. This must be computed
    // before page_width is overwritten.
    const int64_t used = pw * sheet.width / g.page_width;
    g.printable.left = clamp_int(printable.left + (pw - used) / 2);
    g.printable.right = clamp_int(g.printable.left + used - 1);
    g.page_width = sheet.width;
  }
  if (sheet.height < g.page_height) {
    const int64_t used = ph * sheet.height / g.page_height;
    g.printable.top = clamp_int(printable.top + (ph - used) / 2);
    g.printable.bottom = clamp_int(g.printable.top + used - 1);
    g.page_height = sheet.height;
  }
  g.rows = clamp_int(ceil_count(sheet.height, g.page_height));
  g.columns = clamp_int(ceil_count(sheet.width, g.page_width));
  return g;
}

PrintPage print_page(const PrintGrid& grid, const ChartSheet& sheet, int page) {
  PrintPage p;
  if (page < 1 || page > grid.pages()) return p;
  const int row = (page - 1) / grid.columns, column = (page - 1) % grid.columns;
  p.chart_x = column * grid.page_width;
  p.chart_y = row * grid.page_height;
  p.chart_width = std::min(grid.page_width, sheet.width - p.chart_x);
  p.chart_height = std::min(grid.page_height, sheet.height - p.chart_y);
  // The page's chart rectangle fills the printable area; a shorter last
  // part fills its share of it.
  const int64_t pw = int64_t{grid.printable.right} - grid.printable.left + 1;
  const int64_t ph = int64_t{grid.printable.bottom} - grid.printable.top + 1;
  // If 600 chart pixels fill 900 printable ones, a last column of 300 gets a clip 450 wide.
  // Rounding up keeps a partly covered pixel inside.
  p.clip = {grid.printable.left, grid.printable.top,
            clamp_int(grid.printable.left + ceil_count(p.chart_width * pw, grid.page_width) - 1),
            clamp_int(grid.printable.top + ceil_count(p.chart_height * ph, grid.page_height) - 1)};
  return p;
}

// Places the page's extras in the top and bottom margins, in shares of the printable width. The
// map ends one pixel before the page number starts, since both edges come from the same pw / 20.
PageDecor page_decor(int w, int h) {
  const Rect pa = printable_area(w, h);
  const int pw = pa.right - pa.left + 1;
  const int top_margin = pa.top, bottom_margin = h - 1 - pa.bottom;
  PageDecor d;
  d.header = {pa.left, 0, pa.left + pw * 4 / 5 - 1, top_margin * 4 / 5 - 1};
  d.page_number = {pa.right + 1 - pw / 20, 0, pa.right, top_margin * 3 / 4 - 1};
  d.footer = {pa.left, h - bottom_margin * 4 / 5, pa.left + pw * 4 / 5 - 1, h - 1};
  d.map = {pa.right + 1 - pw / 10 + pw / 80, 0, pa.right + 1 - pw / 20 - 1, top_margin * 3 / 4 - 1};
  const int cx = (d.map.left + d.map.right + 1) / 2, cy = (d.map.top + d.map.bottom + 1) / 2;
  // Always 10 × 8 pixels around the middle of the map, whatever the resolution.
  d.square = {cx - 5, cy - 4, cx + 4, cy + 3};
  return d;
}

// Finds the neighbours from the row-by-row numbering: in a grid of 3 × 3, page 5 has 2 above, 8
// below, 4 to the left and 6 to the right. Sides at the edge of the grid keep their default.
PageMap page_map(const PrintGrid& grid, int page) {
  PageMap map;
  if (grid.pages() <= 1 || page < 1 || page > grid.pages()) return map;
  map.shown = true;
  const int row = (page - 1) / grid.columns, column = (page - 1) % grid.columns;
  if (row > 0) map.above = page - grid.columns;
  if (row + 1 < grid.rows) map.below = page + grid.columns;
  if (column > 0) map.left = page - 1;
  if (column + 1 < grid.columns) map.right = page + 1;
  return map;
}

TileGrid tile_grid(const ChartSheet& sheet, int screen_width, int screen_height) {
  TileGrid t;
  if (sheet.empty() || screen_width <= 0 || screen_height <= 0) return t;
  int64_t tw = std::min<int64_t>(screen_width, sheet.width), th = std::min<int64_t>(screen_height, sheet.height);
  // A sheet under two tiles in both directions stays in one piece. For a screen of 1000 × 800, a
  // sheet of 1900 × 1500 is a single tile, but 2000 × 1500 becomes 2 × 2.
  if (sheet.width < 2 * tw && sheet.height < 2 * th) {
    tw = sheet.width;
    th = sheet.height;
  }
  // Tiles are pictures of their own: keep their sides within an int.
  t.tile_width = clamp_int(tw);
  t.tile_height = clamp_int(th);
  // Divides by the clamped tile sides, not by tw and th, so that the tiles still cover a sheet
  // larger than an int.
  t.rows = clamp_int(ceil_count(sheet.height, t.tile_height));
  t.columns = clamp_int(ceil_count(sheet.width, t.tile_width));
  return t;
}

// The rectangle is relative to the tile itself, so it starts at 0, 0, and the last row or column
// may be smaller: column 3 of a sheet 2500 wide with tiles of 1000 ends at 499. A tile outside the
// grid gives an empty rectangle.
Rect tile_chart_part(const TileGrid& grid, const ChartSheet& sheet, int row, int column) {
  if (row < 1 || column < 1 || row > grid.rows || column > grid.columns) return {};
  const int64_t x = int64_t{column - 1} * grid.tile_width, y = int64_t{row - 1} * grid.tile_height;
  const int64_t w = std::min<int64_t>(grid.tile_width, sheet.width - x);
  const int64_t h = std::min<int64_t>(grid.tile_height, sheet.height - y);
  return {0, 0, clamp_int(w - 1), clamp_int(h - 1)};
}

std::string tile_folder(const std::string& folder) {
  // The empty test must come first, as back() needs at least one character. An empty folder gives
  // a relative path without a leading slash.
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "_/_i/_im";
}

std::string tile_file(const std::string& folder, int row, int column) {
  return tile_folder(folder) + "/_img-" + std::to_string(row) + "-" + std::to_string(column) + ".jpg";
}

}  // namespace chart
