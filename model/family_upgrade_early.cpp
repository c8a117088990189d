// Upgrades of the oldest formats (before 2.0.0): cohabitation dates, places
// shared between old events and persons, old backups, one-string settlement
// names, calendar letters, duplicate store records, text default pictures,
// and person events moved out of the persons.
#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/family.h"
#include "model/family_upgrade.h"
#include "model/place_value.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace family::upgrades {

using namespace upgrade_detail;

namespace {

// Type codes of the oldest events.
constexpr int kOldBirth = 28731;
constexpr int kOldChristening = 28732;
constexpr int kOldDeath = 28733;
constexpr int kOldWedding = 28734;
constexpr int kOldDivorce = 28735;

// Two places made equal when one of them is empty: the empty one takes the
// other's text. Returns the value both hold afterwards through `b`.
void share_place(xml& doc, XmlCursorHandle a, const std::string& a_path, std::string& b, bool& b_changed) {
  const std::string own = read(doc, a, a_path);
  if (own.empty() && !b.empty()) {
    put_text(doc, a, a_path, b);
  } else if (b.empty() && !own.empty()) {
    b = own;
    b_changed = true;
  }
}

struct SharedPlaces {
  std::string first, second;  // wedding and divorce, or birth and death
  bool first_changed = false, second_changed = false;
};

// The places of old events and of the records they belong to (couples or
// persons), made equal where one is empty. The records' new places are
// written after the walk over the events, so that every event sees what the
// events before it left.
void share_event_places(xml& doc, const char* section, const char* record, const char* first_place,
                        const char* second_place, int first_code, int second_code) {
  Section records(doc, section);
  Section events(doc, "events");
  if (!records || !events) return;
  const std::string record_path = std::string(section) + "/" + record;
  const std::string base = std::string(record) + "/";
  std::unordered_map<int, SharedPlaces> places;
  for_each(doc, records.handle(), record_path.c_str(), [&](XmlCursorHandle r) {
    const int id = read_id(doc, r, base + "id");
    if (id > 0 && !places.count(id)) {
      places[id] = {read(doc, r, base + first_place), read(doc, r, base + second_place)};
    }
    return false;
  });
  for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
    const int code = read_id(doc, e, "event/gtype");
    if (code != first_code && code != second_code) return false;
    auto it = places.find(read_id(doc, e, "event/gid"));
    if (it == places.end()) return false;
    SharedPlaces& p = it->second;
    if (code == first_code)
      share_place(doc, e, "event/place", p.first, p.first_changed);
    else
      share_place(doc, e, "event/place", p.second, p.second_changed);
    return false;
  });
  for_each(doc, records.handle(), record_path.c_str(), [&](XmlCursorHandle r) {
    auto it = places.find(read_id(doc, r, base + "id"));
    if (it == places.end()) return false;
    SharedPlaces& p = it->second;
    if (p.first_changed) put_text(doc, r, base + first_place, p.first);
    if (p.second_changed) put_text(doc, r, base + second_place, p.second);
    p.first_changed = p.second_changed = false;  // a second record of the same id is left alone
    return false;
  });
}

std::u16string one_string_place(const std::string& city, const std::string& country) {
  const std::u16string c = strutil::utf8_to_wide(city);
  const std::u16string k = strutil::utf8_to_wide(country);
  std::u16string out(c.size() + k.size() + 16, u'\0');
  place::to_legacy_string(out.data(), out.size(), u"", c.c_str(), u"", u"", k.c_str());
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// Joins the notes of two records of one file: nothing of either is lost.
std::string join_notes(const std::string& kept, const std::string& other) {
  if (other.empty() || other == kept || kept.find(other) != std::string::npos) return kept;
  if (kept.empty() || other.find(kept) != std::string::npos) return other;
  return other.size() > kept.size() ? other + "\r\n" + kept : kept + "\r\n" + other;
}

}  // namespace

