// The story editor's table commands on the plain table model: the shapes
// they leave, the steps that do the same to the page, and the tables they
// refuse to tidy.
#include "publishing/story_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using story::TableCell;
using story::TableModel;
using story::TableRow;
using story::TableStep;

// A table written as spans: {{1, 1}, {2}} is two rows, the second one cell
// spanning both columns. Cells hold their position as text.
TableModel table(const std::vector<std::vector<int>>& spans) {
  std::vector<TableRow> rows;
  for (size_t r = 0; r < spans.size(); ++r) {
    TableRow row;
    for (size_t c = 0; c < spans[r].size(); ++c) {
      // The letter is 'a' + r * 4 + c, so row 1, cell 2 holds g. Letters stay distinct while a row
      // has at most four cells; a fifth cell in row 0 would repeat row 1's first letter.
      row.push_back(
          {spans[r][c], 1, u"<DIV>" + std::u16string(1, static_cast<char16_t>(u'a' + r * 4 + c)) + u"</DIV>"});
    }
    rows.push_back(std::move(row));
  }
  return TableModel(std::move(rows));
}

// Reads back the column spans alone, so a comparison through this says nothing about cell text or
// row spans.
std::vector<std::vector<int>> spans(const TableModel& t) {
  std::vector<std::vector<int>> out;
  for (const TableRow& row : t.rows()) {
    out.emplace_back();
    for (const TableCell& c : row) out.back().push_back(c.col_span);
  }
  return out;
}

using Shape = std::vector<std::vector<int>>;

// Column arguments are grid columns counted from 0, not cell positions: in a row of spans {2, 1},
// column 1 lies inside the first cell, which is why inserting there gives {3, 1} and deleting
// there gives {1, 1}.
TEST(StoryTable, CommandsLeaveTheShapesTheEditorPromises) {
  struct Case {
    const char* name;
    Shape before;
    std::function<bool(TableModel&)> command;
    // Empty when the command took the whole table away; removed is then true as well.
    Shape after;
    bool removed;
  } cases[] = {
      {"new row below the last of 2 x 2",
       {{1, 1}, {1, 1}},
       [](TableModel& t) { return t.insert_row(2); },
       {{1, 1}, {1, 1}, {1, 1}},
       false},
      {"new row counts the first row's spans",
       {{2, 1}, {1, 1, 1}},
       [](TableModel& t) { return t.insert_row(0); },
       {{1, 1, 1}, {2, 1}, {1, 1, 1}},
       false},
      {"new column before a cell spanning two: the covering cell widens",
       {{2, 1}, {1, 1, 1}},
       [](TableModel& t) { return t.insert_column(1); },
       {{3, 1}, {1, 1, 1, 1}},
       false},
      {"new column at the start",
       {{1, 1}, {2}},
       [](TableModel& t) { return t.insert_column(0); },
       {{1, 1, 1}, {1, 2}},
       false},
      {"new column past the end", {{1, 1}}, [](TableModel& t) { return t.insert_column(2); }, {{1, 1, 1}}, false},
      {"delete column of a one-column table", {{1}, {1}}, [](TableModel& t) { return t.delete_column(0); }, {}, true},
      {"delete a column a spanning cell covers",
       {{2, 1}, {1, 1, 1}},
       [](TableModel& t) { return t.delete_column(1); },
       {{1, 1}, {1, 1}},
       false},
      {"delete the only row", {{1, 1}}, [](TableModel& t) { return t.delete_row(0); }, {}, true},
      {"delete a row leaves columns only spans cover",
       {{1, 1}, {2}},
       [](TableModel& t) { return t.delete_row(0); },
       {{1}},
       false},
      {"split a cell of span 1 widens its column elsewhere",
       {{1, 1}, {1, 1}},
       [](TableModel& t) { return t.split(0, 0); },
       {{1, 1, 1}, {2, 1}},
       false},
      {"split a cell of span 3",
       {{3}, {1, 1, 1}},
       [](TableModel& t) { return t.split(0, 0); },
       {{1, 2}, {1, 1, 1}},
       false},
      {"combine two cells",
       {{1, 1, 1}, {1, 1, 1}},
       [](TableModel& t) { return t.combine_with_next(0, 0); },
       {{2, 1}, {1, 1, 1}},
       false},
      {"combine the last cell: nothing",
       {{1, 1}},
       [](TableModel& t) { return t.combine_with_next(0, 1); },
       {{1, 1}},
       false},
      {"row index out of range", {{1, 1}}, [](TableModel& t) { return t.delete_row(3); }, {{1, 1}}, false},
  };
  for (Case& c : cases) {
    // A fresh table for each case, since commands change the model in place.
    TableModel t = table(c.before);
    const bool changed = c.command(t);
    EXPECT_EQ(spans(t), c.after) << c.name;
    EXPECT_EQ(t.removed(), c.removed) << c.name;
    // The expected return value is worked out, not listed: true exactly when the shape differs or
    // the table is gone. Combining the last cell and deleting row 3 of a one-row table must
    // therefore both return false.
    EXPECT_EQ(changed, c.after != c.before || c.removed) << c.name;
  }
}

