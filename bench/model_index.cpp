// Cost of the person index of an opened database: loads a generated database
// of 100,000 and of 200,000 persons from its file, computes every person's
// derived data and builds ChartGraph, and prints the time and the peak memory
// growth of each step per person, beside the parse time of the file.
//
//   model_index [folder] [persons...]
//
// QV_BENCH_ROUNDS sets the number of rounds (default 3).
//
// The databases are written into the folder (default /tmp/quorvane-bench)
// when they are not there yet.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/must.h"
#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "store/strutil.h"

namespace {

using bench::must;

int g_rounds = 3;  // from the arguments

using bench::measure;
using bench::Step;

void print(const char* name, const Step& s, int persons) {
  std::printf("  %-26s %7.3f s (cpu %7.3f s) %6.2f us/person  peak +%6.1f MiB (%5.0f B/person)  kept +%6.1f MiB\n",
              name, s.seconds, s.cpu_seconds, s.seconds * 1e6 / persons, s.peak_growth_kb / 1024.0,
              s.peak_growth_kb * 1024.0 / persons, s.kept_kb / 1024.0);
}

struct Run {
  int persons = 0;
  Step parse, accessories, graph, display;
};

Run run(const std::string& folder, int persons) {
  const std::string path = folder + "/synthetic-" + std::to_string(persons) + ".qvn";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::printf("writing %s ...\n", path.c_str());
    bench::SyntheticCounts counts;
    if (bench::write_synthetic_family(strutil::utf8_to_wide(path).c_str(), {.persons = persons, .seed = 2024},
                                      &counts)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    stat(path.c_str(), &st);
  }
  Run r;
  r.persons = persons;
  const std::u16string wide = strutil::utf8_to_wide(path);
  // The machine may be shared: the best time of a few rounds, each from a
  // fresh load; the peaks of the first round.
  const auto keep = [](Step* best, const Step& s, int round) {
    if (round == 0) {
      *best = s;
      return;
    }
    best->seconds = std::min(best->seconds, s.seconds);
    best->cpu_seconds = std::min(best->cpu_seconds, s.cpu_seconds);
  };
  for (int round = 0; round < g_rounds; ++round) {
    family::current().graph.clear();
    family::reset_state(family::current());
    keep(&r.parse, measure([&] {
      XmlCursorHandle c;
      if (family::current().doc.load(&c, wide.c_str())) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
      }
    }), round);
    if (round == 0) {
      int n = 0;
      must(family::current().doc.count(0, "Family/persons/person", &n));
      int events = 0;
      must(family::current().doc.count(0, "Family/events/event", &events));
      std::printf("%s: %lld bytes, %d persons, %d events; best of %d rounds\n", path.c_str(),
                  static_cast<long long>(st.st_size), n, events, g_rounds);
    }
    keep(&r.accessories, measure([] { bench::must(person::recompute_all_accessories(family::current().doc)); }), round);
    keep(&r.graph, measure([] { bench::must(family::current().graph.build(family::current().doc)); }), round);
    keep(&r.display, measure([] { bench::must(event::compute_display_attributes(family::current().doc)); }), round);
  }
  print("parse file", r.parse, persons);
  print("derived data (accessories)", r.accessories, persons);
  print("ChartGraph::build", r.graph, persons);
  print("event display attributes", r.display, persons);
  const double steps = r.accessories.seconds + r.graph.seconds;
  const double cpu = r.accessories.cpu_seconds + r.graph.cpu_seconds;
  std::printf("  derived data + graph = %.3f s = %.0f%% of the parse time (cpu %.0f%%; goal: below 100%%)\n", steps,
              100.0 * steps / r.parse.seconds, 100.0 * cpu / r.parse.cpu_seconds);
  family::current().graph.clear();
  family::reset_state(family::current());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 200000});
  g_rounds = args.rounds;
  const std::vector<Run> runs = bench::run_sizes(args, run);
  if (runs.size() >= 2) {
    const Run& a = runs[0];
    const Run& b = runs[1];
    const double f = static_cast<double>(b.persons) / a.persons;
    std::printf("growth %d -> %d persons (x%.1f; goal: at most x%.1f):\n", a.persons, b.persons, f, f * 1.1);
    const auto line = [](const char* name, const Step& x, const Step& y) {
      std::printf("  %-14s time x%.2f (cpu x%.2f)  peak x%.2f\n", name, y.seconds / x.seconds,
                  y.cpu_seconds / x.cpu_seconds, static_cast<double>(y.peak_growth_kb) / x.peak_growth_kb);
    };
    line("parse", a.parse, b.parse);
    line("derived data", a.accessories, b.accessories);
    line("graph", a.graph, b.graph);
  }
  return 0;
}
