#include "shell/ui/cities_grid.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "model/city.h"
#include "model/database.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

CCitiesLargeGridWnd::CCitiesLargeGridWnd(QWidget* parent)
    : CRecordListWnd(std::make_unique<cities::CitiesTable>(), cities::kColumns, cities::kColumnCount, QStringLiteral("CitiesGrid"),
                     {cities::kReferences, cities::kDocuments}, Qt::AlignLeft, parent),
      cities_(static_cast<cities::CitiesTable&>(rows_)) {
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit openCity(rows_.id(index.row()));
  });
}

void CCitiesLargeGridWnd::FillRows() {
  family::Database& db = family::current();
  filling_ = true;
  Refill([this, &db] {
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
  const int row = RowAt(viewport()->mapFromGlobal(event->globalPos()));
  QMenu menu(this);
  QAction* edit = menu.addAction(qtext::plain(cmd::kEditSettlement));
  edit->setEnabled(row >= 0);
  if (row >= 0) menu.setDefaultAction(edit);
  if (menu.exec(event->globalPos()) == edit && row >= 0) emit openCity(rows_.id(row));
}
