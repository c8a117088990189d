// The cost of showing the full chart through the spatial index and the
// software raster:
//
//   chart_view [folder] [persons...]
//
// For each size (default 100,000 and 1,000,000 persons) the database
// "<folder>/persons_<N>.qvn" is opened when it exists (the open is timed as
// the program does it); otherwise one is generated in memory. It is indexed
// (ChartGraph::build) and laid out with the spatial index, as the full chart
// page does after opening. Then: the first paint of a 1600 × 1000 window;
// finding the things of such a view anywhere in the chart; drawing it into a
// pixel buffer with small and with large boxes (anti-aliased lines); a
// scroll step (the uncovered 1600 × 40 strip, and with it the overview's
// place and where the step moved its picture); and the zoom-out to the
// overview picture. The first chart is the index, the layout and the first
// paint after the open, and as the program does it: the layout beside the
// persons list's rows, then the first paint; the drawn chart's memory is what the layout and the
// spatial index keep, beside what the open database holds. Views are chosen
// by a fixed seed, about half of them on boxes. Times are best of
// QV_BENCH_ROUNDS rounds (default 3) for one-off steps, and the mean, the
// median and the worst over the views for per-view steps (a view's paint:
// the best of three draws), with the slowest view's place, its processor
// time and what it showed (QV_BENCH_VERBOSE=1: every view over 5 ms), and
// the slowest single draw.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/must.h"
#include "bench/random.h"
#include "bench/synthetic_family.h"
#include "charts/chart_spatial_index.h"
#include "charts/full_chart_drawing.h"
#include "charts/full_chart_layout.h"
#include "charts/full_chart_page_rules.h"
#include "charts/raster_canvas.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "shell/persons_table.h"
#include "store/strutil.h"

namespace {

constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 1000;
constexpr int kViews = 400;
constexpr int kDrawsPerView = 3;

int g_rounds = 3;

class FixedMeasurer final : public chart::TextMeasurer {
 public:
  int char_width(const chart::ChartFont& font, char16_t) const override { return font.height / 2; }
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Times {
  std::vector<double> ms;
  void add(double seconds) { ms.push_back(seconds * 1e3); }
  void print(const char* name) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("  %-40s mean %8.3f ms  median %8.3f ms  worst %8.3f ms\n", name, sum / ms.size(), ms[ms.size() / 2],
                ms.back());
  }
};

// One drawn view: its time, the chart rectangle it shows and what the
// spatial index found for it.
struct View {
  double ms = 0;
  // Of this thread: what the view cost beside what the machine took, and
  // how much of it the kernel spent (page faults).
  double cpu_ms = 0, system_ms = 0;
  long faults = 0;
  chart::Rect area;
  size_t boxes = 0, lines = 0, outlines = 0;
  void print(const char* name) const {
    std::printf(
        "  %-40s %8.3f ms  (cpu %.3f ms, of it system %.3f ms, %ld page faults) at x %d..%d, y %d..%d: %zu "
        "boxes, %zu lines, %zu outlines\n",
        name, ms, cpu_ms, system_ms, faults, area.left, area.right, area.top, area.bottom, boxes, lines, outlines);
  }
};

struct ThreadUsage {
  double user = 0, system = 0;
  long faults = 0;
  static ThreadUsage now() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return {seconds(u.ru_utime), seconds(u.ru_stime), u.ru_minflt + u.ru_majflt};
  }
};

// Scroll positions of views anywhere: half centred on a random box, half at
// random points of the chart's rectangle.
std::vector<chart::ScrollPosition> views(const ChartGraph& g, const chart::ChartExtents& view, const ChartMetrics& m,
                                         const chart::ClientRect& client) {
  bench::Random rng(99);
  std::vector<chart::ScrollPosition> out;
  for (int i = 0; i < kViews; ++i) {
    int x, y;
    if (i % 2 == 0) {
      const ChartNode& n = g.nodes[rng.below(g.node_count())];
      x = n.x;
      y = n.y;
    } else {
      x = view.least_x + static_cast<int>(rng.below(static_cast<int>(std::clamp<int64_t>(view.width(), 1, INT_MAX))));
      y = view.least_y + static_cast<int>(rng.below(static_cast<int>(std::clamp<int64_t>(view.height(), 1, INT_MAX))));
    }
    out.push_back(chart::centre_on(x, y, client, view, m));
  }
  return out;
}

