// The helper process of the kill test of the person operations.
//
//   person_ops_kill_child run <database> <seed> [<save>]
// Opens the database and, until it is killed, makes random person
// operations (new parents, father, mother, spouse, daughter or son, delete,
// merge) on random persons, the choices drawn from the seed. Each one is
// told on standard output: "op N <name>" before it, "done N" once its save
// is on disk. With <save>, the program dies just before that save (counted
// from 1) puts its file in place: the file then holds exactly the state of
// the save before, whichever operation made it.
//
//   person_ops_kill_child check <database>
// Reads the file as it is on disk and prints "problem <text>" for every
// broken invariant, then opens it and prints "message <text>" for whatever
// the opening had to say (a mend of its links, a damaged file). Exits with
// 0, or 3 when the database does not open.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "editing/person_ops.h"
#include "model/doc_optional.h"
#include "model/family.h"
#include "platform/host.h"
#include "shell/saver.h"
#include "store/fileutil.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/family_builder.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// Answers every message with the headless answer and tells it.
class TellingHost : public core::Host {
 public:
  TellingHost() { core::install_host(this); }
  ~TellingHost() override { core::install_host(nullptr); }
  core::Answer message(const std::u16string& text, core::Buttons buttons) override {
    say("message " + strutil::wide_to_utf8(text));
    return core::Host::message(text, buttons);
  }
};

std::vector<int> person_ids() {
  std::vector<int> ids;
  const int n = model::count_or_zero(family::current().doc, 0, "Family/persons/person");
  for (int i = 0; i < n; ++i) {
    int id = 0;
    if (family::current().doc.get_attr_int(0, xml::format_path("Family/persons/person[%d]/id", i).c_str(), &id) == 0) {
      ids.push_back(id);
    }
  }
  return ids;
}

// The saves' renames so far, counted across the forked writers.
std::atomic<int>* g_renames = nullptr;
int g_die_at = 0;
pid_t g_program = 0;

int die_at_save(fileutil::fault::Call call, void*) {
  if (call != fileutil::fault::Call::rename || ::getpid() == g_program) return 0;
  if (g_renames->fetch_add(1) + 1 == g_die_at) {
    ::kill(g_program, SIGKILL);
    ::raise(SIGKILL);
  }
  return 0;
}

int run(const std::u16string& path, unsigned seed, int die_at) {
  if (die_at > 0) {
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 7;
    g_renames = new (page) std::atomic<int>(0);
    g_die_at = die_at;
    g_program = ::getpid();
  }
  frame::Saver saver(family::current());  // as the program saves after each commit
  if (family::open_database(family::current(), path.c_str()).failed()) return 3;
  if (die_at > 0) fileutil::fault::set_hook(&die_at_save, nullptr);
  std::mt19937 rng(seed);
  std::vector<int> ids = person_ids();
  for (int round = 1;; ++round) {
    if (ids.size() < 2) return 4;
    auto any = [&] { return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng)]; };
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    const int a = any(), b = any();
    static const char* const kNames[] = {"parents", "father", "mother", "spouse", "daughter",
                                         "son",     "delete", "merge",  "merge",  "parents"};
    say("op " + std::to_string(round) + " " + kNames[kind]);
    family::Database& db = family::current();
    personops::Result r;
    switch (kind) {
      case 0: case 9: r = personops::new_parents(db, a); break;
      case 1: r = personops::new_father(db, a); break;
      case 2: r = personops::new_mother(db, a); break;
      case 3: r = personops::new_spouse(db, a); break;
      case 4: r = personops::new_daughter(db, a); break;
      case 5: r = personops::new_son(db, a); break;
      case 6: r = personops::delete_person(db, a); break;
      default: r = personops::merge_persons(db, a, b); break;
    }
    if (r.status == personops::Status::Failed) return 5;
    if (family::wait_for_save()) return 6;
    say("done " + std::to_string(round));
    for (int id : r.new_persons) ids.push_back(id);
    for (int id : r.removed_persons) std::erase(ids, id);
  }
}

int check(const std::u16string& path) {
  {
    xml doc(0);
    if (doc.load_from_encrypted_file(nullptr, path.c_str(), "Family")) {
      say("problem the file does not load");
    } else {
      for (const std::string& p : check_family_invariants(doc)) say("problem " + p);
    }
  }
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  TellingHost host;
  if (family::open_database(family::current(), path.c_str()).failed()) return 3;
  family::reset_state(family::current());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::u16string path = strutil::utf8_to_wide(argv[2]);
  if (mode == "run" && (argc == 4 || argc == 5)) {
    return run(path, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)), argc == 5 ? std::atoi(argv[4]) : 0);
  }
  if (mode == "check") return check(path);
  return 2;
}
