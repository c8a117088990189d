// The import error list: one row per message of an import's errors
// document, and the list saved as a text file.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class xml;

class CImportErrorListDlg : public QDialog {
  Q_OBJECT
 public:
  CImportErrorListDlg(QWidget* parent, const QString& gedcom_path, xml* errors);

  QListWidget* List() const { return list_; }
  QPushButton* SaveButton() const { return save_; }
  // The save button's work: a file chosen, then written.
  void SaveList();

 private:
  xml* errors_;
  QListWidget* list_;
  QPushButton* save_;
};
