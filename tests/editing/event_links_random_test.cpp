// The event links of an opened database, after random person operations
// (commits of working copies, new relatives, deletions, merges): every
// lookup gives what a walk over all events gives, in document order, and a
// person's working copies hold the events a walk finds. Each run is
// reproducible from its seed:
//   QV_EVENTLINKS_SEED=<seed> QV_EVENTLINKS_STEPS=<steps> qv_editing_tests --gtest_filter='EventLinksRandom*'
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editing/person_ops.h"
#include "editing/working_copy.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/event_links.h"
#include "model/family.h"
#include "model/node_read.h"
#include "model/person_commit.h"
#include "store/xml_node.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

#ifdef QV_TEST_SANITIZED
// These apply only when QV_EVENTLINKS_STEPS is not set. The work grows with both values, since
// after each step every number named is looked up under seven field masks and compared with all
// events; sanitized builds run slower, so they take less of both.
constexpr int kDefaultSteps = 25;
constexpr int kPersons = 40;
#else
constexpr int kDefaultSteps = 120;
constexpr int kPersons = 80;
#endif

namespace {

using personops::Status;

xml& doc() { return family::current().doc; }

// The numbers an event names in each field, by bit of family::EventLinks.
std::map<unsigned, std::vector<int>> fields_of(const XmlNode* e) {
  // An event may name several numbers in one field, most often through its plinks, so each bit
  // holds a list.
  std::map<unsigned, std::vector<int>> out;
  const auto take = [&](unsigned bit, const XmlNode* n) {
    // A node without text adds no entry, so it does not count as naming 0.
    if (noderead::text(n)) out[bit].push_back(noderead::number(n));
  };
  // The position is the bit: "pid" gives 1, "cid" 2, "p1" 4 and "p2" 8. The order has to agree
  // with family::EventLinks, or the walk and the lookup would compare different fields.
  const char* const names[] = {"pid", "cid", "p1", "p2"};
  for (const XmlNode* ch = e->first_child(); ch; ch = ch->next_sibling()) {
    for (unsigned bit = 0; bit < 4; ++bit) {
      if (ch->name_is(names[bit])) take(1u << bit, ch);
    }
    if (ch->name_is("plinks")) {
      for (const XmlNode* g = ch->first_child(); g; g = g->next_sibling()) {
        if (g->name_is("plink")) take(family::kEventPlinks, g);
      }
    }
  }
  return out;
}

// Every lookup the program makes (and each field alone) against the walk.
void expect_links_as_walked(const std::string& trace) {
  const std::vector<const XmlNode*> all =
      noderead::records(doc(), doc().find_node(0, "Family/events"), "event");
  std::set<int> numbers;
  std::vector<std::map<unsigned, std::vector<int>>> fields;
  for (const XmlNode* e : all) {
    fields.push_back(fields_of(e));
    // Numbers from all fields go into one set, so a couple's number is also asked for in the
    // person fields and the other way round; such a lookup must find just what the walk finds.
    for (const auto& [bit, list] : fields.back()) numbers.insert(list.begin(), list.end());
  }
  numbers.erase(0);
  numbers.insert(family::current().peek_id());  // one nobody names
  for (int n : numbers) {
    // Four fields alone, then two pairs, then 0x1F, which takes in all five low bits and with them
    // "cid", "p1" and "p2" at once.
    for (unsigned mask : {unsigned{family::kEventOwner}, unsigned{family::kEventCouple},
                          unsigned{family::kEventPartners}, unsigned{family::kEventPlinks},
                          family::kEventOwner | family::kEventPartners, family::kEventOwner | family::kEventPlinks,
                          0x1Fu}) {
      std::vector<const XmlNode*> expected;
      // An event is added once however many of its fields match: with 5 as both "pid" and a plink,
      // the owner and plinks mask must still give it a single time.
      for (size_t i = 0; i < all.size(); ++i) {
        bool named = false;
        for (const auto& [bit, list] : fields[i]) {
          named = named || ((mask & bit) && std::find(list.begin(), list.end(), n) != list.end());
        }
        if (named) expected.push_back(all[i]);
      }
      std::vector<const XmlNode*> found;
      ASSERT_EQ(doc().linked(0, "Family/events/event", mask, n, &found), 0) << trace;
      // The vectors are compared as pointers and in sequence, so a wrong order or a repeated event
      // fails as well as a missing one.
      ASSERT_EQ(found, expected) << trace << ": number " << n << " fields " << mask;
    }
  }
}

// The event ids of a person's working copy, and those a walk finds linking him.
void expect_working_copy_as_walked(int id, const std::string& trace) {
  std::vector<int> walked;
  noderead::each(doc().find_node(0, "Family/events"), "event", [&](const XmlNode* e) {
    // Set anew for each event, and only ever turned on, so two plinks to the same person list the
    // event once.
    bool linked = false;
    noderead::each(noderead::child(e, "plinks"), "plink",
                   [&](const XmlNode* l) { linked = linked || noderead::number(l) == id; });
    if (linked) walked.push_back(noderead::number(noderead::child(e, "id")));
  });
  WorkingCopy w(family::current(), id);
  ASSERT_EQ(w.error(), 0) << trace;
  std::vector<int> copies;
  // The copy is read through original() and nothing is edited or committed here, so this check
  // leaves the database as the step left it.
  noderead::each(w.original().find_node(0, "person/events"), "event",
                 [&](const XmlNode* e) { copies.push_back(noderead::number(noderead::child(e, "id"))); });
  EXPECT_EQ(copies, walked) << trace << ": working copy of " << id;
}

// Random operations on the current family, drawn from one generator. persons_ holds the ids the
// next steps may pick: generate() fills it, and each step adds the persons it created and drops
// those merged away or deleted.
class Steps {
 public:
  explicit Steps(uint32_t seed) : rng_(seed) {}

