/*
 * Shows the rows of a page as a Qt table. A table model maps column positions to text ids and asks
 * its subclass for a cell's text, icon or value when the view wants it; the views over it add
 * column fitting, menus, keys, in-place editing and drag and drop. Menu choices, copy and paste
 * keys and some double clicks meet in OnContextMenuCommand, where a derived grid handles its own
 * commands and passes the others to its base. Changes in the model come back as signals that refit
 * the columns and raise rowsChanged. InitColumns has to run before a grid has rows or columns;
 * until then the guarded methods do nothing or report no row.
 */
#include "editing/ui/person_grid_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "editing/ui/pd_tab_dlg.h"
#include "model/database.h"
#include "platform/host.h"
#include "shell/ui/access_keys.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

// Serves enter, move and drop events alike, since the first two derive from QDropEvent. The action
// is set to copy before accepting, so the source is told of a copy even when it proposed a move,
// and has no reason to remove its own data. The result repeats takes, so a caller can chain on it.
bool AcceptCopy(QDropEvent* event, bool takes) {
  if (!takes) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

// Qt offers a key as ShortcutOverride before it looks for a shortcut. Accepting it there makes the
// key arrive as an ordinary key press at the widget, instead of setting off a Copy or Paste
// shortcut of the window.
bool TakeCopyPasteKeys(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!key->matches(QKeySequence::Copy) && !key->matches(QKeySequence::Paste)) return false;
  event->accept();
  return true;
}

// --- PageGridModel ----------------------------------------------------------------------

PageGridModel::PageGridModel(std::vector<int> column_ids, QObject* parent)
    : QAbstractTableModel(parent), ids_(std::move(column_ids)) {}

// The text id of a column position, or 0 when the position is out of range, so callers may pass an
// index without checking it.
int PageGridModel::ColumnId(int column) const {
  return column >= 0 && column < static_cast<int>(ids_.size()) ? ids_[static_cast<size_t>(column)] : 0;
}

// The reverse of ColumnId: the first position that holds the id, or -1 when this table has no such
// column. Grids use the -1 to find out which optional columns they have.
int PageGridModel::ColumnOf(int id) const {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

// For a changed number of rows. A reset makes the view drop its current cell and selection, so
// whoever calls this must set the focus again afterwards, as AppendPerson does.
void PageGridModel::Reload() {
  beginResetModel();
  endResetModel();
}

// Repaints headers and cells without a reset, so the current cell and the selection stay. It is
// right only while the number of rows is unchanged.
void PageGridModel::Refresh() {
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  // Without rows the last index would be row -1, which is not a valid range to report.
  if (Rows() > 0) emit dataChanged(index(0, 0), index(Rows() - 1, columnCount() - 1));
}

// The table is flat: a valid parent is a cell, and cells have no children.
int PageGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }

int PageGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

// Text roles share the cell's text, while kCellRole hands over the whole cell with its kind and
// choices, which the delegates need to pick an editor.
QVariant PageGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Rows()) return {};
  const int id = ColumnId(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: {
      const std::u16string text = Cell(index.row(), id).text;
      if (role == Qt::ToolTipRole && text.empty()) return {};
      return qtext::qs(text);
    }
    case kCellRole:
      return QVariant::fromValue(Cell(index.row(), id));
    case Qt::DecorationRole: {
      const QIcon icon = Icon(index.row(), id);
      // A null icon is answered with an invalid value, because FitColumns reserves room for an
      // icon wherever the decoration is valid.
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
      // The predicate is optional; without it, or when it says no, the view keeps its own font.
      if (bold_ && bold_(index.row(), id)) {
        QFont font = QApplication::font();
        font.setWeight(QFont::DemiBold);
        return font;
      }
      return {};
    default:
      return {};
  }
}

bool PageGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= Rows()) return false;
  // The delegate gives the whole cell first, then its text: the cell is what
  // counts.
  if (role == Qt::EditRole) return true;
  // Only a whole cell is stored. A value of another type is refused before SetCell sees it.
  if (role != kCellRole || !value.canConvert<cells::GridCell>()) return false;
  SetCell(index.row(), ColumnId(index.column()), value.value<cells::GridCell>());
  // The whole row is reported, not just the edited cell, so other columns that depend on it are
  // painted again; the grid also refits its columns on this signal.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  return true;
}

// Editing is allowed by column, not by row: a cell is editable when its column id is in editable_.
// The invalid index stands for the area outside the cells, and only that is marked as taking drops
// here.
Qt::ItemFlags PageGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (std::find(editable_.begin(), editable_.end(), ColumnId(index.column())) != editable_.end()) {
    f |= Qt::ItemIsEditable;
  }
  return f;
}

QVariant PageGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  // A column's id is also the id of its title, so a change of language needs only a repaint
  // through Refresh.
  return qtext::plain(ColumnId(section));
}

// --- CQVNSimpleGridWnd ------------------------------------------------------------------

