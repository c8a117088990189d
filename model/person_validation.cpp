// The integrity check of a person's working copies.
#include "model/person_validation.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "model/date_value.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/schema.h"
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
    if (open_indexed("Family/persons", "persons/person", "Family/persons/person", &persons_)) return;
    if (doc_.exists(0, "Family/events")) open_indexed("Family/events", "events/event", "Family/events/event", &events_);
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
  int open_indexed(const char* section, const char* records, const char* kept, XmlCursorHandle* out) {
    if (doc_.open_cursor(out, 0, section)) {
      *out = xml::kNoCursor;
      error_ = g_last_error;
      return 1;
    }
    // Only for speed (the document holds four indexes at most): without it
    // the look-ups search the section and find the same records. An index
    // the document keeps (an opened database keeps one) serves as well, and
    // costs nothing here, where the database check validates every person.
    if (doc_.keep_index(0, kept, "id")) (void)doc_.build_index(*out, records, "id");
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
      if (type && *type && std::strcmp(type, schema::kBiological) != 0) continue;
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
void check_two_biological(const std::vector<RelationEntry>& list, int message, int control, PersonProblems& problems) {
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
    e.typed_biological = equals(type, schema::kBiological);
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

void check_spouse_conflicts(const std::vector<RelationEntry>& list, const std::vector<int>& partners, int message,
                            int page, int control, PersonProblems& problems) {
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

namespace {

// The checks of validate, one step each in check order: the problems are
// listed in the order the steps find them.
class Validation {
 public:
  Validation(xml& family, Stored& stored, xml& working, xml& couples, PersonProblems& problems, const Limits& limit)
      : family_(family), stored_(stored), working_(working), problems_(problems), limit_(limit),
        w_(open_or_none(working, "person")), w_guard_(working, w_), c_(open_or_none(couples, "couples")),
        c_guard_(couples, c_), self_(read_id(text_at(working, w_, "person/id"))),
        sex_(text_at(working, w_, "person/sex")), female_(equals(sex_, schema::kFemale)),
        fathers_(read_relations(working, w_, "person/fathers/father")),
        mothers_(read_relations(working, w_, "person/mothers/mother")),
        children_(read_relations(working, w_, "person/children/child")),
        couple_entries_(read_relations(working, w_, "person/couples/couple")),
        couple_copies_(read_couples(couples, c_)),
        birth_(date_point(text_at(working, w_, "person/accessories/born/date"))),
        death_(date_point(text_at(working, w_, "person/accessories/dead/date"))) {}

  void run() {
    using Step = void (Validation::*)();
    static constexpr Step kSteps[] = {&Validation::check_sex,           &Validation::check_relation_lists,
                                      &Validation::check_parents_sexes, &Validation::check_ancestry,
                                      &Validation::check_own_child,     &Validation::check_death,
                                      &Validation::check_couple_dates,  &Validation::check_children_births,
                                      &Validation::check_couples,       &Validation::check_name};
    for (Step step : kSteps) (this->*step)();
  }

 private:
  void add_problem(int message, int page, int control, int row) { add(problems_, message, page, control, row); }

  // 1. Sex.
  void check_sex() {
    if (!sex_ || !*sex_) add_problem(kNoSex, kNamesPage, kSexButtons, 0);
  }

  void check_relation_lists() {
    // 2, 3. One biological father and one biological mother.
    check_two_biological(fathers_, kTwoBiologicalFathers, kFathersGrid, problems_);
    check_two_biological(mothers_, kTwoBiologicalMothers, kMothersGrid, problems_);

    // 4. Nobody twice in one list.
    check_listed_once(fathers_, kNamesPage, kFathersGrid, problems_);
    check_listed_once(mothers_, kNamesPage, kMothersGrid, problems_);
    check_listed_once(children_, kFamiliesPage, kChildrenGrid, problems_);

    // 5. Nobody in two roles.
    check_role_conflicts(fathers_, mothers_, kFatherAndMother, kNamesPage, kMothersGrid, problems_);
    check_role_conflicts(fathers_, children_, kFatherAndChild, kFamiliesPage, kChildrenGrid, problems_);
    check_role_conflicts(mothers_, children_, kMotherAndChild, kFamiliesPage, kChildrenGrid, problems_);

    // 6. No parent or child who is also a partner.
    std::vector<int> partners;
    for (const CoupleCopy& copy : couple_copies_) {
      const RelationEntry* entry = entry_of(couple_entries_, copy.id);
      if (!entry || entry->row == -1) continue;
      if (copy.p1) partners.push_back(copy.p1);
      if (copy.p2) partners.push_back(copy.p2);
    }
    check_spouse_conflicts(mothers_, partners, kMotherAndSpouse, kNamesPage, kMothersGrid, problems_);
    check_spouse_conflicts(fathers_, partners, kFatherAndSpouse, kNamesPage, kFathersGrid, problems_);
    check_spouse_conflicts(children_, partners, kChildAndSpouse, kFamiliesPage, kChildrenGrid, problems_);
  }

  // 7, 8. Parents of the right sex.
  void check_parents_sexes() {
    for (const RelationEntry& m : mothers_) {
      if (m.biological && equals(stored_.sex_of(m.id), schema::kMale))
        add_problem(kMotherNotFemale, kNamesPage, kMothersGrid, m.row);
    }
    for (const RelationEntry& f : fathers_) {
      if (f.biological && equals(stored_.sex_of(f.id), schema::kFemale))
        add_problem(kFatherNotMale, kNamesPage, kFathersGrid, f.row);
    }
  }

  // 9 - 12. Loops of ancestry, only when the parents were edited: stored
  // data was checked when it was committed.
  void check_ancestry() {
    const bool fathers_marked = working_.has_diff_marks(w_, "person/fathers");
    const bool mothers_marked = working_.has_diff_marks(w_, "person/mothers");
    const XmlCursorHandle persons = stored_.persons();
    if (fathers_marked || mothers_marked) {
      for (const RelationEntry& m : mothers_) {
        if (!m.biological) continue;
        for (const RelationEntry& f : fathers_) {
          if (f.biological && is_ancestor(family_, m.id, f.id, persons))
            add_problem(kFatherDescendsFromMother, kNamesPage, kMothersGrid, f.row);
        }
      }
      for (const RelationEntry& f : fathers_) {
        if (!f.biological) continue;
        for (const RelationEntry& m : mothers_) {
          if (m.biological && is_ancestor(family_, f.id, m.id, persons))
            add_problem(kMotherDescendsFromFather, kNamesPage, kFathersGrid, m.row);
        }
      }
    }
    if (fathers_marked) {
      for (const RelationEntry& f : fathers_) {
        if (f.active && is_ancestor(family_, self_, f.id, persons))
          add_problem(kOwnAncestor, kNamesPage, kFathersGrid, f.row);
      }
    }
    if (mothers_marked) {
      for (const RelationEntry& m : mothers_) {
        if (m.active && is_ancestor(family_, self_, m.id, persons))
          add_problem(kOwnAncestor, kNamesPage, kMothersGrid, m.row);
      }
    }
  }

  // 13. Not one's own child.
  void check_own_child() {
    for (const RelationEntry& child : children_) {
      if (child.active && self_ > 0 && child.id == self_)
        add_problem(kOwnDescendant, kFamiliesPage, kChildrenGrid, child.row);
    }
  }

  // 14. Death.
  void check_death() {
    if (before(birth_, death_) || more_than_years_after(birth_, death_, limit_.longest_life))
      add_problem(kDeathDate, kNamesPage, kBirthDeathGrid, 0);
  }

  // 15. Weddings and divorces.
  void check_couple_dates() {
    for (const RelationEntry& entry : couple_entries_) {
      if (!entry.active) continue;
      const CoupleCopy* copy = couple_of(couple_copies_, entry.id);
      if (!copy) continue;
      const DatePoint wedding = date_point(stored_.event_date(copy->wedding));
      const DatePoint divorce = date_point(stored_.event_date(copy->divorce));
      const bool years = birth_.year > 0 && wedding.year > 0;
      const bool divorce_by_years = (divorce.day <= 0 || birth_.day <= 0) && divorce.year > 0 && birth_.year > 0 &&
                                    (divorce.year < birth_.year + 10 || divorce.year > birth_.year + 120);
      if (before(wedding, divorce) || less_than_years_after(birth_, wedding, limit_.youngest_parent) ||
          (years && wedding.year - birth_.year > limit_.oldest_at_wedding) || divorce_by_years ||
          after(death_, wedding)) {
        add_problem(kWeddingDate, kFamiliesPage, kSpousesGrid, entry.row);
      }
      if (less_than_years_after(birth_, divorce, limit_.youngest_parent) || after(death_, divorce))
        add_problem(kDivorceDate, kFamiliesPage, kSpousesGrid, entry.row);
    }
  }

  // 16. Children's births. A father may die before the birth, within the
  // months of a pregnancy.
  void check_children_births() {
    for (const RelationEntry& child : children_) {
      if (!child.active || !stored_.has_person(child.id)) continue;
      const DatePoint born = date_point(stored_.person_text(child.id, "accessories/born/date"));
      bool wrong = less_than_years_after(birth_, born, limit_.youngest_parent) ||
                   more_than_years_after(birth_, born, limit_.oldest_parent);
      if (female_) {
        wrong = wrong || after(death_, born);
      } else {
        const Span s = span(death_, born);
        wrong = wrong || (s.basis == Basis::kDays && s.value > 310) || (s.basis == Basis::kYears && s.value > 0);
      }
      if (wrong) add_problem(kChildBirthDate, kFamiliesPage, kChildrenGrid, child.row);
    }
  }

  // 17, 18. The couples themselves. Only a known sex makes a same-sex
  // couple; two persons of unknown sex are no contradiction.
  void check_couples() {
    for (const CoupleCopy& copy : couple_copies_) {
      const RelationEntry* entry = entry_of(couple_entries_, copy.id);
      if (!entry || !entry->active) continue;
      if (copy.p1 && copy.p1 == copy.p2) add_problem(kMarriesSelf, kFamiliesPage, kSpousesGrid, entry->row);
    }
    for (const CoupleCopy& copy : couple_copies_) {
      const RelationEntry* entry = entry_of(couple_entries_, copy.id);
      if (!entry || !entry->active) continue;
      const char* sex1 = stored_.sex_of(copy.p1);
      const char* sex2 = stored_.sex_of(copy.p2);
      if ((equals(sex1, schema::kMale) || equals(sex1, schema::kFemale)) && equals(sex2, sex1))
        add_problem(kSameSexCouple, kFamiliesPage, kSpousesGrid, entry->row);
    }
  }

  // 19. Name.
  void check_name() {
    const char* name = main_name(working_, w_);
    if (!name || !*name) add_problem(kNoName, kNamesPage, kNamesGrid, 0);
  }

  xml& family_;
  Stored& stored_;
  xml& working_;
  PersonProblems& problems_;
  const Limits& limit_;
  const XmlCursorHandle w_;
  CursorGuard w_guard_;
  const XmlCursorHandle c_;
  CursorGuard c_guard_;
  const int self_;
  const char* const sex_;
  const bool female_;
  const std::vector<RelationEntry> fathers_, mothers_, children_, couple_entries_;
  const std::vector<CoupleCopy> couple_copies_;
  const DatePoint birth_, death_;
};

}  // namespace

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
  Validation(db.doc, stored, working, couples, problems, limit).run();

  if (problems.empty()) return 0;
  keep.dismiss();
  g_last_error = 1;
  return 1;
}

}  // namespace person
