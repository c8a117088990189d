/*
 * Lets the user pick one person from a sortable list, find one by typing, or make one in an extra
 * last row. The model hides the context person and adds the new row, so its rows differ from those
 * of the table beneath, and persons are followed by id wherever rows can move. The new row lives
 * only in the model until CommitNewRow writes it to the database, which happens when the focus
 * leaves it and before another is added, a person is viewed or the choice is accepted. The answer
 * is left in result_.
 */
#include "shell/ui/select_person_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/grid_cells.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

// The persons list's columns with the picker's own defaults: sex, name and
// date of birth shown, wider; the others hidden.
std::array<grid::LargeGridColumn, persons::kColumnCount> select_columns() {
  std::array<grid::LargeGridColumn, persons::kColumnCount> columns{};
  for (size_t i = 0; i < persons::kColumnCount; ++i) {
    grid::LargeGridColumn column = persons::kColumns[i];
    switch (column.id) {
      case persons::kSex:
        column.shown_by_default = 1;
        column.default_width = 36;
        column.min_width = -1;
        break;
      case persons::kName:
        column.shown_by_default = 1;
        column.default_width = 280;
        column.min_width = 25;
        break;
      case persons::kBirthDate:
        column.shown_by_default = 1;
        column.default_width = 157;
        column.min_width = 25;
        break;
      default:
        column.shown_by_default = 0;
        column.min_width = 25;
        break;
    }
    columns[i] = column;
  }
  return columns;
}

// Keeps the order of persons::kColumns, which column_id_of relies on when it looks up a model
// column there.
const std::array<grid::LargeGridColumn, persons::kColumnCount> kSelectColumns = select_columns();

// An invalid index has column -1 and gives 0.
int column_id_of(const QModelIndex& index) {
  return index.column() >= 0 && index.column() < static_cast<int>(persons::kColumnCount)
             ? persons::kColumns[index.column()].id
             : 0;
}

// One viewer shared by all pickers, built at first use and empty until SetPersonViewer is called.
CSelectPersonDlg::PersonViewer& person_viewer() {
  static CSelectPersonDlg::PersonViewer viewer;
  return viewer;
}

bool blank(const std::u16string& text) { return text.find_first_not_of(u" \t") == std::u16string::npos; }

}  // namespace

// --- SelectPersonModel ------------------------------------------------------------

SelectPersonModel::SelectPersonModel(int context_id, QObject* parent) : PersonsModel(parent), context_id_(context_id) {}

int SelectPersonModel::TableRows() const { return const_cast<SelectPersonModel*>(this)->table().row_count(); }

// The table row of the person left out of the list, or negative when there is no context or the
// table does not hold it.
int SelectPersonModel::SkippedRow() const {
  return context_id_ > 0 ? const_cast<SelectPersonModel*>(this)->table().find_row(context_id_) : -1;
}

// With 10 persons in the table, the context among them and a new row open, this is 10 - 1 + 1 =
// 10.
int SelectPersonModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return TableRows() - (SkippedRow() >= 0 ? 1 : 0) + (has_new_row_ ? 1 : 0);
}

// From a shown row to its table row, -1 for the new row or one out of range. Rows from the skipped
// one on move by one: with the context at table row 3, shown row 2 is table row 2 and shown row 3
// is table row 4.
int SelectPersonModel::TableRow(int row) const {
  if (row < 0 || (has_new_row_ && row == rowCount() - 1)) return -1;
  const int skipped = SkippedRow();
  const int t = skipped >= 0 && row >= skipped ? row + 1 : row;
  return t < TableRows() ? t : -1;
}

// The reverse of TableRow: with the context at table row 3, table row 4 is shown row 3. The
// context person has no shown row and gives -1.
int SelectPersonModel::RowOfPerson(int person_id) const {
  if (person_id <= 0 || person_id == context_id_) return -1;
  const int t = const_cast<SelectPersonModel*>(this)->table().find_row(person_id);
  if (t < 0) return -1;
  const int skipped = SkippedRow();
  return skipped >= 0 && t > skipped ? t - 1 : t;
}

