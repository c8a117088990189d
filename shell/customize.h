// The tool bars the user arranges: the settings document "Customize"
// (Customize/toolbar*, at most 4, each with command* of cmd_id (-1 a
// separator), cmd_index and has_text), and the editing of it behind the
// customise dialog.
//
// A bar keeps its buttons in display order and the document is written with
// cmd_index 0, 1, 2, ... in that order. Buttons of commands this version
// does not know are neither shown nor built, but keep their place and are
// written back as they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

class xml;

namespace customize {

constexpr int kMaxBars = 4;
constexpr int kSeparator = -1;

struct Button {
  int id = kSeparator;
  bool has_text = false;
  bool operator==(const Button&) const = default;
};
struct Toolbar {
  std::vector<Button> buttons;
  bool operator==(const Toolbar&) const = default;
};
struct Layout {
  std::vector<Toolbar> bars;
  bool operator==(const Layout&) const = default;
};

// The layout of a list of ids in which -1 is a separator and 0 starts the
// next bar (two 0 in a row end it; at most 4 bars); no button shows text.
Layout layout_from_ids(const std::vector<int>& ids);
// The program's default layout.
Layout default_layout();

// The document's bars, each sorted by cmd_index (as numbers; ties keep the
// document's order). Commands without a readable cmd_id are dropped.
Layout layout_from_document(xml& doc);
// A new "Customize" document of the layout.
void layout_to_document(const Layout& layout, xml& doc);
// From the settings value "Customize"; the default layout when it is
// missing or unreadable.
Layout load();
// Writes the settings value; 0, or 1 with g_last_error.
[[nodiscard]] int save(const Layout& layout);

// One row of a list in the dialog.
struct Row {
  int id = kSeparator;
  size_t position = 0;  // the button's place on its bar (rows of the current list)
};

// Which buttons of the dialog can be used.
struct ButtonStates {
  bool add = false, remove = false, up = false, down = false, text_mode = false;
  bool delete_bar = false, new_bar = false;
  bool operator==(const ButtonStates&) const = default;
};

// The document the dialog edits, with the commands the main window knows
// (known) and those it offers for the bars (offered: the commands with an
// image, in the main window's order).
class Editor {
 public:
  Editor(Layout layout, std::function<bool(int)> known, std::vector<int> offered);

  const Layout& layout() const { return layout_; }
  int bar_count() const { return static_cast<int>(layout_.bars.size()); }

  // The current list of a bar: its separators and known commands in order.
  std::vector<Row> current_rows(int bar) const;
  // The available list: the offered commands not on the bar, then the separator.
  std::vector<int> available_rows(int bar) const;

  // ">>": appends the available row's command; the new row's index, or -1.
  int add(int bar, int available_row);
  // "<<": removes the row's button; false for no such row.
  bool remove(int bar, int row);
  // "Up"/"Down": swaps the row's button with the shown row above or below;
  // the moved row's new index, or -1.
  int move_up(int bar, int row);
  int move_down(int bar, int row);
  // The row's text mode (false for a separator or no such row).
  bool has_text(int bar, int row) const;
  void set_has_text(int bar, int row, bool has_text);
  // "New": appends an empty bar and returns its index (-1 at 4 bars).
  int new_bar();
  // "Delete": removes a bar other than the first.
  bool delete_bar(int bar);
  // "Default": the default layout.
  void reset();

  ButtonStates buttons(int bar, int available_row, int current_row) const;

 private:
  Button* button_of_row(int bar, int row);
  const Button* button_of_row(int bar, int row) const;
  bool valid_bar(int bar) const { return bar >= 0 && bar < bar_count(); }

  Layout layout_;
  std::function<bool(int)> known_;
  std::vector<int> offered_;
};

}  // namespace customize
