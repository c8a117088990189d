// Stored files the program writes over or releases, and how it knows them
// again.
//
// A story's new text, or the removal of a released file, reaches the store
// folder at once, the record in the database only with the next save of the
// database. When the program dies in between, the opening would ask whether
// another editor changed the file, or whether to forget a missing one. So
// before each such change the file's new size and checksum (or, for a
// release, the checksum of the file that goes) are noted in a small list in
// the store folder, one line per stored file (its last change): a stored
// file that differs from its record but is exactly what the list names was
// written here, and a missing one the list names with its record's checksum
// was released here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/family.h"
#include "model/mmfiles.h"
#include "model/mmfiles_internal.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace mmfiles {

namespace {

// A list longer than this is read only so far: it holds one line per file.
constexpr uint64_t kMaxListBytes = 4u << 20;

struct Written {
  char kind = 'w';  // 'w' written over, 'r' released
  uint64_t size = 0;
  std::string checksum;
  std::string rname;  // UTF-8, "\" separators
};

std::u16string list_path(const family::Database& db) {
  if (db.mmfiles_dir.empty()) return {};
  return fileutil::join_path(db.mmfiles_dir.c_str(), kWrittenList);
}

// The lines "<w|r> <size> <checksum> <store name>" of the list; a line that
// does not read so is left out (the list is read like any other file).
std::vector<Written> read_list(const std::u16string& path) {
  std::vector<Written> out;
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  KeepLastError keep;
  if (path.empty() || !fileutil::exists(path.c_str()) || fileutil::read_all(path.c_str(), data, &size, kMaxListBytes))
    return out;
  const std::string_view text(data.get(), static_cast<size_t>(size));
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; start = end + 1, end = text.find('\n', start)) {
    std::string_view line = text.substr(start, end - start);
    if (line.size() < 3 || (line[0] != 'w' && line[0] != 'r') || line[1] != ' ') continue;
    const char kind = line[0];
    line.remove_prefix(2);
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos || a == 0 || b == a + 1 || b + 1 >= line.size()) continue;
    Written w;
    w.kind = kind;
    bool digits = a <= 19;
    for (size_t i = 0; i < a && digits; ++i) {
      digits = line[i] >= '0' && line[i] <= '9';
      w.size = w.size * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    if (!digits || b - a - 1 >= kChecksumBuffer) continue;
    w.checksum = std::string(line.substr(a + 1, b - a - 1));
    w.rname = std::string(line.substr(b + 1));
    out.push_back(std::move(w));
  }
  return out;
}

// Notes a change about to be made to a stored file. Its line follows the
// file's last earlier one when both are writes (a crash before the rename
// leaves the text of the one before), and replaces the others. A list that
// cannot be written only costs a question after a crash.
void note(const family::Database& db, const Written& change) {
  // Only the open database's file lags behind its records; a database being
  // built (an import) or read (a merge's other one) is written whole or not at all.
  if (!family::is_current(db)) return;
  const std::u16string path = list_path(db);
  if (path.empty()) return;
  std::string text;
  const auto line = [&](const Written& w) {
    text += std::string(1, w.kind) + ' ' + std::to_string(w.size) + ' ' + w.checksum + ' ' + w.rname + '\n';
  };
  std::optional<Written> before;
  for (Written& w : read_list(path)) {
    if (w.rname != change.rname) {
      line(w);
    } else if (w.kind == 'w' && change.kind == 'w') {
      before = std::move(w);
    }
  }
  if (before) line(*before);
  line(change);
  KeepLastError keep;
  if (fileutil::write_all(path.c_str(), text.data(), text.size()))
    trace::error("mmfiles", "the list of the store's changes was not written (%d)", g_last_error);
}

// The list's lines of a stored file.
std::vector<Written> noted(const family::Database& db, const std::u16string& rname) {
  const std::string name = strutil::wide_to_utf8(backslashes(rname));
  std::vector<Written> out;
  for (Written& w : read_list(list_path(db))) {
    if (w.rname == name) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

int write_story(family::Database& db, const std::u16string& rname, const std::u16string& path,
                const std::string& bytes) {
  char checksum[kChecksumBuffer];
  if (checksum_of(bytes, checksum)) return 1;
  const std::string name = strutil::wide_to_utf8(backslashes(rname));
  note(db, {'w', bytes.size(), checksum, name});
  bool replaced = false;
  if (fileutil::write_all(path.c_str(), bytes.data(), bytes.size(), &replaced)) {
    // Renamed into place, only its folder not flushed: the file holds the
    // new text, and its record must say so.
    if (!replaced) return err::fail(err::create);
    trace::error("mmfiles", "the folder of a rewritten story was not flushed (%d)", g_last_error);
  }
  set_attributes_or_trace(path, fileutil::kAttrReadOnly);
  RecordCursor records(db);
  if (records.find(name)) return 1;
  return write_file_fields(db.doc, records.cursor(), checksum, path);
}

void note_released(const family::Database& db, const std::string& rname, const std::string& checksum) {
  if (!checksum.empty()) note(db, {'r', 0, checksum, rname});
}

bool written_by_program(const family::Database& db, const std::u16string& rname, const std::u16string& path,
                        uint64_t size) {
  char checksum[kChecksumBuffer] = {};
  bool read = false;
  for (const Written& w : noted(db, rname)) {
    if (w.kind != 'w' || w.size != size) continue;
    if (!read) {
      KeepLastError keep;
      if (file_checksum(path.c_str(), checksum)) return false;
      read = true;
    }
    if (w.checksum == checksum) return true;
  }
  return false;
}

bool released_by_program(const family::Database& db, const std::u16string& rname, std::string_view checksum) {
  for (const Written& w : noted(db, rname)) {
    if (w.kind == 'r' && !checksum.empty() && w.checksum == checksum) return true;
  }
  return false;
}

}  // namespace mmfiles
