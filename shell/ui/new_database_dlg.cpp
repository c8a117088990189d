/*
 * Takes a name and a folder, creates an empty database file there and hands its path back to the
 * caller. Each edit of either field re-evaluates the OK button, and an edit of the name also
 * refreshes the file name line. accept() then runs the full check, asks before overwriting, and
 * closes the dialog only once the file has been created. After a refusal or a failure the dialog
 * stays open with what the user typed.
 */
#include "shell/ui/new_database_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/family.h"
#include "shell/new_database.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "texts/text_ids.h"

// The string is made on the first call and shared by every dialog of the process; it starts empty.
// It is returned by reference so that Browse can write through it.
QString& CNewQVNDlg::RememberedFolder() {
  static QString folder;
  return folder;
}

CNewQVNDlg::CNewQVNDlg(const family::Database& db, QWidget* parent, QString* path)
    : QDialog(parent), db_(db), path_(path), name_(new QLineEdit(this)), folder_(new QLineEdit(this)),
      file_name_(new QLabel(this)) {
  setWindowTitle(qtext::text(txt::kNewQuorvaneDatabase));
  auto* outer = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(qtext::text(txt::kDatabaseFileName), group), 0, 0, 1, 2);
  name_->setMaxLength(static_cast<int>(newdb::kMaxNameChars));
  grid->addWidget(name_, 1, 0, 1, 2);
  // Accents are folded but other letters kept: the user sees the name the
  // file gets before it is written. A long name is cut at the edge rather
  // than widening the dialog as it is typed.
  file_name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  file_name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(file_name_, 2, 0, 1, 2);
  grid->addWidget(new QLabel(qtext::text(txt::kNewDatabaseFolder), group), 3, 0, 1, 2);
  folder_->setMaxLength(static_cast<int>(newdb::kMaxFolderChars));
  grid->addWidget(folder_, 4, 0);
  auto* browse = new QPushButton(qtext::text(txt::kNewDatabaseBrowse), group);
  grid->addWidget(browse, 4, 1);
  grid->setColumnStretch(0, 1);
  outer->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CNewQVNDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNewQVNDlg::reject);
  connect(browse, &QPushButton::clicked, this, &CNewQVNDlg::Browse);
  connect(name_, &QLineEdit::textChanged, this, &CNewQVNDlg::UpdateOk);
  connect(name_, &QLineEdit::textChanged, this, &CNewQVNDlg::UpdateFileName);
  connect(folder_, &QLineEdit::textChanged, this, &CNewQVNDlg::UpdateOk);
  ok_->setDefault(true);
  setMinimumWidth(460);
  // textChanged fires only on a change, so the first state is set by hand. Otherwise OK would
  // start enabled with both fields empty, and the file name label would not yet hold its line.
  UpdateOk();
  UpdateFileName();
}

void CNewQVNDlg::UpdateOk() { ok_->setEnabled(newdb::ok_enabled(qtext::us(name_->text()), qtext::us(folder_->text()))); }

void CNewQVNDlg::UpdateFileName() {
  const QString line = qtext::qs(newdb::file_name_line(qtext::us(name_->text())));
  // The label keeps its line while empty, so that the dialog does not jump.
  file_name_->setText(line.isEmpty() ? QStringLiteral(" ") : line);
  file_name_->setToolTip(line);
}

// The folder dialog starts from the remembered folder, not from what stands in the folder field. A
// cancel leaves both as they were. Setting the field's text fires textChanged, which brings the OK
// button up to date.
void CNewQVNDlg::Browse() {
  CFolderDialog dialog(qtext::text(txt::kNewDatabaseSelectFolder), RememberedFolder(), this);
  if (dialog.DoModal() != 1) return;
  RememberedFolder() = dialog.Path();
  folder_->setText(dialog.Path());
}

void CNewQVNDlg::Tell(const QString& text) { QMessageBox::warning(this, windowTitle(), text); }

void CNewQVNDlg::accept() {
  std::u16string target;
  const std::u16string folder = qtext::us(folder_->text());
  // db_.path lets the check recognise the open database. The checked path comes back in target,
  // which the messages and the creation below use.
  switch (newdb::check(qtext::us(name_->text()), folder, db_.path, &target)) {
    case newdb::Check::FolderMissing:
      Tell(qtext::qs(newdb::message(newdb::kFolderMissing, folder)));
      return;
    case newdb::Check::PathTooLong:
      Tell(qtext::qs(newdb::message(newdb::kPathTooLong, folder)));
      return;
    case newdb::Check::IsOpen:
      Tell(qtext::qs(newdb::message(newdb::kIsOpenDatabase, target)));
      return;
    case newdb::Check::Exists: {
      QString question = qtext::qs(newdb::message(newdb::kOverwrite, target));
      question.remove(QLatin1Char('\r'));
      // No is the default button, and any result other than Yes returns to the dialog without
      // touching the existing file.
      if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
          QMessageBox::Yes) {
        return;
      }
      break;
    }
    case newdb::Check::Ready:
      break;
  }
  if (const err::Result created = newdb::create_database(target); created.failed()) {
    Tell(qtext::qs(created.message));
    return;
  }
  // Written only after the file exists, so a cancelled or failed dialog leaves the caller's string
  // alone. A caller that does not need the path may pass null.
  if (path_) *path_ = qtext::qs(target);
  QDialog::accept();
}
