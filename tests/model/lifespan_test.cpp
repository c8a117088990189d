/*
 * Checks the estimated birth and death years of persons, the order of the rows they are listed in,
 * and the cache that keeps them. A test writes a small family into the shared current database
 * through the builder, derives the person index from it and then builds an estimator on document
 * and index. That order matters: records added after indexing get no entry, and indexing again
 * replaces the nodes that the entries point to. Because database, cache and thread limit are
 * global, the fixture resets them after each test.
 */
#include "model/lifespan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/synthetic_family.h"
#include "store/slices.h"

#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A fixed current year, so that the expected years don't move with the clock.
constexpr int kNow = 2025;

class LifespanTest : public testing::Test {
 protected:
  void TearDown() override {
    // The limit outlives a test, so it is put back here even when a failed assertion ends a test
    // early.
    slices::limit() = 0;
    KeptLifespans::instance().clear();
    family::current().graph.clear();
    family::reset_state(family::current());
  }

  // Derived data and the person index, as after opening.
  void index() {
    ASSERT_OK(person::recompute_all_accessories(family::current().doc));
    ASSERT_OK(family::current().graph.build(family::current().doc));
  }
  // Indexes first, so call it once the family is complete. A test that adds persons after indexing
  // or sets layout fields by hand must build the estimator itself, or this would index again and
  // undo its setup.
  std::unique_ptr<LifespanEstimator> estimate(int current_year = kNow) {
    index();
    return std::make_unique<LifespanEstimator>(family::current().doc, family::current().graph, current_year);
  }
  static const LifespanEntry* entry_of(const LifespanEstimator& est, int person) {
    for (const LifespanEntry& e : est.entries) {
      // An entry's node is a place in the current graph, not in one the estimate holds. After a
      // rebuild the lookup is right only if the persons kept their places, as a single person
      // does.
      if (family::current().graph.nodes.at(e.node).person_id == person) return &e;
    }
    return nullptr;
  }
  static const LifespanEntry& entry(const LifespanEstimator& est, int person) {
    const LifespanEntry* e = entry_of(est, person);
    EXPECT_NE(e, nullptr) << "person " << person;
    // A missing entry fails the test but still yields an empty entry, so the checks that follow
    // have something to read instead of a null pointer.
    static const LifespanEntry none;
    return e ? *e : none;
  }

  FamilyBuilder b;
};

TEST_F(LifespanTest, YearsAndQualityOfAPersonWithoutRelatives) {
  struct Case {
    const char16_t* born;
    const char16_t* dead;
    int current_year;
    int birth;
    int death;
    uint16_t flags;
  };
  // Without relatives only the person's own dates count. A missing death is put 85 years after the
  // birth: 1900 gives 1985. 1950 gives 2035, which is cut to 2025 while that year is still ahead.
  // A missing birth falls one year before the death, so 1980 gives 1979, and with neither date the
  // pair is 2024 and 2025. 4294967296 is 2 to the 32nd and would wrap to 0 in 32 bits.
  const Case cases[] = {
      {u"1950", nullptr, kNow, 1950, kNow, 0x02 | 0x200},          // living
      {u"1950", nullptr, 2040, 1950, 2035, 0x02 | 0x140},          // 85 years have passed
      {u"1950", nullptr, 2035, 1950, 2035, 0x02 | 0x200},          // the end reaches the current year
      {nullptr, nullptr, kNow, kNow - 1, kNow, 0xA0 | 0x200},      // nothing known
      {nullptr, u"1980", kNow, 1979, 1980, 0xA0 | 0x04},           // born the year before the death
      {u"1950", u"1940", kNow, 1950, 1950, 0x02 | 0x04 | 0x40},    // death before birth is raised
      {u"1900?", u"1950??", kNow, 1900, 1950, 0x08 | 0x40},
      {u"..1900", u"1950?", kNow, 1900, 1950, 0x20 | 0x10},
      {u"1900-05-01..", u"..1950", kNow, 1900, 1950, 0x20 | 0x40},
      {u"1900", u"+", kNow, 1900, 1985, 0x02 | 0x140},              // a died marker is no date
      {u"1900", u"\u2020", kNow, 1900, 1985, 0x02 | 0x140},
      {u"1900", u"1901", kNow, 1900, 1901, 0x02 | 0x04},
      // An overlong digit run is no year, never an overflowed one.
      {u"99999999999999999999", nullptr, kNow, kNow - 1, kNow, 0x02 | 0xA0 | 0x200},
      {u"1900", u"4294967296", kNow, 1900, 1985, 0x02 | 0x04 | 0x140},
  };
  for (const Case& c : cases) {
    FamilyBuilder fresh;  // a new document for each case
    const int p = fresh.person("Anna Kovacs", "female");
    // A null date leaves the event out altogether, which differs from an event whose text is no
    // year.
    if (c.born) fresh.birth(p, c.born);
    if (c.dead) fresh.death(p, c.dead);
    const auto est = estimate(c.current_year);
    const std::string what = "born " + strutil::wide_to_utf8(c.born ? c.born : u"-") + ", died " +
                             strutil::wide_to_utf8(c.dead ? c.dead : u"-");
    ASSERT_EQ(est->count, 1) << what;
    const LifespanEntry& e = est->entries[0];
    EXPECT_EQ(e.birth_year, c.birth) << what;
    EXPECT_EQ(e.death_year, c.death) << what;
    EXPECT_EQ(e.flags, c.flags) << what;
    EXPECT_EQ(est->current_year, c.current_year) << what;
  }
}

