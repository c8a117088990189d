#include "shell/ui/change_notices.h"

#include <QThread>

#include "model/database.h"

ChangeNotices::ChangeNotices(QObject* parent) : QObject(parent) { family::add_observer(this); }

ChangeNotices::~ChangeNotices() { family::remove_observer(this); }

void ChangeNotices::database_changed(family::Database& db, const family::Change& change) {
  if (change.kind == family::ChangeKind::Opened) emit preparing();
  deliver(db, change);
}

void ChangeNotices::deliver(family::Database& db, const family::Change& change) {
  // A database opened or closed on a worker thread is announced there; the
  // windows hear of it on their own thread, in the same order, and the
  // worker goes on once they have.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [&] { deliver(db, change); }, Qt::BlockingQueuedConnection);
    return;
  }
  switch (change.kind) {
    case family::ChangeKind::Opened:
      emit opened();
      break;
    case family::ChangeKind::Closing:
      emit closing();
      break;
    case family::ChangeKind::Closed:
      emit closed();
      break;
    case family::ChangeKind::Persons:
      if (change.persons) emit personsChanged(*change.persons);
      break;
    case family::ChangeKind::Settlements:
      emit settlementsChanged();
      break;
    case family::ChangeKind::Files:
      emit filesChanged();
      break;
    case family::ChangeKind::Settings:
      emit settingsChanged();
      break;
    default:
      break;
  }
}
