// Kept indexes: current across every change, and finding exactly what the
// walk of the list finds, with the cursor left where the walk leaves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/slices.h"
#include "store/xml.h"
#include "tests/support/sanitized.h"

namespace {

// Two documents edited in lockstep: `kept` keeps an index over the persons
// by id, `plain` walks. Every person carries a unique uid to tell them apart.
class XmlKeptIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    for (xml* d : {&kept, &plain}) ASSERT_EQ(d->create(nullptr, "Family"), 0);
    both([](xml& d) { return d.append(0, "Family/persons"); });
    for (int i = 0; i < 20; ++i) append_person(i % 7 == 3 ? -1 : 100 + i);
    ASSERT_EQ(kept.keep_index(0, "Family/persons/person", "id"), 0);
  }

  // The same edit on both; they must end alike (the sum of the results of
  // the engine's calls of one edit).
  void both(const std::function<int(xml&)>& fn) {
    const int a = fn(kept);
    const int b = fn(plain);
    EXPECT_EQ(a, b);
  }

  // id -1: a person without id.
  void append_person(int id) {
    const int uid = next_uid_++;
    both([&](xml& d) {
      return d.append(0, "Family/persons/person") + (id >= 0 ? d.set_attr_int(0, "Family/persons/person/id", id) : 0) +
             d.set_attr_int(0, "Family/persons/person/uid", uid) + d.set_text(0, "Family/persons/person/name", "n");
    });
  }

  // Where a cursor stands: the uid and index of its person, or "-".
  static std::string where(xml& d, XmlCursorHandle c) {
    int uid = -1, index = -1;
    if (d.get_attr_int(c, "Family/persons/person/uid", &uid)) return "-";
    if (d.get_index(c, "Family/persons/person", &index)) return "no index";
    return std::to_string(uid) + "@" + std::to_string(index);
  }

  // A predicate lookup, find and find_int on both documents from the same
  // position: the same result and the same place afterwards.
  void expect_same_lookups(int id, const std::string& trace) {
    SCOPED_TRACE(trace + " id " + std::to_string(id));
    const std::string path = xml::format_path("Family/persons/person[id=%d]/uid", id);
    int a = -1, b = -1;
    const int ra = kept.get_attr_int(0, path.c_str(), &a);
    const int rb = plain.get_attr_int(0, path.c_str(), &b);
    ASSERT_EQ(ra, rb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(where(kept, 0), where(plain, 0));
    EXPECT_EQ(kept.exists(0, path.c_str()), plain.exists(0, path.c_str()));
    EXPECT_EQ(kept.find_int(0, "Family/persons/person", "id", id),
              plain.find_int(0, "Family/persons/person", "id", id));
    EXPECT_EQ(where(kept, 0), where(plain, 0));
    expect_member_found(id);
  }

  // The member the kept index names without a cursor, when it can tell, is
  // the element find reaches.
  void expect_member_found(int id) {
    const XmlNode* member = nullptr;
    if (kept.kept_member(kept.find_node(0, "Family/persons"), "person", "id", std::to_string(id), &member)) return;
    ScopedCursor c(kept);
    ASSERT_EQ(c.open(0, "Family/persons"), 0);
    const XmlNode* found =
        kept.find_int(c.handle(), "persons/person", "id", id) ? nullptr : kept.find_node(c.handle(), "persons/person");
    EXPECT_EQ(member, found);
  }

  xml kept{0};
  xml plain{0};
  int next_uid_ = 1;
};

