// Random edit sequences on a generated family: relations added, retyped and
// removed, spouses and their events, person events unlinked and deleted,
// persons created and deleted. After every commit the whole document must
// keep its invariants, and every person whose record changed must be in the
// change list. Each run is reproducible from its seed:
//   QV_COMMIT_SEED=<seed> QV_COMMIT_STEPS=<steps> qv_model_tests --gtest_filter='PersonCommitRandom*'
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/family.h"
#include "model/host.h"
#include "tests/model/must.h"
#include "tests/support/fake_host.h"
#include "model/person_commit.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"

#ifdef QV_TEST_SANITIZED
// Each step checks the whole document again and writes out each person's record, so the run time
// grows with the steps and with the persons together; the sanitized build lowers both numbers.
constexpr int kDefaultSteps = 60;
constexpr int kPersons = 120;
#else
constexpr int kDefaultSteps = 2000;
constexpr int kPersons = 220;
#endif

namespace {

// edit() draws from this with below(6). A type added here is not drawn until that bound grows, and
// one taken out would let the index run past the end.
const char* const kTypes[] = {"", "biological", "adopted", "foster", "step", "hypothetical"};

// Text that does not begin with a number reads as 0. edit() takes that as "no birth or death yet",
// and two_windows() as a partner who is not stored.
int read_int(xml& doc, const std::string& path) { return std::atoi(read_text(doc, path).c_str()); }

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Each stored person's record as text, by id.
std::map<int, std::string> person_records() {
  std::map<int, std::string> out;
  XmlCursorHandle c = 0;
  if (family::current().doc.open_cursor(&c, 0, "Family/persons")) return out;
  // select already stands on the first person, hence the do-while: next is asked only after that
  // record has been taken.
  if (family::current().doc.select(c, "persons/person") == 0) {
    do {
      std::string text;
      // must and not ASSERT_OK, because a GoogleTest ASSERT can return only from a function
      // without a result. The records are later compared as plain strings, so both snapshots have
      // to be written in the same mode.
      must(family::current().doc.save_to_string(c, "persons/person", &text, xml::kWriteCompact));
      const char* id = nullptr;
      must(family::current().doc.get_text_ptr(c, "persons/person/id", &id));
      out[id ? std::atoi(id) : 0] = text;
    } while (family::current().doc.next(c, "persons/person") == 0);
  }
  family::current().doc.release_cursor(c);
  return out;
}

// Builds a starting family with generate() and then changes it by one step() at a time. persons_
// and sex_ mirror the database so that draws need no lookup there, and have to be updated with
// each creation, deletion and change of sex. All draws come from the one rng_, in order: adding,
// dropping or moving a single draw gives a different run for the same seed.
class RandomFamily {
 public:
  explicit RandomFamily(uint32_t seed) : rng_(seed) {}

  // Persons are made one after the other, and a parent is drawn with below(i), that is from the
  // indexes 0 to i - 1. In the generated family a parent is therefore older in the list than the
  // child and no one is his own ancestor; edit() does not keep to that later.
  void generate(int count) {
    FamilyBuilder b;
    for (int i = 0; i < count; ++i) {
      const char* sex = pick({"male", "female", "male", "female", "unknown"});
      const std::string name = "P" + std::to_string(i) + " " + pick({"Kovacs", "Nagy", "Szabo", "Toth"});
      const int id = b.person(name.c_str(), sex);
      persons_.push_back(id);
      sex_[id] = sex;
      if (chance(60)) b.birth(id, u"1900");
      // The first five persons, i from 0 to 4, get no parents here.
      if (i > 4 && chance(70)) {
        const int parent = persons_[below(i)];
        if (parent != id) b.parent(id, parent, chance(80) ? "" : pick({"adopted", "foster", "step"}));
      }
      if (i > 4 && chance(50)) {
        const int parent = persons_[below(i)];
        // The first parent was filed as father or mother inside the builder, so both lists are
        // read back from the document to keep the same person from being added twice.
        const auto& mine = list_ids(family::current().doc, b.person_path(id) + "/fathers/father");
        const auto& mine2 = list_ids(family::current().doc, b.person_path(id) + "/mothers/mother");
        if (parent != id && !contains(mine, parent) && !contains(mine2, parent)) b.parent(id, parent);
      }
      for (int k = below(3); k > 0; --k) {
        const int e = b.event(id, pick({"OCCU", "RESI", "EDUC", "ILLN", "EVEN"}));
        // The bound is i + 1 because this person is already in persons_; the draw may hit the
        // owner of the event himself.
        if (chance(15)) b.link(e, persons_[below(i + 1)]);
      }
    }
    // 220 persons give 73 attempts and 120 give 40. An attempt that draws the same person twice is
    // skipped, so there may be fewer couples; partner 0 stands for an unknown one.
    for (int k = 0; k < count / 3; ++k) {
      const int a = persons_[below(count)];
      const int other = chance(10) ? 0 : persons_[below(count)];
      if (other == a) continue;
      const int q = b.couple(a, other);
      if (chance(50)) b.couple_event(q, "MARR", u"1920");
      if (chance(10)) b.couple_event(q, pick({"DIV", "ENGA"}));
    }
  }

