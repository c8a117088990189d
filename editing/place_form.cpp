/*
 * Turns a PlaceValue into editable fields and back, and links the typed city to the settlements
 * stored under Family/cities. The constructor reads the settlement list once, load fills the
 * fields and remembers what was opened, and choose and leave_city keep selected in step with the
 * city text. store runs leave_city itself before it writes, so the last typed city is matched even
 * when the focus never left it. selected then decides whether a new settlement is appended, which
 * makes it the state the other steps have to keep right.
 */
#include "editing/place_form.h"

#include <algorithm>

#include "editing/form_text.h"
#include "model/changes.h"
#include "model/database.h"

namespace editing {

namespace {

std::u16string cut(const std::u16string& s, size_t n) { return s.substr(0, n); }

std::u16string part(const PlaceValue& v, int index) { return v.part_or_empty(index); }

// Gives 0, 1 or 2; settlement_list uses it to rank settlements of the same name.
int filled(const SettlementChoice& c) { return int(!c.region.empty()) + int(!c.country.empty()); }

}  // namespace

PlaceForm::Mode PlaceForm::mode_for(int kind) {
  if (kind == place::kResidence || kind == place::kAddress) return kAddressMode;
  if (kind == place::kSettlement || kind == place::kSettlementKey) return kSettlementMode;
  return kPlaceNameMode;
}

std::vector<SettlementChoice> PlaceForm::settlement_list(xml& doc) {
  std::vector<SettlementChoice> all;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, "Family/cities")) return all;
  if (!doc.select(c, "cities/city")) {
    do {
      int id = 0;
      // A settlement without a readable id stays in the list with id 0.
      if (doc.get_attr_int(c, "cities/city/id", &id)) id = 0;
      PlaceValue name;
      place::read_value(doc, c, "cities/city/names/name", &name);
      if (!name.is_part_empty(PlaceValue::kCity))
        all.push_back({id, part(name, PlaceValue::kCity), part(name, PlaceValue::kRegion),
                       part(name, PlaceValue::kCountry)});
    } while (!doc.next(c, "cities/city"));
  }
  (void)doc.release_cursor(c);

  // Ignoring case, equal names next to each other in document order; the
  // folded names are made once, not in every comparison.
  std::vector<std::pair<std::u16string, size_t>> order;
  for (size_t i = 0; i < all.size(); ++i) order.emplace_back(fold_case(all[i].name), i);
  // The exact name breaks ties between equal folded names, so byte-equal names end up side by
  // side, which the grouping below relies on. The stable sort leaves those in document order.
  std::stable_sort(order.begin(), order.end(), [&all](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : all[a.second].name < all[b.second].name;
  });
  std::vector<SettlementChoice> sorted;
  sorted.reserve(all.size());
  // The comparison above reads the names in all, so they may be moved out only after the sort is
  // done.
  for (const auto& [folded, index] : order) sorted.push_back(std::move(all[index]));
  all = std::move(sorted);
  std::vector<SettlementChoice> kept;
  for (size_t i = 0; i < all.size();) {
    size_t best = i, j = i + 1;
    // Only a strictly greater count replaces best, so the earliest in the document wins a tie:
    // three equal names with counts 1, 2 and 2 keep the second. Names that differ only in case are
    // separate groups and both stay.
    for (; j < all.size() && all[j].name == all[i].name; ++j)
      if (filled(all[j]) > filled(all[best])) best = j;
    kept.push_back(all[best]);
    i = j;
  }
  return kept;
}

PlaceForm::PlaceForm(family::Database& db, int kind, bool creates_settlements)
    : db_(db), kind_(kind), mode_(mode_for(kind)), creates_settlements_(creates_settlements) {
  // With a closed database the list stays empty, so no name is ever matched.
  if (db.is_open()) list_ = settlement_list(db.doc);
}

// Cuts each part but the note to its field limit. first keeps its old text in settlement mode, and
// postal_code does so outside address mode.
void PlaceForm::load(const PlaceValue& value) {
  city = cut(part(value, PlaceValue::kCity), kCityChars);
  if (mode_ == kPlaceNameMode) first = cut(part(value, PlaceValue::kPlaceName), kFirstChars);
  if (mode_ == kAddressMode) {
    first = cut(part(value, PlaceValue::kStreet), kFirstChars);
    postal_code = cut(part(value, PlaceValue::kPostalCode), kPostalCodeChars);
  }
  region = cut(part(value, PlaceValue::kRegion), kRegionChars);
  country = cut(part(value, PlaceValue::kCountry), kCountryChars);
  // The note is kept whole here; store hands both the edited and the loaded text to kept_note
  // along with the limit.
  note = loaded_note_ = part(value, PlaceValue::kNote);
  opening_region_ = region;
  opening_country_ = country;
  // No settlement is matched yet, even if the city is a known one; leave_city does that.
  selected = -1;
}

