// The database check's dialog (a progress bar, Start and Cancel) and the
// main frame's command that shows what it found in the error list.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <vector>

#include "editing/database_check.h"
#include "editing/ui/error_list_dlg.h"

class CMainFrame;
struct FrameParts;
class QProgressBar;
class QPushButton;

namespace family {
class Database;
}

class CCheckDatabaseDlg : public QDialog {
  Q_OBJECT
 public:
  // The frame is the parent, and the check runs with it busy; without one
  // the check runs beside the event loop alone.
  CCheckDatabaseDlg(family::Database& db, xml& errors, CMainFrame* frame = nullptr);

  // Start: both phases, on a worker while this thread's event loop turns
  // (only Cancel takes input); the dialog ends accepted when both ran to
  // the end.
  void Start();
  bool Running() const { return running_; }
  const dbcheck::FileRepairs& Repairs() const { return repairs_; }
  int Position() const;

 public slots:
  // Cancel: while a phase runs it only asks it to stop.
  void reject() override;

 private:
  // Both phases, on the worker.
  dbcheck::Outcome Check();
  // Told on the worker: the new position goes to the bar on this thread.
  bool Progress(int position);
  void ShowPosition(int position);

  family::Database& db_;
  xml& errors_;
  CMainFrame* frame_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool running_ = false;
  std::atomic<bool> cancelled_{false};
  int posted_ = -1;  // the last position posted (the worker's)
  dbcheck::FileRepairs repairs_;
};

// The main frame's Check database command.
void RegisterCheckDatabaseCommand(FrameParts& parts);

namespace checkcmd {
// Runs the check: refused while a person, settlement or story window is
// open (their edits are not counted yet); afterwards "No errors found." or
// the error list. The list jumps through the frame's person windows.
void OnCheckDatabase(CMainFrame& frame);
// The list's jump: the person's window opened (or brought up) on the field
// of the problem.
void JumpToProblem(CMainFrame& frame, int person, int page, int control, int row);
// The open result window (null when none).
CErrorListDlg* ResultWindow();
}  // namespace checkcmd