QVariant SelectPersonModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int t = TableRow(index.row());
  // The base class reads by table row, so the index is made anew with the translated row.
  if (t >= 0) return PersonsModel::data(createIndex(t, index.column()), role);
  // The new row.
  const int sex = new_person_.sex_text_id;
  switch (column_id_of(index)) {
    case persons::kSex:
      if (role == Qt::EditRole) return sex;
      if (role == Qt::DecorationRole) {
        if (sex == picker::kMale) return icons::male();
        if (sex == picker::kFemale) return icons::female();
      }
      if (role == Qt::ToolTipRole && sex > 0) return qtext::text(sex);
      return {};
    case persons::kName:
      if (role == Qt::DisplayRole || role == Qt::EditRole) return qtext::qs(new_person_.name.full);
      return {};
    case persons::kBirthDate:
      if (role == Qt::DisplayRole) return QString::fromUtf16(picker::kDatePlaceholder);
      return {};
    default:
      // No person exists yet behind this row, hence the row id 0.
      return role == kRowIdRole ? QVariant(0) : QVariant();
  }
}

// Only the sex of the new row is made editable here; its name is asked for in a dialog of its own.
Qt::ItemFlags SelectPersonModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = PersonsModel::flags(index) & ~Qt::ItemIsDragEnabled;
  if (index.isValid() && TableRow(index.row()) < 0 && column_id_of(index) == persons::kSex) f |= Qt::ItemIsEditable;
  return f;
}

bool SelectPersonModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.row() != NewRow() || column_id_of(index) != persons::kSex)
    return false;
  new_person_.sex_text_id = value.toInt();
  emit dataChanged(index, index);
  return true;
}

QMimeData* SelectPersonModel::mimeData(const QModelIndexList&) const { return nullptr; }

void SelectPersonModel::AddNewRow() {
  if (has_new_row_) return;
  // Read before has_new_row_ is set, because rowCount counts the new row from then on: with 9 rows
  // shown, the new one is row 9.
  const int row = rowCount();
  beginInsertRows({}, row, row);
  has_new_row_ = true;
  new_person_ = {};
  new_person_.name = cells::name_cell(uitext::current_index()).name;
  endInsertRows();
}

void SelectPersonModel::RemoveNewRow() {
  if (!has_new_row_) return;
  // Read while the row still counts; once the flag is cleared there is no new row to ask for.
  const int row = NewRow();
  beginRemoveRows({}, row, row);
  has_new_row_ = false;
  new_person_ = {};
  endRemoveRows();
}

void SelectPersonModel::SetNewName(const editing::NameParts& name) {
  if (!has_new_row_) return;
  new_person_.name = name;
  const int row = NewRow();
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// --- NewRowSexDelegate ---------------------------------------------------------------

QWidget* NewRowSexDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* combo = new QComboBox(parent);
  // Each entry carries its text id as data. That id is what the model stores and what
  // setEditorData looks for.
  combo->addItem(icons::male(), qtext::text(picker::kMale), picker::kMale);
  combo->addItem(icons::female(), qtext::text(picker::kFemale), picker::kFemale);
  combo->addItem(qtext::text(picker::kUnknown), picker::kUnknown);
  // The cell is narrow; the list shows the whole texts.
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
  combo->view()->setMinimumWidth(widest + combo->iconSize().width() + 40);
  auto* self = const_cast<NewRowSexDelegate*>(this);
  // A choice is stored and the editor closed at once, without waiting for the cell to lose the
  // focus. The signals are not const, hence the cast.
  connect(combo, &QComboBox::activated, self, [self, combo] {
    emit self->commitData(combo);
    emit self->closeEditor(combo);
  });
  // The list drops down from the event loop, after the view has placed the editor in its cell.
  // With the combo as context, nothing happens if it is gone by then.
  QTimer::singleShot(0, combo, &QComboBox::showPopup);
  return combo;
}

void NewRowSexDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  // Nothing is chosen until the user chooses.
  combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toInt()));
}

void NewRowSexDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  // With nothing chosen the index is -1, and the model keeps the value it had.
  if (combo->currentIndex() >= 0) model->setData(index, combo->currentData(), Qt::EditRole);
}

// --- CSelectPersonGridWnd -------------------------------------------------------------

CSelectPersonGridWnd::CSelectPersonGridWnd(int context_id, QWidget* parent)
    : CQVNLargeGridWnd(parent), model_(context_id) {
  SetColumns(kSelectColumns.data(), kSelectColumns.size(), QStringLiteral("SelectPersonGrid"));
  setObjectName(QStringLiteral("SelectPersonGrid"));
  setModel(&model_);
  setIconSize(QSize(14, 14));
  setDragEnabled(false);
  // No click or key opens an editor by itself; mousePressEvent and OnNewPerson call edit() for the
  // sex cell of the new row.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A view does not own its delegates, so the grid is made the parent.
  setItemDelegateForColumn(FindColumnById(persons::kSex), new NewRowSexDelegate(this));
  // Enabling sorting sorts at once by the indicator's section, so the indicator is first set to no
  // column.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
  setSortingEnabled(true);
  // The last shown column takes the room the others leave.
  horizontalHeader()->setStretchLastSection(true);
  LoadColumnLayout();
  // Sorting moves the rows: the focus stays on its person.
  connect(&model_, &PersonsModel::rowsReordering, this, [this] { keep_person_ = GetFocusedRowId(); });
  // The person is looked up again by id, since its row number may have changed. The current column
  // is kept.
  connect(&model_, &PersonsModel::rowsReordered, this, [this] {
    if (!keep_person_) return;
    const int row = model_.RowOfPerson(keep_person_);
    if (row >= 0) setCurrentIndex(model_.index(row, currentIndex().isValid() ? currentIndex().column() : 0));
  });
}

void CSelectPersonGridWnd::FillRows(family::Database& db) {
  if (db.is_open()) model_.Fill(db.doc);
}

int CSelectPersonGridWnd::FindRowById(int id) const { return model_.RowOfPerson(id); }

// Scrolls to a row up to 8 below first and then back to the wanted one, so that the rows after it
// are in view too where there is room. For row 5 of 10 the first target is min(13, 9) = 9. A row
// out of range, such as the -1 of a failed lookup, changes nothing, so callers may pass a lookup's
// result directly.
void CSelectPersonGridWnd::FocusRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  const int first = horizontalHeader()->logicalIndex(0);
  scrollTo(model_.index(std::min(row + 8, model_.rowCount() - 1), first));
  setCurrentIndex(model_.index(row, first));
  scrollTo(currentIndex());
}

void CSelectPersonGridWnd::mousePressEvent(QMouseEvent* event) {
  CQVNLargeGridWnd::mousePressEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() && index.row() == model_.NewRow() &&
      column_id_of(index) == persons::kSex) {
    setCurrentIndex(index);
    edit(index);
  }
}

// A double click on a person accepts the dialog. In the new row only the name cell answers, by
// asking for the name.
void CSelectPersonGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !index.isValid()) return;
  if (index.row() != model_.NewRow()) {
    emit rowActivated();
  } else if (column_id_of(index) == persons::kName) {
    emit newRowNameRequested();
  }
}

// --- CSelectPersonDlg -----------------------------------------------------------------

