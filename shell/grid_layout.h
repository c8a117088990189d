// Column layouts of the big lists: which columns a list has, in what order
// and width the user keeps them, and by which column it is sorted. A layout
// lives in one settings value per list (a "Settings" document of "col"
// records with "id", "width" (0 = hidden) and, on the sort column, "sort").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class xml;

namespace grid {

// One column of a list.
struct LargeGridColumn {
  int id;                  // header text id; names the column in layouts and code
  uint8_t shown_by_default;
  int default_width;
  int min_width;           // -1: fixed at the default width
  int hideable;            // 0: may not be hidden
};

struct ColumnState {
  int id = 0;
  int width = 0;  // 0: hidden
};

struct GridLayout {
  std::vector<ColumnState> columns;  // left to right
  int sort_column = 0;               // column id of the sort, 0 for none
  bool ascending = true;
};

// The layout from a "Settings" document (cursor 0): unknown and repeated
// column ids dropped, columns the document lacks merged in at their table
// place, fixed columns at their default width, the last "sort" winning.
GridLayout layout_from_document(const LargeGridColumn* table, size_t count, xml& doc);
// The table's own layout.
GridLayout default_layout(const LargeGridColumn* table, size_t count);
// Writes the layout into the document as a fresh "Settings" document.
void layout_to_document(const GridLayout& layout, xml& doc);

// Reads and writes the named settings value; a missing or damaged value
// gives the default layout.
GridLayout load_layout(const LargeGridColumn* table, size_t count, const char16_t* settings_name);
int save_layout(const GridLayout& layout, const char16_t* settings_name);

// The table entry of a column id, or null.
const LargeGridColumn* find_column(const LargeGridColumn* table, size_t count, int id);

}  // namespace grid
