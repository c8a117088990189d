#include "exchange/merge.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/import_form.h"
#include "exchange/own_export.h"
#include "model/city.h"
#include "model/database.h"
#include "model/database_pair.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "model/store_additions.h"
#include "model/story_links.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace dbexchange {

namespace {

using noderead::child;
using noderead::view;

std::u16string wide(std::string_view s) { return strutil::utf8_to_wide(s); }
std::string narrow(std::u16string_view s) { return strutil::wide_to_utf8(s); }

// A cursor on a section of a document, released with the object; closed
// when the section is missing.
class Section {
 public:
  Section(xml& doc, const char* path) : doc_(doc) {
    KeepLastError keep;
    if (doc.exists(0, path) && doc.open_cursor(&cursor_, 0, path)) cursor_ = xml::kNoCursor;
  }
  ~Section() {
    if (cursor_ != xml::kNoCursor) doc_.release_cursor(cursor_);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  bool ok() const { return cursor_ != xml::kNoCursor; }
  XmlCursorHandle handle() const { return cursor_; }

 private:
  xml& doc_;
  XmlCursorHandle cursor_ = xml::kNoCursor;
};

// A section of the database's document, made when missing.
int ensure_section(xml& doc, const char* path) {
  if (doc.exists(0, path)) return 0;
  return doc.append(0, path);
}

// --- Loading the other database ---------------------------------------------

bool is_virtual(const XmlNode* rname) { return view(child(rname, "virtual")) == "yes"; }

int refuse(family::Database& other, LoadResult* result, LoadStatus status, const std::u16string& path, int code) {
  other.clear();
  if (result) {
    result->status = status;
    result->path = path;
  }
  return err::fail(code);
}

// --- Moving ids ------------------------------------------------------------------

// Moves every id of the other document up by the offset.
class Shift {
 public:
  Shift(xml& doc, int offset) : doc_(doc), offset_(offset) {}

  // A positive decimal id moved up; anything else (none, 0, text) stays.
  bool moved(const char* text, std::string* out) {
    if (!text || !*text) return false;
    long long value = 0;
    for (const char* p = text; *p; ++p) {
      if (*p < '0' || *p > '9') return false;
      value = value * 10 + (*p - '0');
      if (value > INT_MAX) {
        overflow_ = true;
        return false;
      }
    }
    if (value <= 0) return false;
    if (value > INT_MAX - offset_) {
      overflow_ = true;
      return false;
    }
    if (value > largest_) largest_ = static_cast<int>(value);
    *out = std::to_string(value + offset_);
    return true;
  }

  // The value at the path, an attribute or an element's text.
  int value(XmlCursorHandle c, const std::string& path, bool attribute) {
    const char* text = nullptr;
    KeepLastError keep;
    if (doc_.get_text_ptr(c, path.c_str(), &text) || !text) return 0;
    std::string out;
    if (!moved(text, &out)) return 0;
    keep.dismiss();
    return attribute ? doc_.set_attr(c, path.c_str(), out.c_str()) : doc_.set_text(c, path.c_str(), out.c_str());
  }
  int attr(XmlCursorHandle c, const std::string& path) { return value(c, path, true); }
  int element(XmlCursorHandle c, const std::string& path) { return value(c, path, false); }
  // Every entry of a list.
  int list(XmlCursorHandle c, const std::string& path) {
    {
      KeepLastError keep;
      if (doc_.select(c, path.c_str())) return 0;
    }
    do {
      if (element(c, path)) return 1;
    } while (doc_.next(c, path.c_str()) == 0);
    return 0;
  }
  // The chain of parent ids of a story node: "/", or "/17/245".
  int chain(XmlCursorHandle c, const std::string& path) {
    const char* text = nullptr;
    KeepLastError keep;
    if (doc_.get_text_ptr(c, path.c_str(), &text) || !text || !*text) return 0;
    const std::string in = text;
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < in.size();) {
      if (in[i] < '0' || in[i] > '9') {
        out += in[i++];
        continue;
      }
      size_t j = i;
      while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
      std::string part;
      if (moved(in.substr(i, j - i).c_str(), &part)) {
        out += part;
        changed = true;
      } else {
        out.append(in, i, j - i);
      }
      i = j;
    }
    if (!changed) return 0;
    keep.dismiss();
    return doc_.set_text(c, path.c_str(), out.c_str());
  }

