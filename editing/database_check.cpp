/*
 * Checks a database in two passes: one validates each person and collects the problems in an XML
 * document, the other counts how often each media file is referenced and repairs the file records
 * to match. The persons pass reports progress from 0 up to 70 and the files pass from 70 to 100,
 * so they share one scale when run in that order. A progress callback that returns true cancels.
 * The files pass finishes counting before it writes, so a cancelled count changes no record. The
 * functions at the end read the collected problems back by position.
 */
#include "editing/database_check.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/database.h"
#include "model/doc_read.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "model/person_validation.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/xml_node.h"

namespace dbcheck {

namespace {

using model::text_at;

std::string year_part(const char* date) {
  std::string out;
  const char* p = date;
  while (*p && (*p < '0' || *p > '9')) ++p;
  for (int n = 0; n < 4 && *p >= '0' && *p <= '9'; ++n, ++p) out += *p;
  if (std::strstr(date, "??") || std::strstr(date, "..")) out += "??";
  else if (std::strchr(date, '?')) out += '?';
  return out;
}

// The first n characters (code points) of UTF-8 text.
std::string first_characters(const char* text, size_t n) {
  const char* p = text;
  // Continuation bytes of UTF-8 (10xxxxxx) are not counted, so the cut falls before a lead byte
  // and never inside a character.
  for (size_t count = 0; *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && count++ == n) break;
  }
  return std::string(text, p);
}

// Empties the document before creating the root, so one xml object can be reused for person after
// person. Nonzero means failure.
int start(xml& doc, const char* root) {
  doc.clear();
  return doc.create(nullptr, root);
}

// Owns a document cursor for a scope, so the early returns below release it. Copying is off
// because two owners would release the same handle. Test ok() before get(); the document must
// outlive the object.
class Cursor {
 public:
  Cursor(xml& doc, const char* path) : doc_(doc) {
    if (doc_.open_cursor(&c_, 0, path)) c_ = xml::kNoCursor;
  }
  ~Cursor() {
    if (c_ != xml::kNoCursor) doc_.release_cursor(c_);
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  bool ok() const { return c_ != xml::kNoCursor; }
  XmlCursorHandle get() const { return c_; }

 private:
  xml& doc_;
  XmlCursorHandle c_ = xml::kNoCursor;
};

// Appends one error element and fills it through the same cursor. The chain stops at the first
// call that fails and then returns true.
int append_error(xml& errors, XmlCursorHandle ec, int id, const std::string& title, const PersonProblem& p) {
  return errors.append(ec, "errors/error") || errors.set_attr_int(ec, "errors/error/id", id) ||
         errors.set_text(ec, "errors/error/title", title.c_str()) ||
         errors.set_uint(ec, "errors/error/code", static_cast<unsigned>(p.message)) ||
         errors.set_uint(ec, "errors/error/tab", static_cast<unsigned>(p.page)) ||
         errors.set_uint(ec, "errors/error/control", static_cast<unsigned>(p.control)) ||
         errors.set_uint(ec, "errors/error/seqno", static_cast<unsigned>(p.row));
}

bool has_persons(family::Database& db) {
  KeepLastError keep;
  return db.is_open() && db.doc.exists(0, "Family/persons/person");
}

// --- Counting the references ------------------------------------------------------

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be given in lower case, as only the text is folded. A text shorter than the
// prefix fails at its terminating zero, so nothing is read past it.
bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (lower(*text) != *prefix) return false;
  return true;
}

// Folds ASCII letters only and compares other bytes as unsigned values. When one name begins the
// other, the shorter comes first.
int compare_nocase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size();
}

// Accepts "1", "yes" and "true" in any case. The length tests turn the prefix match into a whole
// match, so "yesterday" is not a yes.
bool is_yes(const char* text) {
  if (!text) return false;
  const std::string t(text);
  return t == "1" || (t.size() == 3 && starts_with_nocase(text, "yes")) ||
         (t.size() == 4 && starts_with_nocase(text, "true"));
}

// Names with one of these schemes are links rather than stored files; they are neither counted nor
// given a record.
bool is_outside_store(const char* name) {
  for (const char* scheme : {"http:", "ftp:", "mailto:", "file:"})
    if (starts_with_nocase(name, scheme)) return true;
  return false;
}

// Counts references by file name, following the links inside story files. counts_ and order_ gain
// a name together, so each name in order() has a count of at least 1; order_ keeps the order in
// which names were first met.
class Counter {
 public:
  explicit Counter(family::Database& db) : db_(db) {}

  // A reference element (an rname): skipped when virtual.
  void count_element(const XmlNode* rname) {
    if (!rname || is_yes(noderead::text(noderead::child(rname, "virtual")))) return;
    const char* text = noderead::text(rname);
    if (text) count(text);
  }

