// The merge of two databases of many persons, as the Merge databases dialog
// runs it: the first database opened as a database object, the other read
// privately, the merge, the save of the result (written, waited for). Beside
// it the open of the merged result, the measure the goals take: the merge
// within twice its time, its peak memory under twice the opened result's.
// Every measurement runs in a process of its own.
//
//   merge [folder] [first other]...   (default 100000 100000 1000000 100000)
//
// The databases are copies of <source>/persons_<n>.qvn (QV_BENCH_SOURCE,
// default /work/scratch/bench), made in the folder; the sources are only read.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "exchange/merge.h"
#include "model/database.h"
#include "model/family.h"
#include "store/strutil.h"

namespace {

namespace fs = std::filesystem;

std::u16string wide(const std::string& s) { return strutil::utf8_to_wide(s); }

struct Merged {
  double open = 0, load = 0, merge = 0, save = 0, total = 0;
  long peak_kb = 0;
  int persons = 0;
  int failed = 0;
};

struct Opened {
  double seconds = 0;
  long peak_kb = 0;
  int failed = 0;
};

bool copy_database(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::remove(target, ec);
  fs::remove_all(target + "_mmfiles", ec);
  if (!fs::copy_file(source, target, ec) || ec) return false;
  fs::create_directories(target + "_mmfiles", ec);
  return !ec;
}

double seconds_of(const std::function<void()>& work) { return bench::measure(work).seconds; }

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp/quorvane-bench-merge";
  fs::create_directories(folder);
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.size() < 2) sizes = {100000, 100000, 1000000, 100000};
  const char* source_env = std::getenv("QV_BENCH_SOURCE");
  const std::string source = source_env ? source_env : "/work/scratch/bench";

  for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
    const std::string first = folder + "/first.qvn", other = folder + "/other.qvn";
    const std::string from_first = source + "/persons_" + std::to_string(sizes[i]) + ".qvn";
    const std::string from_other = source + "/persons_" + std::to_string(sizes[i + 1]) + ".qvn";
    if (!copy_database(from_first, first) || !copy_database(from_other, other)) {
      std::fprintf(stderr, "cannot copy %s and %s into %s\n", from_first.c_str(), from_other.c_str(), folder.c_str());
      return 1;
    }
    const Merged m = bench::in_child<Merged>([&] {
      Merged r;
      const bench::Step whole = bench::measure([&] {
        family::Database target, theirs;
        r.open = seconds_of([&] { r.failed |= int(family::open_database(target, wide(first).c_str()).failed()); });
        dbexchange::LoadResult loaded;
        r.load = seconds_of(
            [&] { r.failed |= int(dbexchange::load_other_database(theirs, wide(other), &loaded).failed()) << 1; });
        dbexchange::MergeResult result;
        r.merge =
            seconds_of([&] { r.failed |= int(dbexchange::merge_database(target, theirs, {}, &result).failed()) << 2; });
        theirs.clear();
        r.persons = result.persons;
        r.save = seconds_of([&] {
          family::save_database(target);
          r.failed |= family::wait_for_save() << 3;
        });
        family::reset_state(target);
      });
      r.total = whole.seconds;
      r.peak_kb = bench::status_kb("VmHWM");
      return r;
    });
    const Opened o = bench::in_child<Opened>([&] {
      Opened r;
      family::Database db;
      r.seconds = seconds_of([&] { r.failed = int(family::open_database(db, wide(first).c_str()).failed()); });
      r.peak_kb = bench::status_kb("VmHWM");
      family::reset_state(db);
      return r;
    });
    std::printf("merge %d into %d: %d persons taken in%s\n", sizes[i + 1], sizes[i], m.persons,
                m.failed || o.failed ? " (FAILED)" : "");
    std::printf("  merge %.2f s (open %.2f, read the other %.2f, merge %.2f, save %.2f), peak %ld MB\n", m.total,
                m.open, m.load, m.merge, m.save, m.peak_kb / 1024);
    std::printf("  open of the result %.2f s, peak %ld MB\n", o.seconds, o.peak_kb / 1024);
    std::printf("  time %.2f x the open (goal under 2), peak memory %.2f x (goal under 2)\n",
                o.seconds > 0 ? m.total / o.seconds : 0.0,
                o.peak_kb > 0 ? static_cast<double>(m.peak_kb) / static_cast<double>(o.peak_kb) : 0.0);
    std::fflush(stdout);
  }
  std::error_code ec;
  for (const char* name : {"/first.qvn", "/other.qvn"}) {
    fs::remove(folder + name, ec);
    fs::remove_all(folder + name + std::string("_mmfiles"), ec);
  }
  return 0;
}
