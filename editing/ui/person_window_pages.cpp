// The person window's pages, in tab order: Names, Families, Jobs, Address,
// Bio facts, Events, Files, Note.
#include "editing/ui/pd_tab_dlg.h"
#include "editing/ui/person_event_pages_ui.h"
#include "editing/ui/person_files_pages_ui.h"
#include "editing/ui/person_pages_ui.h"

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
