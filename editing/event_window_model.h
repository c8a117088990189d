// The event window without the window: one event copy of a person window
// edited in its own working document ("event" root) beside the unchanged
// copy, with the type box and the band of fields its type brings, the date,
// place and note, and three lists (documents and stories, sources, linked
// persons). Each list row carries the element it shows, so rows removed or
// hidden never shift the others onto the wrong element.
//
//   EventWindowModel m(db, ledger, ev, unchanged, person, couples, owner, {.new_event = true});
//   if (!m.load()) ... the window ends cancelled
//   m.type_text = u"Burial"; m.apply_type_fields();
//   m.date.date = u"1900";
//   if (m.ok() == EventWindowEnd::kOk) ... the caller takes the working event
//
// Files and stories go into the store at once, through the person window's
// ledger (file_ledger.h); the caller ends the window with finish().
#pragma once

#include <string>
#include <vector>

#include "editing/person_pages.h"
#include "editing/source_ref_value.h"
#include "store/xml.h"

namespace family {
class Database;
}

namespace editing {

class FileLedger;

// The fields a type brings besides date, place and note. A text id of 0:
// no such field. The address field is the event's own place.
struct EventTypeFields {
  const char* tag;
  int first_text;
  const char* first;
  int second_text;
  const char* second;
  int address_text;
  const char* address;
};
// The row of the tag; null when the tag brings no fields.
const EventTypeFields* event_type_fields(const char* tag);

// The text ids the type box offers, in table order: the rows of the
// interface's language (English or not), the rows given on request only for
// a new event.
std::vector<int> offered_event_types(bool english, bool new_event);

struct EventDocRow {
  const XmlNode* element = nullptr;  // the document the row shows
  std::u16string title;
  std::u16string file;  // the name part, or the whole reference when virtual
  std::u16string rname;
  bool is_virtual = false;
};

struct EventSourceRow {
  const XmlNode* element = nullptr;
  SourceRefValue ref;
  std::u16string page, citation, note;
  std::u16string file, rname;
  bool is_virtual = false;
};

struct EventPersonRow {
  int id = 0;
  std::u16string name;
};

enum class EventWindowEnd { kOk, kCancel };

// The type box's list: a type chosen from it takes effect once both the
// selection and the close-up of the list have happened, in either order.
// Each call tells whether the choice takes effect now.
class TypeListChoice {
 public:
  void opened() { selected_ = closed_ = false; }
  bool selection_changed() { return take(selected_, closed_); }
  bool closed_up() { return take(closed_, selected_); }

 private:
  bool take(bool& mine, bool& other) {
    if (other) {
      mine = other = false;
      return true;
    }
    mine = true;
    return false;
  }
  bool selected_ = false, closed_ = false;
};

struct EventWindowOptions {
  bool new_event = false;
  bool english = true;  // the interface's language decides the type list
};

class EventWindowModel {
 public:
  EventWindowModel(family::Database& db, FileLedger& ledger, xml& working_event, xml& unchanged_event,
                   xml& working_person, xml& working_couples, int owner, EventWindowOptions options);
  EventWindowModel(const EventWindowModel&) = delete;
  EventWindowModel& operator=(const EventWindowModel&) = delete;

  // Reads the event into the fields and rows; false when the documents are
  // not an event (the window then ends cancelled and stores nothing).
  bool load();
  bool loaded() const { return loaded_; }
  family::Database& db() { return db_; }
  // The person whose window the event window belongs to.
  int owner() const { return owner_; }
  // The window could not be built: it ends cancelled, nothing is stored.
  void fail_load() { loaded_ = false; }

  // --- the fields ----------------------------------------------------------------
  std::u16string type_text;
  // Person-list and couple types cannot be changed.
  bool type_fixed = false;
  // The type box's list: offered text ids, and a title that matches none.
  std::vector<int> type_list;
  std::u16string extra_type;
  DateText date;
  PlaceText place;
  std::u16string note;
  std::u16string first_field, second_field;
  // Shown for the address rows: the same value as place.
  PlaceText address;

  std::vector<EventDocRow> docs;
  std::vector<EventSourceRow> sources;
  std::vector<EventPersonRow> persons;
  // The optional source columns with text in some row.
  bool page_used = false, citation_used = false, note_used = false;

