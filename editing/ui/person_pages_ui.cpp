// The pages of the person window, in tab order.
#include "editing/ui/pd_tab_dlg.h"

std::vector<CPDTabDlg*> CreatePersonPages(PersonPageOwner& /*owner*/, QWidget* /*parent*/) { return {}; }
