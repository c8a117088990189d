// Opening a database: the file (or its newest backup), the version test, the
// store folder, the id counter, repairs, the format upgrade, the derived data
// and the check of the multimedia store.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/accessories.h"
#include "model/changes.h"
#include "model/chart_graph.h"
#include "model/database_pair.h"
#include "model/doc_optional.h"
#include "model/doc_read.h"
#include "model/event_links.h"
#include "model/family.h"
#include "model/family_internal.h"
#include "model/host.h"
#include "model/id_table.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "model/open_steps.h"
#include "model/outcome.h"
#include "model/schema.h"
#include "model/store_additions.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace family {

namespace {

thread_local std::vector<OpenStep> t_open_steps;

// Each mark closes a step of the open: the time since the mark before.
class StepClock {
 public:
  StepClock() : last_(std::chrono::steady_clock::now()) { t_open_steps.clear(); }
  void mark(const char* step) {
    const auto now = std::chrono::steady_clock::now();
    t_open_steps.push_back({step, std::chrono::duration<double>(now - last_).count()});
    last_ = now;
  }

 private:
  std::chrono::steady_clock::time_point last_;
};

constexpr int kDatabaseInconsistent = txt::kFileInconsistent;
constexpr int kStoreNotCreated = txt::kCouldNotCreateFolder;
constexpr int kStoreFileMissing = txt::kFileMissing;
constexpr int kStoreFileChanged = txt::kFileModifiedByOtherEditor;
constexpr int kHigherVersion = txt::kFileFromHigherVersion;
constexpr int kBackupOpened = txt::kFileDamagedBackupOpened;
constexpr int kNotRegularFile = txt::kFileNotRegular;
constexpr int kWriteError = txt::kErrorWritingFile;

model::Answer tell(int text_id, const std::u16string& path, model::Buttons buttons = model::Buttons::Ok) {
  return model::host().message(uitext::format_text(text_id, path.c_str(), nullptr), buttons);
}

// Nothing of the database stays loaded; the user is told why, and so is the caller.
err::Result give_up(Database& db, err::Result failed) {
  db.graph.clear();
  db.release_mmfiles_cursor();
  db.doc.clear();
  model::host().message(failed.message, model::Buttons::Ok);
  db.path.clear();
  db.mmfiles_dir.clear();
  return failed;
}

err::Result give_up(Database& db, int text_id, const std::u16string& shown) {
  return give_up(db, err::Result::last(uitext::format_text(text_id, shown.c_str(), nullptr)));
}

int load(Database& db, const std::u16string& path) {
  db.doc.clear();
  XmlCursorHandle c = 0;
  if (path.empty() || db.doc.load_from_encrypted_file(&c, path.c_str(), schema::kRoot)) {
    db.doc.clear();
    return 1;
  }
  return 0;
}

// Whether the file is the Family document as plain text (not in a
// container): its first element, after a declaration, comments or a byte
// order mark, is the root.
bool plain_family_text(const std::u16string& path) {
  KeepLastError keep;
  fileutil::Handle in = fileutil::kInvalidHandle;
  if (fileutil::open_read(&in, path.c_str(), fileutil::kOpenReadOnly)) return false;
  uint64_t size = 0;
  char head[4096] = {};
  const size_t n =
      fileutil::handle_size(in, &size) == 0 ? static_cast<size_t>(std::min<uint64_t>(size, sizeof head - 1)) : 0;
  const bool read = n > 0 && fileutil::read(in, head, n) == 0;
  fileutil::close_read(&in);
  if (!read) return false;
  const std::string_view text(head, n);
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) continue;
    const std::string_view root = schema::kRoot;
    return text.substr(at + 1, root.size()) == root && at + 1 + root.size() < text.size() &&
           std::string_view(" \t\r\n/>").find(text[at + 1 + root.size()]) != std::string_view::npos;
  }
  return false;
}

