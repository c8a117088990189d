// The date dialog: two rows of year, month and day in the locale's order, the
// qualifier, the calendar and a note, over editing::DateForm.
#pragma once

#include "editing/ui/value_dlg.h"
#include <array>

#include "editing/date_form.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CDateDlg : public CValueDlg {
  Q_OBJECT
 public:
  // The value is read now and written only by OK.
  CDateDlg(QWidget* parent, int kind_text_id, DateValue* value);
  ~CDateDlg() override;

  editing::DateForm& form() { return form_; }
  QLineEdit* field(int row, editing::DateField f) const { return edits_[row][int(f)]; }
  QComboBox* qualifier_box() const { return qualifier_; }

  void accept() override;

 protected:
  // A Tab right after the automatic advance stays in the field it reached;
  // a "/" goes to the form.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_form();
  // The fields are what the form works on; the form's answer is shown.
  void read_row(int row);
  void show_row(int row);
  // The row shown anew, and the focus moved when the form says so.
  void focus_moved(int row, editing::DateField from, editing::DateField to);
  void field_edited(int row, editing::DateField f);
  void field_left(int row, editing::DateField f);
  void qualifier_chosen(int index);
  void refresh_names(int row);
  void clear();

  DateValue* value_;
  editing::DateForm form_;
  std::array<std::array<QLineEdit*, 3>, 2> edits_{};
  std::array<QLineEdit*, 2> month_names_{}, weekdays_{};
  QComboBox* qualifier_ = nullptr;
  QRadioButton* gregorian_ = nullptr;
  QRadioButton* julian_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  bool filling_ = false;
};
