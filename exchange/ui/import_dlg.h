// The Import dialog: a GEDCOM file and a folder become a new database there.
// The import runs on a worker thread beside the event loop; its progress
// comes as queued calls, and Cancel stops it within moments with nothing
// written. The open database is closed through the caller just before the
// new file is written; at the end the dialog sums up what was imported and
// its Close hands the new database to the caller, which opens it.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

#include "exchange/gedcom_import.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
namespace family {
class Database;
}
class QPushButton;
class QWidget;
class xml;

class CImportDlg : public QDialog {
  Q_OBJECT
 public:
  // close_database closes the open database with its windows; false (a
  // window refused) aborts the import with nothing written. On OK *path
  // holds the new database's file.
  CImportDlg(family::Database& db, QWidget* parent, QString* path, std::function<bool()> close_database);
  ~CImportDlg() override;

  QLineEdit* FileEdit() const { return file_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QComboBox* FormatBox() const { return format_; }
  // The code page of "ANSI" files that name none (Windows 1250 to 1258).
  QComboBox* CodePageBox() const { return code_page_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* ProgressLabel() const { return progress_label_; }
  // The summary after an import: its title, one value per count, and the
  // button that shows the problem list again.
  QWidget* Summary() const { return summary_; }
  QLabel* SummaryTitle() const { return summary_title_; }
  QLabel* SummaryValue(int row) const { return summary_values_[row]; }
  QPushButton* ProblemsButton() const { return problems_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  bool Running() const { return running_; }
  bool Finished() const { return finished_; }

  // The Browse buttons' work.
  void BrowseFile();
  void BrowseFolder();
  // The progress bar and its label, shown only while an import runs.
  void ShowProgress(bool shown);

 public slots:
  void accept() override;
  void reject() override;

 private:
  void UpdateOk();
  // Runs the import of the fields; true when the new database was written.
  bool RunImport();
  void SetFieldsEnabled(bool enabled);
  void ShowSummary(const gedcom::ImportResult& result);
  void ShowProblems();

  family::Database& db_;
  QString* path_;
  std::function<bool()> close_database_;
  QLineEdit* file_;
  QComboBox* format_;
  QComboBox* code_page_;
  QLineEdit* folder_;
  QPushButton* browse_file_;
  QPushButton* browse_folder_;
  QLabel* progress_label_;
  QProgressBar* progress_;
  QWidget* summary_;
  QLabel* summary_title_;
  QLabel* summary_values_[7] = {};
  QPushButton* problems_;
  QPushButton* ok_;
  QPushButton* cancel_;
  bool running_ = false;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  // The last import's problems, for the list shown again from the summary.
  std::unique_ptr<xml> errors_;
};
