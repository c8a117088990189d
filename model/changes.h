// The change notice of the open database: every change to it is announced
// here, and views (the Qt layer turns the notice into signals) follow it
// instead of being called one by one. Observers are called on the
// user-interface thread, in the order they were added, after the change is
// complete; an observer may add or remove observers while it is called.
#pragma once

#include <vector>

struct PersonChangeList;

namespace family {

class Database;

enum class ChangeKind {
  Opened,       // a database was opened (the document and the person index are new)
  Closing,      // the database is about to be closed: views store their state now
  Closed,       // the database was closed; nothing is open
  Persons,      // persons were committed, created or deleted: Change::persons
  Settlements,  // settlements were committed or renamed: Change::ids (empty: all)
  Files,        // the multimedia store's records changed
  Bookmarks,    // Family/bookmarks changed
  TodoNotes,    // Family/todos changed
  Settings,     // display settings changed: derived texts were recomputed
};

struct Change {
  ChangeKind kind = ChangeKind::Persons;
  // With Persons: who changed and what (never null then).
  const PersonChangeList* persons = nullptr;
  // With Settlements: the settlement ids (empty: any of them).
  std::vector<int> ids;
};

class ChangeObserver {
 public:
  virtual ~ChangeObserver() = default;
  virtual void database_changed(Database& db, const Change& change) = 0;
};

// Adds an observer (once; adding it again changes nothing) or removes it. The
// caller keeps it alive while it is added.
void add_observer(ChangeObserver* observer);
void remove_observer(ChangeObserver* observer);
// Tells every observer. Changes of a database other than the open one are
// not announced: nothing shows them.
void announce(Database& db, const Change& change);
// Shorthands.
void announce(Database& db, ChangeKind kind);
void announce_persons(Database& db, const PersonChangeList& persons);

// While one lives, the changes announced on this thread wait, and the last
// one to end tells them: one notice of each kind, in the order the kinds
// first came, the persons (or settlements) of all of its notices together.
// An operation of several commits reaches the views as one change. Opening
// and closing are never held: what waits is told before them. Scopes nest.
class NoticeBatch {
 public:
  NoticeBatch();
  ~NoticeBatch();
  NoticeBatch(const NoticeBatch&) = delete;
  NoticeBatch& operator=(const NoticeBatch&) = delete;
};

}  // namespace family
