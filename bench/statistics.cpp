// Cost of the statistics dialog: opens a generated database of 100,000 and
// of 1,000,000 persons, makes its derived data, person index and chart
// layout as opening does, then times what filling the statistics page
// costs: the record counts, the lifespan estimator and all four diagrams'
// series; the rows of the anniversaries of today's period and their loading
// into the list; and the dialog itself offscreen, from its construction
// until both pages are filled and shown: once with the life years the
// opening made ahead (what a user meets after opening), once without them
// (the first time after a commit). Goal: the dialog filled within 1 s at
// 1,000,000 persons.
//
//   statistics [folder] [persons...]
//
// QV_BENCH_ROUNDS sets the number of rounds (default 3); the best time of
// the rounds is given, since the machine may be shared. The databases are
// written into the folder (default /tmp/quorvane-bench) when they are not
// there yet.
#include <stdlib.h>

#include <QApplication>
#include <QDate>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/event_wait.h"
#include "bench/measure.h"
#include "bench/must.h"
#include "bench/synthetic_family.h"
#include "charts/full_chart_page_rules.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/database.h"
#include "model/family.h"
#include "model/lifespan.h"
#include "model/options.h"
#include "platform/registry.h"
#include "publishing/anniversaries.h"
#include "publishing/statistics.h"
#include "publishing/ui/statistics_dlg.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using bench::measure;
using bench::Step;

constexpr int kDiagramWidth = 282;  // pixels of the diagram area at 100 %

int g_rounds = 3;

void print(const char* name, const Step& s, int persons) {
  std::printf("  %-32s %7.3f s (cpu %7.3f s) %6.3f us/person  peak +%6.1f MiB\n", name, s.seconds, s.cpu_seconds,
              s.seconds * 1e6 / persons, s.peak_growth_kb / 1024.0);
}

void keep_best(Step* best, const Step& s, int round) {
  if (round == 0) {
    *best = s;
    return;
  }
  best->seconds = std::min(best->seconds, s.seconds);
  best->cpu_seconds = std::min(best->cpu_seconds, s.cpu_seconds);
}

struct Run {
  int persons = 0;
  Step counts, estimator, series[4], fill, anniversaries, list, dialog, dialog_cold;
};

anniversary::Day day_of(const QDate& d) { return {d.year(), d.month(), d.day()}; }