// A copy of the damaged file in the store folder, before any save can
// overwrite it: "<name>.damaged", or "<name>.damaged.N" beside earlier ones.
int set_aside(const Database& db, const std::u16string& database, std::u16string* copy) {
  const std::u16string name = std::u16string(fileutil::name_part(database.c_str())) + u".damaged";
  for (int n = 0; n < 1000; ++n) {
    std::u16string candidate = name;
    if (n > 0) {
      candidate += u'.';
      for (char ch : std::to_string(n)) candidate += static_cast<char16_t>(ch);
    }
    *copy = fileutil::join_path(db.mmfiles_dir.c_str(), candidate.c_str());
    if (copy->empty()) return 1;
    if (fileutil::exists(copy->c_str())) continue;
    return fileutil::copy(database.c_str(), copy->c_str());
  }
  return err::fail(err::already_exist);
}

// A cursor on a section, released with the object, and the section's node
// for walks; closed when the section is missing.
struct Section {
  xml& doc;
  XmlCursorHandle c = xml::kNoCursor;
  const XmlNode* node = nullptr;
  Section(xml& d, const char* path) : doc(d) {
    if (doc.open_cursor(&c, 0, path) == 0) {
      node = doc.find_node(0, path);  // where the cursor was opened
      return;
    }
    c = xml::kNoCursor;
    if (doc.exists(0, path)) model::record_failure();
  }
  ~Section() {
    if (c != xml::kNoCursor) doc.release_cursor(c);
  }
  explicit operator bool() const { return c != xml::kNoCursor; }
};

// The @id of a record when positive, else 0.
int positive_id(const XmlNode* record) { return std::max(0, noderead::attr_int_of(noderead::child(record, "id"))); }

// The largest positive @id of the children `name` of parent.
int largest_id(const XmlNode* parent, const char* name) {
  int largest = 0;
  noderead::each(parent, name, [&](const XmlNode* r) { largest = std::max(largest, positive_id(r)); });
  return largest;
}

// The relation lists whose entries must name somebody.
struct RelationList {
  const char* entry;
  const char* path;  // below a cursor on Family/persons
};
constexpr RelationList kRelationLists[] = {
    {"father", "persons/person/fathers/father"},
    {"mother", "persons/person/mothers/mother"},
    {"child", "persons/person/children/child"},
    {"couple", "persons/person/couples/couple"},
};

// The children of a person the repairs read, by number: the containers of
// the relation lists in their order, then these.
enum { kPersonEvents = 4, kPersonId, kPersonParts };

// Removes the relation entries of the person under the cursor that name nobody.
void remove_empty_relations(xml& doc, XmlCursorHandle c) {
  for (const RelationList& list : kRelationLists) {
    if (doc.select(c, list.path) != 0) continue;
    for (;;) {
      if (model::int_or_zero(doc, c, list.path) == 0) {
        if (doc.remove_and_next(c, list.path) != 0) break;
      } else if (doc.next(c, list.path) != 0) {
        break;
      }
    }
  }
}

// Reads every person once: removes relation entries that name nobody and
// returns the largest id of the persons (and of events still kept inside
// persons by old files). Done before any key index is built, because every
// removal makes the indexes stale. The persons are read in slices on a few
// threads; only a person with something to remove is then reached through a
// cursor, in document order, on this thread.
int repair_persons(xml& doc) {
  Section persons(doc, "Family/persons");
  if (!persons) return 0;
  const std::vector<const XmlNode*> all = noderead::records(doc, persons.node, "person");
  const size_t count = slices::count_for(all.size(), 1024, 4);
  std::vector<int> largest(count, 0);
  std::vector<std::vector<const XmlNode*>> damaged(count);
  slices::run(all.size(), count, [&](size_t slice, size_t begin, size_t end) {
    noderead::NameIndex names{"fathers", "mothers", "children", "couples", "events", "id"};  // as kPerson*
    for (size_t i = begin; i < end; ++i) {
      const XmlNode* parts[kPersonParts];
      names.first_children(all[i], parts);
      largest[slice] = std::max({largest[slice], std::max(0, noderead::attr_int_of(parts[kPersonId])),
                                 largest_id(parts[kPersonEvents], "event")});
      bool names_nobody = false;
      for (int k = 0; k < kPersonEvents; ++k) {
        noderead::each(parts[k], kRelationLists[k].entry,
                       [&](const XmlNode* n) { names_nobody = names_nobody || noderead::int_of(n) == 0; });
      }
      if (names_nobody) damaged[slice].push_back(all[i]);
    }
  });
  model::RecordCursor cursor(doc, persons.c, "persons/person");
  for (const auto& list : damaged) {
    for (const XmlNode* p : list) {
      if (cursor.reach(p)) {
        model::record_failure();
        return 0;
      }
      remove_empty_relations(doc, cursor.handle());
    }
  }
  return *std::max_element(largest.begin(), largest.end());
}

