/*
 * Collects a GEDCOM file, a code page and a target folder, imports them beside the event loop, and
 * then turns the same window into a summary. accept() checks the fields and hands over to
 * RunImport(), whose callbacks bring questions, the closing of the open database and progress back
 * to the dialog's thread. Two flags steer the buttons: while running_ is set, reject() only raises
 * stop_, and once finished_ is set, both slots accept the dialog. The caller's path is written
 * only after a successful import, so a failed or cancelled one leaves it as it was.
 */
#include "exchange/ui/import_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "exchange/gedcom_errors.h"
#include "exchange/import_form.h"
#include "exchange/ui/import_error_list_dlg.h"
#include "model/database.h"
#include "platform/file_dialogs.h"
#include "platform/host.h"
#include "platform/regstore.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace {

constexpr char16_t kLastFolder[] = u"LastFolderName";

core::Answer Tell(int text_id, const QString& argument, core::Buttons buttons = core::Buttons::Ok) {
  return importform::tell(text_id, qtext::us(argument), buttons);
}

// A non-zero return means that no folder could be read. The empty string then leaves the start of
// the folder chooser to Qt.
QString LastFolder() {
  KeepLastError keep;
  char16_t buffer[fileutil::kPathBuffer];
  if (regstore::read_string(kLastFolder, buffer, fileutil::kPathBuffer)) return QString();
  return qtext::qs(buffer);
}

}  // namespace

// Members are initialised in the order of their declaration, so summary_ must stay declared before
// summary_title_ and problems_, which take it as their parent. The database and the path are only
// borrowed and must outlive the dialog.
CImportDlg::CImportDlg(family::Database& db, QWidget* parent, QString* path, std::function<bool()> close_database)
    : QDialog(parent), db_(db), path_(path), close_database_(std::move(close_database)), file_(new QLineEdit(this)),
      format_(new QComboBox(this)), code_page_(new QComboBox(this)), folder_(new QLineEdit(this)),
      browse_file_(new QPushButton(qtext::text(txt::kExchangeBrowseFile), this)),
      browse_folder_(new QPushButton(qtext::text(txt::kExchangeBrowseFolder), this)),
      progress_label_(new QLabel(qtext::text(txt::kImportRunning), this)), progress_(new QProgressBar(this)),
      summary_(new QWidget(this)), summary_title_(new QLabel(summary_)),
      problems_(new QPushButton(qtext::text(txt::kImportErrorList), summary_)) {
  setWindowTitle(qtext::text(txt::kImportGedcomTitle));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(qtext::text(txt::kImportFileName), this), 0, 0, 1, 2);
  file_->setMaxLength(static_cast<int>(importform::kMaxPathChars));
  grid->addWidget(file_, 1, 0);
  grid->addWidget(browse_file_, 1, 1);
  grid->addWidget(new QLabel(qtext::text(txt::kImportFormat), this), 2, 0, 1, 2);
  format_->addItem(qtext::qs(importform::kGedcomFormat));
  format_->setCurrentIndex(0);
  grid->addWidget(format_, 3, 0);
  grid->addWidget(new QLabel(qtext::text(txt::kImportCodePage), this), 4, 0, 1, 2);
  // Options built from empty fields are asked only for their default code page. If that page lies
  // outside 1250 to 1258, the first entry stays selected.
  const int default_page = importform::options(u"", u"", u"").code_page;
  for (int page = 1250; page <= 1258; ++page) {
    // The number travels as item data, so RunImport() reads 1252 from the entry "Windows-1252"
    // without parsing its text.
    code_page_->addItem(QStringLiteral("Windows-%1").arg(page), page);
    if (page == default_page) code_page_->setCurrentIndex(code_page_->count() - 1);
  }
  grid->addWidget(code_page_, 5, 0);
  grid->addWidget(new QLabel(qtext::text(txt::kImportFolder), this), 6, 0, 1, 2);
  folder_->setMaxLength(static_cast<int>(importform::kMaxPathChars));
  grid->addWidget(folder_, 7, 0);
  grid->addWidget(browse_folder_, 7, 1);
  grid->setColumnStretch(0, 1);
  outer->addLayout(grid);

  outer->addSpacing(6);
  outer->addWidget(progress_label_);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(true);
  progress_label_->setBuddy(progress_);
  outer->addWidget(progress_);

  // The summary: the new database, then one row per count.
  auto* summary_layout = new QVBoxLayout(summary_);
  summary_layout->setContentsMargins(0, 0, 0, 0);
  auto* rule = new QFrame(summary_);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  summary_layout->addWidget(rule);
  summary_title_->setWordWrap(true);
  summary_title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_layout->addWidget(summary_title_);
  auto* counts = new QGridLayout;
  counts->setContentsMargins(12, 0, 0, 0);
  counts->setHorizontalSpacing(16);
  // One label per line of the text. value() gives an empty string for a line that is not there, so
  // a shorter text leaves a bare colon instead of reading past the list.
  const QStringList labels = qtext::text(txt::kImportSummaryRows).split(QLatin1Char('\n'));
  // The seven rows must agree with the size of summary_values_ and with the order of the values in
  // ShowSummary().
  for (int row = 0; row < 7; ++row) {
    counts->addWidget(new QLabel(labels.value(row) + QLatin1Char(':'), summary_), row, 0);
    summary_values_[row] = new QLabel(summary_);
    summary_values_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(summary_values_[row], row, 1);
  }
  counts->setColumnStretch(2, 1);
  // Row 6 holds the number of problems, so the button stands beside its count.
  counts->addWidget(problems_, 6, 2, Qt::AlignLeft);
  summary_layout->addLayout(counts);
  outer->addWidget(summary_);
  summary_->hide();

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(qtext::text(txt::kImportTitle), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  outer->addStretch(1);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CImportDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CImportDlg::reject);
  connect(browse_file_, &QPushButton::clicked, this, &CImportDlg::BrowseFile);
  connect(browse_folder_, &QPushButton::clicked, this, &CImportDlg::BrowseFolder);
  connect(problems_, &QPushButton::clicked, this, &CImportDlg::ShowProblems);
  connect(file_, &QLineEdit::textChanged, this, &CImportDlg::UpdateOk);
  connect(folder_, &QLineEdit::textChanged, this, &CImportDlg::UpdateOk);
  ok_->setDefault(true);
  setMinimumWidth(560);
  ShowProgress(false);
  // No textChanged has fired yet, so the button's first state has to be set by hand.
  UpdateOk();
}