  // One random edit sequence; returns a line describing it.
  std::string step(PersonChangeList* changes, int* result, bool* via_commit) {
    std::ostringstream log;
    *via_commit = true;
    // The size is tested first, so with 20 persons or fewer no number is drawn for the deletion.
    // The floor keeps persons_ from running empty under the draws below.
    if (persons_.size() > 20 && chance(4)) {
      const size_t k = below(static_cast<int>(persons_.size()));
      const int id = persons_[k];
      log << "delete person " << id;
      *result = delete_person(family::current(), id, changes);
      // From here on the id can no longer be drawn. Its entry in sex_ stays behind, but that map
      // is asked only for ids taken from persons_.
      persons_.erase(persons_.begin() + static_cast<long>(k));
      *via_commit = false;
      return log.str();
    }
    if (chance(12)) return two_windows(changes, result, log);
    const bool fresh = chance(4);
    // Id 0 asks for a new person; the id he was given is then read from the copy.
    WorkingCopy w(family::current(), fresh ? 0 : persons_[below(static_cast<int>(persons_.size()))]);
    const int id = w.id();
    log << (fresh ? "new person " : "person ") << id << ":";
    if (fresh) {
      const char* sex = pick({"male", "female"});
      w.set_name(("New " + std::to_string(id)).c_str());
      w.set_sex(sex);
      sex_[id] = sex;
      // Entered before the edits, so edit() may draw the new person as his own relative; its
      // comparisons with id turn that away.
      persons_.push_back(id);
    }
    // One to three edits gather in the copy and reach the database in a single commit. below(3) is
    // drawn once, when the loop starts.
    for (int edits = 1 + below(3); edits > 0; --edits) log << " " << edit(w);
    *result = w.commit(changes);
    return log.str();
  }

 private:
  // A window with pending edits while a second window, on the same person or
  // a relative, commits; the first then takes in that commit and commits its
  // own edits.
  std::string two_windows(PersonChangeList* changes, int* result, std::ostringstream& log) {
    WorkingCopy a(family::current(), persons_[below(static_cast<int>(persons_.size()))]);
    log << "window " << a.id() << " pending:";
    for (int edits = 1 + below(2); edits > 0; --edits) log << " " << edit(a);
    // Starting with the person himself, the list is never empty, and both windows may end up on
    // the same person.
    std::vector<int> near{a.id()};
    for (const char* list : {"person/fathers/father", "person/mothers/mother", "person/children/child"}) {
      for (int id : list_ids(a.original(), list)) near.push_back(id);
    }
    for (int q : list_ids(a.original(), "person/couples/couple")) {
      for (const char* side : {"p1", "p2"}) {
        // Both sides are added without a check: one of them is the person himself, the other may
        // be 0.
        near.push_back(read_int(a.original_couples(), xml::format_path("couples/couple[id=%d]/%s", q, side)));
      }
    }
    int other = near[below(static_cast<int>(near.size()))];
    // A relative who is not among the stored persons, such as the 0 of an unknown partner, is
    // replaced by the first window's own person.
    if (std::find(persons_.begin(), persons_.end(), other) == persons_.end()) other = a.id();
    WorkingCopy b(family::current(), other);
    log << "; window " << b.id() << " commits:";
    for (int edits = 1 + below(2); edits > 0; --edits) log << " " << edit(b);
    PersonChangeList first;
    *result = b.commit(&first, false);
    if (*result) return log.str();
    *result = person::refresh_edit_documents(family::current(), a.original(), a.original_couples(), a.person(),
                                             a.couples(), &b.person(), &b.couples());
    // The first window is not committed after a failed refresh; the result goes back to the test,
    // which stops there.
    if (*result) return log.str();
    *result = a.commit(changes);
    // Added after the second commit, because a commit replaces what its list held before. The test
    // compares the records around the whole step, so it needs the changes of both windows.
    for (int id : first.ids) changes->add(id);
    log << "; window " << a.id() << " commits";
    return log.str();
  }

