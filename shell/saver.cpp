#include "shell/saver.h"

#include "model/family.h"

namespace frame {

Saver::Saver(family::Database& db) : db_(db) { family::add_observer(this); }

Saver::~Saver() { family::remove_observer(this); }

void Saver::database_changed(family::Database& db, const family::Change& change) {
  // The settlements, the store and the settings save where they change;
  // a commit leaves its save to the application.
  if (&db == &db_ && change.kind == family::ChangeKind::Persons) family::save_database(db_);
}

}  // namespace frame
