// Upgrades of the formats from 2.0.0 to 2.2.2: illness ages, the owners of
// events, marriages, births and deaths kept in couples and persons, contact
// data, physical descriptions, and the persons' old lists (schools,
// workplaces, addresses, illnesses) turned into events.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/doc_optional.h"
#include "model/family.h"
#include "model/family_upgrade.h"
#include "model/lookup.h"
#include "model/person_commit.h"
#include "model/schema.h"
#include "store/strutil.h"

namespace family::upgrades {

using namespace upgrade_detail;

namespace {

bool is_family_tag(const std::string& type) {
  static constexpr const char* kFamilyTags[] = {"ANUL", "DIV", "DIVF", "ENGA", "MARB", "MARC", "MARR", "MARL", "MARS"};
  return std::any_of(std::begin(kFamilyTags), std::end(kFamilyTags), [&](const char* tag) { return type == tag; });
}

bool contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Copies the parts of an old entry that hold something into the new event:
// (entry child, event child) pairs.
struct FieldCopy {
  const char* from;
  const char* to;
};

void copy_fields(xml& doc, XmlCursorHandle entry, const std::string& item, XmlCursorHandle event,
                 const std::vector<FieldCopy>& fields) {
  for (const FieldCopy& f : fields) {
    const std::string from = item + "/" + f.from;
    if (!doc.is_empty(entry, from.c_str())) copy_element(doc, event, std::string("event/") + f.to, entry, from);
  }
}

// A parent entry as the birth link needs it.
struct ParentEntry {
  int id = 0;
  int sort = 0;
  std::string type;
};

std::vector<ParentEntry> read_parents(xml& doc, XmlCursorHandle person) {
  std::vector<ParentEntry> entries;
  for (const char* list : {"person/fathers/father", "person/mothers/mother"}) {
    for_each(doc, person, list, [&](XmlCursorHandle r) {
      const std::string item = std::string(list).substr(std::string(list).rfind('/') + 1);
      ParentEntry e;
      e.id = read_id(doc, r, item);
      if (is_attribute(doc, r, item + "/sort")) e.sort = model::attr_int_or_zero(doc, r, (item + "/sort").c_str());
      e.type = read(doc, r, item + "/type");
      if (e.id > 0) entries.push_back(std::move(e));
      return false;
    });
  }
  return entries;
}

// The first event of a type that each person owns (@pid).
std::unordered_map<int, int> first_owned(xml& doc, const char* type) {
  std::unordered_map<int, int> owned;
  Section events(doc, "events");
  if (!events) return owned;
  for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
    if (read(doc, e, "event/type") != type) return false;
    const int owner = read_id(doc, e, "event/pid");
    const int id = read_id(doc, e, "event/id");
    if (owner > 0 && id > 0) owned.emplace(owner, id);
    return false;
  });
  return owned;
}

// A new BIRT or DEAT event of a person from his old born or dead element.
int person_event(xml& doc, EventMaker& maker, XmlCursorHandle person, int owner, const char* type, const char* old) {
  ScopedCursor ev(doc);
  const int id = maker.make(type, ev);
  if (!id) return 0;
  check(doc.set_attr_int(ev.handle(), "event/pid", owner));
  copy_fields(doc, person, std::string("person/") + old, ev.handle(), {{"date", "date"}, {"place", "place"}});
  add_id(doc, ev.handle(), "event/plinks/plink", owner);
  if (std::string(type) == "BIRT") link_parents(doc, person, ev.handle());
  return id;
}

// One old list of a person becomes events of a type, listed by the person
// in the new list. Entries of the old list that are already event ids stay
// as they are (only "schools" has the same name in both forms).
struct ListConversion {
  const char* container;  // below person/
  const char* item;
  const char* type;
  std::vector<FieldCopy> fields;
  const char* new_container;
  const char* new_item;
};

