/*
 * Keeps one person, his events and his couples as documents that can be edited apart from the
 * database. build() fills an unchanged and a working pair; the edits touch only the working pair,
 * marking what differs and giving removed entries a negative sort instead of deleting them.
 * commit() hands the working pair to person::commit. The first failure stays in error_, turns
 * later edits into no-ops and blocks the commit until a rebuild succeeds. delete_person() builds a
 * similar pair in which everything is removed, commits it, then takes away the remaining links and
 * the record.
 */
#include "editing/working_copy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/doc_optional.h"
#include "model/doc_read.h"

#include "model/changes.h"
#include "model/database.h"
#include "model/event_links.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace {

// Gives the element name inside a list. A name not in this table yields an empty string, so a new
// list must be added here before list_path() can address its entries.
const char* item_of(const std::string& list) {
  if (list == "fathers") return "father";
  if (list == "mothers") return "mother";
  if (list == "children") return "child";
  if (list == "couples") return "couple";
  if (list == "names") return "name";
  if (list == "residences") return "residence";
  if (list == "schools") return "school";
  if (list == "occupations") return "occupation";
  if (list == "illnesses") return "illness";
  if (list == "attrs") return "attr";
  if (list == "physds") return "physd";
  if (list == "files") return "file";
  return "";
}

// "children" becomes "person/children/child", the path without an index.
std::string list_path(const char* list) { return std::string("person/") + list + "/" + item_of(list); }

using model::read;

int read_int(xml& doc, XmlCursorHandle c, const std::string& path) {
  return model::read_number(read(doc, c, path).c_str());
}

// A list that is missing counts as empty.
int count(xml& doc, XmlCursorHandle c, const std::string& list) { return model::count_or_zero(doc, c, list.c_str()); }

// Indexes count from 0: nth("person/names/name", 2) is "person/names/name[2]".
std::string nth(const std::string& list, int i) { return xml::format_path("%s[%d]", list.c_str(), i); }

// Compares the entry's own number, not an attribute, and returns the index of the first match or
// -1. Entries already removed by a negative sort are still found.
int find(xml& doc, const std::string& list, int id) {
  const int n = count(doc, 0, list);
  for (int i = 0; i < n; ++i) {
    if (read_int(doc, 0, nth(list, i)) == id) return i;
  }
  return -1;
}

// These event types also have an entry in a list of the person; for other types the result is null
// and the caller adds no entry.
const char* list_of_type(const std::string& type) {
  if (type == "EDUC") return "schools";
  if (type == "OCCU") return "occupations";
  if (type == "RESI") return "residences";
  if (type == "ILLN") return "illnesses";
  return nullptr;
}

// Appends an entry to a working list at the next position and marks it;
// cursor 0 is left on it, so the list's path then names the new entry.
int append_entry(xml& doc, const std::string& list, int id) {
  // Counted before the append, so with three entries present the new one gets sort 3. Each call in
  // the chain returns nonzero on failure, which stops the rest.
  const int n = count(doc, 0, list);
  return doc.append(0, list.c_str()) || doc.set_int(0, list.c_str(), id) ||
         doc.set_attr_int(0, (list + "/sort").c_str(), n) || doc.mark_different(0, list.c_str());
}

// A fresh document with the root element only.
int start(xml& doc, const char* root) {
  doc.clear();
  return doc.create(nullptr, root);
}

}  // namespace

// The result can be dropped because rebuild() leaves a failure in error_, which the edit methods
// test first.
WorkingCopy::WorkingCopy(family::Database& db, int person_id) : db_(db) { static_cast<void>(reopen(person_id)); }

// Id 0 asks for a new person: he gets an id from the database at once, but no record there before
// a commit.
int WorkingCopy::reopen(int person_id) {
  id_ = person_id;
  new_person_ = id_ == 0;
  if (new_person_) id_ = db_.new_id();
  rebuild();
  return error_ ? 1 : 0;
}

// Reads the same person again and drops edits not committed. Unlike reopen() it leaves id_ and
// new_person_ as they are.
int WorkingCopy::load() {
  rebuild();
  return error_ ? 1 : 0;
}

