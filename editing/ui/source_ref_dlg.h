// The source dialog: what the source is and where it is kept, over
// editing::SourceRefForm. The address and the date of recording are fields
// that open the place and date dialogs on values of their own.
#pragma once

#include "editing/ui/value_dlg.h"

#include "editing/source_ref_value.h"
#include "shell/ui/small_controls.h"

class QComboBox;
class QPlainTextEdit;
namespace family {
class Database;
}

// A read-only field showing a value of its own; a left click while enabled
// opens the value's dialog and shows the value again after OK.
class CValueField : public CNoSelectEdit {
  Q_OBJECT
 public:
  explicit CValueField(QWidget* parent);
  bool enabled = true;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void refresh();
  // The value's dialog; true after OK.
  virtual bool edit() = 0;
  virtual QString display() const = 0;
};

// A place, edited in the place dialog.
class CSourceRefPlaceEdit : public CValueField {
  Q_OBJECT
 public:
  CSourceRefPlaceEdit(family::Database& db, QWidget* parent, int kind, PlaceValue* value);

 protected:
  bool edit() override;
  QString display() const override;

 private:
  family::Database& db_;
  int kind_;
  PlaceValue* value_;
};

// A date, edited in the date dialog.
class CSourceRefDateEdit : public CValueField {
  Q_OBJECT
 public:
  CSourceRefDateEdit(QWidget* parent, int kind, DateValue* value);

 protected:
  bool edit() override;
  QString display() const override;

 private:
  int kind_;
  DateValue* value_;
};

class CSourceRefDlg : public CValueDlg {
  Q_OBJECT
 public:
  // exec() gives Accepted only when OK changed the value.
  // The address's settlements are those of the database given.
  CSourceRefDlg(family::Database& db, QWidget* parent, SourceRefValue* value);

  editing::SourceRefForm& form() { return form_; }
  QComboBox* type_box() const { return type_; }
  QComboBox* media_box() const { return media_; }
  CSourceRefPlaceEdit* address_field() const { return address_; }
  CSourceRefDateEdit* date_field() const { return date_; }
  QLineEdit* title_edit() const { return title_; }

  void accept() override;

 private:
  SourceRefValue* value_;
  editing::SourceRefForm form_;
  QComboBox *type_, *media_;
  QLineEdit *title_, *author_, *publ_, *repo_name_, *phone_, *email_, *caln_;
  CSourceRefPlaceEdit* address_;
  CSourceRefDateEdit* date_;
  QPlainTextEdit* note_;
  QString shown_note_;
};
