// Cost of the full chart layout on generated databases, beside the time the
// same database takes to open, and of the person tree layouts.
//
//   chart_layout [folder] [persons...]
//
// For each size (default 100,000 and 1,000,000 persons) the database is
// written into the folder (default /tmp/quorvane-bench) unless it is there,
// opened with family::open_database, indexed with ChartGraph::build and laid
// out; then the ancestors chart of the person with the most generations of
// ancestors, a relationship search between him and the person farthest
// from him, and the chart of selected genera of the twelve largest genera
// (with the marks of its persons). The generated databases span about
// fifteen generations, so the ancestors chart of 30 generations is measured
// on a person index of the same size made in memory: 30 generations of
// villages whose persons take their parents from the village's previous
// generation. Prints the times (best of QV_BENCH_ROUNDS rounds, default 3;
// the layout's steps each their best of QV_BENCH_STEP_ROUNDS, default the
// same) and the memory each step added at its peak.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/must.h"
#include "bench/pugixml_reference.h"
#include "bench/synthetic_family.h"
#include "charts/full_chart_layout.h"
#include "charts/genera_layout.h"
#include "charts/person_tree_layout.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "store/strutil.h"

namespace {

int g_rounds = 3;       // from the arguments
int g_step_rounds = 3;  // QV_BENCH_STEP_ROUNDS, or the rounds

using bench::measure;
using bench::Step;

void keep_best(Step* best, const Step& s, int round) {
  if (round == 0) {
    *best = s;
  } else {
    best->seconds = std::min(best->seconds, s.seconds);
    best->cpu_seconds = std::min(best->cpu_seconds, s.cpu_seconds);
  }
}

void print(const char* name, const Step& s) {
  std::printf("  %-34s %9.3f ms  peak +%7.1f MiB\n", name, s.seconds * 1e3, s.peak_growth_kb / 1024.0);
}

// The main node with the most generations of ancestors; the nodes are in
// birth order, so parents mostly come first and one pass finds it.
int deepest_person(const ChartGraph& g) {
  std::vector<int> depth(static_cast<size_t>(g.node_count()), 1);
  int best = 0;
  for (int i = 0; i < g.node_count(); ++i) {
    const ChartNode& n = g.nodes[i];
    if (n.flags & ChartNode::kAlias) continue;
    for (int p : {n.father, chart::resolve_alias(g, n.mother)}) {
      if (p >= 0 && p < i) depth[i] = std::max(depth[i], depth[p] + 1);
    }
    if (depth[i] > depth[best]) best = i;
  }
  return best;
}

// The person a breadth-first walk over all relations reaches last.
int farthest_from(const ChartGraph& g, int a) {
  std::vector<uint8_t> seen(static_cast<size_t>(g.node_count()), 0);
  std::vector<int> queue{a};
  seen[a] = 1;
  for (size_t head = 0; head < queue.size(); ++head) {
    const ChartNode& n = g.nodes[queue[head]];
    const auto visit = [&](int v) {
      v = chart::resolve_alias(g, v);
      if (v >= 0 && !seen[v]) {
        seen[v] = 1;
        queue.push_back(v);
      }
    };
    visit(n.father);
    visit(n.mother);
    for (int c : n.children) visit(c);
    for (int p : n.partners) visit(p);
  }
  return queue.back();
}

// A digest of everything the layout leaves (per node its place, anchor,
// offset, generation, component, flags and lists; the outlines, separators
// and roots), so that a change of the layout's speed can show it kept the
// results.
uint64_t layout_digest(const ChartGraph& g) {
  uint64_t h = 1469598103934665603ULL;
  const auto mix = [&h](int64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= static_cast<uint8_t>(v >> (8 * k));
      h *= 1099511628211ULL;
    }
  };
  const auto mix_list = [&mix](const auto& list) {
    mix(static_cast<int64_t>(list.size()));
    for (int32_t v : list) mix(v);
  };
  mix(g.node_count());
  for (const ChartNode& n : g.nodes) {
    for (int64_t v :
         {int64_t{n.flags}, int64_t{n.x}, int64_t{n.y}, int64_t{n.anchor}, int64_t{n.offset}, int64_t{n.generation},
          int64_t{n.component}, int64_t{n.person_id}, int64_t{n.father}, int64_t{n.mother}})
      mix(v);
    mix_list(n.children);
    mix_list(n.partners);
    mix_list(n.aliases);
  }
  mix_list(g.outline);
  mix_list(g.separators);
  mix_list(g.roots_person_ids);
  mix(g.generation_count);
  return h;
}

