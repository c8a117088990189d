// The table arithmetic of the story editor without the editor: a table as
// rows of cells (column span, row span, inner HTML), the editing commands
// (rows, columns, combine, split) worked out on it, and the steps that do the
// same to the page's table. The editor reads the table into this model, runs
// the command and applies the steps in order, so that every cell the command
// does not touch keeps its markup and attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace story {

// A new cell's content: one paragraph holding a non-breaking space.
inline constexpr std::u16string_view kNewCellHtml = u"<DIV>&nbsp;</DIV>";

struct TableCell {
  int col_span = 1;
  int row_span = 1;
  std::u16string html;
  bool operator==(const TableCell&) const = default;
};
using TableRow = std::vector<TableCell>;

// One change to the page's table; indices are those at the time of the step.
struct TableStep {
  enum class Kind : uint8_t {
    kInsertRow,    // row: new empty row at that index
    kDeleteRow,    // row
    kInsertCell,   // row, cell: a new cell holding html
    kDeleteCell,   // row, cell
    kSetSpan,      // row, cell, value: the column span
    kSetHtml,      // row, cell, html
    kRemoveTable,  // the table with everything in it
  };
  Kind kind;
  int row = 0;
  int cell = 0;
  int value = 0;
  std::u16string html;
  bool operator==(const TableStep&) const = default;
};

class TableModel {
 public:
  explicit TableModel(std::vector<TableRow> rows) : rows_(std::move(rows)) {}

  const std::vector<TableRow>& rows() const { return rows_; }
  // The table was removed (its last row or column went).
  bool removed() const { return removed_; }
  const std::vector<TableStep>& steps() const { return steps_; }

  // The first row's column spans added up.
  int column_count() const;
  // The column where the row's cell starts: the spans of the cells before it.
  int column_of(int row, int cell) const;
  // The cell starting at the column; with covering, else the cell the column
  // lies in (or the row's last). -1 for none.
  int cell_at_column(int row, int column, bool covering) const;

  // Spans per starting column, row by row (0 where a cell from the left
  // covers it); none for a table with a row span, a row of another width,
  // or no rows or columns.
  struct Grid {
    int rows = 0, columns = 0;
    std::vector<int> spans;
  };
  std::optional<Grid> build_grid() const;

  // The editing commands. False (and the table as it was) where the command
  // cannot apply.
  bool insert_row(int index, int cells = -1);  // -1: the column count
  bool insert_column(int column);
  bool delete_row(int index);
  bool delete_column(int column);
  bool split(int row, int cell);
  bool combine_with_next(int row, int cell);

 private:
  int insert_cell(int row, int index);
  int insert_cell_at_column(int row, int column);
  bool delete_column_cell(int row, int column);
  void set_span(int row, int cell, int span);
  void remove_table();
  void drop_covered_columns();

  std::vector<TableRow> rows_;
  std::vector<TableStep> steps_;
  bool removed_ = false;
};

// The text between an outer tag and its end (any case), blanks trimmed; the
// trimmed text when it is not so wrapped.
std::u16string strip_outer_tag(std::u16string_view text, std::u16string_view tag);
// The text without the affix at its end (or start), ignoring case, when it
// stands there.
std::u16string strip_affix(std::u16string_view text, std::u16string_view affix, bool at_end);

}  // namespace story
