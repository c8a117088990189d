// The database check's dialog (a progress bar, Start and Cancel) and the
// error list window that shows what a check found, or what a person
// window's check found, and jumps to the field of each problem.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "editing/database_check.h"
#include "model/person_validation.h"

class CMainFrame;
class QProgressBar;
class QPushButton;
class QTableWidget;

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

class CErrorListDlg : public QDialog {
  Q_OBJECT
 public:
  // Shows the field of a problem: the person (0 in mode 1), the page text
  // id, the control and the row.
  using Jump = std::function<void(int person, int page, int control, int row)>;

  // Mode 2: the check's errors document (not owned), emptied on close.
  CErrorListDlg(xml* errors, Jump jump, QWidget* parent = nullptr);
  // Mode 1: a person window's problems; the caption names the person.
  CErrorListDlg(const PersonProblems& problems, QString person_name, Jump jump, QWidget* parent = nullptr);

  int Mode() const { return errors_ ? 2 : 1; }
  // Mode 1 only: the problems of a further check.
  void Refresh(const PersonProblems& problems);
  void Relocalise();
  void JumpToError(int row);

  int RowCount() const;
  QString CellText(int row, int column) const;
  QTableWidget* Grid() const { return grid_; }

 public slots:
  void reject() override;

 protected:
  // Row heights follow the message column's width.
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Build();
  void Fill();

  xml* errors_ = nullptr;
  std::vector<PersonProblem> problems_;
  QString person_name_;
  Jump jump_;
  QTableWidget* grid_ = nullptr;
  QPushButton* jump_button_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The main frame's Check database command.
void RegisterCheckDatabaseCommand();

namespace checkcmd {
// Runs the check: refused while a person, settlement or story window is
// open (their edits are not counted yet); afterwards "No errors found." or
// the error list. The list jumps through the frame's person windows.
void OnCheckDatabase(CMainFrame& frame);
// The open result window (null when none).
CErrorListDlg* ResultWindow();
}  // namespace checkcmd
