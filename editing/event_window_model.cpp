/*
 * Backs a window that edits one event. load copies the working event into plain fields and rows,
 * the window changes these, and store_event writes them back, marking what differs from the
 * unchanged copy; ok then decides whether there is anything to keep. Rows name their entry by its
 * node, and a removed document or source keeps its place with a sort of -1, because entries are
 * compared with the unchanged copy by position. Imported and dropped files are noted in imported_
 * and dropped_ until finish settles them, so finish has to follow ok or a cancel.
 */
#include "editing/event_window_model.h"

#include <algorithm>

#include "editing/file_ledger.h"
#include "model/accessories.h"
#include "model/database.h"
#include "editing/page_text.h"
#include "model/doc_read.h"
#include "model/host.h"
#include "model/lookup.h"
#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace editing {

namespace {

using model::read;
using namespace page;

// Paths in the working event; stored_list gives the matching list in the database, under which the
// ledger knows a file.
constexpr const char* kDocs = "event/docs/doc";
constexpr const char* kSources = "event/sources/source";
constexpr const char* kLinks = "event/plinks/plink";
// These limits are applied when reading and again when storing, so a longer text set by the window
// is cut as well.
constexpr size_t kTypeChars = 120;
constexpr size_t kNoteChars = 8192;
constexpr size_t kTitleChars = 80;

// Each row gives a tag, then label and element name for a first field, a second field and an
// address; 0 and a null pointer mean the type has none. The address of RESI and ADDR is the
// event's own "place" element, which is why set_place and set_address keep the two values equal.
const EventTypeFields kTypeFields[] = {
    {"DEAT", txt::kCause, "cause", txt::kColumnAge, "age", 0, nullptr},
    {"OCCU", txt::kColumnOccupation, "occupation", 0, nullptr, 0, nullptr},
    {"EDUC", txt::kColumnQualification, "qualification", 0, nullptr, 0, nullptr},
    {"ILLN", txt::kEventWindowIllness, "illness", txt::kHospital, "agnc", 0, nullptr},
    {"MARR", txt::kMarriageWitnesses, "mwitnesses", 0, nullptr, 0, nullptr},
    {"BAPM", txt::kGodparents, "godparents", 0, nullptr, 0, nullptr},
    {"CHR", txt::kGodparents, "godparents", 0, nullptr, 0, nullptr},
    {"RESI", 0, nullptr, 0, nullptr, txt::kEventAddress, "place"},
    {"ADDR", 0, nullptr, 0, nullptr, txt::kEventAddress, "place"},
};

// The tags that become a couple's event once a partner is linked.
constexpr int kFamilyTags[] = {txt::kEventTypeEngagement,          txt::kEventTypeBannsOfMarriage,
                               txt::kEventTypeMarriageContract,    txt::kEventTypeMarriageLicense,
                               txt::kEventTypeMarriageSettlement,  txt::kEventTypeAnnulment,
                               txt::kEventTypeFilingForDivorce,    txt::kEventTypeEndowmentLds};

// Strips space, tab, CR and LF at both ends; text made of these alone gives an empty string.
std::u16string trimmed(const std::u16string& s) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// An empty value removes the element instead of storing an empty one, and a failed removal is not
// reported. Nonzero means the write failed, which lets callers chain the calls with ||.
int set_or_remove(xml& doc, const std::string& path, const std::string& value) {
  if (value.empty()) {
    remove_quietly(doc, path);
    return 0;
  }
  return doc.set_text(0, path.c_str(), value.c_str());
}

// A tag kept for requests is offered for a new event only; otherwise the language decides which of
// the two flags counts.
bool offered(int flags, bool english, bool new_event) {
  if ((flags & kTagOnRequest) && !new_event) return false;
  return english ? (flags & kTagOfferedEnglish) != 0 : (flags & kTagOfferedOther) != 0;
}

bool is_family_tag(const std::string& tag) {
  const int id = lookup::event_tag_text_id(tag.c_str());
  // The test on id keeps a tag without a text id from being looked up in the list.
  return id > 0 && std::find(std::begin(kFamilyTags), std::end(kFamilyTags), id) != std::end(kFamilyTags);
}

std::u16string file_cell(const std::u16string& rname, bool is_virtual) {
  // A virtual file's name is shown whole. For others the cell shows the name part, taken from a
  // copy with forward slashes, so the stored name keeps its form.
  if (is_virtual || rname.empty()) return rname;
  std::u16string slashed = rname;
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  return fileutil::name_part(slashed.c_str());
}

// The file name counts as content, so a source with nothing but a file is kept.
bool source_is_empty(xml& ev, const std::string& s) {
  for (const char* part : {"/type", "/title", "/author", "/publ", "/repo/name", "/repo/phone", "/repo/email",
                           "/repo/caln", "/repo/media", "/repo/note", "/rname", "/repo/date", "/repo/date/note"}) {
    if (!read(ev, 0, s + part).empty()) return false;
  }
  return read_place(ev, 0, s + "/repo/address").empty();
}

}  // namespace

// The result points into the static table: it stays valid, and two results can be compared by
// address, as apply_type_fields does.
const EventTypeFields* event_type_fields(const char* tag) {
  if (!tag) return nullptr;
  for (const EventTypeFields& row : kTypeFields) {
    if (std::string(row.tag) == tag) return &row;
  }
  return nullptr;
}

std::vector<int> offered_event_types(bool english, bool new_event) {
  std::vector<int> ids;
  for (const EventTag& t : g_event_tags) {
    if (offered(t.flags, english, new_event)) ids.push_back(t.text_id);
  }
  return ids;
}

