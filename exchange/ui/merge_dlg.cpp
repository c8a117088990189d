/*
 * Merges a chosen database into the open one as a chain of steps, each of which must succeed
 * before the next begins. accept() checks the file and calls RunMerge(), which loads, merges and
 * saves beside the event loop and reaches the main window only through the hooks in frame_. Before
 * the first database is closed, a failure is only reported; after that, each failure also goes
 * through Reopen(). running_ keeps the dialog open during the work, and finished_ makes both slots
 * accept once the summary is shown.
 */
#include "exchange/ui/merge_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>

#include "exchange/import_form.h"
#include "exchange/own_export.h"
#include "model/database.h"
#include "model/family.h"
#include "platform/file_dialogs.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/wait_cursor.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

constexpr int kMaxPathChars = 1024;

void Tell(int text_id, const QString& argument) { importform::tell(text_id, qtext::us(argument), core::Buttons::Ok); }

// The files on disk are compared, not the spelling, so /data/a.qvn and /data/../data/a.qvn count
// as the same. With the error code a missing file gives false instead of an exception.
bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(a.toStdString()), std::filesystem::path(b.toStdString()),
                                     ec) &&
         !ec;
}

}  // namespace

// Hooks may be left empty: without database or close_database no merge takes place, and without
// open_database Reopen() does nothing.
CMergeDlg::CMergeDlg(QWidget* parent, Frame frame)
    : QDialog(parent), frame_(std::move(frame)), file_(new QLineEdit(this)), format_(new QComboBox(this)),
      browse_(new QPushButton(qtext::text(txt::kExchangeBrowseFile), this)), progress_(new QProgressBar(this)) {
  setWindowTitle(qtext::text(txt::kMergeDatabasesTitle));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* file_label = new QLabel(qtext::text(txt::kMergeInputFileName), this);
  file_label->setBuddy(file_);
  grid->addWidget(file_label, 0, 0, 1, 2);
  file_->setMaxLength(kMaxPathChars);
  grid->addWidget(file_, 1, 0);
  grid->addWidget(browse_, 1, 1);
  auto* format_label = new QLabel(qtext::text(txt::kMergeInputFormat), this);
  format_label->setBuddy(format_);
  grid->addWidget(format_label, 2, 0, 1, 2);
  format_->addItem(qtext::qs(dbexchange::kOwnFormat));
  format_->setCurrentIndex(0);
  grid->addWidget(format_, 3, 0);
  grid->setColumnStretch(0, 1);
  outer->addLayout(grid);
  outer->addSpacing(6);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  outer->addWidget(progress_);
  outer->addWidget(MakeSummary());
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  outer->addStretch(1);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMergeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMergeDlg::reject);
  connect(browse_, &QPushButton::clicked, this, &CMergeDlg::BrowseFile);
  connect(file_, &QLineEdit::textChanged, this, &CMergeDlg::UpdateOk);
  ok_->setDefault(true);
  setMinimumWidth(520);
  UpdateOk();
}

// Besides returning the widget, this fills summary_, summary_title_ and summary_values_, so it
// must run before ShowSummary() can be used.
QWidget* CMergeDlg::MakeSummary() {
  summary_ = new QWidget(this);
  auto* layout = new QVBoxLayout(summary_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* rule = new QFrame(summary_);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);
  summary_title_ = new QLabel(summary_);
  summary_title_->setWordWrap(true);
  summary_title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(summary_title_);
  auto* counts = new QGridLayout;
  counts->setContentsMargins(12, 0, 0, 0);
  counts->setHorizontalSpacing(16);
  // A text with fewer lines than rows gives empty labels, because value() does not read past the
  // list.
  const QStringList labels = qtext::text(txt::kMergeSummaryRows).split(QLatin1Char('\n'));
  for (int row = 0; row < kSummaryRows; ++row) {
    counts->addWidget(new QLabel(labels.value(row) + QLatin1Char(':'), summary_), row, 0);
    summary_values_[row] = new QLabel(summary_);
    summary_values_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(summary_values_[row], row, 1);
  }
  counts->setColumnStretch(2, 1);
  layout->addLayout(counts);
  summary_->hide();
  return summary_;
}

