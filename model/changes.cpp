/*
 * Delivers change notices to the registered observers, either at once through tell or, inside a
 * batch, merged by hold into a list that tell_held empties. The observer list is shared by the
 * whole process, while the batch depth and the held notices belong to one thread. A notice is
 * dropped unless its database is the current one, checked both when announced and again when a
 * held one is told.
 */
#include "model/changes.h"

#include <algorithm>
#include <utility>

#include "model/database.h"
#include "model/person_change_list.h"

namespace family {

namespace {

std::vector<ChangeObserver*>& observers() {
  static std::vector<ChangeObserver*> list;
  return list;
}

// A change held by a NoticeBatch, with the persons of the notices it stands for.
struct Held {
  Database* db;
  Change change;
  // Copied ids and flags, since Change::persons points to a list the announcer owns.
  PersonChangeList persons;
};
thread_local int t_batch_depth = 0;
thread_local std::vector<Held> t_held;

bool is_lifecycle(ChangeKind kind) {
  return kind == ChangeKind::Opened || kind == ChangeKind::Closing || kind == ChangeKind::Closed;
}

void hold(Database& db, const Change& change) {
  auto it = std::find_if(t_held.begin(), t_held.end(),
                         [&](const Held& h) { return h.db == &db && h.change.kind == change.kind; });
  if (it == t_held.end()) {
    t_held.push_back({&db, change, {}});
    it = t_held.end() - 1;
    it->change.persons = nullptr;
  } else if (change.kind == ChangeKind::Settlements && !it->change.ids.empty()) {
    // Empty stands for every settlement and stays so.
    if (change.ids.empty()) {
      it->change.ids.clear();
    } else {
      // Held ids 3, 5 and new ids 5, 8 become 3, 5, 8.
      for (int id : change.ids) {
        if (std::find(it->change.ids.begin(), it->change.ids.end(), id) == it->change.ids.end())
          it->change.ids.push_back(id);
      }
    }
  }
  if (change.persons) {
    for (int id : change.persons->ids) it->persons.add(id);
    it->persons.flags |= change.persons->flags;
  }
}

void tell(Database& db, const Change& change) {
  // A copy: an observer may add or remove observers; one removed meanwhile is
  // not called any more.
  const std::vector<ChangeObserver*> snapshot = observers();
  for (ChangeObserver* observer : snapshot) {
    const auto& now = observers();
    // Only compares the pointer, so an observer removed and destroyed by an earlier one is never
    // dereferenced.
    if (std::find(now.begin(), now.end(), observer) == now.end()) continue;
    observer->database_changed(db, change);
  }
}

void tell_held() {
  // Taken out first: an observer may open a batch of its own, which adds to t_held during the
  // loop.
  std::vector<Held> held = std::move(t_held);
  t_held.clear();
  for (Held& h : held) {
    if (h.db != &current()) continue;  // closed meanwhile: nothing shows it
    // Set only here, where the entries no longer move; push_back in hold may relocate them.
    if (h.change.kind == ChangeKind::Persons) h.change.persons = &h.persons;
    tell(*h.db, h.change);
  }
}

}  // namespace

NoticeBatch::NoticeBatch() { ++t_batch_depth; }

NoticeBatch::~NoticeBatch() {
  // The depth drops before telling, so what observers announce in turn goes out directly.
  if (--t_batch_depth == 0) tell_held();
}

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
  if (t_batch_depth > 0) {
    if (!is_lifecycle(change.kind)) {
      hold(db, change);
      return;
    }
    // The batch stays open, so later notices are collected afresh.
    tell_held();
  }
  tell(db, change);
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
