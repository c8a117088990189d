/*
 * Defines the main menu and two popup menus as trees of MenuNode, the command lists that go with
 * them, and the lookups from a submenu's key to the text id of its label. A key is either a fixed
 * word such as "?File" or a "?" with a text id, made by key(); top_level_text_id() and
 * submenu_text_id() turn both forms back into ids. The menus and command lists are built on first
 * call and shared by reference afterwards. split_command_text() and is_available() serve single
 * commands.
 */
#include "shell/main_menu.h"

#include <algorithm>
#include <string>

#include "texts/command_ids.h"

namespace mainmenu {

namespace {

MenuNode item(int id) { return MenuNode{id, {}, {}}; }
MenuNode sep() { return MenuNode{}; }
// A submenu has id 0 and is known by its key; the children are moved in, so whole subtrees are not
// copied at this step.
MenuNode sub(std::u16string key, std::vector<MenuNode> children) {
  return MenuNode{0, std::move(key), std::move(children)};
}
// The key of a submenu labelled with a text: "?" and the text id.
std::u16string key(int text_id) {
  // number_key() reverses this: text id 57 gives "?57" and comes back as 57.
  std::u16string out = u"?";
  for (const char c : std::to_string(text_id)) out += static_cast<char16_t>(c);
  return out;
}

// "?" followed by a positive number: that number, else 0.
int number_key(std::u16string_view key) {
  // A lone "?" is no number, and neither is a key with anything but digits after the mark: "?12a"
  // gives 0 and not 12.
  if (key.size() < 2 || key[0] != u'?') return 0;
  long value = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    // The limit is tested before the multiplication: a value of at most 100000000 grows to at most
    // 1000000009, which fits a 32-bit long and int.
    if (key[i] < u'0' || key[i] > u'9' || value > 100000000) return 0;
    value = value * 10 + (key[i] - u'0');
  }
  return static_cast<int>(value);
}

}  // namespace

const std::vector<MenuNode>& main_menu() {
  // Built once, on the first call, and kept to the end of the program, so callers may hold the
  // reference. Neither "?Recent", which has no children, nor "?Window", which holds only
  // kWindowPlaceholder, lists real entries in this table.
  static const std::vector<MenuNode> menu = {
      sub(u"?File", {item(cmd::kNewDatabase), item(cmd::kOpenDatabase), item(cmd::kDeleteDatabase), sep(),
                     item(cmd::kAuthors), item(cmd::kStatistics), item(cmd::kFindDuplicates), item(cmd::kCheckDatabase),
                     sep(), item(cmd::kMergeDatabases), item(cmd::kImport), item(cmd::kExport),
                     item(cmd::kGenerateHtml), sep(), sub(u"?Recent", {}), sep(), item(cmd::kExit)}),
      sub(u"?Edit",
          {item(cmd::kNewPerson), item(cmd::kEditPerson), item(cmd::kDeletePerson), sep(), item(cmd::kCopy), sep(),
           item(cmd::kEditSettlement), sep(), item(cmd::kFind), item(cmd::kAdvancedFind), item(cmd::kBookmarks)}),
      sub(u"?Tools", {item(cmd::kViewPerson), sep(), item(cmd::kAncestors), item(cmd::kAncestorsAndTheirFamilies),
                      item(cmd::kAncestorsAndTheirGenera), item(cmd::kDescendants), item(cmd::kGenus), sep(),
                      item(cmd::kRelationship), sep(), item(cmd::kMergePersons)}),
      sub(key(txt::kReportsMenu), {item(cmd::kPersonSheet), item(cmd::kFamilyGroupSheet)}),
      sub(u"?View",
          {sub(u"?Toolbars", {item(cmd::kToolbar0), item(cmd::kToolbar1), item(cmd::kToolbar2), item(cmd::kToolbar3),
                              sep(), item(cmd::kCustomizeToolbars)}),
           sub(u"?Colors", {item(cmd::kThemeLunaBlue), item(cmd::kThemeLunaSilver), item(cmd::kThemeStudio2005)})}),
      sub(u"?Options", {item(cmd::kChangeLanguage), item(cmd::kShowClipboard), item(cmd::kSettings)}),
      sub(u"?Window", {item(kWindowPlaceholder)}),
      sub(u"?Help", {item(cmd::kHelpContents), item(cmd::kHelpSearch), sep(), item(cmd::kAbout)}),
  };
  return menu;
}

