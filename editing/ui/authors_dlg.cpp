/*
 * Lets the user edit the database's authors and description through a form that stands between the
 * widgets and the database. The constructor loads the form and fills the grid and the edit from
 * it; edits then live in the widgets until Store() copies them back, on a change of tab or on OK.
 * The database is written by the form's apply(), which accept() calls after Store(), so Cancel
 * discards everything. A failed apply keeps the dialog open.
 */
#include "editing/ui/authors_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace {

// The column order is repeated in kWidths, in the cells the constructor fills and in Store();
// change all four together, or texts land in the wrong field.
constexpr int kColumns[] = {txt::kAuthorName, txt::kAuthorAddress, txt::kAuthorPhoneNumber, txt::kAuthorEmail,
                            txt::kAuthorWebpage};
constexpr int kWidths[] = {125, 120, 90, 110, 110};

// A cell without an item reads as empty text, since item() returns null for it.
QString cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

CAuthorDlg::CAuthorDlg(family::Database& db, QWidget* parent) : QDialog(parent), db_(db) {
  setObjectName(QStringLiteral("Authors"));
  form_.load(db_);
  setWindowTitle(qtext::plain(txt::kAuthorsTitle));
  tabs_ = new QTabWidget(this);

  auto* authors_page = new QWidget(tabs_);
  path_ = new QLineEdit(qtext::qs(form_.database_path), authors_page);
  path_->setReadOnly(true);
  grid_ = new QTableWidget(authors_page);
  grid_->setColumnCount(5);
  QStringList headers;
  for (int id : kColumns) headers << qtext::plain(id);
  grid_->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < 5; ++c) grid_->setColumnWidth(c, kWidths[c]);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->setVisible(false);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  grid_->setRowCount(static_cast<int>(form_.rows.size()));
  for (size_t r = 0; r < form_.rows.size(); ++r) {
    const authors::Author& a = form_.rows[r];
    const std::u16string* cells[] = {&a.name, &a.address, &a.phone, &a.email, &a.webpage};
    // The grid takes ownership of the items.
    for (int c = 0; c < 5; ++c) grid_->setItem(static_cast<int>(r), c, new QTableWidgetItem(qtext::qs(*cells[c])));
  }
  add_ = new QPushButton(qtext::plain(txt::kRowAdd), authors_page);
  remove_ = new QPushButton(qtext::plain(txt::kRowRemove), authors_page);
  auto* row_buttons = new QHBoxLayout;
  row_buttons->addWidget(add_);
  row_buttons->addWidget(remove_);
  row_buttons->addStretch();
  auto* authors_layout = new QVBoxLayout(authors_page);
  authors_layout->addWidget(path_);
  authors_layout->addWidget(grid_, 1);
  authors_layout->addLayout(row_buttons);
  tabs_->addTab(authors_page, qtext::plain(txt::kAuthorsTitle));

  description_ = new QPlainTextEdit(qtext::qs(form_.description), tabs_);
  tabs_->addTab(description_, qtext::plain(txt::kAuthorDescription));

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qtext::plain(txt::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(qtext::plain(txt::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CAuthorDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAuthorDlg::reject);
  connect(add_, &QPushButton::clicked, this, &CAuthorDlg::AddAuthor);
  // The lambda is needed: connected directly, clicked(bool) would pass its false as ask and skip
  // the question.
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveAuthor(true); });
  connect(grid_, &QTableWidget::currentCellChanged, this, &CAuthorDlg::UpdateButtons);
  // Connected after both tabs exist, because adding the first tab already emits currentChanged,
  // and Store() would then use description_ before it is created.
  connect(tabs_, &QTabWidget::currentChanged, this, &CAuthorDlg::Store);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(620, 360);
  // Starts with no current cell, so Remove is disabled until the user picks one. No signal comes
  // if there was none before, hence the direct call that follows.
  grid_->setCurrentCell(-1, -1);
  UpdateButtons();
}

void CAuthorDlg::UpdateButtons() { remove_->setEnabled(grid_->currentRow() >= 0); }

void CAuthorDlg::AddAuthor() {
  const int row = grid_->rowCount();
  grid_->insertRow(row);
  // The new row needs its items at once: editItem() below opens the editor on the first of them.
  for (int c = 0; c < 5; ++c) grid_->setItem(row, c, new QTableWidgetItem());
  grid_->setCurrentCell(row, 0);
  grid_->editItem(grid_->item(row, 0));
}

void CAuthorDlg::RemoveAuthor(bool ask) {
  const int row = grid_->currentRow();
  if (row < 0) return;
  if (ask && model::tell(txt::kConfirmRemoveEntry, nullptr, model::Buttons::YesNo) != model::Answer::Yes) return;
  grid_->removeRow(row);
  // The grid may have made a neighbouring row current, or none may be left, so the button is set
  // afresh.
  UpdateButtons();
}

void CAuthorDlg::Store() {
  // The rows are rebuilt from the grid, which makes repeated calls harmless and lets removed rows
  // disappear from the form.
  form_.rows.clear();
  for (int r = 0; r < grid_->rowCount(); ++r) {
    form_.rows.push_back({qtext::us(cell(grid_, r, 0)), qtext::us(cell(grid_, r, 1)), qtext::us(cell(grid_, r, 2)),
                          qtext::us(cell(grid_, r, 3)), qtext::us(cell(grid_, r, 4))});
  }
  form_.description = qtext::us(description_->toPlainText().left(static_cast<int>(authors::kDescriptionChars)));
}

void CAuthorDlg::accept() {
  Store();
  // Nonzero means failure. Returning without closing keeps the user's entries in the widgets for
  // another try.
  if (form_.apply(db_)) {
    model::tell(txt::kOperationFailed);
    return;
  }
  QDialog::accept();
}

void RegisterAuthorsCommand(FrameParts& parts) {
  parts.add_command(cmd::kAuthors, [](CMainFrame& frame) {
    if (!frame.Db().is_open()) return;
    CAuthorDlg dialog(frame.Db(), &frame);
    // The dialog holds a reference to the frame's database; exec() returns before the dialog
    // leaves scope.
    dialog.exec();
  });
}
