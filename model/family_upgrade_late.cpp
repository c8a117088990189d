// Upgrades of the formats from 2.2.3 to 2.3.9: source attributes, memo
// links, story files, the old birth, death, wedding, divorce, cohabitation
// and engagement data of persons and couples, and one-string places.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/family.h"
#include "model/family_upgrade.h"
#include "model/mmfiles.h"
#include "model/place_value.h"
#include "store/fileutil.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace family::upgrades {

using namespace upgrade_detail;

namespace {

// --- Story files ---------------------------------------------------------------

bool is_old_story(const std::string& name) {
  static constexpr char kSuffix[] = ".story";
  constexpr size_t n = sizeof kSuffix - 1;
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    char ch = name[name.size() - n + i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kSuffix[i]) return false;
  }
  return true;
}

std::u16string stored_path(const Database& db, const std::string& rname) {
  if (db.mmfiles_dir.empty() || rname.empty()) return std::u16string();
  return mmfiles::file_path(db.mmfiles_dir.c_str(), strutil::utf8_to_wide(rname).c_str());
}

bool stored_file_exists(const Database& db, const std::string& rname) {
  const std::u16string path = stored_path(db, rname);
  return !path.empty() && fileutil::exists(path.c_str());
}

// Renames a stored story file to its ".story.html" name and returns that
// name. A file of that name that is not this story's (both are there) is
// never replaced: the story takes "<name>_1.story.html", "_2", ... instead.
// When the story cannot be renamed, its name stays as it is.
std::string new_story_name(const Database& db, const std::string& name) {
  std::string new_name = name + ".html";
  const std::u16string from = stored_path(db, name);
  if (from.empty() || !fileutil::exists(from.c_str())) return new_name;
  const std::string stem = name.substr(0, name.size() - 6);
  const std::string extension = name.substr(name.size() - 6) + ".html";
  for (int n = 1; stored_file_exists(db, new_name); ++n) {
    if (n > 999) return name;
    new_name = stem + "_" + std::to_string(n) + extension;
  }
  const std::u16string to = stored_path(db, new_name);
  if (to.empty() || (fileutil::rename(from.c_str(), to.c_str()) && fileutil::copy(from.c_str(), to.c_str()))) {
    trace::error("family::upgrade", "the story file \"%s\" could not be renamed", name.c_str());
    return name;
  }
  return new_name;
}

// Calls fn(cursor, rname path) for every file reference that can name a
// story: person files, event documents and sources, settlement memo items.
template <class Fn>
void for_each_reference(xml& doc, Fn&& fn) {
  if (Section persons(doc, "persons"); persons) {
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      for_each(doc, p, "person/files/file", [&](XmlCursorHandle f) {
        fn(f, std::string("file/rname"));
        return false;
      });
      return false;
    });
  }
  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      for_each(doc, e, "event/docs/doc", [&](XmlCursorHandle d) {
        fn(d, std::string("doc/rname"));
        return false;
      });
      for_each(doc, e, "event/sources/source", [&](XmlCursorHandle s) {
        fn(s, std::string("source/rname"));
        return false;
      });
      return false;
    });
  }
  if (Section cities(doc, "cities"); cities) {
    for_each(doc, cities.handle(), "cities/city", [&](XmlCursorHandle c) {
      for_each(doc, c, "city/memo/item", [&](XmlCursorHandle i) {
        fn(i, std::string("item/rname"));
        return false;
      });
      return false;
    });
  }
}

// The story a reference names, or "" when it names none (or a file outside
// the store).
std::string referenced_story(xml& doc, XmlCursorHandle c, const std::string& rname) {
  if (!doc.exists(c, rname.c_str()) || is_attribute(doc, c, rname)) return std::string();
  bool outside = false;
  // A @virtual that reads as no boolean leaves the file in the store.
  if (is_attribute(doc, c, rname + "/virtual") && doc.get_attr_bool(c, (rname + "/virtual").c_str(), &outside)) {
    outside = false;
  }
  if (outside) return std::string();
  const std::string name = read(doc, c, rname);
  return is_old_story(name) ? name : std::string();
}

// --- Old data of persons and couples -----------------------------------------------

// What an old born, dead, wedding or divorce element held.
struct OldData {
  std::string date, date_note, place, place_note, quay;
};

bool is_old_form(xml& doc, XmlCursorHandle c, const std::string& path) {
  return doc.exists(c, path.c_str()) && !is_attribute(doc, c, path) && read(doc, c, path).empty();
}