struct Run {
  int persons = 0;
  bench::PugixmlParse reference;
  uint64_t digest = 0;
  // The layout's steps: name, seconds, processor seconds (of every thread).
  struct StepTime {
    std::string name;
    double seconds = 0, cpu_seconds = 0;
  };
  std::vector<StepTime> steps, steps_again;
  // The layout again for large boxes and back, from the index laid out: what
  // a new box size costs the chart; and what the graph keeps for it.
  Step layout_large, layout_back;
  size_t kept_nodes = 0, kept_bytes = 0;
  Step open, build, layout, ancestors, ancestors_families, relation, genera, deep_ancestors;
  int generations = 0, components = 0, aliases = 0, ancestor_boxes = 0, paths = 0, path_steps = 0;
  int genera_boxes = 0, deep_boxes = 0, deep_generations = 0;
};

// With the processor time beside: on a busy machine the wall time of a
// step that walks the whole index says more of the machine than of it.
void print_with_cpu(const char* name, const Step& s) {
  std::printf("  %-34s %9.3f ms  cpu %9.3f ms  peak +%7.1f MiB\n", name, s.seconds * 1e3, s.cpu_seconds * 1e3,
              s.peak_growth_kb / 1024.0);
}

// The chart of selected genera of the twelve largest genera: the layout and
// the marks a rebuild sets.
void genera_figures(Run& r) {
  std::vector<int> size_of, first_of;
  for (int i = 0; i < family::current().graph.node_count(); ++i) {
    const int c = family::current().graph.nodes[i].component;
    if (c < 0 || (family::current().graph.nodes[i].flags & ChartNode::kAlias)) continue;
    if (static_cast<size_t>(c) >= size_of.size()) {
      size_of.resize(static_cast<size_t>(c) + 1, 0);
      first_of.resize(static_cast<size_t>(c) + 1, -1);
    }
    if (size_of[c]++ == 0) first_of[c] = i;
  }
  std::vector<int> order(size_of.size());
  for (size_t c = 0; c < order.size(); ++c) order[c] = static_cast<int>(c);
  const size_t n = std::min<size_t>(12, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                    [&](int a, int b) { return size_of[a] > size_of[b]; });
  std::vector<chart::QueryItem> items;
  for (size_t k = 0; k < n; ++k)
    items.push_back({family::current().graph.nodes[first_of[order[k]]].person_id, chart::kGenusKind});
  chart::GeneraChart genera;
  for (int round = 0; round < g_rounds; ++round) {
    keep_best(&r.genera,
              measure([&] { chart::layout_genera(family::current().graph, items, g_chart_metrics, genera); }), round);
  }
  r.genera_boxes = genera.boxes.count();
}

// A person index of that many persons in 30 generations of villages of 200
// (100 men, 100 women); each person's parents are a man and a woman of his
// village's previous generation. Only what the ancestors chart reads.
void make_deep_graph(ChartGraph& g, int persons) {
  constexpr int kGenerations = 30, kVillage = 200;
  const int per_generation = (persons / kGenerations) / kVillage * kVillage;
  g.clear();
  g.nodes.resize(static_cast<size_t>(per_generation) * kGenerations);
  uint64_t seed = 7;
  const auto next = [&](int below) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<uint64_t>(below));
  };
  for (int gen = 0; gen < kGenerations; ++gen) {
    for (int k = 0; k < per_generation; ++k) {
      const int i = gen * per_generation + k;
      ChartNode& v = g.nodes[i];
      v.person_id = i + 1;
      v.flags = k % kVillage < kVillage / 2 ? ChartNode::kMale : ChartNode::kFemale;
      if (gen == 0) continue;
      const int village = (gen - 1) * per_generation + k / kVillage * kVillage;
      v.father = village + next(kVillage / 2);
      v.mother = village + kVillage / 2 + next(kVillage / 2);
      g.nodes[v.father].children.push_back(i);
      g.nodes[v.mother].children.push_back(i);
    }
  }
  g.id_map.fill(g.nodes);
}

