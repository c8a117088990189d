// The change notice of the open database as Qt signals: the one place where
// the windows hear of changes made anywhere in the core. A notice given on
// another thread is emitted on the object's thread while that thread waits.
#pragma once

#include <QObject>

#include "model/changes.h"
#include "model/person_commit.h"

class ChangeNotices : public QObject, public family::ChangeObserver {
  Q_OBJECT
 public:
  explicit ChangeNotices(QObject* parent = nullptr);
  ~ChangeNotices() override;

  void database_changed(family::Database& db, const family::Change& change) override;

 signals:
  // A database was opened: emitted on the thread that announced it, before
  // opened(). A receiver connected directly prepares there what it will
  // show, from the core only (the opening may run beside the event loop).
  void preparing();
  void opened();
  void closing();
  void closed();
  void personsChanged(const PersonChangeList& persons);
  // Of the open database only.
  void settlementsChanged();
  void filesChanged();
  // Display settings changed: the derived texts are new.
  void settingsChanged();

 private:
  // Emits the notice's signal on the object's thread.
  void deliver(family::Database& db, const family::Change& change);
};
