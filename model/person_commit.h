// Committing a person: the person window (and the main frame's person
// commands) edit working copies of a person and of his couples; the commit
// writes what is marked back into the Family document and keeps every
// relation symmetric. The refresh carries a window's pending relation edits
// over another window's commit.
//
// Working copies (never in Family):
//   - the person document: root "person", a copy of the stored person plus
//     copies of his events under person/events/event;
//   - the couples document: root "couples", copies of his couple records;
//   - @sort on list entries: the position, 0 upwards (missing reads as 0);
//     below 0 the entry is removed. Event copies: -1 unlinks the event from
//     the person, -9 deletes it;
//   - the change markers of the xml engine ("__different__"): only what is
//     marked is written.
#pragma once

#include <cstdint>
#include <vector>

#include "model/person_change_list.h"
#include "store/xml.h"

namespace family {
class Database;
}

namespace person {

// Longest main name compared by the commit, in bytes.
constexpr size_t kMaxMainName = 240;

// Writes the working copies into the database's Family document and, when
// anything was marked, announces the persons changed (the application's
// saver starts the save on that notice). The person's id comes from person/@id; a person
// not yet in Family is appended. Returns 0; 1 with 10102 when the working
// copy has no positive @id or no database is open (nothing is written).
[[nodiscard]] int commit(family::Database& db, xml& working, xml& couples, PersonChangeList* changes);

// Commits a person that is not yet in Family: marks every couple of the
// couples document (an empty one is used when null) and, when the main name
// has text, the names; then commits without a change list.
[[nodiscard]] int commit_new(family::Database& db, xml& working, xml* couples);

// Stores one relation list of the working copy ("person/fathers/father",
// "person/mothers/mother", "person/children/child" or
// "person/couples/couple") into the stored person under the cursor (rooted at
// the person element in db's document) and makes the other
// side of each changed entry agree. couples is the couples working document
// (couples list only). A couple whose other partner is unknown (0, or not in
// Family) is written too, that partner as 0, and a removed couple goes with
// its record and events whoever the partner is: no reference is left
// dangling and no record orphaned.
[[nodiscard]] int commit_relations(family::Database& db, XmlCursorHandle person, xml& working, const char* list_path, int own_id,
                     PersonChangeList* changes, xml* couples);

// Recomputes the derived data of every person the stored list names (for the
// couples list: the other partner of each couple) and adds them to changes.
[[nodiscard]] int recompute_relatives_accessories(family::Database& db, XmlCursorHandle person, const char* list_path,
                                    PersonChangeList* changes);

// Replaces one list of the stored person (names, residences, schools,
// occupations, illnesses, attrs, physds, files) by the working copy's entries
// whose @sort is 0 or more, in @sort order. An event list entry with @sort
// below 0 marks its event copy for deletion.
[[nodiscard]] int merge_list(XmlCursorHandle person, const char* list_path, xml& family_doc, xml& working);

// Keeps a parent's plink on a child's BIRT event copy (event_path in doc,
// through cursor) in step with the relation: linked exactly while the
// relation is active (sort 0 or more) and biological (type empty or
// "biological"). The event copy is marked when it changes.
[[nodiscard]] int link_birth_plink(int relation_sort, const char* relation_type, const char* event_path, xml& doc,
                     XmlCursorHandle cursor, int parent_id);

// --- Refresh of working copies after another window's commit ----------------

// Rebuilds a window's four documents from db's Family after another window
// committed (committing_person / committing_couples: that window's working
// documents), keeping the window's pending relation, couple and list edits.
// Nothing is done (0) when the committing documents are the window's own.
// 1 with 10104 when the person is no longer in Family; the documents are then
// left as they were.
[[nodiscard]] int refresh_edit_documents(family::Database& db, xml& unchanged_person, xml& unchanged_couples,
                                         xml& working_person, xml& working_couples, xml* committing_person,
                                         xml* committing_couples);

// Carries one relation list's pending edits from the old working copy into
// the new one (whose list holds the stored entries without @sort).
[[nodiscard]] int merge_relation_list(xml& old_working, const char* list_path, xml& new_working, xml* committing_person);

// Carries the pending couple edits of the old working couples document into
// the new one (which holds the stored records of the couples new_working
// lists).
[[nodiscard]] int merge_couples(xml& new_working, xml& old_couples, xml& new_couples);

}  // namespace person