// As the program shows an opened database: once the person index is built,
// the layout and its spatial index run on a thread of their own beside the
// persons list's rows; when both are done the list is shown, and the chart
// page takes its extents, scroll position and overview and paints. Prints
// how long after the list the chart is on screen (goal: within 1 s).
void program_open_figures(xml& doc, const ChartMetrics& m, uint32_t options, const chart::ClientRect& client,
                          const chart::TextMeasurer& measurer) {
  ChartGraph g;
  bench::must(g.build(doc));
  chart::ChartSpatialIndex index;
  double laid = 0, listed = 0, both = 0;
  {
    persons::PersonsTable rows;
    const double t0 = now();
    std::thread beside([&] {
      chart::lay_out_and_index(g, m, index);
      laid = now() - t0;
    });
    rows.fill(doc);
    listed = now() - t0;
    beside.join();
    both = now() - t0;
  }
  const double t0 = now();
  const chart::PageExtents e = chart::page_extents(g, client, m);
  const chart::ScrollPosition pos = chart::initial_scroll(doc, g, client, e.view, m);
  const chart::Size2 o = chart::overview_size(client, e.view, m);
  chart::RasterImage overview(std::max(1, o.w), std::max(1, o.h));
  chart::RasterCanvas overview_canvas(overview, measurer, false);
  chart::render_overview(overview_canvas, g, e.view, m, o);
  chart::RasterImage image(client.right - client.left, client.bottom - client.top);
  chart::RasterCanvas canvas(image, measurer, true);
  chart::DrawScratch scratch;
  chart::ChartSelection hits(chart::hit_capacity_for(1920, 1080));
  const chart::FullChartView v{&g, &index, m, options, client, pos, e.view};
  chart::draw_full_chart(canvas, v, {0, 0, image.width - 1, image.height - 1}, &hits, nullptr, scratch);
  const double shown = now() - t0;
  std::printf(
      "  %-40s %8.1f ms  after the list (rows %.0f ms; layout and spatial index beside them %.0f ms; then "
      "extents, overview and first paint %.1f ms; goal: within 1000 ms)\n",
      "first chart, as the program opens", (std::max(0.0, both - listed) + shown) * 1e3, listed * 1e3, laid * 1e3,
      shown * 1e3);
}

