/*
 * Turns the file records of the database document into list rows, and supplies the paths,
 * clipboard texts and notes that go with them. Filling walks the records with one cursor and
 * writes five visible texts and two hidden ones for each. A row holds only the first line of a
 * note, so the note functions go back to the record by its id. Writing a note announces the change
 * and leaves the rows alone.
 */
#include "shell/files_table.h"

#include "model/changes.h"
#include "model/database.h"
#include "model/mmfiles.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace files {

// The order must match the texts fill writes, row[0] to row[4].
const grid::LargeGridColumn kColumns[kColumnCount] = {
    {kFileName, 1, 260, 25, 0}, {kSize, 1, 80, 25, 1}, {kModified, 1, 115, 25, 1},
    {kReferences, 1, 20, 25, 1}, {kNote, 1, 280, 25, 1},
};

namespace {

// The document's calls return 0 on success; a failed read gives null here and an empty string in
// wide_text.
const char* text_of(xml& doc, XmlCursorHandle c, const char* path) {
  const char* text = nullptr;
  return doc.get_text_ptr(c, path, &text) ? nullptr : text;
}

std::u16string wide_text(xml& doc, XmlCursorHandle c, const char* path) {
  const char* text = text_of(doc, c, path);
  return text ? strutil::utf8_to_wide(text) : std::u16string();
}

// The carriage return is included so that a line cut out of "\r\n" text loses it; 0xA0 is the
// no-break space.
bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xA0; }

std::string file_uri(const std::u16string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Each UTF-8 byte is encoded by itself: a space becomes "%20" and "é" becomes "%C3%A9". The byte
  // must be unsigned, or the shift could give a negative index into kHex.
  for (unsigned char b : strutil::wide_to_utf8(path)) {
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '/' || b == '-' || b == '_' || b == '.' || b == '~';
    if (plain) {
      uri += static_cast<char>(b);
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  return uri;
}

}  // namespace

std::u16string display_name(const std::u16string& rname) {
  const size_t slash = rname.find_last_of(u"\\/");
  return slash == std::u16string::npos ? rname : rname.substr(slash + 1);
}

// The case of the extension is kept, and a name without a dot gives an empty key.
std::u16string type_key(const std::u16string& rname) {
  if (mmfiles::is_story_file(rname.c_str())) return u"*story*";
  const std::u16string name = display_name(rname);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

std::u16string note_line(const std::u16string& note) {
  const size_t lf = note.find(u'\n');
  // Without a line feed, lf is npos and the whole note is taken.
  std::u16string line = note.substr(0, lf);
  size_t begin = 0, end = line.size();
  while (begin < end && is_blank(line[begin])) ++begin;
  while (end > begin && is_blank(line[end - 1])) --end;
  // " Hello \r\nmore" gives "Hello"; a line of blanks alone gives "".
  return line.substr(begin, end - begin);
}

void FilesTable::fill(family::Database& db) {
  clear();
  xml& doc = db.doc;
  XmlCursorHandle c = xml::kNoCursor;
  if (db.is_open() && !doc.open_cursor(&c, 0, "Family/mmfiles")) {
    if (!doc.select(c, "mmfiles/file")) {
      do {
        int id = 0;
        // A missing, unreadable or non-positive id is replaced, and the new one is written to the
        // document so that the note functions can find the record.
        if (doc.get_attr_int(c, "mmfiles/file/id", &id) || id <= 0) {
          id = db.new_id();
          // Without its id the row still shows; only its note cannot be edited.
          if (doc.set_attr_int(c, "mmfiles/file/id", id)) {
            trace::error("files", "cannot give a file record its id");
            id = 0;
          }
        }
        // The reference is used only until the next append.
        std::vector<std::u16string>& row = append(id);
        const std::u16string rname = wide_text(doc, c, "mmfiles/file/rname").substr(0, kMaxNoteChars);
        row[0] = display_name(rname);
        int size = 0;
        // An unreadable size leaves the cell empty instead of showing 0; the time and the
        // reference count do likewise.
        if (!doc.get_int(c, "mmfiles/file/size", &size)) row[1] = strutil::utf8_to_wide(std::to_string(size));
        FileTime time{};
        if (!doc.get_time(c, "mmfiles/file/datetime", &time) && datetime::is_set(time)) {
          datetime::to_local(&time);
          row[2] = strutil::utf8_to_wide(datetime::format(time, "yyyy-mm-dd hh:ii:ss"));
        }
        int refs = 0;
        if (!doc.get_int(c, "mmfiles/file/ref", &refs) && refs > 0)
          row[3] = strutil::utf8_to_wide(std::to_string(refs));
        row[4] = note_line(wide_text(doc, c, "mmfiles/file/note"));
        // The full store name is kept because display_name drops the folders, which are needed to
        // find the file again.
        row[kStoreName] = rname;
        row[kTypeKey] = type_key(rname);
      } while (!doc.next(c, "mmfiles/file"));
    }
    (void)doc.release_cursor(c);
  }
  filled();
}

std::u16string stored_path(const family::Database& db, const std::u16string& rname) {
  if (rname.empty() || db.mmfiles_dir.empty()) return {};
  const KeepLastError keep;
  return mmfiles::file_path(db.mmfiles_dir.c_str(), rname.c_str());
}

// The text/uri-list format ends each line with CR LF.
std::string uri_list(const std::u16string& path) { return file_uri(path) + "\r\n"; }

// The first line names the operation, the second the file, with no line end after it.
std::string gnome_copied_files(const std::u16string& path) { return "copy\n" + file_uri(path); }

std::u16string read_note(family::Database& db, int file_id) {
  const std::string path = xml::format_path("Family/mmfiles/file[id=%d]/note", file_id);
  const KeepLastError keep;
  return db.is_open() && file_id > 0 ? wide_text(db.doc, 0, path.c_str()) : std::u16string();
}

int write_note(family::Database& db, int file_id, const std::u16string& note) {
  const std::string record = xml::format_path("Family/mmfiles/file[id=%d]", file_id);
  // The record is looked up first, so a note for one deleted meanwhile fails with an error.
  if (!db.is_open() || file_id <= 0 || !db.doc.exists(0, record.c_str())) {
    g_last_error = err::bad_parameter;
    return 1;
  }
  if (db.doc.set_text_w(0, (record + "/note").c_str(), note.c_str())) return 1;
  // Announced only after a successful write, so views are not told of a change that did not
  // happen.
  family::announce(db, family::ChangeKind::Files);
  return 0;
}

}  // namespace files