  // Makes one random edit and returns its log entry, or "-" when the drawn kind does not apply, so
  // a commit may also come without edits. The lists are read from the pending copy and not from
  // the database: the second edit of a step already sees the first.
  std::string edit(WorkingCopy& w) {
    xml& p = w.person();
    const int id = w.id();
    const auto fathers = list_ids(p, "person/fathers/father");
    const auto mothers = list_ids(p, "person/mothers/mother");
    const auto children = list_ids(p, "person/children/child");
    const auto couples = list_ids(p, "person/couples/couple");
    std::vector<int> events;
    int n = 0;
    if (p.count(0, "person/events/event", &n)) n = 0;  // no events list yet
    for (int i = 0; i < n; ++i) events.push_back(read_int(p, xml::format_path("person/events/event[%d]/id", i)));
    // Drawn before the switch, whether the case uses them or not.
    const int other = persons_[below(static_cast<int>(persons_.size()))];
    const char* type = kTypes[below(6)];
    std::ostringstream log;
    switch (below(14)) {
      case 0: {  // a parent
        if (other == id || contains(fathers, other) || contains(mothers, other)) break;
        // Only "female" goes to the mothers; "male" and "unknown" both go to the fathers.
        const char* list = sex_[other] == "female" ? "mothers" : "fathers";
        w.add_relation(list, other, type);
        log << "+" << list << " " << other << " '" << type << "'";
        break;
      }
      case 1:  // a child
        // Unlike a parent in case 0, a child who is already listed is not skipped, so add_relation
        // gets repeated children too.
        if (other == id) break;
        w.add_relation("children", other, type);
        log << "+child " << other << " '" << type << "'";
        break;
      case 2: {  // a retyped relation
        const char* lists[] = {"fathers", "mothers", "children"};
        // Runs parallel to lists: l picks the list's name in one and its ids in the other, so both
        // need the same order and length.
        const std::vector<int>* of[] = {&fathers, &mothers, &children};
        const int l = below(3);
        if (of[l]->empty()) break;
        const int rel = (*of[l])[below(static_cast<int>(of[l]->size()))];
        w.set_relation_type(lists[l], rel, type);
        log << "retype " << lists[l] << " " << rel << " '" << type << "'";
        break;
      }
      case 3: {  // a removed relation
        const char* lists[] = {"fathers", "mothers", "children", "couples"};
        const std::vector<int>* of[] = {&fathers, &mothers, &children, &couples};
        const int l = below(4);
        if (of[l]->empty()) break;
        const int rel = (*of[l])[below(static_cast<int>(of[l]->size()))];
        w.remove_relation(lists[l], rel);
        log << "-" << lists[l] << " " << rel;
        break;
      }
      case 4: {  // a spouse
        const int partner = chance(10) ? 0 : other;
        if (partner == id) break;
        log << "+couple " << w.add_spouse(partner) << " with " << partner;
        break;
      }
      case 5: {  // an event of his
        std::string t = pick({"BIRT", "DEAT", "OCCU", "RESI", "EDUC", "ILLN", "EVEN"});
        // A second birth or death is turned into a plain EVEN.
        if (t == "BIRT" && read_int(p, "person/born") > 0) t = "EVEN";
        if (t == "DEAT" && read_int(p, "person/dead") > 0) t = "EVEN";
        log << "+event " << w.add_event(t.c_str(), "1950") << " " << t;
        break;
      }
      case 6: {  // an event of a couple of his
        if (couples.empty()) break;
        const int q = couples[below(static_cast<int>(couples.size()))];
        const char* t = pick({"MARR", "DIV", "COHB", "ENGA"});
        log << "+couple event " << w.add_couple_event(q, t) << " " << t << " of " << q;
        break;
      }
      case 7:
      case 8:
        if (events.empty()) break;
        {
          const int e = events[below(static_cast<int>(events.size()))];
          if (chance(50)) {
            w.unlink_event(e);
            log << "unlink " << e;
          } else {
            w.delete_event(e);
            log << "delete event " << e;
          }
        }
        break;
      case 9: {  // a list entry
        const char* lists[] = {"residences", "schools", "occupations", "illnesses"};
        const char* l = lists[below(4)];
        // The entry's tag is spelled out for each list, as cutting off an "s" would turn
        // "illnesses" into "illnesse".
        const auto entries = list_ids(p, std::string("person/") + l + "/" + (std::string(l) == "residences" ? "residence"
                                                                              : std::string(l) == "schools"  ? "school"
                                                                              : std::string(l) == "occupations"
                                                                                  ? "occupation"
                                                                                  : "illness"));
        if (entries.empty()) break;
        const int e = entries[below(static_cast<int>(entries.size()))];
        w.remove_list_entry(l, e);
        log << "-" << l << " " << e;
        break;
      }
      case 10:
        w.clear_life_event(chance(50) ? "born" : "dead");
        log << "clear born/dead";
        break;
      case 11:
        w.set_name(("Renamed " + std::to_string(rng_() % 1000)).c_str());
        log << "rename";
        break;
      case 12: {
        const char* sex = pick({"male", "female", "unknown"});
        w.set_sex(sex);
        // Recorded before the commit: in two_windows() the second window already files this person
        // by the sex still pending in the first.
        sex_[id] = sex;
        log << "sex " << sex;
        break;
      }
      case 13:
        if (events.empty()) break;
        w.set_event_date(events[below(static_cast<int>(events.size()))], "1960");
        log << "redate";
        break;
    }
    return log.str().empty() ? "-" : log.str();
  }

  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  // Plain modulo on mt19937, whose sequence the C++ standard fixes; the standard distributions may
  // differ between libraries and would break a replay from the seed. below(0) returns 0 without a
  // draw, so callers have to rule out an empty list before they index with it.
  int below(int n) { return n > 0 ? static_cast<int>(rng_() % static_cast<uint32_t>(n)) : 0; }
  // The list itself ends with the calling expression, but the returned pointer is to a string
  // literal and stays valid.
  const char* pick(std::initializer_list<const char*> items) { return items.begin()[below(static_cast<int>(items.size()))]; }

