/*
 * Feeds a table view from a TextRows object and keeps the focused record through sorting and
 * refilling. The model holds no texts: data and headerData ask the rows each time, so a change to
 * the rows must go through sort, Reset or CellChanged for the view to hear of it. Sorting finds
 * the focused record again by its id, refilling by the text of its first column.
 */
#include "shell/ui/text_rows_model.h"

#include <QMimeData>
#include <algorithm>

#include "shell/ui/large_grid.h"
#include "shell/ui/qt_text.h"

TextRowsModel::TextRowsModel(rows::TextRows& rows, std::vector<int> number_columns, Qt::Alignment number_alignment,
                             QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), number_columns_(std::move(number_columns)),
      number_alignment_(number_alignment) {}

int TextRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.row_count(); }

int TextRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.column_count(); }

QVariant TextRowsModel::data(const QModelIndex& index, int role) const {
  // An index kept from before a refill can lie past the last row; it gets an empty value.
  if (!index.isValid() || index.row() >= rows_.row_count()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return qtext::qs(rows_.cell(index.row(), index.column()));
    case Qt::DecorationRole:
      return index.column() == 0 && icon ? QVariant(icon(index.row())) : QVariant();
    case Qt::TextAlignmentRole: {
      const int id = rows_.column_id(index.column());
      // Number columns are listed by column id, not by position.
      if (std::find(number_columns_.begin(), number_columns_.end(), id) == number_columns_.end()) return {};
      return QVariant::fromValue(number_alignment_ | Qt::AlignVCenter);
    }
    case kRowIdRole:
      return rows_.id(index.row());
    default:
      return {};
  }
}

QVariant TextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers and sections out of range get Qt's default header.
  if (orientation != Qt::Horizontal || section < 0 || section >= rows_.column_count())
    return QAbstractTableModel::headerData(section, orientation, role);
  const int id = rows_.column_id(section);
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return qtext::text(id);
  if (role == kColumnIdRole) return id;
  return {};
}

Qt::ItemFlags TextRowsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && drag_data) f |= Qt::ItemIsDragEnabled;
  return f;
}

void TextRowsModel::sort(int column, Qt::SortOrder order) {
  // The outer two signals let the list note the focused id before the rows move and select it
  // again once the new layout is announced. Persistent indexes are not remapped here, so without
  // this the focus would stay on the row number and land on another record.
  emit rowsReordering();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  rows_.sort(rows_.column_id(column), order == Qt::AscendingOrder);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  emit rowsReordered();
}

QStringList TextRowsModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
}

QMimeData* TextRowsModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty() || !drag_data) return nullptr;
  // Only the row of the first index is dragged, even when several are selected.
  return drag_data(indexes.first().row());
}

void TextRowsModel::Reset(const std::function<void()>& fill) {
  beginResetModel();
  fill();
  endResetModel();
}

void TextRowsModel::CellChanged(int row, int column) {
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at);
}

// --- CRecordListWnd ----------------------------------------------------------------

#include <QApplication>
#include <QHeaderView>

// The rows must exist before rows_ and model_ refer to them. Members are initialised in the order
// of their declaration, so owned_rows_ has to stay declared ahead of both.
CRecordListWnd::CRecordListWnd(std::unique_ptr<rows::TextRows> rows, const grid::LargeGridColumn* columns,
                               size_t count, const QString& settings_name, std::vector<int> number_columns,
                               Qt::Alignment number_alignment, QWidget* parent)
    : CQVNLargeGridWnd(parent), owned_rows_(std::move(rows)), rows_(*owned_rows_),
      model_(rows_, std::move(number_columns), number_alignment) {
  SetColumns(columns, count, settings_name);
  setObjectName(settings_name);
  setModel(&model_);
  // Enabling sorting sorts at once by the indicator's section, so the indicator is first set to
  // -1, no column.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
  setSortingEnabled(true);
  LoadColumnLayout();
  connect(&model_, &TextRowsModel::rowsReordering, this, [this] { keep_id_ = GetFocusedRowId(); });
  connect(&model_, &TextRowsModel::rowsReordered, this, [this] {
    // An id of 0 means that no record had the focus.
    const int row = keep_id_ ? FindRowById(keep_id_) : -1;
    if (row >= 0) setCurrentIndex(model_.index(row, currentIndex().isValid() ? currentIndex().column() : 0));
  });
}

int CRecordListWnd::FindRowById(int id) const { return rows_.find_row(id); }

void CRecordListWnd::Clear() {
  model_.Reset([this] { rows_.clear(); });
}

int CRecordListWnd::RowAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  return index.isValid() ? index.row() : -1;
}

void CRecordListWnd::Refill(const std::function<void()>& fill) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QModelIndex focused = currentIndex();
  // The text is copied before the reset, which invalidates the index and replaces the rows.
  const std::u16string name = focused.isValid() ? rows_.cell(focused.row(), 0) : std::u16string();
  // Kept apart from the name, because a focused record may have an empty first column.
  const bool had_focus = focused.isValid();
  model_.Reset(fill);
  const int row = had_focus ? rows_.find_text(0, name) : -1;
  if (row >= 0) {
    // Scrolling to a row further down first leaves up to eight rows visible below the focused one.
    // With 100 rows, row 10 scrolls to 18, and row 95 to the last, 99.
    scrollTo(model_.index(std::min(row + 8, model_.rowCount() - 1), 0));
    setCurrentIndex(model_.index(row, 0));
  }
  QApplication::restoreOverrideCursor();
}