// A successful build sets error_ back to 0; check() can only set it.
void WorkingCopy::rebuild() { error_ = build() ? g_last_error : 0; }

// Keeps the first error, so a later failure does not hide the cause, and passes the result through
// for the caller to branch on.
int WorkingCopy::check(int result) {
  if (result && !error_) error_ = g_last_error;
  return result;
}

// Fills the four documents in a fixed order: unchanged_ must be complete with its events before
// working_ is copied from it, and the couples are looked up from the entries in unchanged_.
// Returns 1 at the first failure.
int WorkingCopy::build() {
  xml& f = db_.doc;
  const std::string stored = xml::format_path("Family/persons/person[id=%d]", id_);
  if (start(unchanged_, "person")) return 1;
  // A person without a stored record starts as an element that holds just his id.
  if (f.exists(0, stored.c_str())) {
    if (unchanged_.copy(0, "person", f, 0, stored.c_str())) return 1;
  } else if (unchanged_.set_attr_int(0, "person/id", id_)) {
    return 1;
  }
  // Only events whose plinks name this person are copied, whoever owns them. Returning 0 from the
  // callback skips an event; a nonzero result is treated as a failure of the build.
  const int linked_events = family::for_each_linked_event(f, family::kEventPlinks, id_, [&](XmlCursorHandle ev) -> int {
    const int links = count(f, ev, "events/event/plinks/plink");
    bool linked = false;
    for (int i = 0; i < links && !linked; ++i) linked = read_int(f, ev, nth("events/event/plinks/plink", i)) == id_;
    if (!linked) return 0;
    return unchanged_.append(0, "person/events/event") ||
           unchanged_.copy(0, "person/events/event", f, ev, "events/event");
  });
  if (linked_events) return 1;
  if (start(working_, "person") || working_.copy(0, "person", unchanged_, 0, "person")) return 1;

  if (start(unchanged_couples_, "couples")) return 1;
  const int couples = count(unchanged_, 0, "person/couples/couple");
  for (int i = 0; i < couples; ++i) {
    const std::string record =
        xml::format_path("Family/couples/couple[id=%d]", read_int(unchanged_, 0, nth("person/couples/couple", i)));
    if (!f.exists(0, record.c_str())) continue;  // a dangling entry: the commit drops it
    if (unchanged_couples_.append(0, "couples/couple") ||
        unchanged_couples_.copy(0, "couples/couple", f, 0, record.c_str())) {
      return 1;
    }
  }
  if (start(working_couples_, "couples") || working_couples_.copy(0, "couples", unchanged_couples_, 0, "couples")) {
    return 1;
  }

  // Sort is rewritten as the position in the list, in working_ alone and without a difference
  // mark: stored values 0, 4, 7 become 0, 1, 2. A negative sort in these lists then means an entry
  // removed since the load.
  for (const char* list : {"names", "fathers", "mothers", "couples", "children", "residences", "schools",
                           "occupations", "attrs", "physds", "illnesses"}) {
    const std::string path = list_path(list);
    const int n = count(working_, 0, path);
    for (int i = 0; i < n; ++i) {
      if (working_.set_attr_int(0, (nth(path, i) + "/sort").c_str(), i)) return 1;
    }
  }
  return 0;
}

// Gives a path such as "person/fathers/father[1]", or an empty string when the list has no such
// entry. The cast is there because the helpers take a non-const document; they only count and read
// here.
std::string WorkingCopy::entry_of(const char* list, int other) const {
  xml& w = const_cast<xml&>(working_);
  const int k = find(w, list_path(list), other);
  return k < 0 ? std::string() : nth(list_path(list), k);
}

// Returns an index among the copied events or -1. Dropping an event leaves its element in place,
// so the indexes of the others do not shift.
int WorkingCopy::event_copy(int event) const {
  xml& w = const_cast<xml&>(working_);
  const int n = count(w, 0, "person/events/event");
  for (int i = 0; i < n; ++i) {
    if (read_int(w, 0, nth("person/events/event", i) + "/id") == event) return i;
  }
  return -1;
}

void WorkingCopy::set_sex(const char* sex) {
  if (error_) return;
  check(working_.set_attr_mark_diff(0, "person/sex", unchanged_, 0, sex));
}

