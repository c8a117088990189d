// The persons list: the first page of the main window, one row per person.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <vector>

#include "shell/persons_table.h"
#include "shell/ui/large_grid.h"

class CommandRegistry;
namespace family {
class Database;
}

// The rows of the persons list for a QTableView: cells on demand from
// persons::PersonsTable, sorted by the table.
class PersonsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit PersonsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // Every person of the document; the sort order stays.
  void Fill(xml& doc);
  // The rows of a table filled elsewhere (with this model's sort order),
  // which gets the old rows.
  void Take(persons::PersonsTable& filled);
  void Clear();
  // The rows of the listed persons.
  void Update(const std::vector<int>& person_ids);

  persons::PersonsTable& table() { return table_; }
  void SetSortColumnColor(QColor colour) { sort_colour_ = colour; }

 signals:
  // Before and after the rows move (sorting), so the view keeps its person.
  void rowsReordering();
  void rowsReordered();

 private:
  mutable persons::PersonsTable table_;
  QIcon male_;
  QIcon female_;
  QColor sort_colour_;
};

class CPersonsLargeGridWnd : public CQVNLargeGridWnd {
  Q_OBJECT
 public:
  // The persons of the database given.
  CPersonsLargeGridWnd(family::Database& db, CommandRegistry& commands, QWidget* parent = nullptr);

  void FillRows();
  // The rows of a table filled on another thread (see PersonsModel::Take).
  void TakeRows(persons::PersonsTable& filled);
  void UpdateRows(const std::vector<int>& person_ids);
  void Clear() override;
  // Writes the focused person as Family/settings/cur_person.
  void SaveState() override;
  // Focuses the person's row and shows it with a few rows below it.
  void SelectPerson(int person_id);
  int FindRowById(int id) const override;
  // The focused person's node in the person index, -1 when none.
  int CurrentPersonIndex() const;
  PersonsModel& Model() { return model_; }

 signals:
  void openPerson(int person_id);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Enter opens the focused person, as a double click does.
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supported) override;

 private:
  PersonsModel model_;
  family::Database& db_;
  CommandRegistry& commands_;
  int keep_person_ = 0;
};
