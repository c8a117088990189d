// The chronology of a person: sections in life-story order and the
// chronological keys.
#include "model/chronology.h"

#include <algorithm>
#include <cstddef>

#include "model/chart_graph.h"
#include "model/date_value.h"
#include "model/doc_optional.h"
#include "model/lookup.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/text_ids.h"

namespace {

// Text ids of the tags the sections look for.
constexpr int kBirth = txt::kEventTypeBirth;            // BIRT
constexpr int kEngagement = txt::kEventTypeEngagement;  // ENGA
constexpr int kMarriage = txt::kEventTypeMarriage;      // MARR
constexpr int kDivorce = txt::kEventTypeDivorce;        // DIV

// The event groups, each in its order of a life story.
constexpr int kBirthGroup[] = {txt::kEventTypeBirth,       txt::kEventTypeBaptismLds,      txt::kEventTypeBaptism,
                               txt::kEventTypeBarMitzvah,  txt::kEventTypeBasOrBatMitzvah, txt::kEventTypeBlessing,
                               txt::kEventTypeChristening, txt::kEventTypeConfirmation};
constexpr int kDeathGroup[] = {txt::kEventTypeWill, txt::kEventTypeDeath, txt::kEventTypeCremation,
                               txt::kEventTypeBurial};
constexpr int kSchoolGroup[] = {txt::kEventTypeDegree, txt::kEventTypeGraduation};
constexpr int kEngagementGroup[] = {txt::kEventTypeEngagement};
constexpr int kCoupleGroup[] = {txt::kEventTypeBannsOfMarriage, txt::kEventTypeMarriageContract,
                                txt::kEventTypeMarriageLicense, txt::kEventTypeMarriageSettlement};
constexpr int kCoupleEndGroup[] = {txt::kEventTypeAnnulment, txt::kEventTypeFilingForDivorce,
                                   txt::kEventTypeEndowmentLds};

// Place of the type in the group, -1 when it is not a member.
template <size_t N>
int position_in(const int (&group)[N], int type) {
  for (size_t i = 0; i < N; ++i) {
    if (group[i] == type) return static_cast<int>(i);
  }
  return -1;
}

// A first death entry with a sort key below this still holds a group place
// or a count of undated entries, not a day key.
constexpr unsigned kGroupKeyLimit = 4;

using Entries = std::vector<ChronologyEntry>;

// Moves entry i of the working list to the end of a section.
void move_to(ChronologyList& work, size_t i, ChronologyList& section) {
  section.entries.push_back(work.entries[i]);
  work.remove_at(static_cast<int>(i));
}

// Moves the first entry that satisfies the predicate; false when none does.
template <typename Pred>
bool move_first(ChronologyList& work, ChronologyList& section, Pred pred) {
  for (size_t i = 0; i < work.entries.size(); ++i) {
    if (pred(work.entries[i])) {
      move_to(work, i, section);
      return true;
    }
  }
  return false;
}

// Moves every entry that satisfies the predicate, in list order.
template <typename Pred>
void move_all(ChronologyList& work, ChronologyList& section, Pred pred) {
  for (size_t i = 0; i < work.entries.size();) {
    if (pred(work.entries[i])) {
      move_to(work, i, section);
    } else {
      ++i;
    }
  }
}

// Moves the own entries of a group, each with its place in the group as
// sort key.
template <size_t N>
void move_group(ChronologyList& work, ChronologyList& section, const int (&group)[N]) {
  for (size_t i = 0; i < work.entries.size();) {
    const int place = position_in(group, work.entries[i].type);
    if (work.entries[i].own && place >= 0) {
      work.entries[i].sort_key = place;
      move_to(work, i, section);
    } else {
      ++i;
    }
  }
}

// Moves the events a person's list names, in list order.
void move_listed(ChronologyList& work, ChronologyList& section, const std::vector<int>& ids) {
  for (int id : ids) {
    if (id) move_first(work, section, [id](const ChronologyEntry& e) { return e.event_id == id; });
  }
}

// The ids of a list below the person ("person/schools/school").
std::vector<int> read_ids(xml& doc, XmlCursorHandle c, const char* path) {
  std::vector<int> ids;
  if (doc.select(c, path)) return ids;
  do {
    const int id = model::int_or_zero(doc, c, path);
    ids.push_back(id);
  } while (doc.next(c, path) == 0);
  return ids;
}

// A second cursor standing where `from` stands; not open when `from` is not
// (an empty section). 1 when `from` is open and no cursor is free.
int clone_if_open(xml& doc, XmlCursorHandle from, XmlCursorHandle* out) {
  *out = xml::kNoCursor;
  if (from == xml::kNoCursor || !doc.is_cursor_open(from)) return 0;
  return doc.clone_cursor(out, from);
}

// One entry per event element, in document order; 1 when no cursor was free.
int read_events(xml& doc, XmlCursorHandle events_cursor, int person_id, ChronologyList* work) {
  XmlCursorHandle c = xml::kNoCursor;
  if (clone_if_open(doc, events_cursor, &c)) return 1;
  ScopedCursor scoped(doc, c);
  if (c == xml::kNoCursor || doc.select(c, "events/event")) return 0;
  do {
    work->entries.push_back(chronology::event_entry(doc.find_node(c, "events/event"), person_id));
  } while (doc.next(c, "events/event") == 0);
  return 0;
}

// The partners of the listed couples, in list order (0 for a couple that
// the couples document does not hold); 1 when no cursor was free.
int read_couples(xml& doc, XmlCursorHandle couples_cursor, const std::vector<int>& ids,
                 std::vector<ChronologyPerson::Couple>* partners) {
  std::vector<ChronologyPerson::Couple>& out = *partners;
  out.clear();
  out.reserve(ids.size());
  for (int id : ids) out.push_back({id, 0, 0});
  if (ids.empty()) return 0;
  XmlCursorHandle c = xml::kNoCursor;
  if (clone_if_open(doc, couples_cursor, &c)) return 1;
  ScopedCursor scoped(doc, c);
  if (c == xml::kNoCursor || doc.select(c, "couples/couple")) return 0;
  do {
    const int id = model::attr_int_or_zero(doc, c, "couples/couple/id");
    if (!id) continue;
    for (ChronologyPerson::Couple& p : out) {
      // The first record of an id counts, as for a look-up by id.
      if (p.id != id || p.p1 || p.p2) continue;
      p.p1 = model::int_or_zero(doc, c, "couples/couple/p1");
      p.p2 = model::int_or_zero(doc, c, "couples/couple/p2");
    }
  } while (doc.next(c, "couples/couple") == 0);
  return 0;
}

// The person id of a node of the index, 0 for none.
int person_of_node(const ChartGraph& graph, int node) {
  if (node < 0 || node >= graph.node_count()) return 0;
  return graph.nodes[node].person_id;
}

// Writes the keys the fill gives into the entries' field `target`; which
// entries are dated is read from the date keys before anything is written.
void fill(Entries& entries, int ChronologyEntry::*target) {
  const size_t n = entries.size();
  size_t j = 0;
  while (j < n && entries[j].date_key == 0) ++j;
  const int reference = j == n ? static_cast<int>(n) + 1 : entries[j].date_key;
  for (size_t k = 0; k < j; ++k) entries[j - 1 - k].*target = reference - 1 - static_cast<int>(k);
  int before = 0;
  int run = 0;
  for (size_t i = j; i < n; ++i) {
    if (entries[i].date_key != 0) {
      before = entries[i].date_key;
      run = 0;
    } else {
      entries[i].*target = before + ++run;
    }
  }
}

// The largest date key of a section (0 when none is dated).
int latest_key(const ChronologyList& section) {
  int latest = 0;
  for (const ChronologyEntry& e : section.entries) latest = std::max(latest, e.date_key);
  return latest;
}

void append(Entries& out, const ChronologyList& section) {
  out.insert(out.end(), section.entries.begin(), section.entries.end());
}

}  // namespace

