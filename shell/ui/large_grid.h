// The base of the big lists: a QTableView over a model keyed by record id,
// with a column layout the user keeps (order, widths, hidden columns, sort)
// in one settings value per list, and the header's menu to show, hide, sort
// and fit columns.
#pragma once

#include <QTableView>
#include <QString>
#include <vector>

#include "shell/grid_layout.h"

// Roles every list model answers: the row's record id (any column) and, in
// headerData, the column id.
inline constexpr int kRowIdRole = Qt::UserRole + 1;
inline constexpr int kColumnIdRole = Qt::UserRole + 2;

class CQVNLargeGridWnd : public QTableView {
  Q_OBJECT
 public:
  explicit CQVNLargeGridWnd(QWidget* parent = nullptr);
  ~CQVNLargeGridWnd() override;

  // The column table (constant data of the list) and the settings name.
  void SetColumns(const grid::LargeGridColumn* table, size_t count, const QString& settings_name);
  // Reads the layout and applies it to the header; call once the model is set.
  virtual void LoadColumnLayout();
  // Writes the layout to the settings value.
  void SaveColumnLayout();
  grid::GridLayout CurrentLayout() const;

  virtual void OnDatabaseOpened() {}
  virtual void SaveState() {}
  virtual void Clear() {}
  virtual void HideColumn(int column);
  virtual void ShowColumn(int column);
  // The logical column of an id, -1 when none.
  int FindColumnById(int id) const;
  // The record id of the focused row, 0 when none.
  int GetFocusedRowId() const;
  // The row of a record id, -1 when none.
  virtual int FindRowById(int id) const;
  // Takes the header texts of the language in use; columns at their default
  // width widen to fit them.
  void RelabelHeaders();

 protected:
  void ShowHeaderMenu(const QPoint& pos);
  // The width that shows a column's whole header.
  int HeaderWidth(int id) const;
  // The list's columns with their widths scaled from the program's
  // reference font to the font in use.
  std::vector<grid::LargeGridColumn> scaled_;
  const grid::LargeGridColumn* table_ = nullptr;
  size_t count_ = 0;
  QString settings_name_;
  bool layout_loaded_ = false;
};
