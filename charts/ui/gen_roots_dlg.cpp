/*
 * Shows a list of root persons in a table and hands the person of a clicked row to a callback. The
 * rows live in a chart::RootsList inside the model; the dialog changes that list and then resets
 * the model so that the view reads it anew. Around a chart rebuild the order is ForgetRows, then
 * FillRoots, which fills, resets and finally puts the focus back. The focused row is kept in the
 * list, written by the table's signals and read by Focus. The window's position outlives the
 * dialog in file-level variables.
 */
#include "charts/ui/gen_roots_dlg.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "model/family.h"
#include "model/options.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

namespace {
// Where the window was closed, while the program runs; none before.
QPoint g_position(-1, -1);
bool g_placed = false;

// Text id and base width of each column, in the order that data() and headerData() number them.
constexpr std::array<std::pair<int, int>, 3> kColumns = {
    {{txt::kSearchName, 110}, {txt::kSearchLived, 80}, {txt::kSearchReferencedPlaces, 110}}};
}  // namespace

int CRootsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.rows().size());
}

int CRootsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant CRootsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const chart::RootRow& row = list_.rows()[static_cast<size_t>(index.row())];
  // The id is given for whichever column is asked, so a click on any cell of a row finds the
  // person.
  if (role == Qt::UserRole) return row.person_id;
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case 0:
      return qtext::qs(row.name);
    case 1:
      return qtext::qs(row.lived);
    default:
      return qtext::qs(row.places);
  }
}

QVariant CRootsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2) return {};
  return qtext::plain(kColumns[static_cast<size_t>(section)].first);
}

// The list has changed before this call. The reset clears the view's current row without a
// currentRowChanged signal, so the focused row kept in the list survives for Focus.
void CRootsModel::Reset() {
  beginResetModel();
  endResetModel();
}

CGenRootsDlg::CGenRootsDlg(family::Database& db, QWidget* parent, std::function<void(int)> show_person)
    : QDialog(parent, Qt::Tool), db_(db), model_(new CRootsModel(this)), table_(new QTableView(this)),
      show_person_(std::move(show_person)) {
  setModal(false);
  setObjectName(QStringLiteral("CGenRootsDlg"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(table_);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    model_->List().set_focused_row(index.row());
    if (show_person_) show_person_(model_->data(index, Qt::UserRole).toInt());
  });
  // Keyboard moves are remembered too, but a person is shown on a click alone.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    model_->List().set_focused_row(current.isValid() ? current.row() : -1);
  });
  resize(440, 320);
  if (g_placed) move(g_position);
  FillRoots();
  Relocalise();
}

CGenRootsDlg::~CGenRootsDlg() = default;

const chart::RootsList& CGenRootsDlg::List() const { return model_->List(); }

void CGenRootsDlg::ForgetRows() {
  model_->List().forget_rows();
  model_->Reset();
}

void CGenRootsDlg::FillRoots() {
  family::Database& db = db_;
  if (!db.is_open() || db.graph.node_count() == 0) {
    model_->List().fill(std::vector<chart::RootRow>{});
  } else {
    model_->List().fill(db.graph, db.doc, g_chart_options.value());
  }
  model_->Reset();
  Focus();
}

void CGenRootsDlg::Focus() {
  const chart::RootsList& list = model_->List();
  const int row = list.focused_row();
  if (row < 0) return;
  const int focused = row;
  // The target is scrolled to first; setCurrentIndex then moves the view no further than it must
  // to show the focused row.
  table_->scrollTo(model_->index(list.scroll_target(), 0));
  table_->setCurrentIndex(model_->index(focused, 0));
  table_->selectRow(focused);
}

void CGenRootsDlg::Relocalise() {
  setWindowTitle(qtext::plain(txt::kRootsOfFamilies));
  // Base widths grow by a third in whole numbers: 110 becomes 146 and 80 becomes 106.
  for (int c = 0; c < 3; ++c) table_->setColumnWidth(c, kColumns[static_cast<size_t>(c)].second * 4 / 3);
  model_->Relabel();
}

void CGenRootsDlg::done(int result) {
  // Read before the base class hides the window.
  g_position = pos();
  g_placed = true;
  QDialog::done(result);
}

void CGenRootsDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QDialog::changeEvent(event);
}
