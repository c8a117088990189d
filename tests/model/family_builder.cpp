/*
 * Assembles small family-tree documents for tests and judges whether such a document is
 * consistent. The building half writes through cursor 0 of the xml engine: an append leaves the
 * cursor on a new element, and the next calls fill it through a path without an id, so their order
 * matters. New records take their ids from family::current().new_id(). The checking half saves the
 * document as text, reads that text with its own small parser, gathers persons, couples and events
 * into maps, and then compares both ends of the references. Problems are collected rather than
 * stopping at the first, unless the document cannot be saved or read.
 */
#include "tests/model/family_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "model/doc_read.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/model/must.h"

namespace {

// The list of a person that names events of the type.
const char* person_list_of(const std::string& type) {
  // Paths are relative to the person, container first, then entry. BIRT and DEAT are absent
  // because event() stores them as the single values born and dead; nullptr makes it create the
  // event without listing it on the person.
  if (type == "EDUC") return "schools/school";
  if (type == "OCCU") return "occupations/occupation";
  if (type == "RESI") return "residences/residence";
  if (type == "ILLN") return "illnesses/illness";
  return nullptr;
}

// These names must agree with the keys read into CoupleRec::events and with the kinds table of the
// checker. For another type, couple_event() still creates the event with its cid but adds no entry
// to the couple.
const char* couple_element_of(const std::string& type) {
  if (type == "MARR") return "wedding";
  if (type == "DIV") return "divorce";
  if (type == "COHB") return "cohabit";
  return nullptr;
}

}  // namespace

// doc_ is a reference bound before the reset runs, so create_root() has to come after
// reset_state(): it then looks at the document the reset left behind.
FamilyBuilder::FamilyBuilder() : doc_(family::current().doc) {
  family::reset_state(family::current());
  create_root();
}

// Unlike the default constructor this leaves the model's state alone, so new ids continue from
// whatever that state holds.
FamilyBuilder::FamilyBuilder(xml& doc) : doc_(doc) { create_root(); }

// A document that already has a root is left as it is, its version attribute included, which lets
// a builder extend an existing document.
void FamilyBuilder::create_root() {
  const xml::Cursor* c = doc_.cursor_state(0);
  if (c && c->root) return;
  must(doc_.create(nullptr, "Family"));
  must(doc_.set_attr(0, "Family/version", "2.5.0"));
}

