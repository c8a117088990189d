// The settlements page of the main window: one row per settlement.
#pragma once

#include "shell/cities_table.h"
#include "shell/ui/commands.h"
#include "shell/ui/text_rows_model.h"

namespace family {
class Database;
}

class CCitiesLargeGridWnd : public CRecordListWnd {
  Q_OBJECT
 public:
  // The right-click menu offers the registry's commands (none without one).
  // The settlements of the database given.
  explicit CCitiesLargeGridWnd(family::Database& db, CommandRegistry* commands = nullptr, QWidget* parent = nullptr);

  // Rebuilds the settlements from the event places and lists them again.
  void FillRows();
  void Refresh() { FillRows(); }
  // The rebuild of a refill tells of changed settlements itself.
  bool Filling() const { return filling_; }

 signals:
  // Open the settlement window of the settlement.
  void openCity(int city_id);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  cities::CitiesTable& cities_;  // the rows the base owns
  family::Database& db_;
  CommandRegistry* commands_;
  bool filling_ = false;
};
