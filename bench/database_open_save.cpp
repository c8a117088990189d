// Opening, editing, saving and closing generated databases of many persons,
// beside pugixml's parse of the same file in the same run. Every measurement
// runs in a process of its own, so that its peak memory (VmHWM) is its own.
//
// For each size it prints: the file size; pugixml's parse; the open
// (whole, and its parts measured again: the text parse, the rest, the
// derived data on a freshly parsed document, again on the open database and
// after two changes of the display settings, the person index); the open
// database's memory;
// for each way of saving (the text written on the user-interface thread, as
// before, and the forked child), the user-interface thread's time of a
// person commit (with the start of its save, and alone) and of a save alone,
// the write's time and the peak memory of both processes while saving; the
// close with nothing changed since the last save and no backup yet, with
// the newest backup the same, and after a change; the memory still resident
// after the last close.
//
//   database_open_save [persons...]      (default 100000 1000000; QV_BENCH_MAPS=1: the mappings that
//                                        stay after the last close)
//   database_open_save --write N FILE    writes a generated database to profile
//   database_open_save --open FILE       opens it once, builds the person index and copies the whole
//                                        document into a new one as the export filter does, for a
//                                        profiler (QV_BENCH_COPIES=N: copies N times, 1;
//                                        QV_BENCH_SAVES=N: then saves N times, closes and prints
//                                        what stays)
//   database_open_save --settings FILE   opens it, then changes the display settings as the settings
//                                        dialog does, each followed by what the full chart page does
//                                        on the window's thread (its boxes' texts read again, or the
//                                        person index and the layout when the boxes' size changed);
//                                        for a profiler too (QV_BENCH_ROUNDS: changes, 4)
//   database_open_save --fork FILE       opens FILE (the commits save it: give it a copy), builds
//                                        the person index, prints what a fork copies (the largest
//                                        mappings' small and huge pages, and the largest by resident
//                                        size), then times person commits
//                                        with their saves' start, the first fork and later ones,
//                                        and bare forks (QV_BENCH_ROUNDS: commits, 6;
//                                        QV_BENCH_TRIM=1: the C library's arenas trimmed first)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/must.h"
#include "bench/pugixml_reference.h"
#include "bench/synthetic_family.h"
#include "charts/full_chart_page_rules.h"
#include "editing/working_copy.h"
#include "model/accessories.h"
#include "model/database.h"
#include "model/family.h"
#include "model/open_steps.h"
#include "model/options.h"
#include "model/place_value.h"
#include "shell/saver.h"
#include "store/fileutil.h"
#include "store/forked_job.h"
#include "store/memutil.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
double status_bytes(const char* field) { return static_cast<double>(std::max(0L, bench::status_kb(field))) * 1024.0; }

// The private memory of this process's child (the forked save), 0 when
// there is none: with the parent's resident size, what a save costs.
double child_private_bytes() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  int child = 0;
  if (!(children >> child) || child <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(child) + "/smaps_rollup");
  std::string line;
  double bytes = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0 || line.rfind("Private_Clean:", 0) == 0)
      bytes += std::atof(line.c_str() + line.find(':') + 1) * 1024.0;
  }
  return bytes;
}

using bench::reset_peak;

// The figures a child sends back: up to 20 doubles.
struct Figures {
  double v[24] = {};
  // The open's steps (their names are literals of this program, the same
  // in the child that measured them).
  family::OpenStep steps[24] = {};
  size_t step_count = 0;
};

void print_open_steps(const family::OpenStep* steps, size_t count, double whole) {
  double named = 0;
  for (size_t i = 0; i < count; ++i) {
    std::printf("      %-44s %8.3f s\n", steps[i].name, steps[i].seconds);
    named += steps[i].seconds;
  }
  std::printf("      %-44s %8.3f s\n", "(not in a step)", whole - named);
}

