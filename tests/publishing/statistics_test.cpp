// The statistics diagrams: series from hand-made estimator entries and
// person indexes, and the steps of the birth-year series.
#include <gtest/gtest.h>

#include <vector>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/lifespan.h"
#include "publishing/statistics.h"
#include "store/slices.h"

namespace {

constexpr uint16_t kExact = LifespanEntry::kBirthExact | LifespanEntry::kDeathExact;
constexpr uint16_t kEstimated = LifespanEntry::kDeathEstimated | LifespanEntry::kDeathVague;
constexpr uint16_t kLiving = LifespanEntry::kLiving | kEstimated;

LifespanEntry entry(int node, int birth, int death, uint16_t flags = kExact) {
  LifespanEntry e;
  e.node = node;
  e.birth_year = static_cast<uint16_t>(birth);
  e.death_year = static_cast<uint16_t>(death);
  e.flags = flags;
  return e;
}

struct Years {
  std::vector<LifespanEntry> entries;
  int32_t min_birth = LifespanEstimator::kNoBirthYear;
  int32_t max_death = LifespanEstimator::kNoDeathYear;
  void add(const LifespanEntry& e) {
    entries.push_back(e);
    min_birth = std::min<int32_t>(min_birth, e.birth_year);
    max_death = std::max<int32_t>(max_death, e.death_year);
  }
  stats::LifeYears view() const { return {entries, min_birth, max_death}; }
};

TEST(Statistics, LifeSpanOfTwoPersons) {
  Years y;
  y.add(entry(0, 1800, 1850));
  y.add(entry(1, 1800, 1870));
  // Neither the presumed living nor an estimated death counts here.
  y.add(entry(2, 1930, 2026, kLiving));
  y.add(entry(3, 1700, 1790, kEstimated));
  const stats::Series s = stats::life_span(y.view());
  ASSERT_TRUE(s.exists());
  ASSERT_EQ(s.values.size(), 200u);
  for (int a = 0; a <= 50; ++a) EXPECT_EQ(s.values[a], 200) << a;
  for (int a = 51; a <= 70; ++a) EXPECT_EQ(s.values[a], 100) << a;
  EXPECT_EQ(s.values[71], 0);
  EXPECT_EQ(s.x_from, 0);
  EXPECT_EQ(s.x_to, 70);
  EXPECT_EQ(s.y_from, 0);
  EXPECT_EQ(s.y_to, 3);
}

TEST(Statistics, MeansRoundInsteadOfAddingHalf) {
  struct Case {
    int64_t sum, count;
    int32_t mean;
  };
  const Case cases[] = {{3, 2, 150}, {1, 3, 33}, {2, 3, 67}, {70, 1, 7000}, {0, 4, 0}, {5, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(stats::mean100(c.sum, c.count), c.mean) << c.sum << "/" << c.count;
}

TEST(Statistics, GapsThinningAndSmoothing) {
  // Values only at 1800 and 1804: linear steps between.
  std::vector<int32_t> v = {6000, 0, 0, 0, 8000, 0};
  stats::fill_gaps(v, 0, 4);
  EXPECT_EQ(v, (std::vector<int32_t>{6000, 6500, 7000, 7500, 8000, 0}));
  v = {100, 0, 400, 0, 0, 100};
  stats::fill_gaps(v, 0, 5);
  EXPECT_EQ(v, (std::vector<int32_t>{100, 250, 400, 300, 200, 100}));

  struct Thin {
    std::vector<int32_t> in;
    int width;
    std::vector<int32_t> out;  // first to the new last
  };
  const Thin thins[] = {
      // 8 values on 4 pixels: (1 + 8) / 4 > 1, halved to 4: (1 + 4) / 4 = 1.
      {{2, 4, 6, 8, 10, 12, 14, 16}, 4, {3, 7, 11, 15}},
      // An odd last value stands alone.
      {{2, 4, 6, 8, 10, 12, 14}, 4, {3, 7, 11, 14}},
      // Halved twice.
      {{1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15}, 4, {2, 6, 10, 14}},
      {{2, 4, 6}, 100, {2, 4, 6}},
      {{2, 4, 6}, 0, {2, 4, 6}},
  };
  for (const Thin& t : thins) {
    std::vector<int32_t> values = t.in;
    const int32_t last = stats::thin(values, 0, static_cast<int32_t>(values.size()) - 1, t.width);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + last + 1), t.out) << t.width;
  }

  struct Smooth {
    std::vector<int32_t> in, out;
  };
  const Smooth smooths[] = {
      {{100, 400, 100}, {228, 228, 228}},
      {{500, 500, 500, 500}, {500, 500, 500, 500}},
      {{100, 400}, {100, 400}},  // fewer than three: unchanged
  };
  for (const Smooth& s : smooths) {
    std::vector<int32_t> values = s.in;
    stats::smooth(values, 0, static_cast<int32_t>(values.size()) - 1);
    EXPECT_EQ(values, s.out);
  }
}

TEST(Statistics, LifeExpectancyPerBirthYear) {
  Years y;
  y.add(entry(0, 1800, 1860));
  y.add(entry(1, 1800, 1862));
  y.add(entry(2, 1804, 1884));
  y.add(entry(3, 1802, 1810));  // died young: not counted
  y.add(entry(4, 1803, 2026, kLiving));
  y.add(entry(5, 1890, 1950, kEstimated));
  const stats::Series s = stats::life_expectancy(y.view(), 300);
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(s.values.size(), static_cast<size_t>(2026 - 1800 + 1));
  EXPECT_EQ(s.x_from, 1800);
  EXPECT_EQ(s.x_to, 1804);
  ASSERT_EQ(s.last - s.first + 1, 5);
  // 61 and 80 years at the ends, filled and smoothed between: rising throughout.
  for (int32_t i = s.first; i < s.last; ++i) EXPECT_LT(s.values[i], s.values[i + 1]) << i;
  EXPECT_EQ(s.y_to, s.values[s.last] / 100 + 1);
  EXPECT_EQ(s.y_from, s.values[s.first] / 100 - 5);

  // Many years on a narrow area are thinned to fit.
  Years wide;
  for (int b = 1600; b < 2000; ++b) wide.add(entry(0, b, b + 50 + b % 7));
  const stats::Series thin = stats::life_expectancy(wide.view(), 100);
  ASSERT_TRUE(thin.exists());
  EXPECT_LE(thin.last - thin.first + 1, 200);
  EXPECT_EQ(thin.x_from, 1600);
  EXPECT_EQ(thin.x_to, 1999);
}

// A parent born 1800 with three children, and a childless person born 1802.
struct Family {
  ChartGraph graph;
  Years years;
  Family(uint16_t third_child_flags) {
    graph.nodes.resize(6);
    graph.nodes[0].children = {2, 3, 4};
    graph.nodes[2].partners = {5};  // married: adult
    years.add(entry(0, 1800, 1870));
    years.add(entry(1, 1802, 1860));
    years.add(entry(2, 1825, 1890));
    years.add(entry(3, 1826, 1831));  // died a child
    years.add(entry(4, 1828, third_child_flags & LifespanEntry::kLiving ? 2026 : 1858, third_child_flags));
    years.add(entry(5, 1827, 1880));
  }
};

TEST(Statistics, ChildrenAndAdultChildren) {
  struct Case {
    uint16_t third_child;
    int32_t adult;  // mean of the parent's adult children, times 100
  };
  // The third child lived past 16: adult unless its death year is only estimated.
  const Case cases[] = {{kExact, 200}, {kEstimated, 100}, {kLiving, 200}};
  for (const Case& c : cases) {
    Family f(c.third_child);
    const stats::Series children = stats::children(f.years.view(), f.graph);
    ASSERT_TRUE(children.exists());
    EXPECT_EQ(children.values[0], 300);
    EXPECT_EQ(children.x_from, 1800);
    EXPECT_EQ(children.x_to, 1800);
    EXPECT_EQ(children.y_from, 0);
    EXPECT_EQ(children.y_to, 4);

    const stats::Series adult = stats::adult_children(f.years.view(), f.graph);
    ASSERT_TRUE(adult.exists());
    EXPECT_EQ(adult.values[0], c.adult) << c.third_child;
    // On the axes of the children diagram.
    EXPECT_EQ(adult.first, children.first);
    EXPECT_EQ(adult.last, children.last);
    EXPECT_EQ(adult.y_to, 4);
  }
  // A presumed living parent counts in the children diagrams.
  Family f(kExact);
  f.years.entries[0].flags = kLiving;
  EXPECT_EQ(stats::children(f.years.view(), f.graph).values[0], 300);
  EXPECT_FALSE(stats::life_span(Years{}.view()).exists());
}

TEST(Statistics, NothingToDrawAndEntriesOutsideTheYears) {
  const Years none;
  const ChartGraph graph;
  for (stats::Diagram d : stats::kDiagrams) EXPECT_FALSE(stats::compute(d, none.view(), graph, 300).exists());
  // A birth after the last death year (both beyond the current year) has no place.
  Years y;
  y.add(entry(0, 1800, 1850));
  y.max_death = 1850;
  y.entries.push_back(entry(0, 2100, 2150));
  const stats::Series s = stats::life_expectancy(y.view(), 300);
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(s.values.size(), 51u);
  EXPECT_EQ(s.x_to, 1800);
}

TEST(Statistics, AxisLabelsAndCurve) {
  stats::Series s;
  s.values = {200, 200, 100};
  s.first = 0;
  s.last = 2;
  s.x_from = 0;
  s.x_to = 70;
  s.y_from = 0;
  s.y_to = 3;
  EXPECT_EQ(stats::x_label(s, 0), 0);
  EXPECT_EQ(stats::x_label(s, 10), 36);
  EXPECT_EQ(stats::y_label_tenths(s, 0), 0);
  EXPECT_EQ(stats::y_label_tenths(s, 5), 30);
  const std::vector<stats::Point> points = stats::curve(s, 0, 0, 300, 300);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].x, 1);
  EXPECT_EQ(points[0].y, 99);
  EXPECT_EQ(points[1].x, 100);
  EXPECT_EQ(points[2].x, 200);
  EXPECT_EQ(points[2].y, 199);
  s.y_to = 0;
  EXPECT_TRUE(stats::curve(s, 0, 0, 300, 300).empty());
}

