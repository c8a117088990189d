// Random merges, deletions and new relatives on a generated family: after
// every step the document keeps its invariants, names no missing person,
// agrees with the store's reference counts, and a merge loses none of the
// merged person's events and names. Each run is reproducible from its seed:
//   QV_PERSONOPS_SEED=<seed> QV_PERSONOPS_STEPS=<steps> qv_editing_tests --gtest_filter='PersonOpsRandom*'
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editing/person_ops.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "tests/editing/person_ops_checks.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

#ifdef QV_TEST_SANITIZED
// A seed repeats its run only in a build with the same kPersons, because the generation draws from
// the random sequence several times per person and so shifts everything after it. The step count
// is just a default that QV_PERSONOPS_STEPS replaces at run time.
constexpr int kDefaultSteps = 40;
constexpr int kPersons = 60;
#else
constexpr int kDefaultSteps = 400;
constexpr int kPersons = 160;
#endif

namespace {

using personops::Result;
using personops::Status;

std::string person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string text(const std::string& path) { return read_text(family::current().doc, path); }
int number(const std::string& path) { return std::atoi(text(path).c_str()); }

std::string whole_document() {
  std::string s;
  EXPECT_EQ(family::current().doc.save_to_string(0, nullptr, &s, xml::kWritePretty), 0);
  return s;
}

// Held by value, so what was read before an operation stays valid after it. merge compares pid
// with person ids and cid with couple ids.
struct EventRec {
  std::string type;
  int pid = 0, cid = 0;
};

// Every event by id.
std::map<int, EventRec> events() {
  std::map<int, EventRec> out;
  XmlCursorHandle c = xml::kNoCursor;
  if (family::current().doc.open_cursor(&c, 0, "Family/events")) return out;
  // select already stands on the first event, so the loop reads before it calls next; calling next
  // first would skip that event. Without events select fails and the map stays empty.
  if (family::current().doc.select(c, "events/event") == 0) {
    do {
      EventRec e;
      e.type = model::read(family::current().doc, c, "events/event/type");
      e.pid = std::atoi(model::read(family::current().doc, c, "events/event/pid").c_str());
      e.cid = std::atoi(model::read(family::current().doc, c, "events/event/cid").c_str());
      out[std::atoi(model::read(family::current().doc, c, "events/event/id").c_str())] = e;
    } while (family::current().doc.next(c, "events/event") == 0);
  }
  family::current().doc.release_cursor(c);
  return out;
}

std::vector<std::string> names_of(int id) {
  std::vector<std::string> out;
  for (int i = 0; family::current().doc.exists(0, xml::format_path("%s/names/name[%d]", person(id).c_str(), i).c_str());
       ++i) {
    out.push_back(text(xml::format_path("%s/names/name[%d]", person(id).c_str(), i)));
  }
  return out;
}

// Every choice comes from the one generator, so adding, dropping or reordering a single draw
// changes the rest of a seed's run. persons_ has to match the document: step removes a deleted id,
// merge the merged one, and relative adds the new ones. An id left behind would make a later
// operation refuse it as unknown.
class RandomFamily {
 public:
  RandomFamily(uint32_t seed, StoreFiles& store) : rng_(seed), store_(store) {}