// Builds "Name (1850) - Title" from a birth date such as "1850-03-12": the first run of digits is
// taken as the year. Without digits, or with a run worth 0, the brackets are left out.
std::u16string story_file_title(const std::u16string& name, const std::u16string& born_date,
                                const std::u16string& title) {
  int year = 0;
  const auto digit = std::find_if(born_date.begin(), born_date.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  for (auto it = digit; it != born_date.end() && *it >= u'0' && *it <= u'9'; ++it) {
    // Stops adding digits once the number has six, so a long run of digits cannot overflow the
    // int.
    if (year < 100000) year = year * 10 + (*it - u'0');
  }
  if (year != 0) return name + u" (" + wide(std::to_string(year)) + u") - " + title;
  return name + u" - " + title;
}

// Makes a story file holding a single blank and returns the name the store gave it, which callers
// must use instead of the title. An empty result means that no safe name could be made or that
// storing failed.
std::u16string create_story(family::Database& db, const std::u16string& file_title) {
  char16_t file[mmfiles::kNameBuffer];
  if (!mmfiles::safe_file_name(file, mmfiles::kNameBuffer, file_title.c_str(), u".story.html")) return {};
  char16_t stored[mmfiles::kNameBuffer] = {};
  if (mmfiles::store_text(db, file, stored, mmfiles::kNameBuffer, u" ") || !stored[0]) return {};
  return stored;
}

void tell_store_failed(const std::u16string& what) {
  model::tell(txt::kErrorWritingFile, what.c_str());
}

// Filters dropped paths down to existing files, each named once and in the order dropped. The loop
// takes a copy of each path because a directory's path may be replaced and the result is moved
// into the list.
std::vector<std::u16string> dropped_files(const std::vector<std::u16string>& paths) {
  std::vector<std::u16string> files;
  for (std::u16string path : paths) {
    if (path.empty() || path.size() > 1024 || !fileutil::exists(path.c_str())) continue;
    if (fileutil::is_directory(path.c_str())) {
      KeepLastError keep;
      // A nonzero result or an empty path means that the directory offers no page to import, so it
      // is passed over.
      if (fileutil::find_companion_page(path) || path.empty()) continue;
    }
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
  }
  return files;
}

// Reads the source below the path prefix s. The element names here must agree with
// write_source_ref, write_source_ref_marked and source_is_empty, or a field would be lost on the
// next store.
SourceRefValue read_source_ref(xml& doc, const std::string& s) {
  SourceRefValue v;
  v.type = read(doc, 0, s + "/type");
  v.title = wide(read(doc, 0, s + "/title"));
  v.author = wide(read(doc, 0, s + "/author"));
  v.publ = wide(read(doc, 0, s + "/publ"));
  v.repo_name = wide(read(doc, 0, s + "/repo/name"));
  place::read_value(doc, 0, (s + "/repo/address").c_str(), &v.address);
  v.phone = wide(read(doc, 0, s + "/repo/phone"));
  v.email = wide(read(doc, 0, s + "/repo/email"));
  v.caln = read(doc, 0, s + "/repo/caln");
  v.media = read(doc, 0, s + "/repo/media");
  date::read_value(doc, 0, (s + "/repo/date").c_str(), &v.date);
  v.note = wide(read(doc, 0, s + "/repo/note"));
  return v;
}

// Plain writing for a source that has no counterpart in the unchanged copy; nothing is marked
// here, so the caller marks the whole entry. A failure ends the chain and leaves the parts before
// it written.
int write_source_ref(xml& doc, const std::string& s, const SourceRefValue& v) {
  if (set_or_remove(doc, s + "/type", v.type) || set_or_remove_w(doc, s + "/title", v.title) ||
      set_or_remove_w(doc, s + "/author", v.author) || set_or_remove_w(doc, s + "/publ", v.publ) ||
      set_or_remove_w(doc, s + "/repo/name", v.repo_name) || set_or_remove_w(doc, s + "/repo/phone", v.phone) ||
      set_or_remove_w(doc, s + "/repo/email", v.email) || set_or_remove(doc, s + "/repo/caln", v.caln) ||
      set_or_remove(doc, s + "/repo/media", v.media) || set_or_remove_w(doc, s + "/repo/note", v.note)) {
    return 1;
  }
  if (v.address.is_empty()) {
    remove_quietly(doc, s + "/repo/address");
  } else if (place::write_value(doc, 0, (s + "/repo/address").c_str(), v.address)) {
    return 1;
  }
  if (date::write_value(doc, 0, (s + "/repo/date").c_str(), v.date)) return 1;
  // A repository that holds nothing is no repository.
  if (doc.exists(0, (s + "/repo").c_str()) && doc.is_empty(0, (s + "/repo").c_str())) remove_quietly(doc, s + "/repo");
  return 0;
}

// Writes each part against the same path in the compare document, so that a changed part gets its
// own mark. It fits only when s names the same source in both documents.
int write_source_ref_marked(xml& doc, XmlCursorHandle c, xml& compare, XmlCursorHandle cc, const std::string& s,
                            const SourceRefValue& v) {
  const auto w = [&](const char* part, const std::u16string& value) {
    return doc.set_text_w_mark_diff(c, (s + part).c_str(), compare, cc, value.c_str());
  };
  const auto a = [&](const char* part, const std::string& value) {
    return doc.set_text_mark_diff(c, (s + part).c_str(), compare, cc, value.c_str());
  };
  if (doc.set_attr_mark_diff(c, (s + "/type").c_str(), compare, cc, v.type.c_str()) || w("/title", v.title) ||
      w("/author", v.author) || w("/publ", v.publ) || w("/repo/name", v.repo_name) || w("/repo/phone", v.phone) ||
      w("/repo/email", v.email) || a("/repo/caln", v.caln) || a("/repo/media", v.media) ||
      w("/repo/note", v.note)) {
    return 1;
  }
  // The address and the date only when they say something, or to clear
  // what the unchanged copy had.
  if ((!v.address.is_empty() || compare.exists(cc, (s + "/repo/address").c_str())) &&
      place::write_value_mark_diff(doc, c, compare, cc, (s + "/repo/address").c_str(), v.address)) {
    return 1;
  }
  if ((!v.date.is_empty() || compare.exists(cc, (s + "/repo/date").c_str())) &&
      date::write_value_mark_diff(doc, c, compare, cc, (s + "/repo/date").c_str(), v.date)) {
    return 1;
  }
  return 0;
}

// --- The window ------------------------------------------------------------------------

EventWindowModel::EventWindowModel(family::Database& db, FileLedger& ledger, xml& working_event,
                                   xml& unchanged_event, xml& working_person, xml& working_couples, int owner,
                                   EventWindowOptions options)
    : db_(db),
      ledger_(ledger),
      ev_(working_event),
      unchanged_(unchanged_event),
      person_(working_person),
      couples_(working_couples),
      owner_(owner),
      options_(options) {}

int EventWindowModel::event_id() { return read_int(ev_, "event/id"); }

// The path in the database, used as part of the key for imported_, dropped_ and the ledger. For
// event 12 and "docs/doc" it is Family/events/event[id=12]/docs/doc.
std::string EventWindowModel::stored_list(const char* list) {
  return xml::format_path("Family/events/event[id=%d]/%s", event_id(), list);
}

std::u16string EventWindowModel::person_name(int id) {
  // The owner's name comes from the working person, so a name changed there but not yet committed
  // already shows; other persons are read from the database.
  if (id == owner_) return cut(wide(read(person_, 0, "person/names/name[0]")), 240);
  return cut(wide(read(db_.doc, 0, xml::format_path("Family/persons/person[id=%d]/names/name[0]", id))), 240);
}

bool EventWindowModel::load() {
  // Cleared first, so that after a failed load store_event and ok refuse to work on half-filled
  // fields.
  loaded_ = false;
  if (!root_is(ev_, "event") || !root_is(unchanged_, "event")) return false;
  unchanged_type_ = read(unchanged_, 0, "event/type");
  unchanged_arg_ = wide(read(unchanged_, 0, "event/arg"));
  type_list = offered_event_types(options_.english, options_.new_event);
  extra_type.clear();
  std::string type = read(ev_, 0, "event/type");
  const std::u16string title = cut(wide(read(ev_, 0, "event/title")), kTypeChars);
  // An event with a title but no type gets a type when the title equals the name of an offered
  // one. The title itself stays in the document until store_event removes it. A title that matches
  // nothing becomes extra_type.
  if (type.empty() && !title.empty()) {
    for (int id : type_list) {
      if (uitext::get_text(id) == title) {
        type = lookup::event_tag_for_text_id(id);
        if (ev_.set_attr(0, "event/type", type.c_str())) return false;
        break;
      }
    }
    if (type.empty()) extra_type = title;
  }
  // For these types store_event skips the typed label and the choice of owner altogether.
  type_fixed = event::is_person_list_type(type.c_str()) || event::is_couple_type(type.c_str());
  const int type_id = lookup::event_tag_text_id(type.c_str());
  type_text = type_id > 0 ? uitext::get_text(type_id) : std::u16string();
  if (type_text.empty()) type_text = title;
  type_text = cut(type_text, kTypeChars);
  date = read_date(ev_, 0, "event/date");
  place = read_place(ev_, 0, "event/place");
  address = place;
  note = cut(wide(read(ev_, 0, "event/note")), kNoteChars);
  // Resetting both makes the call of apply_type_fields below read the fields even when the new
  // type has none, instead of taking the state of an earlier load for current.
  band_ = nullptr;
  band_set_ = false;
  first_field.clear();
  second_field.clear();
  fill_rows();
  loaded_ = true;
  apply_type_fields();
  return true;
}

// Rebuilds the three row lists, leaving out entries with a negative sort, which is how removed
// ones are kept. The used flags tell whether a shown source has a page, a citation or a note.
void EventWindowModel::fill_rows() {
  docs.clear();
  sources.clear();
  persons.clear();
  page_used = citation_used = note_used = false;
  for (int k = 0, n = entry_count(ev_, kDocs); k < n; ++k) {
    const std::string e = entry_path(kDocs, k);
    if (sort_of(ev_, e) < 0) continue;
    EventDocRow row;
    // The node is kept rather than the index, because the row lists skip removed entries and so do
    // not count as the document does.
    row.element = ev_.find_node(0, e.c_str());
    row.title = cut(wide(read(ev_, 0, e + "/title")), kTitleChars);
    row.rname = wide(read(ev_, 0, e + "/rname"));
    row.is_virtual = read(ev_, 0, e + "/rname/virtual") == "yes";
    row.file = file_cell(row.rname, row.is_virtual);
    docs.push_back(std::move(row));
  }
  for (int k = 0, n = entry_count(ev_, kSources); k < n; ++k) {
    const std::string e = entry_path(kSources, k);
    if (sort_of(ev_, e) < 0) continue;
    EventSourceRow row;
    row.element = ev_.find_node(0, e.c_str());
    row.ref = read_source_ref(ev_, e);
    row.page = wide(read(ev_, 0, e + "/page"));
    row.citation = wide(read(ev_, 0, e + "/citation"));
    row.note = wide(read(ev_, 0, e + "/note"));
    row.rname = wide(read(ev_, 0, e + "/rname"));
    row.is_virtual = read(ev_, 0, e + "/rname/virtual") == "yes";
    row.file = file_cell(row.rname, row.is_virtual);
    page_used |= !row.page.empty();
    citation_used |= !row.citation.empty();
    note_used |= !row.note.empty();
    sources.push_back(std::move(row));
  }
  for (int k = 0, n = entry_count(ev_, kLinks); k < n; ++k) {
    const std::string e = entry_path(kLinks, k);
    const int id = read_int(ev_, e);
    if (sort_of(ev_, e) < 0 || id <= 0) continue;
    // A link to a person the database does not have gets no row, but stays in the document.
    if (!db_.doc.exists(0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) continue;
    persons.push_back({id, person_name(id)});
  }
}

// Picks the extra fields for the type text and returns true when they changed. Values come from
// the document, so text typed into the old fields and not yet stored is not carried over.
bool EventWindowModel::apply_type_fields() {
  const std::u16string label = trimmed(cut(type_text, kTypeChars));
  const char* tag = lookup::event_tag_from_label(label.c_str());
  const EventTypeFields* now = event_type_fields(tag);
  // Compares table rows, not field names. Free texts without a row are all null and so cause no
  // change among themselves, while BAPM and CHR are two rows and do, although both use godparents.
  if (band_set_ && now == band_) return false;
  band_set_ = true;
  band_ = now;
  first_field.clear();
  second_field.clear();
  if (!band_) return true;
  if (band_->first) first_field = wide(read(ev_, 0, std::string("event/") + band_->first));
  if (band_->second) second_field = wide(read(ev_, 0, std::string("event/") + band_->second));
  if (band_->address) address = read_place(ev_, 0, std::string("event/") + band_->address);
  return true;
}

// While the type has an address, place and address stand for the same element. store_event writes
// the address then, so a place set alone would be lost.
void EventWindowModel::set_place(const PlaceText& value) {
  place = value;
  if (band_ && band_->address) address = value;
}

void EventWindowModel::set_address(const PlaceText& value) {
  address = value;
  if (band_ && band_->address) place = value;
}

std::u16string EventWindowModel::caption() {
  const std::string type = read(ev_, 0, "event/type");
  std::u16string a;
  if (event::is_person_list_type(type.c_str()) || event::is_couple_type(type.c_str())) {
    a = uitext::get_text(lookup::event_tag_text_id(type.c_str()));
  }
  if (a.empty()) a = uitext::get_text(txt::kEventWindow);
  // The name part is the one read at load, so the caption does not change when store_event writes
  // a new event/arg.
  const std::u16string b = !unchanged_arg_.empty() ? unchanged_arg_ : person_name(owner_);
  return a + u" - " + b;
}

// Finds a row's present index by comparing nodes; -1 when the row has none or its entry has left
// the document. Callers skip or refuse such a row.
int EventWindowModel::position_of(const char* list, const XmlNode* element) {
  if (!element) return -1;
  for (int k = 0, n = entry_count(ev_, list); k < n; ++k) {
    if (ev_.find_node(0, entry_path(list, k).c_str()) == element) return k;
  }
  return -1;
}

// Settles whether the event belongs to one person (pid) or to a couple (cid), going by the links
// that remain. An event with neither goes to the first linked person, or to the owner when no link
// is left. Returns nonzero when a write failed.
int EventWindowModel::resolve_owner() {
  int pid = read_int(ev_, "event/pid");
  int cid = read_int(ev_, "event/cid");
  // A link taken out of the list still exists with a negative sort, so finding the entry is not
  // enough.
  const auto linked = [&](int id) {
    const int k = find_entry(ev_, kLinks, id);
    return id > 0 && k >= 0 && sort_of(ev_, entry_path(kLinks, k)) >= 0;
  };
  const auto first_link = [&]() {
    for (int k : walk_rows(ev_, kLinks)) {
      const int id = read_int(ev_, entry_path(kLinks, k));
      if (id > 0) return id;
    }
    return 0;
  };
  // Gives the event to the person and returns the id, or -1 on failure. For 0 the owner steps in
  // and is linked if no entry names them yet.
  const auto own = [&](int id) -> int {
    if (id == 0) {
      id = owner_;
      if (find_entry(ev_, kLinks, id) < 0) {
        const std::string link = entry_path(kLinks, entry_count(ev_, kLinks));
        if (append_list_entry(ev_, kLinks) || ev_.set_int(0, link.c_str(), id) || ev_.mark_different(0, link.c_str())) return -1;
      }
    }
    if (ev_.set_attr_int(0, "event/pid", id) || ev_.mark_different(0, "event")) return -1;
    return id;
  };
  // Keeps the last step from acting on such an event: it could otherwise be given straight to
  // another couple of the owner.
  bool parted = false;  // a couple's event given to the partner who stayed
  if (pid == 0 && cid == 0) {
    pid = own(first_link());
    if (pid < 0) return 1;
  } else if (pid == 0) {
    const int p1 = read_int(ev_, "event/p1"), p2 = read_int(ev_, "event/p2");
    const bool gone1 = !linked(p1), gone2 = !linked(p2);
    if (gone1 || gone2) {
      // With p1 = 4, p2 = 7 and the link to 7 removed, the couple's attributes go and the event
      // becomes that of person 4. With both gone it falls to the first remaining link, or to the
      // owner.
      for (const char* a : {"event/cid", "event/p1", "event/p2"}) remove_quietly(ev_, a);
      cid = 0;
      const int rest = !gone1 ? p1 : !gone2 ? p2 : first_link();
      pid = own(rest);
      if (pid < 0) return 1;
      parted = true;
    }
  }
  // A person's event of a family type becomes the couple's once a partner is linked. The first
  // couple whose other partner has a link is taken; store_event fills in p1 and p2 afterwards from
  // the cid.
  if (!parted && pid > 0 && cid == 0 && is_family_tag(read(ev_, 0, "event/type"))) {
    for (int k = 0, n = entry_count(couples_, "couples/couple"); k < n; ++k) {
      const std::string c = entry_path("couples/couple", k);
      const int p1 = read_int(couples_, c + "/p1");
      const int partner = p1 == owner_ ? read_int(couples_, c + "/p2") : p1;
      if (!linked(partner)) continue;
      remove_quietly(ev_, "event/pid");
      if (ev_.set_attr_int(0, "event/cid", read_int(couples_, c + "/id")) || ev_.mark_different(0, "event")) return 1;
      break;
    }
  }
  return 0;
}

// Writes the window's fields into the working event; nonzero means a write failed, possibly with
// part already written. It can run several times before ok, since new_story and remove_doc call it
// too, so each step must stand repetition.
int EventWindowModel::store_event() {
  if (!loaded_) return err::fail(err::bad_parameter);
  ScopedCursor w(ev_), u(unchanged_);
  if (w.open(0, "event") || u.open(0, "event")) return 1;
  std::string type = read(ev_, 0, "event/type");
  const std::string loaded_type = type;
  if (!event::is_person_list_type(type.c_str()) && !event::is_couple_type(type.c_str())) {
    const std::u16string label = trimmed(cut(type_text, kTypeChars));
    const char* tag = lookup::event_tag_from_label(label.c_str());
    // Only a type this window offers, or the one the event has: other tags
    // (a birth, a divorce, a person's list type) need records this window
    // does not keep.
    const int tag_id = tag ? lookup::event_tag_text_id(tag) : 0;
    const bool acceptable =
        tag && (type == tag || std::find(type_list.begin(), type_list.end(), tag_id) != type_list.end());
    if (acceptable) {
      // Type and title exclude each other: an accepted type clears the title. If the type is the
      // same and there is no title, nothing is touched, because ok would count a mark as a change.
      const bool same = type == tag;
      if (!same && ev_.set_attr(0, "event/type", tag)) return 1;
      if (!(same && read(ev_, 0, "event/title").empty())) {
        remove_quietly(ev_, "event/title");
        if (ev_.mark_different(0, "event")) return 1;
      }
      type = tag;
    } else {
      // Any other label is kept as a free title, and the type is removed so that the event is not
      // read as both.
      if (ev_.set_attr_w_mark_diff(w.handle(), "event/title", unchanged_, u.handle(), label.c_str())) return 1;
      if (!type.empty()) {
        remove_quietly(ev_, "event/type");
        if (ev_.mark_different(0, "event")) return 1;
        type.clear();
      }
    }
    // Runs after the type is written, because it reads event/type from the document to recognise a
    // couple's type.
    if (resolve_owner()) return 1;
  }
  // The names the event concerns.
  const int pid = read_int(ev_, "event/pid");
  // Both ids are read here, not earlier, as resolve_owner may have exchanged one for the other.
  const int cid = read_int(ev_, "event/cid");
  if (pid > 0) {
    // Written without a mark, so a name brought up to date does not by itself make the event count
    // as changed.
    if (ev_.set_attr_w(0, "event/arg", person_name(pid).c_str())) return 1;
  } else if (cid > 0) {
    const std::string c = xml::format_path("couples/couple[id=%d]", cid);
    if (couples_.exists(0, c.c_str())) {
      const int p1 = read_int(couples_, c + "/p1"), p2 = read_int(couples_, c + "/p2");
      const std::u16string n1 = p1 > 0 ? person_name(p1) : u"", n2 = p2 > 0 ? person_name(p2) : u"";
      if (ev_.set_attr_w(0, "event/arg", event::join_names(n1.c_str(), n2.c_str()).c_str()) ||
          (p1 > 0 && ev_.set_attr_int(0, "event/p1", p1)) || (p2 > 0 && ev_.set_attr_int(0, "event/p2", p2))) {
        return 1;
      }
    }
  }
  const PlaceText& where = band_ && band_->address ? address : place;
  if (write_date_marked(ev_, w.handle(), unchanged_, u.handle(), "event/date", date) ||
      write_place_marked(ev_, w.handle(), unchanged_, u.handle(), "event/place", where) ||
      ev_.set_text_w_mark_diff(w.handle(), "event/note", unchanged_, u.handle(), cut(note, kNoteChars).c_str())) {
    return 1;
  }
  // Changing DEAT to OCCU removes cause and age. This must come before the new fields are written:
  // BAPM and CHR share godparents, and removing afterwards would delete the value just stored.
  if (!unchanged_type_.empty() && type != unchanged_type_) {
    const EventTypeFields* old = event_type_fields(unchanged_type_.c_str());
    if (old && old->first) {
      remove_quietly(ev_, std::string("event/") + old->first);
      if (old->second) remove_quietly(ev_, std::string("event/") + old->second);
    }
  }
  // A type typed over another since loading: its fields go with it too.
  if (loaded_type != type && !loaded_type.empty() && loaded_type != unchanged_type_) {
    // Example: the event came as OCCU, an earlier store made it DEAT, and now it is ILLN. The step
    // above clears the occupation, this one the cause and age.
    const EventTypeFields* old = event_type_fields(loaded_type.c_str());
    if (old && old->first) remove_quietly(ev_, std::string("event/") + old->first);
    if (old && old->second) remove_quietly(ev_, std::string("event/") + old->second);
  }
  // band_ is what apply_type_fields last chose, not the type just worked out, so the window must
  // call that method after changing type_text and before storing.
  if (band_) {
    if (band_->first && ev_.set_text_w_mark_diff(w.handle(), (std::string("event/") + band_->first).c_str(),
                                                 unchanged_, u.handle(), first_field.c_str())) {
      return 1;
    }
    if (band_->second && ev_.set_text_w_mark_diff(w.handle(), (std::string("event/") + band_->second).c_str(),
                                                  unchanged_, u.handle(), second_field.c_str())) {
      return 1;
    }
  }
  // Empty sources are looked for last, since the test reads the document and needs the rows
  // written first.
  return store_docs() || store_sources() || drop_empty_sources();
}

int EventWindowModel::store_docs() {
  // An entry at or past this count was added in the window and has no counterpart to compare with,
  // so it is written plainly and marked whole. With 2 entries in the unchanged copy, positions 0
  // and 1 are compared and position 2 is new.
  const int n = entry_count(unchanged_, kDocs);
  for (const EventDocRow& row : docs) {
    const int k = position_of(kDocs, row.element);
    if (k < 0) continue;
    const std::string e = entry_path(kDocs, k);
    const std::u16string title = cut(row.title, kTitleChars);
    if (k >= n) {
      if (set_or_remove_w(ev_, e + "/title", title) || ev_.mark_different(0, e.c_str())) return 1;
    } else if (ev_.set_text_w_mark_diff(0, (e + "/title").c_str(), unchanged_, 0, title.c_str())) {
      return 1;
    }
  }
  return 0;
}

int EventWindowModel::store_sources() {
  // The same split as in store_docs; it holds only as long as no source is deleted from the middle
  // of the list.
  const int n = entry_count(unchanged_, kSources);
  for (const EventSourceRow& row : sources) {
    const int k = position_of(kSources, row.element);
    if (k < 0) continue;
    const std::string e = entry_path(kSources, k);
    if (k >= n) {
      if (write_source_ref(ev_, e, row.ref) || set_or_remove_w(ev_, e + "/page", row.page) ||
          set_or_remove_w(ev_, e + "/citation", row.citation) || set_or_remove_w(ev_, e + "/note", row.note) ||
          ev_.mark_different(0, e.c_str())) {
        return 1;
      }
      continue;
    }
    if (write_source_ref_marked(ev_, 0, unchanged_, 0, e, row.ref) ||
        ev_.set_text_w_mark_diff(0, (e + "/page").c_str(), unchanged_, 0, row.page.c_str()) ||
        ev_.set_text_w_mark_diff(0, (e + "/citation").c_str(), unchanged_, 0, row.citation.c_str()) ||
        ev_.set_text_w_mark_diff(0, (e + "/note").c_str(), unchanged_, 0, row.note.c_str())) {
      return 1;
    }
  }
  return 0;
}

int EventWindowModel::drop_empty_sources() {
  // Taken out of the list rather than out of the document: the positions
  // of the others against the unchanged copy stay as they are.
  for (int k = 0, n = entry_count(ev_, kSources); k < n; ++k) {
    const std::string e = entry_path(kSources, k);
    if (sort_of(ev_, e) < 0 || !source_is_empty(ev_, e)) continue;
    const XmlNode* node = ev_.find_node(0, e.c_str());
    if (ev_.set_attr_int(0, (e + "/sort").c_str(), -1) || ev_.mark_different(0, e.c_str())) return 1;
    // The row goes with its entry, so row numbers in sources can shift during a store. A source
    // just made by new_source and still blank disappears this way on the next store_event.
    std::erase_if(sources, [&](const EventSourceRow& r) { return r.element == node; });
  }
  return 0;
}

EventWindowEnd EventWindowModel::ok() {
  // A failed store ends as a cancel, so finish then takes back the files imported here.
  if (!loaded_ || store_event()) return EventWindowEnd::kCancel;
  bool anyone = false;
  // Goes backwards because removing a link moves up those behind it; links without a valid id are
  // deleted on the way.
  for (int k = entry_count(ev_, kLinks) - 1; k >= 0; --k) {
    const std::string e = entry_path(kLinks, k);
    if (read_int(ev_, e) <= 0) {
      remove_quietly(ev_, e);
      continue;
    }
    anyone |= sort_of(ev_, e) >= 0;
  }
  if (!anyone) {
    // Yes keeps an event without persons. Any other answer clears event/sort and links the owner
    // again.
    if (model::tell(txt::kEventWithoutPerson, nullptr, model::Buttons::YesNo) != model::Answer::Yes) {
      remove_quietly(ev_, "event/sort");
      const int k = find_entry(ev_, kLinks, owner_);
      // The owner's old link may still be there as a removed one. It is deleted first, and the
      // index of the new link is counted after that, so that it names the entry appended.
      if (k >= 0) remove_quietly(ev_, entry_path(kLinks, k));
      const std::string link = entry_path(kLinks, entry_count(ev_, kLinks));
      if (append_list_entry(ev_, kLinks) || ev_.set_int(0, link.c_str(), owner_) || ev_.mark_different(0, link.c_str())) {
        return EventWindowEnd::kCancel;
      }
    }
  }
  // An event with no marks or with no content ends as a cancel, even though the user chose OK.
  return ev_.has_diff_marks(0, "event") && has_content() ? EventWindowEnd::kOk : EventWindowEnd::kCancel;
}

bool EventWindowModel::has_content() {
  for (const char* part : {"event/type", "event/title", "event/date", "event/date/note", "event/note", "event/cause",
                           "event/age", "event/occupation", "event/qualification", "event/illness", "event/agnc",
                           "event/mwitnesses", "event/godparents"}) {
    if (!read(ev_, 0, part).empty()) return true;
  }
  return !read_place(ev_, 0, "event/place").empty() || !walk_rows(ev_, kDocs).empty() ||
         !walk_rows(ev_, kSources).empty();
}

// On a cancel the imported files are given back, and the dropped ones stay because the database
// still names them. On OK the imported ones stay and the dropped ones are passed to the ledger. A
// failure there does not stop the others, and with both lists emptied a second call does nothing.
void EventWindowModel::finish(EventWindowEnd end) {
  if (end == EventWindowEnd::kCancel) {
    for (const auto& [rname, list] : imported_) static_cast<void>(ledger_.take_back(rname, list));
  } else {
    for (const auto& [rname, list] : dropped_) static_cast<void>(ledger_.dropped(rname, list));
  }
  imported_.clear();
  dropped_.clear();
}

// Copies a file into the store and hands back its name there. An empty name counts as a failure
// like an error code; the user is told, and rname is left untouched.
bool EventWindowModel::import(const std::u16string& path, std::u16string* rname) {
  char16_t out[mmfiles::kNameBuffer] = {};
  if (mmfiles::import_file(db_, path.c_str(), out, mmfiles::kNameBuffer) || !out[0]) {
    tell_store_failed(path);
    return false;
  }
  *rname = out;
  return true;
}

// True when the file was imported in this window for this very list; it is then given back at
// once. One record is erased per call, so finish will not take the same import back again.
bool EventWindowModel::take_back(const std::u16string& rname, const char* list) {
  const std::string where = stored_list(list);
  const auto it = std::find(imported_.begin(), imported_.end(), std::pair{rname, where});
  if (it == imported_.end()) return false;
  imported_.erase(it);
  static_cast<void>(ledger_.take_back(rname, where));
  return true;
}

// For a source that stays but loses its file: its rname is about to be overwritten or removed, so
// the name is noted in dropped_ for finish.
void EventWindowModel::drop_file(const std::u16string& rname, const char* list) {
  // Imported here: nobody else holds it, it goes at once. Otherwise the
  // database holds it until the commit.
  if (!take_back(rname, list)) dropped_.emplace_back(rname, stored_list(list));
}

void EventWindowModel::drop_entry(const std::string& entry, const char* list) {
  const std::u16string rname = wide(read(ev_, 0, entry + "/rname"));
  if (rname.empty() || read(ev_, 0, entry + "/rname/virtual") == "yes") return;
  // A file imported here goes at once; a committed one stays named by the
  // removed entry, and the commit that drops the entry releases it, so that
  // a cancelled window or a failed commit never loses a file still in use.
  if (take_back(rname, list)) remove_quietly(ev_, entry + "/rname");
}

// Appends an entry for a file already in the store and returns its node. list is the path in the
// working event, stored the same list relative to the stored event. On failure the file is
// released here, so callers need no clean-up of their own.
const XmlNode* EventWindowModel::attach(const char* list, const char* stored, const std::u16string& rname,
                                        const std::u16string& title) {
  // Counted before the append: with 2 entries present the new one gets index 2.
  const std::string e = entry_path(list, entry_count(ev_, list));
  if (append_list_entry(ev_, list) || ev_.mark_different(0, e.c_str()) ||
      ev_.set_text_w(0, (e + "/rname").c_str(), rname.c_str()) || set_or_remove_w(ev_, e + "/title", title)) {
    static_cast<void>(mmfiles::release(db_, rname.c_str()));
    return nullptr;
  }
  // Recorded only once the entry holds the name; a failure above has released the file already,
  // and finish must not take it back a second time.
  imported_.emplace_back(rname, stored_list(stored));
  ledger_.imported(rname, stored_list(stored));
  return ev_.find_node(0, e.c_str());
}

bool EventWindowModel::add_doc_file(const std::u16string& path) {
  std::u16string rname;
  if (!import(path, &rname)) return false;
  EventDocRow row;
  row.element = attach(kDocs, "docs/doc", rname, u"");
  if (!row.element) return false;
  row.rname = rname;
  row.file = file_cell(rname, false);
  docs.push_back(std::move(row));
  return true;
}

bool EventWindowModel::new_story(const std::u16string& title) {
  // Name and birth date come from the working person, so edits not yet committed show in the file
  // name.
  const std::u16string name = wide(read(person_, 0, "person/names/name[0]"));
  const std::u16string born = wide(read(person_, 0, "person/accessories/born/date"));
  const std::u16string file_title = story_file_title(cut(name, 240), born, cut(title, kTitleChars));
  const std::u16string rname = create_story(db_, file_title);
  if (rname.empty()) {
    tell_store_failed(file_title);
    return false;
  }
  EventDocRow row;
  row.element = attach(kDocs, "docs/doc", rname, cut(title, kTitleChars));
  if (!row.element) return false;
  row.title = cut(title, kTitleChars);
  row.rname = rname;
  row.file = file_cell(rname, false);
  docs.push_back(std::move(row));
  // Stores the whole event, not just the new row, so false can also mean that the story was added
  // but the storing failed.
  return !store_event();
}

bool EventWindowModel::remove_doc(int row) {
  if (row < 0 || row >= static_cast<int>(docs.size())) return false;
  // The position has to be found before the row is erased, as the row holds the node.
  const int k = position_of(kDocs, docs[row].element);
  docs.erase(docs.begin() + row);
  if (k < 0) return false;
  const std::string e = entry_path(kDocs, k);
  drop_entry(e, "docs/doc");
  // The entry is marked as removed instead of deleted, which keeps the later documents at the
  // positions store_docs compares. The event is then stored at once, unlike after remove_source.
  if (ev_.set_attr_int(0, (e + "/sort").c_str(), -1) || ev_.mark_different(0, e.c_str())) return false;
  return !store_event();
}

void EventWindowModel::new_source() {
  const std::string e = entry_path(kSources, entry_count(ev_, kSources));
  // If the entry cannot be made, no row is added, so the window does not show a source without an
  // entry behind it.
  if (append_list_entry(ev_, kSources) || ev_.mark_different(0, e.c_str())) return;
  EventSourceRow row;
  row.element = ev_.find_node(0, e.c_str());
  sources.push_back(std::move(row));
}

bool EventWindowModel::add_source_file(const std::u16string& path) {
  std::u16string rname;
  if (!import(path, &rname)) return false;
  EventSourceRow row;
  row.element = attach(kSources, "sources/source", rname, u"");
  if (!row.element) return false;
  row.rname = rname;
  row.file = file_cell(rname, false);
  sources.push_back(std::move(row));
  return true;
}

bool EventWindowModel::new_source_file(int row, const std::u16string& path) {
  if (row < 0 || row >= static_cast<int>(sources.size())) return false;
  const int k = position_of(kSources, sources[row].element);
  if (k < 0) return false;
  std::u16string rname;
  // The new file is imported before the old one is given up, so a failed import leaves the source
  // as it was.
  if (!import(path, &rname)) return false;
  const std::string e = entry_path(kSources, k);
  const std::u16string old = wide(read(ev_, 0, e + "/rname"));
  if (!old.empty() && read(ev_, 0, e + "/rname/virtual") != "yes") drop_file(old, "sources/source");
  // Removes the whole element, and with it the "virtual" mark below it, which would otherwise
  // apply to the new file.
  remove_quietly(ev_, e + "/rname");
  if (ev_.set_text_w(0, (e + "/rname").c_str(), rname.c_str()) || ev_.mark_different(0, e.c_str())) {
    static_cast<void>(mmfiles::release(db_, rname.c_str()));
    return false;
  }
  imported_.emplace_back(rname, stored_list("sources/source"));
  ledger_.imported(rname, stored_list("sources/source"));
  sources[row].rname = rname;
  sources[row].is_virtual = false;
  sources[row].file = file_cell(rname, false);
  return true;
}

bool EventWindowModel::remove_source_file(int row) {
  if (row < 0 || row >= static_cast<int>(sources.size())) return false;
  const int k = position_of(kSources, sources[row].element);
  if (k < 0) return false;
  const std::string e = entry_path(kSources, k);
  // A virtual file has nothing in the store to give up, so just its name is cleared. A source
  // without a file gives false.
  if (read(ev_, 0, e + "/rname/virtual") != "yes") {
    const std::u16string old = wide(read(ev_, 0, e + "/rname"));
    if (old.empty()) return false;
    drop_file(old, "sources/source");
    remove_quietly(ev_, e + "/rname");
  }
  // A source that the unchanged copy also has is cleared by comparison, so the lost name gets a
  // mark; a new one has no counterpart and is marked whole.
  if (k < entry_count(unchanged_, kSources)) {
    if (ev_.set_text_w_mark_diff(0, (e + "/rname").c_str(), unchanged_, 0, u"")) return false;
  } else {
    remove_quietly(ev_, e + "/rname");
    if (ev_.mark_different(0, e.c_str())) return false;
  }
  sources[row].rname.clear();
  sources[row].file.clear();
  sources[row].is_virtual = false;
  return true;
}

bool EventWindowModel::remove_source(int row) {
  if (row < 0 || row >= static_cast<int>(sources.size())) return false;
  const int k = position_of(kSources, sources[row].element);
  // The row goes even when its entry is no longer found; false then tells that the document was
  // not changed.
  sources.erase(sources.begin() + row);
  if (k < 0) return false;
  const std::string e = entry_path(kSources, k);
  drop_entry(e, "sources/source");
  return !ev_.set_attr_int(0, (e + "/sort").c_str(), -1) && !ev_.mark_different(0, e.c_str());
}

// Refuses an id the database does not know and a person who is linked already, so there is one row
// per person.
bool EventWindowModel::add_person_link(int id) {
  if (id <= 0 || !db_.doc.exists(0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) return false;
  const int k = find_entry(ev_, kLinks, id);
  if (k >= 0) {
    if (sort_of(ev_, entry_path(kLinks, k)) >= 0) return false;
    // Unlike documents and sources, links are looked up by person and not compared by position, so
    // deleting one does no harm.
    remove_quietly(ev_, entry_path(kLinks, k));  // a link removed here comes back as new
  }
  const std::string link = entry_path(kLinks, entry_count(ev_, kLinks));
  if (append_list_entry(ev_, kLinks) || ev_.set_int(0, link.c_str(), id) || ev_.mark_different(0, link.c_str())) return false;
  persons.push_back({id, person_name(id)});
  return true;
}

// Only the link changes here; who the event belongs to is settled by resolve_owner on the next
// store. remove_person does not ask can_remove_person, so the window has to.
bool EventWindowModel::remove_person(int row) {
  if (row < 0 || row >= static_cast<int>(persons.size())) return false;
  const int k = find_entry(ev_, kLinks, persons[row].id);
  persons.erase(persons.begin() + row);
  if (k < 0) return false;
  const std::string e = entry_path(kLinks, k);
  return !ev_.set_attr_int(0, (e + "/sort").c_str(), -1) && !ev_.mark_different(0, e.c_str());
}

bool EventWindowModel::can_remove_person(int row) {
  if (row < 0 || row >= static_cast<int>(persons.size())) return false;
  // Asks the event itself whether it concerns the person; such a person cannot be taken off the
  // list.
  return !event::involves_person(persons[row].id, ev_, 0, "event");
}

bool EventWindowModel::can_view_person(int row) const {
  // The row of the owner is refused, as is a row number outside the list, such as -1 for no
  // selection.
  return row >= 0 && row < static_cast<int>(persons.size()) && persons[row].id != owner_;
}

}  // namespace editing
