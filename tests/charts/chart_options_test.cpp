/*
 * Checks how the packed option word of the charts becomes box metrics, and how it travels between
 * the settings document, the options form and the live options. The fixture's form is loaded from
 * its settings, changed by list index and stored back; apply_chart_settings then brings the stored
 * word into a ChartOptions and tells whether the charts need a rebuild. The option and metric
 * globals are shared with the rest of the process, so the test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "charts/chart_options_form.h"
#include "model/options.h"

namespace {

// The size is read from single bits of the word. 0x4A is 64 + 8 + 2, so the bit 2 picks the second
// set of metrics; 0x68 holds the bit 32 and picks the last. In 0x07 the bits 1, 2 and 4 are all
// set and the lowest decides.
TEST(ChartMetrics, OneColumnPerBoxSize) {
  struct Case {
    uint32_t word;
    ChartMetrics metrics;
  };
  const Case cases[] = {
      {0x49, {200, 30, 32, 102, 107, 110, 18, 28}},
      {0x4A, {240, 34, 36, 139, 145, 150, 20, 32}},
      {0x4C, {300, 62, 64, 189, 195, 200, 47, 59}},
      {0x68, {340, 70, 72, 219, 225, 230, 55, 67}},
      {0x48, {340, 70, 72, 219, 225, 230, 55, 67}},  // no size bit: the largest
      {0x07, {200, 30, 32, 102, 107, 110, 18, 28}},  // the first size bit wins
  };
  for (const Case& c : cases) EXPECT_EQ(ChartOptions::metrics_for(c.word), c.metrics) << c.word;
}

TEST(ChartMetrics, SetDerivesTheMetrics) {
  ChartOptions options;
  EXPECT_EQ(options.value(), 73u);
  const ChartOptions saved = g_chart_options;
  g_chart_options = ChartOptions();
  // Only the bits under the mask are replaced: 73 is 64 + 8 + 1, the size bit 1 goes, 4 comes in,
  // and 76 results.
  g_chart_options.set(4, ChartOptions::kBoxSizeMask);
  EXPECT_EQ(g_chart_options.value(), 76u);
  EXPECT_EQ(g_chart_metrics, ChartOptions::metrics_for(ChartOptions::kLarge));
  g_chart_options = saved;
  // The full mask writes the whole saved word through set, which derives g_chart_metrics from it
  // again.
  g_chart_options.set(saved.value(), 0xFFFFFFFF);
}

class ChartOptionsPage : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(settings.create(nullptr, "Settings"), 0); }
  // A missing element and a null text both give an empty string, so tests that must prove absence
  // ask exists instead.
  std::string text(const char* path) {
    const char* t = nullptr;
    return settings.get_text_ptr(0, path, &t) == 0 && t ? t : "";
  }
  bool marked(const char* path) {
    bool m = false;
    return settings.get_attr_bool(0, path, &m) == 0 && m;
  }
  xml settings;
  chart::ChartOptionsForm form;
};

TEST_F(ChartOptionsPage, FreshSettingsShowTheStartValues) {
  ASSERT_EQ(form.load(settings, ChartOptions::kInitial), 0);
  EXPECT_EQ(text("Settings/chart_options"), "73");  // written at once
  EXPECT_EQ((std::tuple(form.box_size, form.brightness, form.lines, form.ancestors, form.descendants)),
            std::tuple(0, 0, 0, 0, 0));
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/chart_options"), "73");
  EXPECT_FALSE(settings.exists(0, "Settings/atree_maxgen"));
  EXPECT_FALSE(settings.exists(0, "Settings/dtree_maxgen"));
  ChartOptions live;
  // Nothing to rebuild: live starts at 73, the word that load wrote, and no limit carries a mark.
  EXPECT_FALSE(chart::apply_chart_settings(settings, live));
}

TEST_F(ChartOptionsPage, StoredWordSelectsTheLists) {
  struct Case {
    const char* stored;
    int box_size, brightness, lines;
  };
  // 176 is 128 + 32 + 16: size entry 3, the second brightness, the second kind of lines. 72 is 64
  // + 8 without a size bit, and the size list then shows its first entry.
  const Case cases[] = {{"73", 0, 0, 0}, {"176", 3, 1, 1}, {"82", 1, 1, 0}, {"140", 2, 0, 1}, {"72", 0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(settings.set_text(0, "Settings/chart_options", c.stored), 0);
    ASSERT_EQ(form.load(settings, 73), 0);
    EXPECT_EQ(std::tuple(form.box_size, form.brightness, form.lines), std::tuple(c.box_size, c.brightness, c.lines))
        << c.stored;
  }
}

TEST_F(ChartOptionsPage, LargePhotoDarkAntiAliased) {
  ASSERT_EQ(form.load(settings, 73), 0);
  form.box_size = 3;
  form.brightness = 1;
  form.lines = 1;
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/chart_options"), "176");
  ChartOptions live;
  EXPECT_TRUE(chart::apply_chart_settings(settings, live));
  EXPECT_EQ(live.value(), 176u);
}

TEST_F(ChartOptionsPage, HigherBitsOfTheWordStay) {
  ASSERT_EQ(settings.set_uint(0, "Settings/chart_options", 0x10049), 0);
  ASSERT_EQ(form.load(settings, 73), 0);
  form.box_size = 1;
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/chart_options"), std::to_string(0x1004A));
}

TEST_F(ChartOptionsPage, GenerationLimits) {
  // Changing the ancestor limit stores it with a mark; OK removes the mark
  // and rebuilds the charts though no option bit changed.
  ASSERT_EQ(form.load(settings, 73), 0);
  // Entry 4 is stored as 5, and 5 loads as entry 4 again.
  form.ancestors = 4;
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/atree_maxgen"), "5");
  EXPECT_TRUE(marked("Settings/atree_maxgen/mod"));
  EXPECT_FALSE(settings.exists(0, "Settings/dtree_maxgen"));
  ChartOptions live;
  EXPECT_TRUE(chart::apply_chart_settings(settings, live));
  EXPECT_FALSE(settings.exists(0, "Settings/atree_maxgen/mod"));
  EXPECT_EQ(live.value(), 73u);

  // Reselecting the stored value writes nothing and marks nothing.
  ASSERT_EQ(form.load(settings, 73), 0);
  EXPECT_EQ(form.ancestors, 4);
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_FALSE(settings.exists(0, "Settings/atree_maxgen/mod"));
  EXPECT_FALSE(chart::apply_chart_settings(settings, live));

  // A stored 1 shows as "All"; leaving rewrites it as 0, marked.
  ASSERT_EQ(settings.set_int(0, "Settings/dtree_maxgen", 1), 0);
  ASSERT_EQ(form.load(settings, 73), 0);
  EXPECT_EQ(form.descendants, 0);
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/dtree_maxgen"), "0");
  EXPECT_TRUE(marked("Settings/dtree_maxgen/mod"));
}

TEST_F(ChartOptionsPage, OkAppliesOnlyTheGroupsThatDiffer) {
  struct Case {
    uint32_t stored;
    bool rebuild;
  };
  // 74, 81 and 137 each differ from 73 in one group: size (2 for 1), brightness (16 for 8) and
  // lines (128 for 64).
  const Case cases[] = {{73, false}, {74, true}, {81, true}, {137, true}, {0x49 | 0x100, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(settings.set_uint(0, "Settings/chart_options", c.stored), 0);
    ChartOptions live;
    EXPECT_EQ(chart::apply_chart_settings(settings, live), c.rebuild) << c.stored;
    EXPECT_EQ(live.value(), c.stored & 0xFF) << c.stored;  // bits outside the groups are not applied
  }
}

}  // namespace