  void generate(FamilyBuilder& b, int count) {
    for (int i = 0; i < count; ++i) {
      const char* sex = pick({"male", "female", "male", "female", "unknown"});
      // Few names, so that merged records share some.
      const std::string name = std::string(pick({"Janos", "Anna", "Peter", "Maria"})) + " " +
                               pick({"Kovacs", "Nagy", "Szabo"});
      const int id = b.person(name.c_str(), sex);
      persons_.push_back(id);
      if (chance(20)) b.add_name(id, pick({"J. Kovacs", "Anna N.", "Hans Szabo"}));
      if (chance(60)) life_event(b, id, "BIRT");
      if (chance(20)) life_event(b, id, "DEAT");
      if (i > 4 && chance(70)) {
        // below(i) ends before index i, the person just made: for i = 10 the candidates are 0 to
        // 9. Parents therefore come from earlier persons, and the generated tree holds neither
        // circles nor self-parents.
        const int parent = persons_[below(i)];
        b.parent(id, parent, chance(80) ? "" : pick({"adopted", "foster", "step", "hypothetical"}));
      }
      if (i > 4 && chance(40)) {
        const int parent = persons_[below(i)];
        const auto fathers = list_ids(family::current().doc, person(id) + "/fathers/father");
        const auto mothers = list_ids(family::current().doc, person(id) + "/mothers/mother");
        if (!has(fathers, parent) && !has(mothers, parent)) b.parent(id, parent);
      }
      for (int k = below(3); k > 0; --k) {
        const int e = b.event(id, pick({"OCCU", "RESI", "EDUC", "ILLN", "EVEN"}));
        if (chance(15)) b.link(e, persons_[below(i + 1)]);
        if (chance(10)) store_.source(e, file());
      }
      if (chance(10)) store_.person_file(id, file());
      if (chance(10)) store_.picture(id, file());
      if (chance(5)) store_.virtual_file(id, "https://example.org/page");
      if (chance(15)) {
        EXPECT_EQ(
            family::current().doc.set_text(0, (person(id) + "/note").c_str(), pick({"Farmer.", "farmer.", "Soldier."})),
            0);
      }
      if (chance(10)) {
        EXPECT_EQ(family::current().doc.set_attr(0, (person(id) + "/titl").c_str(), pick({"Dr", "dr", "Sir"})), 0);
      }
    }
    // A draw of the same person twice is dropped without another try, so count / 3 is an upper
    // limit: 53 couples for 160 persons, 20 for 60. A partner of 0 stands for one nobody knows.
    for (int k = 0; k < count / 3; ++k) {
      const int a = persons_[below(count)];
      const int other = chance(10) ? 0 : persons_[below(count)];
      if (other == a) continue;
      const int q = b.couple(a, other);
      if (chance(50)) b.couple_event(q, "MARR", u"1920");
      if (chance(10)) b.couple_event(q, pick({"DIV", "ENGA"}));
    }
  }

  // One random operation, checked; a line describing it.
  std::string step() {
    // Of the hundred values, 0 to 44 merge, 45 to 59 delete and 60 to 99 add a relative. With ten
    // persons or fewer the deletions become additions, so the family cannot run dry through them.
    std::ostringstream log;
    const int what = below(100);
    if (what < 45) {
      merge(log);
    } else if (what < 60 && persons_.size() > 10) {
      const size_t k = below(static_cast<int>(persons_.size()));
      const int id = persons_[k];
      log << "delete " << id;
      const Result r = personops::delete_person(family::current(), id);
      EXPECT_EQ(r.status, Status::Done) << log.str();
      EXPECT_FALSE(family::current().doc.exists(0, person(id).c_str())) << log.str();
      EXPECT_THAT(r.removed_persons, ::testing::ElementsAre(id));
      persons_.erase(persons_.begin() + static_cast<long>(k));
    } else {
      relative(log);
    }
    return log.str();
  }

 private:
  void life_event(FamilyBuilder& b, int id, const char* type) {
    const int e = b.event(id, type, u"1850");
    if (chance(40)) {
      EXPECT_EQ(family::current().doc.set_text(0, (b.event_path(e) + "/note").c_str(), pick({"a", "b", "c"})), 0);
    }
    if (chance(30)) store_.source(e, file());
    if (chance(20)) store_.doc(e, file());
  }

  // A person related to the given one (a parent, child or partner), else any.
  int near(int id) {
    std::vector<int> near;
    for (const char* list : {"/fathers/father", "/mothers/mother", "/children/child"}) {
      for (int other : list_ids(family::current().doc, person(id) + list)) near.push_back(other);
    }
    for (int q : list_ids(family::current().doc, person(id) + "/couples/couple")) {
      for (const char* side : {"/p1", "/p2"}) {
        // Both partners are added without asking which side the person is on. The filter below
        // takes out the person himself, and the 0 of an unknown partner, which persons_ does not
        // hold.
        near.push_back(number(xml::format_path("Family/couples/couple[id=%d]", q) + side));
      }
    }
    near.erase(std::remove_if(near.begin(), near.end(), [&](int p) { return p == id || !has(persons_, p); }),
               near.end());
    // The fallback draws from everyone and may return the person himself, which merge handles as a
    // merge with himself.
    return near.empty() ? persons_[below(static_cast<int>(persons_.size()))] : near[below(static_cast<int>(near.size()))];
  }

