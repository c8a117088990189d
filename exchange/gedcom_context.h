// The state of one GEDCOM import and the readers of its records. Everything
// the import keeps lives in one ImportContext; nothing outlives the import.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/gedcom_tags.h"
#include "exchange/gedcom_text.h"
#include "exchange/gedcom_tree.h"
#include "exchange/xref_map.h"

namespace family {
class Database;
}

namespace gedcom {

class ImportContext {
 public:
  ImportContext();
  ~ImportContext();

  Tree tree;
  Node* family = nullptr;  // the new document's root "Family"
  Node* persons = nullptr;
  Node* couples = nullptr;
  Node* events = nullptr;

  // Persons and couples by xref; the first record of an xref wins.
  XrefMap<Node*> person_by_xref;
  XrefMap<Node*> couple_by_xref;
  // Records that others point to, by xref; the first definition wins.
  std::unordered_map<std::string, Node*> repos;
  std::unordered_map<std::string, std::string> notes;
  std::vector<std::pair<std::string, int>> note_order;  // NOTE records in file order, with their lines
  std::unordered_set<std::string> notes_used;            // NOTE records some pointer named
  // The program that wrote the file (HEAD.SOUR).
  std::string source_program;
  // Whether that is this program: what only our export writes is read so
  // from its files alone.
  bool from_this_program() const { return source_program == kThisProgram; }
  // The date (of an event or citation) whose note our export may have
  // written in the next NOTE of the date's owner; null when none can follow.
  const Node* date_note_of = nullptr;
  // The jurisdictions of the header's PLAC.FORM, each a PlaceParts index
  // (empty: none given).
  std::vector<int> place_form;
  // Second births, deaths and burials of persons, with their persons, kept
  // as events of their own.
  std::vector<std::pair<Node*, Node*>> alternative_births;
  std::unordered_map<std::string, Node*> sources;
  std::unordered_map<std::string, Node*> objects;
  std::unordered_map<std::string, Node*> submitters;
  std::vector<Node*> submitter_order;  // in file order
  // Persons and families in the order of their records (pass 2), so that a
  // second record of an xref is read into its own person or family.
  std::vector<std::pair<std::string, Node*>> indi_order;
  std::vector<std::pair<std::string, Node*>> fam_order;
  size_t indi_next = 0;
  size_t fam_next = 0;
  // Long notes kept for the database's description and objects of the header.
  Node* header_docs = nullptr;

  // The multimedia store of the new database.
  std::u16string store_folder;
  std::u16string gedcom_folder;  // the GEDCOM file's folder, with its separator
  // The new database's store: its document holds Family/mmfiles while the
  // import runs, its mmfiles_dir is store_folder.
  std::unique_ptr<family::Database> media;
  bool media_ready = false;
  bool store_created = false;
  std::u16string staging;        // a private folder for long-note files

  // Messages, in the order they arise; dropped while reporting is off.
  bool reporting = true;
  Problems messages;
  std::string pos;  // the position text ("@I1@ INDI.BIRT")
  int line = 0;     // the line being read, for the messages

  void report(std::string text) {
    if (reporting) messages.push_back({line, std::move(text)});
  }
  void report(const char* format, std::string_view a, std::string_view b = {}) {
    report(format_message(format, a, b));
  }
  // "Tag %s.%s omitted" with the position text.
  void omitted(std::string_view tag) { report("Tag %s.%s omitted", pos, label(tag)); }
  // The tag as the file wrote it when it is the current line's: messages
  // name COMM, not the NOTE it is read as.
  std::string_view label(std::string_view tag) const {
    return current && tag == current->tag && !current->raw_tag.empty() ? current->raw_tag : tag;
  }
  const GedcomLine* current = nullptr;

  // The inner ids of the new database, handed out after the renumbering.
  int next_id = 1;

  // Temporary ids "@EI@n@" and "@II@n@", one running number; the closing
  // "@" keeps them apart from every xref a file can hold.
  int next_temp = 1;
  std::string temp_id(const char* prefix) { return prefix + std::to_string(next_temp++) + "@"; }

  // A new record in a section.
  Node* new_person(std::string_view xref);
  Node* new_couple(std::string_view xref);
  Node* find_person(std::string_view xref) const;
  Node* find_couple(std::string_view xref) const;
  // Frees the maps by xref (persons, couples and their record order).
  void forget_xrefs();
  // The person of that xref, added with that id when missing.
  Node* person(std::string_view xref);
  // A new event in Family/events, linked to the person (pid and a plink).
  Node* person_event(const Node* person);

  // Progress through the passes, which is also where a stop is seen: every
  // record, person and few thousand elements written.
  std::function<void(int)> progress;
  const std::atomic<bool>* stop = nullptr;
  int last_progress = -1;
  // Thrown out of the passes when the stop flag is seen.
  struct Stopped {};
  void check_stop() const {
    if (stop && stop->load(std::memory_order_relaxed)) throw Stopped{};
  }
  void set_progress(int percent) {
    check_stop();
    if (percent <= last_progress) return;
    last_progress = percent;
    if (progress) progress(percent);
  }
};

// Keeps a longer position text for the length of a scope.
class PosScope {
 public:
  PosScope(ImportContext& ctx, std::string_view suffix) : ctx_(ctx), old_(ctx.pos.size()) { ctx.pos += suffix; }
  ~PosScope() { ctx_.pos.resize(old_); }
  PosScope(const PosScope&) = delete;
  PosScope& operator=(const PosScope&) = delete;

