/*
 * Routes editing of a grid cell either to an in-place editor or to a value dialog, according to
 * the cell's kind. createEditor makes the choice; for a dialog kind the whole edit happens inside
 * that call, through OpenDialog. Dialog results and text typed in place are written back by store
 * as a cell plus its text, and both routes end in Complete, which announces the input later from
 * the event loop.
 */
#include "shell/ui/cell_delegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>

#include "shell/ui/qt_text.h"

namespace {

// Every dialog cancelled: the grids without the program's windows.
class NoDialogs : public CellDialogs {
 public:
  bool EditName(QWidget*, editing::NameParts*) override { return false; }
  bool EditNote(QWidget*, int, std::u16string*) override { return false; }
  bool EditDate(QWidget*, int, DateValue*) override { return false; }
  bool EditPlace(QWidget*, int, PlaceValue*) override { return false; }
  bool EditSourceRef(QWidget*, SourceRefValue*) override { return false; }
};

NoDialogs g_no_dialogs;
// Never null, so InstalledCellDialogs can always dereference it.
CellDialogs* g_dialogs = &g_no_dialogs;

cells::GridCell cell_of(const QModelIndex& index) { return index.data(kCellRole).value<cells::GridCell>(); }

// The cell goes in before its text, so whatever reacts to the text write can already read the new
// cell.
void store(QAbstractItemModel* model, const QModelIndex& index, const cells::GridCell& cell) {
  model->setData(index, QVariant::fromValue(cell), kCellRole);
  model->setData(index, qtext::qs(cell.text), Qt::EditRole);
}

}  // namespace

void InstallCellDialogs(CellDialogs* dialogs) { g_dialogs = dialogs ? dialogs : &g_no_dialogs; }
CellDialogs& InstalledCellDialogs() { return *g_dialogs; }

CGridCellDelegate::CGridCellDelegate(CellDialogs& dialogs, QObject* parent)
    : QStyledItemDelegate(parent), dialogs_(dialogs) {}

bool CGridCellDelegate::OpenDialog(QWidget* parent, const QModelIndex& index) const {
  if (!index.isValid() || !index.data(kCellRole).isValid()) return false;
  cells::GridCell cell = cell_of(index);
  auto* model = const_cast<QAbstractItemModel*>(index.model());
  bool ok = false;
  switch (cell.kind) {
    case cells::CellKind::kSubordinate: {
      // Without its place, a part has nothing to open.
      const QModelIndex master = cell.links[0] >= 0 ? index.sibling(index.row(), cell.links[0]) : QModelIndex();
      // The master must not be subordinate itself, which limits the recursion to one step even if
      // two cells link to each other. A part with links[0] = 2 opens the dialog of column 2 in its
      // own row, and completion is then announced for that column.
      return master.isValid() && cell_of(master).kind != cells::CellKind::kSubordinate && OpenDialog(parent, master);
    }
    case cells::CellKind::kName: {
      editing::NameParts parts = cell.name;
      ok = dialogs_.EditName(parent, &parts);
      if (ok) cells::set_name(cell, parts);
      break;
    }
    case cells::CellKind::kNote: {
      std::u16string note = cell.note;
      ok = dialogs_.EditNote(parent, cell.text_id, &note);
      if (ok) cells::set_note(cell, note);
      break;
    }
    case cells::CellKind::kDate:
      ok = dialogs_.EditDate(parent, cell.text_id, &cell.date);
      break;
    case cells::CellKind::kPlace:
    case cells::CellKind::kPlaceSuperior:
      ok = dialogs_.EditPlace(parent, cell.text_id, &cell.place);
      break;
    case cells::CellKind::kSourceRef:
      ok = dialogs_.EditSourceRef(parent, &cell.source);
      break;
    default:
      return false;
  }
  // The dialogs worked on a local copy, so a cancel leaves the model untouched.
  if (!ok) return false;
  // Must precede store, which also writes cell.text under the edit role.
  cell.update_text();
  store(model, index, cell);
  if (cell.kind == cells::CellKind::kPlaceSuperior) {
    for (int part = 0; part < PlaceValue::kPartCount; ++part) {
      // Links are column numbers, negative for none: with links[0] = 3 and links[1] = -1, part 0
      // goes to column 3 of this row and part 1 is skipped.
      const QModelIndex linked = cell.links[part] >= 0 ? index.sibling(index.row(), cell.links[part]) : QModelIndex();
      if (!linked.isValid()) continue;
      cells::GridCell shown = cell_of(linked);
      // Only the shown text of the linked cell is replaced; its kind and links stay.
      shown.text = cells::part_text(cell, part);
      store(model, linked, shown);
    }
  }
  Complete(index);
  return true;
}

QWidget* CGridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  const QVariant data = index.data(kCellRole);
  if (!data.isValid()) return QStyledItemDelegate::createEditor(parent, option, index);
  const cells::GridCell cell = data.value<cells::GridCell>();
  switch (cell.kind) {
    case cells::CellKind::kText:
      return QStyledItemDelegate::createEditor(parent, option, index);
    case cells::CellKind::kCombo: {
      auto* box = new QComboBox(parent);
      box->setEditable(true);
      for (const auto& [id, text] : cell.items) box->addItem(qtext::qs(text), id);
      return box;
    }
    case cells::CellKind::kDate:
      // A date that is not editable gets neither editor nor dialog here; OpenDialog itself makes
      // no such check.
      if (!cell.editable) return nullptr;
      [[fallthrough]];
    default:
      // The dialog stands in for the editor; the view gets none.
      (void)OpenDialog(parent->window(), index);
      return nullptr;
  }
}

void CGridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // The box is editable, so a text missing from its items is shown as well.
    box->setCurrentText(index.data(Qt::DisplayRole).toString());
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void CGridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  QString text;
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // Only the text is taken back, not the item's id, so free input is accepted.
    text = box->currentText();
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    text = line->text();
  } else {
    QStyledItemDelegate::setModelData(editor, model, index);
    Complete(index);
    return;
  }
  if (index.data(kCellRole).isValid()) {
    cells::GridCell cell = cell_of(index);
    cell.text = qtext::us(text);
    store(model, index, cell);
  } else {
    model->setData(index, text, Qt::EditRole);
  }
  Complete(index);
}

void CGridCellDelegate::Complete(const QModelIndex& index) const {
  // Rows may move or vanish before the queued call runs; the persistent index follows them, and
  // turns invalid if its row is removed.
  const QPersistentModelIndex at(index);
  QMetaObject::invokeMethod(
      const_cast<CGridCellDelegate*>(this), [this, at] { emit inputComplete(at); }, Qt::QueuedConnection);
}