void WorkingCopy::set_name(const char* name) {
  if (error_) return;
  if (count(working_, 0, "person/names/name") == 0) {
    // The entry is created with 0 as its content, which the name then replaces. append_entry() has
    // already marked it as different.
    check(append_entry(working_, "person/names/name", 0) || working_.set_text(0, "person/names/name", name));
    return;
  }
  // Only the first name is edited; further names stay as they are.
  check(working_.set_text_mark_diff(0, "person/names/name[0]", unchanged_, 0, name));
}

void WorkingCopy::set_note(const char* note) {
  if (error_) return;
  check(working_.set_text_mark_diff(0, "person/note", unchanged_, 0, note));
}

// A null or empty type is stored as biological. The path without an index works because
// append_entry() leaves the cursor on the new entry.
void WorkingCopy::add_relation(const char* list, int other, const char* type) {
  if (error_) return;
  const std::string entry = list_path(list);
  check(append_entry(working_, entry, other) ||
        working_.set_attr(0, (entry + "/type").c_str(), type && *type ? type : schema::kBiological));
}

// Marks the type attribute alone, not the whole entry. A relation that is not in the list is
// ignored without an error.
void WorkingCopy::set_relation_type(const char* list, int other, const char* type) {
  if (error_) return;
  const std::string entry = entry_of(list, other);
  if (entry.empty()) return;
  check(working_.set_attr(0, (entry + "/type").c_str(), type) ||
        working_.mark_attr_different(0, (entry + "/type").c_str()));
}

// The entry stays in the document with sort -1, so the commit still learns which relation went
// away and the indexes of its neighbours hold.
void WorkingCopy::remove_relation(const char* list, int other) {
  if (error_) return;
  const std::string entry = entry_of(list, other);
  if (entry.empty()) return;
  check(working_.set_attr_int(0, (entry + "/sort").c_str(), -1) || working_.mark_different(0, entry.c_str()));
}

// This person is stored as p2 and the partner as p1. With partner 0 no p1 is written, giving a
// couple with one known side. Returns the new couple's id, or 0 on failure.
int WorkingCopy::add_spouse(int partner) {
  if (error_) return 0;
  const int couple = db_.new_id();
  const int failed = working_couples_.append(0, "couples/couple") ||
                     working_couples_.mark_different(0, "couples/couple") ||
                     working_couples_.set_attr_int(0, "couples/couple/id", couple) ||
                     (partner && working_couples_.set_int(0, "couples/couple/p1", partner)) ||
                     working_couples_.set_int(0, "couples/couple/p2", id_) ||
                     append_entry(working_, "person/couples/couple", couple);
  return check(failed) ? 0 : couple;
}

// Returns the new event's id, or 0 on failure. A failure halfway may leave a partial event in the
// copy, but error_ is then set and commit() refuses the whole copy.
int WorkingCopy::add_event(const char* type, const char* date) {
  if (error_) return 0;
  const int event = db_.new_id();
  if (check(working_.append(0, "person/events/event") || working_.mark_different(0, "person/events/event") ||
            working_.set_attr_int(0, "person/events/event/id", event) ||
            working_.set_attr(0, "person/events/event/type", type) ||
            working_.set_attr_int(0, "person/events/event/pid", id_) ||
            (date && *date && working_.set_text(0, "person/events/event/date", date)))) {
    return 0;
  }
  // The person himself is linked first. A birth also links his biological parents, where a missing
  // type counts as biological and removed entries are passed over: for person 5 with father 7 of
  // no type and a removed mother 8, the links are 5 and 7.
  std::vector<int> links{id_};
  const std::string t = type;
  if (t == "BIRT") {
    for (const char* list : {"fathers", "mothers"}) {
      const std::string path = list_path(list);
      const int n = count(working_, 0, path);
      for (int i = 0; i < n; ++i) {
        const std::string entry = nth(path, i);
        const std::string relation = read(working_, 0, entry + "/type");
        if (read_int(working_, 0, entry + "/sort") < 0) continue;
        if (!relation.empty() && relation != schema::kBiological) continue;
        links.push_back(read_int(working_, 0, entry));
      }
    }
  }
  // The event is found by its id, so if it is the third in the copy the links go under
  // "person/events/event[2]/plinks/plink".
  const std::string plinks = nth("person/events/event", event_copy(event)) + "/plinks/plink";
  for (int link : links) {
    if (check(working_.append(0, plinks.c_str()) || working_.set_int(0, plinks.c_str(), link))) return 0;
  }
  // Birth and death are referred to by an element of the person, the types of list_of_type() by a
  // list entry holding the event's id. Any other type needs no reference here.
  if (t == "BIRT" || t == "DEAT") {
    const char* element = t == "BIRT" ? "person/born" : "person/dead";
    if (check(working_.set_int(0, element, event) || working_.mark_different(0, element))) return 0;
  } else if (const char* list = list_of_type(t)) {
    if (check(append_entry(working_, list_path(list), event))) return 0;
  }
  return event;
}

