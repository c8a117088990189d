// The publishing dialog: the database, or the people of the chart of
// selected genera, as a web site in a folder, with the kinds of data the
// user leaves out; or only the chart as one HTML page ("Save chart to file
// (html)"). The site is written beside the event loop with its progress
// shown; a failure leaves the previous site as it was.
#pragma once

#include <QDialog>
#include <string>

#include "exchange/export_form.h"
#include "publishing/publish_site.h"

struct FrameParts;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CPublishDlg : public QDialog {
  Q_OBJECT
 public:
  // chart: the chart whose tiles the site shows (none: no chart).
  // whole_database false: only the people selected on the chart of selected
  // genera. chart_only: only the index page with the chart.
  CPublishDlg(family::Database& db, QWidget* parent, html::TileProvider* chart, bool whole_database, bool chart_only);
  ~CPublishDlg() override;

  QLineEdit* FolderEdit() const { return folder_; }
  QLineEdit* FileEdit() const { return file_; }
  QLabel* ModeLine() const { return mode_; }
  QCheckBox* OmitBox(int i) const { return omit_[i]; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The index page of the last publication started, and its flags.
  const std::u16string& Target() const { return target_; }
  int Flags() const;
  const html::PublishResult& LastResult() const { return result_; }
  // After a finished publication: what was written (the site's folder and
  // its persons, or the chart's page), for the main window's status bar;
  // empty before.
  const QString& Written() const { return written_; }

  void BrowseFolder();

 public slots:
  void accept() override;

 private:
  void UpdateOk();
  void SetFieldsEnabled(bool enabled);
  // Writes the site; a failure carries the message to show.
  err::Result RunPublish();

  family::Database& db_;
  bool whole_;
  bool chart_only_;
  html::TileProvider* chart_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QLineEdit* file_;
  QLabel* mode_;
  QCheckBox* omit_[exportform::kOmitBoxes] = {};
  QProgressBar* progress_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool running_ = false;
  std::u16string target_;
  html::PublishResult result_;
  QString written_;
};

// "Generate HTML pages..." and "Save chart to file (html)" in the main
// frame's parts.
void RegisterPublishCommands(FrameParts& parts);
