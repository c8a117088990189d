/*
 * Decides from a state snapshot whether a command is enabled and checked, and which text labels
 * it. The rule handles the id ranges for recent files, tool bars and a fixed block first, then the
 * single commands in a switch. Commands without a rule of their own are enabled. The outer
 * function applies that rule and then lets the availability callback switch the command off, never
 * on; the check mark and label stay as the rule set them.
 */
#include "shell/command_enabling.h"

#include "shell/main_menu.h"
#include "texts/command_ids.h"

namespace commands {

namespace {

CommandUi on(bool enabled, int id, bool checked = false) { return {enabled, checked, id}; }

bool chart_page(int page) { return page == kFullChartPage || page == kGeneraPage; }
// Relies on the page numbers being consecutive from the persons list to the genera page.
bool person_page(int page) { return page >= kPersonsPage && page <= kGeneraPage; }

}  // namespace

CommandUi command_rule(int id, const CommandState& s) {
  const bool db = s.database_open;
  // Only the persons list and the two charts have a current person.
  const bool person = db && person_page(s.page) && s.current_person > 0;
  // Stricter than person: commands that add relatives also need the person's node in the index,
  // since the parent flags describe that node.
  const bool node = person && s.current_node >= 0;
  // Delete person and the sheets: not for an alias box of a chart.
  const bool deletable = person && !(chart_page(s.page) && s.alias_box);

  if (id >= mainmenu::kFirstRecent && id < mainmenu::kFirstRecent + 16) {
    return on(id - mainmenu::kFirstRecent < s.recent_count, id);
  }
  if (id >= mainmenu::kFirstToolbar && id < mainmenu::kFirstToolbar + mainmenu::kMaxToolbars) {
    const int bar = id - mainmenu::kFirstToolbar;
    // The count is tested before the shift, so a bit left over for a bar that no longer exists is
    // ignored. With three bars and visible_toolbars 5 (binary 101), bars 0 and 2 are checked and
    // bar 1 is not.
    return on(bar < s.toolbar_count, id, bar < s.toolbar_count && (s.visible_toolbars >> bar) & 1u);
  }
  if (id >= 20320 && id <= 20399) return on(true, id);

  switch (id) {
    // Export and publishing name the selected genera on their page; the
    // settlements, files and to-do pages have nothing to export.
    case cmd::kExport:
      // The page comparison relies on the persons, chart and genera pages having the lowest
      // numbers.
      return on(db && s.page <= kGeneraPage, s.page == kGeneraPage ? cmd::kExportSelectedGenera : cmd::kExport);
    case cmd::kGenerateHtml:
      return on(db && s.page <= kGeneraPage,
                s.page == kGeneraPage ? cmd::kGenerateHtmlSelectedGenera : cmd::kGenerateHtml);
    case cmd::kDeleteDatabase:
    case cmd::kSaveChartAsHtml:
    case cmd::kMergeDatabases:
    case cmd::kAuthors:
    case cmd::kStatistics:
    case cmd::kNewPerson:
      return on(db, id);
    case cmd::kFindDuplicates:
      return on(false, id);
    case cmd::kEditPerson:
    case cmd::kViewPerson:
    case cmd::kCopy:
    case cmd::kAncestors:
    case cmd::kAncestorsAndTheirFamilies:
    case cmd::kDescendants:
    case cmd::kRelationship:
    case cmd::kGenus:
    case cmd::kAncestorsAndTheirGenera:
    case cmd::kMergePersons:
      return on(person, id);
    case cmd::kDeletePerson:
      return on(deletable, id);
    case cmd::kEditSettlement:
      return on(db && s.page == kSettlementsPage && s.focused_row, id);
    case cmd::kFind:
      // The three tool windows depend on the page alone, so they stay enabled without an open
      // database.
      return on(person_page(s.page), id, s.find_open);
    case cmd::kAdvancedFind:
      return on(person_page(s.page), id, s.advanced_find_open);
    case cmd::kBookmarks:
      return on(person_page(s.page), id, s.bookmarks_open);
    case cmd::kNewParents:
      // Needs both parents to be absent. When one is known, only the command for the missing one
      // remains enabled.
      return on(node && !s.node_has_father && !s.node_has_mother, id);
    case cmd::kNewFather:
      return on(node && !s.node_has_father, id);
    case cmd::kNewMother:
      return on(node && !s.node_has_mother, id);
    case cmd::kNewSpouse:
    case cmd::kNewDaughter:
    case cmd::kNewSon:
      return on(node, id);
    case cmd::kPrintChart:
      return on(chart_page(s.page) || s.chart_dialog_open, id);
    case cmd::kPersonSheet:
    case cmd::kFamilyGroupSheet:
      // A person selected in the chart dialog takes precedence over the page, whose alias box then
      // does not matter. With the dialog open but nobody selected, the page's own rule applies.
      return on(s.chart_dialog_open && s.chart_dialog_person > 0 ? db : deletable, id);
    case cmd::kShowClipboard:
      return on(s.clipboard_has_data, id);
    case cmd::kThemeLunaBlue:
    case cmd::kThemeLunaSilver:
    case cmd::kThemeStudio2005:
      // The theme number is the distance from kThemeLunaBlue, so 0 checks that command; the theme
      // ids must keep the order of the theme numbers.
      return on(true, id, s.theme == id - cmd::kThemeLunaBlue);
    default:
      // The database commands, Exit, the options, the help and the rest.
      return on(true, id);
  }
}

CommandUi command_ui(int id, const CommandState& s) {
  CommandUi ui = command_rule(id, s);
  if (s.available && !s.available(id)) ui.enabled = false;
  return ui;
}

}  // namespace commands
