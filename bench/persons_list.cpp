// Cost of the persons list over an opened database: opens a generated
// database of 100,000 and of 1,000,000 persons, then fills the list's model,
// sorts it by every column, makes the cells of one screen page (50 rows) and
// paints a page of the view (offscreen), and prints each time (the sort per
// column too) and the memory
// the list keeps beside the open time of the same run.
//
//   persons_list [folder] [persons...]
//
// The databases are written into the folder (default /tmp/quorvane-bench)
// when they are not there yet.
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "model/family.h"
#include "shell/persons_table.h"
#include "shell/ui/persons_grid.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

long rss_kb() { return bench::status_kb("VmRSS"); }

template <typename F>
double seconds(F&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Run {
  int persons = 0;
  double open = 0;
  double fill = 0;
  long fill_kb = 0;
  double sort_name = 0;
  double sort_birth = 0;
  double sort_worst = 0;
  int worst_column = 0;
  double sort_by[persons::kColumnCount] = {};
  long sort_kb = 0;
  double page_ms = 0;   // the cells of 50 rows, all columns, rows not seen before
  double paint_ms = 0;  // one page of the view painted
};

Run measure(const std::string& folder, int persons) {
  const std::string path = folder + "/persons_" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  Run r;
  r.persons = persons;
  family::reset_state(family::current());
  malloc_trim(0);
  const std::u16string wide = strutil::utf8_to_wide(path);
  r.open = seconds([&] {
    if (family::open_database(family::current(), wide.c_str()).failed()) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      std::exit(1);
    }
  });

  PersonsModel model;
  QTableView view;
  view.setModel(&model);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(22);
  view.resize(1400, 50 * 22 + 40);

  malloc_trim(0);
  long before = rss_kb();
  r.fill = seconds([&] { model.Fill(family::current().doc); });
  r.fill_kb = rss_kb() - before;
  if (model.rowCount() != persons) {
    std::fprintf(stderr, "%d rows for %d persons\n", model.rowCount(), persons);
    std::exit(1);
  }

  // The cells of one page, at places not asked before.
  const auto page = [&](int first) {
    return seconds([&] {
      for (int row = first; row < first + 50 && row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
          model.data(model.index(row, column), Qt::DisplayRole);
          model.data(model.index(row, column), Qt::DecorationRole);
        }
      }
    });
  };
  double pages = 0;
  const int kPages = 20;
  for (int i = 0; i < kPages; ++i) pages += page((persons / kPages) * i + 7);
  r.page_ms = pages / kPages * 1000;

  before = rss_kb();
  for (size_t c = 0; c < persons::kColumnCount; ++c) {
    const double t = seconds([&] { model.sort(static_cast<int>(c), Qt::AscendingOrder); });
    r.sort_by[c] = t;
    if (persons::kColumns[c].id == persons::kName) r.sort_name = t;
    if (persons::kColumns[c].id == persons::kBirthDate) r.sort_birth = t;
    if (t > r.sort_worst) {
      r.sort_worst = t;
      r.worst_column = persons::kColumns[c].id;
    }
  }
  r.sort_kb = rss_kb() - before;

  // A page of the view painted, scrolled to the middle of the sorted list.
  QPixmap canvas(view.size());
  view.scrollTo(model.index(persons / 2, 1));
  r.paint_ms = seconds([&] { view.render(&canvas); }) * 1000;

  model.Clear();
  family::reset_state(family::current());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);

  std::string folder = "/tmp/quorvane-bench";
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] >= '0' && argv[i][0] <= '9') {
      sizes.push_back(std::atoi(argv[i]));
    } else {
      folder = argv[i];
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  mkdir(folder.c_str(), 0700);

  std::vector<Run> runs;
  for (int n : sizes) {
    runs.push_back(measure(folder, n));
    const Run& r = runs.back();
    std::printf(
        "%9d persons: open %.2f s | fill %.3f s (%.1f %% of open), +%ld kB | sort by name %.3f s, by birth "
        "%.3f s, slowest column %d %.3f s, keys +%ld kB | page of 50 rows %.3f ms | paint %.1f ms\n",
        r.persons, r.open, r.fill, 100 * r.fill / r.open, r.fill_kb, r.sort_name, r.sort_birth, r.worst_column,
        r.sort_worst, r.sort_kb, r.page_ms, r.paint_ms);
    std::printf("%9s  sort by column:", "");
    for (size_t c = 0; c < persons::kColumnCount; ++c) std::printf(" %d %.3f s", persons::kColumns[c].id, r.sort_by[c]);
    std::printf("\n");
    std::fflush(stdout);
  }
  if (runs.size() >= 2 && runs[0].persons > 0) {
    const Run& a = runs[0];
    const Run& b = runs.back();
    std::printf("%d / %d persons: fill time x%.1f, fill memory x%.1f, slowest sort x%.1f, sort memory x%.1f\n",
                b.persons, a.persons, b.fill / a.fill, double(b.fill_kb) / std::max(1L, a.fill_kb),
                b.sort_worst / a.sort_worst, double(b.sort_kb) / std::max(1L, a.sort_kb));
  }
  return 0;
}