void convert_list(xml& doc, XmlCursorHandle person, int owner, EventMaker& maker, const ListConversion& list) {
  const std::string container = std::string("person/") + list.container;
  if (!doc.exists(person, container.c_str()) || is_attribute(doc, person, container)) return;
  const std::string entries = container + "/" + list.item;
  std::vector<int> ids;
  for_each(doc, person, entries.c_str(), [&](XmlCursorHandle entry) {
    const std::string item = list.item;
    if (read_id(doc, entry, item) > 0) {
      ids.push_back(read_id(doc, entry, item));
      return false;
    }
    ScopedCursor ev(doc);
    const int id = maker.make(list.type, ev);
    if (!id) return false;
    check(doc.set_attr_int(ev.handle(), "event/pid", owner));
    copy_fields(doc, entry, item, ev.handle(), list.fields);
    if (std::string(list.item) == "address") {
      // The telephone of an old address rides on the place until the place
      // becomes a place value; then it is the place's phone element.
      const std::string phone = read(doc, entry, "address/phone");
      if (!phone.empty()) put_attr(doc, ev.handle(), "event/place/phone", phone);
    }
    add_id(doc, ev.handle(), "event/plinks/plink", owner);
    ids.push_back(id);
    return false;
  });
  check(doc.remove(person, container.c_str()));
  const std::string new_container = std::string("person/") + list.new_container;
  const std::string new_entries = new_container + "/" + list.new_item;
  if (ids.empty() || !ensure(doc, person, new_container)) return;
  for (int id : ids) {
    if (doc.append(person, new_entries.c_str()) == 0) check(doc.set_int(person, new_entries.c_str(), id));
  }
}

std::string cause_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\r') continue;
    out += ch == '\n' ? ' ' : ch;
  }
  return out;
}

}  // namespace

int illness_ages(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section persons(doc, "persons");
  if (!persons) return out.result();
  for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
    for_each(doc, p, "person/diseases/disease", [&](XmlCursorHandle d) {
      if (!doc.exists(d, "disease/age") || has_elements(doc, d, "disease/age")) return false;
      const std::string age = read(doc, d, "disease/age");
      check(doc.remove(d, "disease/age"));
      if (age.empty()) return false;
      // A note the date already has is kept in front of the age.
      const std::string note = read(doc, d, "disease/date/note");
      put_attr(doc, d, "disease/date/note", note.empty() ? age : note + "\r\n" + age);
      return false;
    });
    return false;
  });
  return out.result();
}

namespace {

// The conversion of event owners, one step after another in the order run()
// takes them. The steps record their failures in the conversion's Outcome
// and go on where the document stays whole.
class EventOwners {
 public:
  explicit EventOwners(Database& db) : doc_(db.doc), maker_(db) {}

  int run() {
    Outcome out;
    read_couples();
    assign_owners();
    add_marriages();
    persons_ = std::make_unique<Section>(doc_, "persons");
    if (!*persons_) return out.result();
    add_births();
    add_deaths();
    move_causes_of_death();
    convert_contacts_and_descriptions();
    return out.result();
  }

 private:
  // Who is in which couple, and the partners of each couple.
  void read_couples();
  // Owners. A person-list event belongs to the person its old owner names;
  // another event to the couple it names, or to the person when the old
  // owner is a person (never to a couple that does not exist). An owner
  // that names no record is dropped.
  void assign_owners();
  // A couple without an event gets its marriage.
  void add_marriages();
  // Births. A person without a BIRT event gets one, linked to his
  // biological parents; one who has a BIRT event gets the same links on it.
  void add_births();
  // Deaths with a date.
  void add_deaths();
  // Causes of death go to the death event, made when there is none.
  void move_causes_of_death();
  // Contact data and physical descriptions.
  void convert_contacts_and_descriptions();

  xml& doc_;
  EventMaker maker_;
  std::unique_ptr<Section> persons_;
  std::unordered_map<int, std::vector<int>> couples_of_;   // person -> his couples, in order
  std::unordered_map<int, std::pair<int, int>> partners_;  // couple -> p1, p2
  std::unordered_map<int, int> deaths_;                    // person -> his DEAT event
};

void EventOwners::read_couples() {
  xml& doc = doc_;
  if (Section persons(doc, "persons"); persons) {
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      const int id = read_id(doc, p, "person/id");
      if (id > 0 && !couples_of_.count(id)) couples_of_[id] = read_ids(doc, p, "person/couples/couple");
      return false;
    });
  }
  if (Section couples(doc, "couples"); couples) {
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      const int id = read_id(doc, c, "couple/id");
      if (id > 0 && !partners_.count(id)) partners_[id] = {read_id(doc, c, "couple/p1"), read_id(doc, c, "couple/p2")};
      return false;
    });
  }
}

