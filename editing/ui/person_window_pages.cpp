// The person window's pages, in tab order: Names, Families, Jobs, Address,
// Bio facts, Events, Files, Note.
#include "editing/ui/pd_tab_dlg.h"
#include "editing/ui/person_event_pages_ui.h"
#include "editing/ui/person_files_pages_ui.h"
#include "editing/ui/person_grid_wnd.h"
#include "editing/ui/person_pages_ui.h"

// The Events page is built ahead of its place as the sixth tab, because the Jobs, Address and Bio
// facts pages are given the edit callback that calls it. SetPages comes last, since it is handed
// the finished list.
std::vector<CPDTabDlg*> CreatePersonPages(PersonPageOwner& owner, QWidget* parent) {
  auto* names = new CPDNamesDlg(owner, parent);
  auto* families = new CPDFamiliesDlg(owner, parent);
  auto* events = new CPDStoryDlg(owner, parent);
  const auto edit = [events](int id) { return events->EditEvent(id); };
  std::vector<CPDTabDlg*> pages = {names,
                                   families,
                                   MakeJobsPage(owner, edit, parent),
                                   MakeAddressPage(owner, edit, parent),
                                   MakeBioFactsPage(owner, edit, parent),
                                   events,
                                   new CPDFilesDlg(owner, parent),
                                   new CPDNoteDlg(owner, parent)};
  events->SetPages({names, families}, pages);
  return pages;
}

// False means this page has no control with that id. For a grid, ProblemRow turns the id and sort
// into a row first; a row out of range, such as -1, or 3 in a grid of three rows, leaves the
// focused cell alone, yet the grid still takes the focus.
bool CPDTabDlg::FocusControl(int control_id, int sort) {
  // The controls that problems point at carry their dialog ids as names.
  auto* control = findChild<QWidget*>(QString::number(control_id));
  if (!control) return false;
  if (auto* grid = qobject_cast<CQVNSimpleGridWnd*>(control)) {
    const int row = ProblemRow(control_id, sort);
    if (row >= 0 && row < grid->RowCount()) grid->FocusCell(row, grid->Model().ColumnId(0));
  }
  control->setFocus(Qt::OtherFocusReason);
  return true;
}