  // Everyone above the person through his parent links.
  std::set<int> ancestors(int id) {
    std::set<int> found;
    std::vector<int> todo{id};
    while (!todo.empty()) {
      const int child = todo.back();
      todo.pop_back();
      for (const char* list : {"/fathers/father", "/mothers/mother"}) {
        for (int parent : list_ids(family::current().doc, person(child) + list)) {
          // A parent is queued only when first found, so the walk ends even where links form a
          // circle, and it visits a shared ancestor once.
          if (found.insert(parent).second) todo.push_back(parent);
        }
      }
    }
    return found;
  }

  void merge(std::ostringstream& log) {
    const int a = persons_[below(static_cast<int>(persons_.size()))];
    // About 5% of merges name one person twice, 28.5% (30% of the remaining 95%) look for someone
    // related, and the rest take anyone, who may again be the same person or kin.
    const int b = chance(5) ? a : chance(30) ? near(a) : persons_[below(static_cast<int>(persons_.size()))];
    log << "merge " << b << " into " << a;
    // The expected answer is worked out here from the parent links, whatever their type, and not
    // asked from personops. Kinship in either direction counts.
    const bool kin = a != b && (ancestors(a).count(b) || ancestors(b).count(a));
    if (a == b || kin) {
      const std::string before = whole_document();
      const Result r = personops::merge_persons(family::current(), a, b);
      EXPECT_EQ(r.status, Status::Refused) << log.str();
      EXPECT_EQ(r.text_id, a == b ? 28743 : 28744);
      EXPECT_EQ(whole_document(), before) << log.str();
      return;
    }
    // Everything of B's has to be read now, because his record is gone after the merge.
    const std::map<int, EventRec> before = events();
    std::set<int> shared;  // couples of the two with each other
    for (const int q : list_ids(family::current().doc, person(b) + "/couples/couple")) {
      const std::string c = xml::format_path("Family/couples/couple[id=%d]", q);
      const int p1 = number(c + "/p1"), p2 = number(c + "/p2");
      // Such a couple would join the kept person to himself, so its events may disappear and are
      // excused below.
      if (p1 == a || p2 == a) shared.insert(q);
    }
    std::vector<std::string> b_names = names_of(b);
    const std::string b_note = text(person(b) + "/note");

    const Result r = personops::merge_persons(family::current(), a, b);
    ASSERT_EQ(r.status, Status::Done) << log.str() << " text " << r.text_id;
    EXPECT_THAT(r.removed_persons, ::testing::ElementsAre(b));
    EXPECT_FALSE(family::current().doc.exists(0, person(b).c_str())) << log.str();
    persons_.erase(std::find(persons_.begin(), persons_.end(), b));

    // Nothing of B's is lost: his events (but a second birth or death and
    // the events of a couple with A), his names, his note.
    const std::map<int, EventRec> after = events();
    for (const auto& [id, e] : before) {
      if (after.count(id)) continue;
      // pid was read before the merge, so a birth or death of either person may go: the check does
      // not ask which of them was kept.
      const bool second_life_event = (e.type == "BIRT" || e.type == "DEAT") && (e.pid == a || e.pid == b);
      EXPECT_TRUE(second_life_event || shared.count(e.cid)) << log.str() << ": event " << id << " " << e.type << " lost";
    }
    const std::vector<std::string> a_names = names_of(a);
    for (const std::string& name : b_names) {
      EXPECT_TRUE(name.empty() || has(a_names, name)) << log.str() << ": name " << name << " lost";
    }
    if (!b_note.empty()) {
      const std::string note = text(person(a) + "/note");
      // A's text may surround B's, so it is searched rather than compared, and in lower case
      // because a note equal but for case need not be added again.
      EXPECT_NE(lower(note).find(lower(b_note)), std::string::npos) << log.str() << ": note lost";
    }
  }