  // Walks the records of a section, calling fn(cursor) on each.
  template <class Fn>
  int records(const char* section, const char* record, Fn fn) {
    Section s(doc_, section);
    if (!s.ok()) return 0;
    {
      KeepLastError keep;
      if (doc_.select(s.handle(), record)) return 0;
    }
    do {
      if (fn(s.handle())) return 1;
    } while (doc_.next(s.handle(), record) == 0);
    return 0;
  }

  int run(const std::function<void(int)>& progress);
  int largest() const { return largest_; }
  bool overflow() const { return overflow_; }

 private:
  xml& doc_;
  int offset_;
  int largest_ = 0;
  bool overflow_ = false;
};

int Shift::run(const std::function<void(int)>& progress) {
  static const char* const kPersonLists[] = {"fathers/father",       "mothers/mother",   "couples/couple",
                                             "children/child",       "schools/school",   "occupations/occupation",
                                             "residences/residence", "illnesses/illness"};
  const std::string person = "persons/person/";
  if (records("Family/persons", "persons/person", [&](XmlCursorHandle c) {
        if (attr(c, person + "id") || element(c, person + "born") || element(c, person + "dead")) return 1;
        for (const char* l : kPersonLists) {
          if (list(c, person + l)) return 1;
        }
        return 0;
      }))
    return 1;
  progress(10);
  const std::string couple = "couples/couple/";
  if (records("Family/couples", "couples/couple", [&](XmlCursorHandle c) {
        for (const char* e : {"p1", "p2", "wedding", "divorce", "cohabit"}) {
          if (element(c, couple + e)) return 1;
        }
        return attr(c, couple + "id");
      }))
    return 1;
  const std::string event = "events/event/";
  if (records("Family/events", "events/event", [&](XmlCursorHandle c) {
        for (const char* a : {"id", "pid", "cid", "p1", "p2"}) {
          if (attr(c, event + a)) return 1;
        }
        return list(c, event + "plinks/plink");
      }))
    return 1;
  progress(25);
  if (records("Family/mmfiles", "mmfiles/file", [&](XmlCursorHandle c) { return attr(c, "mmfiles/file/id"); }))
    return 1;
  if (records("Family/cities", "cities/city", [&](XmlCursorHandle c) {
        if (attr(c, "cities/city/id")) return 1;
        {
          KeepLastError keep;
          if (doc_.select(c, "cities/city/memo/item")) return 0;
        }
        do {
          if (attr(c, "cities/city/memo/item/id") || chain(c, "cities/city/memo/item/path")) return 1;
        } while (doc_.next(c, "cities/city/memo/item") == 0);
        return 0;
      }))
    return 1;
  if (records("Family/queries", "queries/query", [&](XmlCursorHandle c) {
        KeepLastError keep;
        if (doc_.select(c, "queries/query/item")) return 0;
        keep.dismiss();
        do {
          if (attr(c, "queries/query/item/pid")) return 1;
        } while (doc_.next(c, "queries/query/item") == 0);
        return 0;
      }))
    return 1;
  if (records("Family/todos", "todos/todo", [&](XmlCursorHandle c) { return attr(c, "todos/todo/id"); })) return 1;
  progress(30);
  return 0;
}

// --- The merge ----------------------------------------------------------------------

struct OtherFile {
  std::string rname;
  int ref = 0;
  bool outside = false;  // virtual, or a web address
};

class Merge {
 public:
  Merge(family::Database& db, family::Database& other, const MergeOptions& options, MergeResult& result)
      : db_(db), other_(other), live_(db.doc), doc_(other.doc), options_(options), result_(result) {}
  int run();

 private:
  void progress(int percent) {
    if (percent <= shown_) return;
    shown_ = percent;
    if (options_.progress) options_.progress(percent);
  }
  int fail_file(const std::u16string& path) {
    const int code = g_last_error ? g_last_error : err::create;
    result_.failed_path = path;
    return err::fail(code);
  }

  int shift_ids();
  void read_store();
  int take_files();
  int store_new(const std::u16string& source, char16_t* out);
  int take_file(const OtherFile& f);
  int keep_missing(const OtherFile& f, const std::u16string& source);
  int take_stories();
  int restore_story(const std::string& old_name, const std::string& text);
  int write_story(const std::string& name, const std::string& text);
  int add_ref(const std::string& rname, int delta);
  int rename_references();
  int append_records(const char* section, const char* record, int* count, int from, int to);
  int settlements();
  int append_all(const char* section, const char* record, int* count);
  int authors();