  std::mt19937 rng_;
  std::vector<int> persons_;
  std::map<int, std::string> sex_;
};

class PersonCommitRandom : public ::testing::Test {
 protected:
  void TearDown() override { family::reset_state(family::current()); }
};

TEST_F(PersonCommitRandom, EditSequencesKeepTheFamilySound) {
  model::FakeHost host;
  const uint32_t seed = static_cast<uint32_t>(env_int("QV_COMMIT_SEED", 20261212));
  const int steps = env_int("QV_COMMIT_STEPS", kDefaultSteps);
  RandomFamily family(seed);
  family.generate(kPersons);
  // Checked before the first step, so that a later failure can be laid to the steps and not to the
  // generated family.
  ASSERT_THAT(check_family_invariants(family::current().doc), ::testing::IsEmpty()) << "seed " << seed;

  std::vector<std::string> history;
  std::map<int, std::string> before = person_records();
  for (int i = 0; i < steps; ++i) {
    PersonChangeList changes;
    int result = 0;
    bool via_commit = true;
    history.push_back(family.step(&changes, &result, &via_commit));
    // Streamed only when an assertion fails, so the note costs nothing in a good run. The history
    // already holds the current step by then.
    auto replay = [&] { return replay_note(seed, i, history); };
    ASSERT_EQ(result, 0) << replay();
    const auto problems = check_family_invariants(family::current().doc);
    ASSERT_THAT(problems, ::testing::IsEmpty()) << replay();
    std::map<int, std::string> after = person_records();
    // Walks the persons stored now: a deleted one is not looked at, and one without an earlier
    // record is skipped. A change need not come from his own window: renaming a child also alters
    // the parent's record through the names kept there, so the parent has to be listed too.
    for (const auto& [id, record] : after) {
      auto it = before.find(id);
      if (it == before.end() || it->second == record) continue;
      ASSERT_TRUE(changes.contains(id)) << "person " << id << " changed but is not in the change list\n" << replay();
    }
    before.swap(after);
  }
}

}  // namespace
