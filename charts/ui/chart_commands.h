// The main window's chart commands and the genera page, registered at
// start-up: the ancestors, descendants and relationship charts of the
// current person in their window, and his genus (or his ancestors' genera)
// on the chart of selected genera; the person window's same commands for
// its own person.
#pragma once

class AppServices;
class CMainFrame;
struct FrameParts;
class QWidget;
namespace family {
class Database;
}

void RegisterChartWindows(FrameParts& parts);

namespace chartcmd {

// Asks for two persons (the first preset) and shows how they are related.
void OpenRelationship(family::Database& db, AppServices* services, QWidget* parent, int first_person);
// Shows the person's genus (kind: Genus, or Ancestors and their genera) on
// the chart of selected genera, as an untitled query of that one item.
void ShowGenera(CMainFrame& frame, int person_id, int kind);

}  // namespace chartcmd