  // With stories A and B linking to each other, one reference to A gives A 1, then B 1 through A's
  // link, then A 2 through B's link; A is still being expanded, so it ends there.
  void count(const std::string& name) {
    if (name.empty() || is_outside_store(name.c_str())) return;
    auto [it, added] = counts_.try_emplace(name, 0);
    ++it->second;
    if (added) order_.push_back(name);
    if (!mmfiles::is_story_file(name.c_str())) return;
    // A story being expanded is not expanded again: a cycle of links ends
    // there, and every other link is still counted once per occurrence.
    if (!expanding_.insert(name).second) return;
    // The recursion may add to links_ while this loop reads a vector in it. That works because
    // unordered_map keeps references to its elements valid when it grows.
    for (const std::string& link : links_of(name)) count(link);
    // Taken out again so that the next reference to this story counts its links once more.
    expanding_.erase(name);
  }

  const std::unordered_map<std::string, int>& counts() const { return counts_; }
  const std::vector<std::string>& order() const { return order_; }

 private:
  // A story's links, read once however often the story is referenced.
  const std::vector<std::string>& links_of(const std::string& story) {
    auto found = links_.find(story);
    if (found != links_.end()) return found->second;
    std::vector<std::string> links;
    StrList list(4096);
    {
      KeepLastError keep;  // an unreadable story links to nothing
      const std::u16string wide = strutil::utf8_to_wide(story.c_str());
      if (mmfiles::collect_story_links(db_, list, wide.c_str()) == 0) {
        for (const char* s = list.first(); s; s = list.next()) links.emplace_back(s);
      }
    }
    return links_.emplace(story, std::move(links)).first->second;
  }

  family::Database& db_;
  std::unordered_map<std::string, int> counts_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::vector<std::string>> links_;
  std::unordered_set<std::string> expanding_;
};

// Walks the records below the section with progress from `from` to `from +
// span`; false when cancelled.
template <class Fn>
bool walk(xml& doc, const char* section, const char* record, int from, int span, const Progress& progress, Fn fn) {
  // A section that does not exist counts as walked in full, not as cancelled.
  const XmlNode* parent = doc.find_node(0, section);
  if (!parent) return true;
  // Gathering millions of records takes a noticeable while: the progress is
  // called meanwhile too, so that Cancel still answers at once.
  std::vector<const XmlNode*> records;
  size_t gathered = 0;
  bool cancelled = false;
  noderead::each(parent, record, [&](const XmlNode* r) {
    if (cancelled) return;
    records.push_back(r);
    // Asks once in every 65536 records. The flag is needed because returning from the lambda only
    // skips that record; the rest pass through without being gathered.
    if ((++gathered & 0xFFFF) == 0 && progress && progress(from)) cancelled = true;
  });
  if (cancelled) return false;
  const size_t n = records.size();
  for (size_t i = 0; i < n; ++i) {
    // With from 75, span 20 and 1000 records, record 500 reports 75 + 20 * 500 / 1000 = 85. The
    // end of the range itself is not reported here.
    if (progress && progress(from + static_cast<int>(static_cast<long long>(span) * i / n))) return false;
    fn(records[i]);
  }
  return true;
}

template <class Fn>
void each_at(const XmlNode* record, std::initializer_list<std::string_view> list, std::string_view item, Fn fn) {
  noderead::each(noderead::at(record, list), item, fn);
}

// Returns 0 when the record was written, even if the file could not be read; that case is told
// through unreadable alone. The element is appended first, and the fields then go through the same
// cursor.
int write_new_record(family::Database& db, XmlCursorHandle mc, const std::string& rname, int ref, bool* unreadable) {
  *unreadable = false;
  if (db.doc.append(mc, "mmfiles/file") || db.doc.set_attr_int(mc, "mmfiles/file/id", db.new_id()) ||
      db.doc.set_text(mc, "mmfiles/file/rname", rname.c_str()))
    return 1;
  const std::u16string path = mmfiles::file_path(db.mmfiles_dir.c_str(), strutil::utf8_to_wide(rname.c_str()).c_str());
  char checksum[mmfiles::kChecksumBuffer] = {};
  FileTime time = 0;
  uint64_t size = 0;
  {
    KeepLastError keep;
    // A referenced file that cannot be read gets a record without its
    // checksum, time and size: the count is right, and no empty file's
    // checksum is recorded for it.
    *unreadable = path.empty() || mmfiles::file_checksum(path.c_str(), checksum) ||
                  fileutil::get_time(path.c_str(), &time) || fileutil::get_size(path.c_str(), &size);
  }
  if (!*unreadable &&
      (db.doc.set_text(mc, "mmfiles/file/chksum", checksum) || db.doc.set_time(mc, "mmfiles/file/datetime", &time) ||
       db.doc.set_text(mc, "mmfiles/file/size", std::to_string(size).c_str())))
    return 1;
  return db.doc.set_int(mc, "mmfiles/file/ref", ref);
}

}  // namespace

