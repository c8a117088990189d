// Records of the multimedia store: importing, counting and releasing
// references, and the files written from texts.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/changes.h"
#include "model/doc_optional.h"
#include "model/family.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "model/mmfiles_internal.h"
#include "store/casefold.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/sha1.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace mmfiles {

// --- The cursor on the records ---------------------------------------------------

RecordCursor::RecordCursor(family::Database& db) : doc_(db.doc) {
  if (db.mmfiles_cursor != xml::kNoCursor && db.doc.is_cursor_open(db.mmfiles_cursor)) {
    cursor_ = db.mmfiles_cursor;
    return;
  }
  open_own();
}

RecordCursor::RecordCursor(xml& doc) : doc_(doc) { open_own(); }

void RecordCursor::open_own() {
  xml& doc = doc_;
  const xml::Cursor* root = doc.cursor_state(0);
  if (!root || !root->root) return;
  if (!doc.exists(0, "Family/mmfiles") && doc.append(0, "Family/mmfiles")) return;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, "Family/mmfiles")) return;
  cursor_ = c;
  owned_ = true;
}

RecordCursor::~RecordCursor() {
  if (owned_) doc_.release_cursor(cursor_);
}

int RecordCursor::find(const std::string& rname) {
  if (!ok() || rname.empty()) return err::fail(err::not_exist);
  if (doc_.find(cursor_, "mmfiles/file", "rname", rname.c_str())) return err::fail(err::not_exist);
  return 0;
}

namespace {

std::string utf8(std::u16string_view s) { return strutil::wide_to_utf8(s); }

const char* text_of(xml& doc, XmlCursorHandle c, const char* path) {
  const char* text = nullptr;
  if (doc.get_text_ptr(c, path, &text) || !text) return "";
  return text;
}

int put_name(const std::u16string& name, char16_t* out, size_t size) {
  if (!out || size == 0) return err::fail(err::bad_parameter);
  if (name.size() + 1 > size) {
    out[0] = 0;
    return err::fail(err::buffer_length);
  }
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return 0;
}

// Appends a record with the id and ref 1; the cursor stays on it. A record
// that cannot be written whole is taken out again.
int append_record(xml& doc, XmlCursorHandle c, int id, const std::u16string& rname, const char* checksum,
                  const std::u16string& file) {
  if (doc.append(c, "mmfiles/file")) return 1;
  if (doc.set_attr_int(c, "mmfiles/file/id", id) || doc.set_text(c, "mmfiles/file/rname", utf8(rname).c_str()) ||
      write_file_fields(doc, c, checksum, file) || doc.set_int(c, "mmfiles/file/ref", 1)) {
    KeepLastError keep;
    if (doc.remove(c, "mmfiles/file")) trace::error("mmfiles", "a half-written store record stayed");
    return 1;
  }
  return 0;
}

int count_reference(xml& doc, XmlCursorHandle c) {
  const int ref = model::int_or_zero(doc, c, "mmfiles/file/ref");
  return doc.set_int(c, "mmfiles/file/ref", ref < 0 ? 1 : ref + 1);
}

// A file written into the store for a record that could not be made: it
// goes again, so that no file without a record takes up its name.
void discard_unrecorded(const std::u16string& path) {
  KeepLastError keep;
  set_attributes_or_trace(path, 0);
  if (fileutil::remove(path.c_str())) trace::error("mmfiles", "%s stayed without a record", utf8(path).c_str());
}

// Where a saved web page's companion folder goes beside its stored copy:
// "page_files" of "page.htm" stored as ".../page_1.htm" gives ".../page_1_files".
std::u16string companion_target(const std::u16string& source, const std::u16string& companion,
                                 const std::u16string& stored) {
  const NameParts page = split_name(source);
  const std::u16string_view folder_name(fileutil::name_part(companion.c_str()));
  std::u16string_view suffix = folder_name;
  if (folder_name.size() >= page.stem.size()) suffix = folder_name.substr(page.stem.size());
  const NameParts target = split_name(stored);
  return std::u16string(target.folder) + std::u16string(target.stem) + std::u16string(suffix);
}

// The trash takes the file; when it refuses, the file is deleted.
void discard_entry(const std::u16string& path, bool folder) {
  if (model::host().move_to_trash(path)) return;
  KeepLastError keep;
  const int failed = folder ? family::delete_folder(path.c_str()) : fileutil::remove(path.c_str());
  if (failed) trace::error("mmfiles", "%s could not be deleted", utf8(path).c_str());
}

}  // namespace

// The record under the cursor gets the stored file's checksum, time and size.
// 1 when the file cannot be looked at or the record not written: a record
// with a wrong size would later be reported as a changed file.
int write_file_fields(xml& doc, XmlCursorHandle c, const char* checksum, const std::u16string& path) {
  FileTime time = 0;
  uint64_t size = 0;
  return fileutil::get_time(path.c_str(), &time) || fileutil::get_size(path.c_str(), &size) ||
         doc.set_text(c, "mmfiles/file/chksum", checksum) || doc.set_time(c, "mmfiles/file/datetime", &time) ||
         doc.set_text(c, "mmfiles/file/size", std::to_string(size).c_str());
}