Run run(const std::string& folder, int persons) {
  const std::string path = folder + "/synthetic-" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  // The dialog reads the open database.
  family::Database& db = family::current();
  family::reset_state(db);
  db.graph.clear();
  db.path = strutil::utf8_to_wide(path);
  XmlCursorHandle c = xml::kNoCursor;
  const Step open = measure([&] {
    if (db.doc.load(&c, strutil::utf8_to_wide(path).c_str())) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      std::exit(1);
    }
    bench::must(person::recompute_all_accessories(db.doc));
    bench::must(db.graph.build(db.doc));
    chart::ChartSpatialIndex spatial;
    chart::lay_out_and_index(db.graph, g_chart_metrics, spatial);
  });
  // The opening makes the life years beside the persons list's rows.
  const Step ahead =
      measure([&] { (void)KeptLifespans::instance().get(db.doc, db.graph, LifespanEstimator::current_utc_year()); });
  std::printf(
      "%s: %d persons, %d nodes; opened (parse, derived data, index, layout) in %.2f s, life years made ahead in "
      "%.3f s; best of %d rounds\n",
      path.c_str(), persons, db.graph.node_count(), open.seconds, ahead.seconds, g_rounds);

  Run r;
  r.persons = persons;
  const int year = LifespanEstimator::current_utc_year();
  for (int round = 0; round < g_rounds; ++round) {
    stats::Counts counts;
    keep_best(&r.counts, measure([&] { counts = stats::count_records(db); }), round);
    std::unique_ptr<LifespanEstimator> estimator;
    keep_best(&r.estimator, measure([&] { estimator = std::make_unique<LifespanEstimator>(db.doc, db.graph, year); }),
              round);
    const stats::LifeYears years = stats::life_years(*estimator);
    size_t drawn = 0;
    for (int d = 0; d < 4; ++d) {
      keep_best(&r.series[d], measure([&] {
        const stats::Series s = stats::compute(stats::kDiagrams[d], years, db.graph, kDiagramWidth);
        drawn += s.exists() ? static_cast<size_t>(s.last - s.first + 1) : 0;
      }),
                round);
    }
    // The page as the dialog fills it: counts, estimator, the first diagram.
    keep_best(&r.fill, measure([&] {
      const stats::Counts again = stats::count_records(db);
      const LifespanEstimator e(db.doc, db.graph, year);
      const stats::Series s = stats::compute(stats::Diagram::LifeSpan, stats::life_years(e), db.graph, kDiagramWidth);
      drawn += s.exists() && again.persons == counts.persons ? 1 : 0;
    }),
              round);
    // The anniversaries page's rows: today's period of four weeks.
    const QDate today = QDate::currentDate();
    size_t rows = 0;
    keep_best(&r.anniversaries, measure([&] {
      rows = anniversary::rows(db, day_of(today.addDays(-14)), day_of(today.addDays(14))).size();
    }),
              round);
    // The rows loaded into the list and drawn.
    {
      CStatisticsDlg dialog(family::current());
      dialog.Tabs()->setCurrentIndex(1);
      dialog.show();
      bench::settle(1);
      const std::vector<anniversary::Row> found =
          anniversary::rows(db, day_of(today.addDays(-14)), day_of(today.addDays(14)));
      keep_best(&r.list, measure([&] {
        dialog.AnniversariesPage()->Grid()->Show(found);
        dialog.AnniversariesPage()->Grid()->repaint();
      }),
                round);
    }
    // The dialog as the user meets it: made, shown, both pages filled and
    // painted; with the life years the opening made, then without them.
    const auto dialog_filled = [&] {
      CStatisticsDlg dialog(family::current());
      bool filled = false;
      QObject::connect(&dialog, &CStatisticsDlg::pagesFilled, [&filled] { filled = true; });
      dialog.show();
      bench::turn_until([&filled] { return filled; });
      dialog.repaint();
      drawn += dialog.StatisticsPage()->Series().exists() ? 1 : 0;
    };
    const int year_now = LifespanEstimator::current_utc_year();
    (void)KeptLifespans::instance().get(db.doc, db.graph, year_now);
    keep_best(&r.dialog, measure(dialog_filled), round);
    KeptLifespans::instance().clear();
    keep_best(&r.dialog_cold, measure(dialog_filled), round);
    if (round == 0) {
      std::printf("  %d persons, %d families, %d files; %d estimator entries; %zu points drawn; %zu anniversaries\n",
                  counts.persons, counts.families, counts.files, estimator->count, drawn, rows);
    }
  }
  print("record counts", r.counts, persons);
  print("lifespan estimator", r.estimator, persons);
  static const char* const kNames[] = {"life span series", "life expectancy series", "children series",
                                       "adult children series"};
  double all_series = 0;
  for (int d = 0; d < 4; ++d) {
    print(kNames[d], r.series[d], persons);
    all_series += r.series[d].seconds;
  }
  std::printf("  %-32s %7.3f s\n", "all four series", all_series);
  std::printf("  %-32s %7.3f s\n", "counts + estimator + all series",
              r.counts.seconds + r.estimator.seconds + all_series);
  print("page filled (first diagram)", r.fill, persons);
  print("anniversaries of 4 weeks", r.anniversaries, persons);
  print("rows loaded into the list", r.list, persons);
  print("dialog filled, life years kept", r.dialog, persons);
  print("dialog filled, life years made", r.dialog_cold, persons);
  std::printf("  goal: the dialog filled within 1 s at 1,000,000 persons\n");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 1000000});
  // The dialog offscreen, with settings of its own and the English texts.
  char home[] = "/tmp/quorvane-statistics-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  setenv("HOME", home, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Registry::current_user().reload();
  QApplication application(argc, argv);
  uitext::init(g_text_table, g_text_table_count);
  g_rounds = args.rounds;
  bench::run_sizes(args, run);
  return 0;
}
