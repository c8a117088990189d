// The working copies of one person that the person window edits: the person
// with copies of his events, and his couples, each beside an unchanged copy
// for the change markers; edits that leave the markers the pages leave; the
// commit into the database. And the deletion of a person as the main frame
// does it.
//
//   WorkingCopy w(db, kid);
//   w.add_relation("fathers", dad);
//   PersonChangeList changes;
//   w.commit(&changes);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/person_commit.h"
#include "store/xml.h"

namespace family {
class Database;
}

class WorkingCopy {
 public:
  // Loads the person's four documents from the database; id 0 makes a new
  // person with an id from the database's counter (an empty "person" with
  // only @id).
  WorkingCopy(family::Database& db, int person_id);
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // Builds the documents again from Family (after a commit); 0, or 1 when
  // they could not all be built (error() then holds the code).
  [[nodiscard]] int load();
  // The same four documents (the same objects) made for another person, as
  // the constructor makes them; 0 or 1 as load().
  [[nodiscard]] int reopen(int person_id);
  int id() const { return id_; }

  xml& person() { return working_; }
  xml& original() { return unchanged_; }
  xml& couples() { return working_couples_; }
  xml& original_couples() { return unchanged_couples_; }

  // 0 while the copy loaded and every edit took; otherwise the error code of
  // the first load or edit that failed. Such a copy is half made: further
  // edits do nothing, commit refuses it, and load() starts afresh.
  int error() const { return error_; }

  // --- Edits, each leaving change markers as the pages do ---------------------
  // Those that return an id return 0 when they failed.
  void set_sex(const char* sex);
  // The text of the first name (a new first name when there is none).
  void set_name(const char* name);
  void set_note(const char* note);
  // list: "fathers", "mothers" or "children"; type "" is written
  // "biological", as the pages write it.
  void add_relation(const char* list, int other, const char* type = "");
  void set_relation_type(const char* list, int other, const char* type);
  // @sort -1 and marked ("fathers", "mothers", "children" or "couples").
  void remove_relation(const char* list, int other);
  // A new couple with the partner as p1 and the person as p2; its id.
  int add_spouse(int partner);
  void remove_couple(int couple) { remove_relation("couples", couple); }
  // A new event of the person (copy, and born, dead or a list entry for the
  // types the person lists); a BIRT links the biological parents. Its id.
  int add_event(const char* type, const char* date = nullptr);
  // A new couple event (MARR, DIV and COHB named by the couple record).
  int add_couple_event(int couple, const char* type);
  // Changes the date of an event copy.
  void set_event_date(int event, const char* date);
  // Event copy @sort -1 (unlink) or -9 (delete), marked.
  void unlink_event(int event);
  void delete_event(int event);
  // Drops an entry of residences, schools, occupations or illnesses (which
  // then deletes its event).
  void remove_list_entry(const char* list, int event);
  // person/born (or dead) set to 0, marked.
  void clear_life_event(const char* element);

  // Marks dropped entries as the window does before a commit, commits,
  // removes the markers and (on success, with reload) loads again, as the
  // window does after it has broadcast the change. The commit's result; 1
  // without touching the database while error() is set. A failure after the
  // database took the changes does not undo them: the result is 0 and
  // error() tells that the copy needs loading again.
  [[nodiscard]] int commit(PersonChangeList* changes, bool reload = true);
  // Marks every entry with @sort below 0 (the window's MarkDroppedEntries).
  void mark_dropped();

 private:
  // The four documents from Family; 0 or 1.
  int build();
  void rebuild();
  // Records the first failure; the result passed through.
  int check(int result);
  // The event copy's @sort set (-1 unlink, -9 delete) and marked.
  void drop_event(int event, int sort);
  int event_copy(int event) const;
  std::string entry_of(const char* list, int other) const;

  family::Database& db_;
  int id_ = 0;
  bool new_person_ = false;
  int error_ = 0;
  xml unchanged_, working_, unchanged_couples_, working_couples_;
};

// Deletes a person as the main frame does: every relation and couple removed
// and his own events unlinked through one commit, then the record removed and
// his plinks taken out of every event. 0 when he was deleted; 1 for an
// unknown person (nothing changed) or a failure. A failure after the commit
// leaves him in the database without relations.
[[nodiscard]] int delete_person(family::Database& db, int id, PersonChangeList* changes);
