// Cost of the person pages: opens a generated database of 100,000 persons
// and builds the pane's page (mode 1) of every person, the person sheet
// (mode 2) of every hundredth, then the published page (mode 4) of every
// person from a copy made as the web site makes it, and prints the time per
// person (wall and processor) beside the page sizes and a checksum of the
// pages (equal pages give equal sums across builds). QV_BENCH_PAGES=site
// times the published pages alone (for a profile).
//
//   person_html [folder] [persons...]
//
// The database is written into the folder (default /tmp/quorvane-bench)
// when it is not there yet.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "exchange/export_filter.h"
#include "model/chart_graph.h"
#include "model/event_links.h"
#include "model/family.h"
#include "publishing/person_html.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

std::vector<int> person_ids(xml& doc) {
  std::vector<int> ids;
  XmlCursorHandle c = xml::kNoCursor;
  bench::must(doc.open_cursor(&c, 0, "Family/persons"));
  if (doc.select(c, "persons/person") == 0) {
    do {
      int id = 0;
      bench::must(doc.get_attr_int(c, "persons/person/id", &id));
      ids.push_back(id);
    } while (doc.next(c, "persons/person") == 0);
  }
  doc.release_cursor(c);
  return ids;
}

double thread_cpu_us() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

struct Timing {
  double us_per_person = 0;
  double cpu_us_per_person = 0;
  double worst_us = 0;
  size_t chars = 0;
  size_t largest = 0;
  int pages = 0;
  uint64_t checksum = 1469598103934665603ull;
};

Timing time_pages(xml& doc, const std::vector<int>& ids, size_t step, int mode, const html::PersonHtmlInputs& in) {
  Timing t;
  double total = 0;
  double cpu = 0;
  for (size_t i = 0; i < ids.size(); i += step) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_us();
    const html::HtmlResult r = html::build_person_html(doc, ids[i], mode, in);
    cpu += thread_cpu_us() - c0;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok()) {
      std::fprintf(stderr, "no page for person %d\n", ids[i]);
      std::exit(1);
    }
    total += us;
    t.worst_us = std::max(t.worst_us, us);
    t.chars += r.page.size();
    t.largest = std::max(t.largest, r.page.size());
    for (char16_t u : r.page) t.checksum = (t.checksum ^ u) * 1099511628211ull;
    ++t.pages;
  }
  t.us_per_person = t.pages ? total / t.pages : 0;
  t.cpu_us_per_person = t.pages ? cpu / t.pages : 0;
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
  const std::vector<int> ids = person_ids(family::current().doc);

  html::PersonHtmlInputs in;
  in.graph = &family::current().graph;
  in.paths.male_icon = u"/tmp/quorvane-bench/Male.bmp";
  in.paths.female_icon = u"/tmp/quorvane-bench/Female.bmp";
  in.paths.mmfiles_dir = family::current().mmfiles_dir;
  xml& doc = family::current().doc;
  const char* only = std::getenv("QV_BENCH_PAGES");
  const bool site_only = only && std::string(only) == "site";
  if (!site_only) {
    const Timing pane = time_pages(doc, ids, 1, html::kInfoPane, in);
    std::printf(
        "%zu persons, information pane: %.1f us per person (%.1f us processor, slowest %.0f us), "
        "%.0f characters a page, largest %zu, checksum %016llx (goal: under 200 us)\n",
        ids.size(), pane.us_per_person, pane.cpu_us_per_person, pane.worst_us,
        double(pane.chars) / std::max(1, pane.pages), pane.largest, static_cast<unsigned long long>(pane.checksum));
    const Timing sheet = time_pages(doc, ids, 100, html::kPersonSheet, in);
    std::printf(
        "%d persons, person sheet: %.1f us per person (%.1f us processor, slowest %.0f us), "
        "%.0f characters a page, checksum %016llx\n",
        sheet.pages, sheet.us_per_person, sheet.cpu_us_per_person, sheet.worst_us,
        double(sheet.chars) / std::max(1, sheet.pages), static_cast<unsigned long long>(sheet.checksum));
  }

  // The site's pages are made from a copy with its record indexes and event
  // links kept, every kind of data in it.
  family::Database copy;
  bench::must(dbexchange::filter_document(family::current(), copy, {}));
  bench::must(
      copy.doc.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id"));
  bench::must(family::keep_event_links(copy.doc));
  const Timing site = time_pages(copy.doc, person_ids(copy.doc), 1, html::kPublishedPage, in);
  std::printf(
      "%d persons, published page: %.1f us per person (%.1f us processor, slowest %.0f us), "
      "%.0f characters a page, checksum %016llx\n",
      site.pages, site.us_per_person, site.cpu_us_per_person, site.worst_us,
      double(site.chars) / std::max(1, site.pages), static_cast<unsigned long long>(site.checksum));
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
