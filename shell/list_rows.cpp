/*
 * Holds a list's text rows in document order and shows them through an index, order_, so that
 * sorting moves row numbers and not the rows. A derived class refills it with clear(), then
 * append() for each record, then filled(); until filled() runs, row_count() does not include the
 * new rows. Row arguments are view rows that pass through order_ to reach ids_ and cells_, which
 * run in parallel.
 */
#include "shell/list_rows.h"

#include <algorithm>
#include <numeric>

#include "shell/persons_table.h"
#include "store/strutil.h"

namespace rows {

namespace {

// A lasting object, so that cell() can return a reference even for positions out of range.
const std::u16string kEmpty;

// Empty cells first, then by value.
long long number_of(const std::u16string& s) {
  // The value -1 puts empty cells before 0; further down, "12a" gives 12 and "abc" gives 0.
  if (s.empty()) return -1;
  long long n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace

TextRows::TextRows(const grid::LargeGridColumn* columns, size_t count, std::vector<int> number_columns,
                   size_t hidden)
    : columns_(columns), count_(count), number_columns_(std::move(number_columns)), hidden_(hidden) {}

int TextRows::column_id(int column) const {
  return column >= 0 && static_cast<size_t>(column) < count_ ? columns_[column].id : 0;
}

int TextRows::column_index(int id) const {
  for (size_t i = 0; i < count_; ++i)
    if (columns_[i].id == id) return static_cast<int>(i);
  return -1;
}

int TextRows::id(int row) const { return row >= 0 && row < row_count() ? ids_[order_[row]] : 0; }

const std::u16string& TextRows::cell(int row, int column) const {
  if (row < 0 || row >= row_count() || column < 0 || static_cast<size_t>(column) >= count_ + hidden_) return kEmpty;
  return cells_[order_[row]][column];
}

void TextRows::set_cell(int row, int column, std::u16string text) {
  if (row < 0 || row >= row_count() || column < 0 || static_cast<size_t>(column) >= count_ + hidden_) return;
  cells_[order_[row]][column] = std::move(text);
}

int TextRows::find_row(int record_id) const {
  for (int row = 0; row < row_count(); ++row)
    if (ids_[order_[row]] == record_id) return row;
  return -1;
}

int TextRows::find_text(int column, const std::u16string& text) const {
  for (int row = 0; row < row_count(); ++row)
    if (cell(row, column) == text) return row;
  return -1;
}

void TextRows::clear() {
  ids_.clear();
  cells_.clear();
  order_.clear();
}

std::vector<std::u16string>& TextRows::append(int record_id) {
  ids_.push_back(record_id);
  cells_.emplace_back(count_ + hidden_);
  // The reference is good only until the next append(), which may move the rows in memory.
  return cells_.back();
}

void TextRows::filled() {
  order_.resize(ids_.size());
  std::iota(order_.begin(), order_.end(), 0);
  apply_sort();
}

void TextRows::sort(int id, bool ascending) {
  sort_column_ = id;
  ascending_ = ascending;
  // Starting from document order makes the order of equal rows independent of the previous sort;
  // an id that names no column leaves the rows in this order.
  std::iota(order_.begin(), order_.end(), 0);
  apply_sort();
}

void TextRows::apply_sort() {
  const int column = column_index(sort_column_);
  if (column < 0) return;
  const bool by_number = std::find(number_columns_.begin(), number_columns_.end(), sort_column_) !=
                         number_columns_.end();
  auto ordered = [this](auto key_of) {
    using Key = decltype(key_of(0));
    std::vector<Key> keys(ids_.size());
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = key_of(static_cast<int>(i));
    // Descending order swaps the operands instead of reversing the result, so equal rows stay in
    // document order both ways.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      return ascending_ ? keys[a] < keys[b] : keys[b] < keys[a];
    });
  };
  if (by_number) {
    ordered([&](int r) { return number_of(cells_[r][column]); });
  } else {
    // Texts without regard to case and accents, equal ones by their characters.
    ordered([&](int r) { return persons::text_sort_key(cells_[r][column]); });
  }
}

}  // namespace rows
