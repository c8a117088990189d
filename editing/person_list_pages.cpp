#include "editing/person_list_pages.h"

#include <algorithm>
#include <utility>

#include "model/database.h"
#include "editing/page_text.h"
#include "model/doc_read.h"
#include "model/lookup.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace editing {

namespace {

using model::read;
using namespace page;

constexpr const char* kEvents = "person/events/event";

struct ListShape {
  const char* list;
  const char* tag;    // event lists
  const char* field;  // the type's field element; null for none
  bool skip_empty;    // rows with every shown field empty are not shown
};

ListShape shape_of(PersonList l) {
  switch (l) {
    case PersonList::kSchools:
      return {"person/schools/school", "EDUC", "qualification", true};
    case PersonList::kOccupations:
      return {"person/occupations/occupation", "OCCU", "occupation", true};
    case PersonList::kResidences:
      return {"person/residences/residence", "RESI", nullptr, false};
    case PersonList::kAttributes:
      return {"person/attrs/attr", nullptr, nullptr, false};
    case PersonList::kPhysical:
      return {"person/physds/physd", nullptr, nullptr, false};
    case PersonList::kIllnesses:
      return {"person/illnesses/illness", "ILLN", "illness", true};
  }
  return {"", nullptr, nullptr, false};
}

// The row's fields of the list as (element under the event, value).
std::vector<std::pair<const char*, std::u16string>> text_fields(PersonList l, const EventListRow& r) {
  switch (l) {
    case PersonList::kSchools:
      return {{"qualification", cut(r.field, 400)}, {"note", cut(r.note, 8192)}};
    case PersonList::kOccupations:
      return {{"occupation", cut(r.field, 400)}, {"note", cut(r.note, 8192)}};
    case PersonList::kResidences:
      return {{"note", cut(r.note, 8192)}};
    case PersonList::kIllnesses:
      return {{"illness", cut(r.field, 400)}, {"agnc", cut(r.hospital, 128)}};
    default:
      return {};
  }
}

// An event copy for a list entry: type, owner, the names it concerns and
// the owner's link, marked as new. 0 or 1.
int new_event_copy(PersonEditSession& s, int id, const char* tag) {
  xml& w = s.working();
  const std::string e = entry_path(kEvents, entry_count(w, kEvents));
  const std::string link = e + "/plinks/plink";
  const std::string name = read(w, 0, "person/names/name[0]");
  return append_list_entry(w, kEvents) || w.mark_different(0, e.c_str()) ||
         w.set_attr_int(0, (e + "/id").c_str(), id) || w.set_attr(0, (e + "/type").c_str(), tag) ||
         w.set_attr_int(0, (e + "/pid").c_str(), s.person_id()) ||
         (!name.empty() && w.set_attr(0, (e + "/arg").c_str(), name.c_str())) || append_list_entry(w, link) ||
         w.set_int(0, link.c_str(), s.person_id());
}

int write_plain(PersonList l, xml& w, const std::string& e, const EventListRow& r) {
  if (write_date(w, 0, e + "/date", r.date) || write_place(w, 0, e + "/place", r.place)) return 1;
  for (const auto& [element, value] : text_fields(l, r)) {
    if (set_or_remove_w(w, e + "/" + element, value)) return 1;
  }
  return 0;
}

}  // namespace

std::vector<int> attribute_choices(PersonList list) {
  if (list == PersonList::kAttributes) {
    return {txt::kEventTypeNationality, txt::kEventTypeReligiousAffiliation, txt::kPostalAddress, txt::kPhoneNumber,
            txt::kEmailAddress,         txt::kEventTypeSocialSecurityNumber, txt::kEventTypePossessions};
  }
  if (list == PersonList::kPhysical) return {txt::kHeight, txt::kWeight, txt::kEyeColor, txt::kHairColor, txt::kBloodGroup};
  return {};
}

void PersonListModel::refill(PersonEditSession& s) {
  xml& w = s.working();
  const ListShape shape = shape_of(list_);
  events.clear();
  attributes.clear();
  shown_.clear();
  field_used = note_used = false;
  for (int k : walk_rows(w, shape.list)) {
    const std::string entry = entry_path(shape.list, k);
    if (!is_event_list()) {
      AttributeRow row;
      row.key = k;
      const std::string type = read(w, 0, entry + "/type");
      if (!type.empty()) row.label = uitext::get_text(lookup::event_tag_text_id(type.c_str()));
      if (row.label.empty()) row.label = wide(read(w, 0, entry + "/title"));
      row.description = cut(wide(read(w, 0, entry)), 400);
      attributes.push_back(std::move(row));
      shown_.push_back(k);
      continue;
    }
    EventListRow row;
    row.key = k;
    row.event = read_int(w, entry);
    const int copy = find_event_copy(w, row.event);
    if (copy >= 0) {
      const std::string e = entry_path(kEvents, copy);
      row.date = read_date(w, 0, e + "/date");
      row.place = read_place(w, 0, e + "/place");
      if (shape.field) row.field = cut(wide(read(w, 0, e + "/" + shape.field)), 400);
      if (list_ == PersonList::kIllnesses) {
        row.hospital = cut(wide(read(w, 0, e + "/agnc")), 128);
      } else {
        row.note = cut(wide(read(w, 0, e + "/note")), 8192);
      }
    }
    if (shape.skip_empty && row.empty()) continue;
    field_used |= !row.field.empty() || !row.hospital.empty();
    note_used |= !row.note.empty();
    events.push_back(std::move(row));
    shown_.push_back(k);
  }
}

