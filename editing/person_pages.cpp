/*
 * Reads and writes dates, places, ordered lists and events in the person documents, for the pages
 * to build on. The order of a list is kept in each entry's @sort and not in its position, and an
 * entry taken out gets -1 there but stays where it is, so positions remain valid. The two list
 * stores share one course: find the hidden entries, set the shown ones to -1, write and number the
 * rows, then number the hidden ones after them. Events are copies in the person document which
 * other elements refer to by id, and writing one either changes the copy or makes a new event and
 * sets the reference. Functions that return int give 0 for success, apart from those that return a
 * count, a sort value or a position.
 */
#include "editing/person_pages.h"

#include <algorithm>
#include <memory>

#include "model/accessories.h"
#include "model/database.h"
#include "model/date_value.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace editing {

namespace {

DateValue to_value(const DateText& d) { return DateValue{d.date, d.note}; }

PlaceValue to_value(const PlaceText& p) {
  PlaceValue v;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) v.set_part(i, p.parts[i].c_str());
  return v;
}

int read_int(xml& doc, const std::string& path) { return model::read_number(model::read(doc, 0, path).c_str()); }

// The parent of a path: "couples/couple[2]/wedding" → "couples/couple[2]".
std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

int append_plink(xml& doc, const std::string& event, int id) {
  const std::string link = event + "/plinks/plink";
  return doc.append(0, link.c_str()) || doc.set_int(0, link.c_str(), id);
}

}  // namespace

bool PlaceText::empty() const {
  return std::all_of(parts.begin(), parts.end(), [](const std::u16string& s) { return s.empty(); });
}

DateText read_date(xml& doc, XmlCursorHandle cursor, const std::string& path) {
  DateValue v;
  // The result is not passed on, so the caller gets whatever the read left in the fresh value and
  // cannot tell a failure from a missing date.
  date::read_value(doc, cursor, path.c_str(), &v);
  return {v.date, v.note};
}

PlaceText read_place(xml& doc, XmlCursorHandle cursor, const std::string& path) {
  PlaceValue v;
  place::read_value(doc, cursor, path.c_str(), &v);
  PlaceText p;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) p.parts[i] = v.part_or_empty(i);
  return p;
}

int write_date(xml& doc, XmlCursorHandle cursor, const std::string& path, const DateText& value) {
  return date::write_value(doc, cursor, path.c_str(), to_value(value));
}

int write_place(xml& doc, XmlCursorHandle cursor, const std::string& path, const PlaceText& value) {
  // An empty place removes the whole element instead of leaving one with empty parts, and this
  // path always reports success.
  if (value.empty()) {
    KeepLastError keep;  // nothing there is as good as removed
    static_cast<void>(doc.remove(cursor, path.c_str()));
    return 0;
  }
  return place::write_value(doc, cursor, path.c_str(), to_value(value));
}

int write_date_marked(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                      const std::string& path, const DateText& value) {
  return date::write_value_mark_diff(doc, cursor, compare, compare_cursor, path.c_str(), to_value(value));
}

int write_place_marked(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                       const std::string& path, const PlaceText& value) {
  return place::write_value_mark_diff(doc, cursor, compare, compare_cursor, path.c_str(), to_value(value));
}

// Positions count from zero: "person/names/name" and 2 give "person/names/name[2]", the third
// entry.
std::string entry_path(const std::string& list, int k) { return xml::format_path("%s[%d]", list.c_str(), k); }

int entry_count(xml& doc, const std::string& list) { return model::count_or_zero(doc, 0, list.c_str()); }

int sort_of(xml& doc, const std::string& entry) { return read_int(doc, entry + "/sort"); }