int cohabitation_dates_and_old_backups(Database& db) {
  Outcome out;
  xml& doc = db.doc;

  // A couple's date was the date of its cohabitation.
  if (Section couples(doc, "couples"); couples) {
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      if (!doc.exists(c, "couple/date") || is_attribute(doc, c, "couple/date")) return false;
      if (has_elements(doc, c, "couple/date") || !read(doc, c, "couple/cohabit").empty()) return false;
      const std::string text = read(doc, c, "couple/date");
      const std::string note = read(doc, c, "couple/date/note");
      bool moved = true;
      if (!text.empty() || !note.empty()) {
        moved = put_text(doc, c, "couple/cohabit/date", text) &&
                (note.empty() || put_attr(doc, c, "couple/cohabit/date/note", note));
      }
      if (moved) check(doc.remove(c, "couple/date"));
      return false;
    });
  }

  share_event_places(doc, "couples", "couple", "wedding/place", "divorce/place", kOldWedding, kOldDivorce);
  share_event_places(doc, "persons", "person", "born/place", "dead/place", kOldBirth, kOldDeath);

  // A person's death place and that of his own first death event.
  if (Section persons(doc, "persons"); persons) {
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      if (!doc.exists(p, "person/events/event")) return false;
      std::string dead = read(doc, p, "person/dead/place");
      bool changed = false, found = false;
      for_each(doc, p, "person/events/event", [&](XmlCursorHandle e) {
        if (!found && read_id(doc, e, "event/gtype") == kOldDeath) {
          found = true;
          share_place(doc, e, "event/place", dead, changed);
        }
        return false;
      });
      if (changed) put_text(doc, p, "person/dead/place", dead);
      return false;
    });
  }

  // Backups the old versions kept beside the database move into the store
  // folder; a generation already there is not replaced.
  if (db.path.empty() || db.mmfiles_dir.empty()) return out.result();
  for (int generation = 0; generation < kBackupGenerations; ++generation) {
    const std::u16string old = db.path + strutil::utf8_to_wide(".~~" + std::to_string(generation));
    if (!fileutil::is_valid_path(old.c_str()) || !fileutil::exists(old.c_str())) continue;
    const std::u16string target = backup_path(db, generation);
    if (target.empty() || fileutil::exists(target.c_str())) continue;
    // Old backups are a convenience: one that cannot be copied stays where
    // it is, and the upgrade goes on.
    KeepLastError keep;
    if (fileutil::copy(old.c_str(), target.c_str())) {
      trace::error("family::upgrade", "an old backup could not be copied into the store folder");
    }
  }
  return out.result();
}

int settlement_names(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section cities(doc, "cities");
  if (!cities) return out.result();
  for_each(doc, cities.handle(), "cities/city", [&](XmlCursorHandle c) {
    const bool has_state = doc.exists(c, "city/state") && !is_attribute(doc, c, "city/state");
    const std::string state = has_state ? read(doc, c, "city/state") : std::string();
    bool state_kept = state.empty();
    int index = 0;
    for_each(doc, c, "city/names/name", [&](XmlCursorHandle n) {
      const bool first = index++ == 0;
      if (has_place_parts(doc, n, "name") || has_elements(doc, n, "name")) return false;  // already a place value
      const std::string text = read(doc, n, "name");
      const std::u16string place = one_string_place(text, first ? state : std::string());
      if (strutil::wide_to_utf8(place) != text) put_text(doc, n, "name", strutil::wide_to_utf8(place));
      if (first) state_kept = true;
      return false;
    });
    if (index == 0 && !state.empty()) {
      // A settlement known only by its state keeps it as its one name.
      state_kept = put_text(doc, c, "city/names/name", strutil::wide_to_utf8(one_string_place("", state)));
    }
    if (has_state && state_kept) check(doc.remove(c, "city/state"));
    return false;
  });
  return out.result();
}

int calendar_letters(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  auto fix = [&](XmlCursorHandle c, const std::string& path) {
    std::string text = read(doc, c, path);
    if (text.empty() || (text[0] != 'G' && text[0] != 'J')) return;
    const char letter = text[0];
    text.erase(0, 1);
    if (letter == 'J') text += 'J';
    put_text(doc, c, path, text);
  };
  auto fix_list = [&](XmlCursorHandle c, const char* list, const char* item) {
    for_each(doc, c, list, [&](XmlCursorHandle e) {
      fix(e, std::string(item) + "/date");
      return false;
    });
  };
  if (Section persons(doc, "persons"); persons) {
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      fix(p, "person/born/date");
      fix(p, "person/dead/date");
      fix_list(p, "person/addresses/address", "address");
      fix_list(p, "person/schools/school", "school");
      fix_list(p, "person/workplaces/workplace", "workplace");
      fix_list(p, "person/events/event", "event");
      return false;
    });
  }
  if (Section couples(doc, "couples"); couples) {
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      for (const char* path :
           {"couple/wedding/date", "couple/divorce/date", "couple/cohabit/date", "couple/engagement/date"}) {
        fix(c, path);
      }
      return false;
    });
  }
  if (Section events(doc, "events"); events) fix_list(events.handle(), "events/event", "event");
  return out.result();
}

int duplicate_store_records(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section files(doc, "mmfiles");
  if (!files) return out.result();
  check(doc.sort(files.handle(), "mmfiles/file", "rname", 0));

  struct Record {
    std::string rname, chksum, note;
    long long ref = 0;
    bool has_ref = false;
    bool absorbed = false;
    bool changed = false;
  };
  std::vector<Record> records;
  for_each(doc, files.handle(), "mmfiles/file", [&](XmlCursorHandle f) {
    Record r;
    r.rname = read(doc, f, "file/rname");
    r.chksum = read(doc, f, "file/chksum");
    r.note = read(doc, f, "file/note");
    r.has_ref = doc.exists(f, "file/ref");
    r.ref = read_id(doc, f, "file/ref");
    records.push_back(std::move(r));
    return false;
  });
  for (size_t i = 0; i < records.size();) {
    Record& kept = records[i];
    size_t j = i + 1;
    for (; j < records.size() && records[j].rname == kept.rname && records[j].chksum == kept.chksum; ++j) {
      Record& other = records[j];
      other.absorbed = true;
      kept.note = join_notes(kept.note, other.note);
      kept.ref = std::min<long long>(kept.ref + other.ref, INT_MAX);
      kept.has_ref = kept.has_ref || other.has_ref;
      kept.changed = true;
    }
    i = j;
  }
  size_t index = 0;
  for_each(doc, files.handle(), "mmfiles/file", [&](XmlCursorHandle f) {
    if (index >= records.size()) return false;
    const Record& r = records[index++];
    if (r.absorbed) return true;
    if (r.changed) {
      if (!r.note.empty()) put_text(doc, f, "file/note", r.note);
      if (r.has_ref) put_text(doc, f, "file/ref", std::to_string(r.ref));
    }
    return false;
  });
  return out.result();
}