// Each horizontal line's label is the value the curve draws at that line's
// height: a value of exactly the label lies one pixel above the line, and
// the top line is the top of the scale, not one more.
TEST(Statistics, AxisLabelsMatchTheCurve) {
  constexpr int kTop = 10, kBottom = 260;
  struct Case {
    int y_from, y_to;
  };
  for (const Case c : {Case{0, 5}, Case{0, 10}, Case{20, 45}, Case{5, 105}, Case{0, 1}, Case{2, 4}}) {
    SCOPED_TRACE(testing::Message() << c.y_from << ".." << c.y_to);
    stats::Series s;
    s.first = 0;
    s.last = 5;
    s.x_from = 0;
    s.x_to = 5;
    s.y_from = c.y_from;
    s.y_to = c.y_to;
    for (int j = 0; j <= 5; ++j) s.values.push_back(stats::y_label_tenths(s, j) * 10);
    EXPECT_EQ(stats::y_label_tenths(s, 5), c.y_to * 10);
    EXPECT_EQ(stats::y_label_tenths(s, 0), c.y_from * 10);
    const std::vector<stats::Point> points = stats::curve(s, 0, kTop, 300, kBottom);
    ASSERT_EQ(points.size(), 6u);
    for (int j = 0; j <= 5; ++j) EXPECT_EQ(points[j].y, kBottom - j * (kBottom - kTop) / 5 - 1) << "line " << j;
  }
}

