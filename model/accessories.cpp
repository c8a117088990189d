// Derived person data and the display attributes of events.
//
// Every computation reads everything it needs first and writes afterwards:
// removing or replacing elements makes the document's key indexes stale, and
// a stale index is rebuilt before its next search, so reads interleaved with
// writes would rebuild the indexes once per person.
#include "model/accessories.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_value.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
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

std::string cut_joined(const std::string& joined) {
  return std::string(cut_units(joined, person::kMaxJoinedChars));
}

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

// The place parts below a cursor rooted at a place element.
const char* const kPlacePartPaths[PlaceValue::kPartCount] = {
    "place/placename", "place/street", "place/city", "place/region", "place/ZIP", "place/country", "place/note"};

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
      if (doc.get_text_ptr(place.handle(), kPlacePartPaths[i], &text) == 0) out->place[i] = view(text);
    }
  }
  if (doc.get_text_ptr(cursor, paths.occupation.c_str(), &text) == 0) out->occupation = view(text);
  return 0;
}

// Where the relatives, couples and events of one computation come from.
class Source {
 public:
  virtual ~Source() = default;
  // The main name of an existing person (false: no such person).
  virtual bool person_name(int id, std::string* name) = 0;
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
  if (!e.date.empty()) v.date = memutil::dup_w(to_wide(e.date).c_str());
  if (!e.date_note.empty()) v.note = memutil::dup_w(to_wide(e.date_note).c_str());
  return v;
}

