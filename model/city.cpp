// Settlements: the commit of the settlement window, the renaming of event
// places, and the rebuild of the settlement section from the events.
#include "model/city.h"

#include <climits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/changes.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/host.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace city {

namespace {

using CursorGuard = ScopedCursor;

using model::count_or_zero;
using model::read_id;
using model::text_at;

bool has_text(xml& doc, XmlCursorHandle cursor, const char* path) {
  const char* text = text_at(doc, cursor, path);
  return text && *text;
}

// A signed number such as @sort; false when there is none.
bool read_sort(xml& doc, XmlCursorHandle cursor, const char* path, int* value) {
  const char* text = text_at(doc, cursor, path);
  if (!text || !*text) return false;
  const bool negative = *text == '-';
  *value = (negative ? -1 : 1) * read_id(negative ? text + 1 : text);
  return true;
}

// The parts a settlement is named by.
bool same_name(const PlaceValue& a, const PlaceValue& b) {
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (i == PlaceValue::kNote) continue;
    if (std::u16string_view(a.part_or_empty(i)) != std::u16string_view(b.part_or_empty(i))) return false;
  }
  return true;
}

// Replaces the stored settlement's names by those of the working copy,
// without their @sort and without names whose parts are all empty.
// Removes the element the cursor's path names and moves to its next
// namesake: true while there is one. The engine's 1 means "no next" here;
// the removal itself cannot fail on an element the cursor stands on.
bool remove_and_next(xml& doc, XmlCursorHandle cursor, const char* path) {
  KeepLastError keep;
  return doc.remove_and_next(cursor, path) == 0;
}

// Replaces the stored settlement's names by those of the working copy,
// without their @sort and without names whose parts are all empty.
// Copies replace the stored elements in place, so that the record keeps the
// order of its parts. Plain paths: removing a missing element does nothing.
int store_names(xml& family, XmlCursorHandle stored, xml& working, XmlCursorHandle w) {
  if (!working.exists(w, "city/names")) return family.remove(stored, "city/names");
  if (family.copy(stored, "city/names", working, w, "city/names")) return 1;
  if (family.exists(stored, "city/names/name")) {
    if (family.select(stored, "city/names/name")) return 1;
    KeepLastError keep;  // the end of the list is no failure
    bool more = true;
    while (more) {
      if (family.remove(stored, "city/names/name/sort")) {
        keep.dismiss();
        return 1;
      }
      PlaceValue name;
      place::read_value(family, stored, "city/names/name", &name);
      more = name.is_empty() ? remove_and_next(family, stored, "city/names/name")
                             : !family.next(stored, "city/names/name");
    }
  }
  if (count_or_zero(family, stored, "city/names/name") == 0) return family.remove(stored, "city/names");
  return 0;
}

int store_memo_and_coordinates(xml& family, XmlCursorHandle stored, xml& working, XmlCursorHandle w) {
  int items = 0;
  if (working.exists(w, "city/memo")) {
    if (family.copy(stored, "city/memo", working, w, "city/memo")) return 1;
    items = count_or_zero(family, stored, "city/memo/item");
  }
  if (items == 0 && family.remove(stored, "city/memo")) return 1;
  // An emptied coordinate goes: a settlement with coordinates is never
  // removed as unused.
  for (const char* path : {"city/latitude", "city/longitude"}) {
    const char* text = text_at(working, w, path);
    if (text && *text ? family.set_text(stored, path, text) : family.remove(stored, path)) return 1;
  }
  return 0;
}

struct NameRow {
  int sort;
  PlaceValue place;
};

std::vector<NameRow> read_name_rows(xml& doc, XmlCursorHandle cursor) {
  std::vector<NameRow> rows;
  if (cursor == xml::kNoCursor || doc.select(cursor, "city/names/name")) return rows;
  do {
    NameRow row{0, {}};
    if (!read_sort(doc, cursor, "city/names/name/sort", &row.sort)) row.sort = INT_MIN;
    place::read_value(doc, cursor, "city/names/name", &row.place);
    rows.push_back(std::move(row));
  } while (!doc.next(cursor, "city/names/name"));
  return rows;
}

