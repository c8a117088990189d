// Working copies of one person made the way the person window makes them,
// edited through the change markers, and committed; and the deletion of a
// person the way the main frame does it. For the tests of the person commit
// and of everything built on it.
//
//   FamilyBuilder b;
//   int kid = b.person("Cili Kovacs", "female"), dad = b.person("Bela Kovacs", "male");
//   WorkingCopy w(kid);
//   w.add_relation("fathers", dad);
//   PersonChangeList changes;
//   w.commit(&changes);              // then check_family_invariants(g_family_doc)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/person_commit.h"
#include "store/xml.h"

class WorkingCopy {
 public:
  // Loads the person's four documents; id 0 makes a new person with an id
  // from family::new_id (an empty "person" with only @id).
  explicit WorkingCopy(int person_id);
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // Builds the documents again from Family (after a commit).
  void load();
  int id() const { return id_; }

  xml& person() { return working_; }
  xml& original() { return unchanged_; }
  xml& couples() { return working_couples_; }
  xml& original_couples() { return unchanged_couples_; }

  // --- Edits, each leaving change markers as the pages do ---------------------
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
  // window does after it has broadcast the change. The commit's result.
  int commit(PersonChangeList* changes, bool reload = true);
  // Marks every entry with @sort below 0 (the window's MarkDroppedEntries).
  void mark_dropped();

 private:
  int event_copy(int event) const;
  std::string entry_of(const char* list, int other) const;

  int id_ = 0;
  bool new_person_ = false;
  xml unchanged_, working_, unchanged_couples_, working_couples_;
};

// Deletes a person as the main frame does: every relation and couple removed
// and his own events unlinked through one commit, then the record removed and
// his plinks taken out of every event. 0 when he was deleted.
int delete_person(int id, PersonChangeList* changes);

// An event clipboard payload naming the event: its 32-bit id, little-endian,
// then the rest of the format (here a few filler bytes).
std::vector<uint8_t> event_clipboard_payload(int event);

// The text at a path of the document (from cursor 0); "" when it is missing.
std::string read_text(xml& doc, const std::string& path);
// The ids of a list ("Family/persons/person[id=1]/children/child"), in order.
std::vector<int> list_ids(xml& doc, const std::string& list);
