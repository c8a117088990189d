// When each command of the main window is enabled, checked and how it is
// labelled: one function of a snapshot of the application's state, so the
// whole table is tested without windows.
#pragma once

#include <functional>

namespace commands {

// Pages of the main window's tab container.
constexpr int kPersonsPage = 0;
constexpr int kFullChartPage = 1;
constexpr int kGeneraPage = 2;
constexpr int kSettlementsPage = 3;
constexpr int kFilesPage = 4;
constexpr int kToDoPage = 5;

struct CommandState {
  int page = kPersonsPage;
  bool database_open = false;
  // The active page's current person (0: none) and his node in the person
  // index (-1: none) with its parents' presence and the alias mark.
  int current_person = 0;
  int current_node = -1;
  bool node_has_father = false;
  bool node_has_mother = false;
  bool alias_box = false;
  // The settlements page has a focused row.
  bool focused_row = false;
  // A chart dialog is open, and the person selected in it (0: none).
  bool chart_dialog_open = false;
  int chart_dialog_person = 0;
  // The clipboard offers the person, story-tree or event format or files.
  bool clipboard_has_data = false;
  // The single-instance tool windows that are open.
  bool find_open = false;
  bool advanced_find_open = false;
  bool bookmarks_open = false;
  // Tool bars: how many exist, and which are visible (bit n: bar n).
  int toolbar_count = 0;
  unsigned visible_toolbars = 0;
  int theme = -1;
  int recent_count = 0;
  // Whether the program can carry the command out (its window exists); null
  // means every command can.
  std::function<bool(int)> available;
};

struct CommandUi {
  bool enabled = false;
  bool checked = false;
  // The text id the command is labelled with (its own id unless swapped).
  int text_id = 0;
  bool operator==(const CommandUi&) const = default;
};

// The rule of the command alone, as if its window existed.
CommandUi command_rule(int id, const CommandState& state);
// The rule, disabled when the command is not available.
CommandUi command_ui(int id, const CommandState& state);

}  // namespace commands
