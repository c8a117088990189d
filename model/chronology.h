// The chronology of a person: the events that concern him in the order of a
// life story (birth and baptisms, schools, engagements, residences, each
// marriage with its events and children, the other children, occupations,
// illnesses, other events, death and burial), each with a chronological key
// that follows the dates and places an undated event right after the event
// before it. The Events page sorts by the keys; the person sheet keeps the
// list order.
//
// Keys are day numbers times 20: room for up to 19 undated or same-day
// events between two consecutive days.
//
// Running out of memory throws std::bad_alloc.
#pragma once

#include <vector>

#include "store/xml.h"

class ChartGraph;
struct XmlNode;

struct ChronologyEntry {
  int event_id = 0;
  // Text id of the event's tag (0 for a tag not in the table).
  int type = 0;
  // The event's day number times 20 (0: no usable date); after the build,
  // the chronological key.
  int date_key = 0;
  // Working key of the section sorts; starts equal to the date key.
  int sort_key = 0;
  int person = 0;  // the event's pid
  int couple = 0;  // the event's cid
  // The event's p1 and p2; for a child's birth taken into the list, the
  // child's father and mother from the person index.
  int partner1 = 0;
  int partner2 = 0;
  // The event belongs to the person: its pid, or for a couple event its p1
  // or p2.
  bool own = false;
};

class ChronologyList {
 public:
  int count() const { return static_cast<int>(entries.size()); }
  // Removes one entry, closing the gap; an index outside the list changes
  // nothing.
  void remove_at(int index);
  // By sort key, ascending; equal keys keep their order.
  void sort_by_key();
  // Gives the entries without a date key a sort key: those before the first
  // dated entry count down from its date key (from count + 1 when there is
  // none), each later run counts up from the date key before it.
  void fill_keys();
  // The same on the date keys, then makes neighbouring equal keys distinct:
  // each tie raises that key and every later one by one more.
  void fill_keys_unique();

  std::vector<ChronologyEntry> entries;
};

// What the chronology reads of the person: his id, the ids of his lists in
// list order (0 for an entry without one), and the partners of the couples
// his list names, in that order (0 for a couple that is not found).
struct ChronologyPerson {
  struct Couple {
    int id = 0;
    int p1 = 0;
    int p2 = 0;
  };
  int id = 0;
  std::vector<int> schools;
  std::vector<int> children;
  std::vector<int> residences;
  std::vector<int> occupations;
  std::vector<int> illnesses;
  std::vector<Couple> couples;
};

namespace chronology {

constexpr int kDayFactor = 20;

// The entry build makes of an event record (an "event" element) for the
// person of that id.
ChronologyEntry event_entry(const XmlNode* event, int person_id);

// What build makes of what it read, for a reader of the records' nodes:
// the events' entries in the order of their records.
void order(ChronologyList* list, const ChronologyPerson& person, std::vector<ChronologyEntry> events,
           const ChartGraph* graph);

// Replaces the list's content by the chronology of the person under the
// person cursor (paths start with "person/"), with his couples under the
// couples cursor ("couples/couple") and the events under the events cursor
// ("events/event"): one entry per event element. A child's parents come from
// the person index given (the documents' database's, built); without one the
// children's entries name no parents. Cursors that are not open read as
// empty sections. 0; 1 when a section could not be walked (no free cursor),
// with the list left empty.
[[nodiscard]] int build(ChronologyList* list, xml& person_doc, XmlCursorHandle person_cursor, xml& couples_doc,
                        XmlCursorHandle couples_cursor, xml& events_doc, XmlCursorHandle events_cursor,
                        const ChartGraph* graph);

}  // namespace chronology
