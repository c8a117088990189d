#include "exchange/ui/import_dlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "exchange/gedcom_errors.h"
#include "exchange/import_form.h"
#include "exchange/ui/import_error_list_dlg.h"
#include "model/database.h"
#include "platform/file_dialogs.h"
#include "platform/host.h"
#include "platform/regstore.h"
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

QString LastFolder() {
  KeepLastError keep;
  char16_t buffer[fileutil::kPathBuffer];
  if (regstore::read_string(kLastFolder, buffer, fileutil::kPathBuffer)) return QString();
  return qtext::qs(buffer);
}

}  // namespace

CImportDlg::CImportDlg(QWidget* parent, QString* path, std::function<bool()> close_database)
    : QDialog(parent),
      path_(path),
      close_database_(std::move(close_database)),
      file_(new QLineEdit(this)),
      format_(new QComboBox(this)),
      code_page_(new QComboBox(this)),
      folder_(new QLineEdit(this)),
      progress_(new QProgressBar(this)) {
  setWindowTitle(qtext::text(txt::kImportDatabaseTitle));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(qtext::text(txt::kImportFileName), this), 0, 0, 1, 2);
  file_->setMaxLength(static_cast<int>(importform::kMaxPathChars));
  grid->addWidget(file_, 1, 0);
  auto* browse_file = new QPushButton(qtext::text(txt::kExchangeBrowseFile), this);
  grid->addWidget(browse_file, 1, 1);
  grid->addWidget(new QLabel(qtext::text(txt::kImportFormat), this), 2, 0, 1, 2);
  format_->addItem(qtext::qs(importform::kGedcomFormat));
  format_->setCurrentIndex(0);
  grid->addWidget(format_, 3, 0);
  grid->addWidget(new QLabel(qtext::text(txt::kImportCodePage), this), 4, 0, 1, 2);
  const int default_page = importform::options(u"", u"", u"").code_page;
  for (int page = 1250; page <= 1258; ++page) {
    code_page_->addItem(QStringLiteral("Windows-%1").arg(page), page);
    if (page == default_page) code_page_->setCurrentIndex(code_page_->count() - 1);
  }
  grid->addWidget(code_page_, 5, 0);
  grid->addWidget(new QLabel(qtext::text(txt::kImportFolder), this), 6, 0, 1, 2);
  folder_->setMaxLength(static_cast<int>(importform::kMaxPathChars));
  grid->addWidget(folder_, 7, 0);
  auto* browse_folder = new QPushButton(qtext::text(txt::kExchangeBrowseFolder), this);
  grid->addWidget(browse_folder, 7, 1);
  grid->setColumnStretch(0, 1);
  outer->addLayout(grid);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  outer->addWidget(progress_);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(qtext::text(txt::kImportTitle), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CImportDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CImportDlg::reject);
  connect(browse_file, &QPushButton::clicked, this, &CImportDlg::BrowseFile);
  connect(browse_folder, &QPushButton::clicked, this, &CImportDlg::BrowseFolder);
  connect(file_, &QLineEdit::textChanged, this, &CImportDlg::UpdateOk);
  connect(folder_, &QLineEdit::textChanged, this, &CImportDlg::UpdateOk);
  ok_->setDefault(true);
  setMinimumWidth(520);
  UpdateOk();
}

void CImportDlg::UpdateOk() { ok_->setEnabled(importform::ok_enabled(qtext::us(file_->text()), qtext::us(folder_->text()))); }

void CImportDlg::BrowseFile() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  std::u16string initial;
  {
    KeepLastError keep;
    const std::u16string current = qtext::us(file_->text());
    if (!current.empty() && fileutil::split_path(current.c_str(), &initial, nullptr, nullptr)) initial.clear();
  }
  // A cancelled chooser empties the field.
  if (osutil::choose_open_file(buffer, fileutil::kPathBuffer, initial.c_str(), false, importform::file_filter().c_str())) buffer[0] = 0;
  file_->setText(qtext::qs(buffer));
}

void CImportDlg::BrowseFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, qtext::text(txt::kExchangeSelectFolder), LastFolder());
  if (chosen.isEmpty()) return;
  folder_->setText(chosen);
  KeepLastError keep;
  // Not remembered only means that the next Browse starts elsewhere.
  if (regstore::write_string(kLastFolder, qtext::us(chosen).c_str())) trace::error("import", "LastFolderName not stored");
}

void CImportDlg::reject() {
  // The import runs to its end: nothing closes the dialog meanwhile.
  if (!running_) QDialog::reject();
}

void CImportDlg::accept() {
  if (running_ || !ok_->isEnabled()) return;
  const std::u16string file = qtext::us(file_->text());
  const std::u16string folder = qtext::us(folder_->text());
  switch (importform::check(file, folder)) {
    case importform::Check::file_missing:
      Tell(importform::kFileMissing, file_->text());
      return;
    case importform::Check::folder_missing:
      if (Tell(importform::kCreateFolder, folder_->text(), core::Buttons::YesNo) != core::Answer::Yes) return;
      if (importform::create_folder(folder)) {
        Tell(importform::kCannotCreateFolder, folder_->text());
        return;
      }
      break;
    case importform::Check::ready:
      break;
  }
  if (!importform::is_gedcom_format(qtext::us(format_->currentText()))) return;
  if (RunImport()) QDialog::accept();
}

bool CImportDlg::RunImport() {
  running_ = true;
  ok_->setEnabled(false);
  cancel_->setEnabled(false);
  progress_->setValue(0);
  gedcom::ImportOptions options =
      importform::options(qtext::us(file_->text()), qtext::us(folder_->text()), family::current().path);
  options.code_page = code_page_->currentData().toInt();
  options.confirm_overwrite = [](const std::u16string& target) {
    return Tell(importform::kOverwrite, qtext::qs(target), core::Buttons::YesNo) == core::Answer::Yes;
  };
  options.before_write = [this] { return !close_database_ || close_database_(); };
  options.progress = [this](int percent) {
    progress_->setValue(percent);
    // Painted, but no input reaches the windows while the import works.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  xml errors;
  gedcom::ImportResult result;
  int failed = 1;
  if (errors.create(nullptr, "errors") == 0) {
    core::BusyScope busy;
    failed = gedcom::import_file(options, errors, &result);
  }
  if (!gedcom::error_list_rows(errors).empty()) {
    CImportErrorListDlg list(this, file_->text(), &errors);
    list.exec();
    QCoreApplication::processEvents();
  }
  running_ = false;
  if (failed) {
    if (const int message = importform::failure_message(result.status)) Tell(message, qtext::qs(result.database_path));
    progress_->setValue(0);
    cancel_->setEnabled(true);
    UpdateOk();
    return false;
  }
  if (path_) *path_ = qtext::qs(result.database_path);
  return true;
}
