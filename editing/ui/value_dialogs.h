// The value dialogs behind the grids' own cells.
#pragma once

#include "shell/ui/cell_delegate.h"

namespace family {
class Database;
}

class ValueDialogs : public CellDialogs {
 public:
  // The places' settlements are those of the database given.
  explicit ValueDialogs(family::Database& db) : db_(db) {}
  bool EditName(QWidget* parent, editing::NameParts* name) override;
  bool EditNote(QWidget* parent, int caption_text_id, std::u16string* note) override;
  bool EditDate(QWidget* parent, int kind_text_id, DateValue* value) override;
  bool EditPlace(QWidget* parent, int kind_text_id, PlaceValue* value) override;
  bool EditSourceRef(QWidget* parent, SourceRefValue* value) override;

 private:
  family::Database& db_;
};
