// How a chart is cut into printed pages and into picture tiles: the page
// and tile grids, the page map of each page, the tiles' file names. An empty
// chart has no pages and no tiles.
#pragma once

#include <string>

#include "charts/chart_canvas.h"
#include "charts/chart_view_geometry.h"

namespace chart {

// The rectangle printed and cut into tiles: the view extents grown on every
// side by half a box and the margin, in chart pixels from its top-left.
struct ChartSheet {
  int64_t width = 0;
  int64_t height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};
ChartSheet chart_sheet(const ChartExtents& view, const ChartMetrics& m);

// The scroll position that puts the sheet's point (x, y), counted from its
// top-left, at the top-left of a window of that size: how a page or a tile
// draws its part of the chart.
ScrollPosition sheet_scroll(const ChartExtents& view, const ChartMetrics& m, const ClientRect& client, int64_t x,
                            int64_t y);

// The printable area of a page of that size: the page less its margins.
Rect printable_area(int page_width, int page_height);

// The printed pages: each shows page_width × page_height chart pixels in the
// printable area, which is narrowed when the chart needs less than a page.
struct PrintGrid {
  Rect printable;
  int64_t page_width = 0;
  int64_t page_height = 0;
  int rows = 0;
  int columns = 0;
  int pages() const { return rows * columns; }
};
// screen_height: chart pixels one page shows in height.
PrintGrid print_grid(const ChartSheet& sheet, const Rect& printable, int screen_height);

// One printed page: the part of the chart sheet it shows (from the sheet's
// top-left) and where that part lands on the page (the clip; the last row
// and column end where the chart ends). page: 1-based, row by row.
struct PrintPage {
  int64_t chart_x = 0;
  int64_t chart_y = 0;
  int64_t chart_width = 0;
  int64_t chart_height = 0;
  Rect clip;
};
PrintPage print_page(const PrintGrid& grid, const ChartSheet& sheet, int page);

// Where a page's texts stand, from the page's size: the header, the page
// number, the footer and the page map with its square (the map only on
// charts of more than one page).
struct PageDecor {
  Rect header;
  Rect page_number;
  Rect footer;
  Rect map;
  Rect square;  // 10 × 8, at the map's centre
};
PageDecor page_decor(int page_width, int page_height);

// The neighbours shown around a page's map square; 0 where there is none.
// No map at all when the chart has one page.
struct PageMap {
  bool shown = false;
  int above = 0;
  int below = 0;
  int left = 0;
  int right = 0;
  friend bool operator==(const PageMap&, const PageMap&) = default;
};
// page: 1-based, row by row from the top.
PageMap page_map(const PrintGrid& grid, int page);

// The picture tiles: screen-sized, smaller where the chart is; one tile of
// the whole chart when it is less than two screens wide and high.
struct TileGrid {
  int tile_width = 0;
  int tile_height = 0;
  int rows = 0;
  int columns = 0;
  int tiles() const { return rows * columns; }
};
TileGrid tile_grid(const ChartSheet& sheet, int screen_width, int screen_height);
// The part of the chart sheet a tile shows (its own pixels from its
// top-left); the rest of the tile stays black. row, column: 1-based.
Rect tile_chart_part(const TileGrid& grid, const ChartSheet& sheet, int row, int column);
// "<folder>/_/_i/_im", and the file of a tile in it.
std::string tile_folder(const std::string& folder);
std::string tile_file(const std::string& folder, int row, int column);

}  // namespace chart
