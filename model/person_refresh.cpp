// Refresh of a person window's working copies after another window
// committed: the stored relations come in, the window's own pending edits
// stay.
//
// Pending couple edits: a couple record of the old working couples document
// is carried only while the new working person still lists the couple. When
// Family holds the record, the fresh copy takes over each part of it that the
// window had marked (p1 and p2 included), with its markers; a couple that
// Family does not hold yet (a partner just added) keeps the window's whole
// record, marked, so that the next commit writes it.
//
// Pending event edits: event copies come fresh from Family, except the
// marked copies of events that Family does not hold yet (unless their couple
// is gone), which would otherwise be lost while a list entry of the person
// still names them.
#include <algorithm>
#include <string>
#include <vector>

#include "model/event_links.h"
#include "model/family.h"
#include "model/node_read.h"
#include "model/person_commit.h"
#include "model/person_commit_internal.h"
#include "store/last_error.h"

namespace person {

using namespace detail;

namespace {

const char* const kRelationLists[] = {"person/fathers/father", "person/mothers/mother", "person/children/child",
                                      "person/couples/couple"};
const char* const kCoupleParts[] = {"p1", "p2", "wedding", "divorce", "cohabit", "note", "refn"};

// Makes target a copy of source (both with the root name given).
void replace_document(xml& target, xml& source, const char* root) {
  target.clear();
  check(target.create(nullptr, root));
  check(target.copy(0, root, source, 0, root));
}

}  // namespace

int merge_relation_list(xml& old_working, const char* list_path, xml& new_working, xml* committing_person) {
  model::Outcome out;
  if (!list_path) return err::fail(err::bad_parameter);
  const std::string list = list_path;
  Cursor o(old_working), r(new_working), n(committing_person ? *committing_person : old_working);
  if (o.open(0, "person") || r.open(0, "person")) return 1;
  if (committing_person && n.open(0, "person")) n.release();
  const XmlCursorHandle oh = o.handle(), rh = r.handle();

  // 1. The old entries.
  int largest = -1;
  const int old_count = count(old_working, oh, list);
  for (int i = 0; i < old_count; ++i) {
    const std::string entry = nth(list, i);
    const int sort = sort_of(old_working, oh, entry);
    largest = std::max(largest, sort);
    const int id = read_int(old_working, oh, entry);
    if (id <= 0) continue;
    const int k = find_entry(new_working, rh, list, id);
    if (k >= 0) {
      const std::string target = nth(list, k);
      if (sort < 0) {
        check(new_working.mark_different(rh, target.c_str()));
      } else if (old_working.is_marked_different(oh, entry.c_str())) {
        // The whole entry with its type and markers: the next commit then
        // writes it as the window had it.
        check(new_working.copy(rh, target.c_str(), old_working, oh, entry.c_str()));
      } else if (old_working.is_marked_different(oh, (entry + "/type").c_str())) {
        const std::string type = read(old_working, oh, entry + "/type");
        if (type.empty()) check(new_working.remove(rh, (target + "/type").c_str()));
        else check(new_working.set_attr(rh, (target + "/type").c_str(), type.c_str()));
        check(new_working.mark_attr_different(rh, (target + "/type").c_str()));
      }
      check(new_working.set_attr_int(rh, (target + "/sort").c_str(), sort));
      continue;
    }
    if (sort < 0 || !old_working.is_marked_different(oh, entry.c_str())) continue;
    // A pending addition, unless the committing window removed that relation.
    if (n.handle() != xml::kNoCursor) {
      const int c = find_entry(*committing_person, n.handle(), list, id);
      if (c >= 0 && sort_of(*committing_person, n.handle(), nth(list, c)) < 0) continue;
    }
    check(new_working.append(rh, list.c_str()));
    check(new_working.copy(rh, list.c_str(), old_working, oh, entry.c_str()));
    check(new_working.set_attr_int(rh, (list + "/sort").c_str(), sort));
  }

  // 2. Stored entries the window did not know come after its own.
  const int new_count = count(new_working, rh, list);
  int next = largest;
  for (int i = 0; i < new_count; ++i) {
    const std::string entry = nth(list, i);
    if (!has_sort(new_working, rh, entry)) check(new_working.set_attr_int(rh, (entry + "/sort").c_str(), ++next));
  }

  // 3. Positions 0, 1, 2, ... in @sort order; removed entries keep theirs.
  std::vector<std::pair<int, int>> order;  // sort, entry
  for (int i = 0; i < new_count; ++i) {
    const int sort = sort_of(new_working, rh, nth(list, i));
    if (sort >= 0) order.emplace_back(sort, i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t pos = 0; pos < order.size(); ++pos) {
    check(new_working.set_attr_int(rh, (nth(list, order[pos].second) + "/sort").c_str(), static_cast<int>(pos)));
  }
  return out.result();
}

int merge_couples(xml& new_working, xml& old_couples, xml& new_couples) {
  model::Outcome out;
  Cursor r(new_working), o(old_couples), q(new_couples);
  if (r.open(0, "person") || o.open(0, "couples") || q.open(0, "couples")) return 1;
  const XmlCursorHandle rh = r.handle(), oh = o.handle(), qh = q.handle();
  const int n = count(old_couples, oh, "couples/couple");
  for (int i = 0; i < n; ++i) {
    const std::string old = nth("couples/couple", i);
    const int id = read_int(old_couples, oh, old + "/id");
    if (id <= 0 || find_entry(new_working, rh, "person/couples/couple", id) < 0) continue;
    if (!old_couples.has_diff_marks(oh, old.c_str())) continue;
    const std::string fresh = xml::format_path("couples/couple[id=%d]", id);
    if (!new_couples.exists(qh, fresh.c_str())) {
      check(new_couples.append(qh, "couples/couple"));
      check(new_couples.copy(qh, "couples/couple", old_couples, oh, old.c_str()));
      check(new_couples.mark_different(qh, "couples/couple"));
      continue;
    }
    if (old_couples.is_marked_different(oh, old.c_str())) check(new_couples.mark_different(qh, fresh.c_str()));
    for (const char* part : kCoupleParts) {
      const std::string from = old + "/" + part;
      if (!old_couples.exists(oh, from.c_str()) || !old_couples.has_diff_marks(oh, from.c_str())) continue;
      check(new_couples.copy(qh, (fresh + "/" + part).c_str(), old_couples, oh, from.c_str()));
    }
  }
  return out.result();
}

int refresh_edit_documents(family::Database& db, xml& unchanged_person, xml& unchanged_couples, xml& working_person,
                           xml& working_couples, xml* committing_person, xml* committing_couples) {
  model::Outcome out;
  if (committing_person == &working_person || committing_couples == &working_couples) return out.result();
  xml& f = db.doc;
  Cursor w(working_person), fam(f), stored(f);
  if (w.open(0, "person") || !db.is_open() || fam.open(0, "Family")) return err::fail(err::bad_data);
  const int id = read_int(working_person, w.handle(), "person/id");
  // 1. The person must still be there.
  if (id <= 0 || stored.open(fam.handle(), person_path(id))) return err::fail(err::bad_data);
  const XmlCursorHandle sh = stored.handle(), fh = fam.handle();

  // 2. The unchanged copy: the stored person.
  xml fresh_unchanged, fresh_working, fresh_unchanged_couples, fresh_working_couples;
  check(fresh_unchanged.create(nullptr, "person"));
  check(fresh_unchanged.copy(0, "person", f, sh, "person"));
  // 3. The working copy with the stored relations.
  check(fresh_working.create(nullptr, "person"));
  check(fresh_working.copy(0, "person", working_person, w.handle(), "person"));
  for (const char* list : kRelationLists) {
    const std::string container = container_of(list);
    check(fresh_working.remove(0, container.c_str()));
    if (f.exists(sh, container.c_str())) check(fresh_working.copy(0, container.c_str(), f, sh, container.c_str()));
  }
  // 4. The couples the stored person lists, twice.
  check(fresh_unchanged_couples.create(nullptr, "couples"));
  check(fresh_working_couples.create(nullptr, "couples"));
  const int couples = count(f, sh, "person/couples/couple");
  for (int i = 0; i < couples; ++i) {
    const int couple = read_int(f, sh, nth("person/couples/couple", i));
    if (couple <= 0 || !f.exists(fh, couple_path(couple).c_str())) continue;
    for (xml* doc : {&fresh_unchanged_couples, &fresh_working_couples}) {
      check(doc->append(0, "couples/couple"));
      check(doc->copy(0, "couples/couple", f, fh, couple_path(couple).c_str()));
    }
  }
  // 5. and 6. The window's pending relation and couple edits.
  for (const char* list : kRelationLists) check(merge_relation_list(working_person, list, fresh_working, committing_person));
  check(merge_couples(fresh_working, working_couples, fresh_working_couples));

  // 7. Event copies, fresh from Family.
  check(fresh_unchanged.remove(0, "person/events"));
  check(fresh_working.remove(0, "person/events"));
  {
    // The events he owns or is linked to, in document order: found
    // through the kept links, and checked by reading their nodes.
    std::vector<const XmlNode*> linked;
    std::vector<const XmlNode*> found;
    family::linked_events(f, family::kEventOwner | family::kEventPlinks, id, &found);
    for (const XmlNode* e : found) {
      bool named = noderead::number(noderead::child(e, "pid")) == id;
      noderead::each(noderead::child(e, "plinks"), "plink",
                     [&](const XmlNode* link) { named = named || noderead::number(link) == id; });
      if (named) linked.push_back(e);
    }
    Cursor ev(f);
    if (!linked.empty() && !ev.open(fh, "Family/events")) {
      for (const XmlNode* e : linked) {
        // A member of the kept index is reached at once; otherwise walked to.
        if (f.select_member(ev.handle(), "events/event", e)) check(f.select_node(ev.handle(), "events/event", e));
        for (xml* doc : {&fresh_unchanged, &fresh_working}) {
          check(doc->append(0, "person/events/event"));
          check(doc->copy(0, "person/events/event", f, ev.handle(), "events/event"));
        }
      }
    }
  }
  const int copies = count(working_person, w.handle(), "person/events/event");
  for (int i = 0; i < copies; ++i) {
    const std::string copy = nth("person/events/event", i);
    const int event_id = read_int(working_person, w.handle(), copy + "/id");
    if (event_id <= 0 || f.exists(fh, event_path(event_id).c_str())) continue;
    if (sort_of(working_person, w.handle(), copy) < 0 || !working_person.has_diff_marks(w.handle(), copy.c_str())) {
      continue;
    }
    // An event of a couple that went meanwhile goes with it.
    const int couple = read_int(working_person, w.handle(), copy + "/cid");
    if (couple > 0 && !f.exists(fh, couple_path(couple).c_str()) &&
        !fresh_working_couples.exists(0, xml::format_path("couples/couple[id=%d]", couple).c_str())) {
      continue;
    }
    check(fresh_working.append(0, "person/events/event"));
    check(fresh_working.copy(0, "person/events/event", working_person, w.handle(), copy.c_str()));
  }

  // 8. The derived data as stored.
  check(fresh_working.remove(0, "person/accessories"));
  if (fresh_unchanged.exists(0, "person/accessories")) {
    check(fresh_working.copy(0, "person/accessories", fresh_unchanged, 0, "person/accessories"));
  }

  // 9. The window's documents.
  w.release();
  stored.release();
  fam.release();
  replace_document(unchanged_person, fresh_unchanged, "person");
  replace_document(working_person, fresh_working, "person");
  replace_document(unchanged_couples, fresh_unchanged_couples, "couples");
  replace_document(working_couples, fresh_working_couples, "couples");
  return out.result();
}

}  // namespace person