CImportDlg::~CImportDlg() = default;

void CImportDlg::UpdateOk() {
  ok_->setEnabled(!running_ && importform::ok_enabled(qtext::us(file_->text()), qtext::us(folder_->text())));
}

void CImportDlg::ShowProgress(bool shown) {
  progress_label_->setVisible(shown);
  progress_->setVisible(shown);
}

void CImportDlg::SetFieldsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{file_, format_, code_page_, folder_, browse_file_, browse_folder_})
    w->setEnabled(enabled);
}

void CImportDlg::BrowseFile() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  std::u16string initial;
  {
    KeepLastError keep;
    const std::u16string current = qtext::us(file_->text());
    // A non-zero return from split_path() clears whatever it left in initial, so the chooser is
    // given no start folder rather than a doubtful one.
    if (!current.empty() && fileutil::split_path(current.c_str(), &initial, nullptr, nullptr)) initial.clear();
  }
  // A cancelled chooser empties the field.
  if (osutil::choose_open_file(buffer, fileutil::kPathBuffer, initial.c_str(), false, importform::file_filter().c_str())) buffer[0] = 0;
  file_->setText(qtext::qs(buffer));
}

// Unlike BrowseFile(), a cancelled chooser leaves the field as it is. Only a folder that was
// really chosen is remembered.
void CImportDlg::BrowseFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, qtext::text(txt::kExchangeSelectFolder), LastFolder());
  if (chosen.isEmpty()) return;
  folder_->setText(chosen);
  KeepLastError keep;
  // Not remembered only means that the next Browse starts elsewhere.
  if (regstore::write_string(kLastFolder, qtext::us(chosen).c_str())) trace::error("import", "LastFolderName not stored");
}

// Escape and the window's close button arrive here as well as Cancel. Staying open during a run
// matters because the worker still uses stop_ and the callbacks still use the dialog.
void CImportDlg::reject() {
  if (running_) {
    // The import sees the flag within moments and leaves nothing behind.
    stop_.store(true);
    // A second press could add nothing. RunImport() enables the button again when the import has
    // returned.
    cancel_->setEnabled(false);
    return;
  }
  // After an import, closing hands the new database over.
  if (finished_) return QDialog::accept();
  QDialog::reject();
}

void CImportDlg::accept() {
  if (finished_) return QDialog::accept();
  // The slot is public and can be called without the button, so the button's state is checked here
  // too.
  if (running_ || !ok_->isEnabled()) return;
  const std::u16string file = qtext::us(file_->text());
  const std::u16string folder = qtext::us(folder_->text());
  switch (importform::check(file, folder)) {
    case importform::Check::file_missing:
      Tell(importform::kFileMissing, file_->text());
      return;
    case importform::Check::folder_missing:
      if (Tell(importform::kCreateFolder, folder_->text(), core::Buttons::YesNo) != core::Answer::Yes) return;
      // A non-zero return means the folder could not be made. Otherwise the import goes on as if
      // the folder had been there from the start.
      if (importform::create_folder(folder)) {
        Tell(importform::kCannotCreateFolder, folder_->text());
        return;
      }
      break;
    case importform::Check::ready:
      break;
  }
  if (!importform::is_gedcom_format(qtext::us(format_->currentText()))) return;
  // The result is not needed here: on success the summary is already showing, and on failure the
  // fields are open for another try.
  RunImport();
}