OldData read_old(xml& doc, XmlCursorHandle c, const std::string& path) {
  return {read(doc, c, path + "/date"), read(doc, c, path + "/date/note"), read(doc, c, path + "/place"),
          read(doc, c, path + "/place/note"), read(doc, c, path + "/quay")};
}

// The event takes over the old element's data: each non-empty text replaces
// the event's own.
void take_over(xml& doc, XmlCursorHandle e, const OldData& old) {
  if (!old.date.empty()) put_text(doc, e, "event/date", old.date);
  if (!old.date_note.empty()) put_attr(doc, e, "event/date/note", old.date_note);
  if (!old.place.empty()) put_text(doc, e, "event/place", old.place);
  if (!old.place_note.empty()) put_attr(doc, e, "event/place/note", old.place_note);
  if (!old.quay.empty()) check(doc.set_attr(e, "event/quay", old.quay.c_str()));
}

// A new event made as a copy of an old element of a person or couple, with
// its certainty as @quay.
int copied_event(xml& doc, EventMaker& maker, XmlCursorHandle from, const std::string& path, const char* type,
                 ScopedCursor& ev) {
  const int id = maker.make(type, ev);
  if (!id) return 0;
  copy_element(doc, ev.handle(), "event", from, path);
  // The copy replaced the new element's attributes too.
  check(doc.set_attr_int(ev.handle(), "event/id", id));
  check(doc.set_attr(ev.handle(), "event/type", type));
  if (doc.exists(ev.handle(), "event/quay") && !is_attribute(doc, ev.handle(), "event/quay")) {
    const std::string quay = read(doc, ev.handle(), "event/quay");
    check(doc.remove(ev.handle(), "event/quay"));
    if (!quay.empty()) check(doc.set_attr(ev.handle(), "event/quay", quay.c_str()));
  }
  return id;
}

void link_partners(xml& doc, XmlCursorHandle couple, XmlCursorHandle ev) {
  add_id(doc, ev, "event/plinks/plink", read_id(doc, couple, "couple/p1"));
  add_id(doc, ev, "event/plinks/plink", read_id(doc, couple, "couple/p2"));
}

// Events of one type owned by records of one kind: the first such event of
// each record takes over the record's old element and is named by it.
void take_over_all(xml& doc, const char* section, const char* record, const char* owner_attr,
                   const std::vector<std::pair<const char*, const char*>>& kinds) {
  Section records(doc, section);
  Section events(doc, "events");
  if (!records) return;
  const std::string record_path = std::string(section) + "/" + record;
  const std::string base = std::string(record) + "/";
  std::unordered_set<int> existing;
  // kind -> record -> old data (only for elements in the old form)
  std::vector<std::unordered_map<int, OldData>> old(kinds.size());
  for_each(doc, records.handle(), record_path.c_str(), [&](XmlCursorHandle r) {
    const int id = read_id(doc, r, base + "id");
    if (id <= 0 || !existing.insert(id).second) return false;
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::string element = base + kinds[k].second;
      if (is_old_form(doc, r, element)) old[k][id] = read_old(doc, r, element);
    }
    return false;
  });
  std::vector<std::unordered_map<int, int>> named(kinds.size());  // kind -> record -> event
  if (events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      const std::string type = read(doc, e, "event/type");
      for (size_t k = 0; k < kinds.size(); ++k) {
        if (type != kinds[k].first) continue;
        const int owner = read_id(doc, e, std::string("event/") + owner_attr);
        if (!existing.count(owner) || named[k].count(owner)) break;
        named[k][owner] = read_id(doc, e, "event/id");
        auto it = old[k].find(owner);
        if (it != old[k].end()) take_over(doc, e, it->second);
        break;
      }
      return false;
    });
  }
  for_each(doc, records.handle(), record_path.c_str(), [&](XmlCursorHandle r) {
    const int id = read_id(doc, r, base + "id");
    for (size_t k = 0; k < kinds.size(); ++k) {
      auto it = named[k].find(id);
      if (it == named[k].end() || it->second <= 0) continue;
      set_id_text(doc, r, base + kinds[k].second, it->second);
      named[k].erase(it);  // a second record of the same id is left alone
    }
    return false;
  });
}

// --- Places ----------------------------------------------------------------------

struct LegacyParts {
  std::u16string street, city, region, postal_code, country;
};

