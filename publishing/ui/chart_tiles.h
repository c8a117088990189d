// The chart of a chart window as the web site's picture tiles: what the
// window shows is taken on the window's thread, the tiles may then be drawn
// on another while the window goes on painting.
#pragma once

#include <string>

#include "charts/ui/chart_output.h"
#include "publishing/publish_site.h"

class CFullChartDlg;

namespace reportui {

class ChartTileSource : public html::TileProvider {
 public:
  ChartTileSource(chartui::ChartSheetSource source, int screen_width, int screen_height);
  // A chart window's chart, at the screen's size (an empty chart draws no
  // tiles).
  static ChartTileSource of(chartui::ChartSheetSource source);
  // The full chart page's.
  static ChartTileSource of(const CFullChartDlg& page);

  bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override;

 private:
  chartui::ChartSheetSource source_;
  int screen_width_;
  int screen_height_;
};

}  // namespace reportui