// This and the two methods below merely format text. The record is selected when the path is
// handed to a doc_ call, and that call may move cursor 0 away from an element being filled.
std::string FamilyBuilder::person_path(int id) const { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string FamilyBuilder::couple_path(int id) const { return xml::format_path("Family/couples/couple[id=%d]", id); }
std::string FamilyBuilder::event_path(int id) const { return xml::format_path("Family/events/event[id=%d]", id); }

int FamilyBuilder::person(const char* name, const char* sex) {
  const int id = family::current().new_id();
  must(doc_.append(0, "Family/persons/person"));
  // The path carries no id because the new person has none yet; it relies on cursor 0 standing on
  // the element just appended.
  must(doc_.set_attr_int(0, "Family/persons/person/id", id));
  if (sex && *sex) must(doc_.set_attr(0, "Family/persons/person/sex", sex));
  // A constant timestamp keeps this attribute the same from one test run to the next.
  must(doc_.set_attr(0, "Family/persons/person/lastmod", "2026-01-01T00:00:00Z"));
  // Comes last because add_name() finds the person by id, which must be stored by then. A null
  // name gives a person without a names entry.
  if (name) add_name(id, name);
  return id;
}

void FamilyBuilder::add_name(int person, const char* name) {
  const std::string p = person_path(person);
  must(doc_.append(0, (p + "/names/name").c_str()));
  must(doc_.set_text(0, "Family/persons/person/names/name", name));
  std::string whole(name);
  // Searching from the end keeps several given names together: "A B C" has its last blank at 3,
  // giving givn "A B" and surn "C". A name without a blank becomes givn alone, with no surn
  // attribute.
  const size_t blank = whole.rfind(' ');
  if (blank != std::string::npos) {
    must(doc_.set_attr(0, "Family/persons/person/names/name/givn", whole.substr(0, blank).c_str()));
    must(doc_.set_attr(0, "Family/persons/person/names/name/surn", whole.substr(blank + 1).c_str()));
  } else {
    must(doc_.set_attr(0, "Family/persons/person/names/name/givn", name));
  }
}

void FamilyBuilder::parent(int child, int parent, const char* type) {
  // Null, "" and "biological" mean the same and are stored as no type attribute at all; the
  // checker reports an entry that spells "biological" out.
  const bool biological = !type || !*type || std::strcmp(type, "biological") == 0;
  // A parent without @sex is listed among the fathers.
  const bool mother = model::read(doc_, 0, person_path(parent) + "/sex") == "female";

  // The parent's sex has to be read before this append. The entry path below has no id and depends
  // on cursor 0 staying on the child's new father or mother entry.
  must(doc_.append(0, (person_path(child) + (mother ? "/mothers/mother" : "/fathers/father")).c_str()));
  const char* entry = mother ? "Family/persons/person/mothers/mother" : "Family/persons/person/fathers/father";
  must(doc_.set_int(0, entry, parent));
  if (!biological) must(doc_.set_attr(0, (std::string(entry) + "/type").c_str(), type));

  // From here on cursor 0 is on the parent, so anything still to be written on the child's entry
  // belongs above. The type is repeated because the checker compares both sides.
  must(doc_.append(0, (person_path(parent) + "/children/child").c_str()));
  must(doc_.set_int(0, "Family/persons/person/children/child", child));
  if (!biological) must(doc_.set_attr(0, "Family/persons/person/children/child/type", type));

  // Without a BIRT event yet this does nothing, and event() makes the link later. So parent() and
  // birth() can be called in either order with the same links as a result.
  if (biological) link_birth(child, parent);
}

// Links a parent to the child's BIRT event, returning quietly when there is nothing to link. The
// callers make sure the relation is biological; it is not checked again here.
void FamilyBuilder::link_birth(int child, int parent) {
  int born = 0;
  // get_int returns non-zero on failure, so a child without a born entry leaves here, as does one
  // whose stored id is not positive.
  if (doc_.get_int(0, (person_path(child) + "/born").c_str(), &born) || born <= 0) return;
  const std::string e = event_path(born);
  if (!doc_.exists(0, e.c_str())) return;
  // Keeps a parent who is already among the plinks, for instance through an earlier link(), from
  // being added twice.
  if (doc_.exists(0, xml::format_path("%s/plinks/plink[=%d]", e.c_str(), parent).c_str())) return;
  link(born, parent);
}

int FamilyBuilder::couple(int p1, int p2) {
  const int id = family::current().new_id();
  must(doc_.append(0, "Family/couples/couple"));
  must(doc_.set_attr_int(0, "Family/couples/couple/id", id));
  // An unknown partner is still written, as 0; the loop below skips it because no person record
  // can list the couple.
  must(doc_.set_int(0, "Family/couples/couple/p1", p1));
  must(doc_.set_int(0, "Family/couples/couple/p2", p2));
  for (int p : {p1, p2}) {
    if (p <= 0) continue;
    must(doc_.append(0, (person_path(p) + "/couples/couple").c_str()));
    must(doc_.set_int(0, "Family/persons/person/couples/couple", id));
  }
  return id;
}

// Null and empty parts write nothing. Since append_event() does not create the place element
// itself, an event whose parts are all unset gets no place from here.
void FamilyBuilder::write_place(const std::string& path, const PlaceParts& place) {
  const std::pair<const char*, const char16_t*> parts[] = {
      {"placename", place.placename}, {"street", place.street}, {"city", place.city},  {"region", place.region},
      {"ZIP", place.zip},             {"country", place.country}, {"note", place.note}};
  for (const auto& [name, value] : parts) {
    if (value && *value) must(doc_.set_attr_w(0, (path + "/" + name).c_str(), value));
  }
}

// Shared by person and couple events; owner_attr decides whether the owner is stored as pid or
// cid. It returns with cursor 0 on the new event, which event() relies on for its first plink.
int FamilyBuilder::append_event(const char* type, const char* owner_attr, int owner, const char16_t* date,
                                const PlaceParts& place) {
  const int id = family::current().new_id();
  must(doc_.append(0, "Family/events/event"));
  must(doc_.set_attr_int(0, "Family/events/event/id", id));
  must(doc_.set_attr(0, "Family/events/event/type", type));
  must(doc_.set_attr_int(0, (std::string("Family/events/event/") + owner_attr).c_str(), owner));
  if (date && *date) must(doc_.set_text_w(0, "Family/events/event/date", date));
  write_place("Family/events/event/place", place);
  return id;
}

int FamilyBuilder::event(int person, const char* type, const char16_t* date, PlaceParts place) {
  const int id = append_event(type, "pid", person, date, place);
  // Must directly follow append_event(): the path has no event id, so a call that moved cursor 0
  // in between would put the plink on another event.
  must(doc_.append(0, "Family/events/event/plinks/plink"));
  must(doc_.set_int(0, "Family/events/event/plinks/plink", person));

  const std::string t(type);
  const std::string p = person_path(person);
  // BIRT and DEAT are single values on the person, the listed types get a new entry each, and
  // other types stay reachable through the event's pid alone.
  if (t == "BIRT" || t == "DEAT") {
    must(doc_.set_int(0, (p + (t == "BIRT" ? "/born" : "/dead")).c_str(), id));
  } else if (const char* list = person_list_of(t)) {
    must(doc_.append(0, (p + "/" + list).c_str()));
    must(doc_.set_int(0, (std::string("Family/persons/person/") + list).c_str(), id));
  }
  // Has to run after born is stored, because link_birth() finds the event through that value. It
  // covers parents who were added before the birth.
  if (t == "BIRT") {
    // the biological parents already known
    for (const char* rel : {"fathers/father", "mothers/mother"}) {
      const std::string list = p + "/" + rel;
      int n = 0;
      if (doc_.count(0, list.c_str(), &n)) continue;  // no such list
      for (int i = 0; i < n; ++i) {
        const std::string entry = xml::format_path("%s[%d]", list.c_str(), i);
        // A stored type means the parent is not biological, and such a parent must not be linked
        // to the BIRT.
        if (doc_.exists(0, (entry + "/type").c_str())) continue;
        int parent_id = 0;
        if (!doc_.get_int(0, entry.c_str(), &parent_id) && parent_id > 0) link_birth(person, parent_id);
      }
    }
  }
  return id;
}

int FamilyBuilder::couple_event(int couple, const char* type, const char16_t* date, PlaceParts place) {
  const int id = append_event(type, "cid", couple, date, place);
  const std::string c = couple_path(couple);
  // The partners are read from the stored couple, not passed in, so the couple must exist first. A
  // partner of 0 is passed over: a couple of 0 and 5 gives one plink, to person 5.
  for (const char* side : {"/p1", "/p2"}) {
    int partner = 0;
    if (!doc_.get_int(0, (c + side).c_str(), &partner) && partner > 0) link(id, partner);
  }
  if (const char* element = couple_element_of(type)) must(doc_.set_int(0, (c + "/" + element).c_str(), id));
  return id;
}

// Addresses the event by id, so it works wherever cursor 0 stands. It does not look for an
// existing plink; link_birth() makes that check before calling it.
void FamilyBuilder::link(int event, int person) {
  must(doc_.append(0, (event_path(event) + "/plinks/plink").c_str()));
  must(doc_.set_int(0, "Family/events/event/plinks/plink", person));
}

int FamilyBuilder::city(PlaceParts name) {
  const int id = family::current().new_id();
  must(doc_.append(0, "Family/cities/city"));
  must(doc_.set_attr_int(0, "Family/cities/city/id", id));
  // The name entry is appended first so that write_place() can set its parts as attributes on it
  // through the path without an id.
  must(doc_.append(0, "Family/cities/city/names/name"));
  write_place("Family/cities/city/names/name", name);
  return id;
}

// --- The invariant checker -----------------------------------------------------------

namespace {

// One father, mother or child entry. The empty type matters: it is what the BIRT check treats as
// biological.
struct Relation {
  int id;
  std::string type;  // "" biological
};

struct PersonRec {
  std::string sex;
  std::vector<Relation> fathers, mothers, children;
  std::vector<int> couples;
  // Zero stands for no entry, which is why the checks test these for non-zero first.
  int born = 0, dead = 0;
  // The keys are the container names, such as "schools", and must match the lists table used in
  // the checks.
  std::map<std::string, std::vector<int>> lists;  // list path -> event ids
};

struct EventRec {
  std::string type;
  int pid = 0, cid = 0;
  std::vector<int> plinks;
};

// p1 or p2 at 0 is an unknown partner. A kind of event that the couple does not list has no key in
// the map, so absence differs from an entry of 0.
struct CoupleRec {
  int p1 = 0, p2 = 0;
  std::map<std::string, int> events;  // wedding/divorce/cohabit -> id
};

struct Node {
  std::string name;
  std::string text;
  std::map<std::string, std::string> attrs;
  std::vector<Node> children;
  // Returns the first child of that name, or nullptr. The pointer leads into the tree, so it holds
  // only while the tree is unchanged.
  const Node* child(const char* n) const {
    for (const Node& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
};

// A small reader of the pretty text form: the checker parses the document
// itself rather than walking it with the engine it checks.
class TreeParser {
 public:
  // Keeps a reference to the text instead of a copy, so the string has to outlive the parser.
  explicit TreeParser(const std::string& text) : s_(text) {}
  bool parse(Node& root) {
    skip_prolog();
    return element(root);
  }

 private:
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\r' || s_[pos_] == '\n' || s_[pos_] == '\t')) ++pos_;
  }
  // Steps over an XML declaration if there is one. If its end is missing the position goes to the
  // end of the text, and element() then fails.
  void skip_prolog() {
    skip_ws();
    if (s_.compare(pos_, 5, "<?xml") == 0) {
      pos_ = s_.find("?>", pos_);
      pos_ = pos_ == std::string::npos ? s_.size() : pos_ + 2;
    }
    skip_ws();
  }
  // Works in a single pass, so an escaped ampersand followed by the letters of another entity
  // comes out as that entity's text and is not decoded again.
  static std::string unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] != '&') {
        out += v[i];
        continue;
      }
      const size_t semi = v.find(';', i);
      const std::string ent = v.substr(i + 1, semi - i - 1);
      if (ent == "amp") out += '&';
      else if (ent == "lt") out += '<';
      else if (ent == "gt") out += '>';
      else if (ent == "quot") out += '"';
      else if (ent == "apos") out += '\'';
      // Moves to the semicolon; the loop's own increment then steps past it.
      i = semi;
    }
    return out;
  }
  // Reads one element from its opening bracket to just after its end, calling itself for children.
  // False means the text ended too early or did not start with an element.
  bool element(Node& node) {
    if (pos_ >= s_.size() || s_[pos_] != '<') return false;
    ++pos_;
    size_t end = s_.find_first_of(" />", pos_);
    if (end == std::string::npos) return false;
    node.name = s_.substr(pos_, end - pos_);
    pos_ = end;
    for (;;) {
      skip_ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '/') {
        pos_ += 2;  // "/>"
        return true;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      const size_t eq = s_.find('=', pos_);
      const std::string name = s_.substr(pos_, eq - pos_);
      const size_t q1 = eq + 1;
      // The closing quote is searched for with the same character that opened the value, so single
      // and double quotes both work and one may appear inside the other.
      const size_t q2 = s_.find(s_[q1], q1 + 1);
      node.attrs[name] = unescape(s_.substr(q1 + 1, q2 - q1 - 1));
      pos_ = q2 + 1;
    }
    for (;;) {
      const size_t lt = s_.find('<', pos_);
      if (lt == std::string::npos) return false;
      std::string text = s_.substr(pos_, lt - pos_);
      // Indentation between child elements is dropped here; otherwise the line breaks of the
      // pretty form would end up in the text of container elements.
      if (text.find_first_not_of(" \r\n\t") != std::string::npos) node.text += unescape(text);
      pos_ = lt;
      // A closing tag met here belongs to this element, because each child has already consumed
      // its own in the recursive call.
      if (s_.compare(pos_, 2, "</") == 0) {
        pos_ = s_.find('>', pos_) + 1;
        return true;
      }
      // The reference from back() stays valid during the recursion, since the call adds to the
      // child's own vector and not to this one.
      node.children.emplace_back();
      if (!element(node.children.back())) return false;
    }
  }
  const std::string& s_;
  size_t pos_ = 0;
};

