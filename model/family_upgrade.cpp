// Format upgrades of databases written by older versions: the order of the
// conversions, the copy of the file taken before them, and the helpers the
// conversions share.
#include "model/family_upgrade.h"

#include <cstdlib>
#include <cstring>

#include "model/doc_optional.h"
#include "model/family.h"
#include "model/person_commit.h"
#include "model/schema.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace family {

namespace upgrades {

const Conversion kConversions[13] = {
    {"1.5.1", &cohabitation_dates_and_old_backups, false},
    {"1.7.0", &settlement_names, false},
    {"1.7.1", &calendar_letters, false},
    {"1.9.0", &duplicate_store_records, false},
    {"1.9.1", &default_pictures, false},
    {"2.0.0", &person_events, false},
    {"2.2.0", &illness_ages, false},
    {"2.2.1", &event_owners, false},
    {"2.2.3", &person_list_events, true},
    {"2.3.3", &source_attributes, false},
    {"2.3.6", &memo_links, false},
    {"2.3.9", &story_files, true},
    {"2.4.0", &events_and_places, true},
};

std::u16string original_copy_path(const std::u16string& store, const std::u16string& database, const char* version) {
  std::string tag;
  for (const char* v = version ? version : ""; *v; ++v) {
    const char ch = *v;
    const bool plain =
        (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '.' || ch == '-';
    tag += plain ? ch : '_';
  }
  if (tag.empty()) tag = "unversioned";
  const std::u16string name =
      std::u16string(fileutil::name_part(database.c_str())) + u".pre-" + strutil::utf8_to_wide(tag);
  for (int n = 0; n < 1000; ++n) {
    std::u16string candidate = name;
    if (n > 0) candidate += strutil::utf8_to_wide("." + std::to_string(n));
    const std::u16string path = fileutil::join_path(store.c_str(), candidate.c_str());
    if (path.empty()) return path;
    if (!fileutil::exists(path.c_str())) return path;
  }
  return std::u16string();
}

}  // namespace upgrades

namespace {

// Keeps the file as it was before the upgrade changes anything: a copy of
// the database file, or, when the document was read from a backup because
// the file is damaged, the document itself as it was read. 0, or 1 with the
// copy's path when it cannot be written.
int keep_original(Database& db, const char* version, bool from_backup, std::u16string* copy_out) {
  if (db.path.empty() || db.mmfiles_dir.empty()) return 0;
  const std::u16string copy = upgrades::original_copy_path(db.mmfiles_dir, db.path, version);
  if (copy.empty()) {
    trace::error("family::upgrade", "no name is free for the copy of the file before its upgrade");
    *copy_out = db.mmfiles_dir;
    return 1;
  }
  const bool from_file = !from_backup && fileutil::exists(db.path.c_str());
  const int failed =
      from_file ? fileutil::copy(db.path.c_str(), copy.c_str()) : db.doc.save(0, copy.c_str(), xml::kWriteLeafGroups);
  if (failed) {
    trace::error("family::upgrade", "the file could not be copied before its upgrade");
    *copy_out = copy;
    return 1;
  }
  return 0;
}

}  // namespace

int upgrade(Database& db, const char* version, bool from_backup, std::u16string* failed_copy) {
  const char* v = version ? version : "";
  bool any = false;
  for (const Conversion& c : upgrades::kConversions) any = any || strutil::compare_versions(v, c.below) < 0;
  if (!any || !db.is_open()) return 0;

  // Without the copy an upgrade that goes wrong could cost the user his data.
  std::u16string copy;
  if (keep_original(db, v, from_backup, &copy)) {
    if (failed_copy) *failed_copy = copy;
    return 1;
  }
  bool save = false;
  for (const Conversion& conversion : upgrades::kConversions) {
    if (strutil::compare_versions(v, conversion.below) >= 0) continue;
    if (conversion.run(db)) {
      // Half converted: never saved as current. The file stays as it was.
      trace::error("family::upgrade", "a conversion could not write the document");
      if (failed_copy) *failed_copy = db.path;
      return 1;
    }
    save = save || conversion.saves;
  }
  // One save after the last conversion: every save writes the current
  // version, so a file saved between two conversions would never get the
  // later ones.
  if (save) save_database(db);
  return 0;
}

// --- Helpers ---------------------------------------------------------------------

namespace upgrade_detail {

bool is_attribute(xml& doc, XmlCursorHandle c, const std::string& path) {
  char probe[1];
  KeepLastError keep;
  return doc.get_attr(c, path.c_str(), probe, sizeof probe) == 0;
}

int read_id(xml& doc, XmlCursorHandle c, const std::string& path) {
  const std::string text = read(doc, c, path);
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '1' || *p > '9') return 0;
  long long value = 0;
  while (*p >= '0' && *p <= '9' && value <= 0x7FFFFFFF) value = value * 10 + (*p++ - '0');
  return value > 0x7FFFFFFF ? 0 : static_cast<int>(value);
}

bool has_elements(xml& doc, XmlCursorHandle c, const std::string& path) {
  if (!doc.exists(c, path.c_str()) || is_attribute(doc, c, path)) return false;
  // The compact form tells: "<x .../>text" for a text element, "<x ...></>"
  // for an empty one, "<x ...><y..." for one that holds elements.
  std::string text;
  KeepLastError keep;
  if (doc.save_to_string(c, path.c_str(), &text, xml::kWriteCompact)) return false;
  const size_t end = text.find('>');
  if (end == std::string::npos || end == 0 || text[end - 1] == '/') return false;
  return end + 1 < text.size() && text[end + 1] == '<' && text.compare(end + 1, 2, "</") != 0;
}

bool has_place_parts(xml& doc, XmlCursorHandle c, const std::string& path) {
  for (const char* part : {"placename", "street", "city", "region", "ZIP", "country"}) {
    if (is_attribute(doc, c, path + "/" + part)) return true;
  }
  return false;
}

bool ensure(xml& doc, XmlCursorHandle c, const std::string& path) {
  size_t slash = path.find('/');
  if (slash == std::string::npos) return doc.exists(c, path.c_str());
  for (;;) {
    slash = path.find('/', slash + 1);
    const std::string prefix = path.substr(0, slash);
    if (!doc.exists(c, prefix.c_str()) && !check(doc.append(c, prefix.c_str()))) return false;
    if (slash == std::string::npos) return true;
  }
}

bool put_text(xml& doc, XmlCursorHandle c, const std::string& path, const std::string& text) {
  return ensure(doc, c, path) && check(doc.set_text(c, path.c_str(), text.c_str()));
}

bool put_attr(xml& doc, XmlCursorHandle c, const std::string& path, const std::string& value) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  return ensure(doc, c, path.substr(0, slash)) && check(doc.set_attr(c, path.c_str(), value.c_str()));
}