std::string birth_part(const char* date) { return date && *date ? year_part(date) : std::string("?"); }

std::string death_part(const char* date) { return date && *date ? year_part(date) : std::string(); }

// Gives for example "Ann (1850-1900)". A missing birth date shows as "?" and a missing death date
// as nothing: "Ann (?-)".
std::string title(const char* name, const char* born, const char* dead) {
  return first_characters(name ? name : "", 240) + " (" + birth_part(born) + "-" + death_part(dead) + ")";
}

// Each person is copied into a small document, along with the couples he refers to, and validated
// there. Problems found are appended to errors under his id and title, so errors may hold a
// partial list when the pass is cancelled or fails.
Outcome check_persons(family::Database& db, xml& errors, const Progress& progress) {
  if (!has_persons(db)) return Outcome::kDone;
  xml& doc = db.doc;
  if (start(errors, "errors")) return Outcome::kFailed;
  Cursor ec(errors, "errors");
  Cursor pc(doc, "Family/persons");
  if (!ec.ok() || !pc.ok()) return Outcome::kFailed;
  // Couples are looked up by id for every person: an index of their own
  // unless the document keeps one.
  Cursor cc(doc, "Family/couples");
  {
    KeepLastError keep;
    if (cc.ok() && doc.keep_index(0, "Family/couples/couple", "id"))
      (void)doc.build_index(cc.get(), "couples/couple", "id");
  }

  int count = 0;
  // Leaving on a count of 0 also keeps the percentage below from dividing by zero.
  if (doc.count(pc.get(), "persons/person", &count) || count == 0) return Outcome::kDone;
  xml person;
  xml couples;
  PersonProblems problems;
  int last = -1;
  int n = 0;
  if (doc.select(pc.get(), "persons/person") == 0) {
    do {
      // n is still the number of persons already done: with 200 persons, the 101st reports 70 *
      // 100 / 200 = 35. The value 70 itself is left to the files pass.
      const int position = static_cast<int>(70LL * n / count);
      if (position > last) last = position;
      if (progress && progress(last)) return Outcome::kCancelled;
      ++n;
      const XmlCursorHandle p = pc.get();
      const XmlNode* node = doc.find_node(p, "persons/person");
      const int id = model::read_id(noderead::text(noderead::child(node, "id")));
      if (start(person, "person") || person.copy(0, "person", doc, p, "persons/person")) return Outcome::kFailed;
      // Changes the attribute in the copy only; the person in the database keeps his own.
      if (person.exists(0, "person/names/name") && person.set_attr_int(0, "person/names/name/sort", 0))
        return Outcome::kFailed;
      if (start(couples, "couples")) return Outcome::kFailed;
      bool copied = true;
      if (cc.ok()) {
        noderead::each(noderead::at(node, {"couples"}), "couple", [&](const XmlNode* e) {
          const int couple = model::read_id(noderead::text(e));
          // Once a copy has failed, the remaining couples are skipped. An id that is not positive
          // or has no couple record is passed over without failing the check. A successful find
          // leaves cc on the couple that the copy below reads.
          if (!copied || couple <= 0 || doc.find_int(cc.get(), "couples/couple", "id", couple)) return;
          copied = !couples.append(0, "couples/couple") &&
                   !couples.copy(0, "couples/couple", doc, cc.get(), "couples/couple");
        });
      }
      if (!copied) return Outcome::kFailed;
      // A nonzero result counts as a failure only when no problem came with it; otherwise the
      // problems are reported and the pass goes on.
      if (person::validate(db, person, couples, &problems, true) && problems.empty()) return Outcome::kFailed;
      if (!problems.empty()) {
        const std::string t = title(noderead::text(noderead::at(node, {"names", "name"})),
                                    noderead::text(noderead::at(node, {"accessories", "born", "date"})),
                                    noderead::text(noderead::at(node, {"accessories", "dead", "date"})));
        for (size_t i = 0; i < problems.size(); ++i)
          if (append_error(errors, ec.get(), id, t, problems[i])) return Outcome::kFailed;
      }
    } while (doc.next(pc.get(), "persons/person") == 0);
  }
  return Outcome::kDone;
}

