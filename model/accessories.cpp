// Derived person data and the display attributes of events.
//
// Every computation reads everything it needs first and writes afterwards:
// removing or replacing elements makes the document's key indexes stale, and
// a stale index is rebuilt before its next search, so reads interleaved with
// writes would rebuild the indexes once per person.
//
// What each text and element is made of is decided here; how the passes
// over a whole database cut their records into batches on a few threads is
// model/accessory_batches.h.
#include "model/accessories.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/accessory_batches.h"
#include "model/date_value.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/id_table.h"
#include "model/node_read.h"
#include "model/options.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/strutil.h"

namespace {

using model::attr_int_or_zero;
using model::int_or_zero;
using model::open_if_present;

constexpr size_t kFormatChars = person::kMaxJoinedChars + 1;

// The longest prefix of a UTF-8 text that holds at most max_units UTF-16
// units, cut at a character boundary.
std::string_view cut_units(std::string_view s, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    if (c >= 0xF0 && c < 0xF8) len = 4;
    else if (c >= 0xE0) len = c < 0xF0 ? 3 : 1;
    else if (c >= 0xC0) len = 2;
    const size_t u = len == 4 ? 2 : 1;
    if (units + u > max_units) break;
    units += u;
    i = std::min(s.size(), i + len);
  }
  return s.substr(0, i);
}

std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Appends a piece to a text joined by ", " (cut to its limit once joined).
void join_into(std::string& joined, std::string_view piece) {
  if (!joined.empty()) joined += ", ";
  joined += piece;
}

void cut_joined(std::string& joined) { joined.resize(cut_units(joined, person::kMaxJoinedChars).size()); }

// The data of an event that the accessories use. The texts point into the
// document that holds the event: a computation reads everything first and
// writes only below the person's accessories afterwards, so they stay valid.
struct EventCopy {
  bool found = false;
  std::string_view date;
  std::string_view date_note;
  std::string_view place[PlaceValue::kPartCount];
  std::string_view occupation;
};

// The paths of an event's parts below an element path.
struct EventPaths {
  explicit EventPaths(const std::string& element)
      : date(element + "/date"), date_note(element + "/date/note"), place(element + "/place"),
        occupation(element + "/occupation") {}
  std::string date;
  std::string date_note;
  std::string place;
  std::string occupation;
};

// The path of a place part below a cursor rooted at a place element.
const char* place_part_path(int part) {
  static const std::array<std::string, PlaceValue::kPartCount> paths = [] {
    std::array<std::string, PlaceValue::kPartCount> p;
    for (int i = 0; i < PlaceValue::kPartCount; ++i) p[i] = std::string("place/") + schema::kPlaceParts[i];
    return p;
  }();
  return paths[part].c_str();
}

// Reads an event under the cursor ("events/event" or "person/events/event");
// 1 when its place is there but cannot be read.
int read_event(xml& doc, XmlCursorHandle cursor, const EventPaths& paths, EventCopy* out) {
  out->found = true;
  const char* text = nullptr;
  if (doc.get_text_ptr(cursor, paths.date.c_str(), &text) == 0) {
    out->date = view(text);
    if (doc.get_text_ptr(cursor, paths.date_note.c_str(), &text) == 0) out->date_note = view(text);
  } else if (doc.get_text_ptr(cursor, paths.date_note.c_str(), &text) == 0) {
    out->date_note = view(text);
  }
  ScopedCursor place(doc);
  if (open_if_present(place, cursor, doc, paths.place.c_str())) return 1;
  if (place.is_open()) {
    for (int i = 0; i < PlaceValue::kPartCount; ++i) {
      if (doc.get_text_ptr(place.handle(), place_part_path(i), &text) == 0) out->place[i] = view(text);
    }
  }
  if (doc.get_text_ptr(cursor, paths.occupation.c_str(), &text) == 0) out->occupation = view(text);
  return 0;
}

// Where the relatives, couples and events of one computation come from.
class Source {
 public:
  virtual ~Source() = default;
  // The main name of an existing person (false: no such person), valid
  // until the document changes.
  virtual bool person_name(int id, std::string_view* name) = 0;
  // The partners of an existing couple.
  virtual bool couple(int id, int* p1, int* p2) = 0;
  // The event (found false when there is none); 1 when it is there but
  // cannot be read.
  virtual int event(int id, EventCopy* out) = 0;
};

// What one person's accessories are made from.
struct Inputs {
  int own_id = 0;
  int father = 0;
  int mother = 0;
  int born = 0;
  int dead = 0;
  std::vector<int> children;
  std::vector<int> couples;
  std::vector<int> residences;
  std::vector<int> occupations;
};

// The ids of a list (entries without a number read as 0); 1 when no cursor
// could be had to walk it.
int read_id_list(xml& doc, XmlCursorHandle person, const char* list_path, std::vector<int>* out) {
  out->clear();
  // The person cursor is rooted at the person; a second cursor walks the list.
  ScopedCursor c(doc);
  if (c.open(person, "person")) return 1;
  KeepLastError keep;  // the end of the list is no failure
  if (doc.select(c.handle(), list_path) == 0) {
    do {
      out->push_back(int_or_zero(doc, c.handle(), list_path));
    } while (doc.next(c.handle(), list_path) == 0);
  }
  return 0;
}

// Missing relatives and events read as 0 (none).
int read_inputs(xml& doc, XmlCursorHandle person, Inputs* in) {
  in->own_id = attr_int_or_zero(doc, person, "person/id");
  in->father = int_or_zero(doc, person, "person/fathers/father");
  in->mother = int_or_zero(doc, person, "person/mothers/mother");
  in->born = int_or_zero(doc, person, "person/born");
  in->dead = int_or_zero(doc, person, "person/dead");
  return read_id_list(doc, person, "person/children/child", &in->children) ||
         read_id_list(doc, person, "person/couples/couple", &in->couples) ||
         read_id_list(doc, person, "person/residences/residence", &in->residences) ||
         read_id_list(doc, person, "person/occupations/occupation", &in->occupations);
}

// The birth or death copy: kept as it stands, or replaced by the event's
// date and place (nothing when the event was not found).
struct LifeEvent {
  bool keep = false;
  EventCopy event;
};

// The computed texts, before they are written.
struct Result {
  bool has_father = false;
  std::string father_name;
  bool has_mother = false;
  std::string mother_name;
  LifeEvent born;
  LifeEvent dead;
  std::string children_names;
  std::string couples_names;
  std::string cities_names;
  std::string occupations;
};

std::u16string to_wide(std::string_view s) { return strutil::utf8_to_wide(s); }

PlaceValue place_of(const EventCopy& e) {
  PlaceValue v;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (!e.place[i].empty()) v.set_part(i, to_wide(e.place[i]).c_str());
  }
  return v;
}

DateValue date_of(const EventCopy& e) {
  DateValue v;
  v.date = to_wide(e.date);
  v.note = to_wide(e.date_note);
  return v;
}

