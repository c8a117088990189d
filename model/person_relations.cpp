// One relation list of the person commit and its mirror entries: a father
// lists the child and the child the father, both partners list their couple,
// and a biological parent is linked to the child's birth.
#include <algorithm>
#include <string>
#include <vector>

#include "model/event_links.h"
#include "model/family.h"
#include "model/node_read.h"
#include "model/person_commit.h"
#include "model/person_commit_internal.h"
#include "model/schema.h"
#include "store/last_error.h"

namespace person {

using namespace detail;

namespace {

enum class Kind { Fathers, Mothers, Children, Couples };

// The working copy's copy of the birth a stored person's born names; -1 when
// it holds none.
int birth_copy(const Target& family, xml& working, XmlCursorHandle w, int person) {
  const int born = read_int(family.db.doc, family, person_path(person) + "/born");
  if (born <= 0) return -1;
  const int n = count(working, w, "person/events/event");
  for (int i = 0; i < n; ++i) {
    const std::string e = nth("person/events/event", i);
    if (read_int(working, w, e + "/id") == born && read(working, w, e + "/type") == "BIRT") return i;
  }
  return -1;
}

// The parent's link on a stored birth event, for a birth the working copy
// does not hold.
void link_stored_birth(const Target& family, int child, int parent, bool linked) {
  xml& f = family.db.doc;
  const int born = read_int(f, family, person_path(child) + "/born");
  if (born <= 0) return;
  Cursor e(f);
  if (e.open(family, event_path(born))) return;
  const bool present = find_entry(f, e.handle(), "event/plinks/plink", parent) >= 0;
  if (linked && !present) {
    check(f.append(e.handle(), "event/plinks/plink"));
    check(f.set_int(e.handle(), "event/plinks/plink", parent));
  } else if (!linked && present) {
    remove_entries(f, e.handle(), "event/plinks/plink", parent);
  }
}

// The parent's link on the child's birth: on the working copy's copy of it
// when the window holds one, else on the stored event.
void link_parent_to_birth(const Target& family, xml& working, XmlCursorHandle w, int child, int parent, int sort,
                          const std::string& type) {
  const int birth = birth_copy(family, working, w, child);
  if (birth >= 0) {
    check(link_birth_plink(sort, type.c_str(), nth("person/events/event", birth).c_str(), working, w, parent));
  } else {
    link_stored_birth(family, child, parent, sort >= 0 && is_biological(type));
  }
}

// The stored entry of a parent or child relation keeps no type for a
// biological relation.
void drop_biological_type(xml& f, XmlCursorHandle person, const std::string& list, int other) {
  const int k = find_entry(f, person, list, other);
  if (k < 0) return;
  const std::string type = nth(list, k) + "/type";
  if (f.exists(person, type.c_str()) && is_biological(read(f, person, type))) check(f.remove(person, type.c_str()));
}

void set_type(xml& f, XmlCursorHandle c, const std::string& entry, const std::string& type) {
  if (is_biological(type)) check(f.remove(c, (entry + "/type").c_str()));
  else check(f.set_attr(c, (entry + "/type").c_str(), type.c_str()));
}

// A parent P of the person I: P lists I as a child.
void mirror_parent(const Target& family, xml& working, XmlCursorHandle w, int own_id, int parent, int sort,
                   const std::string& type, PersonChangeList* changes) {
  xml& f = family.db.doc;
  Cursor p(f);
  if (parent <= 0 || p.open(family, person_path(parent))) return;
  const std::string children = "person/children/child";
  if (sort < 0) {
    remove_entries(f, p.handle(), children, own_id);
  } else {
    int k = find_entry(f, p.handle(), children, own_id);
    if (k < 0) {
      check(f.append(p.handle(), children.c_str()));
      check(f.set_int(p.handle(), children.c_str(), own_id));
      k = count(f, p.handle(), children) - 1;
    }
    set_type(f, p.handle(), nth(children, k), type);
  }
  remove_if_empty(f, p.handle(), children);
  p.release();

  link_parent_to_birth(family, working, w, own_id, parent, sort, type);
  recompute(family, parent, nullptr);
  if (changes) changes->add(parent);
}

// A child K of the person I: K lists I as father or mother.
void mirror_child(const Target& family, XmlCursorHandle person, xml& working, XmlCursorHandle w, int own_id,
                  int child, int sort, const std::string& type, PersonChangeList* changes) {
  xml& f = family.db.doc;
  Cursor k(f);
  if (child <= 0 || k.open(family, person_path(child))) return;
  const std::string fathers = "person/fathers/father", mothers = "person/mothers/mother";
  if (sort < 0) {
    if (remove_entries(f, k.handle(), fathers, own_id) == 0) remove_entries(f, k.handle(), mothers, own_id);
  } else {
    const int as_father = find_entry(f, k.handle(), fathers, own_id);
    const int as_mother = as_father < 0 ? find_entry(f, k.handle(), mothers, own_id) : -1;
    if (as_father < 0 && as_mother < 0) {
      const std::string& list = read(f, person, "person/sex") == schema::kMale ? fathers : mothers;
      check(f.append(k.handle(), list.c_str()));
      check(f.set_int(k.handle(), list.c_str(), own_id));
      set_type(f, k.handle(), nth(list, count(f, k.handle(), list) - 1), type);
    } else {
      set_type(f, k.handle(), as_father >= 0 ? nth(fathers, as_father) : nth(mothers, as_mother), type);
    }
  }
  remove_if_empty(f, k.handle(), fathers);
  remove_if_empty(f, k.handle(), mothers);
  k.release();

  link_parent_to_birth(family, working, w, child, own_id, sort, type);
  recompute(family, child, nullptr);
  if (changes) changes->add(child);
}

// Removes the couple from a partner's list.
void drop_couple_from(const Target& family, int partner, int couple, PersonChangeList* changes) {
  xml& f = family.db.doc;
  Cursor p(f);
  if (partner <= 0 || p.open(family, person_path(partner))) return;
  const bool listed = remove_entries(f, p.handle(), "person/couples/couple", couple) > 0;
  remove_if_empty(f, p.handle(), "person/couples/couple");
  p.release();
  if (!listed) return;
  recompute(family, partner, nullptr);
  if (changes) changes->add(partner);
}

// The couple Q of the person I, as the couples working document has it.
// Returns false when the person's own entry must go because no record of the
// couple exists anywhere.
bool mirror_couple(const Target& family, xml& working, XmlCursorHandle w, xml* couples, XmlCursorHandle cc,
                   int own_id, int couple, int sort, PersonChangeList* changes) {
  xml& f = family.db.doc;
  const std::string in_c = xml::format_path("couples/couple[id=%d]", couple);
  const bool have_copy = couples && cc != xml::kNoCursor && couples->exists(cc, in_c.c_str());
  const bool stored = f.exists(family, couple_path(couple).c_str());
  int old1 = 0, old2 = 0;
  if (stored) {
    old1 = read_int(f, family, couple_path(couple) + "/p1");
    old2 = read_int(f, family, couple_path(couple) + "/p2");
  }
  int p1 = old1, p2 = old2;
  if (have_copy) {
    p1 = read_int(*couples, cc, in_c + "/p1");
    p2 = read_int(*couples, cc, in_c + "/p2");
  }
  const int partner = p1 == own_id ? p2 : p1;

  if (sort < 0) {
    // Another couple's record is not this person's to remove.
    if (stored && old1 != own_id && old2 != own_id) return true;
    // The couple goes whoever the other partner is: a record left behind
    // would name a person who no longer lists it.
    for (int other : {old1, old2, partner}) {
      if (other != own_id) drop_couple_from(family, other, couple, changes);
    }
    check(remove_if_present(f, family, couple_path(couple)));
    // Its events go with it: the copies through the events step, the others
    // at once.
    std::vector<int> copies;
    const int n = count(working, w, "person/events/event");
    for (int i = 0; i < n; ++i) {
      const std::string e = nth("person/events/event", i);
      if (read_int(working, w, e + "/cid") != couple) continue;
      check(working.set_attr_int(w, (e + "/sort").c_str(), -9));
      check(working.mark_different(w, e.c_str()));
      copies.push_back(read_int(working, w, e + "/id"));
    }
    std::vector<int> others;
    std::vector<const XmlNode*> linked;
    family::linked_events(f, family::kEventCouple, couple, &linked);
    for (const XmlNode* e : linked) {
      if (noderead::number(noderead::child(e, "cid")) != couple) continue;
      const int id = noderead::number(noderead::child(e, "id"));
      if (std::find(copies.begin(), copies.end(), id) == copies.end()) others.push_back(id);
    }
    for (int id : others) delete_event(family, id, own_id, changes);
    return true;
  }

  if (!have_copy) return stored;

  // The record as the working copy has it, without markers and empty event
  // references; a partner who is not in Family is written as unknown.
  Cursor q(f);
  if (!stored) check(f.append(family, "Family/couples/couple"));
  if (q.open(family, stored ? couple_path(couple) : std::string("Family/couples/couple"))) return stored;
  check(f.copy(q.handle(), "couple", *couples, cc, in_c.c_str()));
  check(f.remove(q.handle(), "couple/sort"));
  check(f.remove_diff_marks(q.handle()));
  for (const char* element : {"couple/wedding", "couple/divorce", "couple/cohabit"}) {
    if (f.exists(q.handle(), element) && read_int(f, q.handle(), element) <= 0) check(f.remove(q.handle(), element));
  }
  for (const char* side : {"couple/p1", "couple/p2"}) {
    const int p = read_int(f, q.handle(), side);
    if (p > 0 && p != own_id && !person_exists(family, p)) check(f.set_int(q.handle(), side, 0));
  }
  q.release();

  if (partner > 0 && partner != own_id) {
    Cursor p(f);
    if (!p.open(family, person_path(partner))) {
      if (find_entry(f, p.handle(), "person/couples/couple", couple) < 0) {
        check(f.append(p.handle(), "person/couples/couple"));
        check(f.set_int(p.handle(), "person/couples/couple", couple));
      }
      p.release();
      recompute(family, partner, nullptr);
      if (changes) changes->add(partner);
    }
  }
  // A partner the record no longer names lets go of it.
  for (int old : {old1, old2}) {
    if (old > 0 && old != own_id && old != p1 && old != p2) drop_couple_from(family, old, couple, changes);
  }
  return true;
}

}  // namespace

int commit_relations(family::Database& db, XmlCursorHandle person, xml& working, const char* list_path, int own_id,
                     PersonChangeList* changes, xml* couples) {
  model::Outcome out;
  if (!list_path || own_id <= 0) return err::fail(err::bad_parameter);
  xml& f = db.doc;
  const std::string list = list_path;
  Kind kind;
  if (list == "person/fathers/father") kind = Kind::Fathers;
  else if (list == "person/mothers/mother") kind = Kind::Mothers;
  else if (list == "person/children/child") kind = Kind::Children;
  else if (list == "person/couples/couple") kind = Kind::Couples;
  else return err::fail(err::bad_parameter);

  Cursor fam(f), w(working), cc(couples ? *couples : working);
  if (fam.open(0, "Family") || w.open(0, "person")) return 1;
  if (couples && cc.open(0, "couples")) cc.release();
  const XmlCursorHandle wh = w.handle();
  const Target fh{db, fam.handle()};

  // 1. Stored entries the working list lacks end up last.
  const int stored = count(f, person, list);
  for (int i = 0; i < stored; ++i) check(f.set_attr_int(person, (nth(list, i) + "/sort").c_str(), 900 + i));

  // 2. The working entries.
  const int n = count(working, wh, list);
  for (int i = 0; i < n; ++i) {
    const std::string entry = nth(list, i);
    const int sort = sort_of(working, wh, entry);
    const int other = read_int(working, wh, entry);
    if (other <= 0) continue;  // 0 is not a relation
    bool marked = working.has_diff_marks(wh, entry.c_str());
    if (kind == Kind::Couples && !marked && cc.handle() != xml::kNoCursor) {
      const std::string in_c = xml::format_path("couples/couple[id=%d]", other);
      marked = couples->exists(cc.handle(), in_c.c_str()) && couples->has_diff_marks(cc.handle(), in_c.c_str());
    }
    const int k = find_entry(f, person, list, other);
    if (k >= 0) {
      const std::string target = nth(list, k);
      if (sort < 0) {
        check(f.remove(person, target.c_str()));
      } else if (working.is_marked_different(wh, entry.c_str()) ||
                 working.is_marked_different(wh, (entry + "/type").c_str())) {
        check(f.copy(person, target.c_str(), working, wh, entry.c_str()));
        if (!has_sort(working, wh, entry)) check(f.set_attr_int(person, (target + "/sort").c_str(), 0));
      } else {
        check(f.set_attr_int(person, (target + "/sort").c_str(), sort));
      }
    } else if (sort >= 0 && marked) {
      check(f.append(person, list.c_str()));
      check(f.copy(person, list.c_str(), working, wh, entry.c_str()));
      if (!has_sort(working, wh, entry)) check(f.set_attr_int(person, (list + "/sort").c_str(), 0));
    }
    if (!marked) continue;

    // 3. to 5. The other side.
    const std::string type = kind == Kind::Couples ? std::string() : read(working, wh, entry + "/type");
    switch (kind) {
      case Kind::Fathers:
      case Kind::Mothers:
        drop_biological_type(f, person, list, other);
        mirror_parent(fh, working, wh, own_id, other, sort, type, changes);
        break;
      case Kind::Children:
        drop_biological_type(f, person, list, other);
        mirror_child(fh, person, working, wh, own_id, other, sort, type, changes);
        break;
      case Kind::Couples:
        if (!mirror_couple(fh, working, wh, couples, cc.handle(), own_id, other, sort, changes)) {
          remove_entries(f, person, list, other);  // no record anywhere: the entry would dangle
        }
        break;
    }
  }

  // 6. Order, then drop the working-copy attributes and markers.
  // A list that went empty has nothing to order.
  const int kept = count(f, person, list);
  if (kept > 1) check(f.sort(person, list.c_str(), "sort", xml::kSortNumeric));
  for (int i = 0; i < kept; ++i) {
    const std::string entry = nth(list, i);
    check(f.remove(person, (entry + "/sort").c_str()));
    if (kind != Kind::Couples && f.exists(person, (entry + "/type").c_str()) &&
        is_biological(read(f, person, entry + "/type"))) {
      check(f.remove(person, (entry + "/type").c_str()));
    }
  }
  check(f.remove_diff_marks(person));
  return out.result();
}

}  // namespace person