CQVNSimpleGridWnd::CQVNSimpleGridWnd(QWidget* parent) : QTableView(parent) {
  // One whole row at a time is selected, which lets the commands work on a single focused row.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A single click only moves the focus; editing starts with a double click, the platform's edit
  // key or a call to edit().
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows as high as their text and the sex icons need, not the style's
  // roomier default.
  verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 8, 22));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // FitColumns gives the spare width to the last shown column itself, so Qt's own stretching is
  // switched off.
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setHighlightSections(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &CQVNSimpleGridWnd::ShowContextMenu);
}

// The table must list its columns in the model's order, because FitColumns uses one index for
// both. A column with width 0 starts hidden.
void CQVNSimpleGridWnd::InitColumns(PageGridModel* model, const std::vector<std::pair<int, int>>& table) {
  model_ = model;
  setModel(model);
  columns_.clear();
  // The width is kept twice, as the current one and as the one to return to; the limit is five
  // times as much, so 60 gives 300.
  for (const auto& [id, width] : table) columns_.push_back({id, width, width, 5 * width});
  // The selection model is created by setModel, so this connection can only be made after it.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &CQVNSimpleGridWnd::rowsChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &CQVNSimpleGridWnd::rowsChanged);
  connect(model, &QAbstractItemModel::dataChanged, this, &CQVNSimpleGridWnd::rowsChanged);
  // New texts may need other widths.
  connect(model, &QAbstractItemModel::modelReset, this, &CQVNSimpleGridWnd::FitColumns);
  connect(model, &QAbstractItemModel::dataChanged, this, &CQVNSimpleGridWnd::FitColumns);
  connect(model, &QAbstractItemModel::headerDataChanged, this, &CQVNSimpleGridWnd::FitColumns);
  ApplyColumns(true);
}

// With widths true the columns go back to their table widths, which also undoes what the user has
// shown or hidden. Otherwise the texts are only refreshed, and the refit follows from the model's
// signals.
void CQVNSimpleGridWnd::ApplyColumns(bool widths) {
  if (!model_) return;
  if (widths) {
    for (editing::GridColumn& c : columns_) {
      c.width = c.table_width;
      c.max_width = 5 * c.table_width;
    }
    FitColumns();
  } else {
    model_->Refresh();
  }
}

int CQVNSimpleGridWnd::FindColumn(int id) const { return model_ ? model_->ColumnOf(id) : -1; }

// The focused row, or -1 when there is none. Commands rely on this value more than on the row that
// was clicked.
int CQVNSimpleGridWnd::FocusedRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() && current.row() < RowCount() ? current.row() : -1;
}

// A row out of range is ignored, while a column id this grid lacks falls back to the first column.
void CQVNSimpleGridWnd::FocusCell(int row, int column_id) {
  if (!model_ || row < 0 || row >= RowCount()) return;
  const int column = std::max(0, FindColumn(column_id));
  setCurrentIndex(model_->index(row, column));
  scrollTo(currentIndex());
}

// Swaps the focused row with its neighbour and lets the focus travel with it. In a grid of three
// rows, moving row 2 down would give 3 and is refused, as is moving row 0 up.
bool CQVNSimpleGridWnd::MoveFocusedRow(bool up) {
  const int row = FocusedRow();
  const int to = up ? row - 1 : row + 1;
  if (row < 0 || to < 0 || to >= RowCount()) return false;
  const int column = currentIndex().column();
  model_->SwapRows(row, to);
  setCurrentIndex(model_->index(to, column));
  emit rowsChanged();
  return true;
}

// A negative row means the focused one. No row at all, or one out of range, counts as empty.
// Hidden columns are looked at too, so text the user cannot see at the moment still keeps a row
// from being dropped without a question.
bool CQVNSimpleGridWnd::IsRowEmpty(int row) const {
  if (row < 0) row = FocusedRow();
  if (row < 0) return true;
  if (!model_ || row >= RowCount()) return true;
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (!model_->Cell(row, model_->ColumnId(c)).text.empty()) return false;
  }
  return true;
}

bool CQVNSimpleGridWnd::RemoveRowIfEmpty(int row) {
  if (row < 0) row = FocusedRow();
  // The range is tested here as well, because IsRowEmpty answers true for a row that does not
  // exist and EraseRow would then be called with it.
  if (row < 0 || row >= RowCount() || !IsRowEmpty(row)) return false;
  model_->EraseRow(row);
  emit rowsChanged();
  return true;
}

