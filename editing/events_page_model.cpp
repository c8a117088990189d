/*
 * Keeps a person's events as display rows and carries out edits, removals, pastes and clipboard
 * copies on them. The rows are derived data, read from the working person and matched to its
 * entries by event id. A refill settles the file ledger, reads the events that are not struck out
 * and puts them in chronological order. Edits, pastes and removals change the working documents
 * first or alongside the rows and then ask the session to apply the result. Row numbers and entry
 * positions can both shift, so events are looked up again by id after a step that may move them.
 */
#include "editing/events_page_model.h"

#include <algorithm>

#include "editing/file_ledger.h"
#include "model/chronology.h"
#include "model/clipboard_payload.h"
#include "model/database.h"
#include "editing/page_text.h"
#include "model/doc_read.h"
#include "model/host.h"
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

// The person's list of events of the type; null for other types.
const char* list_of(const std::string& type) {
  if (type == "EDUC") return "person/schools/school";
  if (type == "OCCU") return "person/occupations/occupation";
  if (type == "RESI") return "person/residences/residence";
  if (type == "ILLN") return "person/illnesses/illness";
  return nullptr;
}

}  // namespace

EventRow EventsPageModel::fill_row(int copy) {
  xml& w = s_.working();
  const std::string e = entry_path(kEvents, copy);
  EventRow row;
  row.id = read_int(w, e + "/id");
  const int pid = read_int(w, e + "/pid");
  const std::string cid = read(w, 0, e + "/cid");
  const std::string type = read(w, 0, e + "/type");
  // The text id steers the rest of the row: it gives the label and picks which element fills the
  // detail. Types without a case below leave the detail empty.
  row.type_text = lookup::event_tag_text_id(type.c_str());
  if (row.type_text > 0) row.event = cut(uitext::get_text(row.type_text), 120);
  if (row.event.empty()) row.event = cut(wide(read(w, 0, e + "/title")), 120);
  if (row.event.empty()) row.event = cut(wide(read(w, 0, e + "/note")), 120);
  row.arg = cut(wide(read(w, 0, e + "/arg")), 120);
  row.date = read_date(w, 0, e + "/date");
  switch (row.type_text) {
    case txt::kEventTypeDeath:
      row.detail = cut(wide(read(w, 0, e + "/cause")), 256);
      break;
    case txt::kEventTypeIllness:
      row.detail = cut(wide(read(w, 0, e + "/illness")), 400);
      break;
    case txt::kEventTypeOccupation:
      row.detail = cut(wide(read(w, 0, e + "/occupation")), 400);
      break;
    case txt::kEventTypeResidence: {
      PlaceValue v;
      place::read_value(w, 0, (e + "/place").c_str(), &v);
      char16_t out[248];
      row.detail = place::format_value(v, txt::kPlaceOfEvent, out, 248);
      break;
    }
    default:
      break;
  }
  if (event::is_person_list_type(type.c_str())) {
    // Illness, occupation and residence events count as own only while the person's matching list
    // names them. list_of knows a list for EDUC too, but it is not consulted here, and a null list
    // counts as listed.
    const char* list = (type == "ILLN" || type == "OCCU" || type == "RESI") ? list_of(type) : nullptr;
    const bool listed = !list || find_entry(w, list, row.id) >= 0;
    if (listed) {
      // The event is his when pid names him or cid names one of his couples. The test for an empty
      // cid keeps an absent one from being looked up as a number.
      row.own = pid == s_.person_id() ||
                (!cid.empty() && find_entry(w, "person/couples/couple", model::read_number(cid.c_str())) >= 0);
    }
  }
  row.stories = static_cast<int>(walk_rows(w, e + "/docs/doc").size());
  row.sources = static_cast<int>(walk_rows(w, e + "/sources/source").size());
  return row;
}