// 1 when an event that is there could not be read.
int compute(const Inputs& in, Source& src, Result* r) {
  std::string_view name;
  if (in.father && src.person_name(in.father, &name)) {
    r->has_father = true;
    r->father_name = name;
  }
  if (in.mother && src.person_name(in.mother, &name)) {
    r->has_mother = true;
    r->mother_name = name;
  }

  for (int id : in.children) {
    if (id && src.person_name(id, &name)) {
      const std::string_view cut = cut_units(name, person::kMaxNameChars);
      if (!cut.empty()) join_into(r->children_names, cut);
    }
  }
  cut_joined(r->children_names);

  for (int id : in.couples) {
    int p1 = 0, p2 = 0;
    if (!id || !src.couple(id, &p1, &p2)) continue;
    const int partner = p1 == in.own_id ? p2 : p1;
    if (partner && src.person_name(partner, &name)) {
      const std::string_view cut = cut_units(name, person::kMaxNameChars);
      if (!cut.empty()) join_into(r->couples_names, cut);
    }
  }
  cut_joined(r->couples_names);

  // Only the last city added is compared: Paris, Paris, Lyon, Paris keeps
  // three, and "Paris 11e" after "Paris" adds nothing.
  std::string last;
  bool added = false;
  EventCopy e;
  for (int id : in.residences) {
    e = EventCopy();
    if (id && src.event(id, &e)) return 1;
    const std::string_view city = e.place[PlaceValue::kCity];
    if (city.empty()) continue;
    if (!added || (city.find(last) == std::string_view::npos && std::string_view(last).find(city) == std::string_view::npos)) {
      join_into(r->cities_names, city);
      last = city;
      added = true;
    }
  }
  cut_joined(r->cities_names);

  for (int id : in.occupations) {
    e = EventCopy();
    if (id && src.event(id, &e)) return 1;
    const std::string_view occupation = cut_units(e.occupation, person::kMaxNameChars);
    if (occupation.empty() || r->occupations.find(occupation) != std::string::npos) continue;
    join_into(r->occupations, occupation);
  }
  cut_joined(r->occupations);
  return 0;
}

// Writes below a cursor rooted at the person's accessories element. When the
// element was just made, nothing needs removing. Every write returns 0 or 1.
struct AccessoriesWriter {
  xml& doc;
  ScopedCursor cursor;
  bool fresh = false;

  explicit AccessoriesWriter(xml& d) : doc(d), cursor(d) {}

  int open(XmlCursorHandle person) {
    if (!doc.exists(person, "person/accessories")) {
      fresh = true;
      if (doc.append(person, "person/accessories")) return 1;
    }
    return cursor.open(person, "person/accessories");
  }

  // A plain path: the engine takes a missing element as removed.
  int remove(const char* path) { return fresh ? 0 : doc.remove(cursor.handle(), path); }
  int set(const char* path, const char* text) { return doc.set_text(cursor.handle(), path, text); }
  int set_or_remove(const char* path, const std::string& text) {
    return text.empty() ? remove(path) : set(path, text.c_str());
  }

  int life_event(const char* element, const LifeEvent& life) {
    if (life.keep) return 0;
    const std::string base = std::string("accessories/") + element;
    const EventCopy& e = life.event;
    if (!e.found) return remove(base.c_str());
    const XmlCursorHandle c = cursor.handle();
    // Emptied in place, so that the element keeps its position.
    if (!fresh && doc.exists(c, base.c_str()) && doc.clear_element(c, base.c_str())) return 1;
    // The views end where their document texts end: they are terminated.
    if (!e.date.empty() || !e.date_note.empty()) {
      if (doc.set_text(c, (base + "/date").c_str(), e.date.empty() ? "" : e.date.data())) return 1;
      if (!e.date_note.empty() && doc.set_attr(c, (base + "/date/note").c_str(), e.date_note.data())) return 1;
    }
    bool has_place = false;
    for (int i = 0; i < PlaceValue::kPartCount; ++i) has_place = has_place || !e.place[i].empty();
    if (!has_place) return 0;
    if (!doc.exists(c, base.c_str()) && doc.append(c, base.c_str())) return 1;
    const std::string place = base + "/place";
    ScopedCursor pc(doc);
    if (doc.append(c, place.c_str()) || pc.open(c, place.c_str())) return 1;
    for (int i = 0; i < PlaceValue::kPartCount; ++i) {
      if (!e.place[i].empty() && doc.set_attr(pc.handle(), place_part_path(i), e.place[i].data())) return 1;
    }
    return 0;
  }
};

// Reads a kept birth or death copy back from the accessories.
int read_life_event(xml& doc, XmlCursorHandle accessories, const char* element, EventCopy* out) {
  const std::string base = std::string("accessories/") + element;
  *out = EventCopy();
  if (!doc.exists(accessories, base.c_str())) return 0;
  return read_event(doc, accessories, EventPaths(base), out);
}

std::string place_text(const EventCopy& e, int context, char16_t* buffer) {
  const PlaceValue v = place_of(e);
  if (v.is_empty()) return std::string();
  place::format_value(v, context, buffer, kFormatChars);
  return strutil::wide_to_utf8(buffer);
}

std::string date_text(const EventCopy& e, char16_t* buffer) {
  const DateValue v = date_of(e);
  buffer[0] = 0;
  date::format_value(v, 0, buffer, kFormatChars);
  return strutil::wide_to_utf8(buffer);
}

// The display texts of the birth and death copies; the dates only while the
// chart shows large boxes. buffer holds kFormatChars characters.
struct Texts {
  std::string born_place;
  std::string dead_place;
  std::string born_date;
  std::string dead_date;
};

// The display texts of places met before, by kind and parts: many events
// share their places, and formatting one costs more than finding it. One
// per thread.
class PlaceTexts {
 public:
  const std::string& text(const EventCopy& e, int context, char16_t* buffer) {
    key_.assign(reinterpret_cast<const char*>(&context), sizeof context);
    // The parts come from terminated texts: no part holds a terminator.
    for (std::string_view part : e.place) {
      key_ += part;
      key_ += '\0';
    }
    if (const auto found = texts_.find(key_); found != texts_.end()) return found->second;
    if (texts_.size() >= kMost) texts_.clear();
    return texts_.emplace(key_, place_text(e, context, buffer)).first->second;
  }

 private:
  static constexpr size_t kMost = 4096;
  std::string key_;
  std::unordered_map<std::string, std::string> texts_;
};

// places, when given, remembers the place texts.
void texts_of(const Result& r, bool large_boxes, char16_t* buffer, Texts* t, PlaceTexts* places = nullptr) {
  const auto place = [&](const EventCopy& e, int context) {
    return places ? places->text(e, context, buffer) : place_text(e, context, buffer);
  };
  t->born_place = place(r.born.event, place::kBirthPlace);
  t->dead_place = place(r.dead.event, place::kDeathPlace);
  if (large_boxes) {
    t->born_date = date_text(r.born.event, buffer);
    t->dead_date = date_text(r.dead.event, buffer);
  }
}

// Without a residence's city, a person born and dead in one place lived there.
const std::string& cities_of(const Result& r, const Texts& t) {
  const bool one_place = r.cities_names.empty() && !t.born_place.empty() && t.born_place == t.dead_place;
  return one_place ? t.born_place : r.cities_names;
}

