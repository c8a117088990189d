/*
 * Shows a list whose columns can be moved, resized, hidden and sorted, and keeps that arrangement
 * under a settings name. SetColumns comes first and makes a scaled copy of the column table;
 * LoadColumnLayout then applies the stored layout to the header, which has sections only once a
 * model is set. SaveColumnLayout writes nothing before that load. A column's index in the table is
 * also its logical index in the header, while layouts name columns by id and list them in visual
 * order.
 */
#include "shell/ui/large_grid.h"

#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

CQVNLargeGridWnd::CQVNLargeGridWnd(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setShowGrid(true);
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  // Rows of one height: the view then never measures rows, whatever their number.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  // Lets a column be made narrower than the style's own minimum would allow.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &CQVNLargeGridWnd::ShowHeaderMenu);
}

CQVNLargeGridWnd::~CQVNLargeGridWnd() = default;

void CQVNLargeGridWnd::SetColumns(const grid::LargeGridColumn* table, size_t count, const QString& settings_name) {
  // Widths are given for a font 13 pixels high; larger fonts widen them.
  const double scale = std::max(1.0, fontMetrics().height() / 13.0);
  // The widths are adapted below, so the work is done on a copy and the caller's table stays as it
  // was.
  scaled_.assign(table, table + count);
  for (grid::LargeGridColumn& column : scaled_) {
    // Adding 0.5 rounds to the nearest pixel: with a font 19 pixels high the scale is 1.46, and a
    // width of 100 becomes 146.
    column.default_width = static_cast<int>(column.default_width * scale + 0.5);
    // A new column shows its whole header in the language in use.
    if (column.min_width >= 0) column.default_width = std::max(column.default_width, HeaderWidth(column.id));
    // A negative minimum marks a column of fixed width and is kept as it is. Such a column is not
    // widened to its header, cannot be resized by the user and has no best fit.
    if (column.min_width > 0) column.min_width = static_cast<int>(column.min_width * scale + 0.5);
  }
  // Points into scaled_, so whatever makes that vector reallocate must set table_ again.
  table_ = scaled_.data();
  count_ = count;
  settings_name_ = settings_name.left(63);
}