void EventsPageModel::refill_page() {
  // Settling comes first because a refill may follow a change of the database. A failed release
  // does not stop the refill.
  static_cast<void>(ledger_.settle());
  xml& w = s_.working();
  rows.clear();
  for (int k = 0, n = entry_count(w, kEvents); k < n; ++k) {
    // A negative sort marks an entry as struck out though it is still in the document, so row
    // numbers and entry positions differ. With sorts 0, -1, 0 the page gets two rows, from
    // positions 0 and 2.
    if (sort_of(w, entry_path(kEvents, k)) < 0) continue;
    rows.push_back(fill_row(k));
  }
  apply_chronology();
}

// Gives each row the date key of its event in a freshly built chronology, then sorts the rows by
// it.
void EventsPageModel::apply_chronology() {
  xml& w = s_.working();
  ChronologyList list;
  ScopedCursor p(w), c(s_.working_couples()), e(w);
  // Missing couples are acceptable and leave their cursor unopened. A person that cannot be
  // opened, or couples that exist but cannot be, means no chronology is built.
  const bool open = !p.open(0, "person") && (s_.working_couples().exists(0, "couples") ? !c.open(0, "couples") : true);
  if (w.exists(0, "person/events")) static_cast<void>(e.open(0, "person/events"));
  KeepLastError keep;
  if (!open ||
      chronology::build(&list, w, p.handle(), s_.working_couples(), c.handle(), w, e.handle(), &s_.db().graph)) {
    // After a failure no partly built order may be used. With no entries each key stays INT_MAX,
    // and the stable sort leaves the rows in their present order.
    list.entries.clear();
  }
  for (EventRow& row : rows) {
    row.key = INT_MAX;
    // The first entry for an event decides its key, and events without one go last. Rows A, B, C
    // with keys INT_MAX, 20, 10 end up as C, B, A.
    for (const ChronologyEntry& entry : list.entries) {
      if (entry.event_id == row.id) {
        row.key = entry.date_key;
        break;
      }
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) { return a.key < b.key; });
}

int EventsPageModel::row_of(int id) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void EventsPageModel::update_event_row(int id, bool is_new, bool dropped) {
  int row = row_of(id);
  if (dropped) {
    if (row >= 0) rows.erase(rows.begin() + row);
    return;
  }
  const int copy = find_event_copy(s_.working(), id);
  // Without a copy in the working person there is nothing to read, so an existing row is left as
  // it was.
  if (copy < 0) return;
  if (row < 0) {
    // An event the page does not show gets a row only when the caller calls it new, so editing an
    // unlisted event from elsewhere adds nothing here.
    if (!is_new) return;
    rows.emplace_back();
    row = static_cast<int>(rows.size()) - 1;
  }
  rows[row] = fill_row(copy);
  // The edit may have changed the date, so the whole list is keyed and sorted again. Row numbers a
  // caller held before are out of date afterwards.
  apply_chronology();
}

