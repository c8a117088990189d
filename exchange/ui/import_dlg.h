// The Import dialog: a GEDCOM file and a folder become a new database there.
// The open database is closed through the caller just before the new file
// is written; the caller opens the new one when the dialog ends with OK.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CImportDlg : public QDialog {
  Q_OBJECT
 public:
  // close_database closes the open database with its windows; false (a
  // window refused) aborts the import with nothing written. On OK *path
  // holds the new database's file.
  CImportDlg(QWidget* parent, QString* path, std::function<bool()> close_database);

  QLineEdit* FileEdit() const { return file_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QComboBox* FormatBox() const { return format_; }
  // The code page of "ANSI" files that name none (Windows 1250 to 1258).
  QComboBox* CodePageBox() const { return code_page_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  bool Running() const { return running_; }

  // The Browse buttons' work.
  void BrowseFile();
  void BrowseFolder();

 public slots:
  void accept() override;
  void reject() override;

 private:
  void UpdateOk();
  // Runs the import of the fields; true when the new database was written.
  bool RunImport();

  QString* path_;
  std::function<bool()> close_database_;
  QLineEdit* file_;
  QComboBox* format_;
  QComboBox* code_page_;
  QLineEdit* folder_;
  QProgressBar* progress_;
  QPushButton* ok_;
  QPushButton* cancel_;
  bool running_ = false;
};
