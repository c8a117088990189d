#include "editing/person_ops.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "editing/working_copy.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/outcome.h"
#include "model/schema.h"
#include "store/casefold.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace personops {

namespace {

// "One can only have one biological father." / "... mother."
constexpr int kHasFather = txt::kOneBiologicalFather;
constexpr int kHasMother = txt::kOneBiologicalMother;
// "A person cannot be merged with himself."
constexpr int kMergeWithHimself = txt::kMergeWithSelf;
// "A person cannot be merged with his own ancestor or descendant: ..."
constexpr int kMergeWithAncestor = txt::kMergeWithAncestor;

using model::check;
using model::read;

int read_int(xml& doc, XmlCursorHandle c, const std::string& path) {
  return model::read_number(read(doc, c, path).c_str());
}

int count(xml& doc, XmlCursorHandle c, const std::string& list) { return model::count_or_zero(doc, c, list.c_str()); }

std::string nth(const std::string& list, int i) { return xml::format_path("%s[%d]", list.c_str(), i); }

std::string person_path(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string couple_path(int id) { return xml::format_path("Family/couples/couple[id=%d]", id); }

bool person_exists(family::Database& db, int id) {
  return id > 0 && db.is_open() && db.doc.exists(0, person_path(id).c_str());
}

// The index of the first entry of a list whose text is the id; -1 when none.
int find_entry(xml& doc, XmlCursorHandle c, const std::string& list, int id) {
  const int n = count(doc, c, list);
  for (int i = 0; i < n; ++i) {
    if (read_int(doc, c, nth(list, i)) == id) return i;
  }
  return -1;
}

bool equals_nocase(const std::string& a, const std::string& b) {
  return strutil::equals_fold_w(strutil::utf8_to_wide(a), strutil::utf8_to_wide(b));
}

bool contains_nocase(const std::string& text, const std::string& part) {
  return strutil::find_fold_w(strutil::utf8_to_wide(text), strutil::utf8_to_wide(part)) != std::u16string::npos;
}

// The scope of one operation: the file gets all of its commits or none of
// them, and the views hear of them once, after the last.
struct OneOperation {
  family::SaveBatch save;
  family::NoticeBatch notice;  // told before the save starts
};

Result refused(int text_id) {
  Result r;
  r.status = Status::Refused;
  r.text_id = text_id;
  return r;
}

// The failure in g_last_error, with whatever was done before it.
void fail(Result& r) {
  r.status = Status::Failed;
  r.text_id = g_last_error ? g_last_error : err::unknown;
}

void take(Result& r, const PersonChangeList& changes) {
  for (int id : changes.ids) r.changes.add(id);
  r.changes.flags |= changes.flags;
}

// A fresh document with the root element only.
int start(xml& doc, const char* root) {
  doc.clear();
  return doc.create(nullptr, root);
}

// The sex as the person index reads it: the first letter after blanks.
bool is_female(xml& f, int person) {
  const std::string sex = read(f, 0, person_path(person) + "/sex");
  const size_t first = sex.find_first_not_of(" \t\r\n\v\f");
  return first != std::string::npos && (sex[first] == 'f' || sex[first] == 'F');
}

// Whether the person index gives the person a father (or mother): an entry
// of the list, biological, adopted or hypothetical, naming a stored person.
// Foster and step parents are no parents there.
bool has_parent(family::Database& db, int person, const char* list) {
  xml& f = db.doc;
  const std::string path = person_path(person) + "/" + list;
  const int n = count(f, 0, path);
  for (int i = 0; i < n; ++i) {
    const std::string entry = nth(path, i);
    const std::string type = read(f, 0, entry + "/type");
    if (!type.empty() && type != schema::kBiological && type != schema::kAdopted && type != schema::kHypothetical)
      continue;
    if (person_exists(db, read_int(f, 0, entry))) return true;
  }
  return false;
}

// --- New relatives ---------------------------------------------------------------

// A new person's documents: @id plain, the rest set against an empty base so
// that the commit sees it as changed.
class NewPerson {
 public:
  NewPerson(int id, const char* sex) {
    failed_ = start(base_, "person") || start(couples_base_, "couples") || start(person_, "person") ||
              start(couples_, "couples") || person_.set_attr_int(0, "person/id", id) ||
              person_.set_attr_mark_diff(0, "person/sex", base_, 0, sex);
  }
  // A relation entry ("person/children/child", ...) naming the other person.
  void relation(const char* entry, int other) {
    failed_ = failed_ || person_.set_text_mark_diff(0, entry, base_, 0, std::to_string(other).c_str());
  }
  // The couple record in the couples document, its partners marked.
  void couple(int id, int p1, int p2) {
    failed_ = failed_ || couples_.append(0, "couples/couple") ||
              couples_.set_attr_int(0, "couples/couple/id", id) ||
              couples_.set_text_mark_diff(0, "couples/couple/p1", couples_base_, 0, std::to_string(p1).c_str()) ||
              couples_.set_text_mark_diff(0, "couples/couple/p2", couples_base_, 0, std::to_string(p2).c_str());
  }
  // Commits into the database; the person joins the result's new persons.
  int commit(family::Database& db, int id, Result& r) {
    if (failed_) return 1;
    PersonChangeList changes;
    if (person::commit(db, person_, couples_, &changes)) return 1;
    take(r, changes);
    r.new_persons.push_back(id);
    return 0;
  }

 private:
  xml base_, couples_base_, person_, couples_;
  int failed_ = 0;
};

// A new parent or child of the person: one new person with one relation.
Result new_relative(family::Database& db, int person, const char* sex, const char* entry) {
  Result r;
  const int id = db.new_id();
  NewPerson p(id, sex);
  p.relation(entry, person);
  if (p.commit(db, id, r)) fail(r);
  else r.status = Status::Done;
  return r;
}

// The refusal of an operation on a person not in the database; 0 when he is.
int unknown_person(family::Database& db, int person) { return person_exists(db, person) ? 0 : err::not_exist; }

Result new_child(family::Database& db, int person, const char* sex) {
  if (int text = unknown_person(db, person)) return refused(text);
  const bool mother = is_female(db.doc, person);
  return new_relative(db, person, sex, mother ? "person/mothers/mother" : "person/fathers/father");
}

}  // namespace

Result new_parents(family::Database& db, int person) {
  OneOperation one;
  if (int text = unknown_person(db, person)) return refused(text);
  if (has_parent(db, person, "fathers/father")) return refused(kHasFather);
  if (has_parent(db, person, "mothers/mother")) return refused(kHasMother);
  const int couple = db.new_id();
  const int father = db.new_id();
  const int mother = db.new_id();
  Result r;
  NewPerson dad(father, schema::kMale);
  dad.relation("person/children/child", person);
  if (dad.commit(db, father, r)) {
    fail(r);
    return r;
  }
  NewPerson mum(mother, schema::kFemale);
  mum.relation("person/children/child", person);
  mum.relation("person/couples/couple", couple);
  mum.couple(couple, father, mother);
  if (mum.commit(db, mother, r)) {
    fail(r);
    return r;
  }
  r.status = Status::Done;
  return r;
}

Result new_father(family::Database& db, int person) {
  OneOperation one;
  if (int text = unknown_person(db, person)) return refused(text);
  if (has_parent(db, person, "fathers/father")) return refused(kHasFather);
  return new_relative(db, person, schema::kMale, "person/children/child");
}

Result new_mother(family::Database& db, int person) {
  OneOperation one;
  if (int text = unknown_person(db, person)) return refused(text);
  if (has_parent(db, person, "mothers/mother")) return refused(kHasMother);
  return new_relative(db, person, schema::kFemale, "person/children/child");
}

Result new_spouse(family::Database& db, int person) {
  OneOperation one;
  if (int text = unknown_person(db, person)) return refused(text);
  const int couple = db.new_id();
  const int spouse = db.new_id();
  Result r;
  NewPerson p(spouse, is_female(db.doc, person) ? schema::kMale : schema::kFemale);
  p.relation("person/couples/couple", couple);
  p.couple(couple, spouse, person);
  if (p.commit(db, spouse, r)) fail(r);
  else r.status = Status::Done;
  return r;
}

Result new_daughter(family::Database& db, int person) {
  OneOperation one;
  return new_child(db, person, schema::kFemale);
}

Result new_son(family::Database& db, int person) {
  OneOperation one;
  return new_child(db, person, schema::kMale);
}

// --- Delete ----------------------------------------------------------------------------

Result delete_person(family::Database& db, int person) {
  OneOperation one;
  if (int text = unknown_person(db, person)) return refused(text);
  Result r;
  PersonChangeList changes;
  const int failed = ::delete_person(db, person, &changes);
  take(r, changes);
  if (!person_exists(db, person)) r.removed_persons.push_back(person);
  if (failed) fail(r);
  else r.status = Status::Done;
  return r;
}

// --- Merge ----------------------------------------------------------------------------

namespace {

// The merge of person B into person A. B's data goes into A's working copy W
// (and the couples document C); the commit of W writes it, and only then is
// B's record emptied of what now belongs to A and B deleted. A failing
// commit leaves B whole.
class Merge {
 public:
  Merge(family::Database& db, int a, int b)
      : db_(db), f_(db.doc), a_(a), b_(b), pa_(person_path(a)), pb_(person_path(b)) {}