  void relative(std::ostringstream& log) {
    using Op = Result (*)(family::Database&, int);
    struct Kind {
      const char* name;
      Op op;
    };
    static const Kind kinds[] = {{"new parents", personops::new_parents}, {"new father", personops::new_father},
                                 {"new mother", personops::new_mother},   {"new spouse", personops::new_spouse},
                                 {"new daughter", personops::new_daughter}, {"new son", personops::new_son}};
    const Kind& kind = kinds[below(6)];
    const int id = persons_[below(static_cast<int>(persons_.size()))];
    log << kind.name << " of " << id;
    const std::string before = whole_document();
    const Result r = kind.op(family::current(), id);
    if (r.status == Status::Refused) {
      // 28718 is the answer when a father is already there, 28717 when a mother is. Any other text
      // fails the test, such as the 10301 for an unknown person, which would mean persons_ names
      // someone missing.
      EXPECT_TRUE(r.text_id == 28717 || r.text_id == 28718) << log.str() << " text " << r.text_id;
      EXPECT_EQ(whole_document(), before) << log.str();
      return;
    }
    EXPECT_EQ(r.status, Status::Done) << log.str();
    for (int p : r.new_persons) {
      EXPECT_TRUE(family::current().doc.exists(0, person(p).c_str())) << log.str();
      persons_.push_back(p);
    }
  }

  const char* file() {
    // So few paths that many records share one, which lets reference counts rise above one and
    // makes a release depend on the other users.
    static const char* const kFiles[] = {"a\\aa\\aaa\\one.jpg", "b\\bb\\bbb\\two.jpg", "c\\cc\\ccc\\three.pdf",
                                         "d\\dd\\ddd\\four.jpg", "e\\ee\\eee\\five.txt"};
    return kFiles[below(5)];
  }
  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }
  static bool has(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  // The remainder is used instead of std::uniform_int_distribution, whose algorithm differs
  // between standard libraries, while the output of mt19937 is fixed by the standard.
  int below(int n) { return n > 0 ? static_cast<int>(rng_() % static_cast<uint32_t>(n)) : 0; }
  const char* pick(std::initializer_list<const char*> items) {
    return items.begin()[below(static_cast<int>(items.size()))];
  }

  std::mt19937 rng_;
  StoreFiles& store_;
  std::vector<int> persons_;
};

class PersonOpsRandom : public ::testing::Test {
 protected:
  // The tests share one current database, so what one leaves would be found by the next.
  void TearDown() override { family::reset_state(family::current()); }
};

TEST_F(PersonOpsRandom, MergesDeletesAndNewRelativesKeepTheFamilySound) {
  model::FakeHost host;
  const uint32_t seed = static_cast<uint32_t>(env_int("QV_PERSONOPS_SEED", 20261212));
  const int steps = env_int("QV_PERSONOPS_STEPS", kDefaultSteps);
  FamilyBuilder b;
  StoreFiles store(family::current().doc);
  // This variable hides the namespace of the same name, but a name before :: is looked up among
  // namespaces and types only, so family::current() still compiles below.
  RandomFamily family(seed, store);
  family.generate(b, kPersons);
  ASSERT_THAT(check_family_invariants(family::current().doc), ::testing::IsEmpty()) << "seed " << seed;
  ASSERT_THAT(check_file_references(family::current().doc), ::testing::IsEmpty()) << "seed " << seed;

  std::vector<std::string> history;
  for (int i = 0; i < steps; ++i) {
    history.push_back(family.step());
    const auto replay = [&] { return replay_note(seed, i, history); };
    // Failures inside step do not stop the loop, so it is stopped here at the first bad operation,
    // before later ones bury it. replay runs only when an assertion fails, as gtest evaluates the
    // streamed message only then.
    ASSERT_FALSE(::testing::Test::HasFailure()) << replay();
    ASSERT_THAT(check_family_invariants(family::current().doc), ::testing::IsEmpty()) << replay();
    ASSERT_THAT(check_person_references(family::current().doc), ::testing::IsEmpty()) << replay();
    ASSERT_THAT(check_file_references(family::current().doc), ::testing::IsEmpty()) << replay();
  }
}

}  // namespace
