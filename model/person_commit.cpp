// The person commit: the marked parts of a person's working copies go into
// the Family document, the other side of every changed relation follows,
// events are written, unlinked or deleted, and the derived data of everyone
// touched is recomputed.
//
// Records are looked up by id through predicates on the live tree, so a
// lookup never sees a removed record and never misses one appended earlier in
// the same commit.
#include "model/person_commit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/accessories.h"
#include "model/changes.h"
#include "model/doc_optional.h"
#include "model/family.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "model/options.h"
#include "model/person_commit_internal.h"
#include "store/trace.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/strutil.h"

void PersonChangeList::add(int id) {
  if (id > 0 && !contains(id)) ids.push_back(id);
}

bool PersonChangeList::contains(int id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

namespace person {
namespace detail {

int to_int(const std::string& text) { return strutil::read_int(text.c_str()); }

int read_int(xml& doc, XmlCursorHandle c, const std::string& path) { return to_int(read(doc, c, path)); }

int sort_of(xml& doc, XmlCursorHandle c, const std::string& entry) { return read_int(doc, c, entry + "/sort"); }

bool has_sort(xml& doc, XmlCursorHandle c, const std::string& entry) {
  return doc.exists(c, (entry + "/sort").c_str());
}

int count(xml& doc, XmlCursorHandle c, const std::string& list) { return model::count_or_zero(doc, c, list.c_str()); }

std::string nth(const std::string& list, int i) { return xml::format_path("%s[%d]", list.c_str(), i); }

int find_entry(xml& doc, XmlCursorHandle c, const std::string& list, int id) {
  const int n = count(doc, c, list);
  for (int i = 0; i < n; ++i) {
    if (read_int(doc, c, nth(list, i)) == id) return i;
  }
  return -1;
}

int remove_entries(xml& doc, XmlCursorHandle c, const std::string& list, int id) {
  int removed = 0;
  for (int i = count(doc, c, list) - 1; i >= 0; --i) {
    const std::string entry = nth(list, i);
    if (read_int(doc, c, entry) == id) {
      check(doc.remove(c, entry.c_str()));
      ++removed;
    }
  }
  return removed;
}

int remove_if_present(xml& doc, XmlCursorHandle c, const std::string& path) {
  return doc.exists(c, path.c_str()) ? doc.remove(c, path.c_str()) : 0;
}

std::string container_of(const std::string& list) { return list.substr(0, list.rfind('/')); }

void remove_if_empty(xml& doc, XmlCursorHandle c, const std::string& list) {
  const std::string container = container_of(list);
  if (doc.exists(c, container.c_str()) && count(doc, c, list) == 0) check(doc.remove(c, container.c_str()));
}

bool is_biological(const std::string& type) { return type.empty() || type == "biological"; }

std::string person_path(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string couple_path(int id) { return xml::format_path("Family/couples/couple[id=%d]", id); }
std::string event_path(int id) { return xml::format_path("Family/events/event[id=%d]", id); }

bool person_exists(const Target& family, int id) {
  return id > 0 && family.db.doc.exists(family, person_path(id).c_str());
}

std::string main_name(const Target& family, int id) {
  if (id <= 0) return {};
  return read(family.db.doc, family, person_path(id) + "/names/name[0]");
}

void recompute(const Target& family, int id, xml* working) {
  Cursor p(family.db.doc);
  if (id <= 0 || p.open(family, person_path(id))) return;
  PersonCursors cursors;
  cursors.person = p.handle();
  cursors.working = working;
  cursors.family = &family.db.doc;
  check(compute_accessories(cursors, family.db.doc));
}

namespace {

const char* const kEventLists[] = {"born", "dead", "schools/school", "occupations/occupation",
                                   "residences/residence", "illnesses/illness"};
const char* const kCoupleEventElements[] = {"wedding", "divorce", "cohabit"};

// A file the person or event no longer names loses a reference; a record
// that is gone already (or a store that cannot be written) only costs the
// store a file it keeps too long.
void release_or_trace(family::Database& db, const std::string& rname) {
  KeepLastError keep;
  if (mmfiles::release(db, strutil::utf8_to_wide(rname).c_str()))
    trace::error("commit", "a file no longer named was not released");
}

void release_files(family::Database& db, XmlCursorHandle c, const std::string& list) {
  xml& f = db.doc;
  const int n = count(f, c, list);
  for (int i = 0; i < n; ++i) {
    const std::string entry = nth(list, i);
    const std::string rname = read(f, c, entry + "/rname");
    if (rname.empty() || read(f, c, entry + "/rname/virtual") == "yes") continue;
    release_or_trace(db, rname);
  }
}

}  // namespace

void delete_event(const Target& family, int event_id, int own_id, PersonChangeList* changes) {
  xml& f = family.db.doc;
  int owner = 0, couple = 0;
  {
    Cursor e(f);
    if (e.open(family, event_path(event_id))) return;
    owner = read_int(f, e.handle(), "event/pid");
    couple = read_int(f, e.handle(), "event/cid");
    release_files(family.db, e.handle(), "event/sources/source");
    release_files(family.db, e.handle(), "event/docs/doc");
  }
  check(remove_if_present(f, family, event_path(event_id)));

  // Nothing may go on naming the event: the owner's lists and the couple.
  if (person_exists(family, owner)) {
    Cursor p(f);
    if (!p.open(family, person_path(owner))) {
      bool touched = false;
      for (const char* list : kEventLists) {
        const std::string path = std::string("person/") + list;
        if (remove_entries(f, p.handle(), path, event_id)) {
          touched = true;
          if (std::strchr(list, '/')) remove_if_empty(f, p.handle(), path);
        }
      }
      p.release();
      if (touched && owner != own_id) {
        recompute(family, owner, nullptr);
        if (changes) changes->add(owner);
      }
    }
  }
  if (couple > 0) {
    Cursor q(f);
    if (!q.open(family, couple_path(couple))) {
      for (const char* element : kCoupleEventElements) {
        const std::string path = std::string("couple/") + element;
        if (read_int(f, q.handle(), path) == event_id) check(f.remove(q.handle(), path.c_str()));
      }
    }
  }

  // The event clipboard names its event by a leading 32-bit little-endian id.
  const std::vector<uint8_t> payload = model::host().event_clipboard();
  if (payload.size() >= 4) {
    const uint32_t id = payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<uint32_t>(payload[3]) << 24;
    if (static_cast<int32_t>(id) == event_id) model::host().clear_clipboard();
  }
}

}  // namespace detail

using namespace detail;

namespace {

const char* const kRelationLists[] = {"person/fathers/father", "person/mothers/mother", "person/children/child"};
const char* const kPersonLists[] = {"person/residences/residence", "person/attrs/attr",
                                    "person/schools/school",       "person/occupations/occupation",
                                    "person/physds/physd",         "person/illnesses/illness"};

std::vector<int> stored_ids(xml& f, XmlCursorHandle c, const std::string& list) {
  std::vector<int> out;
  const int n = count(f, c, list);
  for (int i = 0; i < n; ++i) out.push_back(read_int(f, c, nth(list, i)));
  return out;
}

// The person lists the parent without a relation type.
bool is_biological_parent(const Target& family, int child, int parent) {
  xml& f = family.db.doc;
  Cursor k(f);
  if (!person_exists(family, child) || k.open(family, person_path(child))) return false;
  for (const char* list : {"person/fathers/father", "person/mothers/mother"}) {
    const int n = count(f, k.handle(), list);
    for (int i = 0; i < n; ++i) {
      const std::string entry = nth(list, i);
      if (read_int(f, k.handle(), entry) == parent && is_biological(read(f, k.handle(), entry + "/type"))) return true;
    }
  }
  return false;
}

bool is_display_type(const std::string& type) { return type == "BIRT" || type == "DEAT" || type == "OCCU"; }

// Drops the entries of a list of the stored event whose @sort is below 0
// (releasing their files when asked) and removes @sort from the others.
void drop_removed_entries(family::Database& db, XmlCursorHandle e, const std::string& list, bool files) {
  xml& f = db.doc;
  for (int i = count(f, e, list) - 1; i >= 0; --i) {
    const std::string entry = nth(list, i);
    if (sort_of(f, e, entry) < 0) {
      if (files) {
        const std::string rname = read(f, e, entry + "/rname");
        if (!rname.empty() && read(f, e, entry + "/rname/virtual") != "yes") {
          release_or_trace(db, rname);
        }
      }
      check(f.remove(e, entry.c_str()));
    } else {
      check(f.remove(e, (entry + "/sort").c_str()));
    }
  }
  remove_if_empty(f, e, list);
}

// Writes an event copy with @sort 0 or more over the stored event.
void write_event(const Target& family, xml& working, XmlCursorHandle w, const std::string& copy, int event_id,
                 int own_id) {
  xml& f = family.db.doc;
  const std::string plinks = copy + "/plinks/plink";
  if (find_entry(working, w, plinks, own_id) < 0) {
    check(working.append(w, plinks.c_str()));
    check(working.set_int(w, "person/events/event/plinks/plink", own_id));
  }
  Cursor e(f);
  if (e.open(family, event_path(event_id))) {
    check(f.append(family, "Family/events/event"));
    if (e.open(family, "Family/events/event")) return;
  }
  // Cleared first: a cursor that had read the stored event must not keep
  // levels on the replaced subtree.
  check(f.clear_element(e.handle(), "event"));
  check(f.copy(e.handle(), "event", working, w, copy.c_str()));
  drop_removed_entries(family.db, e.handle(), "event/sources/source", true);
  drop_removed_entries(family.db, e.handle(), "event/docs/doc", true);
  drop_removed_entries(family.db, e.handle(), "event/plinks/plink", false);
  const int pid = read_int(f, e.handle(), "event/pid");
  if (pid > 0 && find_entry(f, e.handle(), "event/plinks/plink", pid) < 0) {
    if (!f.exists(e.handle(), "event/type")) {
      check(f.remove(e.handle(), "event/pid"));
    } else {
      // The owner of an event is always linked to it.
      check(f.append(e.handle(), "event/plinks/plink"));
      check(f.set_int(e.handle(), "event/plinks/plink", pid));
    }
  }
  check(f.remove(e.handle(), "event/sort"));
  check(f.remove_diff_marks(e.handle()));
}

// The partners of a couple as the working couples document has them, else
// as Family has them.
void couple_partners(const Target& family, xml& couples, XmlCursorHandle cc, int couple, int* p1, int* p2) {
  *p1 = *p2 = 0;
  const std::string in_c = xml::format_path("couples/couple[id=%d]", couple);
  if (cc != xml::kNoCursor && couples.exists(cc, in_c.c_str())) {
    *p1 = read_int(couples, cc, in_c + "/p1");
    *p2 = read_int(couples, cc, in_c + "/p2");
  } else if (family.db.doc.exists(family, couple_path(couple).c_str())) {
    *p1 = read_int(family.db.doc, family, couple_path(couple) + "/p1");
    *p2 = read_int(family.db.doc, family, couple_path(couple) + "/p2");
  }
}

// Step 5 of the commit: the display argument of the person's event copies
// after his main name changed.
void refresh_event_args(const Target& family, xml& working, XmlCursorHandle w, xml& couples,
                        XmlCursorHandle cc, int own_id, const std::string& name) {
  const int n = count(working, w, "person/events/event");
  for (int i = 0; i < n; ++i) {
    const std::string e = nth("person/events/event", i);
    const int cid = read_int(working, w, e + "/cid");
    std::string arg;
    if (read_int(working, w, e + "/pid") == own_id) {
      arg = name;
    } else if (cid > 0) {
      int p1 = 0, p2 = 0;
      couple_partners(family, couples, cc, cid, &p1, &p2);
      auto name_of = [&](int p) { return p == own_id ? name : main_name(family, p); };
      const std::u16string a = strutil::utf8_to_wide(name_of(p1)), b = strutil::utf8_to_wide(name_of(p2));
      arg = strutil::wide_to_utf8(event::join_names(a.c_str(), b.c_str()));
    } else {
      continue;
    }
    check(working.set_attr(w, (e + "/arg").c_str(), arg.c_str()));
    check(working.mark_different(w, e.c_str()));
  }
}

std::string cut(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // whole characters
  text.resize(n);
  return text;
}

}  // namespace

int commit(family::Database& db, xml& working, xml& couples, PersonChangeList* changes) {
  model::Outcome out;
  xml& f = db.doc;
  // 1. What was marked.
  if (changes) changes->clear();
  Cursor w(working), cc(couples), fam(f);
  if (w.open(0, "person") || !db.is_open() || fam.open(0, "Family")) return err::fail(err::bad_parameter);
  if (cc.open(0, "couples")) cc.release();  // no couples document: nothing of it is read
  bool changed = working.root_has_diff_marks(w.handle()) ||
                 (cc.handle() != xml::kNoCursor && couples.root_has_diff_marks(cc.handle()));

  // 2. Whom. A person without an id would be stored without one: refuse.
  const int id = read_int(working, w.handle(), "person/id");
  if (id <= 0) return err::fail(err::bad_parameter);
  if (changes) changes->add(id);

  // 3. The stored person, or a new one.
  Cursor p(f);
  if (p.open(fam.handle(), person_path(id))) {
    check(f.append(fam.handle(), "Family/persons/person"));
    if (p.open(fam.handle(), "Family/persons/person")) return 1;
    check(f.set_attr_int(p.handle(), "person/id", id));
    const FileTime now = datetime::now();
    check(f.set_attr_time(p.handle(), "person/lastmod", &now));
    if (changes) changes->flags |= PersonChangeList::kRelationsChanged;
    check(working.mark_attr_different(w.handle(), "person/sex"));
    if (read(working, w.handle(), "person/born").empty()) check(working.set_text(w.handle(), "person/born", ""));
    check(working.mark_different(w.handle(), "person/born"));
    changed = true;  // a new record is a change to save
  }
  const XmlCursorHandle ph = p.handle(), wh = w.handle();
  const Target fh{db, fam.handle()};
  int flags = 0;

  // 4. Sex.
  if (working.is_marked_different(wh, "person/sex")) {
    const std::string sex = read(working, wh, "person/sex");
    if (sex.empty()) check(f.remove(ph, "person/sex"));
    else check(f.set_attr(ph, "person/sex", sex.c_str()));
    flags |= PersonChangeList::kDisplayChanged;
  }

  // 5. Names.
  if (working.exists(wh, "person/names") && working.has_diff_marks(wh, "person/names")) {
    const std::string before = cut(read(f, ph, "person/names/name[0]"), kMaxMainName);
    check(merge_list(ph, "person/names/name", f, working));
    const std::string after = cut(read(f, ph, "person/names/name[0]"), kMaxMainName);
    if (before != after) {
      for (const char* list : {"person/fathers/father", "person/mothers/mother", "person/children/child",
                               "person/couples/couple"}) {
        check(recompute_relatives_accessories(db, ph, list, changes));
      }
      refresh_event_args(fh, working, wh, couples, cc.handle(), id, after);
    }
    flags |= PersonChangeList::kDisplayChanged;
  }

  // 6. Birth and death.
  static const struct {
    const char* element;
    const char* type;
  } kLife[] = {{"born", "BIRT"}, {"dead", "DEAT"}};
  for (const auto& life : kLife) {
    const std::string path = std::string("person/") + life.element;
    if (!working.is_marked_different(wh, path.c_str())) continue;
    const int event_id = read_int(working, wh, path);
    if (event_id != 0) {
      check(f.set_int(ph, path.c_str(), event_id));
      continue;
    }
    check(f.remove(ph, path.c_str()));
    const int n = count(working, wh, "person/events/event");
    for (int i = 0; i < n; ++i) {
      const std::string e = nth("person/events/event", i);
      if (read(working, wh, e + "/type") != life.type || read_int(working, wh, e + "/pid") != id) continue;
      check(working.set_attr_int(wh, (e + "/sort").c_str(), -9));
      check(working.mark_different(wh, e.c_str()));
    }
  }

  // 7. Default picture.
  if (working.is_marked_different(wh, "person/defpic") || working.is_marked_different(wh, "person/defpic/title") ||
      working.is_marked_different(wh, "person/defpic/rname")) {
    for (const char* part : {"person/defpic/title", "person/defpic/rname"}) {
      if (read(working, wh, part).empty()) check(f.remove(ph, part));
      else check(f.copy(ph, part, working, wh, part));  // rname keeps its @virtual
    }
    if (read(f, ph, "person/defpic/rname").empty()) check(f.remove(ph, "person/defpic"));
    if (g_chart_options.photo_boxes()) flags |= PersonChangeList::kDisplayChanged;
  }

  // 8. Relations.
  bool couples_written = false;
  for (const char* list : kRelationLists) {
    const std::string container = container_of(list);
    if (!working.exists(wh, container.c_str()) || !working.has_diff_marks(wh, container.c_str())) continue;
    check(commit_relations(db, ph, working, list, id, changes, nullptr));
    remove_if_empty(f, ph, list);
    flags |= PersonChangeList::kRelationsChanged;
  }
  if ((working.exists(wh, "person/couples") && working.has_diff_marks(wh, "person/couples")) ||
      (cc.handle() != xml::kNoCursor && couples.root_has_diff_marks(cc.handle()))) {
    check(commit_relations(db, ph, working, "person/couples/couple", id, changes,
                           cc.handle() != xml::kNoCursor ? &couples : nullptr));
    remove_if_empty(f, ph, "person/couples/couple");
    flags |= PersonChangeList::kRelationsChanged;
    couples_written = true;
  }

  // 9. Lists.
  std::vector<std::string> merged_event_lists;
  for (const char* list : kPersonLists) {
    const std::string container = container_of(list);
    if (!working.exists(wh, container.c_str()) || !working.has_diff_marks(wh, container.c_str())) continue;
    check(merge_list(ph, list, f, working));
    remove_if_empty(f, ph, list);
    if (std::strcmp(list, "person/attrs/attr") && std::strcmp(list, "person/physds/physd")) {
      merged_event_lists.push_back(list);
    }
  }

  // 10. Note.
  if (working.is_marked_different(wh, "person/note")) {
    const std::string note = read(working, wh, "person/note");
    if (note.empty()) check(f.remove(ph, "person/note"));
    else check(f.set_text(ph, "person/note", note.c_str()));
  }

  // 11. Events.
  if (working.exists(wh, "person/events") && working.has_diff_marks(wh, "person/events")) {
    const int n = count(working, wh, "person/events/event");
    for (int i = 0; i < n; ++i) {
      const std::string e = nth("person/events/event", i);
      if (changes) {
        if (!working.has_diff_marks(wh, e.c_str())) continue;
        const int links = count(working, wh, e + "/plinks/plink");
        for (int k = 0; k < links; ++k) changes->add(read_int(working, wh, nth(e + "/plinks/plink", k)));
      }
      const std::string type = read(working, wh, e + "/type");
      if (is_display_type(type)) flags |= PersonChangeList::kDisplayChanged;
      const int event_id = read_int(working, wh, e + "/id");
      const int sort = sort_of(working, wh, e);
      const int owner = read_int(working, wh, e + "/pid");
      if (event_id <= 0) continue;  // a copy without an id cannot be stored
      if (sort < 0) {
        if (!f.exists(fh, event_path(event_id).c_str())) continue;
        bool remove = sort == -9 || owner == id;
        if (!remove) {
          Cursor ev(f);
          if (ev.open(fh, event_path(event_id))) continue;
          // A biological parent stays linked to the child's birth while the
          // relation lasts; only removing the relation drops that link.
          if (type == "BIRT" && is_biological_parent(fh, owner, id)) continue;
          remove_entries(f, ev.handle(), "event/plinks/plink", id);
          remove_if_empty(f, ev.handle(), "event/plinks/plink");
          int p1 = read_int(working, wh, e + "/p1"), p2 = read_int(working, wh, e + "/p2");
          const int cid = read_int(working, wh, e + "/cid");
          if (!p1 && !p2 && cid > 0) couple_partners(fh, couples, cc.handle(), cid, &p1, &p2);
          const bool couple_type = type == "MARR" || type == "DIV" || type == "COHB";
          remove = count(f, ev.handle(), "event/plinks/plink") == 0 || (couple_type && (p1 == id || p2 == id));
        }
        if (remove) {
          delete_event(fh, event_id, id, changes);
          check(working.set_attr_int(wh, (e + "/sort").c_str(), -1));
        }
        continue;
      }
      const int cid = read_int(working, wh, e + "/cid");
      if (cid > 0 && !f.exists(fh, couple_path(cid).c_str())) continue;  // its couple is gone: it would dangle
      if (type == "BIRT" && person_exists(fh, owner)) {
        // Whoever made the copy, a birth links exactly the owner's stored
        // biological parents: the relation owns that link.
        Cursor o(f);
        if (!o.open(fh, person_path(owner))) {
          for (const char* list : {"person/fathers/father", "person/mothers/mother"}) {
            const int parents = count(f, o.handle(), list);
            for (int k = 0; k < parents; ++k) {
              const std::string entry = nth(list, k);
              const int parent = read_int(f, o.handle(), entry);
              if (!person_exists(fh, parent)) continue;
              check(link_birth_plink(0, read(f, o.handle(), entry + "/type").c_str(), e.c_str(), working, wh, parent));
            }
          }
        }
      }
      write_event(fh, working, wh, e, event_id, id);
      if ((type == "BIRT" || type == "DEAT" || type == "OCCU" || type == "RESI") && owner != id &&
          person_exists(fh, owner)) {
        recompute(fh, owner, &working);
      }
    }
  }

  // 12. Files.
  if (working.exists(wh, "person/files") && working.has_diff_marks(wh, "person/files")) {
    check(merge_list(ph, "person/files/file", f, working));
    remove_if_empty(f, ph, "person/files/file");
  }

  // born, dead and the event lists written here name events that exist: an
  // event deleted, or never written, while the working copy still named it
  // leaves no dangling reference.
  for (const char* element : {"person/born", "person/dead"}) {
    const int event_id = read_int(f, ph, element);
    if (f.exists(ph, element) && (event_id <= 0 || !f.exists(fh, event_path(event_id).c_str()))) {
      check(f.remove(ph, element));
    }
  }
  for (const std::string& list : merged_event_lists) {
    for (int i = count(f, ph, list) - 1; i >= 0; --i) {
      const std::string entry = nth(list, i);
      const int event_id = read_int(f, ph, entry);
      if (event_id <= 0 || !f.exists(fh, event_path(event_id).c_str())) check(f.remove(ph, entry.c_str()));
    }
    remove_if_empty(f, ph, list);
  }
  if (couples_written) {
    for (int couple : stored_ids(f, ph, "person/couples/couple")) {
      Cursor q(f);
      if (q.open(fh, couple_path(couple))) continue;
      for (const char* element : {"couple/wedding", "couple/divorce", "couple/cohabit"}) {
        const int event_id = read_int(f, q.handle(), element);
        if (f.exists(q.handle(), element) && (event_id <= 0 || !f.exists(fh, event_path(event_id).c_str()))) {
          check(f.remove(q.handle(), element));
        }
      }
    }
  }

  // 13. Markers.
  check(f.remove_diff_marks(ph));

  if (changes) changes->flags |= flags;
  // 14. Derived data, time of change, save.
  if (changed) {
    PersonCursors cursors;
    cursors.person = ph;
    cursors.working = &working;
    cursors.family = &f;
    check(compute_accessories(cursors, f));
    const FileTime now = datetime::now();
    check(f.set_attr_time(ph, "person/lastmod", &now));
    p.release();
    fam.release();
    // Only the open database saves in the background; another one is
    // written by whoever built it.
    if (&db == &family::current()) family::save_database(db);
    if (changes) {
      family::announce_persons(db, *changes);
    } else {
      PersonChangeList self;
      self.add(id);
      self.flags = flags | PersonChangeList::kRelationsChanged;
      family::announce_persons(db, self);
    }
  }
  return out.result();
}

int commit_new(family::Database& db, xml& working, xml* couples) {
  model::Outcome out;
  xml empty;
  if (!couples) {
    check(empty.create(nullptr, "couples"));
    couples = &empty;
  }
  Cursor cc(*couples), w(working);
  if (!cc.open(0, "couples")) {
    const int n = count(*couples, cc.handle(), "couples/couple");
    for (int i = 0; i < n; ++i) check(couples->mark_different(cc.handle(), nth("couples/couple", i).c_str()));
  }
  if (!w.open(0, "person") && !read(working, w.handle(), "person/names/name[0]").empty()) {
    check(working.mark_different(w.handle(), "person/names/name[0]"));
  }
  cc.release();
  w.release();
  // Copies that could not be marked whole never reach the database.
  if (out.failed()) return out.result();
  return commit(db, working, *couples, nullptr);
}

int merge_list(XmlCursorHandle person, const char* list_path, xml& family_doc, xml& working) {
  model::Outcome out;
  if (!list_path) return err::fail(err::bad_parameter);
  Cursor w(working);
  if (w.open(0, "person")) return 1;
  const std::string list = list_path;
  const std::string container = container_of(list);
  const bool event_list = list == "person/residences/residence" || list == "person/schools/school" ||
                          list == "person/occupations/occupation" || list == "person/illnesses/illness";
  xml& f = family_doc;

  // 1. The stored entries go.
  while (f.exists(person, list.c_str())) {
    if (f.remove(person, list.c_str())) break;
  }
  // 2. The working entries that stay come back, in working order. Every
  //    removed event entry is collected, however many there are.
  std::vector<int> dropped;
  const int n = count(working, w.handle(), list);
  for (int i = 0; i < n; ++i) {
    const std::string entry = nth(list, i);
    const int sort = sort_of(working, w.handle(), entry);
    if (sort >= 0) {
      if (f.append(person, list.c_str())) continue;
      check(f.copy(person, list.c_str(), working, w.handle(), entry.c_str()));
      if (!has_sort(working, w.handle(), entry)) check(f.set_attr_int(person, (list + "/sort").c_str(), 0));
    } else if (event_list) {
      dropped.push_back(read_int(working, w.handle(), entry));
    }
  }
  // 3. Their events are deleted by the events step, which visits only marked
  //    copies.
  for (int event_id : dropped) {
    if (event_id <= 0) continue;
    const std::string copy = xml::format_path("person/events/event[id=%d]", event_id);
    if (!working.exists(w.handle(), copy.c_str())) continue;
    check(working.set_attr_int(w.handle(), (copy + "/sort").c_str(), -9));
    check(working.mark_different(w.handle(), copy.c_str()));
  }
  // 4. and 5. Order by @sort (a list of fewer than two has no order to
  // make), then drop the working-copy attributes.
  const bool names = list == "person/names/name";
  const int stored = count(f, person, list);
  if (stored > 1) check(f.sort(person, list.c_str(), "sort", xml::kSortNumeric));
  for (int i = 0; i < stored; ++i) {
    const std::string entry = nth(list, i);
    check(f.remove(person, (entry + "/sort").c_str()));
    if (!names) continue;
    for (const char* attr : {"/titl", "/suff"}) {
      if (f.exists(person, (entry + attr).c_str()) && read(f, person, entry + attr).empty()) {
        check(f.remove(person, (entry + attr).c_str()));
      }
    }
    if (f.exists(person, (entry + "/sg").c_str())) {
      bool sg = false;
      // A @sg that reads as no boolean counts as not set.
      if (f.get_attr_bool(person, (entry + "/sg").c_str(), &sg)) sg = false;
      if (!sg) check(f.remove(person, (entry + "/sg").c_str()));
    }
  }
  if (stored == 0 && f.exists(person, container.c_str())) check(f.remove(person, container.c_str()));
  // 6. No markers in the stored person.
  check(f.remove_diff_marks(person));
  return out.result();
}

int link_birth_plink(int relation_sort, const char* relation_type, const char* event_path, xml& doc,
                     XmlCursorHandle cursor, int parent_id) {
  model::Outcome out;
  if (!event_path || parent_id <= 0) return err::fail(err::bad_parameter);
  const std::string type = relation_type ? relation_type : "";
  const std::string event = event_path;
  const std::string plinks = event + "/plinks/plink";
  const bool linked = relation_sort >= 0 && is_biological(type);
  bool touched = false;
  const int n = count(doc, cursor, plinks);
  bool present = false;
  for (int i = 0; i < n; ++i) {
    const std::string entry = nth(plinks, i);
    if (read_int(doc, cursor, entry) != parent_id) continue;
    const int sort = sort_of(doc, cursor, entry);
    if (!linked && sort >= 0) {
      check(doc.set_attr_int(cursor, (entry + "/sort").c_str(), -1));
      touched = true;
    } else if (linked && sort < 0) {
      // A parent link the user had dropped comes back with the relation.
      check(doc.remove(cursor, (entry + "/sort").c_str()));
      touched = true;
    }
    present = true;
  }
  if (linked && !present) {
    check(doc.append(cursor, plinks.c_str()));
    check(doc.set_int(cursor, plinks.c_str(), parent_id));
    touched = true;
  }
  if (touched) check(doc.mark_different(cursor, event.c_str()));
  return out.result();
}

int recompute_relatives_accessories(family::Database& db, XmlCursorHandle person, const char* list_path,
                                    PersonChangeList* changes) {
  model::Outcome out;
  if (!list_path) return err::fail(err::bad_parameter);
  xml& family_doc = db.doc;
  Cursor fam_cursor(family_doc);
  if (fam_cursor.open(0, "Family")) return 1;
  const Target fam{db, fam_cursor.handle()};
  const std::string list = list_path;
  const bool couples = list == "person/couples/couple";
  const int own = read_int(family_doc, person, "person/id");
  const int n = count(family_doc, person, list);
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) {
    int other = read_int(family_doc, person, nth(list, i));
    if (couples) {
      int p1 = 0, p2 = 0;
      couple_partners(fam, family_doc, xml::kNoCursor, other, &p1, &p2);
      other = p1 == own ? p2 : p1;
    }
    if (other > 0 && other != own) ids.push_back(other);
  }
  for (int other : ids) {
    if (!person_exists(fam, other)) continue;
    recompute(fam, other, nullptr);
    if (changes) changes->add(other);
  }
  return out.result();
}

}  // namespace person