  family::Database& db_;
  family::Database& other_;
  xml& live_;
  xml& doc_;
  const MergeOptions& options_;
  MergeResult& result_;
  int shown_ = -1;
  int offset_ = 0;
  std::vector<OtherFile> files_;
  std::unordered_set<std::string> live_names_;
  // Other store name -> the name in the database's store.
  std::unordered_map<std::string, std::string> names_;
  // The other's stories, and whether each was found stored already
  // (then its stored copy is the database's own file and never rewritten).
  struct Story {
    const OtherFile* file;
    std::string text;  // as the other store holds it
    bool found = false;
  };
  std::vector<Story> stories_;
  // The empty files that hold the names of missing files during the merge.
  std::vector<std::u16string> placeholders_;
  int remove_placeholders();
};

int Merge::shift_ids() {
  offset_ = db_.peek_id();
  result_.offset = offset_;
  Shift shift(doc_, offset_);
  const auto forward = [this](int p) { progress(p); };
  if (shift.run(forward)) return 1;
  const int stored = std::max(noderead::int_of(doc_.find_node(0, "Family/next_inner_id")), 1);
  const int used = shift.largest() + 1;
  const int next = std::max(stored, used);
  if (shift.overflow() || next > INT_MAX - offset_) return err::fail(err::bad_data);
  // Ids handed out from now on lie above every merged one.
  db_.next_inner_id = offset_ + next;
  return 0;
}

void Merge::read_store() {
  noderead::each(doc_.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* file) {
    const XmlNode* rname = child(file, "rname");
    OtherFile f;
    f.rname = std::string(view(rname));
    if (f.rname.empty()) return;
    f.ref = noderead::int_of(child(file, "ref"));
    f.outside = is_outside_store(f.rname.c_str(), is_virtual(rname));
    files_.push_back(std::move(f));
  });
  noderead::each(live_.find_node(0, "Family/mmfiles"), "file",
                 [&](const XmlNode* file) { live_names_.emplace(view(child(file, "rname"))); });
}

int Merge::add_ref(const std::string& rname, int delta) {
  if (delta == 0) return 0;
  Section s(live_, "Family/mmfiles");
  if (!s.ok() || live_.find(s.handle(), "mmfiles/file", "rname", rname.c_str())) return err::fail(err::not_exist);
  int ref = 0;
  {
    KeepLastError keep;
    if (live_.get_int(s.handle(), "mmfiles/file/ref", &ref)) ref = 0;
  }
  return live_.set_int(s.handle(), "mmfiles/file/ref", std::max(ref + delta, 0));
}

// Takes a file into the store. The name a new copy gets is noted first, so
// that a merge that is never saved leaves no file behind (the next opening
// removes it).
int Merge::store_new(const std::u16string& source, char16_t* out) {
  const std::u16string name = mmfiles::store_name(source.c_str(), true, db_.mmfiles_dir.c_str());
  if (name.empty() || mmfiles::note_addition(db_, name)) return 1;
  return mmfiles::import_file(db_, source.c_str(), out, mmfiles::kNameBuffer);
}

int Merge::take_file(const OtherFile& f) {
  const std::u16string source = mmfiles::file_path(other_.mmfiles_dir.c_str(), wide(f.rname).c_str());
  if (source.empty()) return fail_file(wide(f.rname));
  char16_t out[mmfiles::kNameBuffer];
  if (store_new(source, out)) return fail_file(source);
  const std::string name = narrow(out);
  if (live_names_.insert(name).second) {
    result_.new_files.push_back(mmfiles::file_path(db_.mmfiles_dir.c_str(), out));
    ++result_.files_stored;
  } else {
    ++result_.files_found;
  }
  names_[f.rname] = name;
  // The import counted one reference; the other database held ref of them.
  return add_ref(name, f.ref - 1) ? fail_file(source) : 0;
}