TEST_F(LifespanTest, ParentsBirthYearsGiveTheChildsBirthAndLifeLength) {
  const int father = b.person("Bela Nagy", "male");
  const int mother = b.person("Vera Nagy", "female");
  const int kid = b.person("Kata Nagy", "female");
  b.parent(kid, father);
  b.parent(kid, mother);
  b.birth(father, u"1900-03-01");
  b.birth(mother, u"1904");

  const auto est = estimate();
  // 24 years after 1902, the midpoint of the parents' 1900 and 1904. The death then follows from
  // this estimate: 1926 + 85 = 2011.
  EXPECT_EQ(entry(*est, kid).birth_year, 1926);
  EXPECT_EQ(entry(*est, kid).death_year, 2011);
  EXPECT_EQ(entry(*est, kid).flags, 0xA0 | 0x140);
  EXPECT_EQ(entry(*est, father).death_year, 1985);
  EXPECT_EQ(est->min_birth_year, 1900);
  EXPECT_EQ(est->max_death_year, 2011);
}

// The first child's 1940 less 17 gives 1923, which overrides the 1935 suggested by the wife. The
// second child's 1946 would allow a birth as late as 1929, so the earliest child decides.
TEST_F(LifespanTest, FirstChildKeepsTheParentAtLeastSeventeenYearsOlder) {
  const int p = b.person("Bela Nagy", "male");
  const int wife = b.person("Vera Nagy", "female");
  const int first = b.person("Kata Nagy", "female");
  const int second = b.person("Laci Nagy", "male");
  b.couple(p, wife);
  b.parent(first, p);
  b.parent(second, p);
  b.birth(wife, u"1935");  // alone it would make him born in 1935
  b.birth(first, u"1940");
  b.birth(second, u"1946");

  const auto est = estimate();
  EXPECT_LE(entry(*est, p).birth_year, 1923);
  EXPECT_EQ(entry(*est, p).birth_year, 1923);
  EXPECT_EQ(entry(*est, p).flags & 0xA0, 0xA0);
}

TEST_F(LifespanTest, EstimatesOfOneRelativeAreNotUsedForAnother) {
  const int grandfather = b.person("Adam Nagy", "male");
  const int father = b.person("Bela Nagy", "male");
  const int kid = b.person("Kata Nagy", "female");
  b.parent(father, grandfather);
  b.parent(kid, father);
  b.birth(grandfather, u"1900");

  const auto est = estimate();
  EXPECT_EQ(entry(*est, father).birth_year, 1924);
  // The father's 1924 is an estimate: the child has no given year to go by.
  EXPECT_EQ(entry(*est, kid).birth_year, kNow - 1);
  EXPECT_EQ(entry(*est, kid).flags & 0x200, 0x200);
}