// Random appends, inserts, removals, key changes and removals, copies over
// persons, emptied persons and sorts: after each, every id in use and some
// that are not are looked up in both documents, a key index of a cursor
// (which the kept index serves) finds what the walk finds, and the kept
// index holds what filling it anew would (a third of the steps under the
// slower sanitizer builds). Reproducible from the seed:
//   QV_KEPT_SEED=<seed> QV_KEPT_STEPS=<steps> qv_store_tests --gtest_filter='XmlKeptIndex.*'
TEST_F(XmlKeptIndex, AgreesWithTheWalkOverRandomEdits) {
  const auto env_int = [](const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
  };
  const auto seed = static_cast<uint32_t>(env_int("QV_KEPT_SEED", 1234));
  const int steps = env_int("QV_KEPT_STEPS", testsize::kSanitized ? 500 : 1500);
  std::mt19937 rng(seed);
  // Long enough for removals to start their search from the index's marks.
  for (int i = 0; i < 300; ++i) append_person(i % 11 == 5 ? -1 : 200 + i);
  XmlCursorHandle served = xml::kNoCursor, walked = xml::kNoCursor;
  ASSERT_EQ(kept.open_cursor(&served, 0, "Family"), 0);
  ASSERT_EQ(kept.build_index(served, "Family/persons/person", "id"), 0);
  ASSERT_EQ(plain.open_cursor(&walked, 0, "Family"), 0);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  xml source(0);
  ASSERT_EQ(source.create(nullptr, "person"), 0);
  ASSERT_EQ(source.set_attr(0, "person/id", "777"), 0);
  ASSERT_EQ(source.set_text(0, "person/name", "copied"), 0);

  for (int step = 0; step < steps; ++step) {
    int count = 0;
    if (kept.count(0, "Family/persons/person", &count)) count = 0;
    const std::string nth = xml::format_path("Family/persons/person[%d]", count ? pick(count) : 0);
    const int id = 100 + pick(40);  // ids repeat now and then
    const int op = pick(12);
    std::string trace = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op);
    if (count == 0 || op <= 2) {
      append_person(pick(10) == 0 ? -1 : id);
    } else if (op == 3) {
      const int uid = next_uid_++;
      both([&](xml& d) {
        return d.insert(0, nth.c_str()) + d.set_attr_int(0, "Family/persons/person/uid", uid) +
               d.set_attr_int(0, "Family/persons/person/id", id);
      });
    } else if (op == 4 || op == 5) {
      both([&](xml& d) { return d.remove(0, nth.c_str()); });
    } else if (op == 6) {
      both([&](xml& d) { return d.set_attr_int(0, (nth + "/id").c_str(), id); });
    } else if (op == 7) {
      both([&](xml& d) { return d.remove(0, (nth + "/id").c_str()); });
    } else if (op == 8) {
      // The copy replaces the person's content, its id with it.
      both([&](xml& d) { return d.copy(0, nth.c_str(), source, 0, "person"); });
    } else if (op == 9) {
      both([&](xml& d) { return d.clear_element(0, nth.c_str()); });
    } else if (op == 10) {
      both([&](xml& d) { return d.sort(0, "Family/persons/person", "id", xml::kSortNumeric); });
    } else {
      // Removing by key, through the index on one side.
      const std::string by_id = xml::format_path("Family/persons/person[id=%d]", id);
      const int ra = kept.remove(0, by_id.c_str());
      const int rb = plain.remove(0, by_id.c_str());
      ASSERT_EQ(ra, rb) << trace;
    }
    for (int probe : {id, 100 + pick(40), 777, 5000}) {
      expect_same_lookups(probe, trace);
      // The index's own lookup never scans; a miss leaves its cursor alone.
      const std::string before = where(kept, served);
      const int found = kept.find_int(served, "Family/persons/person", "id", probe, true);
      ASSERT_EQ(found, plain.find_int(walked, "Family/persons/person", "id", probe)) << trace << " id " << probe;
      if (found == 0) {
        int a = -1, b = -1;
        // A person copied over another has no uid: the same on both sides.
        ASSERT_EQ(kept.get_attr_int(served, "Family/persons/person/uid", &a),
                  plain.get_attr_int(walked, "Family/persons/person/uid", &b));
        ASSERT_EQ(a, b) << trace << " id " << probe;
        ASSERT_EQ(where(kept, served), where(plain, walked)) << trace << " id " << probe;
      } else {
        ASSERT_EQ(where(kept, served), before) << trace << " id " << probe;
      }
    }
    ASSERT_TRUE(kept.kept_as_filled()) << trace;
    if (HasFailure()) return;
  }
}