// Drops a row that was left without any text when the focus moves to another row. Moves within a
// row, or from or to no cell, are ignored.
void CQVNSimpleGridWnd::RemoveLeftRowIfEmpty(const QModelIndex& current, const QModelIndex& previous) {
  if (!previous.isValid() || !current.isValid() || current.row() == previous.row()) return;
  const int left = previous.row();
  // The removal waits for the event loop, since this is reached from currentChanged, while the
  // view is still busy with the move. The row numbers may be different by then, so they are tested
  // again when the call runs.
  QMetaObject::invokeMethod(
      this,
      [this, left] {
        // Focus and column are read before the erase, which may take the current cell away.
        const int focused = FocusedRow();
        const int column = std::max(0, currentIndex().column());
        // Nothing happens when the focus has come back to the row in the meantime, when the row is
        // gone, or when it now has text.
        if (left == focused || left >= RowCount() || !RemoveRowIfEmpty(left)) return;
        // Rows below the erased one move up by one: after leaving empty row 1 for row 3, the focus
        // must go to row 2 to stay on the same entry.
        if (focused >= 0) setCurrentIndex(Model().index(focused > left ? focused - 1 : focused, column));
      },
      Qt::QueuedConnection);
}

// Builds the menu for the row under the pointer, -1 when there is none, and sends the chosen
// command back to the grid. Both steps can be overridden, so a derived grid adds items in one and
// answers them in the other.
void CQVNSimpleGridWnd::ShowContextMenu(const QPoint& pos) {
  const QModelIndex at = indexAt(pos);
  QMenu menu(this);
  BuildContextMenu(menu, at.isValid() ? at.row() : -1);
  // A grid that adds no items gets no menu, rather than an empty frame.
  if (menu.isEmpty()) return;
  qtext::give_access_keys(&menu);
  QAction* chosen = menu.exec(viewport()->mapToGlobal(pos));
  // Only items that carry a command are passed on; a menu closed without a choice gives null.
  if (chosen && chosen->data().isValid()) OnContextMenuCommand(chosen->data().toInt(), at.isValid() ? at.row() : -1);
}

// One number serves as the label's text id, the key of the icon and the command stored in the
// item, which ShowContextMenu reads back.
QAction* CQVNSimpleGridWnd::AddItem(QMenu& menu, int command, bool enabled, bool with_icon) {
  QAction* item = menu.addAction(qtext::menu_label(command));
  if (with_icon) item->setIcon(icons::row_command(command));
  item->setData(command);
  item->setEnabled(enabled);
  return item;
}

// High enough for the header, shown_rows_ rows and the frame. With a header of 24, rows of 22,
// three rows and a frame of 1 this is 24 + 66 + 2 = 92.
QSize CQVNSimpleGridWnd::sizeHint() const {
  const int rows = shown_rows_;
  const int height =
      horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
  return {QTableView::sizeHint().width(), height};
}

// The minimum is kept from exceeding the preferred height, otherwise Qt's general minimum could
// force a grid of one row to be higher than its row.
QSize CQVNSimpleGridWnd::minimumSizeHint() const {
  return {QTableView::minimumSizeHint().width(), std::min(sizeHint().height(), QTableView::minimumSizeHint().height())};
}

void CQVNSimpleGridWnd::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

// The shown columns share the width by their widths, none narrower than
// its header's text (longer words of some languages); when the headers need
// more than the width, the grid scrolls sideways instead of cutting them.
void CQVNSimpleGridWnd::FitColumns() {
  if (!model_) return;
  const int n = static_cast<int>(columns_.size());
  // For a column, least is the width it must have, px the width it gets, and fixed says that it is
  // held at its least width.
  std::vector<int> least(columns_.size(), 0), px(columns_.size(), 0);
  std::vector<bool> fixed(columns_.size(), false);
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
  // Cell texts may claim at most about twenty average characters; the header's text has no such
  // limit.
  const int cap = 20 * fontMetrics().averageCharWidth();
  for (int i = 0; i < n; ++i) {
    // A width of 0 or less is how a column is hidden, so this also carries out what ShowColumn
    // changed.
    setColumnHidden(i, columns_[static_cast<size_t>(i)].width <= 0);
    if (columns_[static_cast<size_t>(i)].width <= 0) continue;
    const QString title = model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    // The cells' texts too, up to a share of a short line, so that a
    // narrow window keeps names readable and scrolls instead.
    int content = 0;
    // This goes over the rows of the grid on each fit, so the cost of Cell counts here.
    for (int row = 0; row < RowCount(); ++row) {
      const QModelIndex at = model_->index(row, i);
      const int icon = at.data(Qt::DecorationRole).isValid() ? iconSize().width() + 4 : 0;
      content = std::max(content, fontMetrics().horizontalAdvance(at.data().toString()) + icon + margins);
    }
    // With a header needing 50, texts needing 300 and a cap of 140, the least width is 140; with a
    // header of 160 it would be 160.
    least[static_cast<size_t>(i)] =
        std::max(horizontalHeader()->fontMetrics().horizontalAdvance(title) + margins, std::min(content, cap));
  }
  const int room = viewport()->width();
  // Columns held at their least width leave the rest to the others.
  for (bool again = true; again;) {
    // A pass shares the room left by the fixed columns; a column that falls short is fixed and the
    // sharing starts over. Room 300, three widths of 100 and least widths 150, 50, 50: the first
    // pass gives 100 each and fixes the first column, the second shares 150 as 75 and 75. It ends
    // because a repeat needs a newly fixed column.
    again = false;
    int total = 0, left = room;
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      if (fixed[k]) {
        left -= least[k];
      } else {
        total += columns_[k].width;
      }
    }
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      if (columns_[k].width <= 0) continue;
      // When the fixed columns already exceed the room, the others get 0, fall below their least
      // width and are fixed in turn, so the grid ends up scrolling.
      px[k] = fixed[k] || total <= 0 ? least[k] : std::max(0, left) * columns_[k].width / total;
      if (!fixed[k] && px[k] < least[k]) {
        fixed[k] = true;
        again = true;
      }
    }
  }
  // The last shown column takes what rounding leaves.
  int used = 0, last = -1;
  for (int i = 0; i < n; ++i) {
    if (columns_[static_cast<size_t>(i)].width <= 0) continue;
    used += px[static_cast<size_t>(i)];
    last = i;
  }
  // Three equal columns in a room of 100 get 33 each, and the last one is raised to 34.
  if (last >= 0 && used < room) px[static_cast<size_t>(last)] += room - used;
  for (int i = 0; i < n; ++i) {
    if (columns_[static_cast<size_t>(i)].width > 0) setColumnWidth(i, px[static_cast<size_t>(i)]);
  }
}