CSelectPersonDlg::CSelectPersonDlg(family::Database& db, QWidget* parent, int preselected, int context, int suffix,
                                   bool new_allowed)
    : QDialog(parent), db_(db), preselected_(preselected), new_allowed_(new_allowed) {
  setObjectName(QStringLiteral("CSelectPersonDlg"));
  setWindowTitle(qtext::qs(picker::caption(suffix)));
  grid_ = new CSelectPersonGridWnd(context, this);
  find_label_ = new QLabel(qtext::plain(picker::kFind), this);
  search_ = new CNoSelectEdit(this);
  search_->setMaxLength(static_cast<int>(picker::kMaxSearch));
  find_label_->setBuddy(search_);
  new_ = new QPushButton(qtext::plain(picker::kNewPerson), this);
  view_ = new QPushButton(qtext::plain(picker::kViewPerson), this);
  ok_ = new QPushButton(qtext::plain(txt::kOk), this);
  cancel_ = new QPushButton(qtext::plain(txt::kCancel), this);
  ok_->setDefault(true);
  // Buttons of a dialog are auto-default and would take the Enter key when focused; without that
  // it stays with OK.
  for (QPushButton* b : {new_, view_, ok_, cancel_}) b->setAutoDefault(false);
  ok_->setEnabled(false);
  view_->setEnabled(false);
  new_->setEnabled(new_allowed_);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(find_label_);
  bottom->addWidget(search_, 1);
  bottom->addSpacing(8);
  bottom->addWidget(new_);
  bottom->addWidget(view_);
  bottom->addSpacing(16);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(bottom);
  // The check box exists only where new persons are allowed, so accept tests the pointer before
  // reading it.
  if (new_allowed_) {
    open_ = new QCheckBox(qtext::plain(picker::kOpenPerson), this);
    layout->addWidget(open_);
  }
  search_->setMinimumWidth(std::max(160, search_->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14));
  resize(std::max(640, layout->sizeHint().width()), 440);

  connect(ok_, &QPushButton::clicked, this, &CSelectPersonDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &CSelectPersonDlg::reject);
  connect(new_, &QPushButton::clicked, this, &CSelectPersonDlg::OnNewPerson);
  connect(view_, &QPushButton::clicked, this, &CSelectPersonDlg::OnViewPerson);
  connect(search_, &QLineEdit::textChanged, this, &CSelectPersonDlg::OnSearchChanged);
  connect(grid_, &CSelectPersonGridWnd::rowActivated, this, &CSelectPersonDlg::accept);
  connect(grid_, &CSelectPersonGridWnd::newRowNameRequested, this, [this] { EditNewName(); });
  connect(grid_->itemDelegateForColumn(grid_->Column(persons::kSex)), &QAbstractItemDelegate::closeEditor, this,
          [this] { QTimer::singleShot(0, this, &CSelectPersonDlg::OnSexChosen); });
  // Persons made here or elsewhere while the picker is open.
  connect(&notices_, &ChangeNotices::personsChanged, this, [this](const PersonChangeList& list) {
    // The names kept for the search may be out of date for these persons, so they are dropped
    // before the rows change.
    for (int id : list.ids) search_names_.forget(id);
    grid_->Model().Update(std::vector<int>(list.ids.begin(), list.ids.end()));
    UpdateButtons();
  });

  grid_->FillRows(db_);
  // Connected only now because setModel, called in the grid's constructor, gives the view a new
  // selection model.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, &CSelectPersonDlg::OnCurrentChanged);
  // Negative when the preselected person is not in the list or is the context; then no row is
  // focused and OK stays disabled.
  const int row = grid_->FindRowById(preselected_);
  if (row >= 0) {
    grid_->FocusRow(row);
    grid_->setFocus();
  }
  UpdateButtons();
}

CSelectPersonDlg::~CSelectPersonDlg() = default;

void CSelectPersonDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  // The preselected row is shown with its neighbours once the grid has its size.
  if (grid_->currentIndex().isValid()) QTimer::singleShot(0, this, [this] {
      // Scrolling goes only as far as needed, so it starts from the top for FocusRow to bring the
      // following rows into view at the grid's real height.
      grid_->scrollToTop();
      grid_->FocusRow(grid_->currentIndex().row());
    });
  // The template's size is the smallest; a larger saved size comes back.
  minimum_ = size();
  setMinimumSize(minimum_);
  picker::Size saved;
  if (picker::saved_size(&saved)) {
    const picker::Size own{width(), height()};
    const picker::Size grown = picker::restored_size(own, saved);
    if (grown.width > own.width || grown.height > own.height) {
      resize(grown.width, grown.height);
      if (const QScreen* screen = this->screen()) {
        const QRect desk = screen->availableGeometry();
        int x = 0;
        int y = 0;
        picker::place_grown(desk.width(), desk.height(), {frameGeometry().width(), frameGeometry().height()}, &x, &y);
        // The place is worked out within the available area, which need not start at 0: with the
        // area's top at 30 and y = 100, the window goes to 130.
        move(desk.x() + x, desk.y() + y);
      }
    }
  }
  // Set last, so that resizes made during this set-up do not count as the user's in resizeEvent.
  shown_ = true;
}

void CSelectPersonDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (shown_) resized_ = true;
}

void CSelectPersonDlg::SaveSizeIfResized() {
  if (!resized_) return;
  if (picker::save_size({width(), height()})) trace::error("picker", "cannot keep the picker's size");
}

void CSelectPersonDlg::UpdateButtons() {
  const bool focused = grid_->currentIndex().isValid();
  ok_->setEnabled(focused);
  view_->setEnabled(focused);
}

void CSelectPersonDlg::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  UpdateButtons();
  SelectPersonModel& model = grid_->Model();
  // Leaving the new row makes the person; the rows change after the
  // selection's own work is done.
  if (previous.isValid() && model.HasNewRow() && previous.row() == model.NewRow() &&
      (!current.isValid() || current.row() != model.NewRow()) && !committing_) {
    // By the time this runs the focus may be back on the new row, or the row may be gone, so both
    // are checked again. The committing_ flag keeps the focus changes made by CommitNewRow itself
    // from starting another commit.
    QTimer::singleShot(0, this, [this] {
      const QModelIndex now = grid_->currentIndex();
      if (grid_->Model().HasNewRow() && (!now.isValid() || now.row() != grid_->Model().NewRow())) {
        // The commit can add and remove rows, so the person the user moved to is remembered by id
        // and focused again afterwards.
        const int keep = grid_->GetFocusedRowId();
        static_cast<void>(CommitNewRow());
        if (keep > 0) grid_->FocusRow(grid_->FindRowById(keep));
        UpdateButtons();
      }
    });
  }
}

void CSelectPersonDlg::OnSearchChanged(const QString& text) {
  const std::u16string typed = qtext::us(text);
  SelectPersonModel& model = grid_->Model();
  // The search gives a table row, which is turned into a shown row through the person's id.
  // Without a match the focus stays. A match found while the new row is focused leaves that row
  // and so commits it.
  const int t = search_names_.find(model.table(), typed, model.ContextId());
  if (t < 0) return;
  grid_->FocusRow(model.RowOfPerson(model.table().person_id(t)));
}

void CSelectPersonDlg::OnNewPerson() {
  if (!new_allowed_) return;
  SelectPersonModel& model = grid_->Model();
  // There is one new row at most, so an open one is committed before the next is added.
  if (model.HasNewRow() && !CommitNewRow()) {
    // A row without a name went; a failed commit keeps its row.
    if (model.HasNewRow()) return;
  }
  model.AddNewRow();
  const QModelIndex sex = model.index(model.NewRow(), grid_->Column(persons::kSex));
  grid_->setFocus();
  grid_->scrollTo(sex);
  grid_->setCurrentIndex(sex);
  // Starts the entry of a person: the sex list opens, and once its editor has closed OnSexChosen
  // asks for the name.
  grid_->edit(sex);
}