// A file missing from the other's store keeps its record, under a name
// that no record or file of the database's store has: the merged references
// then name no other file, and the next opening asks about it as about any
// missing file. An empty file holds the name while the merge stores files.
int Merge::keep_missing(const OtherFile& f, const std::u16string& source) {
  std::u16string name = wide(f.rname);
  std::u16string here = mmfiles::file_path(db_.mmfiles_dir.c_str(), name.c_str());
  if (here.empty() || live_names_.count(f.rname) || fileutil::exists(here.c_str())) {
    name = mmfiles::store_name(name.c_str(), true, db_.mmfiles_dir.c_str());
    here = mmfiles::file_path(db_.mmfiles_dir.c_str(), name.c_str());
  }
  const std::string rname = narrow(name);
  if (here.empty() || live_names_.count(rname) || ensure_section(live_, "Family/mmfiles") ||
      mmfiles::note_addition(db_, name) || fileutil::write_all(here.c_str(), "", 0))
    return fail_file(source);
  placeholders_.push_back(here);
  Section theirs(doc_, "Family/mmfiles");
  Section ours(live_, "Family/mmfiles");
  if (!theirs.ok() || !ours.ok() || doc_.find(theirs.handle(), "mmfiles/file", "rname", f.rname.c_str()) ||
      live_.append(ours.handle(), "mmfiles/file") ||
      live_.copy(ours.handle(), "mmfiles/file", doc_, theirs.handle(), "mmfiles/file") ||
      live_.set_text(ours.handle(), "mmfiles/file/rname", rname.c_str()))
    return fail_file(source);
  live_names_.insert(rname);
  names_[f.rname] = rname;
  result_.missing.push_back(source);
  return 0;
}

// A story stored anew under its name gets its text with renamed links; its
// record follows the new content.
int Merge::write_story(const std::string& name, const std::string& text) {
  const std::u16string path = mmfiles::file_path(db_.mmfiles_dir.c_str(), wide(name).c_str());
  if (path.empty()) return fail_file(wide(name));
  {
    KeepLastError keep;
    if (fileutil::set_attributes(path.c_str(), 0)) trace::error("merge", "%s stays read-only", narrow(path).c_str());
  }
  if (fileutil::write_all(path.c_str(), text.data(), text.size())) return fail_file(path);
  {
    KeepLastError keep;
    if (fileutil::set_attributes(path.c_str(), fileutil::kAttrReadOnly))
      trace::error("merge", "%s stays writable", narrow(path).c_str());
  }
  char checksum[mmfiles::kChecksumBuffer];
  FileTime time = 0;
  uint64_t size = 0;
  Section s(live_, "Family/mmfiles");
  if (!s.ok() || mmfiles::file_checksum(path.c_str(), checksum) || fileutil::get_time(path.c_str(), &time) ||
      fileutil::get_size(path.c_str(), &size) || live_.find(s.handle(), "mmfiles/file", "rname", name.c_str()) ||
      live_.set_text(s.handle(), "mmfiles/file/chksum", checksum) ||
      live_.set_time(s.handle(), "mmfiles/file/datetime", &time) ||
      live_.set_text(s.handle(), "mmfiles/file/size", std::to_string(size).c_str()))
    return fail_file(path);
  return 0;
}

// A story that was found stored already, but whose links must be renamed:
// the stored file stays the database's own, and the renamed text is taken
// in as a file of its own. Returns the story's new name in *name.
int Merge::restore_story(const std::string& old_name, const std::string& text) {
  char16_t folder[fileutil::kPathBuffer];
  if (fileutil::make_temp_name(folder, fileutil::kPathBuffer, u".merge") || fileutil::create_directories(folder))
    return fail_file(wide(old_name));
  struct Remove {
    const char16_t* folder;
    ~Remove() {
      KeepLastError keep;
      if (fileutil::remove_temp_tree(folder)) trace::error("merge", "a temporary folder stayed");
    }
  } remove{folder};
  const std::u16string source = fileutil::join_path(folder, fileutil::name_part(wide(old_name).c_str()));
  if (source.empty() || fileutil::write_all(source.c_str(), text.data(), text.size())) return fail_file(source);
  char16_t out[mmfiles::kNameBuffer];
  if (store_new(source, out)) return fail_file(source);
  const std::string name = narrow(out);
  if (live_names_.insert(name).second) {
    result_.new_files.push_back(mmfiles::file_path(db_.mmfiles_dir.c_str(), out));
    ++result_.files_stored;
  }
  names_[old_name] = name;
  return 0;
}