// The renames of the commit: each name of the working copy whose parts
// (the note aside) differ from the same row before editing. A name whose
// old or new key is empty named no settlement or names none now: renaming
// with it would rewrite, or strip, places that have nothing to do with it.
// 0 with their number in *count, or 1 when the list could not be written.
int build_renames(xml& working, XmlCursorHandle w, xml& unchanged, XmlCursorHandle u, xml& renames, int* count_out) {
  const std::vector<NameRow> now = read_name_rows(working, w);
  const std::vector<NameRow> before = read_name_rows(unchanged, u);
  int& count = *count_out;
  count = 0;
  for (const NameRow& row : now) {
    if (row.sort == INT_MIN) continue;
    const NameRow* old = nullptr;
    for (const NameRow& b : before) {
      if (b.sort == row.sort) {
        old = &b;
        break;
      }
    }
    if (!old || same_name(old->place, row.place)) continue;
    const std::string old_key = settlement_key(old->place);
    if (old_key.empty() || settlement_key(row.place).empty()) continue;
    if ((count == 0 && renames.create(nullptr, "data")) || renames.append(0, "data/cities/city") ||
        renames.set_text(0, "data/cities/city/origplace", old_key.c_str()) ||
        place::write_value(renames, 0, "data/cities/city/place", row.place)) {
      return 1;
    }
    ++count;
  }
  return 0;
}

// Per settlement of the rebuild: what the events say about it.
struct Tally {
  int id = 0;
  int refno = 0;
  std::vector<int> refs;
  std::unordered_set<int> ref_set;
  PlaceValue name;  // of a new settlement

  void count(const std::vector<int>& plinks) {
    ++refno;
    for (int p : plinks) {
      if (ref_set.insert(p).second) refs.push_back(p);
    }
  }
};

int write_tally(xml& family, XmlCursorHandle cursor, const Tally& t) {
  if (t.refno <= 0) return 0;
  if (family.set_int(cursor, "cities/city/refno", t.refno)) return 1;
  for (int p : t.refs) {
    if (family.append(cursor, "cities/city/refs/ref") || family.set_int(cursor, "cities/city/refs/ref", p)) return 1;
  }
  return 0;
}

// The n-th name (from 0) of the settlement the cursor stands on; empty when
// it has none.
PlaceValue nth_name(xml& family, XmlCursorHandle cursor, int n) {
  PlaceValue name;
  KeepLastError keep;  // a settlement with fewer names reads as empty
  if (!family.select_nth(cursor, "cities/city/names/name", n))
    place::read_value(family, cursor, "cities/city/names/name", &name);
  return name;
}

// The parts of the place at path that its settlement key is made of (city,
// region, country); read without the full value's buffers, as the rebuild
// and the renaming read every event place.
PlaceValue key_parts(xml& doc, XmlCursorHandle cursor, const char* path) {
  PlaceValue parts;
  std::string attribute;
  for (int part : {PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry}) {
    attribute.assign(path).append("/").append(schema::kPlaceParts[part]);
    const char* text = text_at(doc, cursor, attribute.c_str());
    if (text && *text) parts.set_part(part, strutil::utf8_to_wide(text).c_str());
  }
  return parts;
}

bool window_open(int id) { return id > 0 && model::host().is_city_window_open(id); }

}  // namespace

std::string settlement_key(const PlaceValue& place) {
  char16_t text[place::kTempChars];
  place::format_value(place, place::kSettlementKey, text, place::kTempChars);
  std::u16string key;
  for (const char16_t* p = text; *p; ++p) {
    if (*p != u'?') key.push_back(*p);
  }
  return strutil::wide_to_utf8(key);
}

int commit(family::Database& db, xml& working, xml& unchanged) {
  if (!working.root_has_diff_marks(0)) return 0;
  if (!db.is_open()) return err::fail(err::bad_data);
  KeepLastError keep;
  const auto fail = [&keep] {
    keep.dismiss();
    return 1;
  };

  // Everything that can be had before the first change: the cursors, the
  // record and the list of renames.
  CursorGuard w(working);
  if (w.open(0, "city")) return fail();
  CursorGuard u(unchanged);
  if (model::open_if_present(u, 0, unchanged, "city")) return fail();
  int id = read_id(text_at(working, w.handle(), "city/id"));
  if (id <= 0) {
    // A window whose settlement no longer existed: the record is new.
    id = db.new_id();
    if (working.set_attr_int(w.handle(), "city/id", id)) return fail();
  }
  xml renames;
  int rename_count = 0;
  if (build_renames(working, w.handle(), unchanged, u.handle(), renames, &rename_count)) return fail();

  const std::string path = xml::format_path("Family/cities/city[id=%d]", id);
  if (!db.doc.exists(0, path.c_str())) {
    if (db.doc.append(0, "Family/cities/city") || db.doc.set_attr_int(0, "Family/cities/city/id", id)) return fail();
  }
  CursorGuard stored(db.doc);
  if (stored.open(0, path)) return fail();

  // From here the record changes: a write that fails leaves a sound record
  // (and event places renamed or not, each whole), which is saved and
  // announced like a complete commit, and the failure is reported.
  int failed = store_names(db.doc, stored.handle(), working, w.handle()) ||
               store_memo_and_coordinates(db.doc, stored.handle(), working, w.handle()) ||
               db.doc.remove_diff_marks(stored.handle());
  if (!failed && rename_count > 0 && db.doc.exists(0, "Family/events/event") &&
      db.doc.select(0, "Family/events/event") == 0) {
    KeepLastError end_of_list;
    do {
      failed = rename_event_place(renames, "Family/events/event/place", db.doc);
    } while (!failed && !db.doc.next(0, "Family/events/event"));
    if (failed) end_of_list.dismiss();
  }
  if (failed) keep.dismiss();

  {
    KeepLastError side;  // the save reports its own failures
    family::save_database(db);
  }
  family::Change change;
  change.kind = family::ChangeKind::Settlements;
  change.ids.push_back(id);
  family::announce(db, change);
  return failed;
}