int EventsPageModel::edit_event(int id, const RunEventWindow& run) {
  xml& w = s_.working();
  xml& u = s_.unchanged();
  if (id < 0) return err::fail(err::bad_parameter);
  const bool is_new = id == 0;
  const int person = s_.person_id();
  if (!is_new) {
    for (PersonPage* page : store_first_) {
      if (page->store_page()) return 1;
    }
  } else {
    id = s_.db().new_id();
    // The count taken before the append is the position of the entry to come: with 3 events the
    // new one is at 3. The entry is linked to the person at once, so the window opens on an event
    // that already has him.
    const std::string e = entry_path(kEvents, entry_count(w, kEvents));
    const std::string link = e + "/plinks/plink";
    if (append_list_entry(w, kEvents) || w.mark_different(0, e.c_str()) || w.set_attr_int(0, (e + "/id").c_str(), id) ||
        append_list_entry(w, link) || w.set_int(0, link.c_str(), person) || w.mark_different(0, link.c_str())) {
      return 1;
    }
  }
  // Undoes the entry made above and does nothing for an existing event. It searches by id because
  // the position may have changed while the window was open.
  const auto drop_new = [&]() {
    const int copy = find_event_copy(w, id);
    if (is_new && copy >= 0) remove_quietly(w, entry_path(kEvents, copy));
  };
  // The window edits detached documents, and the event's content is written back only after kOk.
  // For an event the unchanged person lacks, such as a new one, unchanged_event stays a bare
  // element.
  xml working_event, unchanged_event;
  XmlCursorHandle c = xml::kNoCursor;
  if (working_event.create(&c, "event") || unchanged_event.create(&c, "event")) {
    drop_new();
    return 1;
  }
  const int original = find_event_copy(u, id);
  const int copy = find_event_copy(w, id);
  if (copy < 0 || (original >= 0 && unchanged_event.copy(0, "event", u, 0, entry_path(kEvents, original).c_str())) ||
      working_event.copy(0, "event", w, 0, entry_path(kEvents, copy).c_str())) {
    drop_new();
    return 1;
  }
  EventWindowModel window(s_.db(), ledger_, working_event, unchanged_event, w, s_.working_couples(), person,
                          {.new_event = is_new, .english = english});
  EventWindowEnd end = EventWindowEnd::kCancel;
  if (window.load()) end = run(window);
  // A window that did not load (or did not finish it) ends cancelled, and
  // so does one whose event copy went meanwhile: its files go back.
  if (!window.loaded() || find_event_copy(w, id) < 0) end = EventWindowEnd::kCancel;
  // finish is called whether or not the window loaded or ran, and only after end has its final
  // value, since that value decides what becomes of the window's files.
  window.finish(end);
  if (end != EventWindowEnd::kOk) {
    drop_new();
    return 1;
  }
  const int now = find_event_copy(w, id);
  const std::string e = entry_path(kEvents, now);
  // The old content is cleared first so that nothing deleted in the window survives beside the
  // copied result.
  if (w.clear_element(0, e.c_str()) || w.copy(0, e.c_str(), working_event, 0, "event")) return 1;
  // A new event of a listed type also needs an entry in the person's own list, holding the event
  // id. Without it fill_row would not count a new illness, occupation or residence as his own.
  if (is_new) {
    const std::string type = read(w, 0, e + "/type");
    if (const char* list = list_of(type)) {
      const std::string entry = entry_path(list, entry_count(w, list));
      if (append_list_entry(w, list) || w.set_int(0, entry.c_str(), id) || w.mark_different(0, entry.c_str())) return 1;
    }
  }
  // If the window struck out this person's link but not the event, the event is struck out here as
  // well. The sort read below is then negative, and update_event_row drops the row.
  if (sort_of(w, e) >= 0) {
    const int link = find_entry(w, e + "/plinks/plink", person);
    if (link >= 0 && sort_of(w, entry_path(e + "/plinks/plink", link)) < 0 &&
        w.set_attr_int(0, (e + "/sort").c_str(), -1)) {
      return 1;
    }
  }
  update_event_row(id, is_new, sort_of(w, e) < 0);
  s_.request_apply();
  return 0;
}