int Merge::take_files() {
  read_store();
  std::vector<const OtherFile*> stories;
  const size_t total = files_.size();
  size_t done = 0;
  for (const OtherFile& f : files_) {
    progress(30 + static_cast<int>(20 * ++done / (total ? total : 1)));
    if (f.outside) {
      // The store keeps records of the files it holds only: a record of an
      // address would be taken for a missing file at every opening. One the
      // database has already (from an older file) counts the other's
      // references too.
      if (live_names_.count(f.rname) && add_ref(f.rname, f.ref)) return 1;
      continue;
    }
    // A file nobody refers to is left behind, as every export leaves it.
    if (f.ref < 1) continue;
    const std::u16string source = mmfiles::file_path(other_.mmfiles_dir.c_str(), wide(f.rname).c_str());
    if (!source.empty() && is_missing_file(source)) {
      if (keep_missing(f, source)) return 1;
      continue;
    }
    if (mmfiles::is_story_file(f.rname.c_str())) {
      stories.push_back(&f);
      continue;
    }
    if (take_file(f)) return 1;
  }
  for (const OtherFile* f : stories) {
    const std::u16string source = mmfiles::file_path(other_.mmfiles_dir.c_str(), wide(f->rname).c_str());
    std::unique_ptr<char[]> data;
    uint64_t size = 0;
    if (source.empty() || fileutil::read_all(source.c_str(), data, &size)) return fail_file(source);
    const size_t before = live_names_.size();
    if (take_file(*f)) return 1;
    stories_.push_back({f, std::string(data.get(), static_cast<size_t>(size)), live_names_.size() == before});
  }
  return take_stories();
}

// Links between stored files follow the names the files got here. A story
// copied anew is rewritten in place; one found stored already stays as it
// is, and its renamed text becomes a file of its own, which renames it in
// turn: so the passes go on until no name changes.
int Merge::take_stories() {
  std::vector<std::string> stored(stories_.size());
  for (size_t i = 0; i < stories_.size(); ++i) stored[i] = stories_[i].text;
  for (size_t pass = 0;; ++pass) {
    if (pass > stories_.size() + 1) return fail_file(db_.mmfiles_dir);
    std::unordered_map<std::string, std::string> renamed;
    for (const auto& [from, to] : names_) {
      if (from != to) renamed.emplace(from, to);
    }
    if (renamed.empty()) break;
    bool moved = false;
    for (size_t i = 0; i < stories_.size(); ++i) {
      Story& story = stories_[i];
      std::string text = story.text;
      mmfiles::rename_story_links(text, [&renamed](const std::string& rname) {
        const auto found = renamed.find(rname);
        return found == renamed.end() ? nullptr : &found->second;
      });
      if (text == stored[i]) continue;
      const std::string& name = names_[story.file->rname];
      if (!story.found) {
        if (write_story(name, text)) return 1;
        stored[i] = std::move(text);
        continue;
      }
      // The references move from the found file to the new one.
      const std::string found = name;
      const size_t before = live_names_.size();
      if (restore_story(story.file->rname, text)) return 1;
      if (add_ref(found, -story.file->ref) || add_ref(names_[story.file->rname], story.file->ref - 1)) return 1;
      story.found = live_names_.size() == before;
      stored[i] = std::move(text);
      moved = true;
    }
    if (!moved) break;
  }
  // A story found stored already brought the references of its links with
  // the other's counts, though the stored file's links count once.
  for (const Story& story : stories_) {
    if (!story.found) continue;
    StrList links(4096);
    if (mmfiles::collect_story_links(other_, links, wide(story.file->rname).c_str())) continue;
    for (const char* link = links.first(); link; link = links.next()) {
      const auto target = names_.find(link);
      if (target != names_.end() && add_ref(target->second, -1)) return 1;
    }
  }
  return 0;
}

// Every reference to a file stored under another name follows it.
int Merge::rename_references() {
  std::unordered_map<std::string, std::string> renamed;
  for (const auto& [from, to] : names_) {
    if (from != to) renamed.emplace(from, to);
  }
  if (renamed.empty()) return 0;
  const auto follow = [&](XmlCursorHandle c, const std::string& path) {
    const char* text = nullptr;
    KeepLastError keep;
    if (doc_.get_text_ptr(c, path.c_str(), &text) || !text) return 0;
    const auto found = renamed.find(text);
    if (found == renamed.end()) return 0;
    keep.dismiss();
    return doc_.set_text(c, path.c_str(), found->second.c_str());
  };
  const auto each_entry = [&](XmlCursorHandle c, const std::string& list) {
    {
      KeepLastError keep;
      if (doc_.select(c, list.c_str())) return 0;
    }
    do {
      if (follow(c, list + "/rname")) return 1;
    } while (doc_.next(c, list.c_str()) == 0);
    return 0;
  };
  Shift walk(doc_, 0);
  return walk.records("Family/persons", "persons/person", [&](XmlCursorHandle c) {
    return follow(c, "persons/person/defpic/rname") || each_entry(c, "persons/person/files/file");
  }) || walk.records("Family/events", "events/event", [&](XmlCursorHandle c) {
    return each_entry(c, "events/event/docs/doc") || each_entry(c, "events/event/sources/source");
  }) || walk.records("Family/cities", "cities/city", [&](XmlCursorHandle c) {
    return each_entry(c, "cities/city/memo/item");
  });
}

