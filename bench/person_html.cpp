// Cost of the information pane: opens a generated database of 100,000
// persons and builds the pane's page (mode 1) of every person, then the
// person sheet (mode 2) of every hundredth, and prints the time per person
// beside the page sizes.
//
//   person_html [folder] [persons...]
//
// The database is written into the folder (default /tmp/quorvane-bench)
// when it is not there yet.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "publishing/person_html.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

std::vector<int> person_ids() {
  std::vector<int> ids;
  XmlCursorHandle c = xml::kNoCursor;
  bench::must(family::current().doc.open_cursor(&c, 0, "Family/persons"));
  if (family::current().doc.select(c, "persons/person") == 0) {
    do {
      int id = 0;
      bench::must(family::current().doc.get_attr_int(c, "persons/person/id", &id));
      ids.push_back(id);
    } while (family::current().doc.next(c, "persons/person") == 0);
  }
  family::current().doc.release_cursor(c);
  return ids;
}

struct Timing {
  double us_per_person = 0;
  double worst_us = 0;
  size_t chars = 0;
  size_t largest = 0;
  int pages = 0;
};

Timing time_pages(const std::vector<int>& ids, size_t step, int mode, const html::PersonHtmlInputs& in) {
  Timing t;
  double total = 0;
  for (size_t i = 0; i < ids.size(); i += step) {
    const auto t0 = std::chrono::steady_clock::now();
    const html::HtmlResult r = html::build_person_html(family::current().doc, ids[i], mode, in);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok()) {
      std::fprintf(stderr, "no page for person %d\n", ids[i]);
      std::exit(1);
    }
    total += us;
    t.worst_us = std::max(t.worst_us, us);
    t.chars += r.page.size();
    t.largest = std::max(t.largest, r.page.size());
    ++t.pages;
  }
  t.us_per_person = t.pages ? total / t.pages : 0;
  return t;
}

// The pages of every person of a database of that size; 0, or 1 when it cannot be opened.
int run(const std::string& folder, int persons) {
  const std::string path = folder + "/person_html_" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  if (family::open_database(family::current(), strutil::utf8_to_wide(path).c_str()).failed()) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  // The person sheet's events follow the chronology, which reads the person index.
  bench::must(family::current().graph.build(family::current().doc));
  const std::vector<int> ids = person_ids();

  html::PersonHtmlInputs in;
  in.graph = &family::current().graph;
  in.paths.male_icon = u"/tmp/quorvane-bench/Male.bmp";
  in.paths.female_icon = u"/tmp/quorvane-bench/Female.bmp";
  in.paths.mmfiles_dir = family::current().mmfiles_dir;
  const Timing pane = time_pages(ids, 1, html::kInfoPane, in);
  std::printf("%zu persons, information pane: %.1f us per person (slowest %.0f us), %.0f characters a page, "
              "largest %zu (goal: under 200 us)\n",
              ids.size(), pane.us_per_person, pane.worst_us, double(pane.chars) / std::max(1, pane.pages),
              pane.largest);
  const Timing sheet = time_pages(ids, 100, html::kPersonSheet, in);
  std::printf("%d persons, person sheet: %.1f us per person (slowest %.0f us), %.0f characters a page\n",
              sheet.pages, sheet.us_per_person, sheet.worst_us, double(sheet.chars) / std::max(1, sheet.pages));
  family::reset_state(family::current());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);

  const bench::Args args = bench::parse_args(argc, argv, {100000});
  for (int persons : args.sizes) {
    if (run(args.folder, persons)) return 1;
  }
  return 0;
}
