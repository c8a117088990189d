// The person index read on several threads is the index read on one.
#include <gtest/gtest.h>

#include <vector>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/options.h"
#include "store/slices.h"
#include "tests/model/chart_node_compare.h"

namespace {

// Compares position by position, so the nodes must also come in the same order. The counts are
// asserted first because the loop indexes both graphs by the count of one.
void expect_same(const ChartGraph& one, const ChartGraph& many) {
  ASSERT_EQ(one.node_count(), many.node_count());
  for (int i = 0; i < one.node_count(); ++i) {
    const ChartNode& a = one.nodes[i];
    const ChartNode& b = many.nodes[i];
    SCOPED_TRACE(testing::Message() << "node " << i << ", person " << a.person_id);
    expect_same_display(a, b);
    EXPECT_EQ(a.father, b.father);
    EXPECT_EQ(a.mother, b.mother);
    EXPECT_EQ(a.child_count, b.child_count);
    EXPECT_EQ(a.children, b.children);
    EXPECT_EQ(a.siblings, b.siblings);
    EXPECT_EQ(a.partners, b.partners);
  }
}

class ChartGraphSlices : public testing::Test {
 protected:
  void SetUp() override { saved_ = g_chart_options.value(); }
  // Runs even when an assertion ends the test early, so the thread limit and options never leak
  // into the next test.
  void TearDown() override {
    slices::limit() = 0;
    g_chart_options.set(saved_, 0xFFFFFFFF);
    family::current().graph.clear();
    family::reset_state(family::current());
  }
  uint32_t saved_ = 0;
};

TEST_F(ChartGraphSlices, ManyThreadsBuildTheIndexOneThreadBuilds) {
  family::reset_state(family::current());
  // Enough persons for several slices.
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 13000, .seed = 11}), 0);
  ASSERT_EQ(person::recompute_all_accessories(family::current().doc), 0);
  // The box size decides which display data a node carries, so both sizes are compared. The
  // options are set before either graph is built.
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large boxes" : "small boxes");
    g_chart_options.set(large ? ChartOptions::kPhotoBoxes : ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
    slices::limit() = 1;
    ChartGraph one;
    ASSERT_EQ(one.build(family::current().doc), 0);
    slices::limit() = 0;
    ChartGraph many;
    ASSERT_EQ(many.build(family::current().doc), 0);
    // Two graphs that lost the same persons would still match each other, so the count is also
    // checked against the generated number.
    EXPECT_EQ(one.node_count(), 13000);
    expect_same(one, many);
  }
}

}  // namespace