// Appends a copy of every record of a section of the other document.
int Merge::append_records(const char* section, const char* record, int* count, int from, int to) {
  Section theirs(doc_, section);
  if (!theirs.ok()) return 0;
  {
    KeepLastError keep;
    if (doc_.select(theirs.handle(), record)) return 0;
  }
  if (ensure_section(live_, section)) return 1;
  Section ours(live_, section);
  if (!ours.ok()) return 1;
  int total = 0;
  if (to > from && doc_.count(theirs.handle(), record, &total)) total = 0;
  int n = 0;
  do {
    if (live_.append(ours.handle(), record) || live_.copy(ours.handle(), record, doc_, theirs.handle(), record))
      return 1;
    ++n;
    if (total > 0 && (n & 1023) == 0) progress(from + static_cast<int>(static_cast<long long>(to - from) * n / total));
  } while (doc_.next(theirs.handle(), record) == 0);
  if (count) *count += n;
  return 0;
}

int Merge::append_all(const char* section, const char* record, int* count) {
  return append_records(section, record, count, 0, 0);
}

// --- Settlements -------------------------------------------------------------------

PlaceValue value_of(const XmlNode* name) {
  PlaceValue value;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    const std::string_view part = view(child(name, schema::kPlaceParts[i]));
    if (!part.empty()) value.set_part(i, wide(part).c_str());
  }
  return value;
}

// The settlement key of a name; "" for a name without a city.
std::string key_of(const XmlNode* name) {
  const PlaceValue value = value_of(name);
  return value.is_part_empty(PlaceValue::kCity) ? std::string() : city::settlement_key(value);
}

bool has_text(const XmlNode* node) { return !view(node).empty(); }

int Merge::settlements() {
  std::unordered_map<std::string, int> index;
  noderead::each(live_.find_node(0, "Family/cities"), "city", [&](const XmlNode* c) {
    const int id = noderead::attr_int_of(child(c, "id"));
    noderead::each(child(c, "names"), "name", [&](const XmlNode* name) {
      const std::string key = key_of(name);
      if (!key.empty()) index.emplace(key, id);
    });
  });
  Section theirs(doc_, "Family/cities");
  if (!theirs.ok()) return 0;
  const XmlCursorHandle t = theirs.handle();
  {
    KeepLastError keep;
    if (doc_.select(t, "cities/city")) return 0;
  }
  if (ensure_section(live_, "Family/cities")) return 1;
  Section ours(live_, "Family/cities");
  if (!ours.ok()) return 1;
  const XmlCursorHandle o = ours.handle();
  do {
    const XmlNode* record = doc_.find_node(t, "cities/city");
    std::vector<const XmlNode*> names;
    noderead::each(child(record, "names"), "name", [&](const XmlNode* n) { names.push_back(n); });
    const XmlNode* memo = child(record, "memo");
    const bool plain = names.size() == 1 && value_of(names[0]).is_part_empty(PlaceValue::kNote) &&
                       !has_text(child(record, "latitude")) && !has_text(child(record, "longitude")) &&
                       noderead::count(memo, "item") == 0;
    // The list of settlements is derived from the event places: a name
    // and nothing more comes back from the merged events by itself.
    if (plain) continue;
    int id = 0;
    for (const XmlNode* n : names) {
      const auto found = index.find(key_of(n));
      if (found != index.end()) {
        id = found->second;
        break;
      }
    }
    KeepLastError keep;
    if (id > 0 && live_.find_int(o, "cities/city", "id", id) == 0) {
      keep.dismiss();
      ++result_.settlements_joined;
      if (doc_.select(t, "cities/city/names/name") == 0) {
        do {
          const std::string key = key_of(doc_.find_node(t, "cities/city/names/name"));
          if (!key.empty() && index.count(key)) continue;
          if (live_.append(o, "cities/city/names/name") ||
              live_.copy(o, "cities/city/names/name", doc_, t, "cities/city/names/name"))
            return 1;
          if (!key.empty()) index.emplace(key, id);
        } while (doc_.next(t, "cities/city/names/name") == 0);
      }
      for (const char* coordinate : {"latitude", "longitude"}) {
        const std::string path = std::string("cities/city/") + coordinate;
        const XmlNode* mine = live_.find_node(o, path.c_str());
        const XmlNode* other = child(record, coordinate);
        if (!has_text(mine) && has_text(other) && live_.set_text(o, path.c_str(), std::string(view(other)).c_str()))
          return 1;
      }
      if (doc_.select(t, "cities/city/memo/item") == 0) {
        do {
          if (live_.append(o, "cities/city/memo/item") ||
              live_.copy(o, "cities/city/memo/item", doc_, t, "cities/city/memo/item"))
            return 1;
        } while (doc_.next(t, "cities/city/memo/item") == 0);
      }
      continue;
    }
    keep.dismiss();
    if (live_.append(o, "cities/city") || live_.copy(o, "cities/city", doc_, t, "cities/city")) return 1;
    ++result_.settlements_added;
    const int added = noderead::attr_int_of(child(record, "id"));
    for (const XmlNode* n : names) {
      const std::string key = key_of(n);
      if (!key.empty()) index.emplace(key, added);
    }
  } while (doc_.next(t, "cities/city") == 0);
  return 0;
}

