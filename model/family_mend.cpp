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

struct Found {
  std::vector<Mend> mends;
  int left = 0;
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

void report(Found& found, const std::string& what) {
  ++found.left;
  trace::error(kTag, "left as it is: %s", what.c_str());
}

class Checker {
 public:
  explicit Checker(xml& doc) {
    const XmlNode* persons = doc.find_node(0, "Family/persons");
    const XmlNode* couples = doc.find_node(0, "Family/couples");
    const XmlNode* events = doc.find_node(0, "Family/events");
    persons_ = noderead::records(doc, persons, "person");
    couples_ = noderead::records(doc, couples, "couple");
    for (const XmlNode* p : persons_) person_by_id_.add(id_of(p), p);
    person_by_id_.seal();
    for (const XmlNode* q : couples_) couple_by_id_.add(id_of(q), q);
    couple_by_id_.seal();
    for (const XmlNode* e : noderead::records(doc, events, "event")) event_by_id_.add(id_of(e), e);
    event_by_id_.seal();
  }

  Found run() {
    for (const XmlNode* p : persons_) {
      const int id = id_of(p);
      if (id <= 0) continue;
      check_events(p, id);
      check_relations(p, id);
      check_couples(p, id);
    }
    for (const XmlNode* q : couples_) {
      for (const char* side : {"p1", "p2"}) {
        const int partner = int_of(child(q, side));
        if (partner > 0 && !person(partner)) {
          report(found_, "couple " + std::to_string(id_of(q)) + " names the missing partner " + std::to_string(partner));
        }
      }
    }
    return std::move(found_);
  }

 private:
  const XmlNode* person(int id) const {
    const XmlNode* const* p = person_by_id_.find(id);
    return p ? *p : nullptr;
  }
  const XmlNode* event(int id) const {
    const XmlNode* const* e = event_by_id_.find(id);
    return e ? *e : nullptr;
  }
  const XmlNode* couple(int id) const {
    const XmlNode* const* q = couple_by_id_.find(id);
    return q ? *q : nullptr;
  }

  // born, dead and the event lists name events of the person's own.
  void check_events(const XmlNode* p, int id) {
    const std::string who = "person " + std::to_string(id);
    const auto one = [&](const XmlNode* entry, const std::string& list, const char* type) {
      const int eid = int_of(entry);
      if (eid <= 0) return;
      const XmlNode* e = event(eid);
      const std::string what = who + ": " + list + " names event " + std::to_string(eid);
      if (!e) {
        report(found_, what + ", which does not exist");
        return;
      }
      const int owner = attr_int_of(child(e, "pid"));
      if (owner != id && owner > 0 && person(owner)) {
        // The event says whose it is; this person's entry is the stale one.
        trace::error(kTag, "mended: %s of person %d; unlinked from him", what.c_str(), owner);
        found_.mends.push_back({false, id, list, eid, {}, 0, 0});
      } else if (owner != id) {
        report(found_, what + " of no person of his");
      } else if (attr_text(e, "type") != type) {
        report(found_, what + " of another type");
      }
    };
    one(child(p, "born"), "born", "BIRT");
    one(child(p, "dead"), "dead", "DEAT");
    static const struct {
      const char* container;
      const char* item;
      const char* type;
    } kLists[] = {{"schools", "school", "EDUC"},
                  {"occupations", "occupation", "OCCU"},
                  {"residences", "residence", "RESI"},
                  {"illnesses", "illness", "ILLN"}};
    for (const auto& l : kLists) {
      const std::string list = std::string(l.container) + "/" + l.item;
      noderead::each(child(p, l.container), l.item, [&](const XmlNode* entry) { one(entry, list, l.type); });
    }
  }

  // A relation is named on both sides with one type.
  void check_relations(const XmlNode* p, int id) {
    const std::string who = "person " + std::to_string(id);
    // A parent names the child in his children.
    for (const char* side : {"fathers", "mothers"}) {
      const std::string_view item = side[0] == 'f' ? "father" : "mother";
      noderead::each(child(p, side), item, [&](const XmlNode* entry) {
        const int parent = int_of(entry);
        const XmlNode* q = parent > 0 ? person(parent) : nullptr;
        if (!q) return;
        const std::string_view type = attr_text(entry, "type");
        const XmlNode* back = entry_naming(q, "children", "child", id);
        const std::string what = who + ": parent " + std::to_string(parent);
        if (!back) {
          trace::error(kTag, "mended: %s does not list the child; listed", what.c_str());
          found_.mends.push_back(
              {true, parent, "children/child", id, std::string(type), type.empty() ? birth_of(p) : 0, parent});
        } else if (attr_text(back, "type") != type) {
          report(found_, what + " lists the child with another relation type");
        }
      });
    }
    // A child names the parent among his fathers or mothers.
    noderead::each(child(p, "children"), "child", [&](const XmlNode* entry) {
      const int kid = int_of(entry);
      const XmlNode* c = kid > 0 ? person(kid) : nullptr;
      if (!c) return;
      if (entry_naming(c, "fathers", "father", id) || entry_naming(c, "mothers", "mother", id)) return;
      const std::string what = who + ": child " + std::to_string(kid) + " does not list the parent";
      const char sex = sex_of(p);
      if (sex != 'm' && sex != 'f') {
        report(found_, what + " (the parent's sex is unknown)");
        return;
      }
      trace::error(kTag, "mended: %s; listed", what.c_str());
      const std::string_view type = attr_text(entry, "type");
      found_.mends.push_back({true, kid, sex == 'm' ? "fathers/father" : "mothers/mother", id, std::string(type),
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
  void check_couples(const XmlNode* p, int id) {
    noderead::each(child(p, "couples"), "couple", [&](const XmlNode* entry) {
      const int qid = int_of(entry);
      if (qid <= 0) return;
      const std::string what = "person " + std::to_string(id) + ": couple " + std::to_string(qid);
      const XmlNode* q = couple(qid);
      if (!q) {
        report(found_, what + " does not exist");
        return;
      }
      const int p1 = int_of(child(q, "p1")), p2 = int_of(child(q, "p2"));
      if (p1 == id || p2 == id) return;
      if (p1 > 0 && p2 > 0) {
        // Both partners are known and he is neither.
        trace::error(kTag, "mended: %s has the partners %d and %d; unlinked from him", what.c_str(), p1, p2);
        found_.mends.push_back({false, id, "couples/couple", qid, {}, 0, 0});
      } else {
        report(found_, what + " does not name him");
      }
    });
  }

  std::vector<const XmlNode*> persons_, couples_;
  model::IdTable<const XmlNode*> person_by_id_, couple_by_id_, event_by_id_;
  Found found_;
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

int mend_links(xml& doc, LinkCheck* check) {
  Found found = Checker(doc).run();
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
