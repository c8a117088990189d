/*
 * Provides two modeless tool windows: a text search that steps from match to match on the active
 * page, and a search by criteria that lists the persons it finds. The first walks the persons list
 * or the nodes of a chart page and selects the match there. The second collects its fields into
 * criteria, runs them over the frame's database and fills a result grid, where a double click
 * shows the person in the main window. The last text and both positions live in file-wide
 * variables, so they survive the windows. Registration puts both windows into a frame when one of
 * their commands first runs.
 */
#include "editing/ui/search_dlg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/persons_table.h"
#include "shell/ui/child_view.h"
#include "shell/ui/commands.h"
#include "shell/ui/icons.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace {

constexpr int kPersonsPage = 0;

// Shared by the windows of one run: the last text and where they stood.
QString g_last_find_text;
// An x of -1 stands for no position remembered yet; place then leaves the window where it is.
QPoint g_find_position(-1, -1);
QPoint g_adv_position(-1, -1);

// Gives -1 without a frame or child view, which equals no page index, so the callers' comparisons
// simply fail.
int active_page(CMainFrame* frame) { return frame && frame->ChildView() ? frame->ChildView()->currentIndex() : -1; }

CPersonsLargeGridWnd* persons_list(CMainFrame* frame) {
  return frame && frame->ChildView() ? frame->ChildView()->Persons() : nullptr;
}

void place(QWidget* window, const QPoint& remembered) {
  if (remembered.x() >= 0) window->move(remembered);
}

}  // namespace

void ShowPersonOnActivePage(CMainFrame* frame, int person_id) {
  if (frame) frame->ShowPersonOnActivePage(person_id);
}

// --- CExtGridWnd_AS_AnalyzeClick -------------------------------------------------------

class CExtGridWnd_AS_AnalyzeClick::Model : public QAbstractTableModel {
 public:
  // The column count is fixed for the model's life; headers and rows may be replaced at will.
  Model(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    // value() gives an empty string for a column the row has no text for, so short rows are
    // allowed.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return row.texts.value(index.column());
    if (role == Qt::DecorationRole && index.column() == 0 && !row.sex.isNull()) return row.sex;
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headers_.value(section);
    return {};
  }
  void set_headers(const QStringList& headers) {
    headers_ = headers;
    // Sections are counted from 0, so four columns announce 0 to 3.
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
  }
  void set_rows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  void append(Row row) {
    const int n = rowCount();
    // The new row's number is the old count: with three rows it becomes row 3. The vector may
    // change only between the begin and end calls, or the view's indexes go wrong.
    beginInsertRows(QModelIndex(), n, n);
    rows_.push_back(std::move(row));
    endInsertRows();
  }
  void remove(int row) {
    // A row out of range is ignored, as beginRemoveRows must not be given one.
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  // The pointer goes into the vector, so it holds only until the rows next change.
  const Row* at(int row) const { return row >= 0 && row < rowCount() ? &rows_[static_cast<size_t>(row)] : nullptr; }

 private:
  int columns_;
  QStringList headers_;
  std::vector<Row> rows_;
};

CExtGridWnd_AS_AnalyzeClick::CExtGridWnd_AS_AnalyzeClick(ShowPerson show, int columns, QWidget* parent)
    : QTableView(parent), model_(new Model(columns, this)), show_(std::move(show)) {
  // The model has to be set before the connections below, because setModel gives the view a new
  // selection model.
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setStretchLastSection(true);
  setWordWrap(false);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CExtGridWnd_AS_AnalyzeClick::currentRowChanged);
  // A reset drops the current row without currentChanged being emitted, so it is reported from the
  // model.
  connect(model_, &QAbstractItemModel::modelReset, this, &CExtGridWnd_AS_AnalyzeClick::currentRowChanged);
  // Removing a row above the current one shifts its number without changing the current item: with
  // row 5 current, removing row 2 makes it row 4.
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &CExtGridWnd_AS_AnalyzeClick::currentRowChanged);
}

CExtGridWnd_AS_AnalyzeClick::~CExtGridWnd_AS_AnalyzeClick() = default;

