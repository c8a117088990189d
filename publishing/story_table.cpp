/*
 * Edits a table held as rows of cells with column spans, and notes each change in steps_ in the
 * order it is made. Columns are not stored: a cell's column is the sum of the spans before it in
 * its row, a span below 1 counting as 1. The larger edits are built from insert_cell, set_span and
 * the single deletions, which change rows_ and append the matching step together. Once
 * remove_table has run, removed_ makes the row, column, split and combine edits return false.
 */
#include "publishing/story_table.h"

#include <algorithm>

namespace story {

namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

// A no-break space is not blank here, so trim keeps one at the edge of a cell's text.
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::u16string strip_outer_tag(std::u16string_view text, std::u16string_view tag) {
  text = trim(text);
  const std::u16string open = u"<" + std::u16string(tag);
  const std::u16string close = u"</" + std::u16string(tag) + u">";
  // The length test comes first: it keeps the two tags from overlapping and the subtraction below
  // from wrapping around.
  if (text.size() < open.size() + close.size() || !same_ignoring_case(text.substr(0, open.size()), open) ||
      !same_ignoring_case(text.substr(text.size() - close.size()), close)) {
    return std::u16string(text);
  }
  const size_t gt = text.find(u'>', open.size());
  // The opening tag may carry attributes, so its end is searched for. In "<DIV</DIV>" the only ">"
  // belongs to the closing tag, and the text is returned whole.
  if (gt == std::u16string_view::npos || gt + 1 > text.size() - close.size()) return std::u16string(text);
  return std::u16string(text.substr(gt + 1, text.size() - close.size() - gt - 1));
}

// Removes the affix once at most, ignoring ASCII case.
std::u16string strip_affix(std::u16string_view text, std::u16string_view affix, bool at_end) {
  if (text.empty() || affix.empty() || text.size() < affix.size()) return std::u16string(text);
  if (at_end) {
    if (same_ignoring_case(text.substr(text.size() - affix.size()), affix)) text.remove_suffix(affix.size());
  } else if (same_ignoring_case(text.substr(0, affix.size()), affix)) {
    text.remove_prefix(affix.size());
  }
  return std::u16string(text);
}

// Takes the first row as the measure; build_grid checks that the other rows agree with it.
int TableModel::column_count() const {
  if (rows_.empty()) return 0;
  int n = 0;
  for (const TableCell& c : rows_.front()) n += std::max(1, c.col_span);
  return n;
}

int TableModel::column_of(int row, int cell) const {
  int column = 0;
  const TableRow& r = rows_.at(static_cast<size_t>(row));
  for (int i = 0; i < cell && static_cast<size_t>(i) < r.size(); ++i)
    column += std::max(1, r[static_cast<size_t>(i)].col_span);
  return column;
}

// In a row with spans 2 and 1, column 2 gives cell 1. Column 1 lies inside cell 0, which is
// returned only when covering is set, else -1. Past the end of the row, covering gives the last
// cell.
int TableModel::cell_at_column(int row, int column, bool covering) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return -1;
  const TableRow& r = rows_[static_cast<size_t>(row)];
  int start = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (start == column) return static_cast<int>(i);
    start += std::max(1, r[i].col_span);
    if (start > column) return covering ? static_cast<int>(i) : -1;
  }
  return covering && !r.empty() ? static_cast<int>(r.size()) - 1 : -1;
}

// Lays the spans out by column, with 0 where a cell to the left covers the column: spans 2 and 1
// become 2, 0, 1. There is no grid when a cell spans rows or a row's width differs from the first
// row's.
std::optional<TableModel::Grid> TableModel::build_grid() const {
  const int columns = column_count();
  if (rows_.empty() || columns == 0) return std::nullopt;
  Grid grid;
  grid.rows = static_cast<int>(rows_.size());
  grid.columns = columns;
  grid.spans.assign(static_cast<size_t>(grid.rows) * static_cast<size_t>(columns), 0);
  for (size_t r = 0; r < rows_.size(); ++r) {
    int column = 0;
    for (const TableCell& c : rows_[r]) {
      if (c.row_span > 1) return std::nullopt;
      // Must come before the write, which would otherwise land in the next row's part of the grid
      // or past its end.
      if (column >= columns) return std::nullopt;
      grid.spans[r * static_cast<size_t>(columns) + static_cast<size_t>(column)] = std::max(1, c.col_span);
      column += std::max(1, c.col_span);
    }
    // Catches short rows and also a last cell reaching too far: with 3 columns, spans 2 and 2 end
    // at 4.
    if (column != columns) return std::nullopt;
  }
  return grid;
}

