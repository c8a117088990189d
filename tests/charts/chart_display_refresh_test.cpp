// After a change of the display settings the full chart keeps its layout and
// reads its boxes' texts again: the result must be the index a fresh build
// and layout would give.
#include <gtest/gtest.h>

#include <string>

#include "bench/synthetic_family.h"
#include "charts/full_chart_layout.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "tests/model/chart_node_compare.h"

namespace {

class ChartDisplayRefresh : public testing::Test {
 protected:
  void SetUp() override {
    saved_chart_ = g_chart_options.value();
    saved_place_ = g_place_options.value;
    family::reset_state(family::current());
    ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 3000, .seed = 5}), 0);
    g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
    ASSERT_EQ(person::recompute_all_derived(doc()), 0);
  }
  void TearDown() override {
    g_chart_options.set(saved_chart_, 0xFFFFFFFF);
    g_place_options = saved_place_;
    family::reset_state(family::current());
  }
  static xml& doc() { return family::current().doc; }
  static void build_and_lay_out(ChartGraph& g) {
    ASSERT_EQ(g.build(doc()), 0);
    chart::layout_full_chart(g, g_chart_metrics);
  }

  uint32_t saved_chart_ = 0;
  uint32_t saved_place_ = 0;
};

TEST_F(ChartDisplayRefresh, TextsReadAgainAreThoseOfAFreshLayout) {
  ChartGraph shown;
  build_and_lay_out(shown);
  ASSERT_GT(shown.node_count(), static_cast<int>(shown.id_map.size()));  // alias nodes too

  // Each change must be read, the second after a refresh as the first after
  // the build; and a refresh with nothing changed keeps what it read.
  for (const uint32_t form : {saved_place_ & ~place::kEventRegion, saved_place_}) {
    SCOPED_TRACE(testing::Message() << "place form " << form);
    const std::vector<ChartNode> before = shown.nodes;
    g_place_options.value = form;
    ASSERT_EQ(person::recompute_display_texts(doc()), 0);
    ASSERT_TRUE(shown.refresh_display(doc()));
    ASSERT_TRUE(shown.refresh_display(doc()));
    ChartGraph fresh;
    build_and_lay_out(fresh);

    ASSERT_EQ(shown.node_count(), fresh.node_count());
    int changed = 0;
    for (int i = 0; i < shown.node_count(); ++i) {
      const ChartNode& a = shown.nodes[i];
      const ChartNode& b = fresh.nodes[i];
      SCOPED_TRACE(testing::Message() << "node " << i << ", person " << a.person_id);
      expect_same_display(a, b);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      if (a.details() != before[i].details()) ++changed;
    }
    EXPECT_GT(changed, 0) << "the place form changed no box: the test shows nothing";
  }
}

// What a refresh cannot follow asks for a new build: a person who came, and
// a birth year that moved (the years order the nodes).
TEST_F(ChartDisplayRefresh, ChangedPersonsOrBirthYearsAskForANewBuild) {
  ChartGraph shown;
  build_and_lay_out(shown);
  ASSERT_EQ(doc().append(0, "Family/persons/person"), 0);
  ASSERT_EQ(doc().set_attr(0, "Family/persons/person/id", "999999"), 0);
  EXPECT_FALSE(shown.refresh_display(doc()));
  ASSERT_EQ(doc().remove(0, "Family/persons/person[id=999999]"), 0);
  ASSERT_TRUE(shown.refresh_display(doc()));

  // One derived birth text that no longer reads as the same year.
  int moved = 0;
  for (const ChartNode& n : shown.nodes) {
    if (n.birth_year == 0 || moved) continue;
    const std::string path = "Family/persons/person[id=" + std::to_string(n.person_id) + "]/accessories/born/date";
    char text[64] = {};
    if (doc().get_text(0, path.c_str(), text, sizeof text)) continue;
    std::string shifted = text;
    const size_t digit = shifted.find_first_of("0123456789");
    if (digit == std::string::npos) continue;
    shifted.insert(digit, "1");  // 1850 -> 11850 reads as no year
    ASSERT_EQ(doc().set_text(0, path.c_str(), shifted.c_str()), 0);
    ++moved;
  }
  ASSERT_EQ(moved, 1);
  EXPECT_FALSE(shown.refresh_display(doc()));
}

}  // namespace