LegacyParts split_place(const std::string& text) {
  const std::u16string t = strutil::utf8_to_wide(text);
  // Every part fits in the whole text with a ", " joined into it.
  const size_t n = t.size() + 3;
  std::vector<char16_t> street(n), city(n), region(n), postal(n), country(n);
  place::parse_legacy_string(t.c_str(), street.data(), n, city.data(), n, region.data(), n, postal.data(), n,
                             country.data(), n);
  return {street.data(), city.data(), region.data(), postal.data(), country.data()};
}

std::u16string whole_place_line(const std::u16string& first, const LegacyParts& p) {
  return first + u"," + p.city + u"," + p.region + u" " + p.postal_code + u"," + p.country;
}

std::u16string with_line_in_front(const std::u16string& line, const std::string& note) {
  return line + u"\r\n" + strutil::utf8_to_wide(note);
}

// An event's one-string place becomes a place value.
void convert_event_place(xml& doc, XmlCursorHandle e) {
  const std::string path = "event/place";
  if (!doc.exists(e, path.c_str()) || is_attribute(doc, e, path)) return;
  const std::string text = read(doc, e, path);
  if (text.empty() && has_place_parts(doc, e, path)) return;  // already a place value
  const std::string note = read(doc, e, path + "/note");
  const std::string phone = read(doc, e, path + "/phone");
  const std::string type = read(doc, e, "event/type");

  const LegacyParts parts = split_place(text);
  PlaceValue value;
  if (type == "RESI" || type == "ADDR") {
    value.set_part(PlaceValue::kStreet, parts.street.c_str());
    value.set_part(PlaceValue::kPostalCode, parts.postal_code.c_str());
    value.set_part(PlaceValue::kNote, strutil::utf8_to_wide(note).c_str());
  } else {
    std::u16string first = parts.street;
    if ((type == "EDUC" || type == "OCCU") && doc.exists(e, "event/agnc") && !is_attribute(doc, e, "event/agnc")) {
      const std::u16string agency = strutil::utf8_to_wide(read(doc, e, "event/agnc"));
      if (!agency.empty()) first = first.empty() ? agency : agency + u"," + first;
      check(doc.remove(e, "event/agnc"));
    }
    value.set_part(PlaceValue::kPlaceName, first.c_str());
    // The postal code has no part of its own here: the old place stays
    // readable in front of the note.
    const std::u16string new_note = parts.postal_code.empty()
                                        ? strutil::utf8_to_wide(note)
                                        : with_line_in_front(whole_place_line(first, parts), note);
    value.set_part(PlaceValue::kNote, new_note.c_str());
  }
  value.set_part(PlaceValue::kCity, parts.city.c_str());
  value.set_part(PlaceValue::kRegion, parts.region.c_str());
  value.set_part(PlaceValue::kCountry, parts.country.c_str());

  check(doc.clear_element(e, path.c_str()));
  if (value.is_empty() && phone.empty()) {
    check(doc.remove(e, path.c_str()));
    return;
  }
  check(place::write_value(doc, e, path.c_str(), value));
  if (!phone.empty() && doc.append(e, "event/place/phone") == 0) check(doc.set_text(e, "event/place/phone", phone.c_str()));
}

// A settlement's one-string name becomes a place value of city, region and
// country. A street or postal code it held stays readable in front of the
// note.
void convert_settlement_name(xml& doc, XmlCursorHandle n) {
  const std::string text = read(doc, n, "name");
  if (text.empty() && has_place_parts(doc, n, "name")) return;
  const std::string note = read(doc, n, "name/note");
  const LegacyParts parts = split_place(text);
  PlaceValue value;
  value.set_part(PlaceValue::kCity, parts.city.c_str());
  value.set_part(PlaceValue::kRegion, parts.region.c_str());
  value.set_part(PlaceValue::kCountry, parts.country.c_str());
  const std::u16string new_note = parts.street.empty() && parts.postal_code.empty()
                                      ? strutil::utf8_to_wide(note)
                                      : with_line_in_front(whole_place_line(parts.street, parts), note);
  value.set_part(PlaceValue::kNote, new_note.c_str());
  check(doc.clear_element(n, "name"));
  check(place::write_value(doc, n, "name", value));
}

}  // namespace

int source_attributes(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section events(doc, "events");
  if (!events) return out.result();
  for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
    for_each(doc, e, "event/sources/source", [&](XmlCursorHandle s) {
      for (const char* name : {"author", "abbr", "publ"}) {
        const std::string path = std::string("source/") + name;
        if (!is_attribute(doc, s, path)) continue;
        const std::string value = read(doc, s, path);
        check(doc.remove(s, path.c_str()));
        if (!value.empty() && doc.append(s, path.c_str()) == 0) check(doc.set_text(s, path.c_str(), value.c_str()));
      }
      return false;
    });
    return false;
  });
  return out.result();
}