void CMergeDlg::ShowSummary(const QString& database) {
  finished_ = true;
  summary_title_->setText(qtext::format(txt::kMergeSummary, database));
  // The last row adds files newly stored to files already found: 4 stored and 3 found show as 7.
  const int values[kSummaryRows] = {result_.persons, result_.couples, result_.files_stored + result_.files_found};
  for (int row = 0; row < kSummaryRows; ++row) summary_values_[row]->setText(QLocale().toString(values[row]));
  summary_->show();
  ok_->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{file_, format_, browse_}) w->setEnabled(false);
  cancel_->setText(qtext::text(txt::kClose));
  // A successful RunMerge() does not call SetRunning(false), so this button is still disabled from
  // the run and has to be enabled before it can serve as Close.
  cancel_->setEnabled(true);
  cancel_->setDefault(true);
  cancel_->setFocus();
  adjustSize();
  // The files missing from the other's store, named once.
  if (!result_.missing.empty()) Tell(txt::kFilesLeftOutOfStore, qtext::qs(dbexchange::left_out_list(result_.missing)));
}

void CMergeDlg::UpdateOk() { ok_->setEnabled(!running_ && !file_->text().isEmpty()); }

// Cancel is disabled along with the fields, since a merge has no stop flag and runs to its end
// once begun.
void CMergeDlg::SetRunning(bool running) {
  running_ = running;
  for (QWidget* w : std::initializer_list<QWidget*>{file_, format_, browse_, cancel_}) w->setEnabled(!running);
  UpdateOk();
}

void CMergeDlg::SetProgress(int percent) { progress_->setValue(percent); }

void CMergeDlg::BrowseFile() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  std::u16string initial;
  {
    KeepLastError keep;
    const std::u16string current = qtext::us(file_->text());
    if (!current.empty() && fileutil::split_path(current.c_str(), &initial, nullptr, nullptr)) initial.clear();
  }
  // A cancelled chooser empties the field.
  if (osutil::choose_open_file(buffer, fileutil::kPathBuffer, initial.c_str(), false,
                               (u"Quorvane (*.qvn);;" + uitext::get_text(txt::kAllFilesFilter)).c_str()))
    buffer[0] = 0;
  // A changed text raises textChanged, so UpdateOk() also disables OK when the field has been
  // emptied.
  file_->setText(qtext::qs(buffer));
}

// Escape and the window's close button come here even while Cancel is disabled. The dialog must
// stay, because RunMerge() is still on the stack and using its members.
void CMergeDlg::reject() {
  if (running_) return;
  if (finished_) return QDialog::accept();
  QDialog::reject();
}

void CMergeDlg::accept() {
  if (finished_) return QDialog::accept();
  if (running_ || !ok_->isEnabled()) return;
  const std::u16string path = qtext::us(file_->text());
  if (!fileutil::exists(path.c_str()) || fileutil::is_directory(path.c_str())) {
    Tell(txt::kFileNotExist, file_->text());
    return;
  }
  if (!format_->currentText().contains(QStringLiteral("Quorvane"))) return;
  // Asked before the merge, so the summary names the database that was merged into, whatever the
  // main window has open afterwards.
  const QString first = frame_.database ? frame_.database() : QString();
  if (RunMerge()) ShowSummary(first);
}

// Serves both after a stop and after a successful merge. A failed opening is only reported: the
// merge is already on disk by then and still counts as done.
void CMergeDlg::Reopen(const QString& path) {
  if (!path.isEmpty() && frame_.open_database && !frame_.open_database(path)) Tell(txt::kMergeNotReopened, path);
}

