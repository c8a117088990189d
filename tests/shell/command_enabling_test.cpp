/*
 * Checks which menu commands are enabled, checked and renamed for a given state of the program. A
 * CommandState describes the open database, page, focused person and open dialogs; command_rule
 * turns it and a command id into a CommandUi. The table test runs the rule alone over small
 * variations of a few base states. The second test goes through command_ui, which also asks the
 * state's availability function and can switch a command off on that ground.
 */
#include "shell/command_enabling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main_menu.h"

namespace {

using commands::CommandState;
using commands::command_rule;
using commands::command_ui;

// A database open, the persons list showing a focused person whose node has
// both parents.
CommandState with_person(int page = commands::kPersonsPage) {
  // The base state most variations start from; each test then changes the one or two fields it is
  // about.
  CommandState s;
  s.page = page;
  s.database_open = true;
  s.current_person = 12;
  s.current_node = 3;
  s.node_has_father = true;
  s.node_has_mother = true;
  return s;
}

struct Case {
  const char* name;
  CommandState state;
  int command;
  bool enabled;
  bool checked;
  // The id of the text the command must show. It equals the command id except where the page
  // renames the command: 20226 shows 20246 on the genera page, and 20247 shows 20248.
  int text_id;
};

TEST(CommandEnabling, Table) {
  // The default state also serves the commands that must work with no database, such as 20201.
  CommandState none;  // nothing open at all
  CommandState db;
  db.database_open = true;
  CommandState genera = with_person(commands::kGeneraPage);
  // Has a database but no current person, so a refusal on this page can be tied to the page or to
  // the missing row.
  CommandState settlements = db;
  settlements.page = commands::kSettlementsPage;
  // Differs from settlements by the focused row alone, which is what editing a city, 20208, needs.
  CommandState focused_settlement = settlements;
  focused_settlement.focused_row = true;
  CommandState todo = db;
  todo.page = commands::kToDoPage;
  // An alias box on a chart stands in for a person shown elsewhere; deleting, 20207, and the
  // family sheet, 20244, must be off for it.
  CommandState alias = with_person(commands::kFullChartPage);
  alias.alias_box = true;
  CommandState alias_on_list = with_person();
  alias_on_list.alias_box = true;  // only a chart box is an alias
  CommandState orphan = with_person();
  // With neither parent, 20231 may add both at once. With just a mother, as in fatherless, 20231
  // is off, 20232 for the father is on and 20233 for the mother is off.
  orphan.node_has_father = orphan.node_has_mother = false;
  CommandState fatherless = with_person();
  fatherless.node_has_father = false;
  CommandState no_node = with_person();
  // The value -1 means no node. The person is still current, yet 20236 must be off because a son
  // is added to a node.
  no_node.current_node = -1;
  // The files page has no current person, so the commands for charts and person sheets can be on
  // only through the dialog's own person, 40.
  CommandState dialog = db;
  dialog.page = commands::kFilesPage;
  dialog.chart_dialog_open = true;
  dialog.chart_dialog_person = 40;
  CommandState empty_dialog = dialog;
  // Person 0 means the open dialog shows nobody, and the family sheet must then be off.
  empty_dialog.chart_dialog_person = 0;
  CommandState find = with_person();
  // An open find window puts a check mark on 20215 but not on the advanced search, 20216.
  find.find_open = true;
  CommandState bars = none;
  // Two tool bars, the first of them visible: 27680 is on and checked, 27681 on and unchecked, and
  // 27682 is off because there is no third bar.
  bars.toolbar_count = 2;
  bars.visible_toolbars = 1;
  CommandState silver = none;
  // Theme 1 belongs to 27014, so that command is checked and its neighbour 27013 is not, though
  // both stay enabled.
  silver.theme = 1;
  CommandState recent = none;
  // Two recent entries make 57617, the second, available and 57618, the third, not.
  recent.recent_count = 2;
  CommandState clipboard = none;
  clipboard.clipboard_has_data = true;

  const Case cases[] = {
      {"new database always", none, 20201, true, false, 20201},
      {"open database always", none, 20202, true, false, 20202},
      {"delete database needs a database", none, 20203, false, false, 20203},
      {"delete database with one", db, 20203, true, false, 20203},
      {"import always", none, 20204, true, false, 20204},
      {"export needs a database", none, 20226, false, false, 20226},
      {"export on the list", db, 20226, true, false, 20226},
      {"export on the genera page names the genera", genera, 20226, true, false, 20246},
      {"export off on the settlements page", settlements, 20226, false, false, 20226},
      {"export off on the to-do page", todo, 20226, false, false, 20226},
      {"publish on the genera page", genera, 20247, true, false, 20248},
      {"publish off on the to-do page", todo, 20247, false, false, 20247},
      {"chart to html needs a database", none, 20249, false, false, 20249},
      {"merge databases with a database", db, 20250, true, false, 20250},
      {"find duplicates never", with_person(), 20251, false, false, 20251},
      {"authors with a database", db, 20224, true, false, 20224},
      {"statistics without one", none, 20225, false, false, 20225},
      {"check database always", none, 20237, true, false, 20237},
      {"new person with a database", db, 20205, true, false, 20205},
      {"new person without", none, 20205, false, false, 20205},
      {"edit person needs a person", db, 20206, false, false, 20206},
      {"edit person", with_person(), 20206, true, false, 20206},
      {"view person on a chart", with_person(commands::kFullChartPage), 20211, true, false, 20211},
      {"no current person on the settlements page",
       [] {
         // The state still carries person 12, but the settlements page does not count as having a
         // current person, so editing must be off.
         CommandState s = with_person(commands::kSettlementsPage);
         return s;
       }(),
       20206, false, false, 20206},
      {"delete person on the list", with_person(), 20207, true, false, 20207},
      {"delete person not for an alias box", alias, 20207, false, false, 20207},
      {"alias mark means nothing on the list", alias_on_list, 20207, true, false, 20207},
      {"copy person", with_person(), 20209, true, false, 20209},
      {"edit city needs the settlements page", db, 20208, false, false, 20208},
      {"edit city needs a focused row", settlements, 20208, false, false, 20208},
      {"edit city", focused_settlement, 20208, true, false, 20208},
      {"find on the list", db, 20215, true, false, 20215},
      {"find checked while open", find, 20215, true, true, 20215},
      {"advanced find not checked by find", find, 20216, true, false, 20216},
      {"find off on the settlements page", settlements, 20215, false, false, 20215},
      {"bookmarks off on the files page", dialog, 20240, false, false, 20240},
      {"roots always", none, 28534, true, false, 28534},
      {"ancestors", with_person(), 20212, true, false, 20212},
      {"relationship needs a person", db, 20214, false, false, 20214},
      {"genus", genera, 20228, true, false, 20228},
      {"merge persons", with_person(), 20239, true, false, 20239},
      {"new parents need no parents", with_person(), 20231, false, false, 20231},
      {"new parents", orphan, 20231, true, false, 20231},
      {"new parents with a mother only", fatherless, 20231, false, false, 20231},
      {"new father", fatherless, 20232, true, false, 20232},
      {"new mother with a mother", fatherless, 20233, false, false, 20233},
      {"new spouse", with_person(), 20234, true, false, 20234},
      {"new son needs a node", no_node, 20236, false, false, 20236},
      {"print chart on the list", with_person(), 20229, false, false, 20229},
      {"print chart on a chart", with_person(commands::kGeneraPage), 20229, true, false, 20229},
      {"print chart with a chart dialog", dialog, 20229, true, false, 20229},
      {"person sheet on the list", with_person(), 20243, true, false, 20243},
      {"person sheet from a chart dialog", dialog, 20243, true, false, 20243},
      {"family sheet with an empty chart dialog", empty_dialog, 20244, false, false, 20244},
      {"family sheet not for an alias", alias, 20244, false, false, 20244},
      {"clipboard viewer needs data", none, 20210, false, false, 20210},
      {"clipboard viewer", clipboard, 20210, true, false, 20210},
      {"language always", none, 27016, true, false, 27016},
      {"settings always", none, 27017, true, false, 27017},
      {"customize always", none, 27018, true, false, 27018},
      {"first tool bar shown", bars, 27680, true, true, 27680},
      {"second tool bar hidden", bars, 27681, true, false, 27681},
      {"third tool bar missing", bars, 27682, false, false, 27682},
      {"theme radio", silver, 27014, true, true, 27014},
      {"other theme unchecked", silver, 27013, true, false, 27013},
      {"help contents", none, 57667, true, false, 57667},
      {"help search", none, 27019, true, false, 27019},
      {"about", none, 57664, true, false, 57664},
      {"exit", none, 57665, true, false, 57665},
      {"second recent entry", recent, 57617, true, false, 57617},
      {"third recent entry missing", recent, 57618, false, false, 57618},
      {"window list", none, 20335, true, false, 20335},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all wrong rows, each by its
  // name.
  for (const Case& c : cases) {
    const commands::CommandUi ui = command_rule(c.command, c.state);
    EXPECT_EQ(ui.enabled, c.enabled) << c.name;
    EXPECT_EQ(ui.checked, c.checked) << c.name;
    EXPECT_EQ(ui.text_id, c.text_id) << c.name;
  }
}

TEST(CommandEnabling, UnavailableCommandsStayDisabled) {
  CommandState s = with_person();
  // Takes away one command that the rule allows in this state; 20211 shows that the others are not
  // affected.
  s.available = [](int id) { return id != 20206; };
  EXPECT_FALSE(command_ui(20206, s).enabled);
  EXPECT_TRUE(command_ui(20211, s).enabled);
  // The rule's check mark and text stay: only the enabling goes.
  s.page = commands::kGeneraPage;
  // With all commands unavailable, the genera page must still give 20226 its other text, 20246.
  s.available = [](int) { return false; };
  EXPECT_EQ(command_ui(20226, s).text_id, 20246);

  // Everything in the menus either works now or shows disabled; the
  // program's own availability list is what the frame starts from.
  CommandState open = with_person();
  open.available = mainmenu::is_available;
  // Checks one direction: a command the program does not offer must be off. One that it offers may
  // still be off because its rule refuses this state.
  for (int id : mainmenu::frame_commands()) {
    if (!mainmenu::is_available(id)) {
      EXPECT_FALSE(command_ui(id, open).enabled) << id;
    }
  }
  // Two fixed points beside the loop: the rule itself refuses 20251 even with a person and a
  // database, and 20201 must be both offered and enabled.
  EXPECT_FALSE(command_ui(20251, open).enabled);
  EXPECT_TRUE(command_ui(20201, open).enabled);
}

}  // namespace