// A couple event carries the couple's id as cid instead of a pid. A couple that is not in the
// working copy gives 0 without setting error_.
int WorkingCopy::add_couple_event(int couple, const char* type) {
  if (error_) return 0;
  const std::string record = xml::format_path("couples/couple[id=%d]", couple);
  if (!working_couples_.exists(0, record.c_str())) return 0;
  const int event = db_.new_id();
  if (check(working_.append(0, "person/events/event") || working_.mark_different(0, "person/events/event") ||
            working_.set_attr_int(0, "person/events/event/id", event) ||
            working_.set_attr(0, "person/events/event/type", type) ||
            working_.set_attr_int(0, "person/events/event/cid", couple))) {
    return 0;
  }
  const std::string e = nth("person/events/event", event_copy(event));
  // Each known partner is written twice, as the event's p1 or p2 attribute and as a link. A couple
  // with p1 missing and p2 5 gives one p2 attribute and one link to 5.
  for (const char* side : {"p1", "p2"}) {
    const int partner = read_int(working_couples_, 0, record + "/" + side);
    if (!partner) continue;
    if (check(working_.set_attr_int(0, (e + "/" + side).c_str(), partner) ||
              working_.append(0, (e + "/plinks/plink").c_str()) ||
              working_.set_int(0, (e + "/plinks/plink").c_str(), partner))) {
      return 0;
    }
  }
  const std::string t = type;
  const char* element = t == "MARR" ? "wedding" : t == "DIV" ? "divorce" : t == "COHB" ? "cohabit" : nullptr;
  if (element) {  // other family tags are found through @cid alone
    const std::string path = record + "/" + element;
    if (check(working_couples_.set_int(0, path.c_str(), event) || working_couples_.mark_different(0, path.c_str()))) {
      return 0;
    }
  }
  return event;
}

// Only the date element is marked as different, not the event. An event that has no copy here is
// ignored.
void WorkingCopy::set_event_date(int event, const char* date) {
  if (error_) return;
  const int copy = event_copy(event);
  if (copy < 0) return;
  const std::string e = nth("person/events/event", copy);
  check(working_.set_text(0, (e + "/date").c_str(), date) || working_.mark_different(0, (e + "/date").c_str()));
}

// Shared by unlink_event() and delete_event(), which differ only in the negative sort they pass.
// The element itself stays until the commit.
void WorkingCopy::drop_event(int event, int sort) {
  if (error_) return;
  const int copy = event_copy(event);
  if (copy < 0) return;
  const std::string e = nth("person/events/event", copy);
  check(working_.set_attr_int(0, (e + "/sort").c_str(), sort) || working_.mark_different(0, e.c_str()));
}

void WorkingCopy::unlink_event(int event) { drop_event(event, -1); }

void WorkingCopy::delete_event(int event) { drop_event(event, -9); }

// Sets only the sort; mark_dropped() adds the mark at commit and carries the removal over to the
// event.
void WorkingCopy::remove_list_entry(const char* list, int event) {
  if (error_) return;
  const std::string entry = entry_of(list, event);
  if (entry.empty()) return;
  check(working_.set_attr_int(0, (entry + "/sort").c_str(), -1));
}