// No two lines of an axis carry the same label: a range below five units is
// labelled in tenths (two persons who died at 50 and 70 give the life span a
// scale of 0 to 3), a larger one that does not divide by five in the nearest
// whole units; an x axis with fewer values than labelled lines leaves out
// the repeats.
TEST(Statistics, AxisLabelsNeverRepeat) {
  const struct {
    int y_from, y_to;
    std::vector<int32_t> tenths;
  } ys[] = {
      {0, 3, {0, 6, 12, 18, 24, 30}},  {0, 1, {0, 2, 4, 6, 8, 10}},       {10, 14, {100, 108, 116, 124, 132, 140}},
      {0, 7, {0, 10, 30, 40, 60, 70}}, {0, 10, {0, 20, 40, 60, 80, 100}},
  };
  for (const auto& c : ys) {
    stats::Series s;
    s.y_from = c.y_from;
    s.y_to = c.y_to;
    for (int j = 0; j <= 5; ++j)
      EXPECT_EQ(stats::y_label_tenths(s, j), c.tenths[static_cast<size_t>(j)]) << c.y_to << " line " << j;
  }

  const struct {
    int x_from, x_to;
    std::vector<int32_t> shown;  // the labels written, left to right
  } xs[] = {
      {1800, 1804, {1800, 1801, 1802, 1803, 1804, 1805}},
      {0, 70, {0, 7, 14, 21, 28, 36, 43, 50, 57, 64, 71}},
      {5, 5, {5, 6}},
  };
  for (const auto& c : xs) {
    stats::Series s;
    s.x_from = c.x_from;
    s.x_to = c.x_to;
    std::vector<int32_t> shown;
    for (int i = 0; i <= 20; ++i) {
      if (stats::x_label_shown(s, i)) shown.push_back(stats::x_label(s, i));
    }
    EXPECT_EQ(shown, c.shown) << c.x_from << ".." << c.x_to;
  }
}

// The adult children are counted on a few threads: the series is the one
// thread's, and the counts of a generated database agree with its records.
TEST(Statistics, ManyThreadsGiveTheSeriesAndCountsOfOne) {
  family::Database& db = family::current();
  family::reset_state(db);
  ASSERT_EQ(bench::build_synthetic_family(db.doc, {.persons = 13000, .seed = 7}), 0);
  ASSERT_EQ(person::recompute_all_accessories(db.doc), 0);
  ChartGraph graph;
  ASSERT_EQ(graph.build(db.doc), 0);
  const LifespanEstimator estimator(db.doc, graph, 2024);
  slices::limit() = 1;
  const stats::Series one = stats::adult_children(stats::life_years(estimator), graph);
  slices::limit() = 0;
  const stats::Series many = stats::adult_children(stats::life_years(estimator), graph);
  ASSERT_TRUE(one.exists());
  EXPECT_EQ(one.values, many.values);
  EXPECT_EQ(one.first, many.first);
  EXPECT_EQ(one.last, many.last);

  const stats::Counts counts = stats::count_records(db);
  EXPECT_EQ(counts.persons, 13000);
  int couples = 0;
  ASSERT_EQ(db.doc.count(0, "Family/couples/couple", &couples), 0);
  EXPECT_GT(couples, 0);
  EXPECT_EQ(counts.families, couples);
  family::reset_state(db);
}

}  // namespace
