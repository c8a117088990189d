/*
 * Runs the database check behind a progress dialog and shows the problems found in a separate list
 * window. Start() hands Check() to a busy runner; the check reports through Progress(), which
 * posts new positions to the window and returns whether to stop. OnCheckDatabase() closes the old
 * results, refuses to run while editing windows are open, runs the dialog modally and then opens
 * the list if there are errors. The list stays open after the command ends, so it works on a
 * results document that lives as long as the program.
 */
#include "editing/ui/check_database_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "editing/ui/person_data_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

// --- CCheckDatabaseDlg -------------------------------------------------------------------

CCheckDatabaseDlg::CCheckDatabaseDlg(family::Database& db, xml& errors, CMainFrame* frame)
    : QDialog(frame), db_(db), errors_(errors), frame_(frame) {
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

// Returns true to ask the check to stop. With posted_ at 12, calls with 12, 12 and 13 post once,
// for 13.
bool CCheckDatabaseDlg::Progress(int position) {
  // The check calls for every record: only a new position is posted.
  if (position > posted_) {
    posted_ = position;
    // Queued, so the bar is touched from the dialog's own event loop and not from wherever the
    // check runs.
    QMetaObject::invokeMethod(
        this, [this, position] { ShowPosition(position); }, Qt::QueuedConnection);
  }
  // Relaxed order is enough, as the flag does not guard other data.
  return cancelled_.load(std::memory_order_relaxed);
}

// Never moves the bar back: a queued position that arrives after the final 100 is ignored.
void CCheckDatabaseDlg::ShowPosition(int position) {
  if (position > bar_->value()) bar_->setValue(position);
}

// The files are checked only after the persons are done. As Progress() drops positions not above
// the last one, the second step shows once it passes the first.
dbcheck::Outcome CCheckDatabaseDlg::Check() {
  const dbcheck::Progress progress = [this](int position) { return Progress(position); };
  const dbcheck::Outcome outcome = dbcheck::check_persons(db_, errors_, progress);
  if (outcome != dbcheck::Outcome::kDone) return outcome;
  return dbcheck::check_files(db_, progress, &repairs_);
}

void CCheckDatabaseDlg::Start() {
  if (running_) return;
  start_->setEnabled(false);
  running_ = true;
  cancelled_ = false;
  posted_ = bar_->value();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The check holds cursors into the document: it runs where nothing can
  // change the document meanwhile, and the window only paints.
  dbcheck::Outcome outcome = dbcheck::Outcome::kFailed;
  // The lambda writes to a local variable, so the runner must not return before the work has
  // ended. An outcome never written counts as failed.
  const auto work = [this, &outcome] { outcome = Check(); };
  if (frame_) {
    frame_->RunBusy(work);
  } else {
    run_beside_event_loop(work, BesideInput::reaches_windows);
  }
  // Cleared before the dialog closes, as reject() merely asks for a stop while it is set.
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

// While the check runs, the dialog must stay alive, because the work uses its members. Cancel or
// Escape then just sets the flag; Start() closes the dialog once the check has stopped.
void CCheckDatabaseDlg::reject() {
  if (running_) {
    cancelled_ = true;
    return;
  }
  QDialog::reject();
}

// --- The command -------------------------------------------------------------------------

namespace checkcmd {

namespace {

// The QPointer becomes null when the list window is deleted, so a closed window is not used again.
QPointer<CErrorListDlg>& result_window() {
  static QPointer<CErrorListDlg> window;
  return window;
}

// The results of the last check, for the whole run of the program.
xml& errors_document() {
  // Never deleted, so the pointer handed to the list window stays valid up to the end of the
  // program.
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

void JumpToProblem(CMainFrame& frame, int person, int page, int control, int row) {
  // A null window or one of another type gives null here, and the jump is left out.
  auto* window = dynamic_cast<CPersonDataDlg*>(frame.OpenPersonWindow(person));
  if (window) window->JumpToControl(page, control, row);
}

void OnCheckDatabase(CMainFrame& frame) {
  if (!frame.Db().is_open()) return;
  // The previous results go first, emptying the document.
  if (CErrorListDlg* old = result_window().data()) old->reject();
  // What an open window holds is not committed yet: its counts would come
  // out too low, and a later release could remove a file still in use.
  if (editing_window_open(frame)) {
    model::tell(txt::kCheckCloseWindowsFirst);
    return;
  }
  xml& errors = errors_document();
  CCheckDatabaseDlg dialog(frame.Db(), errors, &frame);
  // Start() has already told the user about a cancelled or failed check, so nothing more is said
  // here.
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.Repairs().unreadable > 0)
    model::tell(txt::kCheckFilesUnreadable, qtext::us(QString::number(dialog.Repairs().unreadable)).c_str());
  if (dbcheck::error_count(errors) == 0) {
    model::tell(txt::kNoErrorsFound);
    return;
  }
  // The list can outlast this call, so its callback checks that the frame still exists before
  // jumping.
  QPointer<CMainFrame> owner(&frame);
  auto* list = new CErrorListDlg(
      &errors,
      [owner](int person, int page, int control, int row) {
        if (owner) JumpToProblem(*owner, person, page, control, row);
      },
      &frame);
  // Deletes the list after closing, which in turn clears result_window().
  list->setAttribute(Qt::WA_DeleteOnClose);
  result_window() = list;
  list->show();
}

}  // namespace checkcmd

void RegisterCheckDatabaseCommand(FrameParts& parts) {
  parts.add_command(cmd::kCheckDatabase, checkcmd::OnCheckDatabase);
}
