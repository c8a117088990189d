// Rows of text cells for the small record lists (settlements, files): read
// once per refill, sorted through keys made once per sort, so that lists of
// a hundred thousand rows fill and sort at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/grid_layout.h"

namespace rows {

class TextRows {
 public:
  // Columns whose texts are numbers sort by value. Each row keeps `hidden`
  // further texts after the shown columns (cell() reaches them too).
  TextRows(const grid::LargeGridColumn* columns, size_t count, std::vector<int> number_columns, size_t hidden = 0);
  virtual ~TextRows() = default;

  int row_count() const { return static_cast<int>(order_.size()); }
  int column_count() const { return static_cast<int>(count_); }
  int column_id(int column) const;
  // The column's position, -1 when unknown.
  int column_index(int column_id) const;
  // The record id of a row, 0 out of range.
  int id(int row) const;
  const std::u16string& cell(int row, int column) const;
  // Changes one cell (the sort order stays until the next sort).
  void set_cell(int row, int column, std::u16string text);
  // The row of a record id, -1 when none.
  int find_row(int id) const;
  // The first row whose cell of the column equals the text exactly, -1.
  int find_text(int column, const std::u16string& text) const;

  // Sorts by a column id (0: document order) and keeps it for refills.
  void sort(int column_id, bool ascending);
  int sort_column() const { return sort_column_; }
  bool ascending() const { return ascending_; }
  void clear();

 protected:
  // A new row of the refill, in document order.
  std::vector<std::u16string>& append(int id);
  // Ends a refill: the current sort order is applied again.
  void filled();

 private:
  void apply_sort();

  const grid::LargeGridColumn* columns_;
  size_t count_;
  std::vector<int> number_columns_;
  size_t hidden_;
  std::vector<int> ids_;
  std::vector<std::vector<std::u16string>> cells_;  // by document row
  std::vector<int> order_;                          // view row -> document row
  int sort_column_ = 0;
  bool ascending_ = true;
};

}  // namespace rows
