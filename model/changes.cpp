#include "model/changes.h"

#include <algorithm>

#include "model/database.h"
#include "model/person_commit.h"

namespace family {

namespace {

std::vector<ChangeObserver*>& observers() {
  static std::vector<ChangeObserver*> list;
  return list;
}

}  // namespace

void add_observer(ChangeObserver* observer) {
  auto& list = observers();
  if (observer && std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void remove_observer(ChangeObserver* observer) {
  auto& list = observers();
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

void announce(Database& db, const Change& change) {
  if (&db != &current()) return;
  // A copy: an observer may add or remove observers; one removed meanwhile is
  // not called any more.
  const std::vector<ChangeObserver*> snapshot = observers();
  for (ChangeObserver* observer : snapshot) {
    const auto& now = observers();
    if (std::find(now.begin(), now.end(), observer) == now.end()) continue;
    observer->database_changed(db, change);
  }
}

void announce(Database& db, ChangeKind kind) {
  Change change;
  change.kind = kind;
  announce(db, change);
}

void announce_persons(Database& db, const PersonChangeList& persons) {
  Change change;
  change.kind = ChangeKind::Persons;
  change.persons = &persons;
  announce(db, change);
}

}  // namespace family
