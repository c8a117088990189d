// The integrity check of a person's working copies.
#include "model/person_validation.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "model/date_value.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "store/last_error.h"

namespace person {

namespace {

using CursorGuard = ScopedCursor;

using model::open_or_none;
using model::read_id;
using model::read_number;
using model::text_at;

bool equals(const char* text, const char* value) { return text && std::strcmp(text, value) == 0; }

// The year of a date text: -1 when it is missing, empty, an approximate
// range ("..") or a year outside 1..9999; 0 when it does not start with a
// digit; else the leading number.
int year_of(const char* text) {
  if (!text || !*text || std::strstr(text, "..")) return -1;
  if (*text < '0' || *text > '9') return 0;
  int value = 0;
  for (int digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits) {
    if (digits >= 4) return -1;
    value = value * 10 + (*text - '0');
  }
  return value >= 1 ? value : -1;
}

// A date as compared here: its day number when it is a complete date, and
// its year.
struct DatePoint {
  int day = -1;
  int year = -1;
};

DatePoint date_point(const char* text) {
  DatePoint p;
  if (!text) return p;
  p.day = date::to_jdn_strict(text);
  p.year = year_of(text);
  return p;
}

// How far `to` lies after `from`: in days when both are complete dates,
// else in years when both have one, else not comparable.
enum class Basis { kNone, kDays, kYears };
struct Span {
  Basis basis = Basis::kNone;
  long long value = 0;
};

Span span(const DatePoint& from, const DatePoint& to) {
  if (from.day > 0 && to.day > 0) return {Basis::kDays, static_cast<long long>(to.day) - from.day};
  if (from.year > 0 && to.year > 0) return {Basis::kYears, static_cast<long long>(to.year) - from.year};
  return {};
}

long long in_units(const Span& s, int years) {
  return s.basis == Basis::kDays ? static_cast<long long>(years) * 365 : years;
}

bool before(const DatePoint& from, const DatePoint& to) {
  const Span s = span(from, to);
  return s.basis != Basis::kNone && s.value < 0;
}

bool after(const DatePoint& from, const DatePoint& to) {
  const Span s = span(from, to);
  return s.basis != Basis::kNone && s.value > 0;
}

bool less_than_years_after(const DatePoint& from, const DatePoint& to, int years) {
  const Span s = span(from, to);
  return s.basis != Basis::kNone && s.value < in_units(s, years);
}

bool more_than_years_after(const DatePoint& from, const DatePoint& to, int years) {
  const Span s = span(from, to);
  return s.basis != Basis::kNone && s.value > in_units(s, years);
}

void add(PersonProblems& problems, int message, int page, int control, int row) {
  problems.push(PersonProblem{message, page, control, row});
}

bool contains(const std::vector<int>& ids, int id) {
  for (int x : ids)
    if (x == id) return true;
  return false;
}

std::vector<int> biological_ids(const std::vector<RelationEntry>& list) {
  std::vector<int> ids;
  for (const RelationEntry& e : list)
    if (e.biological && e.id > 0) ids.push_back(e.id);
  return ids;
}

const RelationEntry* entry_of(const std::vector<RelationEntry>& list, int id) {
  for (const RelationEntry& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

// Lookups in the stored family: persons and events by id.
class Stored {
 public:
  explicit Stored(family::Database& db) : doc_(db.doc) {
    if (!db.is_open()) return;
    KeepLastError keep;
    if (!doc_.exists(0, "Family/persons") && doc_.append(0, "Family/persons")) {
      error_ = g_last_error;
      return;
    }
    if (open_indexed("Family/persons", "persons/person", &persons_)) return;
    if (doc_.exists(0, "Family/events")) open_indexed("Family/events", "events/event", &events_);
  }
  ~Stored() {
    if (persons_ != xml::kNoCursor) doc_.release_cursor(persons_);
    if (events_ != xml::kNoCursor) doc_.release_cursor(events_);
  }
  Stored(const Stored&) = delete;
  Stored& operator=(const Stored&) = delete;

  XmlCursorHandle persons() const { return persons_; }
  // 0, or the code of the failure that left a section that is there
  // unreadable (no free cursor): the checks would then miss its records.
  int error() const { return error_; }

  // A text of the stored person (path below "persons/person/"); null when
  // the person or the text is missing.
  const char* person_text(int id, const char* path) {
    if (id <= 0 || persons_ == xml::kNoCursor) return nullptr;
    if (doc_.find_int(persons_, "persons/person", "id", id)) return nullptr;
    return text_at(doc_, persons_, (std::string("persons/person/") + path).c_str());
  }
  bool has_person(int id) {
    return id > 0 && persons_ != xml::kNoCursor && !doc_.find_int(persons_, "persons/person", "id", id);
  }
  const char* sex_of(int id) { return person_text(id, "sex"); }

  const char* event_date(int id) {
    if (id <= 0 || events_ == xml::kNoCursor) return nullptr;
    if (doc_.find_int(events_, "events/event", "id", id)) return nullptr;
    return text_at(doc_, events_, "events/event/date");
  }

 private:
  // A cursor on the section, with a key index on @id where one can be had.
  int open_indexed(const char* section, const char* records, XmlCursorHandle* out) {
    if (doc_.open_cursor(out, 0, section)) {
      *out = xml::kNoCursor;
      error_ = g_last_error;
      return 1;
    }
    // Only for speed (the document holds four indexes at most): without it
    // the look-ups search the section and find the same records.
    (void)doc_.build_index(*out, records, "id");
    return 0;
  }

  xml& doc_;
  XmlCursorHandle persons_ = xml::kNoCursor;
  XmlCursorHandle events_ = xml::kNoCursor;
  int error_ = 0;
};

void read_biological_parents(xml& doc, int id, XmlCursorHandle persons, std::vector<int>& out) {
  out.clear();
  if (doc.find_int(persons, "persons/person", "id", id)) return;
  for (const char* list : {"persons/person/fathers/father", "persons/person/mothers/mother"}) {
    if (doc.select(persons, list)) continue;
    const std::string type_path = std::string(list) + "/type";
    do {
      const char* type = text_at(doc, persons, type_path.c_str());
      if (type && *type && std::strcmp(type, "biological") != 0) continue;
      const int parent = read_id(text_at(doc, persons, list));
      if (parent) out.push_back(parent);
    } while (!doc.next(persons, list));
  }
}

// A couple of the working couples copy.
struct CoupleCopy {
  int id = 0;
  int p1 = 0;
  int p2 = 0;
  int wedding = 0;
  int divorce = 0;
};

std::vector<CoupleCopy> read_couples(xml& couples, XmlCursorHandle cursor) {
  std::vector<CoupleCopy> out;
  if (cursor == xml::kNoCursor || couples.select(cursor, "couples/couple")) return out;
  do {
    CoupleCopy c;
    c.id = read_id(text_at(couples, cursor, "couples/couple/id"));
    c.p1 = read_id(text_at(couples, cursor, "couples/couple/p1"));
    c.p2 = read_id(text_at(couples, cursor, "couples/couple/p2"));
    c.wedding = read_id(text_at(couples, cursor, "couples/couple/wedding"));
    c.divorce = read_id(text_at(couples, cursor, "couples/couple/divorce"));
    out.push_back(c);
  } while (!couples.next(cursor, "couples/couple"));
  return out;
}

const CoupleCopy* couple_of(const std::vector<CoupleCopy>& couples, int id) {
  if (id <= 0) return nullptr;
  for (const CoupleCopy& c : couples)
    if (c.id == id) return &c;
  return nullptr;
}

// The text of the name in row 0: the one with @sort 0, or the first one
// when the names carry no @sort. Null when there is none.
const char* main_name(xml& doc, XmlCursorHandle cursor) {
  if (cursor == xml::kNoCursor || doc.select(cursor, "person/names/name")) return nullptr;
  int index = 0;
  do {
    const char* sort = text_at(doc, cursor, "person/names/name/sort");
    if ((sort ? read_number(sort) : index) == 0) return text_at(doc, cursor, "person/names/name");
    ++index;
  } while (!doc.next(cursor, "person/names/name"));
  return nullptr;
}

// A second biological parent of one sex: the first active entry written
// "biological" and a later one.
void check_two_biological(const std::vector<RelationEntry>& list, int message, int control,
                          PersonProblems& problems) {
  const RelationEntry* first = nullptr;
  for (const RelationEntry& e : list) {
    if (!e.typed_biological || !e.active) continue;
    if (!first) {
      first = &e;
      continue;
    }
    add(problems, message, kNamesPage, control, first->row);
    return;
  }
}

}  // namespace

const Limits& limits(bool narrow) { return narrow ? kNarrowLimits : kWideLimits; }

std::vector<RelationEntry> read_relations(xml& doc, XmlCursorHandle cursor, const char* path) {
  std::vector<RelationEntry> out;
  if (cursor == xml::kNoCursor || !path || doc.select(cursor, path)) return out;
  const std::string sort_path = std::string(path) + "/sort";
  const std::string type_path = std::string(path) + "/type";
  int index = 0;
  do {
    RelationEntry e;
    e.id = read_id(text_at(doc, cursor, path));
    const char* sort = text_at(doc, cursor, sort_path.c_str());
    e.row = sort ? read_number(sort) : index;
    e.active = e.row >= 0;
    const char* type = text_at(doc, cursor, type_path.c_str());
    e.typed_biological = equals(type, "biological");
    e.biological = e.active && (!type || !*type || e.typed_biological);
    out.push_back(e);
    ++index;
  } while (!doc.next(cursor, path));
  return out;
}

void check_listed_once(const std::vector<RelationEntry>& list, int page, int control, PersonProblems& problems) {
  std::vector<int> seen;
  for (const RelationEntry& e : list) {
    if (!e.biological || e.id <= 0) continue;
    if (contains(seen, e.id)) {
      add(problems, kListedOnce, page, control, e.row);
    } else {
      seen.push_back(e.id);
    }
  }
}

void check_role_conflicts(const std::vector<RelationEntry>& first, const std::vector<RelationEntry>& second,
                          int message, int page, int control, PersonProblems& problems) {
  const std::vector<int> ids = biological_ids(first);
  for (const RelationEntry& e : second) {
    if (e.biological && e.id > 0 && contains(ids, e.id)) add(problems, message, page, control, e.row);
  }
}

void check_spouse_conflicts(const std::vector<RelationEntry>& list, const std::vector<int>& partners,
                            int message, int page, int control, PersonProblems& problems) {
  for (const RelationEntry& e : list) {
    if (e.biological && e.id > 0 && contains(partners, e.id)) add(problems, message, page, control, e.row);
  }
}

bool is_ancestor(xml& doc, int a, int b, XmlCursorHandle persons) {
  if (a <= 0 || b <= 0) return false;
  if (a == b) return true;
  if (persons == xml::kNoCursor) return false;
  // Each person once: pedigree collapse would otherwise make the walk
  // exponential, and a loop in damaged data would never end.
  std::unordered_set<int> visited{b};
  std::vector<int> pending{b};
  std::vector<int> parents;
  while (!pending.empty()) {
    const int current = pending.back();
    pending.pop_back();
    read_biological_parents(doc, current, persons, parents);
    // Fathers before mothers, each in list order.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      if (*it == a) return true;
      if (visited.insert(*it).second) pending.push_back(*it);
    }
  }
  return false;
}

int validate(family::Database& db, xml& working, xml& couples, PersonProblems* problems_out, bool narrow) {
  PersonProblems local;
  PersonProblems& problems = problems_out ? *problems_out : local;
  problems.reset(0);
  KeepLastError keep;  // look-ups that find nothing are no failure
  const Limits& limit = limits(narrow);

  Stored stored(db);
  if (stored.error()) {
    keep.dismiss();
    return err::fail(stored.error());
  }
  const XmlCursorHandle w = open_or_none(working, "person");
  CursorGuard w_guard(working, w);
  const XmlCursorHandle c = open_or_none(couples, "couples");
  CursorGuard c_guard(couples, c);

  const int self = read_id(text_at(working, w, "person/id"));
  const char* sex = text_at(working, w, "person/sex");
  const bool female = equals(sex, "female");

  const std::vector<RelationEntry> fathers = read_relations(working, w, "person/fathers/father");
  const std::vector<RelationEntry> mothers = read_relations(working, w, "person/mothers/mother");
  const std::vector<RelationEntry> children = read_relations(working, w, "person/children/child");
  const std::vector<RelationEntry> couple_entries = read_relations(working, w, "person/couples/couple");
  const std::vector<CoupleCopy> couple_copies = read_couples(couples, c);

  // 1. Sex.
  if (!sex || !*sex) add(problems, kNoSex, kNamesPage, kSexButtons, 0);

  // 2, 3. One biological father and one biological mother.
  check_two_biological(fathers, kTwoBiologicalFathers, kFathersGrid, problems);
  check_two_biological(mothers, kTwoBiologicalMothers, kMothersGrid, problems);

  // 4. Nobody twice in one list.
  check_listed_once(fathers, kNamesPage, kFathersGrid, problems);
  check_listed_once(mothers, kNamesPage, kMothersGrid, problems);
  check_listed_once(children, kFamiliesPage, kChildrenGrid, problems);

  // 5. Nobody in two roles.
  check_role_conflicts(fathers, mothers, kFatherAndMother, kNamesPage, kMothersGrid, problems);
  check_role_conflicts(fathers, children, kFatherAndChild, kFamiliesPage, kChildrenGrid, problems);
  check_role_conflicts(mothers, children, kMotherAndChild, kFamiliesPage, kChildrenGrid, problems);

  // 6. No parent or child who is also a partner.
  std::vector<int> partners;
  for (const CoupleCopy& copy : couple_copies) {
    const RelationEntry* entry = entry_of(couple_entries, copy.id);
    if (!entry || entry->row == -1) continue;
    if (copy.p1) partners.push_back(copy.p1);
    if (copy.p2) partners.push_back(copy.p2);
  }
  check_spouse_conflicts(mothers, partners, kMotherAndSpouse, kNamesPage, kMothersGrid, problems);
  check_spouse_conflicts(fathers, partners, kFatherAndSpouse, kNamesPage, kFathersGrid, problems);
  check_spouse_conflicts(children, partners, kChildAndSpouse, kFamiliesPage, kChildrenGrid, problems);

  // 7, 8. Parents of the right sex.
  for (const RelationEntry& m : mothers) {
    if (m.biological && equals(stored.sex_of(m.id), "male"))
      add(problems, kMotherNotFemale, kNamesPage, kMothersGrid, m.row);
  }
  for (const RelationEntry& f : fathers) {
    if (f.biological && equals(stored.sex_of(f.id), "female"))
      add(problems, kFatherNotMale, kNamesPage, kFathersGrid, f.row);
  }

  // 9 - 12. Loops of ancestry, only when the parents were edited: stored
  // data was checked when it was committed.
  const bool fathers_marked = working.has_diff_marks(w, "person/fathers");
  const bool mothers_marked = working.has_diff_marks(w, "person/mothers");
  if (fathers_marked || mothers_marked) {
    for (const RelationEntry& m : mothers) {
      if (!m.biological) continue;
      for (const RelationEntry& f : fathers) {
        if (f.biological && is_ancestor(db.doc, m.id, f.id, stored.persons()))
          add(problems, kFatherDescendsFromMother, kNamesPage, kMothersGrid, f.row);
      }
    }
    for (const RelationEntry& f : fathers) {
      if (!f.biological) continue;
      for (const RelationEntry& m : mothers) {
        if (m.biological && is_ancestor(db.doc, f.id, m.id, stored.persons()))
          add(problems, kMotherDescendsFromFather, kNamesPage, kFathersGrid, m.row);
      }
    }
  }
  if (fathers_marked) {
    for (const RelationEntry& f : fathers) {
      if (f.active && is_ancestor(db.doc, self, f.id, stored.persons()))
        add(problems, kOwnAncestor, kNamesPage, kFathersGrid, f.row);
    }
  }
  if (mothers_marked) {
    for (const RelationEntry& m : mothers) {
      if (m.active && is_ancestor(db.doc, self, m.id, stored.persons()))
        add(problems, kOwnAncestor, kNamesPage, kMothersGrid, m.row);
    }
  }

  // 13. Not one's own child.
  for (const RelationEntry& child : children) {
    if (child.active && self > 0 && child.id == self)
      add(problems, kOwnDescendant, kFamiliesPage, kChildrenGrid, child.row);
  }

  // 14. Death.
  const DatePoint birth = date_point(text_at(working, w, "person/accessories/born/date"));
  const DatePoint death = date_point(text_at(working, w, "person/accessories/dead/date"));
  if (before(birth, death) || more_than_years_after(birth, death, limit.longest_life))
    add(problems, kDeathDate, kNamesPage, kBirthDeathGrid, 0);

  // 15. Weddings and divorces.
  for (const RelationEntry& entry : couple_entries) {
    if (!entry.active) continue;
    const CoupleCopy* copy = couple_of(couple_copies, entry.id);
    if (!copy) continue;
    const DatePoint wedding = date_point(stored.event_date(copy->wedding));
    const DatePoint divorce = date_point(stored.event_date(copy->divorce));
    const bool years = birth.year > 0 && wedding.year > 0;
    const bool divorce_by_years =
        (divorce.day <= 0 || birth.day <= 0) && divorce.year > 0 && birth.year > 0 &&
        (divorce.year < birth.year + 10 || divorce.year > birth.year + 120);
    if (before(wedding, divorce) || less_than_years_after(birth, wedding, limit.youngest_parent) ||
        (years && wedding.year - birth.year > limit.oldest_at_wedding) || divorce_by_years ||
        after(death, wedding)) {
      add(problems, kWeddingDate, kFamiliesPage, kSpousesGrid, entry.row);
    }
    if (less_than_years_after(birth, divorce, limit.youngest_parent) || after(death, divorce))
      add(problems, kDivorceDate, kFamiliesPage, kSpousesGrid, entry.row);
  }

  // 16. Children's births. A father may die before the birth, within the
  // months of a pregnancy.
  for (const RelationEntry& child : children) {
    if (!child.active || !stored.has_person(child.id)) continue;
    const DatePoint born = date_point(stored.person_text(child.id, "accessories/born/date"));
    bool wrong = less_than_years_after(birth, born, limit.youngest_parent) ||
                 more_than_years_after(birth, born, limit.oldest_parent);
    if (female) {
      wrong = wrong || after(death, born);
    } else {
      const Span s = span(death, born);
      wrong = wrong || (s.basis == Basis::kDays && s.value > 310) || (s.basis == Basis::kYears && s.value > 0);
    }
    if (wrong) add(problems, kChildBirthDate, kFamiliesPage, kChildrenGrid, child.row);
  }

  // 17, 18. The couples themselves. Only a known sex makes a same-sex
  // couple; two persons of unknown sex are no contradiction.
  for (const CoupleCopy& copy : couple_copies) {
    const RelationEntry* entry = entry_of(couple_entries, copy.id);
    if (!entry || !entry->active) continue;
    if (copy.p1 && copy.p1 == copy.p2) add(problems, kMarriesSelf, kFamiliesPage, kSpousesGrid, entry->row);
  }
  for (const CoupleCopy& copy : couple_copies) {
    const RelationEntry* entry = entry_of(couple_entries, copy.id);
    if (!entry || !entry->active) continue;
    const char* sex1 = stored.sex_of(copy.p1);
    const char* sex2 = stored.sex_of(copy.p2);
    if ((equals(sex1, "male") || equals(sex1, "female")) && equals(sex2, sex1))
      add(problems, kSameSexCouple, kFamiliesPage, kSpousesGrid, entry->row);
  }

  // 19. Name.
  const char* name = main_name(working, w);
  if (!name || !*name) add(problems, kNoName, kNamesPage, kNamesGrid, 0);

  if (problems.empty()) return 0;
  keep.dismiss();
  g_last_error = 1;
  return 1;
}

}  // namespace person
