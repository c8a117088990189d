/*
 * Shows the settlements as a grid: FillRows rebuilds the index in the database and copies the
 * result into the table the base class owns. Double-clicking a row emits openCity with its id, and
 * a right click offers the edit command for the row under the pointer.
 */
#include "shell/ui/cities_grid.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "model/city.h"
#include "model/database.h"
#include "texts/command_ids.h"

// The base is constructed first, so rows_ already refers to the CitiesTable made here and the
// downcast is valid.
CCitiesLargeGridWnd::CCitiesLargeGridWnd(family::Database& db, CommandRegistry* commands, QWidget* parent)
    : CRecordListWnd(std::make_unique<cities::CitiesTable>(), cities::kColumns, cities::kColumnCount,
                     QStringLiteral("CitiesGrid"), {cities::kReferences, cities::kDocuments}, Qt::AlignLeft, parent),
      cities_(static_cast<cities::CitiesTable&>(rows_)), db_(db), commands_(commands) {
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit openCity(rows_.id(index.row()));
  });
}

void CCitiesLargeGridWnd::FillRows() {
  family::Database& db = db_;
  filling_ = true;
  Refill([this, &db] {
    // A closed database empties the grid.
    if (!db.is_open()) {
      cities_.clear();
      return;
    }
    (void)city::rebuild_index(db);  // always 0
    cities_.fill(db.doc);
  });
  filling_ = false;
}

void CCitiesLargeGridWnd::contextMenuEvent(QContextMenuEvent* event) {
  if (!commands_) return;
  // The command works on the current row: the one under the pointer.
  const int row = RowAt(viewport()->mapFromGlobal(event->globalPos()));
  // The current column is kept, or column 0 used when nothing was current.
  if (row >= 0) setCurrentIndex(model()->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
  QMenu menu(this);
  QAction* edit = commands_->action(cmd::kEditSettlement);
  menu.addAction(edit);
  // Must run before isEnabled() is read below, as it may change the enabling.
  commands_->prepare_popup(&menu);
  if (edit->isEnabled()) menu.setDefaultAction(edit);
  menu.exec(event->globalPos());
}