// The sections of every other kind of record that takes its id from the
// counter, opened with the object.
struct OtherRecords {
  explicit OtherRecords(xml& doc)
      : couples{doc, "Family/couples"}, events{doc, "Family/events"}, files{doc, "Family/mmfiles"},
        todos{doc, "Family/todos"}, cities{doc, "Family/cities"} {}
  Section couples;
  Section events;
  Section files;
  Section todos;
  Section cities;

  // Their largest id, but of the events. Reads nodes only: it may run beside
  // the repair of the persons, which changes nothing outside Family/persons.
  int largest_but_events() const {
    int largest =
        std::max({largest_id(couples.node, "couple"), largest_id(files.node, "file"), largest_id(todos.node, "todo")});
    noderead::each(cities.node, "city", [&](const XmlNode* city) {
      largest = std::max({largest, positive_id(city), largest_id(noderead::child(city, "memo"), "item")});
    });
    return largest;
  }
};

// The largest id of the records: persons (repaired on the way) on this
// thread, the events and the others beside them on two more. Walking a
// long list waits on memory at every record: the lists are walked at once.
int largest_record_id(xml& doc) {
  OtherRecords others(doc);
  int largest[3] = {};
  // The last slice runs on this thread: the repairs write only here.
  slices::run(3, 3, [&](size_t slice, size_t, size_t) {
    if (slice == 0) {
      largest[0] = largest_id(others.events.node, "event");
    } else if (slice == 1) {
      largest[1] = others.largest_but_events();
    } else {
      largest[2] = repair_persons(doc);
    }
  });
  return std::max({largest[0], largest[1], largest[2]});
}

// Records are found by id through indexes the engine keeps current: the
// commit and the derived data look persons, couples and events up without
// walking their lists, whatever was added or removed before.
void keep_record_indexes(xml& doc) {
  KeepLastError keep;  // a missing section is walked until the next opening
  doc.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id");
}

// Whether the person lists the couple.
bool lists_couple(const XmlNode* person, int couple) {
  bool listed = false;
  noderead::each(noderead::child(person, "couples"), "couple",
                 [&](const XmlNode* n) { listed = listed || noderead::int_of(n) == couple; });
  return listed;
}

