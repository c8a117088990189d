// Small pieces shared by the person commit and the refresh of working
// copies; not for other callers.
#pragma once

#include <string>

#include "model/doc_read.h"
#include "model/outcome.h"
#include "model/person_change_list.h"
#include "store/xml.h"

namespace family {
class Database;
}

namespace person::detail {

using Cursor = ScopedCursor;
// The writes of a commit record their failures in the commit's outcome.
using model::check;

// The database a commit writes to, with a cursor on its Family element; it
// stands for that cursor wherever one is expected.
struct Target {
  family::Database& db;
  XmlCursorHandle root;
  operator XmlCursorHandle() const { return root; }
};

// Text of an element or value of an attribute; "" when missing. Reading
// never changes g_last_error.
using model::read;
// Decimal value of a text (0 when it has none), saturating.
int to_int(const std::string& text);
int read_int(xml& doc, XmlCursorHandle c, const std::string& path);
// @sort of an entry; a missing one reads as 0.
int sort_of(xml& doc, XmlCursorHandle c, const std::string& entry);
bool has_sort(xml& doc, XmlCursorHandle c, const std::string& entry);
int count(xml& doc, XmlCursorHandle c, const std::string& list);
// "list[i]".
std::string nth(const std::string& list, int i);
// Position of the first entry of the list whose text is the id; -1 when none.
int find_entry(xml& doc, XmlCursorHandle c, const std::string& list, int id);
// Removes every entry whose text is the id; the number removed.
int remove_entries(xml& doc, XmlCursorHandle c, const std::string& list, int id);
// Removes the element a path (with predicates) names; 0 also when there is
// none, such as a record made and dropped within one commit.
int remove_if_present(xml& doc, XmlCursorHandle c, const std::string& path);
// "person/fathers" of "person/fathers/father".
std::string container_of(const std::string& list);
void remove_if_empty(xml& doc, XmlCursorHandle c, const std::string& list);
// No relation type, or "biological".
bool is_biological(const std::string& type);

// Paths of records in Family, from a cursor rooted at Family.
std::string person_path(int id);
std::string couple_path(int id);
std::string event_path(int id);
bool person_exists(const Target& family, int id);
std::string main_name(const Target& family, int id);
// Recomputes a stored person's derived data (working: the editor document or
// null).
void recompute(const Target& family, int id, xml* working);
// Deletes a stored event: its files released, the event removed, the owner's
// and the couple's references to it removed (the owner's derived data
// recomputed unless he is own_id), and the event clipboard emptied when it
// holds this event.
void delete_event(const Target& family, int event_id, int own_id, PersonChangeList* changes);

}  // namespace person::detail