// What the persons list and the full chart offer for their current person.
std::vector<MenuNode> person_popup_items() {
  // Returned by value, so each popup gets a tree of its own that joined() can extend without
  // changing the other menu.
  return {
      item(cmd::kNewPerson),
      sub(key(txt::kNewFamilyMemberMenu), {item(cmd::kNewParents), item(cmd::kNewFather), item(cmd::kNewMother),
                                           item(cmd::kNewSpouse), item(cmd::kNewDaughter), item(cmd::kNewSon)}),
      item(cmd::kEditPerson),
      item(cmd::kViewPerson),
      item(cmd::kDeletePerson),
      sep(),
      item(cmd::kCopy),
      sep(),
      sub(key(txt::kDiagramsMenu),
          {item(cmd::kAncestors), item(cmd::kAncestorsAndTheirFamilies), item(cmd::kDescendants)}),
      item(cmd::kRelationship),
      sub(key(txt::kSelectGenusMenu), {item(cmd::kGenus), item(cmd::kAncestorsAndTheirGenera)}),
  };
}

std::vector<MenuNode> joined(std::vector<MenuNode> head, std::vector<MenuNode> tail) {
  for (MenuNode& n : tail) head.push_back(std::move(n));
  return head;
}

// The shared person commands come first, then reports and search. A command added to
// person_popup_items() shows up both in this menu and in the full chart's.
const std::vector<MenuNode>& persons_popup_menu() {
  static const std::vector<MenuNode> menu =
      joined(person_popup_items(),
             {sep(), sub(key(txt::kReportsMenu), {item(cmd::kPersonSheet), item(cmd::kFamilyGroupSheet)}), sep(),
              item(cmd::kFind)});
  return menu;
}

const std::vector<MenuNode>& full_chart_popup_menu() {
  static const std::vector<MenuNode> menu = joined(
      person_popup_items(), {sep(), item(cmd::kRootsOfFamilies), sep(),
                             sub(key(txt::kReportsMenu), {item(cmd::kPersonSheet), item(cmd::kFamilyGroupSheet)}),
                             item(cmd::kPrintChart), sep(), item(cmd::kFind), sep(), item(cmd::kSettings)});
  return menu;
}

int top_level_text_id(std::u16string_view key) {
  // The table also holds keys that main_menu() does not use, such as "?Insert". The reports menu
  // in turn has no word here, and its numbered key is resolved by number_key() below.
  static const std::pair<const char16_t*, int> kKeys[] = {
      {u"?File", txt::kFileMenu},       {u"?View", txt::kViewMenu},       {u"?Help", txt::kHelpMenu},
      {u"?Actions", txt::kActionsMenu}, {u"?Options", txt::kOptionsMenu}, {u"?Edit", txt::kEditMenu},
      {u"?Window", txt::kWindowMenu},   {u"?Insert", txt::kInsertMenu},   {u"?Format", txt::kFormatMenu},
      {u"?Tools", txt::kToolsMenu},
  };
  for (const auto& [name, id] : kKeys) {
    if (key == name) return id;
  }
  return number_key(key);
}

// Serves the nested submenus. A top-level word such as "?File" is not known here and gives 0, just
// as "?Recent" gives 0 in top_level_text_id().
int submenu_text_id(std::u16string_view key) {
  if (key == u"?Colors") return txt::kColorThemesMenu;
  if (key == u"?Toolbars") return txt::kToolbarsMenu;
  if (key == u"?Recent") return txt::kRecentMenu;
  if (key == u"?Print") return txt::kPrintMenu;
  return number_key(key);
}