// Returns positions, not sort values. Entries with sorts 1, -1, 0, 1 give the positions 2, 0, 3:
// the second is out of the list, and the stable sort keeps the two equal ones in document order.
std::vector<int> walk_rows(xml& doc, const std::string& list) {
  const int n = entry_count(doc, list);
  std::vector<std::pair<int, int>> kept;  // (sort, position)
  for (int k = 0; k < n; ++k) {
    const int sort = sort_of(doc, entry_path(list, k));
    if (sort >= 0) kept.emplace_back(sort, k);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> rows;
  rows.reserve(kept.size());
  for (const auto& [sort, k] : kept) rows.push_back(k);
  return rows;
}

// Entries with a negative sort are searched as well. A relation that was removed and is added
// again is thus found and used once more instead of being doubled.
int find_entry(xml& doc, const std::string& list, int id) {
  const int n = entry_count(doc, list);
  for (int k = 0; k < n; ++k) {
    if (read_int(doc, entry_path(list, k)) == id) return k;
  }
  return -1;
}

int find_event_copy(xml& doc, int event) {
  // An element without an event reads as 0. Stopping here keeps it from matching a copy whose id
  // would read as 0 too.
  if (event <= 0) return -1;
  const int n = entry_count(doc, "person/events/event");
  for (int k = 0; k < n; ++k) {
    if (read_int(doc, entry_path("person/events/event", k) + "/id") == event) return k;
  }
  return -1;
}

namespace {

// The entries at the positions the page did not show, in row order: they
// follow the rows, so that a store never drops what nobody saw.
std::vector<int> not_shown(xml& doc, const std::string& list, const std::vector<int>& shown_positions) {
  std::vector<int> hidden;
  for (int k : walk_rows(doc, list)) {
    if (std::find(shown_positions.begin(), shown_positions.end(), k) == shown_positions.end()) hidden.push_back(k);
  }
  return hidden;
}

// With first 3, the given positions get the sorts 3, 4 and so on, in the order they are passed.
int renumber(xml& doc, const std::string& list, const std::vector<int>& positions, int first) {
  for (int k : positions) {
    if (doc.set_attr_int(0, (entry_path(list, k) + "/sort").c_str(), first++)) return 1;
  }
  return 0;
}

// The mark goes on the container, "person/names" for "person/names/name", because the order
// belongs to the list and not to a single entry.
int mark_order_changed(xml& doc, const std::string& list) {
  const std::string container = parent_of(list);
  return doc.mark_different(0, container.c_str());
}

}  // namespace

int store_list(xml& working, xml& unchanged, const std::string& list, const std::vector<int>& shown,
               std::vector<int>& keys, const WriteEntry& write) {
  // The rows' own positions count as seen too, so none is numbered both as a row and as hidden.
  // The hidden ones must be found before anything is appended, or a new entry would be among them.
  std::vector<int> seen = shown;
  seen.insert(seen.end(), keys.begin(), keys.end());
  const std::vector<int> hidden = not_shown(working, list, seen);
  // All shown entries go out of the order first, and those that still have a row get a number back
  // below. With 0, 1, 2 shown and the keys 0, 2, entry 1 keeps -1 and is thereby removed.
  for (int k : shown) {
    if (k >= 0 && k < entry_count(working, list) &&
        working.set_attr_int(0, (entry_path(list, k) + "/sort").c_str(), -1)) {
      return 1;
    }
  }
  // Tells the three cases apart: a position below this count is in the unchanged list as well, one
  // at or above it was added to the working list since, and one outside the working list is a new
  // row.
  const int n = entry_count(unchanged, list);
  for (size_t i = 0; i < keys.size(); ++i) {
    int& k = keys[i];
    EntryWrite how = EntryWrite::kAdded;
    if (k < 0 || k >= entry_count(working, list)) {
      // The key is a reference, so the caller learns the position of its new entry. The count has
      // to be taken before the append.
      k = entry_count(working, list);
      if (working.append(0, list.c_str()) || working.mark_different(0, entry_path(list, k).c_str())) return 1;
      how = EntryWrite::kNew;
    } else if (k < n) {
      how = EntryWrite::kExisting;
      // With the keys 0, 2 the second row holds entry 2, which differs from its row number 1, so
      // the order counts as changed. Entries the unchanged list lacks do not cause this mark.
      if (k != static_cast<int>(i) && mark_order_changed(working, list)) return 1;
    }
    const std::string entry = entry_path(list, k);
    if (write(i, entry, how) || working.set_attr_int(0, (entry + "/sort").c_str(), static_cast<int>(i))) return 1;
  }
  return renumber(working, list, hidden, static_cast<int>(keys.size()));
}

int store_relations(xml& working, xml& unchanged, const std::string& list, const std::vector<int>& shown,
                    const std::vector<int>& ids, const WriteRelation& write) {
  std::vector<int> shown_positions, rows_positions;
  // Relations are matched by the id they hold, not by position. An id that is no longer in the
  // list gives -1, which the loop below skips.
  for (int id : shown) shown_positions.push_back(find_entry(working, list, id));
  rows_positions = shown_positions;
  for (int id : ids) rows_positions.push_back(find_entry(working, list, id));
  const std::vector<int> hidden = not_shown(working, list, rows_positions);
  for (int k : shown_positions) {
    if (k >= 0 && working.set_attr_int(0, (entry_path(list, k) + "/sort").c_str(), -1)) return 1;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const int u = find_entry(unchanged, list, ids[i]);
    // The entry may be found with sort -1 from the loop above, and it gets its number back below.
    // If an id comes twice, the second finds the entry of the first, so the list keeps one entry,
    // with the later row's number.
    int k = find_entry(working, list, ids[i]);
    if (k < 0) {
      k = entry_count(working, list);
      if (working.append(0, list.c_str()) || working.set_int(0, entry_path(list, k).c_str(), ids[i]) ||
          working.mark_different(0, entry_path(list, k).c_str())) {
        return 1;
      }
    }
    // The row number is compared with the position in the unchanged list, since the working
    // position may be that of an entry appended meanwhile.
    if (u >= 0 && u != static_cast<int>(i) && mark_order_changed(working, list)) return 1;
    const std::string entry = entry_path(list, k);
    // The writer gets the entry's path in the unchanged document, or an empty string for a
    // relation that is new there. That is how it chooses between marked and plain writing.
    if (write(i, entry, u >= 0 ? entry_path(list, u) : std::string()) ||
        working.set_attr_int(0, (entry + "/sort").c_str(), static_cast<int>(i))) {
      return 1;
    }
  }
  return renumber(working, list, hidden, static_cast<int>(ids.size()));
}

namespace {

// The active biological parents of the working person: those a birth links.
std::vector<int> biological_parents(xml& working) {
  std::vector<int> parents;
  for (const char* list : {"person/fathers/father", "person/mothers/mother"}) {
    for (int k : walk_rows(working, list)) {
      const std::string entry = entry_path(list, k);
      const std::string type = model::read(working, 0, entry + "/type");
      const int id = read_int(working, entry);
      // A relation without a type counts as biological, so only one with another type stated is
      // left out.
      if (id > 0 && (type.empty() || type == schema::kBiological)) parents.push_back(id);
    }
  }
  return parents;
}

int new_quick_event(family::Database& db, xml& working, const QuickEvent& q, const DateText& date,
                    const PlaceText& place) {
  xml& r = *q.reference_doc;
  const int id = db.new_id();
  // The reference is set in its own document, which for couple events is not the person's. It
  // receives the id the event gets below, and this is how later reads find the event.
  if (r.set_int(0, q.reference.c_str(), id) || r.mark_different(0, q.reference.c_str())) return 1;
  const std::string tag = q.tag;
  const bool couple_event = tag == "MARR" || tag == "DIV" || tag == "COHB";
  const int k = entry_count(working, "person/events/event");
  const std::string e = entry_path("person/events/event", k);
  if (working.append(0, "person/events/event") || working.mark_different(0, e.c_str()) ||
      working.set_attr_int(0, (e + "/id").c_str(), id) || working.set_attr(0, (e + "/type").c_str(), q.tag) ||
      working.set_attr_int(0, (e + (couple_event ? "/cid" : "/pid")).c_str(), q.owner)) {
    return 1;
  }
  const int person = read_int(working, "person/id");
  // The names the event concerns, as the opening derives them: every page
  // that lists the event (a parent's sheet too) names them beside it.
  const auto name_of = [&](int who) {
    // The edited person's name comes from the working document, as it may be newer than the stored
    // one. Other people are looked up in the database.
    if (who == person) return strutil::utf8_to_wide(model::read(working, 0, "person/names/name[0]"));
    return strutil::utf8_to_wide(
        model::read(db.doc, 0, xml::format_path("Family/persons/person[id=%d]/names/name[0]", who)));
  };
  std::u16string names;
  if (couple_event) {
    // The reference "couples/couple[2]/wedding" leads back to its couple record, where both
    // partners are read. An unknown partner gets no link and no side attribute, and his name stays
    // empty.
    const std::string couple = parent_of(q.reference);
    std::u16string partners[2];
    for (int i = 0; i < 2; ++i) {
      const std::string side = i == 0 ? "p1" : "p2";
      const int partner = read_int(r, couple + "/" + side);
      if (partner <= 0) continue;
      if (append_plink(working, e, partner) || working.set_attr_int(0, (e + "/" + side).c_str(), partner)) return 1;
      partners[i] = name_of(partner);
    }
    names = event::join_names(partners[0].c_str(), partners[1].c_str());
  } else {
    // Events outside a couple concern the person himself. A birth is also linked to the parents,
    // which makes it an event of theirs as well.
    if (append_plink(working, e, person)) return 1;
    if (tag == "BIRT") {
      for (int parent : biological_parents(working)) {
        if (append_plink(working, e, parent)) return 1;
      }
    }
    names = name_of(q.owner);
  }
  if (!names.empty() && working.set_attr_w(0, (e + "/arg").c_str(), names.c_str())) return 1;
  // The event is new and marked as a whole, so date and place need no markers of their own and an
  // empty one is simply not written.
  return (!date.empty() && write_date(working, 0, e + "/date", date)) ||
         (!place.empty() && write_place(working, 0, e + "/place", place));
}

}  // namespace

bool link_pasted_event(family::Database& db, xml& working, xml& unchanged, int event, bool* failed) {
  *failed = false;
  const std::string stored = xml::format_path("Family/events/event[id=%d]", event);
  if (event <= 0 || !db.doc.exists(0, stored.c_str())) return false;
  // The copy goes into the unchanged document too. The event then counts as already there, and
  // only the person's link added below shows up as a change.
  for (xml* doc : {&unchanged, &working}) {
    if (find_event_copy(*doc, event) >= 0) continue;
    const std::string copy = entry_path("person/events/event", entry_count(*doc, "person/events/event"));
    if (doc->append(0, "person/events/event") || doc->copy(0, copy.c_str(), db.doc, 0, stored.c_str())) {
      *failed = true;
      return false;
    }
  }
  const std::string e = entry_path("person/events/event", find_event_copy(working, event));
  const int person = read_int(working, "person/id");
  // False means that no link was added, for an unknown event, one already linked, or an error
  // alike; *failed is true only for the last.
  if (find_entry(working, e + "/plinks/plink", person) >= 0) return false;
  const std::string link = entry_path(e + "/plinks/plink", entry_count(working, e + "/plinks/plink"));
  if (append_plink(working, e, person) || working.mark_different(0, link.c_str())) {
    *failed = true;
    return false;
  }
  return true;
}

int write_quick_event(family::Database& db, xml& working, xml& unchanged, const QuickEvent& q, const DateText& date,
                      const PlaceText& place) {
  if (!q.reference_doc || q.reference.empty()) return err::fail(err::bad_parameter);
  const int id = read_int(*q.reference_doc, q.reference);
  const int copy = find_event_copy(working, id);
  // Stands before the creation, so an empty row makes no event. If just one of the two is empty,
  // the code goes on and the empty one is written too.
  if (date.empty() && place.empty()) return 0;  // clearing an event is the Events page's work
  if (copy < 0) return new_quick_event(db, working, q, date, place);
  const std::string e = entry_path("person/events/event", copy);
  const int original = find_event_copy(unchanged, id);
  if (original < 0) {
    // Made since the last commit: it is new as a whole.
    return working.mark_different(0, e.c_str()) || write_date(working, 0, e + "/date", date) ||
           write_place(working, 0, e + "/place", place);
  }
  // The event can have different positions in the two documents. A cursor on each copy lets
  // "event/date" and "event/place" serve for both.
  ScopedCursor w(working), u(unchanged);
  if (w.open(0, e) || u.open(0, entry_path("person/events/event", original))) return 1;
  return write_date_marked(working, w.handle(), unchanged, u.handle(), "event/date", date) ||
         write_place_marked(working, w.handle(), unchanged, u.handle(), "event/place", place);
}

}  // namespace editing

namespace editing {

// Missing parents are made from the top down: for "a/b/c" the call for "a/b" first sees to "a".
// Parents are added only if absent, but the last element is appended on every call, and a path
// without a slash ends the recursion.
int append_list_entry(xml& doc, const std::string& list) {
  const size_t slash = list.rfind('/');
  if (slash != std::string::npos) {
    const std::string parent = list.substr(0, slash);
    if (!doc.exists(0, parent.c_str()) && append_list_entry(doc, parent)) return 1;
  }
  return doc.append(0, list.c_str());
}

bool root_is(xml& doc, const char* name) {
  char root[64] = {};
  KeepLastError keep;
  // The cursor is checked before the root is read. A document that is not open and a root that
  // cannot be read both give false, so the answer does not tell them from another name.
  return doc.is_cursor_open(0) && doc.get_root_name(0, root, sizeof root) == 0 && std::string(root) == name;
}

}  // namespace editing
