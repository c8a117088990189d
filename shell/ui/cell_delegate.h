// The grids' own cells in Qt: a GridCell rides in a model role, and one
// delegate opens the value's dialog instead of an in-place editor. The
// dialogs come through an interface, so that the grids do not depend on the
// windows that edit values, and tests can answer in their place.
#pragma once

#include <QMetaType>
#include <QStyledItemDelegate>
#include <string>

#include "shell/grid_cells.h"

Q_DECLARE_METATYPE(cells::GridCell)

// The cell of an index, as a QVariant holding a cells::GridCell.
inline constexpr int kCellRole = Qt::UserRole + 3;

// The value dialogs; each returns true after OK changed the value.
class CellDialogs {
 public:
  virtual ~CellDialogs() = default;
  virtual bool EditName(QWidget* parent, editing::NameParts* name) = 0;
  virtual bool EditNote(QWidget* parent, int caption_text_id, std::u16string* note) = 0;
  virtual bool EditDate(QWidget* parent, int kind_text_id, DateValue* value) = 0;
  virtual bool EditPlace(QWidget* parent, int kind_text_id, PlaceValue* value) = 0;
  virtual bool EditSourceRef(QWidget* parent, SourceRefValue* value) = 0;
};

// The program's dialogs, installed at start-up; until then every dialog
// counts as cancelled.
void InstallCellDialogs(CellDialogs* dialogs);
CellDialogs& InstalledCellDialogs();

class CGridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  CGridCellDelegate(CellDialogs& dialogs, QObject* parent = nullptr);

  // The cell's button: opens the dialog of its value (a part of a place
  // opens the place's). True after OK; the model then holds the new cell.
  bool OpenDialog(QWidget* parent, const QModelIndex& index) const;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 signals:
  // Input into the cell is complete: a dialog's OK or a finished in-place
  // edit. Delivered queued, after the dialog or editor is gone.
  void inputComplete(const QModelIndex& index) const;

 private:
  void Complete(const QModelIndex& index) const;
  CellDialogs& dialogs_;
};