// Every partner of a couple lists the couple, and the record indexes are
// kept. The indexes are filled first: filling one marks the records' flags,
// which share their word with the names the check reads, so the two never
// run at once. The few links that are missing are written afterwards,
// through the kept index on persons.
void list_couples_and_keep_indexes(xml& doc, RecordTables* records, LinkCheck* check) {
  using noderead::child;
  using noderead::int_of;
  // Opened first: keeping an index walks from cursor 0.
  Section persons(doc, "Family/persons");
  Section couples(doc, "Family/couples");
  struct Missing {
    int couple;
    int person;
    const XmlNode* node;
  };
  std::vector<Missing> missing;
  keep_record_indexes(doc);
  fill_record_tables(doc, records);
  {
    if (!persons || !couples) return;
    const model::IdTable<const XmlNode*>& by_id = records->person_by_id;
    const std::vector<const XmlNode*>& all = records->couples;
    // Read in slices on a few threads; the missing links in document order.
    const size_t count = slices::count_for(all.size(), 512, 4);
    std::vector<std::vector<Missing>> found(count);
    slices::run(all.size(), count, [&](size_t slice, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const XmlNode* q = all[i];
        const int couple = positive_id(q);
        if (couple == 0) continue;
        const int partners[2] = {int_of(child(q, "p1")), int_of(child(q, "p2"))};
        for (int k = 0; k < 2; ++k) {
          const int p = partners[k];
          if (p <= 0 || (k == 1 && p == partners[0])) continue;
          const XmlNode* const* person = by_id.find(p);
          if (person && !lists_couple(*person, couple)) found[slice].push_back({couple, p, *person});
        }
      }
    });
    for (const auto& list : found) missing.insert(missing.end(), list.begin(), list.end());
  }
  const XmlCursorHandle pc = persons.c;
  for (const Missing& m : missing) {
    // A couple listed twice may have been linked by its first entry.
    if (lists_couple(m.node, m.couple)) continue;
    trace::error("family::open", "mended: couple %d names person %d as a partner, who does not list it; listed",
                 m.couple, m.person);
    ++check->mended;
    // The first person of the id, as the table has it. A partner without
    // any couples list gets one: appending below a missing element is
    // refused.
    if (doc.find_int(pc, "persons/person", "id", m.person) != 0 || doc.find_node(pc, "persons/person") != m.node ||
        (!doc.exists(pc, "persons/person/couples") && doc.append(pc, "persons/person/couples")) ||
        doc.append(pc, "persons/person/couples/couple") || doc.set_int(pc, "persons/person/couples/couple", m.couple)) {
      model::record_failure();
      return;
    }
  }
}

// Saves and backup copies of this database that a crash, a kill or a power
// cut interrupted leave their temporary files behind, each as large as the
// database: beside it and in the store folder. So do the writes of the
// store's list of the program's own changes.
void remove_stale_temp_files(const Database& db, const std::u16string& database) {
  std::u16string folder;
  if (fileutil::split_path(database.c_str(), &folder, nullptr, nullptr)) return;
  const char16_t* name = fileutil::name_part(database.c_str());
  fileutil::AtomicFile::remove_stale(folder.empty() ? u"." : folder.c_str(), name);
  fileutil::AtomicFile::remove_stale(db.mmfiles_dir.c_str(), name);
  fileutil::AtomicFile::remove_stale(db.mmfiles_dir.c_str(), mmfiles::kWrittenList);
}

uint64_t record_size(xml& doc, XmlCursorHandle c) {
  const char* text = nullptr;
  if (doc.get_text_ptr(c, "mmfiles/file/size", &text) || !text) return 0;
  return std::strtoull(text, nullptr, 10);
}

// A question asked of each file of a run: "to all" answers the rest of the
// run without asking (a store copied without its folder misses every file).
class FileQuestion {
 public:
  explicit FileQuestion(int text_id) : text_id_(text_id) {}
  bool yes(const std::u16string& path) {
    if (all_ != model::Answer::Ok) return all_ == model::Answer::YesToAll;
    const model::Answer answer = tell(text_id_, path, model::Buttons::YesNoAll);
    if (answer == model::Answer::YesToAll || answer == model::Answer::NoToAll) all_ = answer;
    return answer == model::Answer::Yes || answer == model::Answer::YesToAll;
  }

 private:
  int text_id_;
  model::Answer all_ = model::Answer::Ok;  // Ok until a "to all" answer
};

// A missing file the program released after the last save: its record
// goes without a question.
bool released_here(const Database& db, const std::u16string& name, const char* checksum) {
  return checksum && mmfiles::released_by_program(db, name, checksum);
}