// Writes 0 as the reference instead of removing the element, so the change can carry a mark. The
// event itself is not touched.
void WorkingCopy::clear_life_event(const char* element) {
  if (error_) return;
  const std::string path = std::string("person/") + element;
  check(working_.set_text(0, path.c_str(), "0") || working_.mark_different(0, path.c_str()));
}

// Runs at the start of a commit and gives a difference mark to entries and events with a negative
// sort, including those whose sort was set without one. Entries with sort 0 or above are left
// alone.
void WorkingCopy::mark_dropped() {
  if (error_) return;
  for (const char* list : {"names", "fathers", "mothers", "couples", "children", "attrs", "physds", "files"}) {
    const std::string path = list_path(list);
    const int n = count(working_, 0, path);
    for (int i = 0; i < n; ++i) {
      if (read_int(working_, 0, nth(path, i) + "/sort") >= 0) continue;
      if (check(working_.mark_different(0, nth(path, i).c_str()))) return;
    }
  }
  const int events = count(working_, 0, "person/events/event");
  for (int i = 0; i < events; ++i) {
    const std::string e = nth("person/events/event", i);
    if (read_int(working_, 0, e + "/sort") >= 0) continue;
    if (check(working_.mark_different(0, e.c_str()))) return;
  }
  // The entries of these four lists hold event ids. Removing an entry therefore also gives the
  // event's copy sort -1, if the event is in the copy.
  for (const char* list : {"residences", "schools", "occupations", "illnesses"}) {
    const std::string path = list_path(list);
    const int n = count(working_, 0, path);
    for (int i = 0; i < n; ++i) {
      const std::string entry = nth(path, i);
      if (read_int(working_, 0, entry + "/sort") >= 0) continue;
      if (check(working_.mark_different(0, entry.c_str()))) return;
      const int copy = event_copy(read_int(working_, 0, entry));
      if (copy >= 0 && check(working_.set_attr_int(0, (nth("person/events/event", copy) + "/sort").c_str(), -1))) {
        return;
      }
    }
  }
}

// mark_dropped() must run before the error test, since it can fail too. The result is that of
// person::commit; a failure there leaves the copy and its marks as they were edited.
int WorkingCopy::commit(PersonChangeList* changes, bool reload) {
  mark_dropped();
  // A copy that failed to load or to take an edit is not what the user
  // sees: it never reaches the database.
  if (error_) return err::fail(error_);
  const int result = person::commit(db_, working_, working_couples_, changes);
  if (result == 0) {
    // The database has the changes; what fails from here on only leaves
    // this copy unusable (error() says so), the commit stands.
    KeepLastError keep;
    // The marks go so that the next commit does not send the same changes again. If that fails no
    // rebuild follows, because a successful one would reset error_.
    if (!check(working_.remove_diff_marks(0) || working_couples_.remove_diff_marks(0)) && reload) rebuild();
  }
  return result;
}