int rename_event_place(xml& renames, const char* place_path, xml& family) {
  if (!place_path) return err::fail(err::bad_parameter);
  const std::string key = settlement_key(key_parts(family, 0, place_path));
  if (key.empty()) return 0;
  KeepLastError keep;  // a list without a match is no failure
  CursorGuard r(renames);
  if (model::open_if_present(r, 0, renames, "data")) {
    keep.dismiss();
    return 1;
  }
  if (!r.is_open() || renames.select(r.handle(), "data/cities/city")) return 0;
  do {
    const char* old_key = text_at(renames, r.handle(), "data/cities/city/origplace");
    if (!old_key || key != old_key) continue;
    PlaceValue where, renamed;
    place::read_value(family, 0, place_path, &where);
    place::read_value(renames, r.handle(), "data/cities/city/place", &renamed);
    for (int part : {PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry})
      where.set_part(part, renamed.part_or_empty(part));
    if (place::write_value(family, 0, place_path, where)) {
      keep.dismiss();
      return 1;
    }
    return 0;
  } while (!renames.next(r.handle(), "data/cities/city"));
  return 0;
}

namespace {

// The rebuild of the settlements, step by step in the order run() takes
// them. A step returns 1 at a write that failed; the section is then sound
// but partly counted.
class IndexRebuild {
 public:
  explicit IndexRebuild(family::Database& db) : db_(db), family_(db.doc), cities_guard_(db.doc) {}
  int run();

 private:
  int open_section();
  int remove_plain_settlements();
  int read_keys();
  int count_event_places();
  int write_tallies();
  int remove_unused_settlements();
  // Counts one event (its place and its persons) for its settlement, which
  // is made when there is none.
  void count_event(XmlCursorHandle events, std::vector<int>& plinks);