  void generate(FamilyBuilder& b, int count) {
    for (int i = 0; i < count; ++i) {
      const int id = b.person(pick({"Janos Kovacs", "Anna Nagy", "Peter Szabo"}), pick({"male", "female"}));
      persons_.push_back(id);
      if (chance(70)) b.birth(id, u"1850");
      if (chance(30)) b.death(id);
      // The parent comes from index 0 to i - 1, so always a person made earlier: nobody becomes
      // their own parent or ancestor.
      if (i > 3 && chance(60)) b.parent(id, persons_[below(i)]);
      for (int k = below(3); k > 0; --k) {
        const int e = b.event(id, pick({"OCCU", "RESI", "EVEN"}));
        if (chance(30)) b.link(e, persons_[below(i + 1)]);
      }
    }
    // With 80 persons this makes 26 attempts; a draw of the same person twice is skipped, so there
    // may be fewer couples.
    for (int k = 0; k < count / 3; ++k) {
      const int a = persons_[below(count)], other = persons_[below(count)];
      if (a == other) continue;
      const int q = b.couple(a, other);
      if (chance(60)) b.couple_event(q, "MARR", u"1880");
    }
  }

  std::string step() {
    std::ostringstream log;
    const int id = persons_[below(static_cast<int>(persons_.size()))];
    // Of 100 draws 35 are commits, 20 merges, 15 deletions and 30 new relatives. With ten persons
    // or fewer a deletion draw makes new relatives instead, so deletions alone cannot empty the
    // list.
    const int what = below(100);
    if (what < 35) {
      commit(id, log);
    } else if (what < 55) {
      const int other = persons_[below(static_cast<int>(persons_.size()))];
      log << "merge " << other << " into " << id;
      // The draw may give the same person twice, or the merge may not go through; only
      // Status::Done takes the other id from the list.
      if (personops::merge_persons(family::current(), id, other).status == Status::Done) forget(other);
    } else if (what < 70 && persons_.size() > 10) {
      log << "delete " << id;
      EXPECT_EQ(personops::delete_person(family::current(), id).status, Status::Done) << log.str();
      forget(id);
    } else {
      log << "new relatives of " << id;
      const personops::Result r =
          (below(2) ? personops::new_parents : below(2) ? personops::new_spouse : personops::new_son)(
              family::current(), id);
      for (int p : r.new_persons) persons_.push_back(p);
    }
    return log.str();
  }

  int any() { return persons_[below(static_cast<int>(persons_.size()))]; }