TEST_F(LifespanTest, DeathEstimateEndsSixtyYearsAfterTheLastChild) {
  const int p = b.person("Bela Nagy", "male");
  const int first = b.person("Kata Nagy", "female");
  const int last = b.person("Laci Nagy", "male");
  b.parent(first, p);
  b.parent(last, p);
  b.birth(p, u"1850");
  b.birth(first, u"1868");
  b.birth(last, u"1870");

  const auto est = estimate();
  // 1870 + 60. Counting from the first child would give 1928, and the plain 85 years 1935.
  EXPECT_EQ(entry(*est, p).death_year, 1930);  // not 1850 + 85
  EXPECT_EQ(entry(*est, p).flags, 0x02 | 0x140);
}

TEST_F(LifespanTest, OnlyPersonsOfTheIndexHaveEntries) {
  const int known = b.person("Bela Nagy", "male");
  b.birth(known, u"1900");
  index();
  const int added = b.person("Vera Nagy", "female");  // after the index was built
  b.birth(added, u"1800");

  // Built directly, because the fixture's helper would index again and take in the added person.
  LifespanEstimator est(family::current().doc, family::current().graph, kNow);
  EXPECT_EQ(est.count, 1);
  EXPECT_EQ(est.entries.size(), 1u);
  EXPECT_EQ(entry_of(est, added), nullptr);
  // The added person's 1800 would show here if the document were read past the index.
  EXPECT_EQ(est.min_birth_year, 1900);
}

TEST_F(LifespanTest, NoPersonsLeaveTheExtremesUnset) {
  const auto est = estimate();
  EXPECT_EQ(est->count, 0);
  // With nobody to narrow them the extremes keep values that are no real years, the minimum above
  // the maximum, so count has to be looked at first.
  EXPECT_EQ(est->min_birth_year, 999999);
  EXPECT_EQ(est->max_death_year, -999999);
}

TEST_F(LifespanTest, RowsFollowTheLayoutAndTheLatestDeathIsCapped) {
  const int a = b.person("Adam Nagy", "male");
  const int c = b.person("Cili Nagy", "female");
  const int d = b.person("Dora Nagy", "female");
  b.birth(a, u"1900");
  b.death(a, u"2100");  // a typing error in the future
  b.birth(c, u"1890");
  b.birth(d, u"1880");
  b.event(d, "RESI", nullptr, {.city = u"Pecs"});
  index();
  // The layout fields as the full chart leaves them.
  const auto place = [](int person, int16_t component, int32_t x) {
    ChartNode& n = family::current().graph.nodes.at(family::current().graph.id_map.find(person));
    n.component = component;
    n.x = x;
  };
  place(a, 1, 5);
  place(c, 0, 9);
  place(d, 1, 2);

  LifespanEstimator est(family::current().doc, family::current().graph, kNow);
  std::vector<int> rows;
  for (const LifespanEntry& e : est.entries) rows.push_back(family::current().graph.nodes.at(e.node).person_id);
  // The component decides before x: c comes first with component 0 despite its x of 9, then d with
  // x 2 before a with x 5.
  EXPECT_THAT(rows, ElementsAre(c, d, a));
  EXPECT_EQ(est.min_birth_year, 1880);
  EXPECT_EQ(est.max_death_year, kNow);
  EXPECT_THAT(entry(est, d).cities, HasSubstr("Pecs"));
  EXPECT_EQ(entry(est, a).cities, "");
}

void expect_same_entries(const LifespanEstimator& a, const LifespanEstimator& b) {
  ASSERT_EQ(a.count, b.count);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  EXPECT_EQ(a.min_birth_year, b.min_birth_year);
  EXPECT_EQ(a.max_death_year, b.max_death_year);
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const LifespanEntry& x = a.entries[i];
    const LifespanEntry& y = b.entries[i];
    SCOPED_TRACE(testing::Message() << "entry " << i);
    // Stops at the first differing node, since comparing the years of two different persons would
    // only add noise.
    ASSERT_EQ(x.node, y.node);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.birth_year, y.birth_year);
    EXPECT_EQ(x.death_year, y.death_year);
    EXPECT_EQ(x.cities, y.cities);
  }
}