TEST(StoryTable, CombiningEveryRowOverTwoColumnsDropsTheSecond) {
  TableModel t = table({{1, 1, 1}, {1, 1, 1}});
  ASSERT_TRUE(t.combine_with_next(0, 0));
  // After the first call the rows are {2, 1} and {1, 1, 1}, and row 1 still has a cell starting in
  // column 1. This call takes that last one away, so the column can go.
  ASSERT_TRUE(t.combine_with_next(1, 0));
  // The column only spans covered goes; the spans fall back to 1.
  EXPECT_EQ(spans(t), (Shape{{1, 1}, {1, 1}}));
}

TEST(StoryTable, CombinedTextAndNewCellsHoldOneParagraph) {
  // One row of two cells, with tags in either case and blanks around the second. The combined cell
  // must have a single upper-case DIV and one &nbsp; where the two texts meet, not two.
  TableModel t({{{1, 1, u"<div>a&nbsp;</div>"}, {1, 1, u"  <DIV>&NBSP;b</DIV>\r\n"}}});
  ASSERT_TRUE(t.combine_with_next(0, 0));
  EXPECT_EQ(t.rows()[0][0].html, u"<DIV>a&nbsp;b</DIV>");
  // An index equal to the row count appends. The new cell is not left empty: its paragraph holds a
  // &nbsp;.
  ASSERT_TRUE(t.insert_row(1));
  EXPECT_EQ(t.rows()[1][0].html, u"<DIV>&nbsp;</DIV>");
}

TEST(StoryTable, StepsReplayTheCommandOnThePage) {
  // The steps applied in order to a copy of the table give the model's table.
  const auto replay = [](std::vector<TableRow> rows, const std::vector<TableStep>& steps) {
    // Order matters: a step's row and cell are positions in the table as the steps before it left
    // it.
    for (const TableStep& s : steps) {
      const auto row = static_cast<size_t>(s.row);
      const auto cell = static_cast<size_t>(s.cell);
      switch (s.kind) {
        case TableStep::Kind::kInsertRow:
          // The row arrives without cells; they have to follow as kInsertCell steps.
          rows.insert(rows.begin() + s.row, TableRow{});
          break;
        case TableStep::Kind::kDeleteRow:
          rows.erase(rows.begin() + s.row);
          break;
        case TableStep::Kind::kInsertCell:
          // A new cell starts with both spans 1, so a wider one needs a kSetSpan step after it.
          rows[row].insert(rows[row].begin() + s.cell, {1, 1, s.html});
          break;
        case TableStep::Kind::kDeleteCell:
          rows[row].erase(rows[row].begin() + s.cell);
          break;
        case TableStep::Kind::kSetSpan:
          rows[row][cell].col_span = s.value;
          break;
        case TableStep::Kind::kSetHtml:
          rows[row][cell].html = s.html;
          break;
        case TableStep::Kind::kRemoveTable:
          // A removed table is taken to be one with no rows.
          rows.clear();
          break;
      }
    }
    return rows;
  };
  const std::vector<std::function<void(TableModel&)>> commands = {[](TableModel& t) { t.insert_row(1); },
                                                                  [](TableModel& t) { t.insert_column(1); },
                                                                  [](TableModel& t) { t.delete_column(2); },
                                                                  [](TableModel& t) { t.delete_row(0); },
                                                                  [](TableModel& t) { t.split(1, 1); },
                                                                  [](TableModel& t) { t.combine_with_next(1, 0); },
                                                                  [](TableModel& t) { t.combine_with_next(0, 0); }};
  for (size_t i = 0; i < commands.size(); ++i) {
    // Each row is three columns wide but divided differently. Column 2, for one, is a cell of its
    // own in rows 0 and 1 and the second half of a spanning cell in row 2, so deleting it meets
    // both situations.
    TableModel t = table({{2, 1}, {1, 1, 1}, {1, 2}});
    // Copied before the command runs, because the steps start from the old rows and t no longer
    // has them afterwards.
    const std::vector<TableRow> before = t.rows();
    commands[i](t);
    // Compares the rows themselves instead of their spans, and runs one command per model, so
    // steps() holds that command's steps alone.
    EXPECT_EQ(replay(before, t.steps()), t.rows()) << i;
  }
}