// 1 when an event that is there could not be read.
int compute(const Inputs& in, Source& src, Result* r) {
  if (in.father && src.person_name(in.father, &r->father_name)) r->has_father = true;
  if (in.mother && src.person_name(in.mother, &r->mother_name)) r->has_mother = true;

  std::string name;
  for (int id : in.children) {
    if (id && src.person_name(id, &name)) {
      const std::string_view cut = cut_units(name, person::kMaxNameChars);
      if (!cut.empty()) join_into(r->children_names, cut);
    }
  }
  r->children_names = cut_joined(r->children_names);

  for (int id : in.couples) {
    int p1 = 0, p2 = 0;
    if (!id || !src.couple(id, &p1, &p2)) continue;
    const int partner = p1 == in.own_id ? p2 : p1;
    if (partner && src.person_name(partner, &name)) {
      const std::string_view cut = cut_units(name, person::kMaxNameChars);
      if (!cut.empty()) join_into(r->couples_names, cut);
    }
  }
  r->couples_names = cut_joined(r->couples_names);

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
  r->cities_names = cut_joined(r->cities_names);

  for (int id : in.occupations) {
    e = EventCopy();
    if (id && src.event(id, &e)) return 1;
    const std::string_view occupation = cut_units(e.occupation, person::kMaxNameChars);
    if (occupation.empty() || r->occupations.find(occupation) != std::string::npos) continue;
    join_into(r->occupations, occupation);
  }
  r->occupations = cut_joined(r->occupations);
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
      if (!e.place[i].empty() && doc.set_attr(pc.handle(), kPlacePartPaths[i], e.place[i].data())) return 1;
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

// Writes the accessories of the person under the cursor. buffer holds
// kFormatChars characters for the display texts. 0 or 1; the writes stop at
// the first that fails.
int write_result(xml& doc, XmlCursorHandle person, Result& r, char16_t* buffer) {
  AccessoriesWriter w(doc);
  if (w.open(person)) return 1;
  const XmlCursorHandle c = w.cursor.handle();
  if ((r.has_father ? w.set("accessories/father_name", r.father_name.c_str())
                    : w.remove("accessories/father_name")) ||
      (r.has_mother ? w.set("accessories/mother_name", r.mother_name.c_str())
                    : w.remove("accessories/mother_name")) ||
      w.life_event("born", r.born) || w.life_event("dead", r.dead) ||
      (r.born.keep && read_life_event(doc, c, "born", &r.born.event)) ||
      (r.dead.keep && read_life_event(doc, c, "dead", &r.dead.event))) {
    return 1;
  }

  const std::string born_place = place_text(r.born.event, place::kBirthPlace, buffer);
  const std::string dead_place = place_text(r.dead.event, place::kDeathPlace, buffer);
  if (w.set_or_remove("accessories/born_place", born_place) ||
      w.set_or_remove("accessories/dead_place", dead_place)) {
    return 1;
  }

  if (g_chart_options.large_boxes()) {
    if (w.set("accessories/born_date", date_text(r.born.event, buffer).c_str()) ||
        w.set_or_remove("accessories/dead_date", date_text(r.dead.event, buffer))) {
      return 1;
    }
  } else if (w.remove("accessories/born_date") || w.remove("accessories/dead_date")) {
    // Kept only while the chart shows large boxes.
    return 1;
  }

  if (r.cities_names.empty() && !born_place.empty() && born_place == dead_place) r.cities_names = born_place;
  return w.set_or_remove("accessories/children_names", r.children_names) ||
         w.set_or_remove("accessories/couples_names", r.couples_names) ||
         w.set_or_remove("accessories/cities_names", r.cities_names) ||
         w.set_or_remove("accessories/occupations", r.occupations);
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

  bool person_name(int id, std::string* name) override {
    name->clear();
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

// Records by id for the walk over all persons. Inner ids are dense, so a
// table indexed by id finds a record with one or two cache misses; ids far
// apart (a damaged or foreign file) fall back to a sorted table and binary
// search. Of records sharing an id the first in document order wins. The
// records are kept in chunks: a large table never moves while it grows.
template <typename T>
class IdTable {
 public:
  void add(int id, T value) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back({id, std::move(value)});
    max_id_ = std::max(max_id_, id);
    ++size_;
  }
  // After the last add.
  void seal() {
    if (static_cast<size_t>(max_id_) <= 8 * size_ + 4096) {
      slot_.assign(static_cast<size_t>(max_id_) + 1, -1);
      for (size_t i = 0; i < size_; ++i) {
        const int id = at(i).first;
        if (id > 0 && slot_[id] < 0) slot_[id] = static_cast<int32_t>(i);
      }
      return;
    }
    std::vector<Item> sorted;
    sorted.reserve(size_);
    for (auto& chunk : chunks_) sorted.insert(sorted.end(), chunk.begin(), chunk.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    chunks_.clear();
    chunks_.push_back(std::move(sorted));
    sorted_ = true;
  }
  const T* find(int id) const {
    if (!sorted_) {
      if (id <= 0 || static_cast<size_t>(id) >= slot_.size() || slot_[id] < 0) return nullptr;
      return &at(slot_[id]).second;
    }
    const std::vector<Item>& items = chunks_.front();
    auto it = std::lower_bound(items.begin(), items.end(), id, [](const Item& a, int v) { return a.first < v; });
    return it != items.end() && it->first == id ? &it->second : nullptr;
  }

 private:
  using Item = std::pair<int, T>;
  static constexpr size_t kChunk = 8192;
  const Item& at(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  std::vector<std::vector<Item>> chunks_;
  size_t size_ = 0;
  int max_id_ = 0;
  bool sorted_ = false;
  std::vector<int32_t> slot_;  // id -> position, when dense
};

// An event of the table: terminated texts of the document, null when absent.
struct EventRef {
  const char* date = nullptr;
  const char* date_note = nullptr;
  const char* place[PlaceValue::kPartCount] = {};
  const char* occupation = nullptr;
};

class TableSource : public Source {
 public:
  IdTable<const char*> names;
  IdTable<std::pair<int, int>> couples;
  IdTable<EventRef> events;

  bool person_name(int id, std::string* name) override {
    const char* const* n = names.find(id);
    if (!n) return false;
    *name = view(*n);
    return true;
  }
  bool couple(int id, int* p1, int* p2) override {
    const auto* c = couples.find(id);
    if (!c) return false;
    *p1 = c->first;
    *p2 = c->second;
    return true;
  }
  int event(int id, EventCopy* out) override {
    *out = EventCopy();
    const EventRef* e = events.find(id);
    if (!e) return 0;
    out->found = true;
    out->date = view(e->date);
    out->date_note = view(e->date_note);
    for (int i = 0; i < PlaceValue::kPartCount; ++i) out->place[i] = view(e->place[i]);
    out->occupation = view(e->occupation);
    return 0;
  }
};

void load_names(xml& doc, XmlCursorHandle persons, IdTable<const char*>* names) {
  if (doc.select(persons, "persons/person") == 0) {
    do {
      // A person without a name is listed with none.
      const char* name = model::text_at(doc, persons, "persons/person/names/name");
      names->add(attr_int_or_zero(doc, persons, "persons/person/id"), name);
    } while (doc.next(persons, "persons/person") == 0);
  }
  names->seal();
}

void load_couples(xml& doc, XmlCursorHandle couples, IdTable<std::pair<int, int>>* table) {
  if (couples == xml::kNoCursor) return;
  if (doc.select(couples, "couples/couple") == 0) {
    do {
      table->add(attr_int_or_zero(doc, couples, "couples/couple/id"),
                 {int_or_zero(doc, couples, "couples/couple/p1"), int_or_zero(doc, couples, "couples/couple/p2")});
    } while (doc.next(couples, "couples/couple") == 0);
  }
  table->seal();
}

int load_events(xml& doc, XmlCursorHandle events, IdTable<EventRef>* table) {
  if (events == xml::kNoCursor) return 0;
  static const EventPaths kPaths("events/event");
  if (doc.select(events, "events/event") == 0) {
    do {
      EventCopy e;
      const int id = attr_int_or_zero(doc, events, "events/event/id");
      if (read_event(doc, events, kPaths, &e)) return 1;
      EventRef ref;
      // Views of document texts end at their terminators.
      const auto ptr = [](std::string_view v) { return v.empty() ? nullptr : v.data(); };
      ref.date = ptr(e.date);
      ref.date_note = ptr(e.date_note);
      for (int i = 0; i < PlaceValue::kPartCount; ++i) ref.place[i] = ptr(e.place[i]);
      ref.occupation = ptr(e.occupation);
      table->add(id, ref);
    } while (doc.next(events, "events/event") == 0);
  }
  table->seal();
  return 0;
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

}  // namespace

namespace person {

int compute_accessories(PersonCursors cursors, xml& doc) {
  if (cursors.person == xml::kNoCursor || !doc.is_cursor_open(cursors.person)) return 1;
  KeepLastError keep;  // lookups that find nothing are no failure
  xml& family = cursors.family ? *cursors.family : g_family_doc;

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

int recompute_all_accessories() { return recompute_all_accessories(g_family_doc); }

int recompute_all_accessories(xml& doc) {
  if (!doc.is_cursor_open(0)) return 0;
  KeepLastError keep;  // lookups that find nothing are no failure
  const auto fail = [&keep] {
    keep.dismiss();
    return 1;
  };
  ScopedCursor persons(doc), couples(doc), events(doc);
  if (open_section(persons, doc, "Family/persons") || open_section(couples, doc, "Family/couples") ||
      open_section(events, doc, "Family/events")) {
    return fail();
  }
  if (!persons.is_open()) return 0;

  TableSource src;
  load_names(doc, persons.handle(), &src.names);
  load_couples(doc, couples.handle(), &src.couples);
  if (load_events(doc, events.handle(), &src.events)) return fail();

  auto buffer = std::make_unique<char16_t[]>(kFormatChars);
  Inputs in;
  const XmlCursorHandle all = persons.handle();
  if (doc.select(all, "persons/person") == 0) {
    do {
      ScopedCursor person(doc);
      if (person.open(all, "persons/person")) return fail();
      in = Inputs();
      if (read_inputs(doc, person.handle(), &in)) return fail();
      Result r;
      // The table's events are read already: these cannot fail.
      if (compute(in, src, &r) || (in.born && src.event(in.born, &r.born.event)) ||
          (in.dead && src.event(in.dead, &r.dead.event)) ||
          write_result(doc, person.handle(), r, buffer.get())) {
        return fail();
      }
    } while (doc.next(all, "persons/person") == 0);
  }
  return 0;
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
  if (!family_doc.is_cursor_open(0)) return 0;
  KeepLastError keep;  // lookups that find nothing are no failure
  ScopedCursor persons(family_doc), couples(family_doc), events(family_doc);
  if (open_section(persons, family_doc, "Family/persons") || open_section(couples, family_doc, "Family/couples") ||
      open_section(events, family_doc, "Family/events")) {
    keep.dismiss();
    return 1;
  }
  if (!events.is_open()) return 0;
  IdTable<const char*> names;
  IdTable<std::pair<int, int>> couple_table;
  if (persons.is_open()) load_names(family_doc, persons.handle(), &names);
  load_couples(family_doc, couples.handle(), &couple_table);
  const auto name_of = [&](int id) {
    const char* const* n = id ? names.find(id) : nullptr;
    return n ? view(*n) : std::string_view();
  };
  // Attributes are only added or replaced here, never removed: no text the
  // tables point to is freed while the walk runs.
  const XmlCursorHandle e = events.handle();
  if (family_doc.select(e, "events/event") == 0) {
    do {
      const int cid = attr_int_or_zero(family_doc, e, "events/event/cid");
      const int pid = attr_int_or_zero(family_doc, e, "events/event/pid");
      int failed = 0;
      if (const auto* c = cid ? couple_table.find(cid) : nullptr) {
        const std::string arg = join_utf8(name_of(c->first), name_of(c->second));
        failed = (c->first && family_doc.set_attr_int(e, "events/event/p1", c->first)) ||
                 (c->second && family_doc.set_attr_int(e, "events/event/p2", c->second)) ||
                 family_doc.set_attr(e, "events/event/arg", arg.c_str());
      } else if (pid && names.find(pid)) {
        const std::string arg(name_of(pid));
        failed = family_doc.set_attr(e, "events/event/arg", arg.c_str());
      }
      if (failed) {
        keep.dismiss();
        return 1;
      }
    } while (family_doc.next(e, "events/event") == 0);
  }
  return 0;
}

}  // namespace event