void run_size(const std::string& folder, int persons) {
  const std::string path = folder + "/persons_" + std::to_string(persons) + ".qvn";
  xml generated;
  xml* doc = &generated;
  double t0 = now();
  long database_kb = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    family::reset_state(family::current());
    const bench::Step open = bench::measure(
        [&] { bench::must(family::open_database(family::current(), strutil::utf8_to_wide(path).c_str()).code); });
    doc = &family::current().doc;
    database_kb = open.kept_kb;
    std::printf("%s: opened in %.2f s (%.0f MiB held)\n", path.c_str(), open.seconds, database_kb / 1024.0);
  } else {
    const bench::Step made = bench::measure([&] {
      bench::must(bench::build_synthetic_family(generated, {.persons = persons, .seed = 2024}));
      bench::must(person::recompute_all_accessories(generated));
    });
    database_kb = made.kept_kb;
    std::printf("%d persons generated in %.1f s (%.0f MiB held)\n", persons, now() - t0, database_kb / 1024.0);
  }
  const chart::ClientRect client{0, 0, kViewWidth, kViewHeight};
  FixedMeasurer measurer;

  for (uint32_t size : {ChartOptions::kSmall, ChartOptions::kPhotoBoxes}) {
    const uint32_t options = size | ChartOptions::kLight | ChartOptions::kAntiAliased;
    const ChartMetrics m = ChartOptions::metrics_for(options);
    g_chart_options.set(options, 0xFFu);
    ChartGraph g;
    t0 = now();
    bench::must(g.build(*doc));
    const double build = now() - t0;
    // What the page does once the index is built: the layout, the spatial
    // index, the extents, the scroll position and the first paint.
    chart::ChartSpatialIndex index;
    chart::RasterImage image(kViewWidth, kViewHeight);
    chart::DrawScratch scratch;
    chart::ChartSelection hits(chart::hit_capacity_for(1920, 1080));
    chart::PageExtents e;
    double layout = 0, first_paint = 0;
    const bench::Step first = bench::measure([&] {
      t0 = now();
      chart::lay_out_and_index(g, m, index);
      layout = now() - t0;
      e = chart::page_extents(g, client, m);
      const chart::ScrollPosition pos = chart::initial_scroll(*doc, g, client, e.view, m);
      t0 = now();
      chart::RasterCanvas canvas(image, measurer, true);
      const chart::FullChartView v{&g, &index, m, options, client, pos, e.view};
      chart::draw_full_chart(canvas, v, {0, 0, kViewWidth - 1, kViewHeight - 1}, &hits, nullptr, scratch);
      first_paint = now() - t0;
    });
    bench::Step index_step;
    for (int round = 0; round < g_rounds; ++round) {
      chart::ChartSpatialIndex again;
      const bench::Step s = bench::measure([&] { again.build(g, m); });
      if (round == 0 || s.seconds < index_step.seconds) index_step = s;
    }
    std::printf(" %s boxes: %d nodes, %d outlines, %d cells; build %.0f ms, layout %.0f ms\n",
                size == ChartOptions::kSmall ? "small" : "large photo", g.node_count(), index.outline_count(),
                index.cells(), build * 1e3, layout * 1e3);
    std::printf("  %-40s %8.1f ms  %.1f MiB held, peak +%.1f MiB\n", "spatial index build", index_step.seconds * 1e3,
                index.memory_bytes() / 1048576.0, index_step.peak_growth_kb / 1024.0);
    std::printf("  %-40s %8.1f ms  (layout %.0f ms, first paint %.1f ms; with the index build %.0f ms)\n",
                "first chart after the index", first.seconds * 1e3, layout * 1e3, first_paint * 1e3,
                (first.seconds + build) * 1e3);
    std::printf("  %-40s %8.1f MiB  = %.1f%% of the open database (goal: below 10%%)\n", "drawn chart's memory",
                first.kept_kb / 1024.0, database_kb > 0 ? 100.0 * first.kept_kb / database_kb : 0.0);

    if (size == ChartOptions::kSmall) program_open_figures(*doc, m, options, client, measurer);

    const std::vector<chart::ScrollPosition> positions = views(g, e.view, m, client);
    const chart::Rect whole{0, 0, kViewWidth - 1, kViewHeight - 1};
    Times query, draw, strip, strip_with_overview;
    const chart::Overview panel = chart::overview_layout(client, e.view, m);
    View worst;
    double once = 0;  // the slowest single draw
    int drawn = 0;
    for (const chart::ScrollPosition& pos : positions) {
      const chart::Rect area = chart::chart_area(whole, client, pos);
      t0 = now();
      index.boxes_in(chart::visible_centres(whole, client, pos, m), scratch.boxes);
      index.lines_in(area, scratch.lines);
      index.outlines_in(area, scratch.outlines);
      query.add(now() - t0);

      chart::RasterCanvas canvas(image, measurer, true);
      const chart::FullChartView v{&g, &index, m, options, client, pos, e.view};
      // Each view is drawn a few times and its fastest draw kept: a view
      // slow every time is the chart's, one slow once is the machine's.
      View seen;
      for (int again = 0; again < kDrawsPerView; ++again) {
        const ThreadUsage u0 = ThreadUsage::now();
        t0 = now();
        const int boxes = chart::draw_full_chart(canvas, v, whole, &hits, nullptr, scratch);
        const double ms = (now() - t0) * 1e3;
        const ThreadUsage u1 = ThreadUsage::now();
        once = std::max(once, ms);
        if (again > 0 && ms >= seen.ms) continue;
        if (again == 0) drawn += boxes;
        seen = {ms,
                (u1.user + u1.system - u0.user - u0.system) * 1e3,
                (u1.system - u0.system) * 1e3,
                u1.faults - u0.faults,
                area,
                scratch.boxes.size(),
                scratch.lines.size(),
                scratch.outlines.size()};
      }
      draw.ms.push_back(seen.ms);
      if (seen.ms > worst.ms) worst = seen;
      if (std::getenv("QV_BENCH_VERBOSE") && seen.ms > 5) seen.print("slow view");

      // A scroll step by 40 pixels draws the uncovered strip.
      const chart::ScrollStep step = chart::scroll_by(pos, 0, 40, pos, client, e.view, m);
      const chart::FullChartView moved{&g, &index, m, options, client, step.pos, e.view};
      const chart::Rect uncovered{0, kViewHeight - 40, kViewWidth - 1, kViewHeight - 1};
      chart::RasterCanvas strip_canvas(image, measurer, true);
      strip_canvas.set_clip(uncovered);
      t0 = now();
      chart::draw_full_chart(strip_canvas, moved, whole, &hits, nullptr, scratch, &uncovered);
      strip.add(now() - t0);
      // With the overview shown, its panel's place and where the move took
      // its picture are drawn again beside the strip.
      t0 = now();
      for (const chart::Rect& r : chart::fixed_area_repaints(client, step.pos.dx - pos.dx, step.pos.dy - pos.dy,
                                                             std::vector<chart::Rect>{panel.panel})) {
        chart::RasterCanvas fixed_canvas(image, measurer, true);
        fixed_canvas.set_clip(r);
        chart::draw_full_chart(fixed_canvas, moved, whole, &hits, nullptr, scratch, &r);
      }
      strip_with_overview.add(now() - t0 + strip.ms.back() / 1e3);
    }
    std::printf("  views of %dx%d: %.1f boxes drawn on average\n", kViewWidth, kViewHeight,
                static_cast<double>(drawn) / kViews);
    query.print("query of a view (boxes, lines, outlines)");
    draw.print("one paint of a view (best of 3 draws)");
    worst.print("the slowest view");
    std::printf("  %-40s %8.3f ms  (a view's slowest draw: what the machine added)\n", "the slowest single draw", once);
    strip.print("scroll step (40-pixel strip)");
    strip_with_overview.print("scroll step with the overview's places");

    const chart::Size2 o = chart::overview_size(client, e.view, m);
    chart::RasterImage overview(std::max(1, o.w), std::max(1, o.h));
    double best = 0;
    int scale = 1;
    for (int round = 0; round < g_rounds; ++round) {
      chart::RasterCanvas canvas(overview, measurer, false);
      t0 = now();
      scale = chart::render_overview(canvas, g, e.view, m, o);
      const double s = now() - t0;
      if (round == 0 || s < best) best = s;
    }
    std::printf("  %-40s %8.1f ms  (%dx%d, scale %d)\n", "zoom-out: the overview picture", best * 1e3, o.w, o.h, scale);
  }
  if (doc != &generated) family::reset_state(family::current());
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 1000000});
  g_rounds = args.rounds;
  for (int persons : args.sizes) run_size(args.folder, persons);
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("max resident %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
