// Format upgrades of databases written by older versions of the program,
// and the linking of a child's biological parents to his BIRT event.
//
// family::upgrade (model/family.h) runs, at opening, every conversion whose
// version the file's version is below, in the order of kConversions. Each
// conversion works on the database's document as it stands after the earlier
// ones and takes the ids of new records from its counter. Before the first one
// changes anything, the file is copied into the store folder; nothing is
// cut or dropped on the way. A conversion returns 0, or 1 when a step of it
// failed (the document is then whole but not fully converted, and the
// upgrade stops without saving).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/doc_read.h"
#include "model/outcome.h"
#include "store/xml.h"

namespace person {

// Applies link_birth_plink to every entry of one parent list of a person:
// list_path names the entries through person_cursor ("person/fathers/father"
// or "person/mothers/mother" with a cursor rooted at the person), and each
// entry's @sort (0 when absent) and @type decide whether its parent is
// linked to the BIRT event at event_path (through event_cursor, in the same
// document). Entries without a positive id are passed over. 0, or 1 with
// 10102 for bad arguments or when a link could not be written.
[[nodiscard]] int link_parents_to_birth(xml& doc, XmlCursorHandle person_cursor, const char* list_path, const char* event_path,
                          XmlCursorHandle event_cursor);

}  // namespace person