// Enough persons for several slices and an odd number of sorted runs to
// merge: the estimates read and sorted on many threads are those of one,
// in the order of compare_rows, the document's order among equal layouts.
TEST_F(LifespanTest, ManyThreadsEstimateAndSortAsOneDoes) {
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 50000, .seed = 7}), 0);
  index();
  // Taken before the layout fields are set, so its entries are still in the document's order, the
  // starting point the stable sort below needs.
  const LifespanEstimator unsorted(family::current().doc, family::current().graph, kNow);
  // Layout fields with ties and negative x, as several genera leave them.
  uint32_t seed = 12345;
  for (ChartNode& n : family::current().graph.nodes) {
    // A fixed seed and unsigned wraparound give the same layout on every run.
    seed = seed * 1103515245u + 12345u;
    n.component = static_cast<int32_t>(seed >> 28);
    // x runs from -1000 to 1000 and the component from 0 to 15. That makes 32016 pairs for 50000
    // persons, so ties are certain.
    n.x = static_cast<int32_t>((seed >> 8) % 2001) - 1000;
  }
  slices::limit() = 1;
  const LifespanEstimator one(family::current().doc, family::current().graph, kNow);
  slices::limit() = 0;
  LifespanEstimator many(family::current().doc, family::current().graph, kNow);

  std::vector<LifespanEntry> expected = unsorted.entries;
  // An independent reference: a stable sort leaves rows that compare equal in document order,
  // which the merged runs must reproduce.
  std::stable_sort(expected.begin(), expected.end(), [](const LifespanEntry& x, const LifespanEntry& y) {
    return LifespanEstimator::compare_rows(family::current().graph, x, y) < 0;
  });
  ASSERT_EQ(many.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(many.entries[i].node, expected[i].node) << "entry " << i;
    EXPECT_EQ(many.entries[i].birth_year, expected[i].birth_year);
  }
  expect_same_entries(one, many);
  for (size_t i = 0; i < many.entries.size(); ++i)
    ASSERT_EQ(many.entry_of_node(many.entries[i].node), static_cast<int>(i));

  // Loaded again into the same room: the same entries.
  many.reload(kNow);
  expect_same_entries(one, many);
}

// The kept life years serve while the document and the index stay as they
// were, and are made anew after an edit, for another year or after clear;
// two threads asking at once get the same ones.
TEST_F(LifespanTest, KeptLifespansHoldUntilTheDatabaseChanges) {
  xml& doc = family::current().doc;
  const ChartGraph& graph = family::current().graph;
  KeptLifespans& kept = KeptLifespans::instance();
  kept.clear();
  const int p = b.person("Bela Nagy", "male");
  b.birth(p, u"1900");
  index();

  std::shared_ptr<const LifespanEstimator> seen[2];
  {
    // Each thread writes its own element, and the jthread joins at the end of the block, so both
    // are complete before they are read.
    std::jthread other([&] { seen[1] = kept.get(doc, graph, kNow); });
    seen[0] = kept.get(doc, graph, kNow);
  }
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kept.holds(doc, graph, kNow));
  EXPECT_FALSE(kept.holds(doc, graph, kNow + 1));
  EXPECT_NE(kept.get(doc, graph, kNow + 1), seen[0]);

  // Asked for again after the other year and not compared with the first result, so the test
  // leaves open whether the cache holds several years at once.
  const std::shared_ptr<const LifespanEstimator> before = kept.get(doc, graph, kNow);
  EXPECT_EQ(entry(*before, p).death_year, 1985);
  b.death(p, u"1950");  // an edit of the document
  index();
  EXPECT_FALSE(kept.holds(doc, graph, kNow));
  const std::shared_ptr<const LifespanEstimator> after = kept.get(doc, graph, kNow);
  EXPECT_EQ(entry(*after, p).death_year, 1950);
  EXPECT_EQ(entry(*before, p).death_year, 1985);  // a holder keeps its own
  EXPECT_EQ(kept.get(doc, graph, kNow), after);

  kept.clear();
  EXPECT_FALSE(kept.holds(doc, graph, kNow));
}

}  // namespace
