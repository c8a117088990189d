/*
 * Holds a chart's drawing source together with the screen size and, when the site asks for them,
 * writes the tiles into a folder and reports their grid.
 */
#include "publishing/ui/chart_tiles.h"

#include "charts/ui/full_chart_dlg.h"
#include "store/fileutil.h"

namespace reportui {

ChartTileSource::ChartTileSource(chartui::ChartSheetSource source, int screen_width, int screen_height)
    : source_(std::move(source)), screen_width_(screen_width), screen_height_(screen_height) {}

ChartTileSource ChartTileSource::of(chartui::ChartSheetSource source) {
  const chartui::ScreenInfo screen = chartui::screen_info();
  return ChartTileSource(std::move(source), screen.width, screen.height);
}

ChartTileSource ChartTileSource::of(const CFullChartDlg& page) { return of(page.SheetSource()); }

bool ChartTileSource::save_tiles(const std::u16string& folder, html::ChartTiles* grid) {
  *grid = {};
  // An empty chart is a success with an empty grid, so the caller must look at the grid and not
  // only at the result.
  if (!source_.draw) return true;
  std::string on_disk;
  if (!fileutil::native::path(folder.c_str(), on_disk)) return false;
  chart::TileGrid tiles;
  // The grid is handed back even when writing failed; the return value alone tells whether the
  // tiles are there.
  const bool written = chartui::save_chart_tiles(on_disk, source_, screen_width_, screen_height_, &tiles);
  *grid = {tiles.tile_width, tiles.tile_height, tiles.rows, tiles.columns};
  return written;
}

}  // namespace reportui