Figures in_child(const std::function<Figures()>& fn) { return bench::in_child(fn); }

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// What a fork copies: the page table entries of every private mapping.
// Per mapping of /proc/self/smaps: its resident bytes in small pages (one
// entry each) and in huge pages (one entry per 2 MB).
struct Mapping {
  std::string name;
  double size = 0, rss = 0, huge = 0;
  bool advised = false;  // for huge pages
  double small() const { return rss - huge; }
};

std::vector<Mapping> mappings() {
  std::vector<Mapping> all;
  std::ifstream in("/proc/self/smaps");
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && line.find(' ') > colon) {
      const double kb = std::atof(line.c_str() + colon + 1) * 1024.0;
      if (all.empty()) continue;
      if (line.rfind("Size:", 0) == 0) all.back().size = kb;
      if (line.rfind("Rss:", 0) == 0) all.back().rss = kb;
      if (line.rfind("AnonHugePages:", 0) == 0) all.back().huge = kb;
      if (line.rfind("VmFlags:", 0) == 0) all.back().advised = line.find(" hg") != std::string::npos;
    } else {
      Mapping m;
      // "start-end perms offset dev inode   name", the spaces squeezed
      for (char ch : line)
        if (ch != ' ' || m.name.empty() || m.name.back() != ' ') m.name += ch;
      all.push_back(m);
    }
  }
  return all;
}

void print_mappings(const char* when) {
  std::vector<Mapping> all = mappings();
  double rss = 0, huge = 0, small = 0;
  for (const Mapping& m : all) {
    rss += m.rss;
    huge += m.huge;
    small += m.small();
  }
  std::sort(all.begin(), all.end(), [](const Mapping& a, const Mapping& b) { return a.small() > b.small(); });
  std::printf("  mappings %s: %zu, resident %.1f MB, of it in huge pages %.1f MB; %.0f small pages (%.1f MB)\n", when,
              all.size(), mb(rss), mb(huge), small / 4096, mb(small));
  const auto print = [&](size_t count) {
    for (size_t i = 0; i < all.size() && i < count; ++i) {
      std::printf("    %9.1f MB small  %8.1f MB huge  %8.1f MB size %s %s\n", mb(all[i].small()), mb(all[i].huge),
                  mb(all[i].size), all[i].advised ? "advised" : "       ", all[i].name.c_str());
    }
  };
  print(12);
  // Where the memory is, whatever its pages.
  std::sort(all.begin(), all.end(), [](const Mapping& a, const Mapping& b) { return a.rss > b.rss; });
  std::printf("  the largest by resident size:\n");
  print(8);
}

// The fork alone: a child that ends at once.
double bare_fork() {
  const double t = now();
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  const double took = now() - t;
  waitpid(pid, nullptr, 0);
  return took;
}

