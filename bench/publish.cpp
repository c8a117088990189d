// Cost of publishing a database as a web site, as a user publishes it: opens
// a generated database (the core's open, timed), lays out its full chart
// page as the main window does after an open, then publishes the whole of it
// with the chart (the index page, one page per person, the icons, the
// chart's tiles), each size in a process of its own. Prints the site's time
// beside the open's, its size on disk and the peak growth of the memory, and
// the tiles' count, time and size apart (their time is part of the site's:
// the person pages are written meanwhile).
//
//   publish [folder] [persons...]      (default 10000 100000)
//
// QV_BENCH_SCREEN=<width>x<height> sets the screen the tiles take their size
// from (default 1920x1080).
//
// Goals: 100,000 persons published within 10 times their open, and within
// 11 times 10,000 persons.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "charts/ui/full_chart_dlg.h"
#include "model/family.h"
#include "publishing/publish_site.h"
#include "publishing/ui/chart_tiles.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

struct Figures {
  double open_s = 0;
  double layout_s = 0;
  double publish_s = 0;
  double publish_cpu_s = 0;
  long peak_kb = 0;
  double site_mb = 0;
  int pages = 0;
  double tiles_s = 0;
  double tiles_cpu_s = 0;
  int tiles = 0;
  double tiles_mb = 0;
  bool ok = false;
};

html::SitePicture icon() {
  html::SitePicture p;
  p.width = p.height = 16;
  p.pixels.assign(256, 0xFFFFFFFF);
  for (int i = 0; i < 16; ++i) p.pixels[static_cast<size_t>(i * 17)] = 0xFF2040C0;
  return p;
}

// The chart page's tiles, timed.
class TimedTiles : public html::TileProvider {
 public:
  explicit TimedTiles(html::TileProvider& tiles) : tiles_(tiles) {}
  bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = bench::cpu_now();
    const bool ok = tiles_.save_tiles(folder, grid);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu_seconds = bench::cpu_now() - c0;
    return ok;
  }
  double seconds = 0;
  double cpu_seconds = 0;  // of every thread of this process: the pages are written by others

 private:
  html::TileProvider& tiles_;
};

chartui::ScreenInfo bench_screen() {
  chartui::ScreenInfo screen{1920, 1080};
  if (const char* s = std::getenv("QV_BENCH_SCREEN")) {
    int w = 0, h = 0;
    if (std::sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) screen = {w, h};
  }
  return screen;
}

Figures run_once(const std::string& folder, int persons) {
  Figures f;
  int argc = 1;
  char name[] = "publish";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path = folder + "/publish_" + std::to_string(persons) + ".qvn";
  const std::string site = folder + "/site_" + std::to_string(persons);
  std::error_code ec;
  std::filesystem::remove_all(site, ec);  // a new site each round, not a replacement
  std::filesystem::remove_all(site + "_files", ec);
  std::filesystem::remove(site + ".html", ec);
  // The previous round's site is put on the disk and gone before this round
  // is timed: neither its open nor its site shares the disk with it.
  ::sync();
  const bench::Step open = bench::measure(
      [&] { f.ok = family::open_database(family::current(), strutil::utf8_to_wide(path).c_str()).ok(); });
  if (!f.ok) return f;
  f.open_s = open.seconds;

  CFullChartDlg page(family::current());
  page.resize(1000, 700);
  f.layout_s = bench::measure([&] { page.RebuildChart(); }).seconds;
  const chartui::ScreenInfo screen = bench_screen();
  reportui::ChartTileSource chart(page.SheetSource(), screen.width, screen.height);
  TimedTiles timed(chart);

  html::PublishOptions options;
  options.index_path = strutil::utf8_to_wide(site + ".html");
  options.chart = &timed;
  options.male_icon = icon();
  options.female_icon = icon();
  html::PublishResult result;
  const bench::Step publish =
      bench::measure([&] { f.ok = html::publish_site(family::current(), options, &result).ok(); });
  f.publish_s = publish.seconds;
  f.publish_cpu_s = publish.cpu_seconds;
  f.peak_kb = publish.peak_growth_kb;
  f.pages = result.pages;
  const std::string files = site + "_files";
  f.site_mb = bench::folder_mb(files) + bench::folder_mb(site + ".html");
  f.tiles_s = timed.seconds;
  f.tiles_cpu_s = timed.cpu_seconds;
  f.tiles_mb = bench::folder_mb(files + "/_/_i/_im", &f.tiles);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  const bench::Args args = bench::parse_args(argc, argv, {10000, 100000});
  const chartui::ScreenInfo screen = bench_screen();
  std::vector<Figures> best;
  for (int persons : args.sizes) {
    bench::ensure_synthetic_family(args.folder + "/publish_" + std::to_string(persons) + ".qvn", persons);
    Figures b;
    for (int round = 0; round < args.rounds; ++round) {
      const Figures f = bench::in_child<Figures>([&] { return run_once(args.folder, persons); });
      if (!f.ok) {
        std::fprintf(stderr, "publishing %d persons failed\n", persons);
        return 1;
      }
      if (round == 0 || f.publish_s < b.publish_s) b = f;
    }
    std::printf(
        "%d persons: open %.2f s, chart layout %.2f s, site %.2f s (cpu %.2f s) = %.1f x the open, %d pages, "
        "%.1f MB on disk, peak memory +%.0f MB\n"
        "  of which tiles: %d of %dx%d in %.2f s (cpu %.2f s), %.1f MB on disk\n",
        persons, b.open_s, b.layout_s, b.publish_s, b.publish_cpu_s, b.publish_s / b.open_s, b.pages, b.site_mb,
        static_cast<double>(b.peak_kb) / 1024.0, b.tiles, screen.width, screen.height, b.tiles_s, b.tiles_cpu_s,
        b.tiles_mb);
    std::fflush(stdout);
    best.push_back(b);
  }
  if (best.size() >= 2 && best[0].publish_s > 0) {
    std::printf("%d persons take %.1f x the time of %d (goal: at most 11 x; the site within 10 x the open)\n",
                args.sizes[1], best[1].publish_s / best[0].publish_s, args.sizes[0]);
  }
  return 0;
}
