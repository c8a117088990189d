// A chart on paper and as picture tiles. Both cut the chart's sheet (its
// view extents with the box halves and margins) into parts and have the
// chart draw each part; the chart gives that drawing.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "charts/chart_canvas.h"
#include "charts/chart_pages.h"
#include "charts/chart_view_geometry.h"
#include "charts/item_chart_drawing.h"
#include "model/options.h"

class QPrinter;
class QWidget;
namespace family {
class Database;
}

namespace chartui {

// Draws the chart into target (a window of the client's size) with the
// scroll position that puts the wanted part there; options: the chart
// option word to draw with.
using SheetDrawer = std::function<void(chart::ChartCanvas& canvas, const chart::ClientRect& client,
                                       chart::ScrollPosition pos, const chart::Rect& target, uint32_t options)>;

struct ChartSheetSource {
  chart::ChartExtents view;
  ChartMetrics metrics;
  uint32_t options = 0;
  SheetDrawer draw;
  // Another drawer of the same chart with caches of its own, which may draw
  // on another thread while the others draw (the chart is only read
  // meanwhile). None: the chart is drawn on one thread.
  std::function<SheetDrawer()> another_drawer;
};

// The sheet of a chart drawn by draw_item_chart (the tree and genera
// charts), from the view as its window stands; pages and tiles load
// pictures of their own from the database's store.
ChartSheetSource item_sheet_source(const family::Database& db, const chart::ItemChartView& view);

// The header of the printed pages: "<file>.<ext> Family Database", and
// " -- <title>" when a title is given; at most 255 characters.
QString print_header(const QString& database_path, const QString& title);
// The footer: the product, its version and its maker.
QString print_footer();

// Prints the chart on a printer that is set up (landscape is set here):
// pages row by row, each with the header, its number, the footer and, on a
// chart of several pages, the map of its neighbours. Gives the number of
// pages printed; 0 for an empty chart (nothing printed), -1 when the
// printer failed.
int print_chart(QPrinter& printer, const ChartSheetSource& source, const QString& header, int screen_height);
// With the print dialog; tells the user when there is no printer.
void print_chart_with_dialog(QWidget* parent, const ChartSheetSource& source, const QString& header);

// The picture tiles of the whole chart as JPEG files under
// "<folder>/_/_i/_im", named "_img-<row>-<column>.jpg"; anti-aliased lines
// are left out. The grid is given back (nothing for an empty chart, which
// writes no files). False when a folder or a tile could not be written; the
// other tiles are still written. Tiles are drawn on several threads when the
// source offers other drawers; each file appears whole under its name, but
// is not flushed to disk one by one (the web site's folder is put in place
// whole by its writer).
bool save_chart_tiles(const std::string& folder, const ChartSheetSource& source, int screen_width, int screen_height,
                      chart::TileGrid* grid);
// The same for a chart window: tiles of the screen's size, a wait cursor
// meanwhile, the grid's numbers given back one by one (0 for an empty chart).
bool save_window_tiles(const std::string& folder, const ChartSheetSource& source, int* tile_width, int* tile_height,
                       int* rows, int* columns);

}  // namespace chartui