// An author already present (by e-mail address, else by name) is not added
// again; one with neither is not added.
int Merge::authors() {
  std::unordered_set<std::string> emails, names;
  noderead::each(live_.find_node(0, "Family/authors"), "author", [&](const XmlNode* a) {
    emails.emplace(view(child(a, "email")));
    names.emplace(view(child(a, "name")));
  });
  Section theirs(doc_, "Family/authors");
  if (!theirs.ok()) return 0;
  {
    KeepLastError keep;
    if (doc_.select(theirs.handle(), "authors/author")) return 0;
  }
  if (ensure_section(live_, "Family/authors")) return 1;
  Section ours(live_, "Family/authors");
  if (!ours.ok()) return 1;
  do {
    const XmlNode* a = doc_.find_node(theirs.handle(), "authors/author");
    const std::string email(view(child(a, "email")));
    const std::string name(view(child(a, "name")));
    const bool known = !email.empty() ? !emails.insert(email).second : name.empty() || !names.insert(name).second;
    if (known) continue;
    if (!name.empty()) names.insert(name);
    if (live_.append(ours.handle(), "authors/author") ||
        live_.copy(ours.handle(), "authors/author", doc_, theirs.handle(), "authors/author"))
      return 1;
    ++result_.authors;
  } while (doc_.next(theirs.handle(), "authors/author") == 0);
  return 0;
}

int Merge::remove_placeholders() {
  int failed = 0;
  for (const std::u16string& path : placeholders_) {
    if (fileutil::remove(path.c_str())) failed = 1;
  }
  placeholders_.clear();
  return failed;
}

int Merge::run() {
  if (!db_.is_open() || !other_.is_open()) return err::fail(err::bad_data);
  // The list of the store's added files is this merge's alone: what an
  // earlier operation left in it is settled first.
  if (mmfiles::settle_additions(db_)) return fail_file(db_.mmfiles_dir);
  progress(0);
  if (shift_ids()) return 1;
  if (take_files()) {
    KeepLastError keep;
    static_cast<void>(remove_placeholders());  // the new files go with them
    return 1;
  }
  if (remove_placeholders()) return fail_file(db_.mmfiles_dir);
  if (rename_references()) return 1;
  progress(55);
  if (append_records("Family/persons", "persons/person", &result_.persons, 55, 72) ||
      append_records("Family/couples", "couples/couple", &result_.couples, 72, 76) ||
      append_records("Family/events", "events/event", &result_.events, 76, 90))
    return 1;
  progress(90);
  if (settlements()) return 1;
  progress(95);
  if (append_all("Family/queries", "queries/query", &result_.queries) ||
      append_all("Family/todos", "todos/todo", &result_.todos) || authors())
    return 1;
  progress(100);
  return 0;
}

