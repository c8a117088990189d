/*
 * Shows the persons as a sortable grid and opens, drags or offers commands for the focused one.
 * The model answers the view cell by cell from a persons::PersonsTable, and the grid adds focus,
 * menu, keys and saved state. Rows have no fixed numbers, so focus is followed by person id: the
 * model emits rowsReordering before it sorts or replaces rows and rowsReordered afterwards, and
 * the grid notes the id on the first and looks up its new row on the second. A new operation that
 * moves rows needs the same pair, outside the reset or layout signals.
 */
#include "shell/ui/persons_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include "model/database.h"
#include "model/family.h"
#include "shell/main_menu.h"
#include "shell/ui/commands.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/text_ids.h"

// --- PersonsModel -----------------------------------------------------------------

PersonsModel::PersonsModel(QObject* parent)
    : QAbstractTableModel(parent), male_(icons::male()), female_(icons::female()) {}

// A flat table: a valid parent is a cell, and cells have no children.
int PersonsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.row_count(); }

int PersonsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(persons::kColumnCount);
}

QVariant PersonsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= table_.row_count()) return {};
  // The table is asked by column id, not by position, so the position is translated first. The sex
  // column has no text: it answers with an icon and a tooltip, and with nothing when the sex is
  // not known.
  const int column_id = persons::kColumns[index.column()].id;
  switch (role) {
    case Qt::DisplayRole:
      return column_id == persons::kSex ? QVariant() : QVariant(qtext::qs(table_.cell(index.row(), column_id)));
    case Qt::DecorationRole:
      if (column_id != persons::kSex) return {};
      switch (table_.sex(index.row())) {
        case persons::Sex::Male:
          return male_;
        case persons::Sex::Female:
          return female_;
        default:
          return {};
      }
    case Qt::ToolTipRole:
      if (column_id == persons::kSex) {
        const persons::Sex sex = table_.sex(index.row());
        return sex == persons::Sex::None
                   ? QVariant()
                   : QVariant(qtext::text(sex == persons::Sex::Male ? txt::kSexMale : txt::kSexFemale));
      }
      return {};
    case Qt::BackgroundRole:
      // A default QColor is invalid, so no column is tinted until SetSortColumnColor has been
      // called.
      if (column_id == table_.sort_column() && sort_colour_.isValid()) return sort_colour_;
      return {};
    case kRowIdRole:
      return table_.person_id(index.row());
    default:
      return {};
  }
}

QVariant PersonsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(persons::kColumnCount)) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  // A column's id is also the text id of its heading. The sex column leaves its heading blank and
  // gives the name only as a tooltip.
  const int id = persons::kColumns[section].id;
  if (role == Qt::DisplayRole) return id == persons::kSex ? QString() : qtext::text(id);
  if (role == Qt::ToolTipRole) return qtext::text(id);
  if (role == kColumnIdRole) return id;
  return {};
}

Qt::ItemFlags PersonsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // A drag from the first column stays the view's own business.
  if (index.isValid() && index.column() > 0) f |= Qt::ItemIsDragEnabled;
  return f;
}

void PersonsModel::sort(int column, Qt::SortOrder order) {
  // A column outside the table, such as the -1 of an indicator that is off, is passed on as id 0.
  const int id = column >= 0 && column < static_cast<int>(persons::kColumnCount) ? persons::kColumns[column].id : 0;
  // Must come before the table is sorted, while the focused row still belongs to the focused
  // person. Persistent indexes are not remapped here, so the view's current cell would stay on its
  // row number and show another person; the grid moves it back on rowsReordered.
  emit rowsReordering();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  table_.sort(id, order == Qt::AscendingOrder);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  emit rowsReordered();
}

QStringList PersonsModel::mimeTypes() const { return {QLatin1String(clipformat::kPerson)}; }

QMimeData* PersonsModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  // Only the person of the first index is carried, whatever else is selected. Returning null for a
  // row without a positive id keeps the view from starting a drag.
  const int id = table_.person_id(indexes.first().row());
  if (id <= 0) return nullptr;
  auto* data = new QMimeData;
  data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(id));
  return data;
}

void PersonsModel::Fill(xml& doc) {
  emit rowsReordering();
  beginResetModel();
  table_.fill(doc);
  endResetModel();
  emit rowsReordered();
}

void PersonsModel::Take(persons::PersonsTable& filled) {
  emit rowsReordering();
  beginResetModel();
  table_.swap(filled);
  endResetModel();
  emit rowsReordered();
}

// Emits no reordering signals, since no row is left to put the focus back on.
void PersonsModel::Clear() {
  beginResetModel();
  table_.clear();
  endResetModel();
}