void CExtGridWnd_AS_AnalyzeClick::SetHeaders(const QStringList& headers, const std::vector<int>& widths) {
  model_->set_headers(headers);
  // Fewer widths than columns are fine; the remaining columns keep theirs.
  for (size_t c = 0; c < widths.size(); ++c) setColumnWidth(static_cast<int>(c), widths[c]);
}

void CExtGridWnd_AS_AnalyzeClick::SetRows(std::vector<Row> rows) { model_->set_rows(std::move(rows)); }

void CExtGridWnd_AS_AnalyzeClick::AppendRow(Row row) { model_->append(std::move(row)); }

void CExtGridWnd_AS_AnalyzeClick::RemoveRow(int row) { model_->remove(row); }

int CExtGridWnd_AS_AnalyzeClick::rowCount() const { return model_->rowCount(); }

int CExtGridWnd_AS_AnalyzeClick::currentRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() : -1;
}

// A negative row clears the current one. So does a row past the end, since the model returns an
// invalid index for it.
void CExtGridWnd_AS_AnalyzeClick::SetCurrentRow(int row) {
  setCurrentIndex(row >= 0 ? model_->index(row, 0) : QModelIndex());
}

// Returns 0 for a row that does not exist.
int CExtGridWnd_AS_AnalyzeClick::PersonAt(int row) const {
  const Row* r = model_->at(row);
  return r ? r->person : 0;
}

QString CExtGridWnd_AS_AnalyzeClick::Text(int row, int column) const {
  const Row* r = model_->at(row);
  return r ? r->texts.value(column) : QString();
}

void CExtGridWnd_AS_AnalyzeClick::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  // Only the height of the click counts, so a double click to the right of the last column still
  // hits its row. Below the last row rowAt gives -1 and nothing is shown.
  const int row = rowAt(event->position().toPoint().y());
  if (row >= 0 && show_) show_(PersonAt(row));
}

void CExtGridWnd_AS_AnalyzeClick::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (event->button() != Qt::RightButton || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  // A right click makes the row under it current, so whatever acts on the current row afterwards
  // means that one. A click on the empty area changes nothing here.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) setCurrentIndex(index);
}

// --- CSearchDlg ----------------------------------------------------------------------------