// --- CNewOnDblClickGridWnd -------------------------------------------------------------

namespace {

// The optional columns' menu commands and the columns they show or hide.
struct ColumnCommand {
  int command;
  int column;
};
// In the last four entries the command is the column's own id. The first two have numbers of their
// own, which CPersonGridWnd::BuildContextMenu passes too; both places must agree or the item does
// nothing.
constexpr ColumnCommand kColumnCommands[] = {
    {21303, txt::kColumnType},
    {21304, txt::kColumnNote},
    {txt::kColumnDivorceDate, txt::kColumnDivorceDate},
    {txt::kColumnDivorcePlace, txt::kColumnDivorcePlace},
    {txt::kColumnCohabitationPeriod, txt::kColumnCohabitationPeriod},
    {txt::kColumnCohabitationPlace, txt::kColumnCohabitationPlace},
};

// Blocks until the user answers; anything but Yes counts as no.
bool ask(int question) {
  return core::host().message(uitext::get_text(question), core::Buttons::YesNo) == core::Answer::Yes;
}

std::vector<uint8_t> bytes_of(const QByteArray& data) { return {data.begin(), data.end()}; }

// Packs a person's id for the clipboard or a drag. An id of 0 or less gives null, and otherwise
// the caller owns the result until it hands it on.
QMimeData* person_data(int person) {
  if (person <= 0) return nullptr;
  auto* data = new QMimeData;
  data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(person));
  return data;
}

// Accepts null and then starts nothing. The drag takes over the data, exec returns when the drag
// is finished, and only a copy is offered, so the source row stays.
void run_drag(QWidget* source, QMimeData* data) {
  if (!data) return;
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

}  // namespace

CNewOnDblClickGridWnd::CNewOnDblClickGridWnd(CPDTabDlg& page, editing::GridKind kind, QWidget* parent)
    : CQVNSimpleGridWnd(parent), page_(page), kind_(kind) {
  SetDelegate(new CGridCellDelegate(InstalledCellDialogs(), this));
}

// Replaces the delegate together with its connection. The view does not own its delegate, so the
// former one is deleted here, and later rather than at once in case it is still in use.
void CNewOnDblClickGridWnd::SetDelegate(CGridCellDelegate* delegate) {
  if (delegate_) delegate_->deleteLater();
  delegate_ = delegate;
  setItemDelegate(delegate);
  // The position is turned into a column id here, so the rules for what follows an edit do not
  // depend on the order of columns.
  connect(delegate, &CGridCellDelegate::inputComplete, this, [this](const QModelIndex& index) {
    if (index.isValid() && model_) OnInplaceEditComplete(model_->ColumnId(index.column()), index.row());
  });
}

void CNewOnDblClickGridWnd::BuildContextMenu(QMenu& menu, int row) {
  QAction* add = AddItem(menu, txt::kRowAdd, true);
  // Outside the rows Add is the default item, matching what a double click does there.
  if (row < 0) menu.setDefaultAction(add);
  AddItem(menu, txt::kRowRemove, FocusedRow() >= 0);
}

// Returns whether the command was handled; keyPressEvent depends on that to decide if a key still
// goes to Qt.
bool CNewOnDblClickGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  switch (command) {
    case txt::kRowAdd:
      page_.AddEntry(this);
      return true;
    case txt::kRowRemove:
      if (FocusedRow() < 0) return false;
      RemoveFocusedRow(txt::kConfirmRemoveEntry);
      return true;
    case txt::kEditField:
      EditFocusedCell();
      return true;
    default:
      break;
  }
  // A column command counts only in a grid that has the column, and it flips the present state.
  for (const ColumnCommand& c : kColumnCommands) {
    if (c.command == command && FindColumn(c.column) >= 0) {
      ShowColumn(c.column, !IsColumnShown(c.column), true);
      return true;
    }
  }
  return false;
}