void PersonsModel::Update(const std::vector<int>& person_ids) {
  // Asked before the update, while the table still has its old rows. If the persons would not keep
  // their rows, the whole model is reset below and the focus is found again by id.
  if (table_.keeps_rows(person_ids)) {
    // Only their cells: the rows shown of them are painted again, and the
    // view keeps its rows, its selection and its place.
    table_.update(person_ids);
    for (int id : person_ids) {
      const int row = table_.find_row(id);
      // A listed person without a row in the table is passed over.
      if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    return;
  }
  emit rowsReordering();
  beginResetModel();
  table_.update(person_ids);
  endResetModel();
  emit rowsReordered();
}

// --- CPersonsLargeGridWnd -------------------------------------------------------------

CPersonsLargeGridWnd::CPersonsLargeGridWnd(family::Database& db, CommandRegistry& commands, QWidget* parent)
    : CQVNLargeGridWnd(parent), db_(db), commands_(commands) {
  SetColumns(persons::kColumns, persons::kColumnCount, QStringLiteral("PersonsGrid"));
  setObjectName(QStringLiteral("PersonsGrid"));
  setModel(&model_);
  setIconSize(QSize(14, 14));
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  // Sorting is asked of the model; the indicator stays off until the user
  // or the saved layout picks a column.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
  setSortingEnabled(true);
  // Comes after setModel, because the header has no sections to arrange before that, and after the
  // indicator is switched off, which would otherwise undo a saved sort column.
  LoadColumnLayout();
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit openPerson(model_.table().person_id(index.row()));
  });
  // The id is read here because a reset clears the view's current index.
  connect(&model_, &PersonsModel::rowsReordering, this, [this] { keep_person_ = GetFocusedRowId(); });
  connect(&model_, &PersonsModel::rowsReordered, this, [this] {
    if (keep_person_) {
      const int row = FindRowById(keep_person_);
      // After a sort the current index is still valid and its column is kept; after a reset it is
      // not, and the focus goes to column 1. A person who is no longer in the table leaves the
      // focus as it is.
      if (row >= 0) setCurrentIndex(model_.index(row, currentIndex().isValid() ? currentIndex().column() : 1));
    }
  });
}

// table() is not a const method, hence the cast in this const lookup.
int CPersonsLargeGridWnd::FindRowById(int id) const { return const_cast<PersonsModel&>(model_).table().find_row(id); }

int CPersonsLargeGridWnd::CurrentPersonIndex() const {
  const int id = GetFocusedRowId();
  // An id of 0 means no focused person and is not looked up.
  return id ? db_.graph.id_map.find(id) : -1;
}

void CPersonsLargeGridWnd::FillRows() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_.Fill(db_.doc);
  QApplication::restoreOverrideCursor();
}

void CPersonsLargeGridWnd::TakeRows(persons::PersonsTable& filled) { model_.Take(filled); }

void CPersonsLargeGridWnd::UpdateRows(const std::vector<int>& person_ids) { model_.Update(person_ids); }

void CPersonsLargeGridWnd::Clear() { model_.Clear(); }

void CPersonsLargeGridWnd::SaveState() {
  if (!db_.is_open()) return;
  // The view state rides on the next save; losing it only loses the
  // selection of the next start.
  // Written only when it changed: a database closed without changes is
  // then not saved again.
  const int focused = GetFocusedRowId();
  int stored = 0;
  // get_int returns 0 when it has read the value. With 17 stored and 17 focused nothing is
  // written; a value that cannot be read is written anew, even when the focus is 0.
  if (db_.doc.get_int(0, "Family/settings/cur_person", &stored) == 0 && stored == focused) return;
  if (db_.doc.set_int(0, "Family/settings/cur_person", focused))
    trace::error("persons", "cannot keep the current person");
}

void CPersonsLargeGridWnd::SelectPerson(int person_id) {
  const int row = FindRowById(person_id);
  if (row < 0) return;
  const int last = model_.rowCount() - 1;
  // Scrolls in two steps. For row 20 of 100, row 28 is brought into view first, so that rows below
  // the person show too; for row 97 the target is limited to the last row, 99. The second scrollTo
  // matters when the window is too low to show both: the person's own row wins.
  scrollTo(model_.index(std::min(row + 8, last), 1));
  setCurrentIndex(model_.index(row, 1));
  scrollTo(currentIndex());
}

void CPersonsLargeGridWnd::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  // The clicked row takes the focus before the menu is built, so that the menu stands for the
  // person under the mouse. A click outside the rows opens none.
  setCurrentIndex(index);
  QMenu menu(this);
  menu.setToolTipsVisible(true);
  build_menu(&menu, mainmenu::persons_popup_menu(), commands_);
  uitext::localize_popup_menu(&menu);
  commands_.prepare_popup(&menu);
  // Edit is the default, in bold, only when it can run.
  if (QAction* edit = commands_.action(cmd::kEditPerson); edit->isEnabled()) menu.setDefaultAction(edit);
  menu.exec(event->globalPos());
}

void CPersonsLargeGridWnd::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
    emit openPerson(model_.table().person_id(currentIndex().row()));
    event->accept();
    return;
  }
  CQVNLargeGridWnd::keyPressEvent(event);
}

void CPersonsLargeGridWnd::startDrag(Qt::DropActions supported) {
  // Agrees with PersonsModel::flags, which does not make the first column draggable.
  if (!currentIndex().isValid() || currentIndex().column() == 0) return;
  // Only copying is let through: after a move Qt's view would remove the dragged rows from the
  // model.
  QTableView::startDrag(supported & Qt::CopyAction);
}