// The writes of write_result by bit: its text writes in their order (bit i
// the element kTextNames[i]), then the birth and death copies, which it
// writes after the parents' names.
constexpr int kTextWrites = 10;
constexpr uint32_t kBornCopy = 1u << kTextWrites;
constexpr uint32_t kDeadCopy = 1u << (kTextWrites + 1);
constexpr uint32_t kAllWrites = (1u << (kTextWrites + 2)) - 1;
const char* const kTextNames[kTextWrites] = {"father_name",  "mother_name", "born_place",     "dead_place",
                                             "born_date",    "dead_date",   "children_names", "couples_names",
                                             "cities_names", "occupations"};
const char* const kTextPaths[kTextWrites] = {
    "accessories/father_name",  "accessories/mother_name", "accessories/born_place",     "accessories/dead_place",
    "accessories/born_date",    "accessories/dead_date",   "accessories/children_names", "accessories/couples_names",
    "accessories/cities_names", "accessories/occupations"};

// What each text write of write_result writes: the text, or null for the
// element's removal.
void text_writes(const Result& r, const Texts& t, bool large_boxes, const std::string* out[kTextWrites]) {
  const auto text_or_none = [](const std::string& s) { return s.empty() ? nullptr : &s; };
  out[0] = r.has_father ? &r.father_name : nullptr;
  out[1] = r.has_mother ? &r.mother_name : nullptr;
  out[2] = text_or_none(t.born_place);
  out[3] = text_or_none(t.dead_place);
  // The dates are kept only while the chart shows large boxes.
  out[4] = large_boxes ? &t.born_date : nullptr;
  out[5] = large_boxes ? text_or_none(t.dead_date) : nullptr;
  out[6] = text_or_none(r.children_names);
  out[7] = text_or_none(r.couples_names);
  out[8] = text_or_none(cities_of(r, t));
  out[9] = text_or_none(r.occupations);
}

// Writes the accessories of the person under the cursor. buffer holds
// kFormatChars characters for the display texts, which are computed unless
// given. Only the writes named in `writes` are made (a write left out must
// find its value there already). 0 or 1; the writes stop at the first that
// fails.
int write_result(xml& doc, XmlCursorHandle person, Result& r, char16_t* buffer, const Texts* given = nullptr,
                 uint32_t writes = kAllWrites) {
  AccessoriesWriter w(doc);
  if (w.open(person)) return 1;
  const XmlCursorHandle c = w.cursor.handle();
  const std::string* texts[kTextWrites] = {};
  const auto write_texts = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (!(writes & (1u << i))) continue;
      if (texts[i] ? w.set(kTextPaths[i], texts[i]->c_str()) : w.remove(kTextPaths[i])) return 1;
    }
    return 0;
  };
  // The parents' names do not depend on the texts of the copies.
  Texts t;
  text_writes(r, t, false, texts);
  if (write_texts(0, 2) || ((writes & kBornCopy) && w.life_event("born", r.born)) ||
      ((writes & kDeadCopy) && w.life_event("dead", r.dead)) ||
      (r.born.keep && read_life_event(doc, c, "born", &r.born.event)) ||
      (r.dead.keep && read_life_event(doc, c, "dead", &r.dead.event))) {
    return 1;
  }
  const bool large = g_chart_options.large_boxes();
  if (given) {
    t = *given;
  } else {
    texts_of(r, large, buffer, &t);
  }
  text_writes(r, t, large, texts);
  return write_texts(2, kTextWrites);
}

// --- One person through cursors ----------------------------------------------

class CursorSource : public Source {
 public:
  // events_from: 0 the events cursor (key index only), 1 the working
  // document, 2 Family/events (searched).
  CursorSource(xml& family, XmlCursorHandle persons, XmlCursorHandle couples, XmlCursorHandle events,
               int events_from, xml* working, XmlCursorHandle working_cursor)
      : family_(family),
        persons_(persons),
        couples_(couples),
        events_(events),
        events_from_(events_from),
        working_(working),
        working_cursor_(working_cursor) {}

  bool person_name(int id, std::string_view* name) override {
    *name = std::string_view();
    if (persons_ == xml::kNoCursor || family_.find_int(persons_, "persons/person", "id", id)) return false;
    const char* text = nullptr;
    if (family_.get_text_ptr(persons_, "persons/person/names/name", &text) == 0) *name = view(text);
    return true;
  }

  bool couple(int id, int* p1, int* p2) override {
    if (couples_ == xml::kNoCursor || family_.find_int(couples_, "couples/couple", "id", id)) return false;
    *p1 = int_or_zero(family_, couples_, "couples/couple/p1");
    *p2 = int_or_zero(family_, couples_, "couples/couple/p2");
    return true;
  }

  int event(int id, EventCopy* out) override {
    *out = EventCopy();
    if (events_from_ == 1) {
      static const EventPaths kWorking("person/events/event");
      if (working_cursor_ != xml::kNoCursor &&
          working_->find_int(working_cursor_, "person/events/event", "id", id) == 0) {
        return read_event(*working_, working_cursor_, kWorking, out);
      }
      return 0;
    }
    if (events_ == xml::kNoCursor) return 0;
    static const EventPaths kFamily("events/event");
    if (family_.find_int(events_, "events/event", "id", id, events_from_ == 0) == 0) {
      return read_event(family_, events_, kFamily, out);
    }
    return 0;
  }

 private:
  xml& family_;
  XmlCursorHandle persons_;
  XmlCursorHandle couples_;
  XmlCursorHandle events_;
  int events_from_;
  xml* working_;
  XmlCursorHandle working_cursor_;
};

// Opens a cursor on a section of a Family document; left closed when there is
// no document or no such section. 1 when the section is there but no cursor
// could be had.
int open_section(ScopedCursor& out, xml& family, const char* path) {
  if (!family.is_cursor_open(0)) return 0;
  return open_if_present(out, 0, family, path);
}

// --- Every person from tables ------------------------------------------------

// What one thread of a whole-database pass works with: a buffer for the
// display texts, and the names it looks for among the children of persons,
// events and places (the orders below are the numbers).
struct Scratch {
  std::unique_ptr<char16_t[]> buffer = std::make_unique<char16_t[]>(kFormatChars);
  enum PersonChild { kId, kFathers, kMothers, kBorn, kDead, kChildren, kCouples, kResidences, kOccupations,
                     kAccessories, kPersonChildren };
  noderead::NameIndex person{"id",       "fathers",    "mothers",     "born",       "dead",
                             "children", "couples",    "residences", "occupations", "accessories"};
  enum EventChild { kDate, kPlace, kOccupation, kCid, kPid, kP1, kP2, kArg, kEventChildren };
  noderead::NameIndex event{"date", "place", "occupation", "cid", "pid", "p1", "p2", "arg"};
  // In the order of the parts of a PlaceValue.
  noderead::NameIndex place{schema::kPlaceParts};
  // The elements of the accessories' text writes, in the order of kTextNames.
  noderead::NameIndex texts{"father_name", "mother_name",    "born_place",    "dead_place",   "born_date",
                            "dead_date",   "children_names", "couples_names", "cities_names", "occupations"};
  PlaceTexts places;
  // Where the thread makes fresh nodes, when its pass makes any.
  xml::Builder* builder = nullptr;
};