int default_pictures(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  Section persons(doc, "persons");
  if (!persons) return out.result();
  for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
    if (!doc.exists(p, "person/defpic") || is_attribute(doc, p, "person/defpic")) return false;
    if (has_elements(doc, p, "person/defpic")) return false;  // already a file reference
    const std::string name = read(doc, p, "person/defpic");
    check(doc.remove(p, "person/defpic"));
    if (!name.empty()) put_text(doc, p, "person/defpic/rname", name);
    return false;
  });
  return out.result();
}

int person_events(Database& db) {
  Outcome out;
  xml& doc = db.doc;
  std::unordered_map<int, std::pair<int, int>> partners;
  if (Section couples(doc, "couples"); couples) {
    for_each(doc, couples.handle(), "couples/couple", [&](XmlCursorHandle c) {
      const int id = read_id(doc, c, "couple/id");
      if (id > 0 && !partners.count(id)) {
        partners[id] = {read_id(doc, c, "couple/p1"), read_id(doc, c, "couple/p2")};
      }
      return false;
    });
  }
  // The persons an old event names through its owner.
  auto link_owner = [&](XmlCursorHandle e) {
    const int gid = read_id(doc, e, "event/gid");
    if (gid <= 0) return;
    const int code = read_id(doc, e, "event/gtype");
    if (code == kOldBirth || code == kOldDeath) add_id(doc, e, "event/plinks/plink", gid);
    if (!read_ids(doc, e, "event/plinks/plink").empty()) return;
    if (code == kOldChristening) {
      add_id(doc, e, "event/plinks/plink", gid);
    } else if (code == kOldWedding || code == kOldDivorce) {
      auto it = partners.find(gid);
      if (it == partners.end()) return;
      add_id(doc, e, "event/plinks/plink", it->second.first);
      add_id(doc, e, "event/plinks/plink", it->second.second);
    }
  };

  std::unordered_set<int> used;
  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      link_owner(e);
      used.insert(read_id(doc, e, "event/id"));
      return false;
    });
  }

  // Every event kept in a person moves to Family/events with his link. One
  // that has an id keeps it; one without, or with an id another event
  // already has, gets a new one.
  if (Section persons(doc, "persons"); persons) {
    std::optional<Section> events;
    for_each(doc, persons.handle(), "persons/person", [&](XmlCursorHandle p) {
      if (!doc.exists(p, "person/events") || is_attribute(doc, p, "person/events")) return false;
      const int owner = read_id(doc, p, "person/id");
      bool all_moved = true;
      for_each(doc, p, "person/events/event", [&](XmlCursorHandle e) {
        link_owner(e);
        int id = read_id(doc, e, "event/id");
        if (id <= 0 || used.count(id)) {
          id = db.new_id();
          check(doc.set_attr_int(e, "event/id", id));
        }
        used.insert(id);
        add_id(doc, e, "event/plinks/plink", owner);
        if (!events) events.emplace(doc, "events", true);
        const bool moved = *events && doc.append(events->handle(), "events/event") == 0 &&
                           doc.copy(events->handle(), "events/event", doc, e, "event") == 0;
        all_moved = all_moved && moved;
        return false;
      });
      if (all_moved) check(doc.remove(p, "person/events"));
      return false;
    });
  }

  // Old type codes become tags; an unknown code leaves the event untyped.
  if (Section events(doc, "events"); events) {
    for_each(doc, events.handle(), "events/event", [&](XmlCursorHandle e) {
      if (!is_attribute(doc, e, "event/gtype")) return false;
      const char* tag = nullptr;
      switch (read_id(doc, e, "event/gtype")) {
        case kOldBirth:
        case kOldChristening:
          tag = "BIRT";
          break;
        case kOldDeath:
          tag = "DEAT";
          break;
        case kOldWedding:
          tag = "MARR";
          break;
        case kOldDivorce:
          tag = "DIV";
          break;
        default:
          break;
      }
      if (tag) check(doc.set_attr(e, "event/type", tag));
      check(doc.remove(e, "event/gtype"));
      return false;
    });
  }
  return out.result();
}

}  // namespace family::upgrades