int memo_links(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section cities(doc, "cities");
  if (!cities) return out.result();
  for_each(doc, cities.handle(), "cities/city", [&](XmlCursorHandle c) {
    for_each(doc, c, "city/memo/item", [&](XmlCursorHandle i) {
      if (!doc.exists(i, "item/link") || is_attribute(doc, i, "item/link")) return false;
      if (has_elements(doc, i, "item/link")) return false;
      const std::string link = read(doc, i, "item/link");
      if (!link.empty() && !put_text(doc, i, "item/rname", link)) return false;
      check(doc.remove(i, "item/link"));
      return false;
    });
    return false;
  });
  return out.result();
}

int story_files(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section files(doc, "mmfiles", true);
  if (!files) return out.result();
  std::unordered_set<std::string> recorded;
  for_each(doc, files.handle(), "mmfiles/file", [&](XmlCursorHandle f) {
    recorded.insert(read(doc, f, "file/rname"));
    return false;
  });

  // A story the document names but the store does not record gets a record,
  // counting the references to it.
  std::unordered_map<std::string, int> new_records;
  for_each_reference(doc, [&](XmlCursorHandle c, const std::string& rname) {
    const std::string name = referenced_story(doc, c, rname);
    if (name.empty()) return;
    if (!recorded.count(name) && stored_file_exists(db, name) && doc.append(files.handle(), "mmfiles/file") == 0 &&
        put_text(doc, files.handle(), "mmfiles/file/rname", name)) {
      recorded.insert(name);
      new_records[name] = 0;
    }
    auto it = new_records.find(name);
    if (it != new_records.end()) ++it->second;
  });

  // Every story file and record takes the name ".story.html" (another free
  // name when a different file already has it). A record that lacks its
  // checksum gets it, with an id when it has none.
  std::unordered_map<std::string, std::string> renamed;  // old name -> new name
  for_each(doc, files.handle(), "mmfiles/file", [&](XmlCursorHandle f) {
    const std::string name = read(doc, f, "file/rname");
    if (!is_old_story(name)) return false;
    auto known = renamed.find(name);
    if (known == renamed.end()) known = renamed.emplace(name, new_story_name(db, name)).first;
    const std::string& new_name = known->second;
    if (new_name == name) return false;
    put_text(doc, f, "file/rname", new_name);
    auto counted = new_records.find(name);
    if (counted != new_records.end()) put_text(doc, f, "file/ref", std::to_string(counted->second));
    const std::u16string path = stored_path(db, new_name);
    if (read(doc, f, "file/chksum").empty() && !path.empty() && fileutil::exists(path.c_str())) {
      if (read_id(doc, f, "file/id") <= 0) check(doc.set_attr_int(f, "file/id", db.new_id()));
      char checksum[mmfiles::kChecksumBuffer] = {};
      // What cannot be read of the file stays out of its record.
      const bool has_checksum = mmfiles::file_checksum(path.c_str(), checksum) == 0;
      FileTime time = 0;
      uint64_t size = 0;
      bool has_time = false, has_size = false;
      {
        KeepLastError keep;
        has_time = fileutil::get_time(path.c_str(), &time) == 0;
        has_size = fileutil::get_size(path.c_str(), &size) == 0;
      }
      if (has_checksum) put_text(doc, f, "file/chksum", checksum);
      if (has_time && ensure(doc, f, "file/datetime")) check(doc.set_time(f, "file/datetime", &time));
      if (has_size) put_text(doc, f, "file/size", std::to_string(size));
    }
    return false;
  });

  // The references follow their files.
  for_each_reference(doc, [&](XmlCursorHandle c, const std::string& rname) {
    const std::string name = referenced_story(doc, c, rname);
    if (name.empty()) return;
    auto known = renamed.find(name);
    const std::string new_name = known != renamed.end() ? known->second : name + ".html";
    if (new_name != name) put_text(doc, c, rname, new_name);
  });
  return out.result();
}