const std::vector<int>& frame_commands() {
  // These are the same commands that main_menu() offers, without kWindowPlaceholder, so a command
  // added to that menu has to be added here too to keep the two in step. Commands found only in
  // the popups, such as kNewSpouse and kPrintChart, are absent.
  static const std::vector<int> ids = {cmd::kNewDatabase,
                                       cmd::kOpenDatabase,
                                       cmd::kDeleteDatabase,
                                       cmd::kImport,
                                       cmd::kExport,
                                       cmd::kMergeDatabases,
                                       cmd::kFindDuplicates,
                                       cmd::kGenerateHtml,
                                       cmd::kExit,
                                       cmd::kNewPerson,
                                       cmd::kEditPerson,
                                       cmd::kDeletePerson,
                                       cmd::kCopy,
                                       cmd::kFind,
                                       cmd::kAdvancedFind,
                                       cmd::kBookmarks,
                                       cmd::kCheckDatabase,
                                       cmd::kEditSettlement,
                                       cmd::kStatistics,
                                       cmd::kAuthors,
                                       cmd::kViewPerson,
                                       cmd::kAncestors,
                                       cmd::kAncestorsAndTheirFamilies,
                                       cmd::kAncestorsAndTheirGenera,
                                       cmd::kDescendants,
                                       cmd::kRelationship,
                                       cmd::kGenus,
                                       cmd::kMergePersons,
                                       cmd::kPersonSheet,
                                       cmd::kFamilyGroupSheet,
                                       cmd::kToolbar0,
                                       cmd::kToolbar1,
                                       cmd::kToolbar2,
                                       cmd::kToolbar3,
                                       cmd::kCustomizeToolbars,
                                       cmd::kThemeLunaBlue,
                                       cmd::kThemeLunaSilver,
                                       cmd::kThemeStudio2005,
                                       cmd::kChangeLanguage,
                                       cmd::kShowClipboard,
                                       cmd::kSettings,
                                       cmd::kAbout,
                                       cmd::kHelpContents,
                                       cmd::kHelpSearch};
  return ids;
}

const std::vector<int>& default_toolbars() {
  // The literals -1 and 0 stand between and after the command ids, so code that walks the list has
  // to test for them before it treats an entry as a command. Position and repeats are part of the
  // data: the list must not be sorted or stripped of duplicates.
  static const std::vector<int> ids = {cmd::kNewDatabase,
                                       -1,
                                       cmd::kNewPerson,
                                       cmd::kEditPerson,
                                       -1,
                                       cmd::kViewPerson,
                                       cmd::kAncestors,
                                       cmd::kDescendants,
                                       cmd::kRelationship,
                                       cmd::kGenus,
                                       -1,
                                       cmd::kCopy,
                                       cmd::kShowClipboard,
                                       -1,
                                       cmd::kFind,
                                       cmd::kAdvancedFind,
                                       -1,
                                       cmd::kEditSettlement,
                                       -1,
                                       cmd::kStatistics,
                                       -1,
                                       cmd::kAuthors,
                                       0,
                                       cmd::kHelpContents,
                                       cmd::kHelpSearch,
                                       cmd::kAbout,
                                       0,
                                       0};
  return ids;
}

CommandTexts split_command_text(std::u16string_view text) {
  // For "Open\tCtrl+O\nOpens a database\nOpen database" the menu is "Open", the accelerator
  // "Ctrl+O", the prompt "Opens a database" and the tip "Open database". A text without an LF
  // leaves the prompt and the tip empty.
  CommandTexts out;
  const size_t lf = text.find(u'\n');
  std::u16string_view first = text.substr(0, lf);
  if (lf != std::u16string_view::npos) {
    std::u16string_view rest = text.substr(lf + 1);
    const size_t lf2 = rest.find(u'\n');
    out.prompt = rest.substr(0, lf2);
    if (lf2 != std::u16string_view::npos) {
      rest = rest.substr(lf2 + 1);
      // Cutting at a further LF drops a fourth line and anything after it.
      out.tip = rest.substr(0, rest.find(u'\n'));
    }
  }
  // The tab is searched for in the first line alone, so one in the prompt or the tip stays there
  // as text.
  const size_t tab = first.find(u'\t');
  out.menu = first.substr(0, tab);
  if (tab != std::u16string_view::npos) out.accelerator = first.substr(tab + 1);
  return out;
}

bool is_available(int command) {
  static const int kAvailable[] = {
      cmd::kNewDatabase,  cmd::kOpenDatabase,  cmd::kDeleteDatabase,  cmd::kExit,
      cmd::kAbout,        cmd::kThemeLunaBlue, cmd::kThemeLunaSilver, cmd::kThemeStudio2005,
      cmd::kToolbar0,     cmd::kToolbar1,      cmd::kToolbar2,        cmd::kToolbar3,
      cmd::kHelpContents, cmd::kHelpIndex,     cmd::kHelpSearch,      cmd::kCustomizeToolbars};
  // The ranges tested after this list run from kFirstRecent to kFirstRecent + 15 and from 20321 to
  // 20351. The 16 equals RecentFiles::kMaxEntries, so a longer recent-file list needs a wider
  // range here as well.
  if (std::find(std::begin(kAvailable), std::end(kAvailable), command) != std::end(kAvailable)) return true;
  // The recent-file entries and the Window menu's entries.
  return (command >= kFirstRecent && command < kFirstRecent + 16) || (command > 20320 && command <= 20351);
}

}  // namespace mainmenu