int fork_figures(const char* file) {
  const std::u16string wpath = strutil::utf8_to_wide(file);
  double t = now();
  bench::must(family::open_database(family::current(), wpath.c_str()).code);
  std::printf("open %.3f s, resident %.1f MB\n", now() - t, mb(status_bytes("VmRSS")));
  print_mappings("after the open");
  t = now();
  bench::must(family::current().graph.build(family::current().doc));
  std::printf("person index %.3f s, resident %.1f MB\n", now() - t, mb(status_bytes("VmRSS")));
  // The C library's arenas trimmed first, to see what that would save.
  if (std::getenv("QV_BENCH_TRIM")) malloc_trim(0);
  print_mappings("at the first fork");
  // The persons' ids: the records share one counter with the others.
  std::vector<int> ids;
  {
    xml& doc = family::current().doc;
    XmlCursorHandle c = xml::kNoCursor;
    bench::must(doc.open_cursor(&c, 0, "Family/persons"));
    for (int more = doc.select(c, "persons/person") == 0; more; more = doc.next(c, "persons/person") == 0) {
      int id = 0;
      bench::must(doc.get_attr_int(c, "persons/person/id", &id));
      ids.push_back(id);
    }
    doc.release_cursor(c);
  }
  const int persons = static_cast<int>(ids.size());
  // Commits as the person window's apply makes them, each with its save's
  // start; the first is the first fork after the open.
  // The program's saver: every commit's save starts on its notice.
  frame::Saver saver(family::current());
  const char* env_rounds = std::getenv("QV_BENCH_ROUNDS");
  const int rounds = env_rounds && std::atoi(env_rounds) > 0 ? std::atoi(env_rounds) : 6;
  for (int i = 0; i < rounds; ++i) {
    // A relation added, and taken away again by the next round.
    const int id = ids[(i / 2 * 7919 + persons / 2) % persons];
    const int other = ids[(i / 2 * 104729 + 17) % persons];
    WorkingCopy w(family::current(), id);
    if (i % 2 == 0) {
      w.add_relation("fathers", other, "adopted");
    } else {
      w.remove_relation("fathers", other);
    }
    PersonChangeList changes;
    t = now();
    bench::must(w.commit(&changes, false));
    const double commit = now() - t;
    family::wait_for_save();
    std::printf("commit + save start %8.1f ms%s\n", commit * 1e3, i == 0 ? "   (the first fork)" : "");
  }
  for (int i = 0; i < 3; ++i) std::printf("bare fork %8.1f ms\n", bare_fork() * 1e3);
  print_mappings("after the saves");
  return 0;
}

// Changes of the display settings one after another: the place form, then
// the box size, each recompute timed.
int settings_figures(const char* file) {
  double t = now();
  bench::must(family::open_database(family::current(), strutil::utf8_to_wide(file).c_str()).code);
  std::printf("open %.3f s\n", now() - t);
  const char* env_rounds = std::getenv("QV_BENCH_ROUNDS");
  const int rounds = env_rounds && std::atoi(env_rounds) > 0 ? std::atoi(env_rounds) : 4;
  const uint32_t place_options = g_place_options.value, chart_options = g_chart_options.value();
  // The chart as the open leaves it; a change keeps its layout while the
  // boxes keep their size, as the full chart page does.
  bench::must(family::current().graph.build(family::current().doc));
  chart::ChartSpatialIndex spatial;
  chart::lay_out_and_index(family::current().graph, g_chart_metrics, spatial);
  ChartMetrics laid_out = g_chart_metrics;
  std::printf("the chart laid out: resident %.1f MB\n", mb(status_bytes("VmRSS")));
  for (int i = 0; i < rounds; ++i) {
    const bool place = i % 2 == 0;
    if (place) {
      g_place_options = i % 4 == 0 ? place_options ^ place::kEventRegion : place_options;
    } else {
      g_chart_options.set(i % 4 == 1 ? ChartOptions::kLarge : chart_options, ChartOptions::kBoxSizeMask);
    }
    t = now();
    bench::must(place ? person::recompute_display_texts(family::current().doc)
                      : person::recompute_box_dates(family::current().doc));
    const double recompute = now() - t;
    // As the full chart page does: the texts read again, and boxes of another
    // size laid out again from the same index.
    t = now();
    const bool same_index = family::current().graph.refresh_display(family::current().doc);
    if (!same_index) bench::must(family::current().graph.build(family::current().doc));
    const double texts = now() - t;
    if (same_index && g_chart_metrics == laid_out) {
      std::printf("settings: %s %.3f s, then the chart's texts read again %.3f s: %.3f s; resident %.1f MB\n",
                  place ? "place form " : "box size   ", recompute, texts, recompute + texts,
                  mb(status_bytes("VmRSS")));
      continue;
    }
    t = now();
    chart::lay_out_and_index(family::current().graph, g_chart_metrics, spatial);
    laid_out = g_chart_metrics;
    const double layout = now() - t;
    std::printf("settings: %s %.3f s, then the chart: %s %.3f s, layout %.3f s: %.3f s; resident %.1f MB\n",
                place ? "place form " : "box size   ", recompute, same_index ? "texts read again" : "person index",
                texts, layout, recompute + texts + layout, mb(status_bytes("VmRSS")));
  }
  return 0;
}