bool copy_element(xml& doc, XmlCursorHandle to_cursor, const std::string& to, XmlCursorHandle from_cursor,
                  const std::string& from) {
  if (!doc.exists(from_cursor, from.c_str())) return false;
  return ensure(doc, to_cursor, to) && check(doc.copy(to_cursor, to.c_str(), doc, from_cursor, from.c_str()));
}

bool remove_if_present(xml& doc, XmlCursorHandle c, const std::string& path) {
  return !doc.exists(c, path.c_str()) || check(doc.remove(c, path.c_str()));
}

std::vector<int> read_ids(xml& doc, XmlCursorHandle c, const std::string& list_path) {
  std::vector<int> ids;
  // A clone stands where c stands: the list path reads the same list.
  XmlCursorHandle clone = xml::kNoCursor;
  if (!check(doc.clone_cursor(&clone, c))) return ids;
  ScopedCursor walker(doc, clone);
  KeepLastError keep;  // an empty list and the list's end are no failure
  if (doc.select(walker.handle(), list_path.c_str()) != 0) return ids;
  do {
    const int id = read_id(doc, walker.handle(), list_path);
    if (id > 0) ids.push_back(id);
  } while (doc.next(walker.handle(), list_path.c_str()) == 0);
  return ids;
}

bool add_id(xml& doc, XmlCursorHandle c, const std::string& list_path, int id) {
  if (id <= 0) return true;
  for (int present : read_ids(doc, c, list_path)) {
    if (present == id) return true;
  }
  const size_t slash = list_path.rfind('/');
  if (slash == std::string::npos || !ensure(doc, c, list_path.substr(0, slash))) return false;
  return check(doc.append(c, list_path.c_str())) && check(doc.set_int(c, list_path.c_str(), id));
}