// The first match in list order wins when several settlements differ only in case. The search is
// linear, so it also finds a settlement that store put at the end out of order.
int PlaceForm::find_by_name(const std::u16string& name) const {
  const std::u16string key = fold_case(name);
  for (size_t i = 0; i < list_.size(); ++i)
    if (fold_case(list_[i].name) == key) return int(i);
  return -1;
}

// Takes region and country as they are, so an empty one clears the field, unlike in leave_city.
void PlaceForm::choose(int index) {
  if (index < 0 || index >= int(list_.size())) return;
  selected = index;
  city = list_[index].name;
  region = list_[index].region;
  country = list_[index].country;
}

void PlaceForm::leave_city() {
  // A selection that no longer names the typed text is stale.
  if (selected >= 0 && fold_case(list_[selected].name) != fold_case(city)) selected = -1;
  // selected is settled before the early return below, because store reads it to tell a known city
  // from a new one.
  if (selected < 0) selected = find_by_name(city);
  if (selected < 0) return;
  const bool was_empty = region.empty() && country.empty() && opening_region_.empty() && opening_country_.empty();
  // An unchanged city leaves region and country alone, so passing through the field does not undo
  // edits there. The exception is when both are empty now and were empty at load: then there is
  // nothing to lose and the settlement's values are taken.
  if (city == city_at_focus_ && !was_empty) return;
  const SettlementChoice& s = list_[selected];
  if (fold_case(s.name) != fold_case(city)) return;
  city = s.name;
  // An empty part of the settlement does not erase the field. With "bergen" typed and a stored
  // "Bergen" that has only a country, the city becomes "Bergen", the country is taken over and the
  // region stays.
  if (!s.region.empty()) region = s.region;
  if (!s.country.empty()) country = s.country;
}

void PlaceForm::clear() {
  selected = -1;
  first.clear();
  city.clear();
  region.clear();
  postal_code.clear();
  country.clear();
  note.clear();
}

int PlaceForm::store(PlaceValue* value) {
  leave_city();
  // Starting from the caller's value keeps the parts this mode does not show; a street, for
  // instance, survives a store in place-name mode.
  PlaceValue v = *value;
  const std::u16string f = cut(first, kFirstChars);
  if (mode_ == kAddressMode) {
    v.set_part(PlaceValue::kStreet, f.c_str());
    v.set_part(PlaceValue::kPostalCode, cut(postal_code, kPostalCodeChars).c_str());
  } else if (mode_ == kPlaceNameMode) {
    v.set_part(PlaceValue::kPlaceName, f.c_str());
  }
  const std::pair<int, std::u16string> shown[] = {{PlaceValue::kCity, cut(city, kCityChars)},
                                                  {PlaceValue::kRegion, cut(region, kRegionChars)},
                                                  {PlaceValue::kCountry, cut(country, kCountryChars)},
                                                  {PlaceValue::kNote, kept_note(note, loaded_note_, kNoteChars)}};
  for (const auto& [index, text] : shown) v.set_part(index, text.c_str());
  *value = v;

  // selected is -1 here only when leave_city found no settlement of that name, so a known city is
  // never appended again.
  if (city.empty() || selected >= 0 || !creates_settlements_ || !db_.is_open()) return 0;
  xml& doc = db_.doc;
  const int id = db_.new_id();
  // The chain stops at the first failure. The container has to exist first, and the id and name
  // are written right after the append because their paths carry no index to say which city is
  // meant.
  if ((!doc.exists(0, "Family/cities") && doc.append(0, "Family/cities")) || doc.append(0, "Family/cities/city") ||
      doc.set_attr_int(0, "Family/cities/city/id", id) ||
      place::write_value(doc, 0, "Family/cities/city/names/name", v))
    return 1;
  // Added at the end so that indices already handed out stay valid. Selecting it lets a second
  // store with the same city find it instead of appending another.
  list_.push_back({id, part(v, PlaceValue::kCity), part(v, PlaceValue::kRegion), part(v, PlaceValue::kCountry)});
  selected = int(list_.size()) - 1;
  // Reached only when id and name are both in the document, so listeners do not hear of a
  // settlement that failed.
  family::announce(db_, family::ChangeKind::Settlements);
  return 0;
}

}  // namespace editing