namespace family {

class Database;

// One conversion: it runs when the file's version compares below `below`.
// With `saves`, the upgraded database is written at once (once, at the end
// of the upgrade: a file marked current must never hold a half-converted
// document).
struct Conversion {
  const char* below;
  int (*run)(Database&);
  bool saves;
};

namespace upgrades {

// Couples' cohabitation dates; places of old family, birth and death events
// made equal with the person's and couple's; old backups beside the database
// copied into the store folder. (below 1.5.1)
[[nodiscard]] int cohabitation_dates_and_old_backups(Database& db);
// Settlement names and states become one-string places. (1.7.0)
[[nodiscard]] int settlement_names(Database& db);
// A leading calendar letter of old date texts: "G" dropped, "J" moved to the end. (1.7.1)
[[nodiscard]] int calendar_letters(Database& db);
// Store records of one file recorded twice are merged. (1.9.0)
[[nodiscard]] int duplicate_store_records(Database& db);
// A default picture given as plain text becomes a file reference. (1.9.1)
[[nodiscard]] int default_pictures(Database& db);
// Links of old events; person events move to Family/events; old type codes
// become tags. (2.0.0)
[[nodiscard]] int person_events(Database& db);
// The age of an old illness becomes the note of its date. (2.2.0)
[[nodiscard]] int illness_ages(Database& db);
// Owners of events; marriages, births and deaths kept in persons and couples
// become events; contact data and physical descriptions become attributes. (2.2.1)
[[nodiscard]] int event_owners(Database& db);
// Schools, workplaces, professions, addresses and illnesses become events. (2.2.3)
[[nodiscard]] int person_list_events(Database& db);
// Author, abbreviation and publication of sources become elements. (2.3.3)
[[nodiscard]] int source_attributes(Database& db);
// Links of settlement memo items become file references. (2.3.6)
[[nodiscard]] int memo_links(Database& db);
// Story files ".story" become ".story.html", with records for every one. (2.3.9)
[[nodiscard]] int story_files(Database& db);
// Old birth, death, wedding, divorce and cohabitation data become events;
// one-string places become place values. (2.4.0)
[[nodiscard]] int events_and_places(Database& db);

// Every conversion in the order it runs.
extern const Conversion kConversions[13];

// The name of the copy of the file taken before an upgrade changes
// anything: "<name>.pre-<version>" ("unversioned" without one; characters
// other than letters, digits, "." and "-" become "_"), with ".1", ".2", ...
// added when that name is taken. "" when no free name fits.
std::u16string original_copy_path(const std::u16string& store, const std::u16string& database, const char* version);

}  // namespace upgrades

// Helpers shared by the units of the upgrade; not for other callers.
namespace upgrade_detail {

// A conversion makes a model::Outcome at its start and returns its result();
// the helpers below record their own failures (a write refused, no cursor
// for a section that is there) in it, and the conversion records the
// engine's results it takes itself with check(). Steps go on after a
// failure where the document stays whole: nothing is removed that was not
// copied.
using model::check;
using model::Outcome;
using model::record_failure;

// The text of an attribute or of a text element; "" when it is missing or
// is an element that holds elements.
using model::read;
// The path names an attribute.
bool is_attribute(xml& doc, XmlCursorHandle c, const std::string& path);
// The decimal value of read(); 0 for anything but a positive number.
int read_id(xml& doc, XmlCursorHandle c, const std::string& path);
// The element holds elements (not only attributes or a text).
bool has_elements(xml& doc, XmlCursorHandle c, const std::string& path);
// The element carries a part of a place value (a name, street, city, region,
// postal code or country attribute).
bool has_place_parts(xml& doc, XmlCursorHandle c, const std::string& path);

// The helpers that return bool return true when done; a failure they
// record is one of the document (a write refused, no cursor), never a part
// that is merely missing.
//
// Makes every element of the path exist. Missing ones are appended, so that
// a parent read as "<x/>" (an empty text element) can take children.
bool ensure(xml& doc, XmlCursorHandle c, const std::string& path);
// Sets an element's text, or an attribute, creating the path.
bool put_text(xml& doc, XmlCursorHandle c, const std::string& path, const std::string& text);
bool put_attr(xml& doc, XmlCursorHandle c, const std::string& path, const std::string& value);
// Replaces the element at `to` by a copy of the element at `from` (same
// document); false when `from` is missing.
bool copy_element(xml& doc, XmlCursorHandle to_cursor, const std::string& to, XmlCursorHandle from_cursor,
                  const std::string& from);
bool remove_if_present(xml& doc, XmlCursorHandle c, const std::string& path);
// The positive ids of a list ("event/plinks/plink"), in order.
std::vector<int> read_ids(xml& doc, XmlCursorHandle c, const std::string& list_path);
// Appends an id to a list unless it is there; ids of 0 or less are not added.
bool add_id(xml& doc, XmlCursorHandle c, const std::string& list_path, int id);
// Clears an element and gives it an id as its text (the element is created
// when missing).
bool set_id_text(xml& doc, XmlCursorHandle c, const std::string& path, int id);

// Calls fn(record cursor) for every element at `path` below the walker; the
// record cursor is rooted at the element. fn returns true to remove the
// element. Appending to the same list during the walk is not allowed.
// The walk's end is no failure; an element it cannot open a cursor on is
// recorded.
template <class Fn>
void for_each(xml& doc, XmlCursorHandle walker, const char* path, Fn&& fn) {
  KeepLastError end_of_list;
  if (walker == xml::kNoCursor || doc.select(walker, path) != 0) return;
  for (;;) {
    bool remove = false;
    {
      ScopedCursor record(doc);
      if (record.open(walker, path)) {
        record_failure();
        return;
      }
      remove = fn(record.handle());
    }
    // remove_and_next's 1 says there is no next element: the removal itself
    // cannot fail on the element the walker stands on.
    if (remove) {
      if (doc.remove_and_next(walker, path) != 0) return;
      continue;
    }
    if (doc.next(walker, path) != 0) return;
  }
}

// A cursor rooted at a section of Family ("persons", "events", ...), made
// when `create` is set and the section is missing; closed when the section
// is missing and not made.
class Section {
 public:
  Section(xml& doc, const char* name, bool create = false);
  XmlCursorHandle handle() const { return cursor_.handle(); }
  explicit operator bool() const { return cursor_.is_open(); }

 private:
  ScopedCursor cursor_;
};

// Appends new events to Family/events.
class EventMaker {
 public:
  explicit EventMaker(Database& db);
  // A new event with a new id and the type; `event` is rooted at it
  // ("event/..."). Returns the id, or 0 when the document refused.
  int make(const char* type, ScopedCursor& event);

 private:
  Database& db_;
  std::unique_ptr<Section> events_;  // made with the first event
};

// Links a child's biological parents to his BIRT event (rooted at "event")
// in the Family document itself: parents of another type lose their link,
// and no working-copy marks stay behind.
bool link_parents(xml& doc, XmlCursorHandle person, XmlCursorHandle event);
// Settles what link_birth_plink left on an event of the Family document:
// plinks with a negative @sort go, the other @sort values and every change
// marker below the event are removed.
bool settle_plinks(xml& doc, XmlCursorHandle event);

}  // namespace upgrade_detail

}  // namespace family