 private:
  ImportContext& ctx_;
  size_t old_;
};

// The reading state shared by the readers: the reader and the current line.
struct Cursor {
  LineReader& reader;
  GedcomLine& line;
  ImportContext& ctx;
  // Reads the next line (its number becomes the messages' line).
  bool next() {
    const bool ok = reader.read(line);
    ctx.current = &line;
    if (ok) ctx.line = line.number;
    return ok;
  }
  // Skips the rest of a level-0 record without reading its lines.
  void skip_record() {
    reader.skip_to_level0();
    next();
  }
  // Skips the current line's subtree: reads until a line at its level or above.
  void skip(int level) {
    while (next() && line.level > level) {
    }
  }
};

// Reads the lines below the current one: each line one level deeper goes to
// handle, which reads it with its subtree; a line further down (below a line
// that was not read with its subtree) goes to deeper, by default reported as
// omitted and skipped with its subtree.
template <class Handle, class Deeper>
void for_each_sub(Cursor& c, Handle handle, Deeper deeper) {
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    if (c.line.level == level + 1) handle();
    else deeper();
  }
}
template <class Handle>
void for_each_sub(Cursor& c, Handle handle) {
  for_each_sub(c, handle, [&c]() {
    c.ctx.omitted(c.line.raw_tag);
    c.skip(c.line.level);
  });
}

// Appends text to a node's text as append_text does to a string.
inline void append_text(char separator, std::string_view text, Str& to) {
  std::string buffer(to.view());
  append_text(separator, text, buffer);
  to = buffer;
}

// Readers: each reads the current line and its subtree into its target and
// A NOTE that holds the note of the owner's date, as our export writes it
// beside the DATE line (in a file of ours, the first NOTE after the date,
// marked by kDateNoteMark): read into the date's note. False for any other
// line.
bool read_date_note(Cursor& c, Node* owner);
// leaves the first line after it current.
void read_date(Cursor& c, Node* target);
void read_event_detail(Cursor& c, Node* target, bool is_event);
void read_place(Cursor& c, Node* owner, Node* place);
void read_address(Cursor& c, Node* owner, Node* place);
// A note into owner's element of that name; sources and objects below it go
// to the owner (none without an owner). Long notes become store files
// unless long_to_file is false.
void read_note(Cursor& c, Node* owner, const char* name, bool has_owner = true, bool long_to_file = true);
// False when the object is to be dropped (no file, or not stored).
bool read_object(Cursor& c, Node* object);
void read_source(Cursor& c, Node* source);
void read_repository(Cursor& c, Node* repo);
void read_submitter(Cursor& c, Node* submitter);
void read_individual(Cursor& c);
// The relation of one side that a _FREL (father) or _MREL (mother) line
// names, on a child's entry for a family: "ftype" or "mtype", "birth" for a
// natural parent; they outweigh the entry's type of both sides. An unknown
// word is reported at where (the position of the line above).
void read_parent_relation(ImportContext& ctx, Node* entry, std::string_view tag, std::string_view value,
                          const std::string& where);

// Place texts: "city, region, country" and the like cut into the seven parts.
struct PlaceParts {
  std::string part[7];  // place name, street, city, region, postal code, country, note
};
// The parts by the jurisdictions of a FORM when one is given (see
// place_form), else by the commas alone.
PlaceParts split_place(std::string_view text, const std::vector<int>& form = {});
// The part of each jurisdiction of a PLAC.FORM value ("City, County, State,
// Country"); kPlaceFormContinued for a further position of the part before
// it ("Nation, Nation (part 2)"); empty when it names none.
inline constexpr int kPlaceFormContinued = -1;
std::vector<int> place_form(std::string_view form);
// An event line with the value N: the event did not happen.
inline bool did_not_happen(std::string_view value) { return value == "N" || value == "n"; }
void write_place(Node* place, const PlaceParts& parts);
PlaceParts read_place_parts(const Node* place);
// The parts (attributes) of from that the place lacks, given to it.
void fill_place_gaps(Node* place, const Node* from);

// Helpers of the readers.
// A new item in owner's container ("sources"/"source", "docs"/"doc").
Node* add_item(ImportContext& ctx, Node* owner, const char* container, const char* item);
// Removes the item when it is empty, then the container when it is empty.
void drop_if_empty(Node* owner, const char* container, Node* item);
// Removes the item, then the container when it is left empty.
void drop_item(Node* owner, const char* container, Node* item);
// The text in front of owner's note, a blank line between.
void prepend_note(ImportContext& ctx, Node* owner, std::string_view text);
// A citation or object read into a new item of owner, dropped when empty.
void read_source_item(Cursor& c, Node* owner);
void read_object_item(Cursor& c, Node* owner);
// The value of a plain tag into its field by its row of a tag table;
// nothing for an empty value.
void take_tag_value(ImportContext& ctx, Node* target, const TagRow& row, std::string_view value);
// Reads and drops the lines below level, each reported as omitted.
void skip_reporting(Cursor& c, int level);
// The date-time of a header or change DATE line: day, month name and year,
// and a TIME line below it; "" when day, month or year is missing. Other
// lines below are handed to other.
std::string read_date_time(Cursor& c, const std::function<void(std::string_view tag)>& other);

// The import's passes and fix-ups.
void fix_up(ImportContext& ctx);
void renumber_ids(ImportContext& ctx);
void vital_records_to_events(ImportContext& ctx);
// Authors from the submitters, the last clean-up, and the store's records
// with their reference counts (files nothing refers to are deleted).
void finish_document(ImportContext& ctx);

}  // namespace gedcom
