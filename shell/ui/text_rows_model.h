// The model of the record lists over rows::TextRows: texts on demand, number
// columns aligned, sorting by the rows' keys with the focused record kept.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <memory>

#include "shell/list_rows.h"

class TextRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TextRowsModel(rows::TextRows& rows, std::vector<int> number_columns, Qt::Alignment number_alignment,
                QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // The icon of a row's first column.
  std::function<QIcon(int row)> icon;
  // The drag payload of a row (null: none); rows drag when it is set.
  std::function<QMimeData*(int row)> drag_data;

  // Refills through the function, keeping nothing of the old rows.
  void Reset(const std::function<void()>& fill);
  // One cell changed.
  void CellChanged(int row, int column);

 signals:
  void rowsReordering();
  void rowsReordered();

 private:
  rows::TextRows& rows_;
  std::vector<int> number_columns_;
  Qt::Alignment number_alignment_;
};

#include "shell/ui/large_grid.h"

// A record list over TextRows: the layout of its columns, sorting from the
// header with the focused record kept, and the focus found again after a
// refill by the text of the first column.
class CRecordListWnd : public CQVNLargeGridWnd {
  Q_OBJECT
 public:
  CRecordListWnd(std::unique_ptr<rows::TextRows> rows, const grid::LargeGridColumn* columns, size_t count,
                 const QString& settings_name,
                 std::vector<int> number_columns, Qt::Alignment number_alignment, QWidget* parent);

  int FindRowById(int id) const override;
  void Clear() override;
  TextRowsModel& Model() { return model_; }

 protected:
  // Refills the rows through fill under the wait cursor and focuses the
  // record that had the focus, found by its first column's text.
  void Refill(const std::function<void()>& fill);
  // The view row of a viewport point; -1 on empty space.
  int RowAt(const QPoint& pos) const;

  std::unique_ptr<rows::TextRows> owned_rows_;
  rows::TextRows& rows_;
  TextRowsModel model_;

 private:
  int keep_id_ = 0;
};
