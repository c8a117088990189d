// The Authors dialog: the database's authors in a grid and its description,
// on two tabs; OK hands what changed to the family document.
#pragma once

#include <QDialog>

#include "editing/authors_form.h"
#include "shell/ui/keeps_work_at_end.h"

struct FrameParts;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
namespace family {
class Database;
}

class CAuthorDlg : public QDialog, public KeepsWorkAtEnd {
  Q_OBJECT
 public:
  // The authors of the database given.
  explicit CAuthorDlg(family::Database& db, QWidget* parent = nullptr);

  void AddAuthor();
  void RemoveAuthor(bool ask = true);
  // The grid and the edit into the form (what leaving a page stores).
  void Store();
  const authors::Form& Form() const { return form_; }
  QTableWidget* Grid() const { return grid_; }
  QPlainTextEdit* Description() const { return description_; }
  QTabWidget* Tabs() const { return tabs_; }

 public slots:
  void accept() override;
  // The program is ending: the author is stored as OK stores him.
  void KeepAtEnd() override { accept(); }

 private:
  void UpdateButtons();

  family::Database& db_;
  authors::Form form_;
  QTabWidget* tabs_ = nullptr;
  QLineEdit* path_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
};

void RegisterAuthorsCommand(FrameParts& parts);
