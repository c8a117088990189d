/*
 * Lists problems in a table and passes the chosen one to a callback that shows its field. Whether
 * an errors document was given settles the mode: with one, rows are read from it on demand;
 * without, from a copied list. Both constructors set their source first and then call Build, which
 * makes the widgets, fills the rows and sets the texts. Row numbers double as problem indexes, so
 * the table has to keep the order of its source.
 */
#include "editing/ui/error_list_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editing/database_check.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

// The document is borrowed and read again on a language change and on each jump, so it must
// outlive the window's use of it. A null pointer would give mode 1 with an empty list.
CErrorListDlg::CErrorListDlg(xml* errors, Jump jump, QWidget* parent)
    : QDialog(parent, Qt::Window), errors_(errors), jump_(std::move(jump)) {
  Build();
}

CErrorListDlg::CErrorListDlg(const PersonProblems& problems, QString person_name, Jump jump, QWidget* parent)
    : QDialog(parent, Qt::Window), person_name_(std::move(person_name)), jump_(std::move(jump)) {
  // The problems are copied, so the caller's list may change or go afterwards; Refresh brings in a
  // new one.
  problems_.assign(problems.begin(), problems.end());
  Build();
}

void CErrorListDlg::Build() {
  setObjectName(QStringLiteral("ErrorList"));
  setModal(false);
  grid_ = new QTableWidget(this);
  grid_->setColumnCount(Mode() == 2 ? 2 : 1);
  grid_->horizontalHeader()->setVisible(false);
  grid_->verticalHeader()->setVisible(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setWordWrap(true);
  grid_->horizontalHeader()->setStretchLastSection(true);
  if (Mode() == 2) grid_->setColumnWidth(0, 200);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { JumpToError(row); });
  jump_button_ = new QPushButton(this);
  close_ = new QPushButton(this);
  // With no current row this passes -1, which JumpToError turns away.
  connect(jump_button_, &QPushButton::clicked, this, [this] { JumpToError(grid_->currentRow()); });
  connect(close_, &QPushButton::clicked, this, &CErrorListDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(jump_button_);
  buttons->addStretch();
  buttons->addWidget(close_);
  layout->addLayout(buttons);
  resize(Mode() == 2 ? 640 : 420, 300);
  Fill();
  Relocalise();
}

void CErrorListDlg::Fill() {
  // Dropping all rows first deletes the old items, so a shorter list leaves nothing behind.
  grid_->setRowCount(0);
  if (Mode() == 2) {
    const int n = dbcheck::error_count(*errors_);
    grid_->setRowCount(n);
    for (int i = 0; i < n; ++i) {
      const dbcheck::Problem p = dbcheck::problem_at(*errors_, i);
      grid_->setItem(i, 0, new QTableWidgetItem(QString::fromUtf8(p.title.c_str()).left(79)));
      grid_->setItem(i, 1, new QTableWidgetItem(qtext::text(p.code)));
    }
  } else {
    grid_->setRowCount(static_cast<int>(problems_.size()));
    for (size_t i = 0; i < problems_.size(); ++i)
      grid_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(qtext::text(problems_[i].message)));
  }
  grid_->resizeRowsToContents();
  // The first problem is made current, so the jump button has a target at once.
  if (grid_->rowCount() > 0) grid_->setCurrentCell(0, 0);
}

void CErrorListDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  grid_->resizeRowsToContents();
}

void CErrorListDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The last column stretches with the window, so a new width changes where the messages wrap.
  grid_->resizeRowsToContents();
}

void CErrorListDlg::Refresh(const PersonProblems& problems) {
  // In mode 2 the rows belong to the errors document, and a person's list must not replace them.
  if (Mode() == 2) return;
  problems_.assign(problems.begin(), problems.end());
  Fill();
}

void CErrorListDlg::SetPersonName(const QString& name) {
  person_name_ = name;
  Relocalise();
}

void CErrorListDlg::Relocalise() {
  const QString errors = qtext::plain(txt::kErrors);
  const QString first = Mode() == 2 ? qtext::plain(txt::kCheckDatabaseTitle) : person_name_.left(240);
  // A name "Ann" gives "Ann - " and the word for errors; without a name that word stands alone.
  setWindowTitle(first.isEmpty() ? errors : first + QStringLiteral(" - ") + errors);
  jump_button_->setText(qtext::plain(txt::kJumpToError));
  close_->setText(qtext::plain(txt::kOk));
  // The messages follow the language too.
  for (int i = 0; i < grid_->rowCount(); ++i) {
    QTableWidgetItem* item = grid_->item(i, Mode() == 2 ? 1 : 0);
    if (!item) continue;
    if (Mode() == 2) item->setText(qtext::text(dbcheck::problem_at(*errors_, i).code));
    else if (static_cast<size_t>(i) < problems_.size()) item->setText(qtext::text(problems_[i].message));
  }
  grid_->resizeRowsToContents();
}

void CErrorListDlg::JumpToError(int row) {
  if (row < 0 || row >= grid_->rowCount() || !jump_) return;
  if (Mode() == 2) {
    const dbcheck::Problem p = dbcheck::problem_at(*errors_, row);
    // A database problem without a person has no window to open, so nothing happens for it.
    if (p.person > 0) jump_(p.person, p.tab, p.control, p.seqno);
  } else if (static_cast<size_t>(row) < problems_.size()) {
    const PersonProblem& p = problems_[row];
    // The person is passed as 0, since the callback of a person window already concerns one
    // person.
    jump_(0, p.page, p.control, p.row);
  }
}

int CErrorListDlg::RowCount() const { return grid_->rowCount(); }

QString CErrorListDlg::CellText(int row, int column) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  return item ? item->text() : QString();
}

// The close button, Escape and closing the window all come through here, so the document is
// emptied on each of these ways out.
void CErrorListDlg::reject() {
  // The next check starts from an empty document.
  if (errors_) dbcheck::clear_errors(*errors_);
  QDialog::reject();
}
