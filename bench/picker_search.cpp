// Find as you type in the person picker over a big database: the first
// keystroke (which reads every display name once), each further keystroke of
// a name, and a text that matches nobody (every row compared), after the
// list's rows are filled. Prints each time and the memory the names keep.
//
//   picker_search [folder] [persons...]     (default 100000)
//
// The databases are written into the folder (default /tmp/quorvane-bench)
// when they are not there yet.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/measure.h"
#include "bench/synthetic_family.h"
#include "model/family.h"
#include "shell/person_picker.h"
#include "shell/persons_table.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

void run(const bench::Args& args, int persons) {
  const std::string path = args.folder + "/persons_" + std::to_string(persons) + ".qvn";
  bench::ensure_synthetic_family(path, persons);
  family::reset_state(family::current());
  if (family::open_database(family::current(), strutil::utf8_to_wide(path).c_str()).failed()) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  persons::PersonsTable table;
  const bench::Step fill = bench::measure([&] { table.fill(family::current().doc); });
  // A name from the middle of the list, typed letter by letter.
  const std::u16string name = table.cell(table.row_count() / 2, persons::kName);
  const std::u16string word = name.substr(0, std::min<size_t>(name.find(u','), 6));

  for (int round = 0; round < args.rounds; ++round) {
    picker::NameSearch search;
    int found = -1;
    // The worst first keystroke: nobody matches, so every name is read.
    const bench::Step cold = bench::measure([&] { found = search.find(table, u"zzzz"); });
    const bench::Step warm = bench::measure([&] { found = search.find(table, u"zzzz qqqq"); });
    double typing = 0;
    for (size_t n = 1; n <= word.size(); ++n) {
      typing += bench::measure([&] { found = search.find(table, word.substr(0, n)); }).seconds;
    }
    std::printf("%d persons: fill %.3f s; first keystroke without a match %.1f ms (names kept %ld kB), "
                "later %.1f ms; typing \"%s\": %.2f ms a keystroke (row %d)\n",
                persons, fill.seconds, cold.seconds * 1e3, cold.kept_kb, warm.seconds * 1e3,
                strutil::wide_to_utf8(word).c_str(), typing * 1e3 / static_cast<double>(std::max<size_t>(1, word.size())),
                found);
  }
  table.clear();
  family::close_database(family::current());
  family::wait_for_save();
}

}  // namespace

int main(int argc, char** argv) {
  uitext::init(g_text_table, g_text_table_count);
  const bench::Args args = bench::parse_args(argc, argv, {100000});
  for (int persons : args.sizes) run(args, persons);
  return 0;
}