// The checksum of bytes in memory.
int checksum_of(const std::string& bytes, char* out) {
  Sha1Context ctx;
  sha1::init(ctx);
  sha1::update(ctx, bytes.data(), bytes.size());
  std::uint8_t digest[sha1::digest_size];
  sha1::final(ctx, digest);
  return sha1::checksum(digest, out, kChecksumBuffer);
}

void set_attributes_or_trace(const std::u16string& path, uint32_t attributes) {
  KeepLastError keep;
  if (fileutil::set_attributes(path.c_str(), attributes)) {
    trace::error("mmfiles", "the attributes of %s could not be set", utf8(path).c_str());
  }
}

// --- Importing -------------------------------------------------------------------------

namespace {

// The id counter kept in a Family document that no database object holds:
// its next_inner_id element, moved on. 0 when the counter cannot be moved on
// (the id would be handed out twice).
int next_id_of_document(xml& doc) {
  int next = 0;
  {
    KeepLastError keep;
    if (doc.get_int(0, "Family/next_inner_id", &next) || next < 1) next = 1;
  }
  return doc.set_int(0, "Family/next_inner_id", next + 1) ? 0 : next;
}

int import_into(const char16_t* source, char16_t* out, size_t out_size, xml& doc, const char16_t* folder,
                const std::function<int()>& next_id) {
  if (!source || !*source || !folder || !*folder || !out || out_size == 0) return err::fail(err::bad_parameter);
  out[0] = 0;
  const std::u16string s = backslashes(source);
  char checksum[kChecksumBuffer];
  // A file that cannot be read is not stored at all: a record with the
  // checksum of empty content would later match every empty file.
  if (file_checksum(s.c_str(), checksum)) return err::fail(err::open);

  RecordCursor records(doc);
  if (!records.ok()) return err::fail(err::not_exist);
  const XmlCursorHandle c = records.cursor();

  // A file inside the store whose record has its checksum: the stored file itself.
  const std::u16string store = backslashes(folder) + u'\\';
  if (s.size() > store.size() && strutil::starts_with_fold_w(s, store)) {
    const std::u16string rest = s.substr(store.size());
    if (doc.select(c, "mmfiles/file") == 0) {
      do {
        if (strutil::equals_fold_w(strutil::utf8_to_wide(text_of(doc, c, "mmfiles/file/rname")), rest) &&
            std::strcmp(text_of(doc, c, "mmfiles/file/chksum"), checksum) == 0) {
          const std::u16string rname = strutil::utf8_to_wide(text_of(doc, c, "mmfiles/file/rname"));
          if (put_name(rname, out, out_size)) return 1;
          return count_reference(doc, c);
        }
      } while (doc.next(c, "mmfiles/file") == 0);
    }
  }

  // A stored file with the same content and a name made from the same name.
  const std::u16string plain = store_name(s.c_str(), false, folder);
  if (plain.empty()) return 1;
  const NameParts wanted = split_name(plain);
  const std::u16string wanted_head = std::u16string(wanted.folder) + std::u16string(wanted.stem);
  if (doc.select(c, "mmfiles/file") == 0) {
    do {
      if (std::strcmp(text_of(doc, c, "mmfiles/file/chksum"), checksum) != 0) continue;
      const std::u16string rname = strutil::utf8_to_wide(text_of(doc, c, "mmfiles/file/rname"));
      const NameParts have = split_name(rname);
      const std::u16string have_head = std::u16string(have.folder) + std::u16string(have.stem);
      if (strutil::starts_with_fold_w(have_head, wanted_head) &&
          strutil::equals_fold_w(have.extension, wanted.extension)) {
        if (put_name(rname, out, out_size)) return 1;
        return count_reference(doc, c);
      }
    } while (doc.next(c, "mmfiles/file") == 0);
  }

  // A new copy under a name that no file of the target store has yet.
  const std::u16string rname = store_name(s.c_str(), true, folder);
  if (rname.empty()) return 1;
  const std::u16string target = file_path(folder, rname.c_str());
  if (target.empty()) return 1;
  if (rname.size() + 1 > out_size) return err::fail(err::buffer_length);
  if (fileutil::exists(target.c_str()) || fileutil::copy(s.c_str(), target.c_str())) return err::fail(err::create);
  std::u16string companion = s;
  if (fileutil::find_companion_folder(companion) == 0 && !companion.empty()) {
    // The page is stored even when its folder cannot be copied whole.
    if (copy_folder(companion.c_str(), companion_target(s, companion, target).c_str()))
      trace::error("mmfiles", "the folder of a saved page was not copied whole");
  }
  set_attributes_or_trace(target, fileutil::kAttrReadOnly);
  const int id = next_id();
  if (id <= 0 || append_record(doc, c, id, rname, checksum, target)) {
    discard_unrecorded(target);
    return 1;
  }
  return put_name(rname, out, out_size);
}

}  // namespace