namespace {

// The working copies that take every relation, couple, event and file of the
// stored person away in one commit.
int build_deletion(xml& f, int id, const std::string& stored, xml& w, xml& c) {
  // Starts from the stored record, so w holds his present lists, while c begins empty and receives
  // only the couples he belongs to.
  if (start(w, "person") || w.copy(0, "person", f, 0, stored.c_str()) || start(c, "couples")) return 1;
  for (const char* list : {"fathers", "mothers", "children", "couples"}) {
    const std::string path = list_path(list);
    const int n = count(w, 0, path);
    for (int i = 0; i < n; ++i) {
      const std::string entry = nth(path, i);
      // A couple needs its record in c as well as the entry in w. An entry whose record does not
      // exist is still marked as removed.
      if (std::strcmp(list, "couples") == 0) {
        const std::string record = xml::format_path("Family/couples/couple[id=%d]", read_int(w, 0, entry));
        if (f.exists(0, record.c_str()) &&
            (c.append(0, "couples/couple") || c.copy(0, "couples/couple", f, 0, record.c_str()))) {
          return 1;
        }
      }
      if (w.set_attr_int(0, (entry + "/sort").c_str(), -1) || w.mark_different(0, entry.c_str())) return 1;
    }
  }
  // Emptied first so that the events appended below are the only ones the commit sees.
  if (w.remove(0, "person/events")) return 1;
  const int events = family::for_each_linked_event(f, family::kEventOwner | family::kEventPartners, id,
                                                   [&](XmlCursorHandle ev) -> int {
    const std::string type = read(f, ev, "events/event/type");
    // Takes the events he owns and the weddings, divorces and cohabitations in which he is a
    // partner. For person 5 that includes a MARR with p1 5, but not a BIRT with pid 9 that merely
    // links to him; delete_person() removes such a link later.
    const bool couple_type = type == "MARR" || type == "DIV" || type == "COHB";
    if (read_int(f, ev, "events/event/pid") != id &&
        !(couple_type && (read_int(f, ev, "events/event/p1") == id || read_int(f, ev, "events/event/p2") == id))) {
      return 0;
    }
    return w.append(0, "person/events/event") || w.copy(0, "person/events/event", f, ev, "events/event") ||
           w.set_attr_int(0, "person/events/event/sort", -1) || w.mark_different(0, "person/events/event");
  });
  if (events) return 1;
  const int files = count(w, 0, "person/files/file");
  for (int i = 0; i < files; ++i) {
    const std::string file = nth("person/files/file", i);
    if (w.set_attr_int(0, (file + "/sort").c_str(), -1) || w.mark_different(0, file.c_str())) return 1;
  }
  return 0;
}

}  // namespace

int delete_person(family::Database& db, int id, PersonChangeList* changes) {
  // The commit and the removal of his record and links are saved as one,
  // and told as one.
  family::SaveBatch one_save;
  family::NoticeBatch one_notice;
  xml& f = db.doc;
  const std::string stored = xml::format_path("Family/persons/person[id=%d]", id);
  // An id of 0 or below, or one without a record, fails as not existing before anything is
  // changed.
  if (id <= 0 || !f.exists(0, stored.c_str())) return err::fail(err::not_exist);
  xml w, c;
  if (build_deletion(f, id, stored, w, c)) return 1;
  // His files and picture, named before the commit takes the list away.
  std::vector<std::string> files;
  const int n = count(w, 0, "person/files/file");
  // The list first holds paths within w; the next loop replaces each path with the stored name
  // found there.
  for (int i = 0; i < n; ++i) files.push_back(nth("person/files/file", i));
  files.push_back("person/defpic");
  for (std::string& file : files) {
    // A virtual file is not released: its name becomes empty and the release loop skips it.
    const bool stored_file = read(w, 0, file + "/rname/virtual") != "yes";
    file = stored_file ? read(w, 0, file + "/rname") : std::string();
  }
  if (person::commit(db, w, c, changes)) return 1;
  if (changes) changes->flags |= PersonChangeList::kRelationsChanged;
  for (const std::string& rname : files) {
    if (rname.empty()) continue;
    KeepLastError keep;  // a file the store no longer holds costs nothing
    if (mmfiles::release(db, strutil::utf8_to_wide(rname).c_str()))
      trace::error("delete person", "a file of the person was not released");
  }
  // His links go before his record: a failure between them leaves a person
  // without relations, never a link to nobody.
  const int unlinked = family::for_each_linked_event(f, family::kEventPlinks, id, [&](XmlCursorHandle ev) -> int {
    // Runs from the end because a removal shifts the later indexes down. With links 5, 8, 5 and id
    // 5 it removes [2] and then [0]; going forward, the entry after a removed one would be passed
    // over.
    for (int i = count(f, ev, "events/event/plinks/plink") - 1; i >= 0; --i) {
      const std::string link = nth("events/event/plinks/plink", i);
      if (read_int(f, ev, link) == id && f.remove(ev, link.c_str())) return 1;
    }
    return 0;
  });
  if (unlinked) return 1;
  if (f.remove(0, stored.c_str())) return 1;
  // The views drop him only now that his record is gone.
  PersonChangeList gone;
  // Stands in when the caller gave no change list, so that the removal is announced either way.
  gone.add(id);
  gone.flags = PersonChangeList::kRelationsChanged;
  family::announce_persons(db, changes ? *changes : gone);
  return 0;
}