int TableModel::insert_cell(int row, int index) {
  TableRow& r = rows_.at(static_cast<size_t>(row));
  index = std::clamp(index, 0, static_cast<int>(r.size()));
  r.insert(r.begin() + index, TableCell{1, 1, std::u16string(kNewCellHtml)});
  // The step holds the clamped index, the place where the cell really went.
  steps_.push_back({TableStep::Kind::kInsertCell, row, index, 0, std::u16string(kNewCellHtml)});
  return index;
}

void TableModel::set_span(int row, int cell, int span) {
  rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(cell)).col_span = span;
  steps_.push_back({TableStep::Kind::kSetSpan, row, cell, span, {}});
}

void TableModel::remove_table() {
  rows_.clear();
  removed_ = true;
  steps_.push_back({TableStep::Kind::kRemoveTable, 0, 0, 0, {}});
}

bool TableModel::insert_row(int index, int cells) {
  if (removed_ || index < 0 || static_cast<size_t>(index) > rows_.size()) return false;
  // Counted before the new row goes in: at index 0 the empty row would be the first one and the
  // count would be 0.
  if (cells < 0) cells = column_count();
  rows_.insert(rows_.begin() + index, TableRow{});
  steps_.push_back({TableStep::Kind::kInsertRow, index, 0, 0, {}});
  for (int i = 0; i < cells; ++i) insert_cell(index, 0);
  return true;
}

// With spans 2 and 1, column 1 falls inside the first cell and widens it to 3, column 2 puts a new
// cell before the second, and column 3 appends one. Returns the index of the new or widened cell.
int TableModel::insert_cell_at_column(int row, int column) {
  const TableRow& r = rows_.at(static_cast<size_t>(row));
  int start = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const int span = std::max(1, r[i].col_span);
    if (start == column) return insert_cell(row, static_cast<int>(i));
    if (column > start && column < start + span) {
      set_span(row, static_cast<int>(i), span + 1);
      return static_cast<int>(i);
    }
    start += span;
  }
  return insert_cell(row, static_cast<int>(r.size()));
}

bool TableModel::insert_column(int column) {
  if (removed_ || rows_.empty() || column < 0) return false;
  for (size_t r = 0; r < rows_.size(); ++r) insert_cell_at_column(static_cast<int>(r), column);
  return true;
}

// The reverse of insert_cell_at_column: a cell of span 1 starting at the column is deleted, while
// a wider one covering it only loses one from its span.
bool TableModel::delete_column_cell(int row, int column) {
  const TableRow& r = rows_.at(static_cast<size_t>(row));
  int start = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const int span = std::max(1, r[i].col_span);
    if (span == 1 && start == column) {
      rows_[static_cast<size_t>(row)].erase(rows_[static_cast<size_t>(row)].begin() + static_cast<long>(i));
      steps_.push_back({TableStep::Kind::kDeleteCell, row, static_cast<int>(i), 0, {}});
      // A row left without cells takes the whole table with it.
      if (rows_[static_cast<size_t>(row)].empty()) remove_table();
      // Nothing may use r from here on, since remove_table clears the rows it refers to.
      return true;
    }
    if (span > 1 && column >= start && column < start + span) {
      set_span(row, static_cast<int>(i), span - 1);
      return true;
    }
    start += span;
  }
  return true;  // no cell there: nothing to do
}

bool TableModel::delete_column(int column) {
  if (removed_ || rows_.empty() || column < 0) return false;
  // Both conditions are read again for each row, because emptying one row removes the whole table.
  for (size_t r = 0; r < rows_.size() && !removed_; ++r) {
    if (!delete_column_cell(static_cast<int>(r), column)) return false;
  }
  return true;
}

