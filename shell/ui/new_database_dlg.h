// The New database dialog: a name and a folder make an empty database file.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
namespace family {
class Database;
}

class CNewQVNDlg : public QDialog {
  Q_OBJECT
 public:
  // On OK the path of the created file is put into *path.
  // The database given is the open one, which is never made anew.
  CNewQVNDlg(const family::Database& db, QWidget* parent, QString* path);

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QPushButton* OkButton() const { return ok_; }
  // The file name the name makes, shown as the user types.
  QLabel* FileNameLabel() const { return file_name_; }
  // The Browse button's work (a folder chosen, remembered and put in place).
  void Browse();

  // The folder last chosen with Browse in this run.
  static QString& RememberedFolder();

 public slots:
  void accept() override;

 private:
  void UpdateOk();
  void UpdateFileName();
  void Tell(const QString& text);

  const family::Database& db_;
  QString* path_;
  QLineEdit* name_;
  QLineEdit* folder_;
  QLabel* file_name_;
  QPushButton* ok_;
};
