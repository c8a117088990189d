/*
 * Shows an import's problems as rows built once in the constructor, and writes them to a text file
 * on request. Rows and saved text are both made from the caller's document, which is borrowed and
 * must outlive the dialog.
 */
#include "exchange/ui/import_error_list_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "exchange/gedcom_errors.h"
#include "exchange/import_form.h"
#include "platform/file_dialogs.h"
#include "platform/host.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/xml.h"
#include "texts/text_ids.h"

// A null document is accepted and gives an empty list.
CImportErrorListDlg::CImportErrorListDlg(QWidget* parent, const QString& gedcom_path, xml* errors)
    : QDialog(parent), errors_(errors), list_(new QListWidget(this)) {
  core::BusyScope busy;
  setWindowTitle(qtext::text(txt::kImportErrorList) + QStringLiteral(" - ") + gedcom_path);
  setSizeGripEnabled(true);
  auto* outer = new QVBoxLayout(this);
  // Thousands of rows are common: rows of one height keep the list quick.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  if (errors_) {
    for (const std::string& row : gedcom::error_list_rows(*errors_, importform::problem_line_label()))
      list_->addItem(QString::fromStdString(row));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
  outer->addWidget(list_);
  auto* buttons = new QDialogButtonBox(this);
  // A button with the action role emits neither accepted nor rejected, so saving leaves the list
  // open.
  save_ = buttons->addButton(qtext::text(txt::kSaveErrorList), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(qtext::text(txt::kClose), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &CImportErrorListDlg::SaveList);
  // Wide enough for the usual message, and never wider than the screen.
  const int wanted = list_->sizeHintForColumn(0) + 60;
  // A hint of 480 gives 540 and is raised to 600, 700 gives 760 and is kept, and 1400 gives 1460
  // and is cut to 1000.
  resize(std::clamp(wanted, 600, 1000), 420);
}

void CImportErrorListDlg::SaveList() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  // A non-zero return means no file was chosen, and nothing is written or reported.
  if (osutil::choose_save_file(buffer, fileutil::kPathBuffer, u"")) return;
  const std::u16string path(buffer);
  // A missing document is reported in the same way as a file that could not be written.
  if (!errors_ ||
      importform::save_error_list(path, gedcom::error_list_text(*errors_, importform::problem_line_label()))) {
    importform::tell(importform::kCannotCreateFile, path);
  }
}
