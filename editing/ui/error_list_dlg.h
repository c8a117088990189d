// The error list window: the problems a database check found (mode 2), or
// those of one person window's check (mode 1); Jump to error, or a double
// click on a row, shows the field of the problem.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "model/person_validation.h"

class QPushButton;
class QTableWidget;
class xml;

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
  // Mode 1: the person's name in the caption.
  void SetPersonName(const QString& name);
  void Relocalise();
  void JumpToError(int row);

  int RowCount() const;
  QString CellText(int row, int column) const;
  QTableWidget* Grid() const { return grid_; }
  QPushButton* JumpButton() const { return jump_button_; }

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