bool CMergeDlg::RunMerge() {
  const QString first = frame_.database ? frame_.database() : QString();
  const QString other_path = file_->text();
  if (first.isEmpty()) return false;
  SetRunning(true);
  WaitCursor wait;
  SetProgress(0);
  // Result() reports the last merge, so the counts of an earlier one must not remain.
  result_ = dbexchange::MergeResult{};
  // Common end of the failing steps: it always gives false, so a step can return it directly. An
  // empty message shows nothing, and reopen is true only once the first database has been closed.
  // The reopening comes before SetRunning(false), so the fields stay locked until it is over.
  const auto stop = [&](const std::u16string& message, bool reopen) {
    if (!message.empty()) core::host().message(message, core::Buttons::Ok);
    if (reopen) Reopen(first);
    SetProgress(0);
    SetRunning(false);
    return false;
  };

  // The other database, read privately. The open one merged into itself
  // is read after its close, which saves its last state.
  auto other = std::make_unique<family::Database>();
  err::Result done;
  const bool itself = SameFile(first, other_path);
  // The outcome is left in done, where the callers below find the message for stop().
  const auto load = [&] {
    run_beside_event_loop([&] { done = dbexchange::load_other_database(*other, qtext::us(other_path), nullptr); });
    return done.ok();
  };
  // A file that cannot be read is found out before anything is closed, so the main window keeps
  // its database and nothing needs reopening.
  if (!itself && !load()) return stop(done.message, false);
  SetProgress(10);
  // A refusal leaves the first database open, hence no reopening here. From the next step on it is
  // closed, and each stop has to bring it back.
  if (!frame_.close_database || !frame_.close_database())
    return stop(importform::message_text(txt::kMergeCloseRefused, u""), false);
  SetProgress(20);
  if (itself && !load()) return stop(done.message, true);
  SetProgress(25);

  // The first database as a database object of the dialog's own: no window
  // shows it while it is merged.
  auto target = std::make_unique<family::Database>();
  run_beside_event_loop([&] { done = family::open_database(*target, qtext::us(first).c_str()); });
  if (done.failed()) return stop(u"", true);  // the opening told why
  SetProgress(35);

  dbexchange::MergeOptions options;
  // The merge's own 0 to 100 fills the stretch from 35 to 85: 0 gives 35, 50 gives 60 and 100
  // gives 85, where the next step carries on.
  options.progress = [this](int percent) {
    QMetaObject::invokeMethod(
        progress_, [bar = progress_, percent] { bar->setValue(35 + percent / 2); }, Qt::QueuedConnection);
  };
  run_beside_event_loop([&] { done = dbexchange::merge_database(*target, *other, options, &result_); });
  // The merge has finished with the other database, so it is released before the save.
  other.reset();
  if (done.failed()) {
    // A target that was not fully merged and saved takes this way out; close_database() is kept
    // for one that was saved. The reopening then reads the file from disk.
    family::reset_state(*target);
    return stop(done.message, true);
  }
  SetProgress(85);
  // What the disk holds decides: a save that failed after its file was in
  // place has merged, and says so.
  if (dbexchange::save_merged(*target) != dbexchange::MergeSave::saved) {
    family::reset_state(*target);
    return stop(importform::message_text(txt::kMergeSaveFailed, qtext::us(first)), true);
  }
  // Saved: the close only rotates the backups.
  family::close_database(*target);
  target.reset();
  SetProgress(95);
  Reopen(first);
  SetProgress(100);
  // The flag is cleared directly because SetRunning(false) would open the fields again, while
  // ShowSummary() keeps them disabled.
  running_ = false;
  return true;
}

// The hooks hold the frame by reference. That holds good because the dialog is a local object and
// is gone before the command returns.
void RegisterMergeCommand(FrameParts& parts) {
  parts.add_command(cmd::kMergeDatabases, [](CMainFrame& frame) {
    CMergeDlg::Frame hooks;
    hooks.database = [&frame] { return qtext::qs(frame.Db().path); };
    hooks.close_database = [&frame] { return frame.CloseDatabase(0); };
    hooks.open_database = [&frame](const QString& path) { return frame.OpenDatabase(path); };
    CMergeDlg dialog(&frame, std::move(hooks));
    dialog.exec();
  });
}