 private:
  // A working copy's edits of events and couples, committed.
  void commit(int id, std::ostringstream& log) {
    WorkingCopy w(family::current(), id);
    log << "commit " << id << ":";
    // Both lists are taken before the edits and not renewed, so a later edit may name an event or
    // couple that an earlier one in this loop already removed.
    std::vector<int> events;
    noderead::each(w.person().find_node(0, "person/events"), "event",
                   [&](const XmlNode* e) { events.push_back(noderead::number(noderead::child(e, "id"))); });
    const std::vector<int> couples = list_ids(w.person(), "person/couples/couple");
    for (int k = 1 + below(3); k > 0; --k) {
      switch (below(6)) {
        case 0:
          log << " event";
          w.add_event(pick({"OCCU", "RESI", "EDUC"}), "1900");
          break;
        case 1:
          // below(0) returns 0, which would index an empty vector, so each case that picks from a
          // list checks it first.
          if (!events.empty()) {
            const int e = events[below(static_cast<int>(events.size()))];
            log << " unlink " << e;
            w.unlink_event(e);
          }
          break;
        case 2:
          if (!events.empty()) {
            const int e = events[below(static_cast<int>(events.size()))];
            log << " delete event " << e;
            w.delete_event(e);
          }
          break;
        case 3: {
          const int partner = any();
          if (partner != id) {
            log << " spouse " << partner;
            const int q = w.add_spouse(partner);
            // Only a positive result is used as a couple's number for the event.
            if (q > 0 && chance(70)) w.add_couple_event(q, "MARR");
          }
          break;
        }
        case 4:
          if (!couples.empty()) {
            const int q = couples[below(static_cast<int>(couples.size()))];
            log << " remove couple " << q;
            w.remove_couple(q);
          }
          break;
        default:
          if (!couples.empty()) {
            const int q = couples[below(static_cast<int>(couples.size()))];
            log << " couple event " << q;
            w.add_couple_event(q, pick({"MARR", "DIV", "ENGA"}));
          }
          break;
      }
    }
    PersonChangeList changes;
    // A commit may refuse (a check of the working copy): nothing changes then.
    static_cast<void>(w.commit(&changes));
    family::wait_for_save();
  }

  void forget(int id) { persons_.erase(std::remove(persons_.begin(), persons_.end(), id), persons_.end()); }
  bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
  // Plain remainders of mt19937, whose sequence the C++ standard fixes; the results of the
  // standard distributions may differ between libraries, and a seed would then not replay
  // everywhere.
  int below(int n) { return n > 0 ? static_cast<int>(rng_() % static_cast<uint32_t>(n)) : 0; }
  const char* pick(std::initializer_list<const char*> items) {
    return items.begin()[below(static_cast<int>(items.size()))];
  }

  std::mt19937 rng_;
  std::vector<int> persons_;
};

class EventLinksRandom : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the shared current family does not carry over into the next
  // test.
  void TearDown() override {
    family::close_database(family::current());
    family::reset_state(family::current());
  }
};

TEST_F(EventLinksRandom, PersonOperationsKeepTheLinksAsAWalkFindsThem) {
  model::FakeHost host;
  testfs::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const uint32_t seed = static_cast<uint32_t>(env_int("QV_EVENTLINKS_SEED", 20261213));
  const int steps = env_int("QV_EVENTLINKS_STEPS", kDefaultSteps);
  Steps run(seed);
  {
    FamilyBuilder b;
    run.generate(b, kPersons);
    // The built family goes through a file, so the links under test are those of an opened
    // database and not what the builder left in memory.
    ASSERT_EQ(doc().save(0, folder.p("family.qvn").c_str(), xml::kWriteLeafGroups), 0);
  }
  family::reset_state(family::current());
  ASSERT_EQ(family::open_database(family::current(), folder.p("family.qvn").c_str()).code, 0);
  // Checked before the first step, so that trouble from opening is not blamed on an operation.
  expect_links_as_walked("opened");

  std::vector<std::string> history;
  for (int i = 0; i < steps; ++i) {
    history.push_back(run.step());
    const std::string trace = replay_note(seed, i, history);
    // An ASSERT in a helper leaves only that helper, and a step may fail an EXPECT; stopping here
    // and after the checks makes the last entry of the history the step that failed.
    ASSERT_FALSE(::testing::Test::HasFailure()) << trace;
    expect_links_as_walked(trace);
    // any() draws from the same generator as the steps, so adding or removing a call changes every
    // later step of a given seed.
    expect_working_copy_as_walked(run.any(), trace);
    ASSERT_FALSE(::testing::Test::HasFailure()) << trace;
  }
}

}  // namespace