  family::Database& db_;
  xml& family_;
  CursorGuard cities_guard_;
  XmlCursorHandle cities_ = xml::kNoCursor;
  // Per settlement, the existing ones first in document order.
  std::vector<Tally> tallies_;
  std::unordered_map<std::string, size_t> keys_;  // settlement key -> tally
  size_t existing_ = 0;
  int largest_id_ = 0;
  bool counter_checked_ = false;
};

int IndexRebuild::run() {
  const xml::Cursor* root = family_.cursor_state(0);
  if (!root || !root->root) return 0;
  KeepLastError keep;  // lookups and list ends are no failure
  using Step = int (IndexRebuild::*)();
  static constexpr Step kSteps[] = {&IndexRebuild::open_section,  &IndexRebuild::remove_plain_settlements,
                                    &IndexRebuild::read_keys,     &IndexRebuild::count_event_places,
                                    &IndexRebuild::write_tallies, &IndexRebuild::remove_unused_settlements};
  for (Step step : kSteps) {
    if ((this->*step)()) {
      keep.dismiss();
      return 1;
    }
  }
  family::announce(db_, family::ChangeKind::Settlements);
  return 0;
}

int IndexRebuild::open_section() {
  if (!family_.exists(0, "Family/cities") && family_.append(0, "Family/cities")) return 1;
  if (cities_guard_.open(0, "Family/cities")) return 1;
  cities_ = cities_guard_.handle();
  return 0;
}

// Plain settlements go; the events name them again when they still can.
// One whose window is open stays, so that the window keeps its record.
int IndexRebuild::remove_plain_settlements() {
  if (family_.select(cities_, "cities/city")) return 0;
  bool more = true;
  while (more) {
    const int names = count_or_zero(family_, cities_, "cities/city/names/name");
    const bool plain = names == 1 && !has_text(family_, cities_, "cities/city/names/name/note") &&
                       !family_.exists(cities_, "cities/city/latitude") &&
                       !family_.exists(cities_, "cities/city/longitude") &&
                       !family_.exists(cities_, "cities/city/memo");
    if (plain && !window_open(read_id(text_at(family_, cities_, "cities/city/id")))) {
      more = remove_and_next(family_, cities_, "cities/city");
    } else {
      more = !family_.next(cities_, "cities/city");
    }
  }
  return 0;
}

// The key table over the remaining settlements, in document order; their
// old counts go.
int IndexRebuild::read_keys() {
  if (!family_.select(cities_, "cities/city")) {
    do {
      Tally t;
      t.id = read_id(text_at(family_, cities_, "cities/city/id"));
      if (t.id > largest_id_) largest_id_ = t.id;
      const size_t index = tallies_.size();
      if (!family_.select(cities_, "cities/city/names/name")) {
        do {
          const PlaceValue name = key_parts(family_, cities_, "cities/city/names/name");
          if (!name.is_part_empty(PlaceValue::kCity)) keys_.emplace(settlement_key(name), index);
        } while (!family_.next(cities_, "cities/city/names/name"));
      }
      if (family_.remove(cities_, "cities/city/refno") || family_.remove(cities_, "cities/city/refs")) return 1;
      tallies_.push_back(std::move(t));
    } while (!family_.next(cities_, "cities/city"));
  }
  existing_ = tallies_.size();
  return 0;
}

// Every event place with a city counts for its settlement.
int IndexRebuild::count_event_places() {
  if (!family_.exists(0, "Family/events/event")) return 0;
  CursorGuard events_guard(family_);
  if (events_guard.open(0, "Family/events")) return 1;
  const XmlCursorHandle events = events_guard.handle();
  if (family_.select(events, "events/event")) return 0;
  std::vector<int> plinks;
  do {
    count_event(events, plinks);
  } while (!family_.next(events, "events/event"));
  return 0;
}

void IndexRebuild::count_event(XmlCursorHandle events, std::vector<int>& plinks) {
  const PlaceValue where = key_parts(family_, events, "events/event/place");
  std::u16string town(where.part_or_empty(PlaceValue::kCity));
  std::erase(town, u'?');
  if (town.empty()) return;
  PlaceValue name;
  name.set_part(PlaceValue::kCity, town.c_str());
  name.set_part(PlaceValue::kRegion, where.part_or_empty(PlaceValue::kRegion));
  name.set_part(PlaceValue::kCountry, where.part_or_empty(PlaceValue::kCountry));

  plinks.clear();
  if (!family_.select(events, "events/event/plinks/plink")) {
    do {
      const int p = read_id(text_at(family_, events, "events/event/plinks/plink"));
      if (p > 0) plinks.push_back(p);
    } while (!family_.next(events, "events/event/plinks/plink"));
  }

  std::string key = settlement_key(name);
  auto found = keys_.find(key);
  if (found != keys_.end()) {
    tallies_[found->second].count(plinks);
    return;
  }
  // New settlements take inner ids like every other record, so no later
  // record can be given the same id; the counter is first raised above the
  // settlements it may not know of.
  if (!counter_checked_) {
    counter_checked_ = true;
    if (db_.peek_id() <= largest_id_ && largest_id_ < INT_MAX) db_.next_inner_id = largest_id_ + 1;
  }
  Tally t;
  t.id = db_.new_id();
  t.name = name;
  t.count(plinks);
  keys_.emplace(std::move(key), tallies_.size());
  tallies_.push_back(std::move(t));
}

// The counts of the existing settlements, then the new settlements.
int IndexRebuild::write_tallies() {
  if (existing_ > 0 && !family_.select(cities_, "cities/city")) {
    size_t index = 0;
    do {
      if (write_tally(family_, cities_, tallies_[index])) return 1;
    } while (++index < existing_ && !family_.next(cities_, "cities/city"));
  }
  for (size_t i = existing_; i < tallies_.size(); ++i) {
    const Tally& t = tallies_[i];
    if (family_.append(cities_, "cities/city") || family_.set_attr_int(cities_, "cities/city/id", t.id) ||
        family_.append(cities_, "cities/city/names/name") ||
        place::write_value(family_, cities_, "cities/city/names/name", t.name) || write_tally(family_, cities_, t)) {
      return 1;
    }
  }
  return 0;
}

// Settlements that nothing names and that hold nothing of their own go,
// unless a window shows them.
int IndexRebuild::remove_unused_settlements() {
  if (family_.select(cities_, "cities/city")) return 0;
  bool more = true;
  while (more) {
    const int refno = model::int_or_zero(family_, cities_, "cities/city/refno");
    const bool unused =
        refno <= 0 && nth_name(family_, cities_, 1).is_empty() && !family_.exists(cities_, "cities/city/latitude") &&
        !family_.exists(cities_, "cities/city/longitude") && !family_.exists(cities_, "cities/city/memo/item");
    if (unused && !window_open(read_id(text_at(family_, cities_, "cities/city/id")))) {
      more = remove_and_next(family_, cities_, "cities/city");
    } else {
      more = !family_.next(cities_, "cities/city");
    }
  }
  return 0;
}

}  // namespace

int rebuild_index(family::Database& db) { return IndexRebuild(db).run(); }

}  // namespace city