int events_and_places(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  EventMaker maker(db);

  // Old birth and death data go to the person's BIRT and DEAT events.
  take_over_all(doc, "persons", "person", "pid", {{"DEAT", "dead"}, {"BIRT", "born"}});
  if (Section persons(doc, "persons"); persons) {
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      const int id = read_id(doc, p, "person/id");
      for (const auto& [type, element] : {std::pair{"BIRT", "born"}, std::pair{"DEAT", "dead"}}) {
        const std::string path = std::string("person/") + element;
        if (!is_old_form(doc, p, path)) continue;
        if (id <= 0 || doc.is_empty(p, path.c_str())) {
          if (id > 0) check(doc.remove(p, path.c_str()));  // nothing in it
          continue;
        }
        ScopedCursor ev(doc);
        const int event = copied_event(doc, maker, p, path, type, ev);
        if (!event) continue;
        check(doc.set_attr_int(ev.handle(), "event/pid", id));
        add_id(doc, ev.handle(), "event/plinks/plink", id);
        if (std::string(type) == "BIRT") link_parents(doc, p, ev.handle());
        set_id_text(doc, p, path, event);
      }
      return false;
    });
  }

  // Old wedding and divorce data go to the couple's MARR and DIV events.
  take_over_all(doc, "couples", "couple", "cid", {{"MARR", "wedding"}, {"DIV", "divorce"}});
  if (Section couples(doc, "couples"); couples) {
    // Cohabitation, and the engagement no version converted before, become
    // events of the couple; so does a cohabitation place without a date.
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      const int id = read_id(doc, c, "couple/id");
      if (id <= 0) return false;
      const bool place =
          doc.exists(c, "couple/place") && !is_attribute(doc, c, "couple/place") && !doc.is_empty(c, "couple/place");
      const bool old_cohabit = is_old_form(doc, c, "couple/cohabit");
      const bool cohabit_event = doc.exists(c, "couple/cohabit") && !old_cohabit;
      if (!cohabit_event && (place || (old_cohabit && !doc.is_empty(c, "couple/cohabit")))) {
        ScopedCursor ev(doc);
        const int event = maker.make("COHB", ev);
        if (event) {
          check(doc.set_attr_int(ev.handle(), "event/cid", id));
          link_partners(doc, c, ev.handle());
          if (!doc.is_empty(c, "couple/cohabit/date"))
            copy_element(doc, ev.handle(), "event/date", c, "couple/cohabit/date");
          if (place) copy_element(doc, ev.handle(), "event/place", c, "couple/place");
          set_id_text(doc, c, "couple/cohabit", event);
          if (place) check(doc.remove(c, "couple/place"));
        }
      } else if (old_cohabit) {
        check(doc.remove(c, "couple/cohabit"));  // nothing in it
      }
      if (is_old_form(doc, c, "couple/engagement")) {
        if (!doc.is_empty(c, "couple/engagement")) {
          ScopedCursor ev(doc);
          const int event = maker.make("ENGA", ev);
          if (!event) return false;
          check(doc.set_attr_int(ev.handle(), "event/cid", id));
          link_partners(doc, c, ev.handle());
          for (const char* part : {"date", "place"}) {
            const std::string from = std::string("couple/engagement/") + part;
            if (!doc.is_empty(c, from.c_str())) copy_element(doc, ev.handle(), std::string("event/") + part, c, from);
          }
        }
        check(doc.remove(c, "couple/engagement"));
      }
      return false;
    });
    // A wedding or divorce without an event becomes one.
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      const int id = read_id(doc, c, "couple/id");
      if (id <= 0) return false;
      for (const auto& [type, element] : {std::pair{"MARR", "wedding"}, std::pair{"DIV", "divorce"}}) {
        const std::string path = std::string("couple/") + element;
        if (!is_old_form(doc, c, path)) continue;
        if (doc.is_empty(c, path.c_str())) {
          check(doc.remove(c, path.c_str()));
          continue;
        }
        ScopedCursor ev(doc);
        const int event = copied_event(doc, maker, c, path, type, ev);
        if (!event) continue;
        check(doc.set_attr_int(ev.handle(), "event/cid", id));
        link_partners(doc, c, ev.handle());
        set_id_text(doc, c, path, event);
      }
      return false;
    });
  }

  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      convert_event_place(doc, e);
      return false;
    });
  }
  if (Section cities(doc, "cities"); cities) {
    for_each(doc, cities.handle(), "cities/city", [&](XmlCursorHandle c) {
      for_each(doc, c, "city/names/name", [&](XmlCursorHandle n) {
        convert_settlement_name(doc, n);
        return false;
      });
      return false;
    });
  }
  return out.result();
}

}  // namespace family::upgrades
