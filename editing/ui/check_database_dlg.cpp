#include "editing/ui/check_database_dlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "editing/ui/person_data_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace {

// How often a running check lets the window answer (ms).
constexpr qint64 kTurnMs = 40;

}  // namespace

// --- CCheckDatabaseDlg -------------------------------------------------------------------

CCheckDatabaseDlg::CCheckDatabaseDlg(family::Database& db, xml& errors, QWidget* parent)
    : QDialog(parent), db_(db), errors_(errors) {
  setObjectName(QStringLiteral("CheckDatabase"));
  setWindowTitle(qtext::plain(txt::kCheckDatabaseTitle));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(qtext::text(txt::kCheckProgress), this);
  label->setWordWrap(true);
  layout->addWidget(label);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  auto* buttons = new QDialogButtonBox(this);
  start_ = buttons->addButton(qtext::plain(txt::kCheckStart), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(qtext::plain(txt::kCancel), QDialogButtonBox::RejectRole);
  start_->setDefault(true);
  layout->addWidget(buttons);
  connect(start_, &QPushButton::clicked, this, &CCheckDatabaseDlg::Start);
  connect(cancel_, &QPushButton::clicked, this, &CCheckDatabaseDlg::reject);
  setMinimumWidth(360);
}

int CCheckDatabaseDlg::Position() const { return bar_->value(); }

bool CCheckDatabaseDlg::Progress(int position) {
  if (position > bar_->value()) bar_->setValue(position);
  // The check calls for every record; the window answers a few times a
  // second, which keeps Cancel quick and the check fast.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - last_turn_ >= kTurnMs) {
    last_turn_ = now;
    QApplication::processEvents();
  }
  return cancelled_;
}

void CCheckDatabaseDlg::Start() {
  if (running_) return;
  start_->setEnabled(false);
  running_ = true;
  cancelled_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const dbcheck::Progress progress = [this](int position) { return Progress(position); };
  dbcheck::Outcome outcome = dbcheck::check_persons(db_, errors_, progress);
  if (outcome == dbcheck::Outcome::kDone) outcome = dbcheck::check_files(db_, progress, &repairs_);
  running_ = false;
  QApplication::restoreOverrideCursor();
  if (outcome == dbcheck::Outcome::kCancelled) {
    model::tell(txt::kCancelled);
    QDialog::reject();
    return;
  }
  if (outcome == dbcheck::Outcome::kFailed) {
    model::tell(txt::kOperationFailed);
    QDialog::reject();
    return;
  }
  bar_->setValue(100);
  accept();
}

void CCheckDatabaseDlg::reject() {
  if (running_) {
    cancelled_ = true;
    return;
  }
  QDialog::reject();
}

// --- CErrorListDlg -----------------------------------------------------------------------

CErrorListDlg::CErrorListDlg(xml* errors, Jump jump, QWidget* parent)
    : QDialog(parent, Qt::Window), errors_(errors), jump_(std::move(jump)) {
  Build();
}

CErrorListDlg::CErrorListDlg(const PersonProblems& problems, QString person_name, Jump jump, QWidget* parent)
    : QDialog(parent, Qt::Window), person_name_(std::move(person_name)), jump_(std::move(jump)) {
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
  if (grid_->rowCount() > 0) grid_->setCurrentCell(0, 0);
}

void CErrorListDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  grid_->resizeRowsToContents();
}

void CErrorListDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  grid_->resizeRowsToContents();
}

void CErrorListDlg::Refresh(const PersonProblems& problems) {
  if (Mode() == 2) return;
  problems_.assign(problems.begin(), problems.end());
  Fill();
}

void CErrorListDlg::Relocalise() {
  const QString errors = qtext::plain(txt::kErrors);
  const QString first = Mode() == 2 ? qtext::plain(txt::kCheckDatabaseTitle) : person_name_.left(240);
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
    if (p.person > 0) jump_(p.person, p.tab, p.control, p.seqno);
  } else if (static_cast<size_t>(row) < problems_.size()) {
    const PersonProblem& p = problems_[row];
    jump_(0, p.page, p.control, p.row);
  }
}

int CErrorListDlg::RowCount() const { return grid_->rowCount(); }

QString CErrorListDlg::CellText(int row, int column) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  return item ? item->text() : QString();
}

void CErrorListDlg::reject() {
  // The next check starts from an empty document.
  if (errors_) dbcheck::clear_errors(*errors_);
  QDialog::reject();
}

// --- The command -------------------------------------------------------------------------

namespace checkcmd {

namespace {

QPointer<CErrorListDlg>& result_window() {
  static QPointer<CErrorListDlg> window;
  return window;
}

// The results of the last check, for the whole run of the program.
xml& errors_document() {
  static xml* errors = new xml();
  return *errors;
}

bool editing_window_open(CMainFrame& frame) {
  shellwin::WindowRegistry& r = frame.Registry();
  for (int slot = 0; slot < shellwin::WindowRegistry::kPersonSlots; ++slot)
    if (r.person_window(slot)) return true;
  for (int slot = 0; slot < shellwin::WindowRegistry::kCitySlots; ++slot)
    if (r.city_window(slot)) return true;
  for (int slot = 0; slot < shellwin::WindowRegistry::kStorySlots; ++slot)
    if (r.story_window(slot)) return true;
  return false;
}

}  // namespace

CErrorListDlg* ResultWindow() { return result_window().data(); }

void OnCheckDatabase(CMainFrame& frame) {
  if (!family::current().is_open()) return;
  // The previous results go first, emptying the document.
  if (CErrorListDlg* old = result_window().data()) old->reject();
  // What an open window holds is not committed yet: its counts would come
  // out too low, and a later release could remove a file still in use.
  if (editing_window_open(frame)) {
    model::tell(txt::kCheckCloseWindowsFirst);
    return;
  }
  xml& errors = errors_document();
  CCheckDatabaseDlg dialog(family::current(), errors, &frame);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.Repairs().unreadable > 0)
    model::tell(txt::kCheckFilesUnreadable, qtext::us(QString::number(dialog.Repairs().unreadable)).c_str());
  if (dbcheck::error_count(errors) == 0) {
    model::tell(txt::kNoErrorsFound);
    return;
  }
  QPointer<CMainFrame> owner(&frame);
  auto* list = new CErrorListDlg(
      &errors,
      [owner](int person, int page, int control, int row) {
        if (!owner) return;
        auto* window = dynamic_cast<CPersonDataDlg*>(owner->OpenPersonWindow(person));
        if (window) window->JumpToControl(page, control, row);
      },
      &frame);
  list->setAttribute(Qt::WA_DeleteOnClose);
  result_window() = list;
  list->show();
}

}  // namespace checkcmd

void RegisterCheckDatabaseCommand() { CMainFrame::RegisterCommand(cmd::kCheckDatabase, checkcmd::OnCheckDatabase); }