  Result run();

 private:
  bool failed() const { return outcome_.failed(); }
  std::string b_text(const std::string& path) { return read(f_, 0, pb_ + "/" + path); }
  std::string a_text(const std::string& path) { return read(f_, 0, pa_ + "/" + path); }

  void load();
  void merge_sex();
  void merge_record_values();
  void merge_picture();
  void merge_names();
  void merge_life_events();
  void merge_relations();
  void merge_couples();
  void merge_event_lists();
  void merge_attributes();
  void merge_events();
  void merge_duplicate_life_events(const char* element, const char* type);
  void merge_files();
  void merge_note();
  void renumber();
  // Appends a copy of B's entry (a path below B's record) to a list of W,
  // marked; the new entry's path in W.
  std::string append_from_b(const std::string& list, const std::string& b_entry);
  // B's record without what A took over (his picture, event lists,
  // attributes, files, birth and death), so that deleting him keeps them.
  void strip_b();

  family::Database& db_;
  xml& f_;
  const int a_, b_;
  const std::string pa_, pb_;
  xml w_, c_;
  // The first failure of the steps (model::check records it here).
  model::Outcome outcome_;
  // Couples of A and B with each other: they end with B.
  std::vector<int> shared_couples_;
  // Couples A has after the merge (W's list without the shared ones).
  std::vector<int> a_couples_;
};

void Merge::load() {
  if (!check(start(w_, "person")) || !check(w_.copy(0, "person", f_, 0, pa_.c_str())) || !check(start(c_, "couples")))
    return;
  const int n = count(w_, 0, "person/couples/couple");
  for (int i = 0; i < n; ++i) {
    const int q = read_int(w_, 0, nth("person/couples/couple", i));
    const std::string record = couple_path(q);
    if (q <= 0 || !f_.exists(0, record.c_str())) continue;
    if (!check(c_.append(0, "couples/couple")) || !check(c_.copy(0, "couples/couple", f_, 0, record.c_str()))) return;
    const int p1 = read_int(f_, 0, record + "/p1"), p2 = read_int(f_, 0, record + "/p2");
    if ((p1 == a_ && p2 == b_) || (p1 == b_ && p2 == a_)) shared_couples_.push_back(q);
  }
}

void Merge::merge_sex() {
  const std::string sb = b_text("sex");
  const std::string sa = read(w_, 0, "person/sex");
  if (sb.empty() || sa == schema::kMale || sa == schema::kFemale) return;
  check(w_.set_attr(0, "person/sex", sb.c_str()) || w_.mark_attr_different(0, "person/sex"));
}

// Titles, the reference number and the file numbers go straight into A's
// record (the commit does not carry them), once the commit has taken the rest.
void Merge::merge_record_values() {
  const std::string tb = b_text("titl");
  if (!tb.empty()) {
    const std::string ta = a_text("titl");
    if (ta.empty()) check(f_.set_attr(0, (pa_ + "/titl").c_str(), tb.c_str()));
    else if (!contains_nocase(ta, tb)) check(f_.set_attr(0, (pa_ + "/titl").c_str(), (ta + "," + tb).c_str()));
  }
  if (!b_text("refn").empty() && a_text("refn").empty()) {
    check(f_.copy(0, (pa_ + "/refn").c_str(), f_, 0, (pb_ + "/refn").c_str()));
  }
  for (const char* attr : {"afn", "rfn"}) {
    const std::string vb = b_text(attr);
    if (!vb.empty() && a_text(attr).empty()) check(f_.set_attr(0, (pa_ + "/" + attr).c_str(), vb.c_str()));
  }
}

std::string Merge::append_from_b(const std::string& list, const std::string& b_entry) {
  const int n = count(w_, 0, list);
  const std::string entry = nth(list, n);
  if (!check(w_.append(0, list.c_str())) || !check(w_.copy(0, entry.c_str(), f_, 0, (pb_ + "/" + b_entry).c_str())) ||
      !check(w_.mark_different(0, entry.c_str()))) {
    return std::string();
  }
  return entry;
}

void Merge::merge_picture() {
  if (!f_.exists(0, (pb_ + "/defpic").c_str())) return;
  if (!w_.exists(0, "person/defpic")) {
    check(w_.copy(0, "person/defpic", f_, 0, (pb_ + "/defpic").c_str()) || w_.mark_different(0, "person/defpic"));
  } else {
    append_from_b("person/files/file", "defpic");
  }
}

void Merge::merge_names() {
  const std::string list = pb_ + "/names/name";
  const int n = count(f_, 0, list);
  for (int i = 0; i < n && !failed(); ++i) {
    const std::string b_name = nth("names/name", i);
    const std::string name = b_text(b_name);
    const std::string note = b_text(b_name + "/note");
    if (name.empty()) {
      if (!note.empty()) append_from_b("person/names/name", b_name);
      continue;
    }
    const int k = [&] {
      const int m = count(w_, 0, "person/names/name");
      for (int j = 0; j < m; ++j) {
        if (read(w_, 0, nth("person/names/name", j)) == name) return j;
      }
      return -1;
    }();
    if (k < 0) {
      append_from_b("person/names/name", b_name);
      continue;
    }
    const std::string a_note_path = nth("person/names/name", k) + "/note";
    const std::string a_note = read(w_, 0, a_note_path);
    if (note.empty() || equals_nocase(note, a_note)) continue;
    if (a_note.empty()) {
      check(w_.set_attr(0, a_note_path.c_str(), note.c_str()) || w_.mark_attr_different(0, a_note_path.c_str()));
    } else {
      append_from_b("person/names/name", b_name);
    }
  }
}

void Merge::merge_life_events() {
  for (const char* element : {"born", "dead"}) {
    const std::string path = std::string("person/") + element;
    if (b_text(element).empty() || !read(w_, 0, path).empty()) continue;
    check(w_.copy(0, path.c_str(), f_, 0, (pb_ + "/" + element).c_str()) || w_.mark_different(0, path.c_str()));
  }
}

// B's parents and children join A's unless A already has them; A's relation
// type fills in only where A has none. A relative of A in another role, A
// himself and B are left out: no one is A's parent and child at once.
void Merge::merge_relations() {
  static const char* const kLists[] = {"fathers/father", "mothers/mother", "children/child"};
  for (const char* list : kLists) {
    const std::string b_list = std::string(list);
    const std::string w_list = std::string("person/") + list;
    const int n = count(f_, 0, pb_ + "/" + b_list);
    for (int i = 0; i < n && !failed(); ++i) {
      const std::string b_entry = nth(b_list, i);
      const int other = read_int(f_, 0, pb_ + "/" + b_entry);
      if (other <= 0 || other == a_ || other == b_) continue;
      const int k = find_entry(w_, 0, w_list, other);
      if (k >= 0) {
        const std::string type_path = nth(w_list, k) + "/type";
        const std::string type = b_text(b_entry + "/type");
        if (read(w_, 0, type_path).empty() && !type.empty()) {
          check(w_.set_attr(0, type_path.c_str(), type.c_str()) || w_.mark_attr_different(0, type_path.c_str()));
        }
        continue;
      }
      const bool elsewhere = std::any_of(std::begin(kLists), std::end(kLists), [&](const char* l) {
        return find_entry(w_, 0, std::string("person/") + l, other) >= 0;
      });
      if (!elsewhere) append_from_b(w_list, b_entry);
    }
  }
}

// B's couples become A's: the partner B in the record becomes A. A couple of
// A and B would make A his own partner: it stays B's and goes with him.
void Merge::merge_couples() {
  const int n = count(f_, 0, pb_ + "/couples/couple");
  for (int i = 0; i < n && !failed(); ++i) {
    const int q = read_int(f_, 0, pb_ + "/" + nth("couples/couple", i));
    if (q <= 0 || std::find(shared_couples_.begin(), shared_couples_.end(), q) != shared_couples_.end()) continue;
    const std::string record = couple_path(q);
    if (f_.exists(0, record.c_str())) {
      const int p1 = read_int(f_, 0, record + "/p1"), p2 = read_int(f_, 0, record + "/p2");
      if (p1 == a_ || p2 == a_) {  // with A on the other side
        shared_couples_.push_back(q);
        continue;
      }
      const int k = count(c_, 0, "couples/couple");
      const std::string copy = nth("couples/couple", k);
      if (!check(c_.append(0, "couples/couple")) || !check(c_.copy(0, copy.c_str(), f_, 0, record.c_str()))) return;
      for (const char* side : {"/p1", "/p2"}) {
        if (read_int(c_, 0, copy + side) == b_ && !check(c_.set_int(0, (copy + side).c_str(), a_))) return;
      }
      if (!check(c_.mark_different(0, copy.c_str()))) return;
    }
    if (find_entry(w_, 0, "person/couples/couple", q) < 0) {
      const int k = count(w_, 0, "person/couples/couple");
      const std::string entry = nth("person/couples/couple", k);
      if (!check(w_.append(0, "person/couples/couple")) || !check(w_.set_int(0, entry.c_str(), q)) ||
          !check(w_.mark_different(0, entry.c_str()))) {
        return;
      }
    }
  }
  const int m = count(w_, 0, "person/couples/couple");
  for (int i = 0; i < m; ++i) {
    const int q = read_int(w_, 0, nth("person/couples/couple", i));
    if (std::find(shared_couples_.begin(), shared_couples_.end(), q) == shared_couples_.end()) a_couples_.push_back(q);
  }
}

void Merge::merge_event_lists() {
  for (const char* list : {"schools/school", "occupations/occupation", "residences/residence", "illnesses/illness"}) {
    const std::string w_list = std::string("person/") + list;
    const int n = count(f_, 0, pb_ + "/" + list);
    for (int i = 0; i < n && !failed(); ++i) {
      const std::string b_entry = nth(list, i);
      const int event = read_int(f_, 0, pb_ + "/" + b_entry);
      if (event > 0 && find_entry(w_, 0, w_list, event) < 0) append_from_b(w_list, b_entry);
    }
  }
}

// An attribute of B that A has already (the same value under the same tag,
// or under the same label of his own) is not repeated.
void Merge::merge_attributes() {
  for (const char* list : {"attrs/attr", "physds/physd"}) {
    const std::string w_list = std::string("person/") + list;
    const int n = count(f_, 0, pb_ + "/" + list);
    for (int i = 0; i < n && !failed(); ++i) {
      const std::string b_entry = nth(list, i);
      const std::string text = b_text(b_entry), type = b_text(b_entry + "/type"), title = b_text(b_entry + "/title");
      bool known = false;
      const int m = count(w_, 0, w_list);
      for (int j = 0; j < m && !known; ++j) {
        const std::string e = nth(w_list, j);
        if (read(w_, 0, e) != text) continue;
        const std::string t = read(w_, 0, e + "/type"), l = read(w_, 0, e + "/title");
        // Two entries without a tag or label are told apart by neither.
        known = (!type.empty() && t == type) || (!title.empty() && l == title) ||
                (type.empty() && title.empty() && t.empty() && l.empty());
      }
      if (!known) append_from_b(w_list, b_entry);
    }
  }
}

// Every event of B or linked to B becomes A's and joins W as a changed copy;
// so do A's own events. The stored events change only through the commit.
void Merge::merge_events() {
  if (!f_.exists(0, "Family/events")) return;
  ScopedCursor ev(f_);
  if (!check(ev.open(0, "Family/events"))) return;
  {
    KeepLastError keep;  // an empty section is no failure
    if (f_.select(ev.handle(), "events/event")) return;
  }
  const auto is_a_couple = [&](int q) {
    return q > 0 && std::find(a_couples_.begin(), a_couples_.end(), q) != a_couples_.end();
  };
  const auto is_shared = [&](int q) {
    return q > 0 && std::find(shared_couples_.begin(), shared_couples_.end(), q) != shared_couples_.end();
  };
  do {
    const XmlCursorHandle h = ev.handle();
    const int cid = read_int(f_, h, "events/event/cid");
    if (is_shared(cid)) continue;  // goes with B
    const bool b_linked = find_entry(f_, h, "events/event/plinks/plink", b_) >= 0;
    const bool b_partner = is_a_couple(cid) && (read_int(f_, h, "events/event/p1") == b_ ||
                                                read_int(f_, h, "events/event/p2") == b_);
    const bool b_owner = read_int(f_, h, "events/event/pid") == b_;
    // An event that names neither stays as it is.
    if (!b_linked && !b_partner && !b_owner && find_entry(f_, h, "events/event/plinks/plink", a_) < 0) continue;

    const int k = count(w_, 0, "person/events/event");
    const std::string e = nth("person/events/event", k);
    if (!check(w_.append(0, "person/events/event")) || !check(w_.copy(0, e.c_str(), f_, h, "events/event"))) return;
    const std::string plinks = e + "/plinks/plink";
    for (int i = count(w_, 0, plinks) - 1; i >= 0; --i) {
      if (read_int(w_, 0, nth(plinks, i)) == b_ && !check(w_.remove(0, nth(plinks, i).c_str()))) return;
    }
    if (b_owner && !check(w_.set_attr_int(0, (e + "/pid").c_str(), a_))) return;
    if (b_partner) {
      for (const char* side : {"/p1", "/p2"}) {
        if (read_int(w_, 0, e + side) == b_ && !check(w_.set_attr_int(0, (e + side).c_str(), a_))) return;
      }
    }
    if (find_entry(w_, 0, plinks, a_) < 0) {
      const int p = count(w_, 0, plinks);
      if (!check(w_.append(0, plinks.c_str())) || !check(w_.set_int(0, nth(plinks, p).c_str(), a_))) return;
    }
    if (!check(w_.mark_different(0, e.c_str()))) return;
  } while (f_.next(ev.handle(), "events/event") == 0);
  merge_duplicate_life_events("born", "BIRT");
  merge_duplicate_life_events("dead", "DEAT");
}

// A keeps one birth (death): the one his record names, or the first when it
// names none of his. Every other one of his is merged into it and deleted.
void Merge::merge_duplicate_life_events(const char* element, const char* type) {
  if (failed()) return;
  const std::string life = std::string("person/") + element;
  std::vector<int> copies;  // indexes of A's copies of the type
  const int n = count(w_, 0, "person/events/event");
  for (int i = 0; i < n; ++i) {
    const std::string e = nth("person/events/event", i);
    if (read(w_, 0, e + "/type") == type && read_int(w_, 0, e + "/pid") == a_) copies.push_back(i);
  }
  const int named = read_int(w_, 0, life);
  auto kept_it = std::find_if(copies.begin(), copies.end(), [&](int i) {
    return read_int(w_, 0, nth("person/events/event", i) + "/id") == named;
  });
  if (kept_it == copies.end()) {
    if (copies.empty()) {
      // Nothing of his to name: A's record keeps what it had.
      if (w_.is_marked_different(0, life.c_str())) {
        const std::string stored = a_text(element);
        check(stored.empty()
                  ? w_.remove(0, life.c_str())
                  : w_.set_text(0, life.c_str(), stored.c_str()) || w_.remove_own_diff_marks(0, life.c_str()));
      }
      return;
    }
    kept_it = copies.begin();
    const int id = read_int(w_, 0, nth("person/events/event", *kept_it) + "/id");
    if (!check(w_.set_int(0, life.c_str(), id)) || !check(w_.mark_different(0, life.c_str()))) return;
  }
  const std::string kept = nth("person/events/event", *kept_it);
  for (int i : copies) {
    if (i == *kept_it || failed()) continue;
    const std::string dup = nth("person/events/event", i);
    const std::string note = read(w_, 0, dup + "/note");
    if (!note.empty()) {
      const std::string mine = read(w_, 0, kept + "/note");
      check(w_.set_text(0, (kept + "/note").c_str(), (mine.empty() ? note : mine + "\n\n" + note).c_str()));
    }
    for (const char* list : {"/sources/source", "/docs/doc"}) {
      const int m = count(w_, 0, dup + list);
      for (int j = 0; j < m && !failed(); ++j) {
        const std::string from = nth(dup + list, j);
        const std::string rname = read(w_, 0, from + "/rname");
        // The deletion of the duplicate releases its files; the kept copy
        // names them now.
        if (!rname.empty() && read(w_, 0, from + "/rname/virtual") != "yes") {
          KeepLastError keep;
          if (mmfiles::add_ref(db_, strutil::utf8_to_wide(rname).c_str()))
            trace::error("merge", "a file of a merged event is not in the store");
        }
        const std::string to = nth(kept + list, count(w_, 0, kept + list));
        check(w_.append(0, (kept + list).c_str()) || w_.copy(0, to.c_str(), w_, 0, from.c_str()));
      }
    }
    const std::string plinks = dup + "/plinks/plink";
    const int links = count(w_, 0, plinks);
    for (int j = 0; j < links && !failed(); ++j) {
      const int who = read_int(w_, 0, nth(plinks, j));
      if (who <= 0 || find_entry(w_, 0, kept + "/plinks/plink", who) >= 0) continue;
      const std::string to = nth(kept + "/plinks/plink", count(w_, 0, kept + "/plinks/plink"));
      check(w_.append(0, (kept + "/plinks/plink").c_str()) || w_.set_int(0, to.c_str(), who));
    }
    check(w_.set_attr_int(0, (dup + "/sort").c_str(), -9) || w_.mark_different(0, dup.c_str()));
  }
}

void Merge::merge_files() {
  const int n = count(f_, 0, pb_ + "/files/file");
  for (int i = 0; i < n && !failed(); ++i) append_from_b("person/files/file", nth("files/file", i));
}

void Merge::merge_note() {
  const std::string nb = b_text("note");
  if (nb.empty()) return;
  const std::string na = read(w_, 0, "person/note");
  if (!na.empty() && equals_nocase(na, nb)) return;
  const std::string note = na.empty() ? nb : na + "\r\n\r\n" + nb;
  check(w_.set_text(0, "person/note", note.c_str()) || w_.mark_different(0, "person/note"));
}

void Merge::renumber() {
  for (const char* list : {"names/name", "fathers/father", "mothers/mother", "couples/couple", "children/child",
                           "residences/residence", "schools/school", "occupations/occupation", "attrs/attr",
                           "physds/physd", "illnesses/illness", "files/file"}) {
    const std::string path = std::string("person/") + list;
    const int n = count(w_, 0, path);
    for (int i = 0; i < n && !failed(); ++i) check(w_.set_attr_int(0, (nth(path, i) + "/sort").c_str(), i));
  }
}

void Merge::strip_b() {
  // His couples are not among them: the commit took the ones that are A's
  // now out of his list, and those with A go with him.
  for (const char* part : {"defpic", "born", "dead", "schools", "occupations", "residences", "illnesses", "attrs",
                           "physds", "files"}) {
    const std::string path = pb_ + "/" + part;
    if (f_.exists(0, path.c_str())) check(f_.remove(0, path.c_str()));
  }
}

Result Merge::run() {
  Result r;
  using Step = void (Merge::*)();
  static constexpr Step kSteps[] = {&Merge::load,           &Merge::merge_sex,        &Merge::merge_picture,
                                    &Merge::merge_names,    &Merge::merge_life_events, &Merge::merge_relations,
                                    &Merge::merge_couples,  &Merge::merge_event_lists, &Merge::merge_attributes,
                                    &Merge::merge_events,   &Merge::merge_files,       &Merge::merge_note,
                                    &Merge::renumber};
  for (Step step : kSteps) {
    if (failed()) break;
    (this->*step)();
  }
  if (failed()) {
    (void)outcome_.result();
    fail(r);
    return r;
  }
  PersonChangeList changes;
  if (person::commit(db_, w_, c_, &changes)) {
    fail(r);
    return r;
  }
  take(r, changes);
  merge_record_values();
  strip_b();
  if (failed()) {
    (void)outcome_.result();
    fail(r);
    return r;
  }
  Result gone = delete_person(db_, b_);
  take(r, gone.changes);
  r.removed_persons = gone.removed_persons;
  r.status = gone.status;
  r.text_id = gone.text_id;
  return r;
}

// Whether the ancestor is reached from the person up his parent links of
// any type. Damaged data may link in a circle: each person is walked once.
bool is_ancestor(family::Database& db, int ancestor, int person) {
  xml& f = db.doc;
  std::unordered_set<int> seen{person};
  std::vector<int> todo{person};
  while (!todo.empty()) {
    const int child = todo.back();
    todo.pop_back();
    for (const char* list : {"fathers/father", "mothers/mother"}) {
      const std::string path = person_path(child) + "/" + list;
      const int n = count(f, 0, path);
      for (int i = 0; i < n; ++i) {
        const int parent = read_int(f, 0, nth(path, i));
        if (parent == ancestor) return true;
        if (parent > 0 && seen.insert(parent).second) todo.push_back(parent);
      }
    }
  }
  return false;
}

}  // namespace

int merge_refusal(family::Database& db, int kept, int merged) {
  if (int text = unknown_person(db, kept)) return text;
  if (int text = unknown_person(db, merged)) return text;
  if (kept == merged) return kMergeWithHimself;
  // He would become his own parent.
  if (is_ancestor(db, merged, kept) || is_ancestor(db, kept, merged)) return kMergeWithAncestor;
  return 0;
}

Result merge_persons(family::Database& db, int kept, int merged) {
  OneOperation one;
  if (int text = merge_refusal(db, kept, merged)) return refused(text);
  return Merge(db, kept, merged).run();
}

// --- Clipboard payload --------------------------------------------------------------

std::array<uint8_t, kPersonPayloadSize> encode_person_payload(int person) {
  const uint32_t v = static_cast<uint32_t>(person);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

int decode_person_payload(const uint8_t* data, size_t size) {
  if (!data || size != kPersonPayloadSize) return 0;
  const uint32_t v = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  const int32_t id = static_cast<int32_t>(v);
  return id > 0 ? id : 0;
}

}  // namespace personops