// Asks before it erases, except for an empty row when even_empty is false. It returns false when
// nothing was removed. Applying the change is left to the caller.
bool CNewOnDblClickGridWnd::RemoveFocusedRow(int question, bool even_empty) {
  const int row = FocusedRow();
  if (row < 0) return false;
  if ((even_empty || !IsRowEmpty(row)) && !ask(question)) return false;
  const int column = std::max(0, currentIndex().column());
  model_->EraseRow(row);
  // The focus stays at the same position, or goes to the new last row: erasing row 3 of four rows
  // leaves rows 0 to 2, and min(3, 2) gives 2.
  if (RowCount() > 0) setCurrentIndex(model_->index(std::min(row, RowCount() - 1), column));
  emit rowsChanged();
  return true;
}

// Does nothing further when show_column reports no change. Only a column the user asked for is
// scrolled into sight, so showing one from code does not move the view.
void CNewOnDblClickGridWnd::ShowColumn(int id, bool show, bool from_user) {
  if (!editing::show_column(columns_, id, show)) return;
  FitColumns();
  if (from_user && show && RowCount() > 0) {
    scrollTo(model_->index(std::max(0, FocusedRow()), FindColumn(id)));
  }
}

bool CNewOnDblClickGridWnd::IsColumnShown(int id) const { return editing::is_column_shown(columns_, id); }

// Starts editing in the current cell, or in row 0 when there is none. If that cell is read-only or
// hidden, the first visible editable cell of the same row is taken.
void CNewOnDblClickGridWnd::EditFocusedCell() {
  if (!model_ || RowCount() == 0) return;
  QModelIndex at = currentIndex();
  if (!at.isValid()) at = model_->index(0, 0);
  if (!(model_->flags(at) & Qt::ItemIsEditable) || isColumnHidden(at.column())) {
    for (int c = 0; c < model_->columnCount(); ++c) {
      const QModelIndex cell = model_->index(at.row(), c);
      if ((model_->flags(cell) & Qt::ItemIsEditable) && !isColumnHidden(c)) {
        at = cell;
        break;
      }
    }
  }
  // The search may have found nothing, and the cell is then still the read-only one.
  if (!(model_->flags(at) & Qt::ItemIsEditable)) return;
  setCurrentIndex(at);
  edit(at);
}

// The decision is made by after_edit from the kind of grid, the column, the row and whether the
// row is empty; this method only carries it out. ApplyIfNamed leaves the condition to the grid.
void CNewOnDblClickGridWnd::OnInplaceEditComplete(int column_id, int row) {
  switch (editing::after_edit(kind_, column_id, row, IsRowEmpty(row))) {
    case editing::AfterEdit::kApply:
      page_.Owner().ApplyChanges();
      break;
    case editing::AfterEdit::kApplyIfNamed:
      ApplyIfNamed();
      break;
    case editing::AfterEdit::kNothing:
      break;
  }
}

void CNewOnDblClickGridWnd::keyPressEvent(QKeyEvent* event) {
  const int command = event->matches(QKeySequence::Copy)    ? txt::kPersonCopy
                      : event->matches(QKeySequence::Paste) ? txt::kPersonPaste
                                                            : 0;
  // Paste concerns no particular row and passes -1. A grid that does not know the command returns
  // false, and the key goes on to the table view.
  if (command && OnContextMenuCommand(command, command == txt::kPersonPaste ? -1 : FocusedRow())) {
    event->accept();
    return;
  }
  CQVNSimpleGridWnd::keyPressEvent(event);
}

void CNewOnDblClickGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left double click beside the cells adds an entry; one on a cell goes to the base, where
  // it can start editing.
  if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
    page_.AddEntry(this);
    return;
  }
  CQVNSimpleGridWnd::mouseDoubleClickEvent(event);
}

void CNewOnDblClickGridWnd::AddColumnItem(QMenu& menu, int command, int column_id) {
  // A grid without the column gets no item for it, so callers need not check first.
  if (FindColumn(column_id) < 0) return;
  QAction* item =
      menu.addAction(QStringLiteral("'%1' %2").arg(qtext::plain(column_id), qtext::plain(txt::kColumnWord)));
  item->setData(command);
  item->setCheckable(true);
  // The mark only shows the state; the command handler asks IsColumnShown again instead of reading
  // the item.
  item->setChecked(IsColumnShown(column_id));
}

// --- CQuickEventGridWnd -----------------------------------------------------------------