void ChronologyList::remove_at(int index) {
  if (index < 0 || index >= count()) return;
  entries.erase(entries.begin() + index);
}

void ChronologyList::sort_by_key() {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ChronologyEntry& a, const ChronologyEntry& b) { return a.sort_key < b.sort_key; });
}

void ChronologyList::fill_keys() { fill(entries, &ChronologyEntry::sort_key); }

void ChronologyList::fill_keys_unique() {
  fill(entries, &ChronologyEntry::date_key);
  // The running count joins the comparison, so a third or further entry of
  // the same day does not land on the key the tie before it was given.
  int ties = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].date_key + ties == entries[i - 1].date_key) ++ties;
    entries[i].date_key += ties;
  }
}

namespace chronology {

ChronologyEntry event_entry(const XmlNode* event, int person_id) {
  ChronologyEntry e;
  e.event_id = noderead::attr_int_of(noderead::child(event, "id"));
  const XmlNode* type = noderead::child(event, "type");
  if (type && (type->is_attribute() || type->has_text())) e.type = lookup::event_tag_text_id(type->text());
  const char* date = noderead::text(noderead::child(event, "date"));
  if (date && *date) e.date_key = date::to_jdn(strutil::utf8_to_wide(date).c_str()) * chronology::kDayFactor;
  e.sort_key = e.date_key;
  e.person = noderead::attr_int_of(noderead::child(event, "pid"));
  e.couple = noderead::attr_int_of(noderead::child(event, "cid"));
  e.partner1 = noderead::attr_int_of(noderead::child(event, "p1"));
  e.partner2 = noderead::attr_int_of(noderead::child(event, "p2"));
  e.own = person_id != 0 &&
          (e.person == person_id || (e.couple != 0 && (e.partner1 == person_id || e.partner2 == person_id)));
  return e;
}

int build(ChronologyList* list, xml& person_doc, XmlCursorHandle person_cursor, xml& couples_doc,
          XmlCursorHandle couples_cursor, xml& events_doc, XmlCursorHandle events_cursor, const ChartGraph* graph) {
  list->entries.clear();
  // Missing lists and attributes are normal here and no failure.
  KeepLastError keep;

  ChronologyPerson person;
  person.id = model::attr_int_or_zero(person_doc, person_cursor, "person/id");
  person.schools = read_ids(person_doc, person_cursor, "person/schools/school");
  person.children = read_ids(person_doc, person_cursor, "person/children/child");
  const std::vector<int> couple_ids = read_ids(person_doc, person_cursor, "person/couples/couple");
  person.residences = read_ids(person_doc, person_cursor, "person/residences/residence");
  person.occupations = read_ids(person_doc, person_cursor, "person/occupations/occupation");
  person.illnesses = read_ids(person_doc, person_cursor, "person/illnesses/illness");
  ChronologyList work;
  if (read_couples(couples_doc, couples_cursor, couple_ids, &person.couples) ||
      read_events(events_doc, events_cursor, person.id, &work)) {
    keep.dismiss();
    return 1;
  }
  order(list, person, std::move(work.entries), graph);
  return 0;
}

void order(ChronologyList* list, const ChronologyPerson& person, std::vector<ChronologyEntry> events,
           const ChartGraph* graph) {
  list->entries.clear();
  const int person_id = person.id;
  const std::vector<int>& schools = person.schools;
  const std::vector<int>& children = person.children;
  const std::vector<ChronologyPerson::Couple>& couples = person.couples;
  const std::vector<int>& residences = person.residences;
  const std::vector<int>& occupations = person.occupations;
  const std::vector<int>& illnesses = person.illnesses;
  ChronologyList work;
  work.entries = std::move(events);

  ChronologyList birth, death, school, kids, couple, residence, occupation, illness, engagement, other;

  move_group(work, birth, kBirthGroup);
  birth.sort_by_key();
  birth.fill_keys();

  move_group(work, death, kDeathGroup);
  death.sort_by_key();
  death.fill_keys();

  move_listed(work, school, schools);
  move_group(work, school, kSchoolGroup);
  school.sort_by_key();
  school.fill_keys();

  for (int child : children) {
    if (!child) continue;
    const size_t before = kids.entries.size();
    if (!move_first(work, kids, [child](const ChronologyEntry& e) { return e.person == child && e.type == kBirth; })) {
      continue;
    }
    ChronologyEntry& e = kids.entries[before];
    const int node = graph ? graph->id_map.find(child) : -1;
    if (node >= 0 && node < graph->node_count()) {
      const int father = person_of_node(*graph, graph->nodes[node].father);
      const int mother = person_of_node(*graph, graph->nodes[node].mother);
      if (father) e.partner1 = father;
      if (mother) e.partner2 = mother;
    }
  }
  kids.fill_keys();
  kids.sort_by_key();
  int latest_life = latest_key(kids);

  for (const ChronologyPerson::Couple& c : couples) {
    if (!c.id) continue;
    const int id = c.id;
    move_first(work, couple, [id](const ChronologyEntry& e) { return e.couple == id && e.type == kEngagement; });
    move_first(work, couple, [id](const ChronologyEntry& e) { return e.couple == id && e.type == kMarriage; });
    move_all(work, couple,
             [id](const ChronologyEntry& e) { return e.couple == id && position_in(kCoupleGroup, e.type) >= 0; });
    const int partner = c.p1 == person_id ? c.p2 : c.p1;
    if (partner && partner != person_id) {
      move_all(kids, couple, [&c](const ChronologyEntry& e) {
        return (e.partner1 == c.p1 && e.partner2 == c.p2) || (e.partner1 == c.p2 && e.partner2 == c.p1);
      });
    }
    move_first(work, couple, [id](const ChronologyEntry& e) { return e.couple == id && e.type == kDivorce; });
    move_all(work, couple,
             [id](const ChronologyEntry& e) { return e.couple == id && position_in(kCoupleEndGroup, e.type) >= 0; });
  }
  couple.fill_keys();
  couple.sort_by_key();

  struct Listed {
    const std::vector<int>& ids;
    ChronologyList& section;
  };
  for (const Listed& l : {Listed{residences, residence}, Listed{occupations, occupation}, Listed{illnesses, illness}}) {
    move_listed(work, l.section, l.ids);
    l.section.sort_by_key();
    l.section.fill_keys();
  }

  move_all(work, engagement, [](const ChronologyEntry& e) {
    return e.own && position_in(kEngagementGroup, e.type) >= 0;
  });
  for (ChronologyEntry& e : engagement.entries) e.sort_key = 0;
  engagement.sort_by_key();
  engagement.fill_keys();

  move_all(work, other, [](const ChronologyEntry& e) { return e.own; });
  other.fill_keys();

  // An undated death follows the latest dated event of the life, wherever
  // the sections put it. Each section counts with its latest date, so an
  // undated entry at a section's end does not hide the dates before it.
  for (const ChronologyList* s : {&couple, &residence, &occupation, &illness, &engagement}) {
    latest_life = std::max(latest_life, latest_key(*s));
  }
  // Only an undated first death entry takes the rule: a dated one keeps its
  // own day even though its group place is also a small sort key.
  if (!death.entries.empty() && death.entries[0].date_key == 0 &&
      static_cast<unsigned>(death.entries[0].sort_key) < kGroupKeyLimit && latest_life > 0) {
    death.entries[0].date_key = latest_life + 1;
    for (size_t i = 1; i < death.entries.size(); ++i) {
      if (static_cast<unsigned>(death.entries[i].sort_key) < kGroupKeyLimit) death.entries[i].date_key = 0;
    }
  }

  const ChronologyList* const story[] = {&birth,      &school,  &engagement, &residence, &couple, &kids,
                                         &occupation, &illness, &other,      &death,     &work};
  Entries& out = list->entries;
  size_t total = 0;
  for (const ChronologyList* s : story) total += s->entries.size();
  out.reserve(total);
  for (const ChronologyList* s : story) append(out, *s);
  list->fill_keys_unique();
}

}  // namespace chronology
