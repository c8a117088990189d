// What every page of the person window shares, without any window: the
// order of a list's rows, the store of a list into the working copy with its
// change markers, the store of a relation list by id, and the birth, death
// and couple events a page writes from its one-row grids.
//
// Row keys: a list row remembers its entry's position among its siblings in
// the working list (-1 for a row the user added), and the store selects the
// entry by that same position. A relation row remembers the related id.
//
// A page only ever removes what it showed: entries it did not show (the
// rules of the page skip them) keep their place after the shown rows.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "store/xml.h"

namespace family {
class Database;
}

namespace editing {

// A date and its note, as a cell holds them.
struct DateText {
  std::u16string date, note;
  bool empty() const { return date.empty() && note.empty(); }
  bool operator==(const DateText&) const = default;
};

// The seven parts of a place, as a cell holds them (the order of PlaceValue).
struct PlaceText {
  std::array<std::u16string, 7> parts;
  bool empty() const;
  bool operator==(const PlaceText&) const = default;
};

DateText read_date(xml& doc, XmlCursorHandle cursor, const std::string& path);
PlaceText read_place(xml& doc, XmlCursorHandle cursor, const std::string& path);
// Plain writes: an empty value removes what it would be written to.
[[nodiscard]] int write_date(xml& doc, XmlCursorHandle cursor, const std::string& path, const DateText& value);
[[nodiscard]] int write_place(xml& doc, XmlCursorHandle cursor, const std::string& path, const PlaceText& value);
// Through the change markers against the same path of compare.
[[nodiscard]] int write_date_marked(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                                    const std::string& path, const DateText& value);
[[nodiscard]] int write_place_marked(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                                     const std::string& path, const PlaceText& value);

// "list[k]".
std::string entry_path(const std::string& list, int k);
// Number of entries at the path (0 when missing).
int entry_count(xml& doc, const std::string& list);
// The entry's @sort; a missing one reads as 0.
int sort_of(xml& doc, const std::string& entry);

// The positions of the list's entries whose @sort is 0 or more, by @sort,
// equal values in document order: every kept entry is shown, whatever gaps
// the numbering has.
std::vector<int> walk_rows(xml& doc, const std::string& list);

// How the store asks a row's fields to be written into its entry.
enum class EntryWrite {
  kNew,       // a row the user added: the entry is new, plain setters
  kExisting,  // an entry of the unchanged copy: marking setters against it
  kAdded,     // an entry added since the last commit: plain setters
};
// Writes a row's fields into the entry at the path (the same path names the
// unchanged entry for kExisting); 0 or 1.
using WriteEntry = std::function<int(size_t row, const std::string& entry, EntryWrite how)>;

// Stores a list page's rows: row i with key keys[i] gets @sort i; the
// entries at the positions of shown that no row names get -1; entries not
// shown keep their order after the rows. A new row appends a marked entry,
// an existing row out of its unchanged place marks the list's parent. The
// keys are updated (new rows take their positions). 0 or 1.
[[nodiscard]] int store_list(xml& working, xml& unchanged, const std::string& list, const std::vector<int>& shown,
                             std::vector<int>& keys, const WriteEntry& write);

// Stores a relation list by id: row i with id ids[i] gets @sort i, an id
// missing from the working list is appended (marked, text the id); the
// entries whose ids are in shown that no row names get -1; others keep their
// order after the rows. The writer gets the working entry and, for a
// relation the unchanged copy holds, its unchanged entry (empty otherwise).
using WriteRelation = std::function<int(size_t row, const std::string& entry, const std::string& unchanged_entry)>;
[[nodiscard]] int store_relations(xml& working, xml& unchanged, const std::string& list, const std::vector<int>& shown,
                                  const std::vector<int>& ids, const WriteRelation& write);

// The position of the entry whose text is the id; -1 when none.
int find_entry(xml& doc, const std::string& list, int id);
// The position of the event copy with that @id under person/events; -1.
int find_event_copy(xml& doc, int event);

// Writes a birth, death, wedding, divorce or cohabitation shown in a one-row
// grid. reference: the path of the element naming the event ("person/born",
// "person/dead" in working; "couples/couple[i]/wedding" and the like in the
// working couples document, whose couple gives the partners). A known event
// is written (through the markers when the unchanged person has its copy);
// an empty value never creates nor clears one; otherwise a new event is made
// with the owner (person or couple id) and its links: the person, for a
// birth his active biological parents, for a couple its partners. 0 or 1.
struct QuickEvent {
  xml* reference_doc = nullptr;
  std::string reference;
  const char* tag = "";
  int owner = 0;
};
[[nodiscard]] int write_quick_event(family::Database& db, xml& working, xml& unchanged, const QuickEvent& event,
                                    const DateText& date, const PlaceText& place);

// Links the person to an event of the database pasted or dropped on his
// events: copies of it join both documents when they lack one, and a marked
// link to the person is added to the working copy. True when the link is
// new; false for an unknown event or one he is linked to (*failed tells a
// refused write).
bool link_pasted_event(family::Database& db, xml& working, xml& unchanged, int event, bool* failed);

}  // namespace editing

namespace editing {

// Appends an entry to the list, making the containers it lacks (an event
// without links, a person without files); 0 or 1.
[[nodiscard]] int append_list_entry(xml& doc, const std::string& list);
// The document's root element has the name.
bool root_is(xml& doc, const char* name);

}  // namespace editing