Outcome check_files(family::Database& db, const Progress& progress, FileRepairs* repairs) {
  FileRepairs local;
  FileRepairs& r = repairs ? *repairs : local;
  // Cleared before the first return, so the caller sees zeros when there was nothing to do.
  r = FileRepairs{};
  if (!has_persons(db)) return Outcome::kDone;
  xml& doc = db.doc;
  Counter counter(db);
  // The three walks split the range 70 to 100 as 5, 20 and 5. They are joined by &&, so a cancel
  // in one skips those after it.
  const bool whole =
      walk(doc, "Family/persons", "person", 70, 5, progress,
           [&](const XmlNode* p) {
             counter.count_element(noderead::at(p, {"defpic", "rname"}));
             each_at(p, {"files"}, "file",
                     [&](const XmlNode* f) { counter.count_element(noderead::child(f, "rname")); });
           }) &&
      walk(doc, "Family/events", "event", 75, 20, progress,
           [&](const XmlNode* e) {
             each_at(e, {"docs"}, "doc", [&](const XmlNode* d) { counter.count_element(noderead::child(d, "rname")); });
             each_at(e, {"sources"}, "source",
                     [&](const XmlNode* s) { counter.count_element(noderead::child(s, "rname")); });
           }) &&
      walk(doc, "Family/cities", "city", 95, 5, progress, [&](const XmlNode* c) {
        each_at(c, {"memo"}, "item", [&](const XmlNode* i) { counter.count_element(noderead::child(i, "rname")); });
      });
  if (!whole) return Outcome::kCancelled;
  if (progress) (void)progress(100);  // the count is whole: the repair is not cancelled

  if (!doc.exists(0, "Family/mmfiles") && doc.append(0, "Family/mmfiles")) return Outcome::kFailed;
  Cursor mc(doc, "Family/mmfiles");
  if (!mc.ok()) return Outcome::kFailed;
  // Names that are both referenced and already have a record; what is counted but not in here gets
  // a new record below.
  std::unordered_set<std::string> recorded;
  {
    KeepLastError keep;
    if (doc.select(mc.get(), "mmfiles/file") == 0) {
      do {
        const char* name = text_at(doc, mc.get(), "mmfiles/file/rname");
        const std::string rname = name ? name : "";
        const auto found = counter.counts().find(rname);
        // A record whose file is no longer referenced is kept, with its count set to 0.
        const int counted = found == counter.counts().end() ? 0 : found->second;
        if (found != counter.counts().end()) recorded.insert(rname);
        int ref = 0;
        const bool has_ref = doc.get_int(mc.get(), "mmfiles/file/ref", &ref) == 0;
        // In a do-while loop continue goes on to the condition, so next() still advances the
        // cursor. A record without a ref gets one written even when the count is 0.
        if (has_ref && ref == counted) continue;
        if (doc.set_int(mc.get(), "mmfiles/file/ref", counted)) {
          keep.dismiss();
          return Outcome::kFailed;
        }
        ++r.counts_changed;
      } while (doc.next(mc.get(), "mmfiles/file") == 0);
    }
  }
  std::vector<std::string> missing;
  for (const std::string& name : counter.order())
    if (!recorded.count(name)) missing.push_back(name);
  // New records are created in name order regardless of case. The stable sort leaves names that
  // differ only in case in the order they were first met.
  std::stable_sort(missing.begin(), missing.end(),
                   [](const std::string& a, const std::string& b) { return compare_nocase(a, b) < 0; });
  for (const std::string& name : missing) {
    bool unreadable = false;
    if (write_new_record(db, mc.get(), name, counter.counts().at(name), &unreadable)) return Outcome::kFailed;
    ++r.records_created;
    // Adds 1 for a file that could not be read; its record is included in records_created too.
    r.unreadable += unreadable;
  }
  return Outcome::kDone;
}

// A document whose errors cannot be counted gives 0, the same as one without problems.
int error_count(xml& errors) {
  KeepLastError keep;
  int n = 0;
  if (errors.count(0, "errors/error", &n)) return 0;
  return n;
}

// n counts from 0, as in the path. An index below 0 or past the end gives a default Problem, and a
// number that cannot be read becomes 0, so the caller gets no separate sign of failure.
Problem problem_at(xml& errors, int n) {
  KeepLastError keep;
  Problem p;
  const std::string path = xml::format_path("errors/error[%d]", n);
  if (n < 0 || !errors.exists(0, path.c_str())) return p;
  auto number = [&](const char* field) {
    int value = 0;
    return errors.get_int(0, (path + "/" + field).c_str(), &value) ? 0 : value;
  };
  (void)errors.get_attr_int(0, (path + "/id").c_str(), &p.person);
  const char* t = text_at(errors, 0, (path + "/title").c_str());
  p.title = t ? t : "";
  p.code = number("code");
  p.tab = number("tab");
  p.control = number("control");
  p.seqno = number("seqno");
  return p;
}

void clear_errors(xml& errors) { errors.clear(); }

}  // namespace dbcheck