// The persons' main names by id (empty without one), copied side by side:
// the passes read them for relatives and events from all over the
// document, whose texts would each cost a miss of the caches.
class Names {
 public:
  void add(int id, std::string_view name) {
    table_.add(id, {text_.size(), name.size()});
    text_ += name;
  }
  void seal() { table_.seal(); }
  // False when no person has the id.
  bool find(int id, std::string_view* name) const {
    const auto* at = table_.find(id);
    if (!at) return false;
    *name = std::string_view(text_).substr(at->first, at->second);
    return true;
  }

 private:
  model::IdTable<std::pair<size_t, size_t>> table_;  // where in text_
  std::string text_;
};

// The records of a whole database by id: the persons' main names, the
// couples' partners, the event elements.
struct Tables {
  Names names;
  model::IdTable<std::pair<int, int>> couples;
  model::RecordsById events;  // over the events' list, which outlives it
  // The caller's table, when given: events is then left empty.
  const model::IdTable<const XmlNode*>* event_by_id = nullptr;
  const XmlNode* const* event(int id) const { return event_by_id ? event_by_id->find(id) : events.find(id); }
};

// The event's parts as read_event reads them through paths.
void read_event(const XmlNode* event, Scratch& s, EventCopy* out) {
  using noderead::child;
  using noderead::view;
  out->found = true;
  const XmlNode* parts[Scratch::kEventChildren];
  s.event.first_children(event, parts);
  out->date = view(parts[Scratch::kDate]);
  out->date_note = view(child(parts[Scratch::kDate], "note"));
  const XmlNode* place[PlaceValue::kPartCount];
  s.place.first_children(parts[Scratch::kPlace], place);
  for (int i = 0; i < PlaceValue::kPartCount; ++i) out->place[i] = view(place[i]);
  out->occupation = view(parts[Scratch::kOccupation]);
}

// The relatives, couples and events of one thread's computations.
class TableSource : public Source {
 public:
  TableSource(const Tables& tables, Scratch& scratch) : t_(tables), s_(scratch) {}

  bool person_name(int id, std::string_view* name) override {
    return t_.names.find(id, name);
  }
  bool couple(int id, int* p1, int* p2) override {
    const auto* c = t_.couples.find(id);
    if (!c) return false;
    *p1 = c->first;
    *p2 = c->second;
    return true;
  }
  int event(int id, EventCopy* out) override {
    *out = EventCopy();
    if (const XmlNode* const* e = t_.event(id)) read_event(*e, s_, out);
    return 0;
  }

 private:
  const Tables& t_;
  Scratch& s_;
};

// The inputs of one person as read_inputs reads them through paths; the
// person's children by name into `parts`.
void read_inputs(const XmlNode* person, Scratch& s, const XmlNode** parts, Inputs* in) {
  using noderead::child;
  using noderead::int_of;
  s.person.first_children(person, parts);
  in->own_id = noderead::attr_int_of(parts[Scratch::kId]);
  in->father = int_of(child(parts[Scratch::kFathers], "father"));
  in->mother = int_of(child(parts[Scratch::kMothers], "mother"));
  in->born = int_of(parts[Scratch::kBorn]);
  in->dead = int_of(parts[Scratch::kDead]);
  const auto list = [](const XmlNode* container, const char* entry, std::vector<int>* out) {
    out->clear();
    noderead::each(container, entry, [out](const XmlNode* n) { out->push_back(int_of(n)); });
  };
  list(parts[Scratch::kChildren], "child", &in->children);
  list(parts[Scratch::kCouples], "couple", &in->couples);
  list(parts[Scratch::kResidences], "residence", &in->residences);
  list(parts[Scratch::kOccupations], "occupation", &in->occupations);
}

// What one person's accessories become: made in a builder, when the person
// had none, to be attached as they are; otherwise written through paths, in
// place.
struct PersonWork {
  const XmlNode* node = nullptr;
  xml::Builder* builder = nullptr;  // that made them
  uint32_t writes = kAllWrites;     // of write_result; 0 when they are there already
  Result r;
  bool has_texts = false;  // t holds the texts of the writes
  Texts t;
  // The accessories there already, and their element of each text write
  // (null when missing), when has_texts.
  const XmlNode* accessories = nullptr;
  std::array<const XmlNode*, kTextWrites> there{};
  // The writes go by node (plan_by_node); of them, those whose missing
  // element the builder made, placed after the accessories' children.
  bool by_node = false;
  uint32_t built = 0;
  // compute_box_dates found a person the display texts' pass makes whole:
  // nothing computed.
  bool display_texts_way = false;
};

// Whether the nodes build_life_event would make below a parent are there
// already, node for node: answers it as a builder does, each node it makes
// met by the next child of its parent in the document (the same name, kind
// and text), null at the first that is not.
class SameNodes {
 public:
  // The first node made below parent must meet `first`.
  SameNodes(const XmlNode* parent, const XmlNode* first) { parents_.push_back({parent, first}); }

  const XmlNode* add_child(const XmlNode* parent, std::string_view name, const char* text, bool attribute) {
    for (size_t i = 0; i < parents_.size(); ++i) {
      if (parents_[i].node != parent) continue;
      // meet adds to parents_: by index, not by reference.
      const XmlNode* n = meet(parents_[i].next, name, text, attribute);
      if (n) parents_[i].next = n->next_sibling();
      return n;
    }
    return nullptr;
  }
  // Some node was made.
  bool made() const { return parents_.size() > 1; }
  // Every node met has no child beyond those made below it.
  bool all_met() const {
    return std::all_of(parents_.begin() + 1, parents_.end(), [](const Parent& p) { return p.next == nullptr; });
  }

 private:
  struct Parent {
    const XmlNode* node;
    const XmlNode* next;  // the child the next node made below it must meet
  };
  const XmlNode* meet(const XmlNode* n, std::string_view name, const char* text, bool attribute) {
    if (!n || !n->name_is(name) || n->is_attribute() != attribute) return nullptr;
    if (attribute || text) {
      const char* has = n->text();
      if ((!attribute && !n->has_text()) || std::string_view(has ? has : "") != std::string_view(text ? text : "")) {
        return nullptr;
      }
    } else if (n->has_text()) {
      return nullptr;
    }
    parents_.push_back({n, n->first_child()});
    return n;
  }

  std::vector<Parent> parents_;
};