// Empty text and text without a leading number both give 0, which the checks read as no id.
int to_int(const std::string& s) {
  if (s.empty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  return static_cast<int>(v);
}

// Collects leftovers of sorting and comparing across the whole tree. The marker is searched for
// anywhere in a name, so names that merely contain it are reported too. The path grows with the
// depth: attributes of the root are reported under "/Family".
void walk_marks(const Node& n, const std::string& where, std::vector<std::string>& out) {
  for (const auto& [name, value] : n.attrs) {
    if (name == "sort") out.push_back(where + "/" + n.name + " keeps @sort");
    if (name.find("__different__") != std::string::npos) out.push_back(where + "/" + n.name + " keeps a change marker");
  }
  if (n.name.find("__different__") != std::string::npos) out.push_back(where + " keeps a change marker element");
  for (const Node& c : n.children) walk_marks(c, where + "/" + n.name, out);
}

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The first match counts if a person is listed more than once; nullptr means not listed.
const Relation* find_rel(const std::vector<Relation>& v, int id) {
  for (const Relation& r : v)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace

std::vector<std::string> check_family_invariants(xml& doc) {
  std::vector<std::string> problems;
  std::string text;
  // A non-zero result means the save failed. With no text to read, the remaining checks would have
  // nothing to work on, hence the early return.
  if (doc.save_to_string(0, nullptr, &text, xml::kWritePretty)) {
    problems.push_back("the document cannot be written");
    return problems;
  }
  Node root;
  if (!TreeParser(text).parse(root) || root.name != "Family") {
    problems.push_back("no Family root");
    return problems;
  }

  // Everything is gathered before anything is compared, because references point both ways: a
  // child may come before its parent in the document, and persons come before the events they
  // name.
  std::map<int, PersonRec> persons;
  std::map<int, EventRec> events;
  std::map<int, CoupleRec> couples;
  std::set<int> ids;
  auto take_id = [&](const Node& n, const char* what) {
    auto it = n.attrs.find("id");
    const int id = it == n.attrs.end() ? 0 : to_int(it->second);
    if (id <= 0) problems.push_back(std::string(what) + " without a positive @id");
    else if (!ids.insert(id).second) problems.push_back("@id " + std::to_string(id) + " used twice");
    return id;
  };
  auto read_relations = [&](const Node& p, const char* container, const char* item, std::vector<Relation>& out, int pid) {
    if (const Node* c = p.child(container)) {
      for (const Node& e : c->children) {
        if (e.name != item) continue;
        Relation r{to_int(e.text), ""};
        auto t = e.attrs.find("type");
        if (t != e.attrs.end()) {
          // The type is kept as found even when reported. A parent entry saying "biological"
          // therefore counts below as non-empty, and a BIRT linked to that parent is reported as
          // well.
          r.type = t->second;
          if (r.type == "biological" || r.type.empty())
            problems.push_back("person " + std::to_string(pid) + ": " + item + " stores @type \"" + r.type + "\"");
        }
        if (r.id <= 0) problems.push_back("person " + std::to_string(pid) + ": " + item + " entry without an id");
        out.push_back(r);
      }
    }
  };

  if (const Node* s = root.child("persons")) {
    for (const Node& p : s->children) {
      if (p.name != "person") continue;
      const int id = take_id(p, "a person");
      PersonRec rec;
      auto sx = p.attrs.find("sex");
      if (sx != p.attrs.end()) rec.sex = sx->second;
      read_relations(p, "fathers", "father", rec.fathers, id);
      read_relations(p, "mothers", "mother", rec.mothers, id);
      read_relations(p, "children", "child", rec.children, id);
      if (const Node* c = p.child("couples"))
        for (const Node& e : c->children) rec.couples.push_back(to_int(e.text));
      if (const Node* b = p.child("born")) rec.born = to_int(b->text);
      if (const Node* d = p.child("dead")) rec.dead = to_int(d->text);
      for (const char* list : {"schools", "occupations", "residences", "illnesses"}) {
        if (const Node* c = p.child(list))
          for (const Node& e : c->children) rec.lists[list].push_back(to_int(e.text));
      }
      // With a repeated id the later record replaces the earlier one here, and the comparisons
      // below see the later one.
      persons[id] = std::move(rec);
    }
  }
  if (const Node* s = root.child("couples")) {
    for (const Node& c : s->children) {
      if (c.name != "couple") continue;
      const int id = take_id(c, "a couple");
      CoupleRec rec;
      if (const Node* n = c.child("p1")) rec.p1 = to_int(n->text);
      if (const Node* n = c.child("p2")) rec.p2 = to_int(n->text);
      for (const char* e : {"wedding", "divorce", "cohabit"})
        if (const Node* n = c.child(e)) rec.events[e] = to_int(n->text);
      couples[id] = std::move(rec);
    }
  }
  if (const Node* s = root.child("events")) {
    for (const Node& e : s->children) {
      if (e.name != "event") continue;
      const int id = take_id(e, "an event");
      EventRec rec;
      auto a = e.attrs.find("type");
      if (a != e.attrs.end()) rec.type = a->second;
      a = e.attrs.find("pid");
      if (a != e.attrs.end()) rec.pid = to_int(a->second);
      a = e.attrs.find("cid");
      if (a != e.attrs.end()) rec.cid = to_int(a->second);
      if (const Node* pl = e.child("plinks"))
        for (const Node& l : pl->children) rec.plinks.push_back(to_int(l.text));
      events[id] = std::move(rec);
    }
  }
  for (const char* section : {"cities", "mmfiles", "todos"}) {
    if (const Node* s = root.child(section))
      for (const Node& r : s->children) take_id(r, section);
  }
  // Memo items need no id, but one that is present must be positive and must not clash with that
  // of another record.
  if (const Node* s = root.child("cities")) {
    for (const Node& c : s->children)
      if (const Node* m = c.child("memo"))
        for (const Node& item : m->children)
          if (item.attrs.count("id")) take_id(item, "a settlement memo item");
  }

  const std::string P = "person ";
  for (const auto& [id, p] : persons) {
    const std::string who = P + std::to_string(id);
    // parents mirrored
    for (const auto* side : {&p.fathers, &p.mothers}) {
      for (const Relation& r : *side) {
        auto it = persons.find(r.id);
        if (it == persons.end()) continue;  // stored on this side only
        const Relation* back = find_rel(it->second.children, id);
        if (!back) problems.push_back(who + ": parent " + std::to_string(r.id) + " does not list the child");
        else if (back->type != r.type)
          problems.push_back(who + ": parent " + std::to_string(r.id) + " lists the child as \"" + back->type +
                             "\", the child the parent as \"" + r.type + "\"");
      }
    }
    // The reverse direction is needed because the loop above cannot see a child entry whose child
    // names no such parent. When both sides exist but their types differ, each direction adds its
    // own line.
    for (const Relation& r : p.children) {
      auto it = persons.find(r.id);
      if (it == persons.end()) continue;
      const Relation* back = find_rel(it->second.fathers, id);
      if (!back) back = find_rel(it->second.mothers, id);
      if (!back) problems.push_back(who + ": child " + std::to_string(r.id) + " does not list the parent");
      else if (back->type != r.type)
        problems.push_back(who + ": child " + std::to_string(r.id) + " has another relation type");
    }
    // couples
    for (int q : p.couples) {
      auto it = couples.find(q);
      if (it == couples.end()) {
        problems.push_back(who + ": couple " + std::to_string(q) + " does not exist");
        continue;
      }
      if (it->second.p1 != id && it->second.p2 != id)
        problems.push_back(who + ": couple " + std::to_string(q) + " does not name the person");
    }
    // person events
    auto check_event = [&, id = id](int eid, const char* type, const char* what) {  // clang 14 cannot capture a binding
      auto it = events.find(eid);
      if (it == events.end()) {
        problems.push_back(who + ": " + what + " names the missing event " + std::to_string(eid));
        return;
      }
      if (it->second.type != type)
        problems.push_back(who + ": " + what + " names event " + std::to_string(eid) + " of type " + it->second.type);
      if (it->second.pid != id)
        problems.push_back(who + ": " + what + " names event " + std::to_string(eid) + " of another person");
    };
    // A born or dead of 0 is skipped as absent, while an empty entry in one of the lists below is
    // still looked up, as event 0.
    if (p.born) check_event(p.born, "BIRT", "born");
    if (p.dead) check_event(p.dead, "DEAT", "dead");
    static const std::pair<const char*, const char*> lists[] = {
        {"schools", "EDUC"}, {"occupations", "OCCU"}, {"residences", "RESI"}, {"illnesses", "ILLN"}};
    for (const auto& [list, type] : lists) {
      auto it = p.lists.find(list);
      if (it == p.lists.end()) continue;
      for (int eid : it->second) check_event(eid, type, list);
    }
    // the child's BIRT and its parents
    if (p.born) {
      auto it = events.find(p.born);
      // A missing event has been reported by check_event already, so it is passed over here.
      if (it != events.end()) {
        for (const auto* side : {&p.fathers, &p.mothers}) {
          for (const Relation& r : *side) {
            if (!persons.count(r.id)) continue;
            // Tested both ways: a parent with an empty type has to be among the plinks, and one
            // with a type such as "adopted" must not be.
            const bool linked = has(it->second.plinks, r.id);
            if (r.type.empty() && !linked)
              problems.push_back(who + ": BIRT is not linked to the biological parent " + std::to_string(r.id));
            if (!r.type.empty() && linked)
              problems.push_back(who + ": BIRT is linked to the " + r.type + " parent " + std::to_string(r.id));
          }
        }
      }
    }
  }
  for (const auto& [id, c] : couples) {
    const std::string what = "couple " + std::to_string(id);
    // An unknown partner, stored as 0, has no person to look up. A known one must exist and list
    // this couple in return.
    for (int partner : {c.p1, c.p2}) {
      if (partner <= 0) continue;
      auto it = persons.find(partner);
      if (it == persons.end()) {
        problems.push_back(what + ": partner " + std::to_string(partner) + " does not exist");
        continue;
      }
      if (!has(it->second.couples, id))
        problems.push_back(what + ": partner " + std::to_string(partner) + " does not list the couple");
    }
    static const std::pair<const char*, const char*> kinds[] = {
        {"wedding", "MARR"}, {"divorce", "DIV"}, {"cohabit", "COHB"}};
    for (const auto& [element, type] : kinds) {
      auto e = c.events.find(element);
      if (e == c.events.end()) continue;
      auto it = events.find(e->second);
      if (it == events.end()) problems.push_back(what + ": " + element + " names a missing event");
      else if (it->second.type != type || it->second.cid != id)
        problems.push_back(what + ": " + element + " names event " + std::to_string(e->second) +
                           " of another type or couple");
    }
  }
  for (const auto& [id, e] : events) {
    const std::string what = "event " + std::to_string(id);
    // Events without a positive pid, such as those of a couple, are exempt from this rule and come
    // under the cid check below.
    if (e.pid > 0 && !has(e.plinks, e.pid)) problems.push_back(what + ": its owner is not linked");
    if (e.cid > 0 && !couples.count(e.cid)) problems.push_back(what + ": its couple does not exist");
  }
  walk_marks(root, "", problems);
  return problems;
}