CQuickEventGridWnd::CQuickEventGridWnd(CPDTabDlg& page, const char* tag, std::function<int()> key, QWidget* parent)
    : CNewOnDblClickGridWnd(page, editing::GridKind::kBirthDeath, parent), tag_(tag), key_(std::move(key)) {
  // This grid shows a single row, so its height is fixed and it needs no vertical scroll bar.
  SetShownRows(1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Looked up anew in the session's working data on each call, with a fresh key, so the id is not
// kept here. The callers take a value below 1 as no event.
int CQuickEventGridWnd::EventId() {
  editing::PersonEditSession& s = Page().Owner().Session();
  return editing::life_event_id(s.working(), key_(), tag_, s.person_id());
}

void CQuickEventGridWnd::BuildContextMenu(QMenu& menu, int row) {
  // With one event at most, Add is offered only while the row is missing or empty.
  AddItem(menu, txt::kRowAdd, RowCount() == 0 || IsRowEmpty(0), false);
  menu.addSeparator();
  QAction* edit = AddItem(menu, txt::kEditField, FocusedRow() >= 0, false);
  if (row >= 0) menu.setDefaultAction(edit);
  AddItem(menu, txt::kEditFullRecord, EventId() >= 1, false);
}

bool CQuickEventGridWnd::OnContextMenuCommand(int command, int row) {
  switch (command) {
    case txt::kEditFullRecord:
      if (const int id = EventId(); id >= 1) Page().Owner().OpenEvent(id);
      return true;
    case txt::kRowAdd:
      // A filled row is left alone, and the command still counts as handled, so the base does not
      // ask the page for another entry.
      if (RowCount() > 0 && !IsRowEmpty(0)) return true;
      // Adding here means editing the row in place: the focused column is kept, and the first one
      // is used when nothing has the focus.
      FocusCell(std::max(row, 0), Model().ColumnId(std::max(currentIndex().column(), 0)));
      EditFocusedCell();
      return true;
    default:
      return CNewOnDblClickGridWnd::OnContextMenuCommand(command, row);
  }
}

// --- CNameGridWnd -----------------------------------------------------------------------

CNameGridWnd::CNameGridWnd(CPDTabDlg& page, std::function<bool()> copy_enabled, std::function<void()> apply_if_named,
                           QWidget* parent)
    : CNewOnDblClickGridWnd(page, editing::GridKind::kNames, parent), copy_enabled_(std::move(copy_enabled)),
      apply_if_named_(std::move(apply_if_named)) {
  // Names can be dragged out as the person, but nothing can be dropped on this grid.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
}

void CNameGridWnd::BuildContextMenu(QMenu& menu, int row) {
  CNewOnDblClickGridWnd::BuildContextMenu(menu, row);
  menu.addSeparator();
  AddItem(menu, txt::kPersonCopy, copy_enabled_());
  menu.addSeparator();
  QAction* edit = AddItem(menu, txt::kEditField, FocusedRow() >= 0);
  if (row >= 0) menu.setDefaultAction(edit);
}

bool CNameGridWnd::OnContextMenuCommand(int command, int row) {
  if (command == txt::kPersonCopy) {
    // The permission is asked again because the copy key gets here without the menu and its
    // disabled item. The clipboard takes over the data.
    if (QMimeData* copy = copy_enabled_() ? CopyPerson() : nullptr) QApplication::clipboard()->setMimeData(copy);
    return true;
  }
  return CNewOnDblClickGridWnd::OnContextMenuCommand(command, row);
}

QMimeData* CNameGridWnd::CopyPerson() const {
  return person_data(const_cast<CNameGridWnd*>(this)->Page().Owner().Session().person_id());
}

// The id that a copy would carry, or 0 while copying is not allowed.
int CNameGridWnd::CopiedPerson() const {
  return copy_enabled_() ? const_cast<CNameGridWnd*>(this)->Page().Owner().Session().person_id() : 0;
}

// The base goes first so that the view finishes its own move; the row that was left is checked
// after that.
void CNameGridWnd::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  CNewOnDblClickGridWnd::currentChanged(current, previous);
  RemoveLeftRowIfEmpty(current, previous);
}

// Replaces Qt's own drag, which would carry the table's cells, with the person's payload.
void CNameGridWnd::startDrag(Qt::DropActions /*supported*/) {
  if (copy_enabled_()) run_drag(this, CopyPerson());
}

// --- CGridCellTypeCombo -----------------------------------------------------------------

std::vector<int> CGridCellTypeCombo::Items(int kind) {
  // The first entry, -1, is present for any kind. Kinds 2 and 4 add the parent types and kind 8
  // the child types, which relies on their text ids being consecutive.
  std::vector<int> items{-1};
  if (kind == 2 || kind == 4) {
    for (int id = txt::kNaturalParent; id <= txt::kHypotheticalParent; ++id) items.push_back(id);
  } else if (kind == 8) {
    for (int id = txt::kNaturalChild; id <= txt::kHypotheticalChild; ++id) items.push_back(id);
  }
  return items;
}

QWidget* CGridCellTypeCombo::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  const cells::GridCell cell = index.data(kCellRole).value<cells::GridCell>();
  // Only combo cells get the box; the base delegate makes the editor for the others.
  if (cell.kind != cells::CellKind::kCombo) return CGridCellDelegate::createEditor(parent, option, index);
  auto* box = new QComboBox(parent);
  box->setEditable(false);
  for (const auto& [id, text] : cell.items) box->addItem(qtext::qs(text), id);
  // A choice ends the edit at once.
  connect(box, &QComboBox::activated, this, [this, box] {
    // The value has to be committed before the editor closes, or the choice would be lost.
    emit const_cast<CGridCellTypeCombo*>(this)->commitData(box);
    emit const_cast<CGridCellTypeCombo*>(this)->closeEditor(box);
  });
  // The list opens on the next turn of the event loop, since the view places and shows the box
  // only after this method returns. If the box is gone by then, the call is dropped.
  QTimer::singleShot(0, box, &QComboBox::showPopup);
  return box;
}