  // The type box lost the focus or took a choice from its list: the band of
  // fields follows the typed type. True when the band changed.
  bool apply_type_fields();
  // The band of the current type; null for none.
  const EventTypeFields* band() const { return band_; }
  // Place and address are the one place of an address row: changing one
  // changes the other.
  void set_place(const PlaceText& value);
  void set_address(const PlaceText& value);

  // "<type> - <name>" (the caption's two parts by text).
  std::u16string caption();

  // Writes the fields and rows into the working event with change markers;
  // 0 or 1. Nothing is written from a form that did not load.
  [[nodiscard]] int store_event();
  // Enter or the close box: stores, drops links to no one, asks whether an
  // event linked to nobody goes. kOk when the working event holds changes
  // and some text.
  EventWindowEnd ok();
  // The caller is done: for kCancel the files this window imported are
  // released (the working event is thrown away), for kOk its drops are
  // handed to the ledger to be released after the commit.
  void finish(EventWindowEnd end);

  // --- documents -------------------------------------------------------------------
  // A file becomes a document; false (with a message) when the store did
  // not take it.
  bool add_doc_file(const std::u16string& path);
  // After the story title dialog's OK: a new story file and its document;
  // false (with a message, no row) when the story could not be stored. The
  // caller opens the story window on docs.back().
  bool new_story(const std::u16string& title);
  // The user confirmed the removal of the row.
  bool remove_doc(int row);

  // --- sources ---------------------------------------------------------------------
  void new_source();
  bool add_source_file(const std::u16string& path);
  // A file for the source of the row (replacing its file).
  bool new_source_file(int row, const std::u16string& path);
  bool remove_source_file(int row);
  bool remove_source(int row);

  // --- persons ---------------------------------------------------------------------
  // False when he is linked already (or unknown to the database).
  bool add_person_link(int id);
  bool remove_person(int row);
  // Principals (owner, partners of a couple event) cannot be removed; the
  // window's own person is not viewed.
  bool can_remove_person(int row);
  bool can_view_person(int row) const;

 private:
  int event_id();
  std::string stored_list(const char* list);
  std::u16string person_name(int id);
  int position_of(const char* list, const XmlNode* element);
  void fill_rows();
  bool import(const std::u16string& path, std::u16string* rname);
  // An import of this window given up: released at once; false when the
  // file was not imported here.
  bool take_back(const std::u16string& rname, const char* list);
  // A file given up by an entry that stays (replaced or removed file).
  void drop_file(const std::u16string& rname, const char* list);
  // The file of an entry the user removed.
  void drop_entry(const std::string& entry, const char* list);
  // A new marked entry of the list holding the imported file; null (the
  // file released) when the document refused.
  const XmlNode* attach(const char* list, const char* stored, const std::u16string& rname, const std::u16string& title);
  int store_docs();
  int store_sources();
  int drop_empty_sources();
  int resolve_owner();
  bool has_content();

  family::Database& db_;
  FileLedger& ledger_;
  xml& ev_;
  xml& unchanged_;
  xml& person_;
  xml& couples_;
  int owner_;
  EventWindowOptions options_;
  bool loaded_ = false;
  std::string unchanged_type_;
  std::u16string unchanged_arg_;
  const EventTypeFields* band_ = nullptr;
  bool band_set_ = false;
  // Files imported here (rname, list) and references given up here.
  std::vector<std::pair<std::u16string, std::string>> imported_, dropped_;
};

// Reads and writes a cited source's own parts (not page, citation, note).
SourceRefValue read_source_ref(xml& doc, const std::string& source);
[[nodiscard]] int write_source_ref(xml& doc, const std::string& source, const SourceRefValue& value);
[[nodiscard]] int write_source_ref_marked(xml& doc, XmlCursorHandle cursor, xml& compare,
                                          XmlCursorHandle compare_cursor, const std::string& source,
                                          const SourceRefValue& value);

// The file title of a new story: "name (year) - title" with the first
// number of the birth date text, "name - title" without one.
std::u16string story_file_title(const std::u16string& name, const std::u16string& born_date,
                                const std::u16string& title);
// Stores a new story (one blank) for the file title; its store name, or ""
// when the store did not take it (g_last_error tells why).
std::u16string create_story(family::Database& db, const std::u16string& file_title);
// Tells the user that the file or story could not be put into the store.
void tell_store_failed(const std::u16string& what);

// Dropped or pasted paths as the file grids take them: existing files only,
// a folder replaced by its saved web page or skipped, each path once.
std::vector<std::u16string> dropped_files(const std::vector<std::u16string>& paths);

}  // namespace editing