int CQVNLargeGridWnd::FindColumnById(int id) const {
  for (size_t i = 0; i < count_; ++i) {
    if (table_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void CQVNLargeGridWnd::LoadColumnLayout() {
  if (!table_) return;
  const std::u16string name = qtext::us(settings_name_);
  const grid::GridLayout layout = grid::load_layout(table_, count_, name.c_str());
  QHeaderView* header = horizontalHeader();
  // Places are filled from left to right. As long as each id is known and none repeats, a column
  // comes from its own place or from further right, so the places already filled do not shift.
  for (size_t visual = 0; visual < layout.columns.size(); ++visual) {
    const int logical = FindColumnById(layout.columns[visual].id);
    if (logical < 0) continue;
    header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
    const grid::LargeGridColumn& column = table_[logical];
    const int width = layout.columns[visual].width;
    // Width 0 stands for a hidden column, as CurrentLayout writes it.
    if (width > 0) {
      header->setSectionHidden(logical, false);
      header->resizeSection(logical, width);
      if (column.min_width < 0) header->setSectionResizeMode(logical, QHeaderView::Fixed);
    } else {
      header->setSectionHidden(logical, true);
    }
  }
  // An id that is not in the table gives -1, with which the header shows no sort indicator.
  const int sort = FindColumnById(layout.sort_column);
  header->setSortIndicator(sort, layout.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  layout_loaded_ = true;
}

// Walks the header in visual order, so the order of the entries is itself the stored column order.
// A hidden column is stored with width 0 and its former width is lost.
grid::GridLayout CQVNLargeGridWnd::CurrentLayout() const {
  grid::GridLayout layout;
  const QHeaderView* header = horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || static_cast<size_t>(logical) >= count_) continue;
    const int width = header->isSectionHidden(logical) ? 0 : header->sectionSize(logical);
    layout.columns.push_back({table_[logical].id, width});
  }
  const int sort = header->sortIndicatorSection();
  if (sort >= 0 && static_cast<size_t>(sort) < count_ && header->isSortIndicatorShown()) {
    layout.sort_column = table_[sort].id;
    layout.ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
  }
  return layout;
}

void CQVNLargeGridWnd::SaveColumnLayout() {
  // Before a layout was loaded the header still has its initial arrangement, and writing that
  // would overwrite what the user had stored.
  if (!table_ || !layout_loaded_) return;
  const std::u16string name = qtext::us(settings_name_);
  grid::save_layout(CurrentLayout(), name.c_str());
}

void CQVNLargeGridWnd::HideColumn(int column) {
  if (column < 0 || static_cast<size_t>(column) >= count_ || !table_[column].hideable) return;
  horizontalHeader()->setSectionHidden(column, true);
}

void CQVNLargeGridWnd::ShowColumn(int column) {
  if (column < 0 || static_cast<size_t>(column) >= count_) return;
  QHeaderView* header = horizontalHeader();
  header->setSectionHidden(column, false);
  // The default width is used because a column hidden in the stored layout has no width to return
  // to.
  header->resizeSection(column, table_[column].default_width);
}

int CQVNLargeGridWnd::GetFocusedRowId() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.data(kRowIdRole).toInt() : 0;
}

int CQVNLargeGridWnd::FindRowById(int id) const {
  if (!model()) return -1;
  // Asks the rows one after the other, so the cost grows with the list; a derived list may
  // override it.
  for (int row = 0; row < model()->rowCount(); ++row) {
    if (model()->index(row, 0).data(kRowIdRole).toInt() == id) return row;
  }
  return -1;
}

// The column id is also the id of its header text. The 16 pixels are room around the text.
int CQVNLargeGridWnd::HeaderWidth(int id) const { return fontMetrics().horizontalAdvance(qtext::text(id)) + 16; }

void CQVNLargeGridWnd::RelabelHeaders() {
  // Emitted on the model's behalf, so that the header reads its texts again.
  if (model()) emit model()->headerDataChanged(Qt::Horizontal, 0, model()->columnCount() - 1);
  // The headers of another language may be longer: a column still at its
  // default width was never resized by the user and widens to show its whole
  // header; a width the user chose stays, and no width ever shrinks.
  QHeaderView* header = horizontalHeader();
  for (size_t i = 0; i < scaled_.size(); ++i) {
    grid::LargeGridColumn& column = scaled_[i];
    if (column.min_width < 0) continue;
    const int fit = HeaderWidth(column.id);
    if (fit <= column.default_width) continue;
    const int logical = static_cast<int>(i);
    // Compared before default_width is replaced, as the old default is what tells an untouched
    // column. With a default of 100 and a header now needing 120, a column at 100 grows to 120,
    // while one at 140 stays and only its default changes.
    const bool untouched = logical < header->count() && !header->isSectionHidden(logical) &&
                           header->sectionSize(logical) == column.default_width;
    column.default_width = fit;
    if (untouched) header->resizeSection(logical, fit);
  }
}

void CQVNLargeGridWnd::ShowHeaderMenu(const QPoint& pos) {
  QHeaderView* header = horizontalHeader();
  const int clicked = header->logicalIndexAt(pos);
  // A click beyond the last column gives -1, and no menu opens.
  if (clicked < 0 || !table_) return;
  QMenu menu(this);
  QMenu* columns = menu.addMenu(qtext::text(txt::kGridColumns));
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || static_cast<size_t>(logical) >= count_) continue;
    QAction* item = columns->addAction(qtext::text(table_[logical].id));
    item->setCheckable(true);
    item->setChecked(!header->isSectionHidden(logical));
    item->setEnabled(table_[logical].hideable != 0);
    // Connected after setChecked, so that setting the initial check mark does not itself show a
    // column.
    connect(item, &QAction::toggled, this, [this, logical](bool on) {
      if (on) {
        ShowColumn(logical);
      } else {
        HideColumn(logical);
      }
    });
  }
  menu.addSeparator();
  menu.addAction(qtext::text(txt::kGridSortAscending), this,
                 [this, clicked] { sortByColumn(clicked, Qt::AscendingOrder); });
  menu.addAction(qtext::text(txt::kGridSortDescending), this,
                 [this, clicked] { sortByColumn(clicked, Qt::DescendingOrder); });
  menu.addSeparator();
  QAction* remove =
      menu.addAction(qtext::text(txt::kGridRemoveThisColumn), this, [this, clicked] { HideColumn(clicked); });
  remove->setEnabled(table_[clicked].hideable != 0);
  menu.addSeparator();
  QAction* fit =
      menu.addAction(qtext::text(txt::kGridBestFit), this, [this, clicked] { resizeColumnToContents(clicked); });
  fit->setEnabled(table_[clicked].min_width >= 0);
  // exec returns only when the menu has closed, so the local menu outlives the choice made in it.
  menu.exec(header->mapToGlobal(pos));
}