void CSelectPersonDlg::OnSexChosen() {
  SelectPersonModel& model = grid_->Model();
  // A row that already has a name is left alone, so changing the sex later does not ask for the
  // name again.
  if (!model.HasNewRow() || !blank(model.NewPersonData().name.full)) return;
  grid_->setCurrentIndex(model.index(model.NewRow(), grid_->Column(persons::kName)));
  EditNewName();
}

bool CSelectPersonDlg::EditNewName() {
  SelectPersonModel& model = grid_->Model();
  if (!model.HasNewRow()) return false;
  // The dialog works on a copy, and a cancelled edit leaves the row as it was.
  editing::NameParts name = model.NewPersonData().name;
  if (!InstalledCellDialogs().EditName(this, &name)) return false;
  model.SetNewName(name);
  return true;
}

// True when no new row is left to deal with, when a commit is already running, or when the person
// was made. False when a nameless row was dropped or the database refused the person; in the
// second case the row stays with what was entered.
bool CSelectPersonDlg::CommitNewRow() {
  SelectPersonModel& model = grid_->Model();
  if (!model.HasNewRow() || committing_) return true;
  committing_ = true;
  // Noted beforehand, because removing the row moves the current index.
  const bool focused_new = grid_->currentIndex().isValid() && grid_->currentIndex().row() == model.NewRow();
  bool ok = false;
  if (blank(model.NewPersonData().name.full)) {
    // A person without a name is never made: the row goes, and nothing is
    // focused.
    model.RemoveNewRow();
    if (focused_new) {
      grid_->selectionModel()->clearCurrentIndex();
      grid_->clearSelection();
    }
  } else {
    int id = 0;
    PersonChangeList changes;
    // A result other than zero means failure.
    if (picker::commit_new_person(db_, model.NewPersonData(), &id, &changes)) {
      model::tell(txt::kOperationFailed);
    } else {
      // The change notice has brought the person's row into the list.
      created_id_ = id;
      model.RemoveNewRow();
      // The focus passes to the made person only if it was on the new row; otherwise the user's
      // own place is kept.
      if (focused_new) grid_->FocusRow(grid_->FindRowById(id));
      ok = true;
    }
  }
  committing_ = false;
  UpdateButtons();
  return ok;
}

void CSelectPersonDlg::OnViewPerson() {
  // Committing first lets a person just entered be viewed too: the focus is then on its real row,
  // which has an id.
  if (!CommitNewRow()) return;
  const int id = grid_->GetFocusedRowId();
  if (id <= 0) return;
  if (person_viewer()) person_viewer()(id);
}

void CSelectPersonDlg::SetPersonViewer(PersonViewer viewer) { person_viewer() = std::move(viewer); }

void CSelectPersonDlg::accept() {
  model::BusyScope busy;
  SaveSizeIfResized();
  // If this fails the dialog stays open. After a success with the new row focused, the current row
  // is the made person, who becomes the choice.
  if (!CommitNewRow()) return;
  const QModelIndex current = grid_->currentIndex();
  SelectPersonModel& model = grid_->Model();
  const int t = current.isValid() ? model.TableRow(current.row()) : -1;
  if (t < 0) return;
  const int id = model.table().person_id(t);
  // Only the person made last in this picker gets the placeholder as its date of birth; for others
  // the text is empty.
  const std::u16string birth = id == created_id_ ? std::u16string(picker::kDatePlaceholder) : std::u16string();
  // Built before the model is cleared, since the id and the sex are read from its table.
  result_ = picker::result_for(db_.doc, id, model.table().sex(t), birth);
  result_.open_person = open_ && open_->isChecked();
  grid_->SaveColumnLayout();
  model.Clear();
  QDialog::accept();
}

// The size and the columns are kept on cancel too. A new row still open is not committed, while
// persons already made are not taken back.
void CSelectPersonDlg::reject() {
  SaveSizeIfResized();
  grid_->SaveColumnLayout();
  QDialog::reject();
}
