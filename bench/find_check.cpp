// Find, Advanced find and the database check over a big database: a Find
// next through the persons list that wraps once around every row, Advanced
// find with an any-field text (every person's and event's texts read), and
// the whole check (both phases), beside the database's open. Each search's
// processor time (every thread's) is printed too: on a loaded machine it
// says more than the wall time. The open is
// prepared as the program prepares it: the person index, then the chart's
// layout followed by the life years on one thread beside the persons
// list's rows on another. Advanced find is timed as a user meets it: the
// first search after the open (the life years made by the open), the first
// after a commit (the search makes them), and a next one. For the check
// it also prints the longest wait between two progress calls (the window
// turns its event loop there, so Cancel answers within it) and the longest
// time the progress position stood still.
//
//   find_check [folder] [persons...]     (default 100000)
//
// The database is opened read-only in spirit: the check repairs counts in
// memory, and nothing is saved or closed through a save.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "charts/full_chart_page_rules.h"
#include "editing/database_check.h"
#include "editing/person_search.h"
#include "model/family.h"
#include "model/lifespan.h"
#include "model/options.h"
#include "shell/persons_table.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void run(const bench::Args& args, int persons) {
  const std::string path = args.folder + "/persons_" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  family::Database& db = family::current();
  for (int round = 0; round < args.rounds; ++round) {
    family::reset_state(db);
    const bench::Step open = bench::measure([&] {
      if (family::open_database(db, strutil::utf8_to_wide(path).c_str()).failed()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
      }
    });
    const bench::Step index = bench::measure([&] {
      if (db.graph.build(db.doc)) std::exit(1);
    });
    // The open's last passes: the layout and the life years beside the rows.
    persons::PersonsTable table;
    double layout_s = 0, life_s = 0;
    const bench::Step prepare = bench::measure([&] {
      std::thread beside([&] {
        const Clock::time_point t0 = Clock::now();
        chart::ChartSpatialIndex spatial;
        chart::lay_out_and_index(db.graph, g_chart_metrics, spatial);
        const Clock::time_point t1 = Clock::now();
        (void)KeptLifespans::instance().get(db.doc, db.graph, LifespanEstimator::current_utc_year());
        layout_s = std::chrono::duration<double>(t1 - t0).count();
        life_s = since(t1);
      });
      table.fill(db.doc);
      beside.join();
    });
    const int rows = table.row_count();

    // Find next from the middle row round the whole list. The Find window
    // reads the list's names once (the first search) and then only matches.
    const int focused = rows / 2;
    std::vector<std::u16string> names(static_cast<size_t>(rows));
    const bench::Step read_names = bench::measure([&] {
      for (int i = 0; i < rows; ++i) names[static_cast<size_t>(i)] = table.cell(i, persons::kName);
    });
    // A text nobody's name holds: every row is tested once, round the end.
    SearchExpression expr;
    expr.parse(u"zq-no-such-name");
    search::FindStepper stepper;
    int tested = 0;
    search::FindResult found;
    const bench::Step find = bench::measure([&] {
      found = stepper.next(rows, focused, true, true, [&](int i) {
        ++tested;
        return expr.match(names[static_cast<size_t>(i)].c_str(), false);
      });
    });

    search::Criteria criteria;
    criteria.any_field = u"zq-no-such-text";
    std::vector<search::ResultRow> result;
    search::LifeYears kept;  // as the window holds them
    const bench::Step advanced = bench::measure([&] { (void)search::advanced_find(db, criteria, &result, 0, &kept); });
    // After a commit the kept life years no longer hold: the search makes them.
    kept.clear();
    KeptLifespans::instance().clear();
    const bench::Step after_commit =
        bench::measure([&] { (void)search::advanced_find(db, criteria, &result, 0, &kept); });
    search::Criteria some;
    some.any_field =
        names[static_cast<size_t>(focused)].empty() ? u"a" : names[static_cast<size_t>(focused)].substr(0, 4);
    std::vector<search::ResultRow> result2;
    const bench::Step advanced2 = bench::measure([&] { (void)search::advanced_find(db, some, &result2, 0, &kept); });

    // The check, with the gaps between progress calls.
    double longest_gap = 0, longest_still = 0;
    Clock::time_point last_call = Clock::now(), last_move = last_call;
    int last_position = -1;
    auto progress = [&](int position) {
      const Clock::time_point now = Clock::now();
      longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_call).count());
      last_call = now;
      if (position != last_position) {
        longest_still = std::max(longest_still, std::chrono::duration<double>(now - last_move).count());
        last_move = now;
        last_position = position;
      }
      return false;
    };
    xml errors;
    dbcheck::FileRepairs repairs;
    const Clock::time_point c0 = Clock::now();
    const dbcheck::Outcome o1 = dbcheck::check_persons(db, errors, progress);
    const double phase1 = since(c0);
    const Clock::time_point c1 = Clock::now();
    const dbcheck::Outcome o2 = dbcheck::check_files(db, progress, &repairs);
    const double phase2 = since(c1);
    const int error_count = dbcheck::error_count(errors);

    // Cancel in the middle of phase 1: the time from the request to the return.
    Clock::time_point asked{};
    (void)dbcheck::check_persons(db, errors, [&](int position) {
      if (position >= 35 && asked == Clock::time_point{}) asked = Clock::now();
      return asked != Clock::time_point{};
    });
    const double cancel = since(asked);

    std::printf(
        "%d persons: open %.2f s (+ index %.2f s, + layout %.2f s then life years %.2f s beside the list's rows: "
        "%.2f s); names read for Find %.2f s; find next wrapping: %.1f ms (%d rows "
        "tested, found row %d, status %d); advanced find any-field without a match: first after the open %.0f ms, "
        "first after a commit %.0f ms, then with \"%s\" %.0f ms (%zu rows; processor %.0f, %.0f, %.0f ms); check %.2f "
        "s "
        "(persons %.2f s %s, files %.2f s %s: %d errors, %d counts set, %d records made) = %.2f x open; longest wait "
        "between progress calls %.2f ms, position still at most %.2f s; cancel answered in %.3f ms\n",
        persons, open.seconds, index.seconds, layout_s, life_s, prepare.seconds, read_names.seconds, find.seconds * 1e3,
        tested, found.found, found.status, advanced.seconds * 1e3, after_commit.seconds * 1e3,
        strutil::wide_to_utf8(some.any_field).c_str(), advanced2.seconds * 1e3, result2.size(),
        advanced.cpu_seconds * 1e3, after_commit.cpu_seconds * 1e3, advanced2.cpu_seconds * 1e3, phase1 + phase2,
        phase1, o1 == dbcheck::Outcome::kDone ? "done" : "NOT DONE", phase2,
        o2 == dbcheck::Outcome::kDone ? "done" : "NOT DONE", error_count, repairs.counts_changed,
        repairs.records_created, (phase1 + phase2) / open.seconds, longest_gap * 1e3, longest_still, cancel * 1e3);
    std::fflush(stdout);
    table.clear();
    KeptLifespans::instance().clear();
  }
  // Never through a save: the scratch database stays as it was.
  family::reset_state(db);
}

}  // namespace

int main(int argc, char** argv) {
  uitext::init(g_text_table, g_text_table_count);
  const bench::Args args = bench::parse_args(argc, argv, {100000});
  for (int persons : args.sizes) run(args, persons);
  return 0;
}