bool EventsPageModel::remove_event(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return false;
  xml& w = s_.working();
  const int id = rows[row].id;
  int copy = find_event_copy(w, id);
  // The row has outlived its event. It is taken away, but the result is false because nothing was
  // removed from the person.
  if (copy < 0) {
    rows.erase(rows.begin() + row);
    return false;
  }
  std::string e = entry_path(kEvents, copy);
  const int cid = read_int(w, e + "/cid");
  // The event belongs here if pid names the person or cid names a couple in the working couples.
  // Only then, and with documents or sources attached, does the question carry the extra warning.
  const bool own_record =
      read_int(w, e + "/pid") == s_.person_id() ||
      (cid > 0 && s_.working_couples().exists(0, xml::format_path("couples/couple[id=%d]", cid).c_str()));
  const bool attached = !read(w, 0, e + "/docs").empty() || !walk_rows(w, e + "/docs/doc").empty() ||
                        !read(w, 0, e + "/sources").empty() || !walk_rows(w, e + "/sources/source").empty();
  std::u16string question = uitext::get_text(txt::kConfirmRemoveEntry);
  if (own_record && attached) question = uitext::get_text(txt::kRemoveEntryRemovesEvent) + u" " + question;
  if (model::host().message(question, model::Buttons::YesNo) != model::Answer::Yes) return false;
  // The flag is saved before the row is erased, because it decides below whether the person's
  // references go too.
  const bool own = rows[row].own;
  rows.erase(rows.begin() + row);
  // The position is looked up again, since the one found before the question may no longer hold.
  copy = find_event_copy(w, id);
  if (copy < 0) return false;
  e = entry_path(kEvents, copy);
  // The entry is struck out, not deleted: it stays in the document with sort -1, and refill_page
  // passes over it.
  if (w.set_attr_int(0, (e + "/sort").c_str(), -1)) return false;
  const std::string type = read(w, 0, e + "/type");
  if (own && !type.empty()) {
    // Only a reference to this very event goes: a second birth (say, from
    // an import) must not take the real one with it.
    if (type == "BIRT" || type == "DEAT") {
      const char* element = type == "BIRT" ? "person/born" : "person/dead";
      if (read_int(w, element) == id) {
        remove_quietly(w, element);
        if (w.mark_different(0, element)) return false;
      }
    } else if (type == "MARR" || type == "DIV" || type == "COHB") {
      xml& c = s_.working_couples();
      // Marriage, divorce and cohabitation references sit in the couples document, not in the
      // person. For cid 7 and type DIV the element is couples/couple[id=7]/divorce.
      const std::string record = xml::format_path("couples/couple[id=%d]", cid);
      const std::string element =
          record + (type == "MARR" ? "/wedding" : type == "DIV" ? "/divorce" : "/cohabit");
      if (cid > 0 && c.exists(0, record.c_str()) && read_int(c, element) == id) {
        remove_quietly(c, element);
        if (c.mark_different(0, element.c_str())) return false;
      }
    } else if (const char* list = list_of(type)) {
      // A list entry is struck out like the event itself, so the other entries keep their
      // positions.
      const int k = find_entry(w, list, id);
      if (k >= 0) {
        const std::string entry = entry_path(list, k);
        if (w.set_attr_int(0, (entry + "/sort").c_str(), -1) || w.mark_different(0, entry.c_str())) return false;
      }
    }
  }
  s_.request_apply();
  return true;
}

bool EventsPageModel::paste_event(const std::vector<uint8_t>& payload) {
  const auto decoded = clippay::decode_labelled(payload);
  if (!decoded || decoded->id <= 0) return false;
  bool failed = false;
  // A false result has two meanings: failed tells an error from a refusal. The message appears
  // only for a refusal where the event is neither in the database nor on the page; an event
  // already linked is turned down silently.
  if (!link_pasted_event(s_.db(), s_.working(), s_.unchanged(), decoded->id, &failed)) {
    // An event of another database (or one deleted since) says so.
    if (!failed && !s_.db().doc.exists(0, xml::format_path("Family/events/event[id=%d]", decoded->id).c_str()) &&
        row_of(decoded->id) < 0) {
      const std::u16string missing = uitext::get_text(txt::kNotExist);
      model::host().message(decoded->label.empty() ? missing : decoded->label + u": " + missing, model::Buttons::Ok);
    }
    return false;
  }
  update_event_row(decoded->id, true, false);
  s_.request_apply();
  return true;
}

std::vector<uint8_t> EventsPageModel::copy_event(int row) const {
  // Id 0 is what a row holds before it is filled, so such a row gives no payload, just like a row
  // number out of range.
  if (row < 0 || row >= static_cast<int>(rows.size()) || rows[row].id == 0) return {};
  return clippay::labelled_payload(rows[row].id, rows[row].event);
}

}  // namespace editing
