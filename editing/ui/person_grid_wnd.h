// The grids of the person window's pages: a table view over the rows of a
// page's core model. Each cell is a GridCell made from the row when asked,
// and written back into the row when its dialog ends with OK, so the view
// keeps no copy of its own. The grids tell their page when an entry is to be
// added, and the person window when a finished edit is to be applied.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QTableView>
#include <functional>
#include <vector>

#include "editing/person_grids.h"
#include "editing/ui/pd_tab_dlg.h"
#include "shell/ui/cell_delegate.h"

class CPDTabDlg;
class QDropEvent;
class QMenu;
class QMimeData;

// A drag over or a drop on a grid: taken as a copy when takes, else refused;
// returns takes.
bool AcceptCopy(QDropEvent* event, bool takes);
// Ctrl+C and Ctrl+V go to the grid as keys rather than to the window's
// shortcuts (a grid that copies and pastes data of its own); true when the
// event is such a key, accepted.
bool TakeCopyPasteKeys(QEvent* event);

// A page grid's rows as a table: one column per header text id.
class PageGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit PageGridModel(std::vector<int> column_ids, QObject* parent = nullptr);

  int ColumnId(int column) const;
  int ColumnOf(int id) const;

  virtual int Rows() const = 0;
  virtual cells::GridCell Cell(int row, int id) const = 0;
  virtual void SetCell(int /*row*/, int /*id*/, const cells::GridCell& /*cell*/) {}
  virtual QIcon Icon(int /*row*/, int /*id*/) const { return {}; }
  virtual void SwapRows(int a, int b) = 0;
  virtual void EraseRow(int row) = 0;
  // The columns whose cells open their dialogs (or lists).
  void SetEditable(std::vector<int> ids) { editable_ = std::move(ids); }
  // Cells drawn in bold.
  void SetBold(std::function<bool(int row, int id)> bold) { bold_ = std::move(bold); }

  // The rows changed behind the model's back (a refill, a store, a new
  // row): the view reads them again.
  void Reload();
  // Every cell's text again: dates in the current display, texts in the
  // current language.
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<int> ids_;
  std::vector<int> editable_;
  std::function<bool(int row, int id)> bold_;
};

// The rows of a vector of the core model (or its one row), with functions
// that make a row's cell and write one back.
template <class Row>
class RowsGridModel : public PageGridModel {
 public:
  using Get = std::function<cells::GridCell(const Row&, int id)>;
  using Set = std::function<void(Row&, int id, const cells::GridCell&)>;
  using IconOf = std::function<QIcon(const Row&, int id)>;

  RowsGridModel(std::vector<Row>& rows, std::vector<int> ids, Get get, Set set, QObject* parent = nullptr)
      : PageGridModel(std::move(ids), parent), rows_(&rows), get_(std::move(get)), set_(std::move(set)) {}
  RowsGridModel(Row& row, std::vector<int> ids, Get get, Set set, QObject* parent = nullptr)
      : PageGridModel(std::move(ids), parent), one_(&row), get_(std::move(get)), set_(std::move(set)) {}

  void SetIcons(IconOf icon) { icon_ = std::move(icon); }
  // Shows other rows (the caller reloads).
  void Bind(std::vector<Row>& rows) { rows_ = &rows; }
  Row& At(int row) { return one_ ? *one_ : (*rows_)[static_cast<size_t>(row)]; }
  const Row& At(int row) const { return one_ ? *one_ : (*rows_)[static_cast<size_t>(row)]; }

  int Rows() const override { return one_ ? 1 : static_cast<int>(rows_->size()); }
  cells::GridCell Cell(int row, int id) const override { return get_(At(row), id); }
  void SetCell(int row, int id, const cells::GridCell& cell) override {
    if (set_) set_(At(row), id, cell);
  }
  QIcon Icon(int row, int id) const override { return icon_ ? icon_(At(row), id) : QIcon(); }
  void SwapRows(int a, int b) override {
    if (one_) return;
    std::swap((*rows_)[static_cast<size_t>(a)], (*rows_)[static_cast<size_t>(b)]);
    emit dataChanged(index(std::min(a, b), 0), index(std::max(a, b), columnCount() - 1));
  }
  void EraseRow(int row) override {
    beginResetModel();
    if (one_) {
      *one_ = Row();
    } else {
      rows_->erase(rows_->begin() + row);
    }
    endResetModel();
  }

