// "Edit language": translates a user language text by text beside a
// reference language. The rules live in langedit::Session; this window shows
// the session and passes the user's actions on.
#pragma once

#include <QDialog>

#include "texts/language_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class LanguageRowsModel;

class CEditLanguageDlg : public QDialog {
  Q_OBJECT
 public:
  CEditLanguageDlg(int language_index, QWidget* parent = nullptr);

  // Loads the language and fills the list; false (after telling why) when
  // its file is not a language file.
  bool Open();
  // Whether the language's file was written.
  bool Written() const { return session_.written(); }

  // Save and Close: writes the language when it changed and closes.
  void OnSaveAndClose();
  // Closing otherwise asks whether to keep the changes.
  void reject() override;

  langedit::Session& Session() { return session_; }
  QTableView* List() const { return list_; }
  // The row shown in the list as current (-1: none).
  int CurrentListRow() const;
  QComboBox* Reference() const { return reference_; }
  QPlainTextEdit* EditedText() const { return edited_; }
  QPlainTextEdit* ReferenceText() const { return reference_text_; }
  QLineEdit* Search(int column) const { return search_[column]; }
  QPushButton* Go(int column) const { return go_[column]; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* SaveButton() const { return save_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Relocalise();
  void FillList();
  // Shows what the session holds: changed rows, the selected row, the texts
  // (the edit box only when `edit_box`) and the buttons.
  void Refresh(bool edit_box = true);
  void OnReferenceChosen(int combo_index);
  void OnRowChosen(int row);
  void OnTyped();
  void OnGo(int column);
  // Writes the language; false (after telling) when the write failed.
  bool Write();

  langedit::Session session_;
  LanguageRowsModel* rows_;
  QTableView* list_;
  QComboBox* reference_;
  QPlainTextEdit* reference_text_;
  QLabel* edited_name_;
  QPlainTextEdit* edited_;
  QLabel* search_label_[2];
  QLineEdit* search_[2];
  QPushButton* go_[2];
  QPushButton* prev_;
  QPushButton* next_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* save_;
  std::vector<int> choices_;
  bool updating_ = false;
};
