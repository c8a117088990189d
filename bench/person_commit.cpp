// Cost of one person commit in a big database: a generated database of N
// persons, then commits that add and remove a parent relation of persons
// spread over the database. Prints the time of the commit itself (lookups,
// mirror entries, derived data) and of the deep copy that every commit's
// background save makes on the user-interface thread. The database is
// written and read back first, as an opened one would be.
//
//   person_commit [persons...]      (default 10000 100000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "model/family.h"
#include "model/person_commit.h"
#include "store/strutil.h"
#include "editing/working_copy.h"

namespace {

using bench::must;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void run(int persons) {
  family::reset_state(family::current());
  bench::SyntheticOptions options;
  options.persons = persons;
  bench::SyntheticCounts counts;
  bench::build_synthetic_family(family::current().doc, options, &counts);
  family::current().next_inner_id = counts.next_inner_id;
  const std::string path = "/tmp/quorvane-bench-commit-" + std::to_string(getpid()) + ".qvn";
  family::current().path = strutil::utf8_to_wide(path);
  // Read back from its file, as opening does: the pool then grows in the
  // large blocks of a loaded database.
  XmlCursorHandle root = 0;
  must(family::current().doc.save(0, family::current().path.c_str(), xml::kWriteLeafGroups));
  must(family::current().doc.load(&root, family::current().path.c_str()));

  const int rounds = 40;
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
  family::reset_state(family::current());
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  for (int n : sizes) run(n);
  return 0;
}