 private:
  std::vector<Row>* rows_ = nullptr;
  Row* one_ = nullptr;
  Get get_;
  Set set_;
  IconOf icon_;
};

// The grid base: a column table of header text ids and relative widths
// that share the grid's width, a right-click menu of commands, and the row
// operations the pages need.
class CQVNSimpleGridWnd : public QTableView {
  Q_OBJECT
 public:
  explicit CQVNSimpleGridWnd(QWidget* parent = nullptr);

  // The model and its column table (header text id, relative width).
  void InitColumns(PageGridModel* model, const std::vector<std::pair<int, int>>& table);
  PageGridModel& Model() const { return *model_; }
  // widths: every column takes its table width; else the headers take
  // their texts again (a language change).
  void ApplyColumns(bool widths);
  int FindColumn(int id) const;
  int FocusedRow() const;
  int RowCount() const { return model_ ? model_->Rows() : 0; }
  void FocusCell(int row, int column_id);
  bool MoveFocusedRow(bool up);
  // row -1: the focused row (true also when none has the focus).
  bool IsRowEmpty(int row) const;
  bool RemoveRowIfEmpty(int row);
  // The row the focus has just left goes when it is empty, once the view
  // has finished moving its focus; the focus stays on its cell.
  void RemoveLeftRowIfEmpty(const QModelIndex& current, const QModelIndex& previous);
  // A cell is being edited in place.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

  // The right-click menu's items (row -1: opened below the rows) and what
  // a chosen one does; false when not handled.
  virtual void BuildContextMenu(QMenu& /*menu*/, int /*row*/) {}
  virtual bool OnContextMenuCommand(int /*command*/, int /*row*/) { return false; }
  // Opens the menu at the point of the viewport.
  void ShowContextMenu(const QPoint& pos);
  // The height shows this many rows.
  void SetShownRows(int rows) { shown_rows_ = rows; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The focused row or the rows changed: buttons follow.
  void rowsChanged();

 protected:
  // Adds a command item with its text's plain label, its icon and id.
  QAction* AddItem(QMenu& menu, int command, bool enabled, bool with_icon = true);
  void resizeEvent(QResizeEvent* event) override;
  void FitColumns();

  std::vector<editing::GridColumn> columns_;
  PageGridModel* model_ = nullptr;
  int shown_rows_ = 4;
};

// A page grid: a double click below the rows and Add ask the page for a new
// entry; Remove asks first unless the row is empty; optional columns; the
// decision whether a finished cell edit is applied at once.
class CNewOnDblClickGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CNewOnDblClickGridWnd(CPDTabDlg& page, editing::GridKind kind, QWidget* parent = nullptr);

  editing::GridKind Kind() const { return kind_; }
  CPDTabDlg& Page() { return page_; }
  CGridCellDelegate& Delegate() { return *delegate_; }

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

  // Shows or hides an optional column (its header text id). from_user: the
  // menu asked; the column is scrolled into view.
  void ShowColumn(int id, bool show, bool from_user);
  bool IsColumnShown(int id) const;
  // Starts editing the focused cell (or the row's first editable one).
  void EditFocusedCell();