// A birth or death copy in fresh accessories, as AccessoriesWriter::life_event
// writes it. Out is a builder, or SameNodes to see whether they are there.
template <class Out>
int build_life_event(Out& b, const XmlNode* accessories, const char* element, const EventCopy& e) {
  if (!e.found) return 0;
  const XmlNode* base = nullptr;
  if (!e.date.empty() || !e.date_note.empty()) {
    base = b.add_child(accessories, element, nullptr, false);
    // The views end where their document texts end: they are terminated.
    const XmlNode* date = base ? b.add_child(base, "date", e.date.empty() ? "" : e.date.data(), false) : nullptr;
    if (!date || (!e.date_note.empty() && !b.add_child(date, "note", e.date_note.data(), true))) return 1;
  }
  bool has_place = false;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) has_place = has_place || !e.place[i].empty();
  if (!has_place) return 0;
  if (!base && !(base = b.add_child(accessories, element, nullptr, false))) return 1;
  const XmlNode* place = b.add_child(base, "place", nullptr, false);
  if (!place) return 1;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (!e.place[i].empty() && !b.add_child(place, schema::kPlaceParts[i], e.place[i].data(), true)) return 1;
  }
  return 0;
}

// The accessories of a person who has none, node by node: the same nodes in
// the same order as write_result makes them through paths, placed below the
// person once whole.
int build_fresh(xml::Builder& b, const XmlNode* person, const Result& r, const Texts& t, bool large_boxes) {
  const XmlNode* acc = b.make("accessories", nullptr, false);
  if (!acc) return 1;
  const auto set = [&](const char* name, const std::string& text) {
    return b.add_child(acc, name, text.c_str(), false) ? 0 : 1;
  };
  const auto set_if = [&](const char* name, const std::string& text) { return text.empty() ? 0 : set(name, text); };
  return (r.has_father && set("father_name", r.father_name)) || (r.has_mother && set("mother_name", r.mother_name)) ||
         build_life_event(b, acc, "born", r.born.event) || build_life_event(b, acc, "dead", r.dead.event) ||
         set_if("born_place", t.born_place) || set_if("dead_place", t.dead_place) ||
         (large_boxes && (set("born_date", t.born_date) || set_if("dead_date", t.dead_date))) ||
         set_if("children_names", r.children_names) || set_if("couples_names", r.couples_names) ||
         set_if("cities_names", cities_of(r, t)) || set_if("occupations", r.occupations) || b.append_to(person, acc);
}

// The writes of write_result that would change the accessories a person
// has already (an element, without text): a text write whose element holds
// that text, or a removal of what is not there, changes nothing, and
// neither does a birth or death copy that is there node for node.
// Only the writes in `which` are looked at; the elements of the text writes
// are kept in *nodes.
uint32_t writes_needed(const XmlNode* accessories, const Result& r, const Texts& t, bool large_boxes, uint32_t which,
                       Scratch& s, std::array<const XmlNode*, kTextWrites>* nodes) {
  uint32_t needed = 0;
  const std::string* texts[kTextWrites];
  text_writes(r, t, large_boxes, texts);
  s.texts.first_children(accessories, nodes->data());
  for (int i = 0; i < kTextWrites; ++i) {
    if (!(which & (1u << i))) continue;
    const XmlNode* n = (*nodes)[i];
    const bool there =
        texts[i] ? n && !n->is_attribute() && n->has_text() && !n->first_child() && noderead::view(n) == *texts[i] : !n;
    if (!there) needed |= 1u << i;
  }
  const auto copy_there = [&](const char* element, const EventCopy& e) {
    const XmlNode* n = noderead::child(accessories, element);
    if (!e.found) return !n;
    SameNodes same(accessories, n);
    const bool met = build_life_event(same, accessories, element, e) == 0;
    // Nothing to copy: a copy that is there would be emptied.
    if (!same.made()) return met && !n;
    return met && same.all_met();
  };
  if ((which & kBornCopy) && !copy_there("born", r.born.event)) needed |= kBornCopy;
  if ((which & kDeadCopy) && !copy_there("dead", r.dead.event)) needed |= kDeadCopy;
  return needed;
}

// The text writes of accessories that were there already, by their nodes
// instead of paths: after a change of the display settings nearly every
// person has some, and a path per write costs most of the pass. Decided
// with the work, on its thread: not for the birth and death copies nor for
// an element that holds elements, which write_result makes as it makes any.
// The elements missing are made in the builder, when there is one, and
// placed after the accessories' children as the path writes would append
// them; in_batches attaches them before the other writes of the person.
void plan_by_node(PersonWork* w, bool large_boxes, xml::Builder* builder) {
  if (!w->has_texts || !w->writes || (w->writes & (kBornCopy | kDeadCopy))) return;
  const std::string* texts[kTextWrites];
  text_writes(w->r, w->t, large_boxes, texts);
  for (int i = 0; i < kTextWrites; ++i) {
    const XmlNode* n = w->there[i];
    if ((w->writes & (1u << i)) && texts[i] && n && (n->is_attribute() || n->has_element_child())) return;
  }
  w->by_node = true;
  if (!builder) return;
  const XmlNode* made[kTextWrites] = {};
  for (int i = 0; i < kTextWrites; ++i) {
    if (!(w->writes & (1u << i)) || !texts[i] || w->there[i]) continue;
    // Any refusal leaves them all to the document's own writes.
    if (!(made[i] = builder->make(kTextNames[i], texts[i]->c_str(), false))) return;
  }
  // In their order; after the first is placed the others follow it, and a
  // refusal leaves the rest, still in order, to the document.
  for (int i = 0; i < kTextWrites; ++i) {
    if (!made[i]) continue;
    if (builder->append_to(w->accessories, made[i])) break;
    w->built |= 1u << i;
    w->builder = builder;
  }
}

// Reads and computes, and makes the accessories of a person who has none in
// the thread's builder; changes nothing of the document, so it may run on
// several threads at once over a document that stays as it is.
// A record's work made ready for the person at node: nothing computed yet.
void start_work(const XmlNode* node, PersonWork* w) {
  w->node = node;
  w->builder = nullptr;
  w->writes = kAllWrites;
  w->has_texts = false;
  w->by_node = false;
  w->built = 0;
  w->display_texts_way = false;
  w->r = Result();
}

void compute_person(const XmlNode* node, const Tables& tables, bool large_boxes, Scratch& s, PersonWork* w) {
  start_work(node, w);
  Inputs in;
  const XmlNode* parts[Scratch::kPersonChildren];
  read_inputs(node, s, parts, &in);
  // Reading an event from the tables cannot fail.
  TableSource src(tables, s);
  static_cast<void>(compute(in, src, &w->r));
  if (in.born) static_cast<void>(src.event(in.born, &w->r.born.event));
  if (in.dead) static_cast<void>(src.event(in.dead, &w->r.dead.event));
  // A person element without text (appending would take it) and without
  // accessories gets them from the builder; one with accessories gets only
  // the path writes that change them; anything else goes the way of a
  // single person, and so does one whose nodes the builder refused (the
  // path writers meet the refusal again).
  if (node->is_attribute() || node->has_text()) return;
  Texts t;
  texts_of(w->r, large_boxes, s.buffer.get(), &t, &s.places);
  if (const XmlNode* existing = parts[Scratch::kAccessories]) {
    // Derived data made before (a change of the display settings): only
    // what would change is written again.
    if (!existing->is_attribute() && !existing->has_text()) {
      w->writes = writes_needed(existing, w->r, t, large_boxes, kAllWrites, s, &w->there);
      w->accessories = existing;
      w->has_texts = true;
      w->t = std::move(t);
      plan_by_node(w, large_boxes, s.builder);
    }
    return;
  }
  if (build_fresh(*s.builder, node, w->r, t, large_boxes) == 0) {
    w->builder = s.builder;
    w->r = Result();
  }
}

