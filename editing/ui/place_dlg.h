// The place dialog: place name or street, the settlement combo, region,
// postal code, country and note by the kind's mode, over editing::PlaceForm.
#pragma once

#include "editing/ui/value_dlg.h"

#include "editing/place_form.h"
#include "model/database.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CPlaceDlg : public CValueDlg {
  Q_OBJECT
 public:
  // The value is read now and written only by OK. creates_settlements false
  // for the settlement window's own dialog.
  CPlaceDlg(QWidget* parent, int kind_text_id, PlaceValue* place, family::Database& db,
            bool creates_settlements = true);

  editing::PlaceForm& form() { return form_; }
  QComboBox* city_box() const { return city_; }
  QLineEdit* first_edit() const { return first_; }
  QLineEdit* region_edit() const { return region_; }
  QLineEdit* postal_code_edit() const { return postal_code_; }
  QLineEdit* country_edit() const { return country_; }
  QPlainTextEdit* note_edit() const { return note_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void read_fields();
  void show_fields();
  void clear();

  PlaceValue* value_;
  editing::PlaceForm form_;
  QLineEdit* first_ = nullptr;
  QComboBox* city_ = nullptr;
  QLineEdit* region_ = nullptr;
  QLineEdit* postal_code_ = nullptr;
  QLineEdit* country_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  bool note_edited_ = false;
  bool filling_note_ = false;
};
