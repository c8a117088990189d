#include "shell/command_enabling.h"

#include "shell/main_menu.h"

namespace commands {

namespace {

CommandUi on(bool enabled, int id, bool checked = false) { return {enabled, checked, id}; }

bool chart_page(int page) { return page == kFullChartPage || page == kGeneraPage; }
bool person_page(int page) { return page >= kPersonsPage && page <= kGeneraPage; }

}  // namespace

CommandUi command_rule(int id, const CommandState& s) {
  const bool db = s.database_open;
  // Only the persons list and the two charts have a current person.
  const bool person = db && person_page(s.page) && s.current_person > 0;
  const bool node = person && s.current_node >= 0;
  // Delete person and the sheets: not for an alias box of a chart.
  const bool deletable = person && !(chart_page(s.page) && s.alias_box);

  if (id >= mainmenu::kFirstRecent && id < mainmenu::kFirstRecent + 16) {
    return on(id - mainmenu::kFirstRecent < s.recent_count, id);
  }
  if (id >= mainmenu::kFirstToolbar && id < mainmenu::kFirstToolbar + mainmenu::kMaxToolbars) {
    const int bar = id - mainmenu::kFirstToolbar;
    return on(bar < s.toolbar_count, id, bar < s.toolbar_count && (s.visible_toolbars >> bar) & 1u);
  }
  if (id >= 20320 && id <= 20399) return on(true, id);

  switch (id) {
    // Export and publishing name the selected genera on their page; the
    // settlements, files and to-do pages have nothing to export.
    case 20226:
      return on(db && s.page <= kGeneraPage, s.page == kGeneraPage ? 20246 : 20226);
    case 20247:
      return on(db && s.page <= kGeneraPage, s.page == kGeneraPage ? 20248 : 20247);
    case 20249:
    case 20250:
    case 20224:
    case 20225:
    case 20205:
      return on(db, id);
    case 20251:
      return on(false, id);
    case 20206:
    case 20211:
    case 20209:
    case 20212:
    case 20238:
    case 20213:
    case 20214:
    case 20228:
    case 20245:
    case 20239:
      return on(person, id);
    case 20207:
      return on(deletable, id);
    case 20208:
      return on(db && s.page == kSettlementsPage && s.focused_row, id);
    case 20215:
      return on(person_page(s.page), id, s.find_open);
    case 20216:
      return on(person_page(s.page), id, s.advanced_find_open);
    case 20240:
      return on(person_page(s.page), id, s.bookmarks_open);
    case 20231:
      return on(node && !s.node_has_father && !s.node_has_mother, id);
    case 20232:
      return on(node && !s.node_has_father, id);
    case 20233:
      return on(node && !s.node_has_mother, id);
    case 20234:
    case 20235:
    case 20236:
      return on(node, id);
    case 20229:
      return on(chart_page(s.page) || s.chart_dialog_open, id);
    case 20243:
    case 20244:
      return on(s.chart_dialog_open && s.chart_dialog_person > 0 ? db : deletable, id);
    case 20210:
      return on(s.clipboard_has_data, id);
    case mainmenu::kThemeBlue:
    case mainmenu::kThemeSilver:
    case mainmenu::kThemeStudio:
      return on(true, id, s.theme == id - mainmenu::kThemeBlue);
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