void deep_ancestors_figures(Run& r, int persons) {
  ChartGraph deep;
  make_deep_graph(deep, persons);
  ChartItemArray items;
  chart::PersonTreeLayout tree(deep, items, g_chart_metrics);
  const int person = deep.node_count() - 1;
  for (int round = 0; round < g_rounds; ++round) {
    items.clear();
    keep_best(&r.deep_ancestors, measure([&] { tree.ancestors_chart(person, 0, false); }), round);
  }
  r.deep_boxes = items.count();
  r.deep_generations = tree.generations_reached();
}

Run run(const std::string& folder, int persons) {
  const std::string path = folder + "/synthetic-" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  const std::u16string wide = strutil::utf8_to_wide(path);
  Run r;
  r.persons = persons;
  r.reference = bench::pugixml_parse(path);
  for (int round = 0; round < g_rounds; ++round) {
    family::reset_state(family::current());
    family::current().graph.clear();
    keep_best(&r.open, measure([&] {
      if (family::open_database(family::current(), wide.c_str()).failed()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
      }
    }),
              round);
    keep_best(&r.build, measure([] { bench::must(family::current().graph.build(family::current().doc)); }), round);
    keep_best(&r.layout, measure([] { chart::layout_full_chart(family::current().graph, g_chart_metrics); }), round);
  }
  // The layout once more, step by step; each step's best of the rounds.
  const auto by_steps = [](const ChartMetrics& metrics, std::vector<Run::StepTime>& steps) {
    double last_cpu = bench::cpu_now();
    auto last = std::chrono::steady_clock::now();
    size_t k = 0;
    const bool first = steps.empty();
    chart::layout_full_chart(family::current().graph, metrics, [&](const char* step) {
      const double c = bench::cpu_now();
      const auto t = std::chrono::steady_clock::now();
      const Run::StepTime now{step, std::chrono::duration<double>(t - last).count(), c - last_cpu};
      if (first) {
        steps.push_back(now);
      } else if (k < steps.size()) {
        steps[k].seconds = std::min(steps[k].seconds, now.seconds);
        steps[k].cpu_seconds = std::min(steps[k].cpu_seconds, now.cpu_seconds);
      }
      ++k;
      last_cpu = c;
      last = t;
    });
  };
  for (int round = 0; round < g_step_rounds; ++round) {
    family::current().graph.clear();
    bench::must(family::current().graph.build(family::current().doc));
    by_steps(g_chart_metrics, r.steps);
  }
  r.digest = layout_digest(family::current().graph);
  r.kept_nodes = family::current().graph.built_relations.size();
  r.kept_bytes =
      r.kept_nodes * sizeof(ChartGraph::BuiltRelations) + family::current().graph.built_lists.size() * sizeof(int32_t);
  const ChartMetrics large = ChartOptions::metrics_for(ChartOptions::kLarge);
  for (int round = 0; round < g_rounds; ++round) {
    keep_best(&r.layout_large, measure([&] { chart::layout_full_chart(family::current().graph, large); }), round);
    keep_best(&r.layout_back, measure([&] { chart::layout_full_chart(family::current().graph, g_chart_metrics); }),
              round);
  }
  by_steps(g_chart_metrics, r.steps_again);
  if (layout_digest(family::current().graph) != r.digest) {
    std::fprintf(stderr, "the layout again differs from the first\n");
    std::exit(1);
  }
  r.generations = family::current().graph.generation_count;
  r.components = family::current().graph.roots_count;
  for (const ChartNode& n : family::current().graph.nodes) r.aliases += (n.flags & ChartNode::kAlias) != 0;

  const int a = deepest_person(family::current().graph);
  const int b = farthest_from(family::current().graph, a);
  chart::PersonTreeLayout tree(family::current().graph, g_chart_items, g_chart_metrics);
  for (int round = 0; round < g_rounds; ++round) {
    g_chart_items.clear();
    keep_best(&r.ancestors, measure([&] { tree.ancestors_chart(a, 0, false); }), round);
    r.ancestor_boxes = g_chart_items.count();
    g_chart_items.clear();
    keep_best(&r.ancestors_families, measure([&] { tree.ancestors_chart(a, 0, true); }), round);
    g_chart_items.clear();
    chart::RelationPathList paths;
    keep_best(&r.relation, measure([&] {
      chart::find_relation_paths(family::current().graph, a, b, paths);
      chart::layout_relation_paths(family::current().graph, paths, g_chart_items, g_chart_metrics);
    }),
              round);
    r.paths = static_cast<int>(paths.size());
    r.path_steps = paths.empty() ? 0 : static_cast<int>(paths[0].size());
  }
  g_chart_items.clear();
  genera_figures(r);

  std::printf("%s: %d persons, %d nodes after the layout (%d aliases), %d components, %d generations; best of %d\n",
              path.c_str(), persons, family::current().graph.node_count(), r.aliases, r.components, r.generations,
              g_rounds);
  bench::print_pugixml(r.reference);
  print("open_database", r.open);
  print("ChartGraph::build", r.build);
  print_with_cpu("layout_full_chart", r.layout);
  std::printf("  layout digest %016llx\n", static_cast<unsigned long long>(r.digest));
  const auto print_steps = [](const std::vector<Run::StepTime>& steps) {
    for (const Run::StepTime& step : steps)
      std::printf("    %-32s %9.3f ms  cpu %9.3f ms\n", step.name.c_str(), step.seconds * 1e3, step.cpu_seconds * 1e3);
  };
  print_steps(r.steps);
  print_with_cpu("layout again, large boxes", r.layout_large);
  print_with_cpu("layout again, back", r.layout_back);
  print_steps(r.steps_again);
  std::printf("  kept for layouts again: the build's relations of %zu nodes, %.1f MiB\n", r.kept_nodes,
              static_cast<double>(r.kept_bytes) / (1 << 20));
  std::printf("  layout / open = %.0f%% (goal: below 100%%)\n", 100.0 * r.layout.seconds / r.open.seconds);
  std::printf("  ancestors of the deepest person: %d boxes\n", r.ancestor_boxes);
  print("ancestors chart", r.ancestors);
  print("ancestors chart with families", r.ancestors_families);
  std::printf("  relationship: %d paths, the shortest of %d persons\n", r.paths, r.path_steps);
  print_with_cpu("relationship search and rows", r.relation);
  std::printf("  chart of the twelve largest genera: %d boxes\n", r.genera_boxes);
  print_with_cpu("genera layout and marks", r.genera);
  family::reset_state(family::current());
  family::current().graph.clear();
  deep_ancestors_figures(r, persons);
  std::printf("  ancestors in 30 generations of villages (%d persons): %d boxes, %d generations\n", persons,
              r.deep_boxes, r.deep_generations);
  print_with_cpu("ancestors chart of 30 generations", r.deep_ancestors);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 1000000});
  g_rounds = args.rounds;
  const char* step_rounds = std::getenv("QV_BENCH_STEP_ROUNDS");
  g_step_rounds = step_rounds ? std::max(1, std::atoi(step_rounds)) : g_rounds;
  const std::vector<Run> runs = bench::run_sizes(args, run);
  if (runs.size() >= 2) {
    const Run& x = runs[0];
    const Run& y = runs[1];
    const double f = static_cast<double>(y.persons) / x.persons;
    std::printf("growth %d -> %d persons (x%.0f): layout time x%.2f, cpu x%.2f (goal: at most x%.0f), peak x%.2f\n",
                x.persons, y.persons, f, y.layout.seconds / x.layout.seconds,
                y.layout.cpu_seconds / std::max(1e-9, x.layout.cpu_seconds), f * 1.1,
                static_cast<double>(y.layout.peak_growth_kb) / std::max(1L, x.layout.peak_growth_kb));
    for (size_t k = 0; k < std::min(x.steps.size(), y.steps.size()); ++k)
      std::printf("  %-32s x%.2f  cpu x%.2f\n", y.steps[k].name.c_str(),
                  y.steps[k].seconds / std::max(1e-9, x.steps[k].seconds),
                  y.steps[k].cpu_seconds / std::max(1e-9, x.steps[k].cpu_seconds));
  }
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("max resident %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
