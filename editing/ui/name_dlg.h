// The name dialog (title, given name, surname, suffix and the full name built
// from them) and the note dialog, over editing::NameForm and NoteForm.
#pragma once

#include "editing/ui/value_dlg.h"
#include <QLineEdit>

#include "editing/name_form.h"

class QCheckBox;
class QPlainTextEdit;

// A line edit that drops the characters a name may not hold as they are
// typed, the caret staying where it was.
class CEditPersonName : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditPersonName(QWidget* parent);
};

class CNameDlg : public CValueDlg {
  Q_OBJECT
 public:
  // The name is read now and written only by OK.
  CNameDlg(QWidget* parent, editing::NameParts* name);

  editing::NameForm& form() { return form_; }
  QLineEdit* title_edit() const { return title_; }
  QLineEdit* given_edit() const { return given_; }
  QLineEdit* surname_edit() const { return surname_; }
  QLineEdit* suffix_edit() const { return suffix_; }
  QLineEdit* full_edit() const { return full_; }
  QCheckBox* reverse_box() const { return reverse_; }

  void accept() override;

 private:
  void parts_changed();
  void show_form();

  editing::NameParts* name_;
  editing::NameForm form_;
  QLineEdit *title_, *given_, *surname_, *suffix_, *full_;
  QCheckBox* reverse_;
  bool filling_ = false;
};

class CNoteDlg : public CValueDlg {
  Q_OBJECT
 public:
  // A caption text id of 0 or less gives "Note". The note is read now and
  // written only by OK.
  CNoteDlg(QWidget* parent, int caption_text_id, std::u16string* note);

  QPlainTextEdit* note_edit() const { return edit_; }
  void accept() override;

 private:
  std::u16string* note_;
  editing::NoteForm form_;
  QPlainTextEdit* edit_;
  QString shown_;
};
