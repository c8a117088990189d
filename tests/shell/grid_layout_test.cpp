/*
 * Checks how a grid's saved columns are merged with its built-in column table, first from XML text
 * handed over directly, then through a save and load in the registry. In the cases here the result
 * holds each table column once, whatever the saved text lacks, repeats or adds. Width 0 stands for
 * a hidden column and sort column 0 for no sorting.
 */
#include "shell/grid_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/xml.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Each row starts with the column's id, whether it shows by default, and its default width. Column
// 4 is off, so its default layout width is 0 and not 75.
const grid::LargeGridColumn kTable[] = {
    {1, 1, 26, -1, 0},  // fixed
    {2, 1, 200, 25, 0},
    {3, 1, 75, 25, 1},
    {4, 0, 75, 25, 1},  // hidden by default
    {5, 1, 150, 25, 1},
};
constexpr size_t kCount = std::size(kTable);

std::vector<std::pair<int, int>> columns(const grid::GridLayout& layout) {
  std::vector<std::pair<int, int>> out;
  for (const auto& c : layout.columns) out.emplace_back(c.id, c.width);
  return out;
}

grid::GridLayout from_text(const char* text) {
  xml doc;
  XmlCursorHandle c = xml::kNoCursor;
  // Empty text is not parsed at all, so the layout is made from a document without content.
  if (*text) {
    EXPECT_EQ(doc.parse(&c, text), 0) << text;
  }
  return grid::layout_from_document(kTable, kCount, doc);
}

TEST(GridLayout, SavedLayoutsMergeWithTheTable) {
  using V = std::vector<std::pair<int, int>>;
  const V defaults = {{1, 26}, {2, 200}, {3, 75}, {4, 0}, {5, 150}};
  // In the merging case 3 and 5 are saved: 1 and 2 go in before 3, and 4 before 5. The second
  // entry for 3 is dropped together with its "desc", so no sort column results. Where only 2 and 3
  // are saved, 4 and 5 follow at the end. A width of -4 becomes 0, which hides the column.
  struct Case {
    const char* name;
    const char* text;
    V expected;
    int sort;
    bool ascending;
  } cases[] = {
      {"empty", "", defaults, 0, true},
      {"no columns", "<Settings/>", defaults, 0, true},
      {"order, widths and hidden kept; fixed column at its width",
       "<Settings><cols><col><id>5</id><width>90</width></col><col><id>1</id><width>60</width></col>"
       "<col><id>2</id><width>0</width></col><col><id>3</id><width>33</width></col>"
       "<col><id>4</id><width>44</width></col></cols></Settings>",
       {{5, 90}, {1, 26}, {2, 0}, {3, 33}, {4, 44}}, 0, true},
      {"unknown and repeated ids dropped, missing ones merged before the next saved one",
       "<Settings><cols><col><id>99</id><width>10</width></col><col><id>3</id><width>50</width></col>"
       "<col><id>5</id><width>60</width></col><col><id>3</id><width>70</width><sort>desc</sort></col>"
       "</cols></Settings>",
       {{1, 26}, {2, 200}, {3, 50}, {4, 0}, {5, 60}}, 0, true},
      {"the last sort counts",
       "<Settings><cols><col><id>2</id><width>100</width><sort>asc</sort></col>"
       "<col><id>3</id><width>100</width><sort>descending</sort></col></cols></Settings>",
       {{1, 26}, {2, 100}, {3, 100}, {4, 0}, {5, 150}}, 3, false},
      {"damaged numbers", "<Settings><cols><col><id>x</id></col><col><id>5</id><width>-4</width></col></cols></Settings>",
       {{1, 26}, {2, 200}, {3, 75}, {4, 0}, {5, 0}}, 0, true},
  };
  for (const Case& c : cases) {
    const grid::GridLayout layout = from_text(c.text);
    EXPECT_EQ(columns(layout), c.expected) << c.name;
    EXPECT_EQ(layout.sort_column, c.sort) << c.name;
    EXPECT_EQ(layout.ascending, c.ascending) << c.name;
  }
}

TEST(GridLayout, SaveAndLoadAgain) {
  ShellScratch scratch;
  EXPECT_EQ(columns(grid::load_layout(kTable, kCount, u"TestGrid")), columns(grid::default_layout(kTable, kCount)));
  grid::GridLayout layout;
  // Lists every table column, with the fixed one at its own width, so the merge on loading has
  // nothing to add or correct. Column 4 at 75 shows that a saved width wins over being hidden by
  // default.
  layout.columns = {{3, 80}, {1, 26}, {2, 210}, {5, 0}, {4, 75}};
  layout.sort_column = 2;
  layout.ascending = false;
  ASSERT_EQ(grid::save_layout(layout, u"TestGrid"), 0);
  Registry::current_user().reload();
  const grid::GridLayout read = grid::load_layout(kTable, kCount, u"TestGrid");
  EXPECT_EQ(columns(read), columns(layout));
  EXPECT_EQ(read.sort_column, 2);
  EXPECT_FALSE(read.ascending);
}

}  // namespace