int PersonListModel::write_event_row(PersonEditSession& s, const EventListRow& row, const std::string& entry,
                                     EntryWrite how, int* event_out) {
  xml& w = s.working();
  xml& u = s.unchanged();
  const char* tag = shape_of(list_).tag;
  if (how == EntryWrite::kNew) {
    const int id = s.db().new_id();
    *event_out = id;
    if (w.set_int(0, entry.c_str(), id) || new_event_copy(s, id, tag)) return 1;
    return write_plain(list_, w, entry_path(kEvents, find_event_copy(w, id)), row);
  }
  const int id = read_int(w, entry);
  *event_out = id;
  const int copy = find_event_copy(w, id);
  if (copy < 0) {
    // The entry names an event the working copy does not hold: an empty row
    // leaves it as it is, a row with content gets a copy to write into.
    if (row.empty()) return 0;
    if (id <= 0 || new_event_copy(s, id, tag)) return 1;
    return write_plain(list_, w, entry_path(kEvents, find_event_copy(w, id)), row);
  }
  const std::string e = entry_path(kEvents, copy);
  const int original = find_event_copy(u, id);
  if (how == EntryWrite::kAdded || original < 0) return write_plain(list_, w, e, row);
  ScopedCursor cw(w), cu(u);
  if (cw.open(0, e) || cu.open(0, entry_path(kEvents, original))) return 1;
  if (write_date_marked(w, cw.handle(), u, cu.handle(), "event/date", row.date) ||
      write_place_marked(w, cw.handle(), u, cu.handle(), "event/place", row.place)) {
    return 1;
  }
  for (const auto& [element, value] : text_fields(list_, row)) {
    if (w.set_text_w_mark_diff(cw.handle(), (std::string("event/") + element).c_str(), u, cu.handle(), value.c_str()))
      return 1;
  }
  return 0;
}

int PersonListModel::store(PersonEditSession& s) {
  xml& w = s.working();
  xml& u = s.unchanged();
  const ListShape shape = shape_of(list_);
  // An event row that shows an entry is kept even when emptied (its event
  // holds more than the row shows); only one the user added and left empty
  // goes without a trace. An attribute is all its row shows: emptied, it
  // is no attribute, and its entry goes.
  std::erase_if(events, [](const EventListRow& r) { return r.key < 0 && r.empty(); });
  std::erase_if(attributes, [](const AttributeRow& r) { return r.empty(); });
  if (rows() == 0 && shown_.empty()) return 0;
  std::vector<int> keys;
  if (is_event_list()) {
    for (const EventListRow& r : events) keys.push_back(r.key);
  } else {
    for (const AttributeRow& r : attributes) keys.push_back(r.key);
  }
  const std::string parent = shape.list;
  const std::string container = parent.substr(0, parent.rfind('/'));
  if (!keys.empty() && !w.exists(0, container.c_str()) && append_list_entry(w, container)) return 1;
  if (!w.exists(0, container.c_str())) return 0;
  const int stored = store_list(w, u, shape.list, shown_, keys, [&](size_t i, const std::string& entry, EntryWrite how) {
    if (is_event_list()) return write_event_row(s, events[i], entry, how, &events[i].event);
    const AttributeRow& r = attributes[i];
    const char* tag = lookup::event_tag_from_label(r.label.c_str());
    const std::u16string description = cut(r.description, 400);
    if (how == EntryWrite::kExisting) {
      if (tag) {
        if (w.set_attr_mark_diff(0, (entry + "/type").c_str(), u, 0, tag)) return 1;
        remove_quietly(w, entry + "/title");
      } else {
        if (w.set_attr_w_mark_diff(0, (entry + "/title").c_str(), u, 0, cut(r.label, 40).c_str())) return 1;
        remove_quietly(w, entry + "/type");
      }
      return w.set_text_w_mark_diff(0, entry.c_str(), u, 0, description.c_str());
    }
    if (tag) {
      if (w.set_attr(0, (entry + "/type").c_str(), tag)) return 1;
      remove_quietly(w, entry + "/title");
    } else {
      if (w.set_attr_w(0, (entry + "/title").c_str(), cut(r.label, 40).c_str())) return 1;
      remove_quietly(w, entry + "/type");
    }
    return w.set_text_w(0, entry.c_str(), description.c_str());
  });
  if (stored) return 1;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (is_event_list()) {
      events[i].key = keys[i];
    } else {
      attributes[i].key = keys[i];
    }
  }
  shown_ = keys;
  return 0;
}

int PersonListModel::add_row() {
  if (is_event_list()) {
    events.emplace_back();
  } else {
    attributes.emplace_back();
  }
  return rows() - 1;
}

bool PersonListModel::remove_row(int row) {
  if (row < 0 || row >= rows()) return false;
  if (is_event_list()) {
    events.erase(events.begin() + row);
  } else {
    attributes.erase(attributes.begin() + row);
  }
  return true;
}

bool PersonListModel::move_row(int row, bool up) {
  const int to = up ? row - 1 : row + 1;
  if (row < 0 || row >= rows() || to < 0 || to >= rows()) return false;
  if (is_event_list()) {
    std::swap(events[row], events[to]);
  } else {
    std::swap(attributes[row], attributes[to]);
  }
  return true;
}

int PersonListModel::event_of(int row) const {
  if (!is_event_list() || row < 0 || row >= rows()) return 0;
  return events[row].event;
}

int TwoListPage::store_page() { return grids_[0].store(s_) || grids_[1].store(s_); }

void TwoListPage::refill_page() {
  grids_[0].refill(s_);
  grids_[1].refill(s_);
}

bool TwoListPage::remove_row(int grid, int row) {
  if (!grids_[grid].remove_row(row)) return false;
  s_.request_apply();
  return true;
}

}  // namespace editing
