// The Merge databases dialog: another database of the program's own kind is
// chosen and merged into the open one. The other database is read
// privately; the open one is closed through the main window (its windows
// close, its last state is saved), merged as a database object of the
// dialog's own and saved, then opened again through the main window, and
// the dialog shows what was merged. A refusal or failure on the way stops
// with a message and opens the first database again as it was.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "exchange/merge.h"

struct FrameParts;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CMergeDlg : public QDialog {
  Q_OBJECT
 public:
  // What the dialog asks of the main window.
  struct Frame {
    std::function<QString()> database;                       // the open database's file
    std::function<bool()> close_database;                    // false: a window refused
    std::function<bool(const QString& path)> open_database;  // false: not opened (the user was told why)
  };
  CMergeDlg(QWidget* parent, Frame frame);

  QLineEdit* FileEdit() const { return file_; }
  QComboBox* FormatBox() const { return format_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // What the last merge did.
  const dbexchange::MergeResult& Result() const { return result_; }
  // The summary shown after a merge: its title and the counts of persons,
  // families and files.
  static constexpr int kSummaryRows = 3;
  QWidget* Summary() const { return summary_; }
  QLabel* SummaryTitle() const { return summary_title_; }
  QLabel* SummaryValue(int row) const { return summary_values_[row]; }

  void BrowseFile();

 public slots:
  void accept() override;
  void reject() override;

 private:
  void UpdateOk();
  void SetRunning(bool running);
  // Runs the merge of the chosen file; true when the merged database was
  // written (it is then open again).
  bool RunMerge();
  // Opens the first database again after a stop.
  void Reopen(const QString& path);
  void SetProgress(int percent);
  QWidget* MakeSummary();
  // After a merge: what was merged, and Close in place of OK and Cancel.
  void ShowSummary(const QString& database);

  Frame frame_;
  QLineEdit* file_;
  QComboBox* format_;
  QPushButton* browse_;
  QProgressBar* progress_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QWidget* summary_ = nullptr;
  QLabel* summary_title_ = nullptr;
  QLabel* summary_values_[kSummaryRows] = {};
  bool running_ = false;
  bool finished_ = false;
  dbexchange::MergeResult result_;
};

// File, Merge databases in the main frame's parts.
void RegisterMergeCommand(FrameParts& parts);