// The writes that the display settings decide: the places and dates of
// birth and death, and the cities, which are the place of both when no
// residence names a city.
constexpr uint32_t kDisplayTextWrites = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8);
constexpr uint32_t kCitiesWrite = 1u << 8;

// compute_person for a person whose derived data are current but for what
// the display settings decide: only those texts are made and compared, from
// the birth and death events and whether a residence names a city. A person
// without accessories (or with text where they would go) goes the whole way.
void compute_display_texts(const XmlNode* node, const Tables& tables, bool large_boxes, Scratch& s, PersonWork* w) {
  using noderead::int_of;
  const XmlNode* parts[Scratch::kPersonChildren];
  s.person.first_children(node, parts);
  const XmlNode* existing = parts[Scratch::kAccessories];
  if (node->is_attribute() || node->has_text() || !existing || existing->is_attribute() || existing->has_text()) {
    compute_person(node, tables, large_boxes, s, w);
    return;
  }
  start_work(node, w);
  // Reading an event from the tables cannot fail.
  TableSource src(tables, s);
  if (const int born = int_of(parts[Scratch::kBorn])) static_cast<void>(src.event(born, &w->r.born.event));
  if (const int dead = int_of(parts[Scratch::kDead])) static_cast<void>(src.event(dead, &w->r.dead.event));
  bool residence_city = false;
  EventCopy e;
  noderead::each(parts[Scratch::kResidences], "residence", [&](const XmlNode* n) {
    const int id = int_of(n);
    if (residence_city || !id) return;
    static_cast<void>(src.event(id, &e));
    residence_city = !e.place[PlaceValue::kCity].empty();
  });
  Texts t;
  texts_of(w->r, large_boxes, s.buffer.get(), &t, &s.places);
  const uint32_t which = residence_city ? kDisplayTextWrites & ~kCitiesWrite : kDisplayTextWrites;
  w->writes = writes_needed(existing, w->r, t, large_boxes, which, s, &w->there);
  w->accessories = existing;
  w->has_texts = true;
  w->t = std::move(t);
  plan_by_node(w, large_boxes, s.builder);
}

// The writes of the boxes' date lines.
constexpr uint32_t kDateWrites = (1u << 4) | (1u << 5);

// The date of a birth or death copy, read as read_event reads the event's:
// build_life_event copied them unchanged (a missing copy: no date).
void read_copy_date(const XmlNode* copy, EventCopy* out) {
  const XmlNode* date = noderead::child(copy, "date");
  out->date = noderead::view(date);
  out->date_note = noderead::view(noderead::child(date, "note"));
}

// compute_display_texts when only the box size changed between the large
// sizes and the others: the date lines alone are made and compared, from
// the birth and death copies, which are current with the rest of the
// derived data. A person whose accessories that pass would make whole is
// only marked, for it to do.
void compute_box_dates(const XmlNode* node, bool large_boxes, Scratch& s, PersonWork* w) {
  const XmlNode* parts[Scratch::kPersonChildren];
  s.person.first_children(node, parts);
  const XmlNode* existing = parts[Scratch::kAccessories];
  start_work(node, w);
  if (node->is_attribute() || node->has_text() || !existing || existing->is_attribute() || existing->has_text()) {
    w->writes = 0;
    w->display_texts_way = true;
    return;
  }
  Texts t;
  if (large_boxes) {
    EventCopy e;
    read_copy_date(noderead::child(existing, "born"), &e);
    t.born_date = date_text(e, s.buffer.get());
    e = EventCopy();
    read_copy_date(noderead::child(existing, "dead"), &e);
    t.dead_date = date_text(e, s.buffer.get());
  }
  w->writes = writes_needed(existing, w->r, t, large_boxes, kDateWrites, s, &w->there);
  w->accessories = existing;
  w->has_texts = true;
  w->t = std::move(t);
  plan_by_node(w, large_boxes, s.builder);
}

// The writes planned by plan_by_node, the builder's elements attached.
int write_texts_by_node(xml& doc, const PersonWork& w, bool large_boxes) {
  const std::string* texts[kTextWrites];
  text_writes(w.r, w.t, large_boxes, texts);
  for (int i = 0; i < kTextWrites; ++i) {
    if (!(w.writes & (1u << i)) || (w.built & (1u << i))) continue;
    const XmlNode* n = w.there[i];
    if (!texts[i]) {
      if (n && doc.remove_node(w.accessories, n)) return 1;
    } else if (n) {
      if (doc.set_node_text(w.accessories, n, texts[i]->c_str())) return 1;
    } else if (!doc.add_child(w.accessories, kTextNames[i], texts[i]->c_str(), false)) {
      return 1;
    }
  }
  return 0;
}

// What the write of a record's work reads first: the record, and the
// elements it writes by node.
void prefetch_work(const PersonWork& w) {
  noderead::prefetch_record(w.node);
  if (!w.writes || !w.has_texts) return;
  for (int i = 0; i < kTextWrites; ++i) {
    if ((w.writes & (1u << i)) && w.there[i]) __builtin_prefetch(w.there[i]);
  }
}

// Joins two UTF-8 names as join_names does.
std::string join_utf8(std::string_view first, std::string_view second) {
  std::string joined;
  if (!first.empty()) joined = first;
  if (!second.empty()) {
    if (!joined.empty()) joined += ", ";
    joined += second;
  }
  return std::string(cut_units(joined, event::kMaxJoinedNames));
}

// What the display attributes of one event become: made in a builder, when
// the event has no child of their names, to be attached as they are;
// otherwise written through paths.
struct EventWork {
  const XmlNode* node = nullptr;
  xml::Builder* builder = nullptr;  // that made them
  int p1 = 0;  // 0: not written
  int p2 = 0;
  bool has_arg = false;
  std::string arg;
};

void prefetch_work(const EventWork& w) { noderead::prefetch_record(w.node); }

// The passes over a whole Family document: its sections, and the tables of
// its persons, couples and events, read once for both passes.
class WholeDatabase {
 public:
  // The document's own writes share the builders' texts too, for the
  // passes' length.
  explicit WholeDatabase(xml& doc) : doc_(doc), persons_(doc), couples_(doc), events_(doc) {
    doc_.share_texts_also(&texts_);
  }
  ~WholeDatabase() { doc_.share_texts_also(nullptr); }
  WholeDatabase(const WholeDatabase&) = delete;
  WholeDatabase& operator=(const WholeDatabase&) = delete;