// Asks about every stored file that is missing or whose size changed (but
// for what the program itself wrote over or released). A changed time alone
// is not noticed: copying a store keeps the contents.
void check_store(Database& db) {
  FileQuestion accept_changed(kStoreFileChanged);
  FileQuestion remove_missing(kStoreFileMissing);
  xml& doc = db.doc;
  const XmlCursorHandle c = db.mmfiles_cursor;
  if (doc.select(c, "mmfiles/file") != 0) return;
  for (;;) {
    const char* rname = model::text_at(doc, c, "mmfiles/file/rname");
    const std::u16string name = strutil::utf8_to_wide(rname ? rname : "");
    const std::u16string path =
        name.empty() ? std::u16string() : mmfiles::file_path(db.mmfiles_dir.c_str(), name.c_str());
    if (!path.empty()) {
      uint64_t size = 0;
      if (fileutil::exists(path.c_str())) {
        // A story the program wrote after the last save is its own.
        if (fileutil::get_size(path.c_str(), &size) == 0 && size != record_size(doc, c) &&
            (mmfiles::written_by_program(db, name, path, size) || accept_changed.yes(path))) {
          // What cannot be read of the file stays as the record had it.
          FileTime time = 0;
          char checksum[mmfiles::kChecksumBuffer];
          KeepLastError keep;
          const bool has_time = fileutil::get_time(path.c_str(), &time) == 0;
          const bool has_checksum = mmfiles::file_checksum(path.c_str(), checksum) == 0;
          if ((has_time && doc.set_time(c, "mmfiles/file/datetime", &time)) ||
              doc.set_text(c, "mmfiles/file/size", std::to_string(size).c_str()) ||
              (has_checksum && doc.set_text(c, "mmfiles/file/chksum", checksum))) {
            model::record_failure();
            return;
          }
        }
      } else if (released_here(db, name, model::text_at(doc, c, "mmfiles/file/chksum")) || remove_missing.yes(path)) {
        // The references to it stay; the record goes.
        if (doc.remove_and_next(c, "mmfiles/file") != 0) break;
        continue;
      }
    }
    if (doc.next(c, "mmfiles/file") != 0) break;
  }
}

}  // namespace