void CGridCellTypeCombo::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // The entry is found by the text shown in the cell, and the first one is taken when none
    // matches. Setting the index from code does not raise activated, so filling the box does not
    // end the edit.
    box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::DisplayRole).toString())));
    return;
  }
  CGridCellDelegate::setEditorData(editor, index);
}

// --- CPersonGridWnd ---------------------------------------------------------------------

CPersonGridWnd::CPersonGridWnd(CPDTabDlg& page, int kind, PersonGridRows rows, QWidget* parent)
    : CNewOnDblClickGridWnd(page,
                            kind == 16  ? editing::GridKind::kSpouses
                            : kind == 8 ? editing::GridKind::kChildren
                                        : editing::GridKind::kParents,
                            parent),
      relation_kind_(kind), rows_(std::move(rows)) {
  // Takes the place of the plain delegate that the base constructor has installed.
  SetDelegate(new CGridCellTypeCombo(InstalledCellDialogs(), this));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // A dropped person is appended, so a mark between two rows would promise a position that is not
  // kept.
  setDropIndicatorShown(false);
}

// Tests only and changes nothing, as it runs again and again while a drag moves over the grid. The
// rule itself is in can_paste_person, which gets the payload, the person being edited and the ids
// already listed.
bool CPersonGridWnd::CanPaste(const QMimeData* mime) const {
  if (!mime || !mime->hasFormat(QLatin1String(clipformat::kPerson))) return false;
  auto& page = const_cast<CPersonGridWnd*>(this)->Page();
  return editing::can_paste_person(bytes_of(mime->data(QLatin1String(clipformat::kPerson))),
                                   page.Owner().Session().person_id(), IsSpouseGrid(), rows_.ids());
}

