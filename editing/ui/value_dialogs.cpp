/*
 * Runs a modal dialog for each kind of value and answers true only when it was accepted. Each
 * dialog lives on the stack for the length of the call and is given the caller's value pointer,
 * which must therefore stay valid until exec() returns.
 */
#include "editing/ui/value_dialogs.h"

#include "editing/ui/date_dlg.h"
#include "editing/ui/name_dlg.h"
#include "editing/ui/place_dlg.h"
#include "editing/ui/source_ref_dlg.h"

bool ValueDialogs::EditName(QWidget* parent, editing::NameParts* name) {
  return CNameDlg(parent, name).exec() == QDialog::Accepted;
}

bool ValueDialogs::EditNote(QWidget* parent, int caption_text_id, std::u16string* note) {
  return CNoteDlg(parent, caption_text_id, note).exec() == QDialog::Accepted;
}

bool ValueDialogs::EditDate(QWidget* parent, int kind_text_id, DateValue* value) {
  return CDateDlg(parent, kind_text_id, value).exec() == QDialog::Accepted;
}

bool ValueDialogs::EditPlace(QWidget* parent, int kind_text_id, PlaceValue* value) {
  return CPlaceDlg(parent, kind_text_id, value, db_).exec() == QDialog::Accepted;
}

bool ValueDialogs::EditSourceRef(QWidget* parent, SourceRefValue* value) {
  return CSourceRefDlg(db_, parent, value).exec() == QDialog::Accepted;
}