bool set_id_text(xml& doc, XmlCursorHandle c, const std::string& path, int id) {
  if (doc.exists(c, path.c_str()) && !check(doc.clear_element(c, path.c_str()))) return false;
  return ensure(doc, c, path) && check(doc.set_int(c, path.c_str(), id));
}

Section::Section(xml& doc, const char* name, bool create) : cursor_(doc) {
  const std::string path = std::string(schema::kRoot) + "/" + name;
  if (!doc.exists(0, path.c_str())) {
    if (!create) return;
    ScopedCursor family(doc);
    if (!check(family.open(0, schema::kRoot)) || !ensure(doc, family.handle(), path)) return;
  }
  // Closed only when the section is missing: a section that is there and
  // cannot be walked is a failure, never an empty section.
  check(cursor_.open(0, path.c_str()));
}

EventMaker::EventMaker(Database& db) : db_(db) {}

int EventMaker::make(const char* type, ScopedCursor& event) {
  event.release();
  xml& doc = db_.doc;
  if (!events_) events_ = std::make_unique<Section>(doc, "events", true);
  const XmlCursorHandle events = events_->handle();
  if (!*events_ || !check(doc.append(events, "events/event"))) return 0;
  const int id = db_.new_id();
  if (!check(doc.set_attr_int(events, "events/event/id", id)) ||
      !check(doc.set_attr(events, "events/event/type", type)) || !check(event.open(events, "events/event"))) {
    return 0;
  }
  return id;
}

bool link_parents(xml& doc, XmlCursorHandle person, XmlCursorHandle event) {
  return check(person::link_parents_to_birth(doc, person, "person/fathers/father", "event", event)) &&
         check(person::link_parents_to_birth(doc, person, "person/mothers/mother", "event", event)) &&
         settle_plinks(doc, event);
}

bool settle_plinks(xml& doc, XmlCursorHandle event) {
  // In Family an unlinked parent goes at once, and nothing stays marked.
  KeepLastError end_of_list;
  if (doc.select(event, "event/plinks/plink") == 0) {
    for (;;) {
      if (is_attribute(doc, event, "event/plinks/plink/sort")) {
        if (model::attr_int_or_zero(doc, event, "event/plinks/plink/sort") < 0) {
          // Its 1 says there is no next plink.
          if (doc.remove_and_next(event, "event/plinks/plink") != 0) break;
          continue;
        }
        if (!check(doc.remove(event, "event/plinks/plink/sort"))) return false;
      }
      if (doc.next(event, "event/plinks/plink") != 0) break;
    }
  }
  return check(doc.remove_diff_marks(event));
}

}  // namespace upgrade_detail

}  // namespace family

namespace person {

int link_parents_to_birth(xml& doc, XmlCursorHandle person_cursor, const char* list_path, const char* event_path,
                          XmlCursorHandle event_cursor) {
  if (!list_path || !*list_path || !event_path || !*event_path) return err::fail(err::bad_parameter);
  const std::string list = list_path;
  KeepLastError keep;
  int n = 0;
  if (doc.count(person_cursor, list.c_str(), &n)) return 0;  // no such list: nothing to link
  for (int i = 0; i < n; ++i) {
    const std::string entry = xml::format_path("%s[%d]", list.c_str(), i);
    const int parent = family::upgrade_detail::read_id(doc, person_cursor, entry);
    if (parent <= 0) continue;
    // An entry without @sort is kept.
    const int sort = model::attr_int_or_zero(doc, person_cursor, (entry + "/sort").c_str());
    const std::string type = family::upgrade_detail::read(doc, person_cursor, entry + "/type");
    if (link_birth_plink(sort, type.c_str(), event_path, doc, event_cursor, parent)) {
      keep.dismiss();
      return 1;
    }
  }
  return 0;
}

}  // namespace person
