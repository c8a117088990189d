// The database check's dialog (a progress bar, Start and Cancel) and the
// main frame's command that shows what it found in the error list.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "editing/database_check.h"
#include "editing/ui/error_list_dlg.h"

class CMainFrame;
class QProgressBar;
class QPushButton;

namespace family {
class Database;
}

class CCheckDatabaseDlg : public QDialog {
  Q_OBJECT
 public:
  CCheckDatabaseDlg(family::Database& db, xml& errors, QWidget* parent = nullptr);

  // Start: both phases; the dialog ends accepted when both ran to the end.
  void Start();
  bool Running() const { return running_; }
  const dbcheck::FileRepairs& Repairs() const { return repairs_; }
  int Position() const;

 public slots:
  // Cancel: while a phase runs it only asks it to stop.
  void reject() override;

 private:
  bool Progress(int position);

  family::Database& db_;
  xml& errors_;
  QProgressBar* bar_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool running_ = false;
  bool cancelled_ = false;
  qint64 last_turn_ = 0;
  dbcheck::FileRepairs repairs_;
};

// The main frame's Check database command.
void RegisterCheckDatabaseCommand();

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