// A cursor rooted at the list, the scan of find, and the append after the
// last element (whose index is counted when asked for).
TEST_F(XmlKeptIndex, ServesOtherCursorsAndAppends) {
  XmlCursorHandle a = 0, b = 0;
  ASSERT_EQ(kept.open_cursor(&a, 0, "Family/persons"), 0);
  ASSERT_EQ(plain.open_cursor(&b, 0, "Family/persons"), 0);
  for (int id : {100, 119, 118, 104}) {
    EXPECT_EQ(kept.find_int(a, "persons/person", "id", id), plain.find_int(b, "persons/person", "id", id));
    int ua = 0, ub = 0;
    EXPECT_EQ(kept.get_attr_int(a, "persons/person/uid", &ua), plain.get_attr_int(b, "persons/person/uid", &ub));
    EXPECT_EQ(ua, ub) << id;
  }
  append_person(500);
  EXPECT_EQ(where(kept, 0), where(plain, 0));
  expect_same_lookups(500, "appended");
}

// The index goes with its list: removing the list, or replacing an element
// above it by a copy, leaves lookups to the walk, and a new list is not
// indexed by mistake. Replacing the list itself keeps it indexed.
TEST_F(XmlKeptIndex, LastsAsLongAsItsList) {
  xml source(0);
  ASSERT_EQ(source.create(nullptr, "persons"), 0);
  ASSERT_EQ(source.append(0, "persons/person"), 0);
  ASSERT_EQ(source.set_attr(0, "persons/person/id", "42"), 0);
  ASSERT_EQ(source.set_attr(0, "persons/person/uid", "9000"), 0);

  both([&](xml& d) { return d.copy(0, "Family/persons", source, 0, "persons"); });
  expect_same_lookups(42, "list replaced");
  expect_same_lookups(100, "list replaced");
  append_person(43);
  expect_same_lookups(43, "list replaced");

  both([&](xml& d) { return d.remove(0, "Family/persons"); });
  expect_same_lookups(42, "list removed");
  both([&](xml& d) { return d.append(0, "Family/persons"); });
  append_person(44);
  expect_same_lookups(44, "new list");
  // Kept again on the new list.
  ASSERT_EQ(kept.keep_index(0, "Family/persons/person", "id"), 0);
  expect_same_lookups(44, "kept again");

  xml family(0);
  ASSERT_EQ(family.create(nullptr, "Family"), 0);
  ASSERT_EQ(family.copy(0, "Family/persons", source, 0, "persons"), 0);
  both([&](xml& d) { return d.copy(0, "Family", family, 0, "Family"); });
  expect_same_lookups(42, "root replaced");
  append_person(45);
  expect_same_lookups(45, "root replaced");
}

// A look-up without a cursor answers for a key held once or never; for a
// key several members share, a list without a kept index or another key it
// leaves the answer to find.
TEST_F(XmlKeptIndex, MemberWithoutACursor) {
  append_person(107);  // 107 is held twice now
  const XmlNode* persons = kept.find_node(0, "Family/persons");
  const XmlNode* member = nullptr;
  ASSERT_EQ(kept.kept_member(persons, "person", "id", "104", &member), 0);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member, kept.find_node(0, "Family/persons/person[id=104]"));
  EXPECT_EQ(kept.kept_member(persons, "person", "id", "999", &member), 0);
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(kept.kept_member(persons, "person", "id", "107", &member), -1);
  EXPECT_EQ(kept.kept_member(persons, "person", "uid", "1", &member), -1);
  EXPECT_EQ(kept.kept_member(kept.find_node(0, "Family"), "person", "id", "104", &member), -1);
  EXPECT_EQ(kept.kept_member(nullptr, "person", "id", "104", &member), -1);
  EXPECT_EQ(plain.kept_member(plain.find_node(0, "Family/persons"), "person", "id", "104", &member), -1);
  for (int id : {104, 107, 999}) expect_member_found(id);
}