int import_file(family::Database& db, const char16_t* source, char16_t* out, size_t out_size) {
  const int result = import_into(source, out, out_size, db.doc, db.mmfiles_dir.c_str(), [&] { return db.new_id(); });
  if (result == 0) family::announce(db, family::ChangeKind::Files);
  return result;
}

int import_file(const char16_t* source, char16_t* out, size_t out_size, xml& doc, const char16_t* folder) {
  return import_into(source, out, out_size, doc, folder, [&] { return next_id_of_document(doc); });
}

// --- References ------------------------------------------------------------------------

int add_ref(family::Database& db, const char16_t* rname) {
  if (!rname || !*rname) return err::fail(err::bad_parameter);
  RecordCursor records(db);
  if (records.find(utf8(backslashes(rname)))) return 1;
  return count_reference(db.doc, records.cursor());
}

int release(family::Database& db, const char16_t* rname) {
  if (!rname || !*rname) return err::fail(err::bad_parameter);
  RecordCursor records(db);
  const XmlCursorHandle c = records.cursor();
  // Stories release the files they link to; a work list instead of recursion,
  // because a chain of stories may be long. A removed record is not found
  // again, so links that form a circle end.
  std::vector<std::string> pending{utf8(backslashes(rname))};
  bool first = true;
  // What was released before a failure stays released, and is announced.
  const auto fail = [&] {
    if (!first) family::announce(db, family::ChangeKind::Files);
    return 1;
  };
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (records.find(name)) {
      if (first) return 1;
      continue;  // a link to a file that is not stored
    }
    const int ref = model::int_or_zero(db.doc, c, "mmfiles/file/ref");
    if (ref >= 2) {
      if (db.doc.set_int(c, "mmfiles/file/ref", ref - 1)) return fail();
      first = false;
      continue;
    }
    const std::string checksum = text_of(db.doc, c, "mmfiles/file/chksum");
    if (db.doc.remove(c, "mmfiles/file")) return fail();
    first = false;
    note_released(db, name, checksum);

    const std::u16string wide = strutil::utf8_to_wide(name);
    if (is_story_file(name.c_str())) {
      StrList links(4096);
      if (collect_story_links(db, links, wide.c_str()) == 0) {
        std::vector<std::string> found;
        for (const char* link = links.first(); link; link = links.next()) found.emplace_back(link);
        pending.insert(pending.end(), found.rbegin(), found.rend());
      }
    }
    const std::u16string path = file_path(db.mmfiles_dir.c_str(), wide.c_str());
    if (path.empty()) continue;  // a name that would leave the store: its record goes, no file
    if (fileutil::exists(path.c_str())) set_attributes_or_trace(path, 0);
    std::u16string companion = path;
    const bool has_companion = fileutil::find_companion_folder(companion) == 0 && !companion.empty();
    if (fileutil::exists(path.c_str())) discard_entry(path, false);
    // The companion folder of a saved web page goes with the page.
    if (has_companion) discard_entry(companion, true);
  }
  family::announce(db, family::ChangeKind::Files);
  return 0;
}

// --- Files written from texts -----------------------------------------------------------

int store_text(family::Database& db, const char16_t* file_name, char16_t* out, size_t out_size, const char16_t* text) {
  if (!file_name || !*file_name || !out || out_size == 0) return err::fail(err::bad_parameter);
  out[0] = 0;
  if (db.mmfiles_dir.empty() || !db.is_open()) return err::fail(err::not_exist);
  const std::string bytes = strutil::wide_to_utf8(text ? text : u"");
  char checksum[kChecksumBuffer];
  if (checksum_of(bytes, checksum)) return 1;
  const std::u16string rname = store_name(file_name, true, db.mmfiles_dir.c_str());
  if (rname.empty()) return 1;
  if (rname.size() + 1 > out_size) return err::fail(err::buffer_length);
  const std::u16string path = file_path(db.mmfiles_dir.c_str(), rname.c_str());
  if (path.empty()) return 1;
  if (fileutil::exists(path.c_str()) || fileutil::write_all(path.c_str(), bytes.data(), bytes.size()))
    return err::fail(err::create);
  set_attributes_or_trace(path, fileutil::kAttrReadOnly);
  RecordCursor records(db);
  if (!records.ok() || append_record(db.doc, records.cursor(), db.new_id(), rname, checksum, path)) {
    discard_unrecorded(path);
    return err::fail(err::not_exist);
  }
  family::announce(db, family::ChangeKind::Files);
  return put_name(rname, out, out_size);
}

int rewrite_story(family::Database& db, const char16_t* rname, const char16_t* text) {
  if (!rname || !*rname) return err::fail(err::bad_parameter);
  const std::u16string name = backslashes(rname);
  {
    RecordCursor records(db);
    if (records.find(utf8(name))) return 1;
  }
  const std::u16string path = file_path(db.mmfiles_dir.c_str(), name.c_str());
  if (path.empty()) return 1;
  const int failed = write_story(db, name, path, strutil::wide_to_utf8(text ? text : u""));
  family::announce(db, family::ChangeKind::Files);
  return failed;
}

}  // namespace mmfiles