  // After a cell's dialog ended with OK, or a list choice.
  virtual void OnInplaceEditComplete(int column_id, int row);
  // The Names page's rule after the main name was edited.
  virtual void ApplyIfNamed() {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The check item of an optional column: "'<header>' column".
  void AddColumnItem(QMenu& menu, int command, int column_id);
  // Asks before a row goes (unless it is empty and empty rows go without a
  // question); true when it went.
  bool RemoveFocusedRow(int question, bool even_empty = false);
  // Ctrl+C and Ctrl+V run the grid's Copy and Paste.
  void keyPressEvent(QKeyEvent* event) override;
  // Replaces the delegate (a grid with a list cell).
  void SetDelegate(CGridCellDelegate* delegate);

 private:
  CPDTabDlg& page_;
  editing::GridKind kind_;
  CGridCellDelegate* delegate_ = nullptr;
};

// The one-row grid of the birth or the death: Add only while it is empty,
// Edit full record opens the event.
class CQuickEventGridWnd : public CNewOnDblClickGridWnd {
  Q_OBJECT
 public:
  // tag: "BIRT" or "DEAT"; key: the event id the row shows (-1 none).
  CQuickEventGridWnd(CPDTabDlg& page, const char* tag, std::function<int()> key, QWidget* parent = nullptr);
  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;
  // The event Edit full record opens; 0 when there is none yet.
  int EventId();

 private:
  const char* tag_;
  std::function<int()> key_;
};

// The names grid: the main name in bold, Copy and drag copy the person.
class CNameGridWnd : public CNewOnDblClickGridWnd, public PersonClipboardTarget {
  Q_OBJECT
 public:
  CNameGridWnd(CPDTabDlg& page, std::function<bool()> copy_enabled, std::function<void()> apply_if_named,
               QWidget* parent = nullptr);
  void BuildContextMenu(QMenu& menu, int row) override;
  void ApplyIfNamed() override { apply_if_named_(); }
  bool OnContextMenuCommand(int command, int row) override;
  // The window's person as clipboard data; null for none yet.
  QMimeData* CopyPerson() const;
  int CopiedPerson() const override;

 protected:
  void startDrag(Qt::DropActions supported) override;
  // A name row left empty (an Add whose dialog was cancelled) goes when
  // the focus moves to another row.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  std::function<bool()> copy_enabled_;
  std::function<void()> apply_if_named_;
};

// The relation-type cell: a list of the parent or child types after an
// empty item, chosen, never typed.
class CGridCellTypeCombo : public CGridCellDelegate {
  Q_OBJECT
 public:
  using CGridCellDelegate::CGridCellDelegate;
  // The items' text ids for a relation kind: -1 (empty), then the types.
  static std::vector<int> Items(int kind);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

// What a relation grid asks of its page.
struct PersonGridRows {
  // The ids of the rows (persons; couples in the spouses grid).
  std::function<std::vector<int>()> ids;
  // The person of a row: the related person, the partner of a couple.
  std::function<int(int row)> person_of;
  // Appends a row for the person (a new couple in the spouses grid).
  std::function<void(int person)> append;
  // The row's entry carries documents or sources (the spouse's marriage).
  std::function<bool(int row)> has_attachments;
};

// Fathers, mothers, children and spouses: sex icons, the relation type,
// Copy, Paste and drag of persons, Edit full record opens the person.
class CPersonGridWnd : public CNewOnDblClickGridWnd, public PersonClipboardTarget {
  Q_OBJECT
 public:
  // kind: 2 fathers, 4 mothers, 8 children, 16 spouses.
  CPersonGridWnd(CPDTabDlg& page, int kind, PersonGridRows rows, QWidget* parent = nullptr);
  int RelationKind() const { return relation_kind_; }
  bool IsSpouseGrid() const { return relation_kind_ == 16; }

  bool CanPaste(const QMimeData* mime) const;
  // Appends the person of the data; false when it names nobody known.
  bool Paste(const QMimeData* mime);
  // Appends a row for the person, focuses it and applies.
  void AppendPerson(int person);
  // The row's person as clipboard data; null for none.
  QMimeData* CopyRow(int row) const;
  // The window's Copy and Paste: the focused row's person, a person appended.
  int CopiedPerson() const override;
  bool CanPastePerson(int person_id) const override;
  void PastePerson(int person_id) override;

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  void startDrag(Qt::DropActions supported) override;
  // On a cell that is not edited in place, a double click runs the menu's
  // default: the related person's window.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Takes(const QDropEvent* event) const;

  int relation_kind_;
  PersonGridRows rows_;
};