  // Opens the sections and reads the tables (the events' only when wanted),
  // the lists and the events by id taken from `known` when given. 1 when a
  // section that is there could not be opened, or memory ran out.
  int load(bool with_events, const person::KnownRecords* known = nullptr) {
    if (open_section(persons_, doc_, "Family/persons") || open_section(couples_, doc_, "Family/couples") ||
        open_section(events_, doc_, "Family/events")) {
      return 1;
    }
    const XmlNode* persons = doc_.find_node(persons_.handle(), "persons");
    const XmlNode* events = doc_.find_node(events_.handle(), "events");
    const XmlNode* couples = doc_.find_node(couples_.handle(), "couples");
    // Each list on a thread of its own.
    batches::Crew<Scratch>& crew = crew_;
    crew.start(0, 3, 1, nullptr, [&](size_t i, Scratch&) {
      if (i == 0) {
        persons_list_ = known_list(persons, "person", known ? &known->persons : nullptr, &own_persons_);
        // The names come early among a person's children: a walk of them
        // all would cost more.
        model::add_records(
            &tables_.names, *persons_list_,
            [](const XmlNode* p) {
              return noderead::view(noderead::at(p, {"names", "name"}));
            },
            batches::kThreads);
      } else if (i == 1) {
        events_list_ = known_list(events, "event", known ? &known->events : nullptr, &own_events_);
        // The longest of the three: its keys are read on threads of their own.
        if (with_events && known) {
          tables_.event_by_id = &known->event_by_id;
        } else if (with_events) {
          tables_.events.fill(*events_list_, batches::kThreads);
        }
      } else {
        std::vector<const XmlNode*> own;
        model::add_records(&tables_.couples, *known_list(couples, "couple", known ? &known->couples : nullptr, &own),
                           [](const XmlNode* c) {
                             using noderead::child;
                             using noderead::int_of;
                             return std::pair<int, int>(int_of(child(c, "p1")), int_of(child(c, "p2")));
                           });
      }
    });
    if (!crew.finish()) {
      g_last_error = err::memory;
      return 1;
    }
    return 0;
  }

  // The records of a list: the caller's when known, else read into own.
  const std::vector<const XmlNode*>* known_list(const XmlNode* parent, std::string_view name,
                                                const std::vector<const XmlNode*>* known,
                                                std::vector<const XmlNode*>* own) {
    if (known) return known;
    *own = noderead::records(doc_, parent, name);
    return own;
  }

  // What the passes over the persons compute of those there already.
  enum class Pass { kWhole, kDisplayTexts, kBoxDates };

  // The accessories of every person from the from-th on; with
  // kDisplayTexts, only what the display settings decide of those there
  // already. kBoxDates: only the boxes' date lines, without the tables
  // (open_persons is enough); it stops at the first person the display
  // texts' pass would make whole, his place in *stop.
  int accessories(Pass which = Pass::kWhole, size_t from = 0, size_t* stop = nullptr) {
    if (!persons_.is_open()) return 0;
    const bool large = g_chart_options.large_boxes();
    auto buffer = std::make_unique<char16_t[]>(kFormatChars);
    model::RecordCursor cursor(doc_, persons_.handle(), "persons/person");
    size_t at = from;  // the place of the record written
    return batches::in_batches<PersonWork>(
        doc_, crew_, texts_, person::derived_batch_records(),
        std::span<const XmlNode* const>(*persons_list_).subspan(std::min(from, persons_list_->size())),
        [&](const XmlNode* p, Scratch& s, PersonWork* w) {
          if (which == Pass::kBoxDates) {
            compute_box_dates(p, large, s, w);
          } else if (which == Pass::kDisplayTexts) {
            compute_display_texts(p, tables_, large, s, w);
          } else {
            compute_person(p, tables_, large, s, w);
          }
        },
        [&](PersonWork& w) {
          if (w.display_texts_way) {
            *stop = at;
            return 1;
          }
          ++at;
          if (w.by_node) return write_texts_by_node(doc_, w, large);
          if (w.builder || !w.writes) return 0;
          ScopedCursor person(doc_);
          return cursor.reach(w.node) || person.open(cursor.handle(), "persons/person") ||
                         write_result(doc_, person.handle(), w.r, buffer.get(), w.has_texts ? &w.t : nullptr, w.writes)
                     ? 1
                     : 0;
        });
  }

  // The persons' list alone, for the box dates' pass. 1 as load.
  int open_persons() {
    if (open_section(persons_, doc_, "Family/persons")) return 1;
    if (!persons_.is_open()) return 0;
    own_persons_ = noderead::records(doc_, doc_.find_node(persons_.handle(), "persons"), "person");
    persons_list_ = &own_persons_;
    return 0;
  }

  // The boxes' date lines of every person. From the first person the
  // display texts' pass would make whole, that pass goes on, with the
  // tables read: before him it would have written what this one wrote.
  int box_dates() {
    if (open_persons()) return 1;
    size_t stop = persons_list_->size();
    if (accessories(Pass::kBoxDates, 0, &stop) == 0) return 0;
    if (stop == persons_list_->size()) return 1;  // a write failed
    // The persons stay where they were: the list is read again as it was.
    persons_.release();
    return load(true) || accessories(Pass::kDisplayTexts, stop);
  }