CSearchDlg::CSearchDlg(CMainFrame* frame, QWidget* parent) : QDialog(parent, Qt::Tool), frame_(frame) {
  setObjectName(QStringLiteral("Find"));
  setModal(false);
  what_label_ = new QLabel(this);
  what_ = new QLineEdit(this);
  what_->setMaxLength(240);
  // Filled before textChanged is connected, so bringing back the last text does not run the
  // handler; the Find button's state is therefore set separately at the end of the constructor.
  what_->setText(g_last_find_text);
  what_label_->setBuddy(what_);
  match_case_ = new QCheckBox(this);
  direction_ = new QGroupBox(this);
  // Sharing the group box as parent makes the two buttons exclude each other.
  up_ = new QRadioButton(direction_);
  down_ = new QRadioButton(direction_);
  down_->setChecked(true);
  auto* dir = new QHBoxLayout(direction_);
  dir->addWidget(up_);
  dir->addWidget(down_);
  find_ = new QPushButton(this);
  close_ = new QPushButton(this);
  find_->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(what_label_, 0, 0);
  grid->addWidget(what_, 0, 1, 1, 2);
  grid->addWidget(find_, 0, 3);
  grid->addWidget(match_case_, 1, 0, 1, 2, Qt::AlignBottom);
  grid->addWidget(direction_, 1, 2);
  grid->addWidget(close_, 1, 3, Qt::AlignTop);
  grid->setColumnStretch(1, 1);

  // A changed text is a new search, so the stepping starts afresh, and the text is remembered at
  // once rather than on closing.
  connect(what_, &QLineEdit::textChanged, this, [this](const QString& text) {
    find_->setEnabled(!text.isEmpty());
    ResetPosition();
    g_last_find_text = text;
  });
  // Listening to one button is enough, as it toggles whenever the direction changes.
  connect(up_, &QRadioButton::toggled, this, [this] { ResetPosition(); });
  connect(find_, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  if (frame_ && frame_->ChildView()) {
    connect(frame_->ChildView(), &QTabWidget::currentChanged, this, [this] { ResetPosition(); });
    if (CPersonsLargeGridWnd* list = persons_list(frame_)) {
      QAbstractItemModel* model = list->model();
      // Changes in the list only mark the cached names as old. They are read again at the next
      // search, so a burst of changes costs one rebuild.
      auto stale = [this] { names_stale_ = true; };
      connect(model, &QAbstractItemModel::modelReset, this, stale);
      connect(model, &QAbstractItemModel::layoutChanged, this, stale);
      connect(model, &QAbstractItemModel::rowsInserted, this, stale);
      connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
      connect(model, &QAbstractItemModel::dataChanged, this, stale);
    }
  }
  find_->setEnabled(!what_->text().isEmpty());
  Relocalise();
  // The size depends on the captions, so it is fitted after Relocalise has set them.
  adjustSize();
  place(this, g_find_position);
}

// The constructor creates the widgets without captions and relies on this method for them, so a
// new widget with a caption needs its text set here.
void CSearchDlg::Relocalise() {
  setWindowTitle(qtext::plain(txt::kFindTitle));
  what_label_->setText(qtext::plain(txt::kFindWhat));
  match_case_->setText(qtext::plain(txt::kFindMatchCase));
  direction_->setTitle(qtext::plain(txt::kFindDirection));
  up_->setText(qtext::plain(txt::kFindUp));
  down_->setText(qtext::plain(txt::kFindDown));
  find_->setText(qtext::plain(txt::kFindButton));
  close_->setText(qtext::plain(txt::kFindClose));
}

// On the persons page the list is searched. On another page the search needs a CommandPage that
// says it can find nodes, and a graph that has some; otherwise the result is empty and nothing is
// reported.
search::FindResult CSearchDlg::FindNext() {
  if (active_page(frame_) == kPersonsPage) return FindInList();
  // A chart page steps through its boxes.
  auto* page =
      frame_ && frame_->ChildView() ? dynamic_cast<CommandPage*>(frame_->ChildView()->currentWidget()) : nullptr;
  uint32_t flag = 0;
  const ChartGraph& graph = frame_->Db().graph;
  if (!page || !page->FindsNodes(&flag) || graph.node_count() == 0) return {};
  // Called only after the early returns, since each BeginSearch needs its EndSearch to take the
  // wait cursor off again.
  BeginSearch();
  const search::FindResult result = search::find_next_node(stepper_, graph, flag, page->CurrentNode(),
                                                           down_->isChecked(), Expression(), match_case_->isChecked());
  // A negative node means no match, and the page then keeps its current node.
  if (result.found >= 0) page->SelectNode(result.found);
  EndSearch(result);
  return result;
}

// Steps through the names from the list's current row, or from -1 when there is none, in the
// chosen direction. Only the name column is compared. The early returns come before BeginSearch
// for the same reason as in FindNext.
search::FindResult CSearchDlg::FindInList() {
  search::FindResult result;
  CPersonsLargeGridWnd* list = persons_list(frame_);
  if (!list) return result;
  persons::PersonsTable& table = list->Model().table();
  if (table.row_count() == 0) return result;
  BeginSearch();
  const SearchExpression expr = Expression();
  const bool match_case = match_case_->isChecked();
  const QModelIndex focus = list->currentIndex();
  // A reference to the member cache, not a copy; the match function below reads it during the
  // stepping, so the cache must not be rebuilt until that is over.
  const std::vector<std::u16string>& names = Names(table);
  result = stepper_.next(static_cast<int>(names.size()), focus.isValid() ? focus.row() : -1, down_->isChecked(), true,
                         [&](int row) { return expr.match(names[static_cast<size_t>(row)].c_str(), match_case); });
  if (result.found >= 0) {
    // The row found in the table is used directly as a row of the list's model, so the two must
    // keep the same order.
    const QModelIndex index = list->model()->index(result.found, 1);
    list->scrollTo(index);
    list->setCurrentIndex(index);
  }
  EndSearch(result);
  return result;
}

SearchExpression CSearchDlg::Expression() const {
  SearchExpression expr;
  // Kept in a variable so that the characters stay alive while parse reads them.
  const std::u16string query = qtext::us(what_->text());
  expr.parse(query.c_str());
  return expr;
}

// Override cursors are stacked by Qt, so a second call without EndSearch between them would leave
// a wait cursor behind. The old status text goes first, so that it is not taken for this search's
// outcome.
void CSearchDlg::BeginSearch() {
  if (frame_) frame_->statusBar()->clearMessage();
  find_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Undoes BeginSearch and reports the outcome: status and message are text ids, and 0 means there
// is nothing to say. The button comes back only if there is text to look for.
void CSearchDlg::EndSearch(const search::FindResult& result) {
  if (result.status && frame_) frame_->statusBar()->showMessage(qtext::text(result.status));
  QApplication::restoreOverrideCursor();
  find_->setEnabled(!what_->text().isEmpty());
  // Comes last, so that the message meets the normal cursor and a working button.
  if (result.message) model::tell(result.message);
}

const std::vector<std::u16string>& CSearchDlg::Names(persons::PersonsTable& table) {
  // The count is compared as well as the flag: with 500 names held and 501 rows in the table, the
  // names are all read again even if no change was signalled. This also fills the cache on the
  // first search.
  if (names_stale_ || names_.size() != static_cast<size_t>(table.row_count())) {
    names_.resize(static_cast<size_t>(table.row_count()));
    for (int row = 0; row < table.row_count(); ++row)
      names_[static_cast<size_t>(row)] = table.cell(row, persons::kName);
    names_stale_ = false;
  }
  return names_;
}

// Both accepting and rejecting a dialog end in done, so the position is caught here whichever way
// it closes. pos and move both include the window frame, so the window does not creep.
void CSearchDlg::done(int result) {
  g_find_position = pos();
  QDialog::done(result);
}

// --- CAdvSearchDlg ---------------------------------------------------------------------

CAdvSearchDlg::CAdvSearchDlg(CMainFrame* frame, QWidget* parent) : QDialog(parent, Qt::Tool), frame_(frame) {
  setObjectName(QStringLiteral("AdvancedFind"));
  setModal(false);
  auto line = [this](int max, int chars) {
    auto* e = new QLineEdit(this);
    e->setMaxLength(max);
    // With a character count the field gets a fixed width: where a zero is 7 pixels wide, 5
    // characters give 7 * 5 + 16 = 51. A count of 0 leaves the field free to stretch.
    if (chars > 0) e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
    return e;
  };
  period_box_ = new QGroupBox(this);
  // The length is the only limit set on what is typed, four characters for the period and two for
  // the ages; the contents are judged by check_criteria when the search runs.
  period_from_ = line(4, 5);
  period_to_ = line(4, 5);
  auto* period = new QHBoxLayout(period_box_);
  period->addWidget(period_from_);
  period->addWidget(new QLabel(QStringLiteral("-"), period_box_));
  period->addWidget(period_to_);
  period->addStretch();
  age_box_ = new QGroupBox(this);
  age_label_ = new QLabel(age_box_);
  age_from_ = line(2, 3);
  age_to_ = line(2, 3);
  auto* age = new QHBoxLayout(age_box_);
  age->addWidget(age_label_);
  age->addWidget(age_from_);
  age->addWidget(new QLabel(QStringLiteral("-"), age_box_));
  age->addWidget(age_to_);
  age->addStretch();
  sex_box_ = new QGroupBox(this);
  male_ = new QRadioButton(sex_box_);
  female_ = new QRadioButton(sex_box_);
  any_sex_ = new QRadioButton(sex_box_);
  // Checked before the toggled signals are connected, so no handler runs for the starting choice.
  any_sex_->setChecked(true);
  auto* sex = new QHBoxLayout(sex_box_);
  sex->addWidget(male_);
  sex->addWidget(female_);
  sex->addWidget(any_sex_);
  name_label_ = new QLabel(this);
  spouse_label_ = new QLabel(this);
  child_label_ = new QLabel(this);
  any_label_ = new QLabel(this);
  name_ = line(80, 0);
  spouse_ = line(80, 0);
  child_ = line(80, 0);
  any_ = line(160, 0);
  // The 4 must match both the headers set in Relocalise and the texts FindPersons puts into a row.
  grid_ = new CExtGridWnd_AS_AnalyzeClick([this](int id) { ShowPersonOnActivePage(frame_, id); }, 4, this);
  clear_ = new QPushButton(this);
  find_ = new QPushButton(this);
  close_ = new QPushButton(this);
  find_->setDefault(true);

  auto* top = new QHBoxLayout;
  top->addWidget(period_box_);
  top->addWidget(age_box_);
  top->addWidget(sex_box_);
  auto* fields = new QGridLayout;
  fields->addWidget(name_label_, 0, 0);
  fields->addWidget(name_, 0, 1);
  fields->addWidget(spouse_label_, 1, 0);
  fields->addWidget(spouse_, 1, 1);
  fields->addWidget(child_label_, 2, 0);
  fields->addWidget(child_, 2, 1);
  fields->addWidget(any_label_, 3, 0);
  fields->addWidget(any_, 3, 1);
  fields->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(clear_);
  buttons->addStretch();
  buttons->addWidget(find_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(fields);
  // The stretch gives the grid the extra height when the window grows.
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);

  // Any change of a criterion empties the results.
  for (QLineEdit* e : {period_from_, period_to_, age_from_, age_to_, name_, spouse_, child_, any_})
    connect(e, &QLineEdit::textChanged, this, [this] { grid_->Clear(); });
  // Switching from one button to another toggles both, so the grid is cleared twice; the second
  // time it is already empty.
  for (QRadioButton* r : {male_, female_, any_sex_})
    connect(r, &QRadioButton::toggled, this, [this] { grid_->Clear(); });
  connect(clear_, &QPushButton::clicked, this, &CAdvSearchDlg::Clear);
  connect(find_, &QPushButton::clicked, this, &CAdvSearchDlg::FindPersons);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  Relocalise();
  resize(620, 480);
  place(this, g_adv_position);
}

void CAdvSearchDlg::Relocalise() {
  setWindowTitle(qtext::plain(txt::kAdvancedSearch));
  period_box_->setTitle(qtext::plain(txt::kPeriodOfTime));
  age_box_->setTitle(qtext::plain(txt::kAgeToSearch));
  age_label_->setText(qtext::plain(txt::kSearchAge));
  sex_box_->setTitle(qtext::plain(txt::kSexToSearch));
  male_->setText(qtext::plain(txt::kMale));
  female_->setText(qtext::plain(txt::kFemale));
  any_sex_->setText(qtext::plain(txt::kSearchAny));
  name_label_->setText(qtext::plain(txt::kNameToSearch));
  spouse_label_->setText(qtext::plain(txt::kSpouseToSearch));
  child_label_->setText(qtext::plain(txt::kChildToSearch));
  any_label_->setText(qtext::plain(txt::kSearchInEveryField));
  clear_->setText(qtext::plain(txt::kSearchClear));
  find_->setText(qtext::plain(txt::kFindButton));
  close_->setText(qtext::plain(txt::kFindClose));
  // The order of the headers is the order of the texts in a result row: sex, name, lived, places.
  grid_->SetHeaders({qtext::plain(txt::kSearchSex), qtext::plain(txt::kSearchName), qtext::plain(txt::kSearchLived),
                     qtext::plain(txt::kSearchReferencedPlaces)},
                    {34, 150, 100, 185});
}

// Takes the texts as typed, without checking them; FindPersons passes the result through
// check_criteria before using it.
search::Criteria CAdvSearchDlg::Criteria() const {
  search::Criteria c;
  c.period_from = qtext::us(period_from_->text());
  c.period_to = qtext::us(period_to_->text());
  c.age_from = qtext::us(age_from_->text());
  c.age_to = qtext::us(age_to_->text());
  c.sex = male_->isChecked()     ? search::Criteria::Sex::kMale
          : female_->isChecked() ? search::Criteria::Sex::kFemale
                                 : search::Criteria::Sex::kAny;
  c.name = qtext::us(name_->text());
  c.spouse = qtext::us(spouse_->text());
  c.child = qtext::us(child_->text());
  c.any_field = qtext::us(any_->text());
  // True only while the page with index 2 is active; without a child view the index is -1 and this
  // stays false.
  c.selected_genera_only = active_page(frame_) == 2;
  return c;
}

// Checks the criteria, runs the search and turns its rows into grid rows. The grid is filled even
// when the search reports a failure, so rows returned before it are still shown.
void CAdvSearchDlg::FindPersons() {
  family::Database& db = frame_->Db();
  if (!db.is_open()) return;
  if (frame_) frame_->statusBar()->clearMessage();
  const search::Criteria criteria = Criteria();
  // The check returns 0 when the criteria are usable, otherwise the id of the text to show. It
  // runs before the wait cursor is set, so this return has nothing to undo.
  if (const int wrong = search::check_criteria(criteria)) {
    model::tell(wrong);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<search::ResultRow> rows;
  const int failed = search::advanced_find(db, criteria, &rows, 0, &life_years_);
  // Fetched once for the whole search rather than for each row.
  const QIcon male = icons::male(), female = icons::female();
  std::vector<CExtGridWnd_AS_AnalyzeClick::Row> shown;
  shown.reserve(rows.size());
  for (const search::ResultRow& r : rows) {
    const QIcon sex = r.sex == search::ResultRow::Sex::kMale     ? male
                      : r.sex == search::ResultRow::Sex::kFemale ? female
                                                                 : QIcon();
    // The first text is left empty because the sex column shows only its icon; a row of neither
    // sex gets an empty icon.
    shown.push_back({r.person, sex, {QString(), qtext::qs(r.name), qtext::qs(r.lived), qtext::qs(r.places)}});
  }
  grid_->SetRows(std::move(shown));
  QApplication::restoreOverrideCursor();
  // The cursor is restored before a message appears. The search's own rows were not moved from, so
  // their being empty still means that nothing matched.
  if (failed) {
    model::tell(failed);
  } else if (rows.empty()) {
    model::tell(txt::kFindNoMatchFound);
  }
}

void CAdvSearchDlg::Clear() {
  for (QLineEdit* e : {name_, spouse_, child_, period_from_, period_to_, age_from_, age_to_, any_}) e->clear();
  any_sex_->setChecked(true);
  // Clearing a filled field empties the grid through its signal, but fields that are already blank
  // emit nothing, so the grid is cleared here as well.
  grid_->Clear();
  name_->setFocus();
}

void CAdvSearchDlg::done(int result) {
  g_adv_position = pos();
  QDialog::done(result);
}

// --- Registration --------------------------------------------------------------------------

void RegisterSearchWindows(FrameParts& parts) {
  // The tool windows are installed in each frame the first time one of
  // their commands runs, after this handler has returned (installing
  // replaces it); the frame's own handler then opens them.
  auto install = [](CMainFrame& frame, int command) {
    // The frame may be gone by the time the timer fires, so it is held by a pointer that turns
    // null with it.
    QPointer<CMainFrame> f(&frame);
    QTimer::singleShot(0, &frame, [f, command] {
      if (!f) return;
      // Whichever command comes first installs both windows. The frame is the parent of each, so
      // they are destroyed together with it.
      f->SetToolWindowFactory(cmd::kFind, [](CMainFrame* m) -> QWidget* { return new CSearchDlg(m, m); });
      f->SetToolWindowFactory(cmd::kAdvancedFind, [](CMainFrame* m) -> QWidget* { return new CAdvSearchDlg(m, m); });
      // Runs the user's command again now that the factories are in place; without it the first
      // use would only install the windows and open nothing.
      f->OnCommand(command);
    });
  };
  parts.add_command(cmd::kFind, [install](CMainFrame& f) { install(f, cmd::kFind); });
  parts.add_command(cmd::kAdvancedFind, [install](CMainFrame& f) { install(f, cmd::kAdvancedFind); });
}
