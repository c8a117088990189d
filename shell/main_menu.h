// The main window's menu (its structure, placeholders and command ids), the
// commands whose texts the frame fills, the default tool-bar layout, and
// which commands are available in this version of the program.
#pragma once

#include <string>
#include <vector>

#include "texts/command_ids.h"

namespace mainmenu {

// One menu entry: a command (id > 0), a separator (id 0, no children) or a
// submenu (key text such as "?File", or "?" and a text id, with children).
struct MenuNode {
  int command = 0;
  std::u16string key;
  std::vector<MenuNode> children;
  bool is_separator() const { return command == 0 && key.empty(); }
};

// The menu bar's top-level menus in order.
const std::vector<MenuNode>& main_menu();
// The persons list's right-click menu.
const std::vector<MenuNode>& persons_popup_menu();
// The full chart's right-click menu.
const std::vector<MenuNode>& full_chart_popup_menu();

// The text id of a top-level menu key ("?File" txt::kFileMenu ... , "?" and a positive
// number that number); 0 for any other text.
int top_level_text_id(std::u16string_view key);
// The text id of a submenu key ("?Colors" txt::kColorThemesMenu, "?Toolbars" txt::kToolbarsMenu,
// "?Recent" txt::kRecentMenu, "?Print" txt::kPrintMenu, "?" and a positive number); 0 otherwise.
int submenu_text_id(std::u16string_view key);

// The commands whose texts the frame fills at creation and after a language
// change, in order.
const std::vector<int>& frame_commands();

// The default tool-bar layout: command ids, -1 a separator, 0 the start of
// the next bar.
const std::vector<int>& default_toolbars();

// The parts of a command's text: menu text (before TAB), accelerator (after
// TAB), status-bar prompt (second line) and tool tip (third line).
struct CommandTexts {
  std::u16string menu;
  std::u16string accelerator;
  std::u16string prompt;
  std::u16string tip;
};
CommandTexts split_command_text(std::u16string_view text);

// Commands the program can carry out now; the others are shown disabled.
bool is_available(int command);

// Command ranges: the tool bars' show/hide commands, and the recent-file
// entries and the Window menu's entries (these two have no texts of their own).
constexpr int kFirstToolbar = cmd::kToolbar0;
constexpr int kMaxToolbars = 4;
constexpr int kFirstRecent = 57616;
constexpr int kWindowPlaceholder = 20320;

}  // namespace mainmenu