err::Result open_database(Database& db, const char16_t* path) {
  StepClock steps;
  if (db.is_open()) close_database(db);
  wait_for_save();
  clear_save_status();
  db.release_mmfiles_cursor();
  steps.mark("the database before closed");

  const std::u16string database = path ? path : u"";
  db.path = database;
  db.mmfiles_dir.clear();
  const bool fits = fileutil::is_valid_path(database.c_str());
  // A pipe, device or socket is never read (nor replaced by a backup's content).
  if (fits && fileutil::is_special_file(database.c_str())) return give_up(db, kNotRegularFile, database);

  if (fits) {
    // An export into this pair that was interrupted before its new file was
    // in place leaves the earlier file and store, put back first. Not put
    // back, the store waits aside: an opening would make an empty one in
    // its place, and the next put-back would take that for the store.
    err::Result settled = settle_pair(database);
    if (settled.failed()) return give_up(db, std::move(settled));
  }
  steps.mark("an interrupted export finished");
  bool from_backup = false;
  if (!fits || load(db, database)) {
    const std::u16string backup = fits ? backup_path(database.c_str(), 0) : std::u16string();
    if (backup.empty() || !fileutil::exists(backup.c_str()) || load(db, backup)) {
      return give_up(db, kDatabaseInconsistent, database);
    }
    from_backup = true;
  }
  steps.mark("file read and parsed");

  // A file without a readable version is of the oldest format.
  char version[32] = {};
  if (db.doc.get_attr(0, "Family/version", version, sizeof version)) version[0] = 0;
  if (strutil::compare_versions(schema::kVersion, version) < 0) return give_up(db, kHigherVersion, database);

  db.mmfiles_dir = database + u"_mmfiles";
  if (!fileutil::is_valid_path(db.mmfiles_dir.c_str()) ||
      (!fileutil::is_directory(db.mmfiles_dir.c_str()) && fileutil::create_directories(db.mmfiles_dir.c_str()))) {
    return give_up(db, kStoreNotCreated, db.mmfiles_dir);
  }
  remove_stale_temp_files(db, database);
  steps.mark("version, store folder, stale files");

  if (from_backup && fileutil::exists(database.c_str())) {
    // The next save writes the backup's content to the database file: keep
    // the damaged file, which may hold newer data than the backup.
    std::u16string copy;
    if (set_aside(db, database, &copy)) return give_up(db, kDatabaseInconsistent, database);
    model::host().message(uitext::format_text(kBackupOpened, database.c_str(), copy.c_str()), model::Buttons::Ok);
  }

  model::BusyScope busy;

  // The counter never hands out an id that the file already uses, even when
  // next_inner_id is missing, damaged or older than the records.
  // The repairs of this opening record their first failure (a section that
  // is there but could not be walked, a repair that could not be written):
  // the counter or the links would be wrong, so opening gives up.
  model::Outcome repairs;
  const int stored = model::int_or_zero(db.doc, 0, "Family/next_inner_id");
  const int largest = largest_record_id(db.doc);
  if (repairs.failed()) return give_up(db, kDatabaseInconsistent, database);
  db.next_inner_id = std::max({stored, largest == INT_MAX ? INT_MAX : largest + 1, 1});
  steps.mark("id counter and record repairs");

  // What the file holds, as read: what follows may change it.
  const uint64_t as_read = db.doc.edits();
  std::u16string failed_copy;
  if (upgrade(db, version, from_backup, &failed_copy)) return give_up(db, kWriteError, failed_copy);
  steps.mark("format upgrade");
  // Partners list their couples before the derived data names them.
  // The document must come out whole: links, derived data and the store's
  // records, or the opening gives up.
  LinkCheck links;
  bool nothing_mended = false;
  bool failed = false;
  {
    // Read once for the checks and the derived data: mending adds and
    // removes entries of records, never records.
    RecordTables records;
    list_couples_and_keep_indexes(db.doc, &records, &links);
    steps.mark("record indexes kept, partners' couples listed");
    if (!repairs.failed() && mend_links(db.doc, records, &links)) model::record_failure();
    steps.mark("links mended");
    nothing_mended = db.doc.edits() == as_read;
    failed = repairs.failed() || person::recompute_all_derived(
                                     db.doc, {records.persons, records.couples, records.events, records.event_by_id});
  }
  steps.mark("derived data");
  // Derived data never reaches the file.
  const uint64_t with_derived = db.doc.edits();
  if (failed || (!db.doc.exists(0, "Family/mmfiles") && db.doc.append(0, "Family/mmfiles")) ||
      db.doc.open_cursor(&db.mmfiles_cursor, 0, "Family/mmfiles")) {
    db.mmfiles_cursor = xml::kNoCursor;
    return give_up(db, kDatabaseInconsistent, database);
  }
  {
    // After the derived data, which names the couples' partners: the
    // events of a person or couple are then found without a walk. Without
    // a section of events nothing is kept, and the few are walked.
    KeepLastError keep;
    keep_event_links(db.doc);
  }
  steps.mark("event links kept");
  // What the open's threads freed stays in their arenas otherwise.
  malloc_trim(0);
  steps.mark("heaps trimmed");
  if (links.mended + links.left > 0) {
    // One message for all of them: the trace log lists each.
    const std::string count = std::to_string(links.mended + links.left);
    const std::u16string n(count.begin(), count.end());
    model::host().message(
        uitext::format_text(links.left ? txt::kLinksLeft : txt::kLinksMended, database.c_str(), n.c_str()),
        model::Buttons::Ok);
  }
  steps.mark("mended links told");
  // Files an unsaved merge put into the store go again.
  {
    KeepLastError keep;
    static_cast<void>(mmfiles::settle_additions(db));
  }
  steps.mark("merged files settled");
  check_store(db);
  steps.mark("store checked");
  if (repairs.failed()) return give_up(db, kDatabaseInconsistent, database);
  // A save now would write what the file holds (its version, counter and
  // records, as plain text): until something changes, there is nothing to
  // save at closing.
  if (nothing_mended && db.doc.edits() == with_derived && !from_backup && std::strcmp(version, schema::kVersion) == 0 &&
      stored == db.next_inner_id && plain_family_text(database)) {
    db.saved_edits = db.doc.edits();
  }
  steps.mark("saved state noted");
  announce(db, ChangeKind::Opened);
  steps.mark("opening announced");
  return {};
}

const std::vector<OpenStep>& last_open_steps() { return t_open_steps; }

}  // namespace family