void run(int persons) {
  const std::string path =
      "/tmp/quorvane-bench-open-save-" + std::to_string(getpid()) + "-" + std::to_string(persons) + ".qvn";
  const std::u16string wpath = strutil::utf8_to_wide(path);
  bench::SyntheticOptions options;
  options.persons = persons;
  // Generated in a process of its own too: the memory it took stays out of
  // the figures of the others.
  const Figures written = in_child([&] {
    Figures f;
    f.v[0] = bench::write_synthetic_family(wpath.c_str(), options) == 0;
    return f;
  });
  if (written.v[0] == 0) {
    std::printf("cannot write %s\n", path.c_str());
    return;
  }
  uint64_t size = 0;
  if (fileutil::get_size(wpath.c_str(), &size)) {
    std::printf("cannot read %s\n", path.c_str());
    return;
  }
  const double file = static_cast<double>(size);

  const bench::PugixmlParse pugi = bench::pugixml_parse(path);

  const Figures open = in_child([&] {
    Figures f;
    double t = now();
    bench::must(family::open_database(family::current(), wpath.c_str()).code);
    f.v[0] = now() - t;
    for (const family::OpenStep& step : family::last_open_steps()) {
      if (f.step_count < std::size(f.steps)) f.steps[f.step_count++] = step;
    }
    f.v[1] = status_bytes("VmHWM");
    f.v[2] = status_bytes("VmRSS");
    // The parts again, on their own.
    t = now();
    xml parsed(0);
    if (parsed.load_from_encrypted_file(nullptr, wpath.c_str(), "Family")) std::printf("  (the file did not parse)\n");
    f.v[3] = now() - t;
    // The derived data as the open makes it: on a document without any,
    // with the record indexes the open keeps.
    for (const char* records : {"Family/persons/person", "Family/couples/couple", "Family/events/event"}) {
      parsed.keep_index(0, records, "id");
    }
    t = now();
    bench::must(person::recompute_all_accessories(parsed));
    bench::must(event::compute_display_attributes(parsed));
    f.v[17] = now() - t;
    parsed.clear();
    t = now();
    bench::must(person::recompute_all_accessories(family::current().doc));
    bench::must(event::compute_display_attributes(family::current().doc));
    f.v[4] = now() - t;
    // A change of the display settings as the settings dialog makes it:
    // every place written anew, then the large boxes' dates added.
    const uint32_t place_options = g_place_options.value, chart_options = g_chart_options.value();
    g_place_options.set(0, place::kEventRegion);
    t = now();
    bench::must(person::recompute_display_texts(family::current().doc));
    f.v[22] = now() - t;
    g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
    t = now();
    bench::must(person::recompute_box_dates(family::current().doc));
    f.v[23] = now() - t;
    g_place_options = place_options;
    g_chart_options.set(chart_options, 0xFFFFFFFF);
    bench::must(person::recompute_all_derived(family::current().doc));
    t = now();
    bench::must(family::current().graph.build(family::current().doc));
    f.v[5] = now() - t;
    family::current().graph.clear();

    // The program's saver: every commit's save starts on its notice.
    frame::Saver saver(family::current());
    // Each way of saving in turn, the present one last: the text written in
    // memory on the user-interface thread, and the forked child.
    for (int way = 0; way < 2; ++way) {
      forked_job::set_enabled(way == 1);
      double* v = &f.v[6 + way * 5];
      // One person commit: a name changed and a relation added, with the
      // start of the save that every commit makes.
      const int id = persons / 2;
      WorkingCopy w(family::current(), id);
      w.set_name(way ? "Changed Name" : "Changed Before");
      w.add_relation("fathers", persons / 3 + way, "adopted");
      PersonChangeList changes;
      t = now();
      bench::must(w.commit(&changes, false));
      v[0] = now() - t;
      family::wait_for_save();
      // The commit alone: while a save is being written, the commit's own
      // save only waits for the worker.
      WorkingCopy again(family::current(), id);
      again.set_name(way ? "Changed Again" : "Changed Again Before");
      family::save_database(family::current());
      t = now();
      bench::must(again.commit(&changes, false));
      v[1] = now() - t;
      family::wait_for_save();

      // A save alone: its user-interface part, then the rest (the worker
      // and, forked, the child), with the peak memory of both processes.
      const double before = status_bytes("VmRSS");
      reset_peak();
      t = now();
      family::save_database(family::current());
      v[2] = now() - t;
      const double started = now();
      // Sampled beside the wait, now and then: reading the child's page
      // tables is not free.
      std::atomic<bool> saving{true};
      double peak = 0;
      std::thread sampler([&] {
        while (saving) {
          peak = std::max(peak, status_bytes("VmRSS") + child_private_bytes());
          usleep(100000);
        }
      });
      family::wait_for_save();
      v[3] = now() - started;
      saving = false;
      sampler.join();
      v[4] = std::max(peak, status_bytes("VmHWM")) / before;
      family::wait_for_save();
    }
    // The closes: after the saves above nothing changed (no last save), and
    // there is no backup yet (a copy); then opened and closed again, the
    // newest backup holds the same bytes (a comparison); then a change
    // since the last save (the last save, and a new backup).
    t = now();
    family::close_database(family::current());
    f.v[16] = now() - t;
    bench::must(family::open_database(family::current(), wpath.c_str()).code);
    t = now();
    family::close_database(family::current());
    f.v[18] = now() - t;
    bench::must(family::open_database(family::current(), wpath.c_str()).code);
    bench::must(family::current().doc.set_text(0, "Family/persons/person[id=1]/note", "Changed before closing."));
    t = now();
    family::close_database(family::current());
    f.v[19] = now() - t;
    // What the close gave back: resident now, and after the C library is
    // asked to give back what its arenas still hold.
    f.v[20] = status_bytes("VmRSS");
    malloc_trim(0);
    f.v[21] = status_bytes("VmRSS");
    if (std::getenv("QV_BENCH_MAPS")) {
      std::printf("shared block regions left %zu\n", memutil::shared_regions());
      print_mappings("after the close");
      std::fflush(stdout);
    }
    return f;
  });

  std::printf("%d persons, file %.1f MB\n", persons, mb(file));
  std::printf("  pugixml parse                 %8.3f s   peak %7.1f MB (%.2f x file)\n", pugi.seconds,
              mb(pugi.peak_bytes), pugi.peak_bytes / file);
  std::printf("  open                          %8.3f s   %.2f x pugixml\n", open.v[0], open.v[0] / pugi.seconds);
  print_open_steps(open.steps, open.step_count, open.v[0]);
  std::printf("  open and person index         %8.3f s   %.2f x pugixml\n", open.v[0] + open.v[5],
              (open.v[0] + open.v[5]) / pugi.seconds);
  std::printf("    parse alone                 %8.3f s   %.2f x pugixml\n", open.v[3], open.v[3] / pugi.seconds);
  std::printf("    the rest (open - parse)     %8.3f s\n", open.v[0] - open.v[3]);
  std::printf("    derived data at opening     %8.3f s\n", open.v[17]);
  std::printf("    derived data, all again     %8.3f s\n", open.v[4]);
  std::printf("    settings: place form        %8.3f s   (derived data after a change of the display settings)\n",
              open.v[22]);
  std::printf("    settings: large boxes       %8.3f s\n", open.v[23]);
  std::printf("    person index (chart graph)  %8.3f s\n", open.v[5]);
  std::printf("  open database                 %7.1f MB resident (%.2f x file), peak while opening %.1f MB\n",
              mb(open.v[2]), open.v[2] / file, mb(open.v[1]));
  for (int way = 0; way < 2; ++way) {
    const double* v = &open.v[6 + way * 5];
    std::printf("  %s\n", way ? "saved by a forked child (now)" : "text written on the UI thread (before)");
    std::printf("    commit + save start (UI)    %8.1f ms\n", v[0] * 1e3);
    std::printf("    commit alone                %8.1f ms\n", v[1] * 1e3);
    std::printf("    save: UI thread             %8.1f ms\n", v[2] * 1e3);
    std::printf("    save: the write             %8.1f ms   UI share %.1f%%\n", v[3] * 1e3, 100.0 * v[2] / v[3]);
    std::printf("    save: peak                  %8.2f x the open database (both processes)\n", v[4]);
  }
  std::printf(
      "  close, nothing changed since the last save, no backup yet\n"
      "                                %8.3f s   %.2f x the open\n",
      open.v[16], open.v[16] / open.v[0]);
  std::printf(
      "  close, unchanged, the newest backup the same\n"
      "                                %8.3f s   %.2f x the open\n",
      open.v[18], open.v[18] / open.v[0]);
  std::printf(
      "  close after a change (last save, backup)\n"
      "                                %8.3f s   %.2f x the open\n",
      open.v[19], open.v[19] / open.v[0]);
  std::printf("  resident after the close      %7.1f MB (%.1f MB once the C library's arenas are trimmed)\n",
              mb(open.v[20]), mb(open.v[21]));
  std::fflush(stdout);
  std::remove(path.c_str());
  if (fileutil::remove_tree(strutil::utf8_to_wide(path + "_mmfiles").c_str())) std::printf("  (store folder left)\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write") {
    bench::SyntheticOptions options;
    options.persons = std::atoi(argv[2]);
    return bench::write_synthetic_family(strutil::utf8_to_wide(argv[3]).c_str(), options);
  }
  if (argc == 3 && std::string(argv[1]) == "--fork") return fork_figures(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--settings") return settings_figures(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--open") {
    const double t = now();
    bench::must(family::open_database(family::current(), strutil::utf8_to_wide(argv[2]).c_str()).code);
    std::printf("open %.3f s\n", now() - t);
    const std::vector<family::OpenStep>& steps = family::last_open_steps();
    print_open_steps(steps.data(), steps.size(), now() - t);
    const double g = now();
    bench::must(family::current().graph.build(family::current().doc));
    std::printf("person index %.3f s\n", now() - g);
    // The whole document into a fresh one, as the export filter's copy
    // makes it before a web site is published; each copy freed before the next.
    const char* copies = std::getenv("QV_BENCH_COPIES");
    for (int i = std::max(1, copies ? std::atoi(copies) : 1); i > 0; --i) {
      xml copied;
      const double c = now();
      bench::must(copied.create(nullptr, "Family"));
      bench::must(copied.copy(0, "Family", family::current().doc, 0, "Family"));
      std::printf("copy of the whole document %.3f s\n", now() - c);
    }
    if (const char* saves = std::getenv("QV_BENCH_SAVES")) {
      // Saves by the forked child, one after another, for a profiler of the write.
      for (int i = std::atoi(saves); i > 0; --i) {
        const double s = now();
        family::save_database(family::current());
        const double started = now();
        family::wait_for_save();
        std::printf("save: UI %.1f ms, the write %.1f ms\n", (started - s) * 1e3, (now() - started) * 1e3);
      }
      family::close_database(family::current());
      std::printf("closed: resident %.1f MB, shared block regions %zu\n", mb(status_bytes("VmRSS")),
                  memutil::shared_regions());
      print_mappings("after the close");
    }
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  for (int n : sizes) run(n);
  return 0;
}