// Removes columns in which no row starts a cell. After deleting the first of two rows with spans
// 1, 1 and 2, the grid is 2, 0; column 1 starts nothing, so the remaining span shrinks to 1.
// Without a grid the table is left alone.
void TableModel::drop_covered_columns() {
  const auto grid = build_grid();
  if (!grid) return;
  // Runs from the right, so that a deletion does not shift the columns still to be looked up in
  // the grid taken at the start.
  for (int column = grid->columns - 1; column >= 0 && !removed_; --column) {
    bool starts = false;
    for (int r = 0; r < grid->rows && !starts; ++r)
      starts =
          grid->spans[static_cast<size_t>(r) * static_cast<size_t>(grid->columns) + static_cast<size_t>(column)] > 0;
    if (!starts) delete_column(column);
  }
}

bool TableModel::delete_row(int index) {
  if (removed_ || index < 0 || static_cast<size_t>(index) >= rows_.size()) return false;
  rows_.erase(rows_.begin() + index);
  steps_.push_back({TableStep::Kind::kDeleteRow, index, 0, 0, {}});
  if (rows_.empty()) {
    remove_table();
  } else {
    drop_covered_columns();
  }
  return true;
}

bool TableModel::split(int row, int cell) {
  if (removed_ || row < 0 || static_cast<size_t>(row) >= rows_.size() || cell < 0 ||
      static_cast<size_t>(cell) >= rows_[static_cast<size_t>(row)].size()) {
    return false;
  }
  const int c = column_of(row, cell);
  const int s = std::max(1, rows_[static_cast<size_t>(row)][static_cast<size_t>(cell)].col_span);
  // Column c + s is where the next cell starts, or the end of the row, so this adds a cell right
  // after the split one and does not widen another.
  const int added = insert_cell_at_column(row, c + s);
  if (s == 1) {
    // The other rows widen the cell of that column: the table stays rectangular.
    for (size_t r = 0; r < rows_.size(); ++r) {
      if (static_cast<int>(r) == row) continue;
      // Splitting the first cell of a table of two rows and two columns gives row 0 three cells,
      // and row 1 the spans 2 and 1.
      const int other = cell_at_column(static_cast<int>(r), c, true);
      if (other >= 0)
        set_span(static_cast<int>(r), other, std::max(1, rows_[r][static_cast<size_t>(other)].col_span) + 1);
    }
  } else {
    // A span of 3 becomes 1 and 2; the sum stays s, so the other rows need no change.
    set_span(row, cell, s / 2);
    set_span(row, added, s - s / 2);
  }
  return true;
}

bool TableModel::combine_with_next(int row, int cell) {
  if (removed_ || row < 0 || static_cast<size_t>(row) >= rows_.size() || cell < 0 ||
      static_cast<size_t>(cell) + 1 >= rows_[static_cast<size_t>(row)].size()) {
    return false;
  }
  TableRow& r = rows_[static_cast<size_t>(row)];
  // One "&nbsp;" is taken from each side of the seam before one is put between, so "a&nbsp;" and
  // "&nbsp;b" join as "a&nbsp;b".
  const std::u16string first = strip_affix(strip_outer_tag(r[static_cast<size_t>(cell)].html, u"DIV"), u"&nbsp;", true);
  const std::u16string second =
      strip_affix(strip_outer_tag(r[static_cast<size_t>(cell) + 1].html, u"DIV"), u"&nbsp;", false);
  const std::u16string html = u"<DIV>" + first + u"&nbsp;" + second + u"</DIV>";
  r[static_cast<size_t>(cell)].html = html;
  steps_.push_back({TableStep::Kind::kSetHtml, row, cell, 0, html});
  // Must come before the erase, as it still reads the span of the second cell.
  set_span(row, cell,
           std::max(1, r[static_cast<size_t>(cell)].col_span) + std::max(1, r[static_cast<size_t>(cell) + 1].col_span));
  r.erase(r.begin() + cell + 1);
  steps_.push_back({TableStep::Kind::kDeleteCell, row, cell + 1, 0, {}});
  // If no other row starts a cell at the old boundary, the column is dropped: two cells in a lone
  // row end as one of span 1, not 2.
  drop_covered_columns();
  return true;
}

}  // namespace story