// Makes sure only that the person exists; whether it may be added here is for CanPaste, which
// callers ask first.
bool CPersonGridWnd::Paste(const QMimeData* mime) {
  if (!mime) return false;
  const int id = clipformat::person_from_payload(mime->data(QLatin1String(clipformat::kPerson)));
  family::Database& db = Page().Owner().Session().db();
  // The payload may name a person this database does not have. For id 12 the path is
  // Family/persons/person[id=12].
  if (id <= 0 || !db.doc.exists(0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) return false;
  AppendPerson(id);
  return true;
}

// The order matters: the row is added, the model reset, and only then the focus set, because the
// reset drops it. The changes are applied at the end. The focus goes to the type column where
// there is one, so the type can be chosen next.
void CPersonGridWnd::AppendPerson(int person) {
  rows_.append(person);
  Model().Reload();
  FocusCell(RowCount() - 1, FindColumn(txt::kColumnType) >= 0 ? txt::kColumnType : txt::kColumnName);
  setFocus();
  emit rowsChanged();
  Page().Owner().ApplyChanges();
}

// Null for a row out of range or one without a person; otherwise the caller owns the data.
QMimeData* CPersonGridWnd::CopyRow(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return person_data(rows_.person_of(row));
}

int CPersonGridWnd::CopiedPerson() const {
  const int row = FocusedRow();
  return row >= 0 && row < RowCount() ? rows_.person_of(row) : 0;
}

// Wraps the id in a temporary payload so that the same rule holds here as for the clipboard and
// for drops. An id of 0 or less gives no payload and is refused.
bool CPersonGridWnd::CanPastePerson(int person_id) const {
  const std::unique_ptr<QMimeData> payload(person_data(person_id));
  return CanPaste(payload.get());
}

void CPersonGridWnd::PastePerson(int person_id) {
  const std::unique_ptr<QMimeData> payload(person_data(person_id));
  if (CanPaste(payload.get())) Paste(payload.get());
}

void CPersonGridWnd::BuildContextMenu(QMenu& menu, int row) {
  CNewOnDblClickGridWnd::BuildContextMenu(menu, row);
  const bool focused = FocusedRow() >= 0;
  menu.addSeparator();
  AddItem(menu, txt::kPersonCopy, focused);
  // The clipboard is looked at when the menu opens, so the item fits what can be pasted at that
  // moment.
  AddItem(menu, txt::kPersonPaste, CanPaste(QApplication::clipboard()->mimeData()));
  menu.addSeparator();
  QAction* full = AddItem(menu, txt::kEditFullRecord, focused);
  if (row >= 0) menu.setDefaultAction(full);
  const bool has_type = FindColumn(txt::kColumnType) >= 0;
  // The column items come last and only where they apply: the type item where the grid has that
  // column, the others for spouses alone.
  if (!has_type && !IsSpouseGrid()) return;
  menu.addSeparator();
  if (has_type) AddColumnItem(menu, 21303, txt::kColumnType);
  if (!IsSpouseGrid()) return;
  AddColumnItem(menu, txt::kColumnDivorceDate, txt::kColumnDivorceDate);
  AddColumnItem(menu, txt::kColumnDivorcePlace, txt::kColumnDivorcePlace);
  AddColumnItem(menu, txt::kColumnCohabitationPeriod, txt::kColumnCohabitationPeriod);
  AddColumnItem(menu, txt::kColumnCohabitationPlace, txt::kColumnCohabitationPlace);
  AddColumnItem(menu, 21304, txt::kColumnNote);
}

// The commands handled here work on the focused row, not on the row passed in, which only the base
// receives.
bool CPersonGridWnd::OnContextMenuCommand(int command, int row) {
  const int focused = FocusedRow();
  switch (command) {
    case txt::kPersonCopy:
      if (QMimeData* copy = CopyRow(focused)) QApplication::clipboard()->setMimeData(copy);
      return true;
    case txt::kPersonPaste: {
      const QMimeData* mime = QApplication::clipboard()->mimeData();
      // Tested again because the paste key arrives here without the menu having been built.
      if (CanPaste(mime)) Paste(mime);
      return true;
    }
    case txt::kEditFullRecord: {
      if (focused < 0) return true;
      const bool relation = relation_kind_ == 2 || relation_kind_ == 4 || relation_kind_ == 8;
      // For kinds 2, 4 and 8 the person opens from any column. In a spouses grid only the first
      // two columns do that: column 1 opens the person, column 2 starts editing the cell.
      if (!relation && currentIndex().column() > 1) {
        EditFocusedCell();
      } else if (const int person = rows_.person_of(focused); person > 0) {
        Page().Owner().OpenPerson(person);
      }
      return true;
    }
    case txt::kRowRemove: {
      if (focused < 0) return false;
      // The callback is optional. A couple with attachments gets a question of its own, so the
      // user learns that more than the row is concerned.
      const bool attached = IsSpouseGrid() && rows_.has_attachments && rows_.has_attachments(focused);
      // Passing true asks even for a row without text, and the changes are applied only after a
      // yes.
      if (RemoveFocusedRow(attached ? txt::kEntryHasOtherInformation : txt::kConfirmRemoveEntry, true)) {
        Page().Owner().ApplyChanges();
      }
      return true;
    }
    default:
      return CNewOnDblClickGridWnd::OnContextMenuCommand(command, row);
  }
}

void CPersonGridWnd::startDrag(Qt::DropActions /*supported*/) { run_drag(this, CopyRow(FocusedRow())); }

void CPersonGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // A read-only cell opens the record, an editable one is left to the base for editing, and the
  // area beside the cells adds an entry there.
  if (event->button() == Qt::LeftButton && at.isValid() && !(Model().flags(at) & Qt::ItemIsEditable)) {
    // The command works on the focused row, so the clicked cell has to become the current one
    // first.
    setCurrentIndex(at);
    OnContextMenuCommand(txt::kEditFullRecord, at.row());
    return;
  }
  CNewOnDblClickGridWnd::mouseDoubleClickEvent(event);
}

// A row dropped back on its own grid would only repeat it (in the spouses
// grid as a second couple with the same partner): refused.
bool CPersonGridWnd::Takes(const QDropEvent* event) const {
  return event->source() != this && CanPaste(event->mimeData());
}

// Qt sends the later move and drop events only after this one was accepted, and they test the data
// again for themselves.
void CPersonGridWnd::dragEnterEvent(QDragEnterEvent* event) {
  // Best effort: the window under the pointer comes forward.
  if (AcceptCopy(event, Takes(event)) && !window()->isActiveWindow()) window()->activateWindow();
}

// The table view's own handling is left out, so the model's flags and formats have no say in what
// is taken.
void CPersonGridWnd::dragMoveEvent(QDragMoveEvent* event) { AcceptCopy(event, Takes(event)); }

// The drop is accepted only when Paste succeeded: a person that passes Takes but is not in the
// database is still refused.
void CPersonGridWnd::dropEvent(QDropEvent* event) { AcceptCopy(event, Takes(event) && Paste(event->mimeData())); }
