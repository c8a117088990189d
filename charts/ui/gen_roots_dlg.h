// The "Roots of families" window: the root person of every genus of the
// full chart, by name, with his life years and places. The full chart
// empties and fills it around each rebuild; the focused root stays.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>

#include "charts/roots_of_families.h"

class QTableView;

namespace family {
class Database;
}

class CRootsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CRootsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  chart::RootsList& List() { return list_; }
  // The rows changed (or the language): the view reads them again.
  void Reset();
  void Relabel() { emit headerDataChanged(Qt::Horizontal, 0, 2); }

 private:
  chart::RootsList list_;
};

class CGenRootsDlg : public QDialog {
  Q_OBJECT
 public:
  // show_person: a clicked root is shown on the main window's page.
  CGenRootsDlg(family::Database& db, QWidget* parent, std::function<void(int person_id)> show_person);
  ~CGenRootsDlg() override;

  // Remembers the focused root and empties the list (before a rebuild).
  void ForgetRows();
  // Fills the list from the laid-out chart (after a rebuild) and focuses the
  // remembered root again, with up to 8 rows below it in view.
  void FillRoots();
  void Relocalise();

  const chart::RootsList& List() const;
  QTableView* Table() const { return table_; }

 protected:
  // Escape and the close box: the window keeps its place for the next time.
  void done(int result) override;
  void changeEvent(QEvent* event) override;

 private:
  void Focus();
  family::Database& db_;
  CRootsModel* model_;
  QTableView* table_;
  std::function<void(int)> show_person_;
};
