// Cost of the full chart's picture tiles alone, as the web site draws them:
// opens a generated database, lays out its full chart page and writes its
// tiles of the screen's size, each round into a new folder, with nothing else
// running beside them. Prints the tiles' wall and processor time (of all
// their threads) and their count and size.
//
//   chart_tiles [folder] [persons...]      (default 100000)
//
// The database is the publishing benchmark's (publish_<persons>.qvn), made
// when missing; the tiles are of a 1920x1080 screen. The tiles of the last
// round stay in <folder>/tiles_<persons>, to compare with those of another
// build.

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "charts/chart_pages.h"
#include "charts/ui/chart_output.h"
#include "charts/ui/full_chart_dlg.h"
#include "model/family.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;
  int tiles = 0;
  double mb = 0;
  bool ok = false;
};

Figures run_once(const std::string& folder, int persons, int rounds, int width, int height) {
  Figures best;
  int argc = 1;
  char name[] = "chart_tiles";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path = folder + "/publish_" + std::to_string(persons) + ".qvn";
  if (!family::open_database(family::current(), strutil::utf8_to_wide(path).c_str()).ok()) return best;
  CFullChartDlg page(family::current());
  page.resize(1000, 700);
  page.RebuildChart();
  const chartui::ChartSheetSource source = page.SheetSource();
  const std::string out = folder + "/tiles_" + std::to_string(persons);
  for (int round = 0; round < rounds; ++round) {
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    chart::TileGrid grid;
    Figures f;
    const bench::Step step =
        bench::measure([&] { f.ok = chartui::save_chart_tiles(out, source, width, height, &grid); });
    if (!f.ok) return f;
    f.seconds = step.seconds;
    f.cpu_seconds = step.cpu_seconds;
    f.tiles = grid.tiles();
    if (round == 0 || f.seconds < best.seconds) best = f;
  }
  best.mb = bench::folder_mb(chart::tile_folder(out));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  const bench::Args args = bench::parse_args(argc, argv, {100000});
  constexpr int width = 1920, height = 1080;
  for (int persons : args.sizes) {
    bench::ensure_synthetic_family(args.folder + "/publish_" + std::to_string(persons) + ".qvn", persons);
    const Figures f =
        bench::in_child<Figures>([&] { return run_once(args.folder, persons, args.rounds, width, height); });
    if (!f.ok) {
      std::fprintf(stderr, "the tiles of %d persons failed\n", persons);
      return 1;
    }
    std::printf("%d persons: %d tiles of %dx%d in %.2f s (cpu %.2f s), %.1f MB\n", persons, f.tiles, width, height,
                f.seconds, f.cpu_seconds, f.mb);
    std::fflush(stdout);
  }
  return 0;
}