TEST_F(XmlKeptIndex, BadArguments) {
  g_last_error = 0;
  EXPECT_EQ(kept.keep_index(0, "Family/persons/person", "names/name"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(kept.keep_index(0, "Family/nothing/person", "id"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(kept.keep_index(0, "Family", "id"), 1);
  EXPECT_EQ(kept.keep_index(0, "Family/persons/person", nullptr), 1);
  // The same index again is no new one: eight different ones fit, not nine.
  EXPECT_EQ(kept.keep_index(0, "Family/persons/person", "id"), 0);
  for (int i = 1; i < xml::kMaxKeptIndexes; ++i) {
    EXPECT_EQ(kept.keep_index(0, "Family/persons/person", ("k" + std::to_string(i)).c_str()), 0) << i;
  }
  EXPECT_EQ(kept.keep_index(0, "Family/persons/person", "k9"), 1);
  expect_same_lookups(101, "nine");
}

// Lists long enough to be filled on several threads, with keys shared,
// missing, held by elements, and siblings of other names and of the name as
// attributes; kept together with other lists, one of them below members.
// Every lookup finds the first record of the id in document order, filled
// on one thread or on many, as the walk does.
TEST(XmlKeptIndexFill, ManyMembersOnThreadsAsOnOne) {
  std::mt19937 rng(99);
  std::map<int, int> first;  // id -> uid of its first record
  std::string text = "<Family><persons person=\"attr\">";
  for (int i = 0; i < 40000; ++i) {
    const int id = static_cast<int>(rng() % 4000000);  // a few shared
    if (i % 997 == 0) text += "<other id=\"" + std::to_string(id) + "\"/>";
    text += "<person";
    if (i % 13 != 0) text += " id=\"" + std::to_string(id) + "\"";
    text += " uid=\"" + std::to_string(i) + "\">";
    if (i % 13 == 0 && i % 2 == 0) text += "<id>" + std::to_string(id) + "</id>";
    if (i % 13 != 0 || i % 2 == 0) first.emplace(id, i);
    if (i < 3) text += "<names><name id=\"" + std::to_string(i) + "\"/></names>";
    text += "</person>";
  }
  text += "</persons><events/><couples><couple id=\"5\" uid=\"77\"/></couples></Family>";
  const auto uid_of = [](xml& d, int id) {
    int uid = -1;
    if (d.find_int(0, "Family/persons/person", "id", id) == 0) {
      EXPECT_EQ(d.get_attr_int(0, "Family/persons/person/uid", &uid), 0);
    }
    return uid;
  };
  xml plain(0);
  ASSERT_EQ(plain.parse(nullptr, text.c_str()), 0);
  int probe = 0;
  for (const auto& [id, uid] : first) {
    if (++probe % 500 == 0) {
      EXPECT_EQ(uid_of(plain, id), uid) << id;
    }
  }
  EXPECT_EQ(uid_of(plain, 4000001), -1);
  for (const unsigned limit : {1u, 0u}) {
    SCOPED_TRACE(limit);
    slices::limit() = limit;
    xml kept(0);
    ASSERT_EQ(kept.parse(nullptr, text.c_str()), 0);
    g_last_error = 0;
    EXPECT_EQ(kept.keep_indexes(0,
                                {"Family/persons/person", "Family/couples/couple", "Family/events/event",
                                 "Family/nothing/person", "Family/persons/person/names/name"},
                                "id"),
              1);
    EXPECT_EQ(g_last_error, err::bad_data);  // the missing list's
    for (const auto& [id, uid] : first) ASSERT_EQ(uid_of(kept, id), uid) << id;
    EXPECT_EQ(uid_of(kept, 4000001), -1);
    int uid = -1;
    EXPECT_EQ(kept.find_int(0, "Family/couples/couple", "id", 5), 0);
    EXPECT_EQ(kept.get_attr_int(0, "Family/couples/couple/uid", &uid), 0);
    EXPECT_EQ(uid, 77);
    // Appends after the fill are kept too.
    ASSERT_EQ(kept.append(0, "Family/persons/person"), 0);
    ASSERT_EQ(kept.set_attr(0, "Family/persons/person/id", "60000"), 0);
    EXPECT_EQ(kept.find_int(0, "Family/persons/person", "id", 60000), 0);
    int index = -1, plain_index = -1;
    ASSERT_EQ(plain.append(0, "Family/persons/person"), 0);
    ASSERT_EQ(kept.get_index(0, "Family/persons/person", &index), 0);
    ASSERT_EQ(plain.get_index(0, "Family/persons/person", &plain_index), 0);
    EXPECT_EQ(index, plain_index);
    ASSERT_EQ(plain.remove(0, "Family/persons/person"), 0);
  }
  slices::limit() = 0;
}

}  // namespace

namespace {

// A long list with a kept index is read in stretches between the index's
// marks on a few threads: the same records as the walk, in the same order,
// through removals (marks moving to the member before), inserts in the
// middle, appends, other children between the members and a sort (after
// which the marks wait for the next walk).
TEST(XmlKeptIndexRecords, StretchesBetweenMarksGiveTheWalk) {
  constexpr int kMembers = 140000;  // enough marks for the stretches
  std::string text = "<Family><persons person=\"attr\">";
  for (int i = 0; i < kMembers; ++i) {
    if (i % 5000 == 7) text += "<other/>";
    text += "<person id=\"" + std::to_string(i + 1) + "\"/>";
  }
  text += "</persons></Family>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
  ASSERT_EQ(doc.keep_index(0, "Family/persons/person", "id"), 0);
  const XmlNode* persons = doc.find_node(0, "Family/persons");
  const uint32_t name = doc.pool().find_number("person");
  std::mt19937 rng(7);
  const auto expect_the_walk = [&](const std::string& trace) {
    for (bool attributes : {false, true}) {
      std::vector<const XmlNode*> walked, read;
      xml::children_named(persons, name, &walked, attributes);
      doc.records_named(persons, name, &read, attributes);
      ASSERT_EQ(read, walked) << trace << (attributes ? " with attributes" : "");
    }
  };
  expect_the_walk("parsed");
  // Members found by id through the index: the first, the last, members on
  // marks (the 64th, 128th ...) and others.
  std::vector<bool> gone(kMembers + 1, false);
  const auto pick_id = [&](int k) {
    for (;;) {
      const int id = k == 0       ? 1
                     : k == 1     ? kMembers
                     : k % 3 == 0 ? 64 * static_cast<int>(1 + rng() % (kMembers / 64))
                                  : static_cast<int>(1 + rng() % kMembers);
      if (!gone[id]) return id;
      k = 2;
    }
  };
  for (int round = 0; round < 4; ++round) {
    const std::string trace = "round " + std::to_string(round);
    for (int k = 0; k < 30; ++k) {
      const int id = pick_id(k);
      const std::string member = xml::format_path("Family/persons/person[id=%d]", id);
      if (k % 4 == 3) {
        ASSERT_EQ(doc.insert(0, member.c_str()), 0) << id;
        ASSERT_EQ(doc.set_attr_int(0, "Family/persons/person/id", 900000 + round * 100 + k), 0);
      } else if (k % 4 == 2) {
        ASSERT_EQ(doc.append(0, "Family/persons/person"), 0);
      } else {
        ASSERT_EQ(doc.remove(0, member.c_str()), 0) << id;
        gone[id] = true;
      }
    }
    expect_the_walk(trace);
  }
  ASSERT_EQ(doc.sort(0, "Family/persons/person", "id", xml::kSortNumeric), 0);
  expect_the_walk("sorted");
}

}  // namespace