  // The display attributes of every event. Attributes are only added or
  // replaced here, never removed: no text the tables point to is freed
  // while the walk runs. An event element that has no child of an
  // attribute's name gets it from a builder, placed after its children as
  // add_child would; any other is written through a path.
  int display_attributes() {
    if (!events_.is_open()) return 0;
    model::RecordCursor cursor(doc_, events_.handle(), "events/event");
    const auto set = [&](const XmlNode* e, const char* name, const char* value) {
      // Refused when the event has a child of the name already.
      if (doc_.add_child(e, name, value, true)) return 0;
      const std::string path = std::string("events/event/") + name;
      return cursor.reach(e) || doc_.set_attr(cursor.handle(), path.c_str(), value) ? 1 : 0;
    };
    const auto set_int = [&](const XmlNode* e, const char* name, int value) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", value);
      return set(e, name, text);
    };
    return batches::in_batches<EventWork>(
        doc_, crew_, texts_, person::derived_batch_records(), *events_list_,
        [&](const XmlNode* e, Scratch& s, EventWork* w) { compute_event(e, s, w); },
        [&](const EventWork& w) {
          return (w.p1 && set_int(w.node, "p1", w.p1)) || (w.p2 && set_int(w.node, "p2", w.p2)) ||
                         (w.has_arg && set(w.node, "arg", w.arg.c_str()))
                     ? 1
                     : 0;
        });
  }

 private:
  std::string_view name_of(int id) const {
    std::string_view name;
    return id && tables_.names.find(id, &name) ? name : std::string_view();
  }

  // Computes the event's display attributes and makes those it has no
  // child of the name of; the rest stay in the work, for the paths.
  void compute_event(const XmlNode* e, Scratch& s, EventWork* w) const {
    using noderead::attr_int_of;
    *w = EventWork();
    w->node = e;
    const XmlNode* parts[Scratch::kEventChildren];
    s.event.first_children(e, parts);
    const int cid = attr_int_of(parts[Scratch::kCid]);
    const int pid = attr_int_of(parts[Scratch::kPid]);
    if (const auto* c = cid ? tables_.couples.find(cid) : nullptr) {
      w->p1 = c->first;
      w->p2 = c->second;
      w->has_arg = true;
      w->arg = join_utf8(name_of(c->first), name_of(c->second));
    } else if (std::string_view name; pid && tables_.names.find(pid, &name)) {
      w->has_arg = true;
      w->arg = name;
    }
    // An attribute that holds its value already is not written again (a
    // change of the display settings leaves every one as it was).
    const auto holds = [](const XmlNode* a, std::string_view value) {
      return a && a->is_attribute() && noderead::view(a) == value;
    };
    char text[16];
    if (w->p1 && (std::snprintf(text, sizeof text, "%d", w->p1), holds(parts[Scratch::kP1], text))) w->p1 = 0;
    if (w->p2 && (std::snprintf(text, sizeof text, "%d", w->p2), holds(parts[Scratch::kP2], text))) w->p2 = 0;
    if (w->has_arg && holds(parts[Scratch::kArg], w->arg)) {
      w->has_arg = false;
      w->arg = std::string();
    }
    // Made only when none of them is there yet, so that a path write that
    // fails stops the pass before any of the event's attributes. A
    // refusal (a full table of names) leaves the rest to the paths.
    if (e->is_attribute() || (w->p1 && parts[Scratch::kP1]) || (w->p2 && parts[Scratch::kP2]) ||
        (w->has_arg && parts[Scratch::kArg])) {
      return;
    }
    const auto made = [&](const char* name, const char* value) {
      const XmlNode* a = s.builder->make(name, value, true);
      if (!a || s.builder->append_to(e, a)) return false;
      w->builder = s.builder;
      return true;
    };
    if (w->p1 && (std::snprintf(text, sizeof text, "%d", w->p1), made("p1", text))) w->p1 = 0;
    if (w->p2 && (std::snprintf(text, sizeof text, "%d", w->p2), made("p2", text))) w->p2 = 0;
    if (w->has_arg && made("arg", w->arg.c_str())) {
      w->has_arg = false;
      w->arg = std::string();
    }
  }

  xml& doc_;
  // The short texts the passes made, in pools the document adopted.
  SharedTexts texts_;
  ScopedCursor persons_, couples_, events_;
  batches::Crew<Scratch> crew_;
  // The persons and events, in document order, whatever their keys: read
  // here, or the caller's.
  std::vector<const XmlNode*> own_persons_;
  std::vector<const XmlNode*> own_events_;
  const std::vector<const XmlNode*>* persons_list_ = &own_persons_;
  const std::vector<const XmlNode*>* events_list_ = &own_events_;
  Tables tables_;
};

}  // namespace

namespace person {

std::atomic<size_t>& derived_batch_records() {
  static std::atomic<size_t> records{16384};
  return records;
}

int compute_accessories(PersonCursors cursors, xml& doc) {
  if (cursors.person == xml::kNoCursor || !doc.is_cursor_open(cursors.person)) return 1;
  KeepLastError keep;  // lookups that find nothing are no failure
  xml& family = cursors.family ? *cursors.family : doc;

  ScopedCursor own_persons(family), own_couples(family), own_events(family);
  XmlCursorHandle persons = cursors.persons;
  XmlCursorHandle couples = cursors.couples;
  XmlCursorHandle events = cursors.events;
  const auto fail = [&keep] {
    keep.dismiss();
    return 1;
  };
  if (persons == xml::kNoCursor) {
    if (open_section(own_persons, family, "Family/persons")) return fail();
    persons = own_persons.handle();
  }
  if (couples == xml::kNoCursor) {
    if (open_section(own_couples, family, "Family/couples")) return fail();
    couples = own_couples.handle();
  }

  int events_from = 0;
  ScopedCursor working_cursor(cursors.working ? *cursors.working : doc);
  if (events == xml::kNoCursor) {
    if (cursors.working && cursors.working->is_cursor_open(0)) {
      events_from = 1;
      if (working_cursor.open(0, "person")) return fail();
    } else {
      events_from = 2;
      if (open_section(own_events, family, "Family/events")) return fail();
      events = own_events.handle();
    }
  }

  Inputs in;
  if (read_inputs(doc, cursors.person, &in)) return fail();
  CursorSource src(family, persons, couples, events, events_from, cursors.working, working_cursor.handle());
  Result r;
  if (compute(in, src, &r)) return fail();

  const int working_id = events_from == 1 ? attr_int_or_zero(*cursors.working, 0, "person/id") : 0;
  const auto life_event = [&](int id, LifeEvent* out) {
    if (!id) return 0;  // no event: the copy goes
    if (src.event(id, &out->event)) return 1;
    // From the working document: a relative keeps his copy unless the
    // working document holds the event.
    if (events_from == 1 && !out->event.found && in.own_id != working_id) out->keep = true;
    return 0;
  };
  if (life_event(in.born, &r.born) || life_event(in.dead, &r.dead)) return fail();

  working_cursor.release();
  own_persons.release();
  own_couples.release();
  own_events.release();

  auto buffer = std::make_unique<char16_t[]>(kFormatChars);
  if (write_result(doc, cursors.person, r, buffer.get())) return fail();
  return 0;
}

int recompute_all_accessories(xml& doc) {
  return batches::whole_database<WholeDatabase>(doc, [](WholeDatabase& w) { return w.load(true) || w.accessories(); });
}

int recompute_all_derived(xml& doc) {
  return batches::whole_database<WholeDatabase>(
      doc, [](WholeDatabase& w) { return w.load(true) || w.accessories() || w.display_attributes(); });
}

int recompute_all_derived(xml& doc, const KnownRecords& known) {
  return batches::whole_database<WholeDatabase>(
      doc, [&known](WholeDatabase& w) { return w.load(true, &known) || w.accessories() || w.display_attributes(); });
}

int recompute_display_texts(xml& doc) {
  return batches::whole_database<WholeDatabase>(
      doc, [](WholeDatabase& w) { return w.load(true) || w.accessories(WholeDatabase::Pass::kDisplayTexts); });
}

int recompute_box_dates(xml& doc) {
  // Made long after the opening: the date lines' nodes fault in faster on
  // small pages.
  memutil::SharedBlocksOnSmallPages small_pages;
  return batches::whole_database<WholeDatabase>(doc, [](WholeDatabase& w) { return w.box_dates(); });
}

}  // namespace person

namespace event {

std::u16string join_names(const char16_t* first, const char16_t* second) {
  std::u16string joined;
  if (first && first[0]) joined = first;
  if (second && second[0]) {
    if (!joined.empty()) joined += u", ";
    joined += second;
  }
  if (joined.size() > kMaxJoinedNames) {
    size_t n = kMaxJoinedNames;
    // Never leave half of a surrogate pair.
    if (joined[n - 1] >= 0xD800 && joined[n - 1] < 0xDC00) --n;
    joined.resize(n);
  }
  return joined;
}

int compute_display_attributes(xml& family_doc) {
  return batches::whole_database<WholeDatabase>(
      family_doc, [](WholeDatabase& w) { return w.load(false) || w.display_attributes(); });
}

}  // namespace event
