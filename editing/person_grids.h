// The rules of the person window's grids that need no window: when a
// finished cell edit is applied at once, the widths of optional columns,
// what may be pasted into a relation or events grid, and the captions of an
// event's files in the events grid's menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/xml.h"

namespace editing {

enum class GridKind {
  kBirthDeath,
  kEventList,  // jobs, residences, illnesses
  kParents,    // fathers, mothers
  kChildren,
  kSpouses,
  kNames,
  kAttributes,
};

enum class AfterEdit {
  kNothing,
  kApply,         // the person window runs its cycle
  kApplyIfNamed,  // the Names page applies when the person has a name and a sex
};

// After an in-place edit of a cell of the column (its header text id) in
// the row; row_empty: every cell of the row is empty now.
AfterEdit after_edit(GridKind grid, int column, int row, bool row_empty);

// The buttons beside a list grid; row: the focused row, -1 for none.
struct GridButtons {
  bool add = true, remove = false, edit = false, copy = false, up = false, down = false;
  bool operator==(const GridButtons&) const = default;
};
GridButtons grid_buttons(int row, int rows);

// The event a birth or death row opens in the event window: the row's key,
// or, for one typed since the last commit (key below 1), the working copy's
// event of that type owned by the person. 0 when there is none.
int life_event_id(xml& working, int key, const char* tag, int person);

// A grid column: its table width, current width (0 hidden) and maximum.
struct GridColumn {
  int id = 0;
  int table_width = 0;
  int width = 0;
  int max_width = 0;
};
// Shows or hides the column: shown, it takes its table width and at most
// five times that; hidden, its table width goes to the heir (the second
// column unless told). False when it was already so (or is not there).
bool show_column(std::vector<GridColumn>& columns, int id, bool show, size_t heir = 1);
bool is_column_shown(const std::vector<GridColumn>& columns, int id);

// A person may be pasted (or dropped) into a relation grid: the payload
// names somebody other than the window's person, not yet listed there
// (a partner may be married twice).
bool can_paste_person(const std::vector<uint8_t>& payload, int window_person, bool spouse_grid,
                      const std::vector<int>& row_ids);
// An event may be pasted into the events grid: a known id not yet listed.
bool can_paste_event(const std::vector<uint8_t>& payload, const std::vector<int>& row_ids);

struct FileMenuItem {
  int command = 0;
  std::u16string caption;
  std::string rname;
};
constexpr int kFirstFileCommand = 30001;
constexpr int kMaxFileItems = 40;
// The caption of a file: "title (file)" with the title cut after 40 and the
// file after 60 characters (" ..." added when longer than 44 and 64), or the
// file alone cut after 100 (when longer than 104).
std::u16string file_caption(const std::u16string& title, const std::u16string& file);
// The documents, then the sources with a file, of the event copy in the
// working person: at most 40, numbered from 30001.
std::vector<FileMenuItem> event_file_items(xml& working, int event);

}  // namespace editing