TEST(StoryTable, GridRefusesRowSpansAndRaggedRows) {
  // Rows may be divided differently as long as their spans add up to the same width, here 2 + 1
  // and 1 + 1 + 1.
  EXPECT_TRUE(table({{2, 1}, {1, 1, 1}}).build_grid());
  EXPECT_FALSE(table({{1, 1}, {1}}).build_grid());
  EXPECT_FALSE(TableModel({}).build_grid());
  // Cell x reaches down two rows, so the second row lists only z.
  TableModel spanned({{{1, 2, u"x"}, {1, 1, u"y"}}, {{1, 1, u"z"}}});
  EXPECT_FALSE(spanned.build_grid());
  // Without a grid, combining leaves the covered columns as they are.
  TableModel ragged = table({{1, 1, 1}, {1}});
  // Combining still succeeds here. No cell starts in column 1 any more, yet the span stays 2,
  // unlike in the two full rows combined above, where it fell back to 1.
  ASSERT_TRUE(ragged.combine_with_next(0, 0));
  EXPECT_EQ(spans(ragged), (Shape{{2, 1}, {1}}));
}

TEST(StoryTable, TextOperations) {
  struct Case {
    std::u16string text, tag, expected;
  } tags[] = {
      {u"<DIV>x</DIV>", u"DIV", u"x"},
      {u" \t<div class=\"p\">x <b>y</b></Div>\r\n", u"DIV", u"x <b>y</b>"},
      {u"<DIV>x</DIV><DIV>y</DIV>", u"DIV", u"x</DIV><DIV>y"},
      {u"<DIVx", u"DIV", u"<DIVx"},
      {u"plain", u"DIV", u"plain"},
      {u"", u"DIV", u""},
  };
  // The tag is matched in either case, with attributes and surrounding blanks allowed. Only the
  // first opening and the last closing tag go, so two paragraphs keep the pair between them; text
  // that does not fit comes back unchanged.
  for (size_t i = 0; i < std::size(tags); ++i)
    EXPECT_EQ(story::strip_outer_tag(tags[i].text, tags[i].tag), tags[i].expected) << i;
  // The last argument picks the end: true cuts at the back, false at the front. Case is ignored,
  // and an affix at the other end or longer than the text leaves the text alone.
  EXPECT_EQ(story::strip_affix(u"a&NBSP;", u"&nbsp;", true), u"a");
  EXPECT_EQ(story::strip_affix(u"&nbsp;b", u"&nbsp;", false), u"b");
  EXPECT_EQ(story::strip_affix(u"&nbsp;b", u"&nbsp;", true), u"&nbsp;b");
  EXPECT_EQ(story::strip_affix(u"nb", u"&nbsp;", true), u"nb");
}

}  // namespace
