// The links of an opened database that contradict each other: an operation
// cut short by a crash (or a file edited by hand) can leave an event named by
// a person who does not own it, a relation named on one side only or a couple
// its partner does not list. What the records themselves prove is mended: the
// event's owner, the couple's partners and the side that names a relation
// decide. Everything else is only reported. Each finding goes to the trace
// log; the caller tells the user once.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model/doc_optional.h"
#include "model/family.h"
#include "model/family_internal.h"
#include "model/id_table.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/trace.h"

namespace family {

namespace {

using noderead::attr_int_of;
using noderead::child;
using noderead::int_of;

constexpr const char* kTag = "family::open";

// An entry to take out of a person's list, or to add to one.
struct Mend {
  bool add = false;
  int person = 0;
  std::string list;  // "born", "schools/school", "children/child", ...
  int value = 0;
  std::string type;  // of an added relation
  int birth = 0;     // an added biological relation: the child's birth event to link the parent
  int parent = 0;
};

// What a slice of the records found: its mends, and the trace lines in
// the order a single walk would write them.
struct Found {
  std::vector<Mend> mends;
  std::vector<std::string> traces;
  int left = 0;
  void mended(std::string what) { traces.push_back("mended: " + std::move(what)); }
  void report(std::string what) {
    ++left;
    traces.push_back("left as it is: " + std::move(what));
  }
};

int id_of(const XmlNode* record) { return std::max(0, attr_int_of(child(record, "id"))); }

std::string_view attr_text(const XmlNode* record, std::string_view name) {
  const XmlNode* a = child(record, name);
  return a && a->is_attribute() ? noderead::view(a) : std::string_view();
}

// The first letter of the sex after blanks, lower case; 0 when none.
char sex_of(const XmlNode* person) {
  const std::string_view sex = attr_text(person, "sex");
  const size_t first = sex.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return 0;
  const char c = sex[first];
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The entry of a relation list naming the id; null when none.
const XmlNode* entry_naming(const XmlNode* person, std::string_view container, std::string_view item, int id) {
  const XmlNode* found = nullptr;
  noderead::each(child(person, container), item, [&](const XmlNode* e) {
    if (!found && int_of(e) == id) found = e;
  });
  return found;
}

std::string person_text(int id) { return "person " + std::to_string(id); }

// Reads only: the persons are checked in slices on a few threads, and what
// they found is joined in document order.
class Checker {
 public:
  explicit Checker(const RecordTables& records) : records_(records) {}

  Found run() {
    const std::vector<const XmlNode*>& persons = records_.persons;
    const size_t count = slices::count_for(persons.size(), 16384, 8);
    std::vector<Found> parts(count);
    slices::run(persons.size(), count, [&](size_t slice, size_t begin, size_t end) {
      Found& out = parts[slice];
      for (size_t i = begin; i < end; ++i) {
        if (i + noderead::kReadAhead < end) noderead::prefetch_record(persons[i + noderead::kReadAhead]);
        const XmlNode* p = persons[i];
        const int id = id_of(p);
        if (id <= 0) continue;
        check_events(p, id, out);
        check_relations(p, id, out);
        check_couples(p, id, out);
      }
    });
    Found found;
    for (Found& part : parts) {
      found.mends.insert(found.mends.end(), std::make_move_iterator(part.mends.begin()),
                         std::make_move_iterator(part.mends.end()));
      found.traces.insert(found.traces.end(), std::make_move_iterator(part.traces.begin()),
                          std::make_move_iterator(part.traces.end()));
      found.left += part.left;
    }
    for (const XmlNode* q : records_.couples) {
      for (const char* side : {"p1", "p2"}) {
        const int partner = int_of(child(q, side));
        if (partner > 0 && !person(partner)) {
          found.report("couple " + std::to_string(id_of(q)) + " names the missing partner " + std::to_string(partner));
        }
      }
    }
    return found;
  }

 private:
  const XmlNode* person(int id) const {
    const XmlNode* const* p = records_.person_by_id.find(id);
    return p ? *p : nullptr;
  }
  const XmlNode* event(int id) const {
    const XmlNode* const* e = records_.event_by_id.find(id);
    return e ? *e : nullptr;
  }
  const XmlNode* couple(int id) const {
    const XmlNode* const* q = records_.couple_by_id.find(id);
    return q ? *q : nullptr;
  }

  // born, dead and the event lists name events of the person's own. The
  // texts are made only for what is found: nearly every entry is sound.
  void check_events(const XmlNode* p, int id, Found& out) const {
    const auto one = [&](const XmlNode* entry, std::string_view list, const char* type) {
      const int eid = int_of(entry);
      if (eid <= 0) return;
      const XmlNode* e = event(eid);
      const auto what = [&] {
        return person_text(id) + ": " + std::string(list) + " names event " + std::to_string(eid);
      };
      if (!e) {
        out.report(what() + ", which does not exist");
        return;
      }
      const int owner = attr_int_of(child(e, "pid"));
      if (owner != id && owner > 0 && person(owner)) {
        // The event says whose it is; this person's entry is the stale one.
        out.mended(what() + " of person " + std::to_string(owner) + "; unlinked from him");
        out.mends.push_back({false, id, std::string(list), eid, {}, 0, 0});
      } else if (owner != id) {
        out.report(what() + " of no person of his");
      } else if (attr_text(e, "type") != type) {
        out.report(what() + " of another type");
      }
    };
    one(child(p, "born"), "born", "BIRT");
    one(child(p, "dead"), "dead", "DEAT");
    static const struct {
      const char* container;
      const char* item;
      const char* list;
      const char* type;
    } kLists[] = {{"schools", "school", "schools/school", "EDUC"},
                  {"occupations", "occupation", "occupations/occupation", "OCCU"},
                  {"residences", "residence", "residences/residence", "RESI"},
                  {"illnesses", "illness", "illnesses/illness", "ILLN"}};
    for (const auto& l : kLists) {
      noderead::each(child(p, l.container), l.item, [&](const XmlNode* entry) { one(entry, l.list, l.type); });
    }
  }

  // A relation is named on both sides with one type.
  void check_relations(const XmlNode* p, int id, Found& out) const {
    // A parent names the child in his children.
    for (const char* side : {"fathers", "mothers"}) {
      const std::string_view item = side[0] == 'f' ? "father" : "mother";
      noderead::each(child(p, side), item, [&](const XmlNode* entry) {
        const int parent = int_of(entry);
        const XmlNode* q = parent > 0 ? person(parent) : nullptr;
        if (!q) return;
        const std::string_view type = attr_text(entry, "type");
        const XmlNode* back = entry_naming(q, "children", "child", id);
        if (back && attr_text(back, "type") == type) return;
        const std::string what = person_text(id) + ": parent " + std::to_string(parent);
        if (!back) {
          out.mended(what + " does not list the child; listed");
          out.mends.push_back(
              {true, parent, "children/child", id, std::string(type), type.empty() ? birth_of(p) : 0, parent});
        } else {
          out.report(what + " lists the child with another relation type");
        }
      });
    }
    // A child names the parent among his fathers or mothers.
    noderead::each(child(p, "children"), "child", [&](const XmlNode* entry) {
      const int kid = int_of(entry);
      const XmlNode* c = kid > 0 ? person(kid) : nullptr;
      if (!c) return;
      if (entry_naming(c, "fathers", "father", id) || entry_naming(c, "mothers", "mother", id)) return;
      const std::string what = person_text(id) + ": child " + std::to_string(kid) + " does not list the parent";
      const char sex = sex_of(p);
      if (sex != 'm' && sex != 'f') {
        out.report(what + " (the parent's sex is unknown)");
        return;
      }
      out.mended(what + "; listed");
      const std::string_view type = attr_text(entry, "type");
      out.mends.push_back({true, kid, sex == 'm' ? "fathers/father" : "mothers/mother", id, std::string(type),
                           type.empty() ? birth_of(c) : 0, id});
    });
  }

  // The person's own birth event, when there is one.
  int birth_of(const XmlNode* p) const {
    const int eid = int_of(child(p, "born"));
    const XmlNode* e = eid > 0 ? event(eid) : nullptr;
    return e && attr_int_of(child(e, "pid")) == id_of(p) && attr_text(e, "type") == "BIRT" ? eid : 0;
  }

  // A couple the person lists names him as a partner.
  void check_couples(const XmlNode* p, int id, Found& out) const {
    noderead::each(child(p, "couples"), "couple", [&](const XmlNode* entry) {
      const int qid = int_of(entry);
      if (qid <= 0) return;
      const XmlNode* q = couple(qid);
      const auto what = [&] { return person_text(id) + ": couple " + std::to_string(qid); };
      if (!q) {
        out.report(what() + " does not exist");
        return;
      }
      const int p1 = int_of(child(q, "p1")), p2 = int_of(child(q, "p2"));
      if (p1 == id || p2 == id) return;
      if (p1 > 0 && p2 > 0) {
        // Both partners are known and he is neither.
        out.mended(what() + " has the partners " + std::to_string(p1) + " and " + std::to_string(p2) +
                   "; unlinked from him");
        out.mends.push_back({false, id, "couples/couple", qid, {}, 0, 0});
      } else {
        out.report(what() + " does not name him");
      }
    });
  }

  const RecordTables& records_;
};

// Writes one mend through a cursor on Family/persons (and one on
// Family/events for the link of a birth); 1 when it cannot be written.
int apply(xml& doc, XmlCursorHandle pc, XmlCursorHandle ec, const Mend& m) {
  if (doc.find_int(pc, "persons/person", "id", m.person)) return 1;
  const std::string list = "persons/person/" + m.list;
  if (!m.add) {
    // Every entry naming the value, last first so that the positions hold.
    for (int k = model::count_or_zero(doc, pc, list.c_str()) - 1; k >= 0; --k) {
      const std::string entry = xml::format_path("%s[%d]", list.c_str(), k);
      if (model::int_or_zero(doc, pc, entry.c_str()) == m.value && doc.remove(pc, entry.c_str())) return 1;
    }
    return 0;
  }
  const int n = model::count_or_zero(doc, pc, list.c_str());
  for (int k = 0; k < n; ++k) {
    if (model::int_or_zero(doc, pc, xml::format_path("%s[%d]", list.c_str(), k).c_str()) == m.value) return 0;  // mended already
  }
  const std::string container = list.substr(0, list.rfind('/'));
  if ((!doc.exists(pc, container.c_str()) && doc.append(pc, container.c_str())) || doc.append(pc, list.c_str()) ||
      doc.set_int(pc, list.c_str(), m.value) ||
      (!m.type.empty() && doc.set_attr(pc, (list + "/type").c_str(), m.type.c_str()))) {
    return 1;
  }
  if (m.birth <= 0 || ec == xml::kNoCursor || doc.find_int(ec, "events/event", "id", m.birth)) return 0;
  const int links_n = model::count_or_zero(doc, ec, "events/event/plinks/plink");
  for (int k = 0; k < links_n; ++k) {
    if (model::int_or_zero(doc, ec, xml::format_path("events/event/plinks/plink[%d]", k).c_str()) == m.parent) return 0;
  }
  return (!doc.exists(ec, "events/event/plinks") && doc.append(ec, "events/event/plinks")) ||
         doc.append(ec, "events/event/plinks/plink") || doc.set_int(ec, "events/event/plinks/plink", m.parent);
}

}  // namespace

void fill_record_tables(xml& doc, RecordTables* tables) {
  const auto fill = [&doc](const char* section, const char* name, std::vector<const XmlNode*>* list,
                           model::IdTable<const XmlNode*>* by_id) {
    *list = noderead::records(doc, doc.find_node(0, section), name);
    model::add_records(
        by_id, *list, [](const XmlNode* record) { return record; }, 8);
  };
  slices::side_by_side([&] { fill("Family/events", "event", &tables->events, &tables->event_by_id); },
                       [&] {
                         fill("Family/persons", "person", &tables->persons, &tables->person_by_id);
                         fill("Family/couples", "couple", &tables->couples, &tables->couple_by_id);
                       });
}

int mend_links(xml& doc, const RecordTables& records, LinkCheck* check) {
  Found found = Checker(records).run();
  for (const std::string& line : found.traces) trace::error(kTag, "%s", line.c_str());
  check->mended += static_cast<int>(found.mends.size());
  check->left += found.left;
  if (found.mends.empty()) return 0;
  XmlCursorHandle pc = xml::kNoCursor, ec = xml::kNoCursor;
  if (doc.open_cursor(&pc, 0, "Family/persons")) return 1;
  {
    KeepLastError keep;  // no events: no birth to link
    if (doc.open_cursor(&ec, 0, "Family/events")) ec = xml::kNoCursor;
  }
  int result = 0;
  for (const Mend& m : found.mends) {
    if (apply(doc, pc, ec, m)) {
      result = 1;
      break;
    }
  }
  doc.release_cursor(pc);
  if (ec != xml::kNoCursor) doc.release_cursor(ec);
  return result;
}

}  // namespace family