// refusal: the message of a put-back that could not be done.
int read_other(family::Database& other, const std::u16string& path, LoadResult* result, std::u16string* refusal) {
  if (result) *result = LoadResult{};
  other.clear();
  const char16_t* p = path.c_str();
  if (path.empty() || !fileutil::is_valid_path(p) || !fileutil::exists(p) || fileutil::is_directory(p))
    return refuse(other, result, LoadStatus::missing, path, err::not_exist);
  if (fileutil::is_special_file(p)) return refuse(other, result, LoadStatus::not_regular, path, err::bad_data);
  // An export into this pair that was interrupted has left the earlier file
  // with its store aside: read now, its records would name files that are
  // not there. Put back first, as an opening does, or not read at all.
  const std::u16string store = path + u"_mmfiles";
  if (err::Result settled = family::settle_pair(path); settled.failed()) {
    if (refusal) *refusal = std::move(settled.message);
    return refuse(other, result, LoadStatus::unfinished, path, settled.code);
  }
  XmlCursorHandle c = 0;
  if (other.doc.load_from_encrypted_file(&c, p, schema::kRoot) || !other.is_open())
    return refuse(other, result, LoadStatus::damaged, path, err::bad_data);
  char version[32] = {};
  {
    KeepLastError keep;
    if (other.doc.get_attr(0, "Family/version", version, sizeof version)) version[0] = 0;
  }
  if (strutil::compare_versions(schema::kVersion, version) < 0)
    return refuse(other, result, LoadStatus::newer_version, path, err::bad_data);
  // An older file is brought up to date by opening it, which rewrites its
  // store: that is the user's step, not the merge's.
  if (std::strcmp(version, schema::kVersion) != 0)
    return refuse(other, result, LoadStatus::older_version, path, err::bad_data);

  other.path = path;
  other.mmfiles_dir = store;
  other.next_inner_id = std::max(noderead::int_of(other.doc.find_node(0, "Family/next_inner_id")), 1);
  return 0;
}

}  // namespace

// --- The interface -----------------------------------------------------------------

err::Result load_other_database(family::Database& other, const std::u16string& path, LoadResult* result) {
  LoadResult local;
  LoadResult& r = result ? *result : local;
  std::u16string refusal;
  if (read_other(other, path, &r, &refusal) == 0) return {};
  return err::Result::last(refusal.empty() ? importform::message_text(load_message(r), r.path) : refusal);
}

int load_message(const LoadResult& result) {
  switch (result.status) {
    case LoadStatus::ok:
      return 0;
    case LoadStatus::missing:
      return txt::kFileNotExist;
    case LoadStatus::not_regular:
      return txt::kFileNotRegular;
    case LoadStatus::damaged:
      return txt::kFileInconsistent;
    case LoadStatus::newer_version:
      return txt::kFileFromHigherVersion;
    case LoadStatus::older_version:
      return txt::kMergeOlderVersion;
    case LoadStatus::unfinished:
      return txt::kPairNotPutBack;
  }
  return 0;
}

err::Result merge_database(family::Database& db, family::Database& other, const MergeOptions& options,
                           MergeResult* result) {
  MergeResult local;
  MergeResult& out = result ? *result : local;
  out = MergeResult{};
  Merge merge(db, other, options, out);
  if (merge.run() == 0) return {};
  const err::Result failed = err::Result::last(importform::message_text(txt::kMergeFileFailed, out.failed_path));
  KeepLastError keep;
  static_cast<void>(mmfiles::discard_additions(db));
  out.new_files.clear();
  return failed;
}

MergeSave save_merged(family::Database& db) {
  const char16_t* path = db.path.c_str();
  FileTime time_before = 0;
  uint64_t size_before = 0;
  bool had_file = false;
  {
    KeepLastError keep;
    had_file = fileutil::get_time(path, &time_before) == 0 && fileutil::get_size(path, &size_before) == 0;
  }
  family::save_database(db);
  bool written = family::wait_for_save() == 0;
  if (!written) {
    // A save that failed after its new file took the place of the old one
    // (the folder's flush, a writer killed after its rename) has written
    // the merge all the same.
    KeepLastError keep;
    FileTime time_after = 0;
    uint64_t size_after = 0;
    const bool has_file = fileutil::get_time(path, &time_after) == 0 && fileutil::get_size(path, &size_after) == 0;
    written = has_file && (!had_file || time_after != time_before || size_after != size_before);
    if (written) db.saved_edits = db.doc.edits();
  }
  if (written) {
    mmfiles::clear_additions(db);
    return MergeSave::saved;
  }
  KeepLastError keep;
  static_cast<void>(mmfiles::discard_additions(db));
  return MergeSave::not_saved;
}

}  // namespace dbexchange