bool CImportDlg::RunImport() {
  // Events are still handled during the import, and UpdateOk(), accept() and reject() all go by
  // running_, so it is set first. stop_ is cleared because an earlier cancelled run leaves it
  // true.
  running_ = true;
  stop_.store(false);
  UpdateOk();
  SetFieldsEnabled(false);
  summary_->hide();
  progress_->setValue(0);
  ShowProgress(true);
  // The widgets are read here, on their own thread, before the work starts. The import sees only
  // these copied values.
  gedcom::ImportOptions options = importform::options(qtext::us(file_->text()), qtext::us(folder_->text()), db_.path);
  options.code_page = code_page_->currentData().toInt();
  options.stop = &stop_;
  // Asked from the worker: the host puts the question on this thread.
  options.confirm_overwrite = [](const std::u16string& target) {
    return Tell(importform::kOverwrite, qtext::qs(target), core::Buttons::YesNo) == core::Answer::Yes;
  };
  // The windows are closed on this thread while the worker waits.
  options.before_write = [this] {
    bool closed = true;
    // Without a function to call there is nothing to close, and the import may go on.
    if (!close_database_) return closed;
    // Without a worker thread to be had, the import runs on this one.
    if (QThread::currentThread() == thread()) return close_database_();
    // The blocking call returns only after the lambda has run, which is why it may write to the
    // local variable closed.
    QMetaObject::invokeMethod(
        this, [&] { closed = close_database_(); }, Qt::BlockingQueuedConnection);
    return closed;
  };
  // Progress is queued without waiting, so a busy window does not hold up the import. The bar is
  // the context object, so calls still pending when it is destroyed are dropped.
  options.progress = [this](int percent) {
    QMetaObject::invokeMethod(
        progress_, [bar = progress_, percent] { bar->setValue(percent); }, Qt::QueuedConnection);
  };
  auto errors = std::make_unique<xml>();
  gedcom::ImportResult result;
  err::Result done = err::Result::last();
  if (errors->create(nullptr, "errors") == 0)
    run_beside_event_loop([&] { done = gedcom::import_file(options, *errors, &result); }, BesideInput::reaches_windows);
  ShowProgress(false);
  // ShowProblems() reads errors_, so the new document must be in place first. The list opens by
  // itself whenever there are rows, whether the import succeeded or failed.
  errors_ = std::move(errors);
  if (!gedcom::error_list_rows(*errors_).empty()) ShowProblems();
  running_ = false;
  cancel_->setEnabled(true);
  // An empty message ends the run silently. The fields are opened again only on this path; after a
  // success they stay disabled under the summary.
  if (done.failed()) {
    if (!done.message.empty()) core::host().message(done.message, core::Buttons::Ok);
    progress_->setValue(0);
    SetFieldsEnabled(true);
    UpdateOk();
    return false;
  }
  if (path_) *path_ = qtext::qs(result.database_path);
  ShowSummary(result);
  return true;
}

// Setting finished_ changes what both buttons' slots do from here on: each now accepts the dialog,
// which lets the caller open the path that RunImport() stored.
void CImportDlg::ShowSummary(const gedcom::ImportResult& result) {
  finished_ = true;
  summary_title_->setText(qtext::format(txt::kImportSummary, qtext::qs(result.database_path)));
  const gedcom::ImportCounts& c = result.counts;
  const int problems = static_cast<int>(gedcom::error_list_rows(*errors_).size());
  // The order must follow the lines of the label text. Numbers are grouped by locale, so 12345
  // shows as 12,345 in English.
  const int values[7] = {c.persons, c.families, c.events, c.sources, c.notes, c.files, problems};
  for (int row = 0; row < 7; ++row) summary_values_[row]->setText(QLocale().toString(values[row]));
  problems_->setEnabled(problems > 0);
  summary_->show();
  // Cancel takes over as Close and becomes the default button, so Enter ends the dialog. Its click
  // still goes to reject(), which accepts once finished_ is set.
  ok_->hide();
  cancel_->setText(qtext::text(txt::kClose));
  cancel_->setDefault(true);
  cancel_->setFocus();
  adjustSize();
}

// The list borrows the document, which stays in errors_ while exec() runs. The fields are disabled
// whenever this is called, so the title still names the file that was imported.
void CImportDlg::ShowProblems() {
  if (!errors_) return;
  CImportErrorListDlg list(this, file_->text(), errors_.get());
  list.exec();
}
