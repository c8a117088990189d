/*
 * Connects the chart commands of the main window and of the person window to the windows that show
 * them. Ancestors, descendants and relationships open in a person tree window, while genera go to
 * the selected genera page of the main window. Both callers share the two functions in chartcmd
 * and differ in where the person id comes from. Registration only stores callbacks; the current
 * person is read when a command runs.
 */
#include "charts/ui/chart_commands.h"

#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/select2_person_dlg.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace chartcmd {

void OpenRelationship(family::Database& db, AppServices* services, QWidget* parent, int first_person) {
  CSelect2PersonDlg chooser(db, parent, qtext::plain(cmd::kRelationship), first_person);
  if (chooser.exec() != QDialog::Accepted) return;
  const int a = chooser.FirstPersonId(), b = chooser.SecondPersonId();
  // Both ids must be positive; the same person chosen twice is let through.
  if (a > 0 && b > 0) CChartPersonTreeDlg::Run(db, services, parent, cmd::kRelationship, a, b);
}

void ShowGenera(CMainFrame& frame, int person_id, int kind) {
  CChildView* view = frame.ChildView();
  auto* page = view ? qobject_cast<CSelChartDlg*>(view->widget(CSelChartDlg::kPageIndex)) : nullptr;
  // Does nothing when the page is not in the view or no person is given.
  if (!page || person_id <= 0) return;
  page->NewQuery(u"");
  page->SetSingleItem(person_id, kind);
  // Showing the page builds its chart.
  if (view->currentWidget() == page) {
    // Making the current page current again would not show it anew, so its chart is rebuilt here.
    // The query is set before either branch, so the chart is built from it.
    page->RebuildChart();
  } else {
    view->setCurrentWidget(page);
  }
}

}  // namespace chartcmd

void RegisterChartWindows(FrameParts& parts) {
  parts.add_page(CSelChartDlg::kPageIndex, [](CChildView* view) {
    auto* page = new CSelChartDlg(view->Db(), view);
    // The link is made only if the full chart page is already in the view when this page is
    // created.
    if (auto* full = qobject_cast<CFullChartDlg*>(view->widget(CFullChartDlg::kPageIndex))) page->FollowFullChart(full);
    return page;
  });
  for (const int kind : {cmd::kAncestors, cmd::kAncestorsAndTheirFamilies, cmd::kDescendants}) {
    parts.add_command(kind, [kind](CMainFrame& frame) {
      const int person = frame.CommandState().current_person;
      if (person > 0) CChartPersonTreeDlg::Run(frame.Db(), &frame, &frame, kind, person);
    });
  }
  parts.add_command(cmd::kRelationship, [](CMainFrame& frame) {
    // No check of the person here: the id only presets the chooser, which asks for both.
    chartcmd::OpenRelationship(frame.Db(), &frame, &frame, frame.CommandState().current_person);
  });
  for (const int kind : {cmd::kGenus, cmd::kAncestorsAndTheirGenera}) {
    parts.add_command(
        kind, [kind](CMainFrame& frame) { chartcmd::ShowGenera(frame, frame.CommandState().current_person, kind); });
  }
  // The person window's chart commands, for its own person. Its genera go to
  // the main window's page, which comes to the front.
  CPersonDataDlg::SetChartViewer(
      [](family::Database& db, CMainFrame* frame, QWidget* parent, int command, int person_id) {
        if (command == cmd::kGenus || command == cmd::kAncestorsAndTheirGenera) {
          // The genera page belongs to the main window, so without a frame there is nowhere to
          // show it; the other commands go on without one.
          if (!frame) return;
          chartcmd::ShowGenera(*frame, person_id, command);
          frame->raise();
          frame->activateWindow();
        } else if (command == cmd::kRelationship) {
          chartcmd::OpenRelationship(db, frame, parent, person_id);
        } else {
          CChartPersonTreeDlg::Run(db, frame, parent, command, person_id);
        }
      });
}