void EventOwners::assign_owners() {
  xml& doc = doc_;
  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      const bool had_gid = doc.exists(e, "event/gid");
      const int gid = read_id(doc, e, "event/gid");
      if (had_gid) check(doc.remove(e, "event/gid"));
      const std::string type = read(doc, e, "event/type");
      if (gid > 0) {
        const bool person = couples_of_.count(gid) > 0;
        const bool couple = partners_.count(gid) > 0;
        if (event::is_person_list_type(type.c_str()) ? person : (!couple && person)) {
          check(doc.set_attr_int(e, "event/pid", gid));
          add_id(doc, e, "event/plinks/plink", gid);
        } else if (couple && !event::is_person_list_type(type.c_str())) {
          check(doc.set_attr_int(e, "event/cid", gid));
        }
        return false;
      }
      if (doc.exists(e, "event/pid") || doc.exists(e, "event/cid")) return false;
      const std::vector<int> plinks = read_ids(doc, e, "event/plinks/plink");
      const int first = read_id(doc, e, "event/plinks/plink[0]");
      if (is_family_tag(type)) {
        auto it = couples_of_.find(first);
        if (first <= 0 || it == couples_of_.end()) return false;
        for (int couple : it->second) {
          auto c = partners_.find(couple);
          if (c == partners_.end()) continue;
          const int other = c->second.first != 0 && c->second.first != first ? c->second.first : c->second.second;
          if (other > 0 && contains(plinks, other)) {
            check(doc.set_attr_int(e, "event/cid", couple));
            break;
          }
        }
      } else if (first > 0) {
        check(doc.set_attr_int(e, "event/pid", first));
      }
      return false;
    });
  }
}

void EventOwners::add_marriages() {
  xml& doc = doc_;
  std::unordered_set<int> named;
  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      named.insert(read_id(doc, e, "event/cid"));
      return false;
    });
  }
  if (Section couples(doc, "couples"); couples) {
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      const int id = read_id(doc, c, "couple/id");
      if (id <= 0 || named.count(id)) return false;
      named.insert(id);
      ScopedCursor ev(doc);
      if (!maker_.make("MARR", ev)) return false;
      check(doc.set_attr_int(ev.handle(), "event/cid", id));
      copy_fields(doc, c, "couple/wedding", ev.handle(), {{"date", "date"}, {"place", "place"}});
      add_id(doc, ev.handle(), "event/plinks/plink", read_id(doc, c, "couple/p1"));
      add_id(doc, ev.handle(), "event/plinks/plink", read_id(doc, c, "couple/p2"));
      return false;
    });
  }
}

void EventOwners::add_births() {
  xml& doc = doc_;
  const XmlCursorHandle persons = persons_->handle();
  std::unordered_map<int, int> births = first_owned(doc, "BIRT");
  std::unordered_map<int, std::vector<ParentEntry>> parents_of_birth;  // BIRT event -> the child's parents
  for_each(doc, persons, "persons/person", [&](XmlCursorHandle p) {
    const int id = read_id(doc, p, "person/id");
    if (id <= 0) return false;
    auto it = births.find(id);
    if (it == births.end()) {
      births[id] = person_event(doc, maker_, p, id, "BIRT", "born");
    } else if (!parents_of_birth.count(it->second)) {
      parents_of_birth[it->second] = read_parents(doc, p);
    }
    return false;
  });
  if (!parents_of_birth.empty()) {
    Section events(doc, "events");
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      auto it = parents_of_birth.find(read_id(doc, e, "event/id"));
      if (it == parents_of_birth.end()) return false;
      for (const ParentEntry& parent : it->second) {
        check(person::link_birth_plink(parent.sort, parent.type.c_str(), "event", doc, e, parent.id));
      }
      settle_plinks(doc, e);
      parents_of_birth.erase(it);
      return false;
    });
  }
}

void EventOwners::add_deaths() {
  xml& doc = doc_;
  deaths_ = first_owned(doc, "DEAT");
  for_each(doc, persons_->handle(), "persons/person", [&](XmlCursorHandle p) {
    const int id = read_id(doc, p, "person/id");
    if (id <= 0 || deaths_.count(id) || read(doc, p, "person/dead/date").empty()) return false;
    deaths_[id] = person_event(doc, maker_, p, id, "DEAT", "dead");
    return false;
  });
}

void EventOwners::move_causes_of_death() {
  xml& doc = doc_;
  std::unordered_map<int, std::string> causes;  // DEAT event -> cause
  for_each(doc, persons_->handle(), "persons/person", [&](XmlCursorHandle p) {
    if (!is_attribute(doc, p, "person/dead/cause")) return false;
    const std::string cause = cause_text(read(doc, p, "person/dead/cause"));
    const int id = read_id(doc, p, "person/id");
    if (!cause.empty() && id > 0) {
      auto it = deaths_.find(id);
      if (it == deaths_.end()) {
        const int event = person_event(doc, maker_, p, id, "DEAT", "dead");
        deaths_[id] = event;
        causes[event] = cause;
      } else {
        causes[it->second] = cause;
      }
    }
    check(doc.remove(p, "person/dead/cause"));
    return false;
  });
  if (!causes.empty()) {
    Section events(doc, "events");
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      auto it = causes.find(read_id(doc, e, "event/id"));
      if (it == causes.end()) return false;
      put_text(doc, e, "event/cause", it->second);
      causes.erase(it);
      return false;
    });
  }
}

