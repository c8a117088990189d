// Cost of one person commit in a big database: a generated database of N
// persons, then commits that add and remove a parent relation of persons
// spread over the database. Prints the time of the commit with its save's
// start, as the program makes them: the commit itself (lookups, mirror
// entries, derived data, the notice) and the start of the background save by
// the application's saver that follows the notice (the fork); and, apart, the
// deep copy a save makes when no child can be forked. The database is
// written and opened, as the program opens it.
//
// Then the person window's work: a person's working copies loaded, and a
// person deleted (with his links, in one commit), first on the document
// only read back from its file (a walk over every event), then on the
// opened database (the event links the engine keeps), in the same run.
//
// What each printed figure includes:
//   commit          WorkingCopy::commit as the person window's apply calls it: the
//                   comparison with the stored person, the writes and mirror entries, the
//                   derived data, the change notice and the start of the background save
//                   (the fork of its writing child); not the writing itself, which is waited
//                   for outside the timing.
//   deep copy       a copy of the whole document, as a save on the user-interface thread
//                   made it before saves were forked: for comparison only.
//   working copies  the WorkingCopy constructor alone (a person's documents read through
//   loaded          the event links the engine keeps), no window.
//   person deleted  delete_person's own work, with its saves held back by a SaveBatch, so
//                   without the fork that the commit figure includes.
//
//   person_commit [persons...]      (default 10000 100000; QV_BENCH_ROUNDS: commits, 40)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pugixml_reference.h"
#include "bench/synthetic_family.h"
#include "editing/working_copy.h"
#include "model/family.h"
#include "model/person_commit.h"
#include "shell/saver.h"
#include "store/fileutil.h"
#include "store/strutil.h"

namespace {

using bench::must;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct PersonWork {
  double load = 0;     // seconds, on average
  double removal = 0;
};

// Loads the working copies of persons spread over the database, and
// deletes a few others, each with the save it starts waited for apart.
PersonWork person_work(int loads, int deletions, int first) {
  PersonWork work;
  // The persons' ids: the records share one counter with the others.
  std::vector<int> ids;
  XmlCursorHandle c = xml::kNoCursor;
  must(family::current().doc.open_cursor(&c, 0, "Family/persons"));
  for (int more = family::current().doc.select(c, "persons/person") == 0; more;
       more = family::current().doc.next(c, "persons/person") == 0) {
    int id = 0;
    must(family::current().doc.get_attr_int(c, "persons/person/id", &id));
    ids.push_back(id);
  }
  family::current().doc.release_cursor(c);
  const int persons = static_cast<int>(ids.size());
  double total = 0;
  for (int i = 0; i < loads; ++i) {
    const int id = ids[(i * 7919 + 13) % persons];
    const double t = now();
    WorkingCopy w(family::current(), id);
    total += now() - t;
    must(w.error());
  }
  work.load = total / loads;
  total = 0;
  int deleted = 0;
  // The deletions' own work: their saves (the fork that starts each, the
  // subject of the commit's figure) are held until all are made.
  family::SaveBatch hold;
  for (int i = first; i < first + deletions; ++i) {
    const int id = ids[(i * 104729 + 5003) % persons];
    if (!family::current().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) continue;
    PersonChangeList changes;
    const double t = now();
    must(delete_person(family::current(), id, &changes));
    total += now() - t;
    ++deleted;
  }
  work.removal = deleted ? total / deleted : 0;
  return work;
}

void run(int persons) {
  // The program's saver: every commit's save starts on its notice.
  frame::Saver saver(family::current());
  family::reset_state(family::current());
  bench::SyntheticOptions options;
  options.persons = persons;
  bench::SyntheticCounts counts;
  bench::build_synthetic_family(family::current().doc, options, &counts);
  family::current().next_inner_id = counts.next_inner_id;
  const std::string path = "/tmp/quorvane-bench-commit-" + std::to_string(getpid()) + ".qvn";
  const std::u16string wpath = strutil::utf8_to_wide(path);
  must(family::current().doc.save(0, wpath.c_str(), xml::kWriteLeafGroups));
  char lead[32];
  std::snprintf(lead, sizeof lead, "%8d persons: ", persons);
  bench::print_pugixml(bench::pugixml_parse(path), lead);

  // Read back only: no kept indexes, every event walked.
  family::reset_state(family::current());
  XmlCursorHandle root = 0;
  must(family::current().doc.load(&root, wpath.c_str()));
  family::current().path = wpath;
  family::current().next_inner_id = counts.next_inner_id;
  const PersonWork walked = person_work(5, 2, 0);
  family::wait_for_save();

  family::reset_state(family::current());
  must(family::open_database(family::current(), wpath.c_str()).code);
  const PersonWork linked = person_work(40, 20, 100);
  family::wait_for_save();

  const char* env_rounds = std::getenv("QV_BENCH_ROUNDS");
  const int rounds = env_rounds && std::atoi(env_rounds) > 0 ? std::atoi(env_rounds) : 40;
  double commit_seconds = 0;
  for (int i = 0; i < rounds; ++i) {
    const int child = 1 + (i * 7919) % persons;
    const int other = 1 + (i * 104729 + 17) % persons;
    if (child == other) continue;
    WorkingCopy w(family::current(), child);
    w.add_relation("fathers", other, "adopted");
    PersonChangeList changes;
    double t = now();
    must(w.commit(&changes));
    commit_seconds += now() - t;
    family::wait_for_save();
    w.remove_relation("fathers", other);
    t = now();
    must(w.commit(&changes));
    commit_seconds += now() - t;
    family::wait_for_save();
  }
  const double per_commit = commit_seconds / (2 * rounds);

  // The save's share on the user-interface thread: the deep copy.
  const double t = now();
  xml copy(family::current().doc.pool().growth_size());
  must(copy.create(nullptr, "Family"));
  must(copy.copy(0, "Family", family::current().doc, 0, "Family"));
  const double copy_seconds = now() - t;

  std::printf("%8d persons: commit %.2f ms (deep copy of the save alone %.2f ms)\n", persons, per_commit * 1e3,
              copy_seconds * 1e3);
  std::printf("          working copies loaded %9.3f ms (walking every event %9.3f ms, %.0f x)\n",
              linked.load * 1e3, walked.load * 1e3, walked.load / linked.load);
  std::printf("          person deleted        %9.3f ms (walking every event %9.3f ms, %.0f x)\n",
              linked.removal * 1e3, walked.removal * 1e3, walked.removal / linked.removal);
  family::close_database(family::current());
  family::reset_state(family::current());
  std::remove(path.c_str());
  const std::u16string store = wpath + u"_mmfiles";
  if (fileutil::remove_tree(store.c_str())) std::printf("          (store folder left)\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  for (int n : sizes) run(n);
  return 0;
}
