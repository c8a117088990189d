// The value dialogs behind the grids' own cells.
#pragma once

#include "shell/ui/cell_delegate.h"

class ValueDialogs : public CellDialogs {
 public:
  bool EditName(QWidget* parent, editing::NameParts* name) override;
  bool EditNote(QWidget* parent, int caption_text_id, std::u16string* note) override;
  bool EditDate(QWidget* parent, int kind_text_id, DateValue* value) override;
  bool EditPlace(QWidget* parent, int kind_text_id, PlaceValue* value) override;
  bool EditSourceRef(QWidget* parent, SourceRefValue* value) override;
};