void EventOwners::convert_contacts_and_descriptions() {
  xml& doc = doc_;
  for_each(doc, persons_->handle(), "persons/person", [&](XmlCursorHandle p) {
    if (doc.exists(p, "person/contact") && !is_attribute(doc, p, "person/contact")) {
      std::string address;
      for (const char* part : {"street", "city", "zip", "country"}) {
        const std::string text = read(doc, p, std::string("person/contact/") + part);
        if (text.empty()) continue;
        if (!address.empty()) address += ',';
        address += text;
      }
      const std::pair<const char*, std::string> attrs[] = {{"ADDR", address},
                                                           {"PHON", read(doc, p, "person/contact/phone")},
                                                           {"EMAI", read(doc, p, "person/contact/email")}};
      bool kept = true;
      for (const auto& [tag, value] : attrs) {
        if (value.empty()) continue;
        kept = kept && ensure(doc, p, "person/attrs") && doc.append(p, "person/attrs/attr") == 0 &&
               doc.set_attr(p, "person/attrs/attr/type", tag) == 0 &&
               doc.set_text(p, "person/attrs/attr", value.c_str()) == 0;
      }
      if (kept) check(doc.remove(p, "person/contact"));
    }
    for_each(doc, p, "person/physds/physd", [&](XmlCursorHandle d) {
      const bool old_label = doc.exists(d, "physd/attr") && !is_attribute(doc, d, "physd/attr");
      const bool old_text = doc.exists(d, "physd/desc") && !is_attribute(doc, d, "physd/desc");
      if (!old_label && !old_text) return false;
      const std::string label = old_label ? read(doc, d, "physd/attr") : std::string();
      const std::string text = old_text ? read(doc, d, "physd/desc") : std::string();
      if (old_label) check(doc.remove(d, "physd/attr"));
      if (old_text) check(doc.remove(d, "physd/desc"));
      if (const char* tag = lookup::event_tag_from_label(strutil::utf8_to_wide(label).c_str())) {
        check(doc.set_attr(d, "physd/type", tag));
      } else if (!label.empty()) {
        check(doc.set_attr(d, "physd/title", label.c_str()));
      }
      check(doc.set_text(d, "physd", text.c_str()));
      return false;
    });
    return false;
  });
}

}  // namespace

int event_owners(Database& db) { return EventOwners(db).run(); }

int person_list_events(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section persons(doc, "persons");
  if (!persons) return out.result();
  EventMaker maker(db);
  for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
    const int owner = read_id(doc, p, "person/id");
    convert_list(doc, p, owner, maker,
                 {"schools",
                  "school",
                  "EDUC",
                  {{"date", "date"}, {"place", "place"}, {"note", "note"}, {"qualif", "qualification"}},
                  "schools",
                  "school"});
    // A profession is the last workplace.
    if (doc.exists(p, "person/profession") && !has_elements(doc, p, "person/profession")) {
      const std::string profession = read(doc, p, "person/profession");
      bool moved = true;
      if (!profession.empty()) {
        moved = ensure(doc, p, "person/workplaces") && doc.append(p, "person/workplaces/workplace") == 0 &&
                put_text(doc, p, "person/workplaces/workplace/status", profession);
      }
      if (moved) check(doc.remove(p, "person/profession"));
    }
    convert_list(doc, p, owner, maker,
                 {"workplaces",
                  "workplace",
                  "OCCU",
                  {{"date", "date"}, {"place", "place"}, {"note", "note"}, {"status", "occupation"}},
                  "occupations",
                  "occupation"});
    convert_list(doc, p, owner, maker,
                 {"addresses",
                  "address",
                  "RESI",
                  {{"date", "date"}, {"place", "place"}, {"note", "note"}},
                  "residences",
                  "residence"});
    convert_list(doc, p, owner, maker,
                 {"diseases", "disease", "ILLN", {{"date", "date"}, {"desc", "illness"}}, "illnesses", "illness"});
    return false;
  });
  return out.result();
}

}  // namespace family::upgrades
