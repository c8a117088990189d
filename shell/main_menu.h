// The main window's menu (its structure, placeholders and command ids), the
// commands whose texts the frame fills, the default tool-bar layout, and
// which commands are available in this version of the program.
#pragma once

#include <string>
#include <vector>

namespace mainmenu {

// One menu entry: a command (id > 0), a separator (id 0, no children) or a
// submenu (key text such as "?File" or "?20242", with children).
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

// The text id of a top-level menu key ("?File" 27002 ... , "?" and a positive
// number that number); 0 for any other text.
int top_level_text_id(std::u16string_view key);
// The text id of a submenu key ("?Colors" 27009, "?Toolbars" 27010,
// "?Recent" 20217, "?Print" 20227, "?" and a positive number); 0 otherwise.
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

// Command ids used by the frame.
constexpr int kNewDatabase = 20201;
constexpr int kOpenDatabase = 20202;
constexpr int kDeleteDatabase = 20203;
constexpr int kCustomize = 27018;
constexpr int kHelpContents = 57667;
constexpr int kHelpIndex = 57666;
constexpr int kHelpSearch = 27019;
constexpr int kFind = 20215;
constexpr int kAdvancedFind = 20216;
constexpr int kBookmarks = 20240;
constexpr int kRootsOfFamilies = 28534;
constexpr int kExit = 57665;
constexpr int kAbout = 57664;
constexpr int kThemeBlue = 27013;
constexpr int kThemeSilver = 27014;
constexpr int kThemeStudio = 27015;
constexpr int kFirstToolbar = 27680;
constexpr int kMaxToolbars = 4;
constexpr int kFirstRecent = 57616;
constexpr int kEditPerson = 20206;
constexpr int kWindowPlaceholder = 20320;

}  // namespace mainmenu
