// Closing a database: the last save, which must reach the disk, and the
// rotation of the backups; and the deletion of folder trees.

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/changes.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/family_internal.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace family {

namespace {

constexpr int kErrorWritingFile = txt::kErrorWritingFile;

bool file_written(const std::u16string& path) {
  uint64_t size = 0;
  return !fileutil::is_directory(path.c_str()) && fileutil::get_size(path.c_str(), &size) == 0 && size > 0;
}

// The backups are kept after the database is closed: a step that fails
// cannot be reported to anyone, so it goes to the trace log, and the steps
// after it keep every state they can.
void trace_file_failure(int result, const char* what, const std::u16string& path) {
  if (result)
    trace::error("family::close", "%s %s failed (%d)", what, strutil::wide_to_utf8(path).c_str(), g_last_error);
}

// Whether both files can be read and hold the same bytes. Files of
// different sizes differ without being read; others are compared block by
// block, up to the first difference. A file that cannot be read proves
// nothing: false, and the backup is made.
bool same_content(const std::u16string& a, const std::u16string& b) {
  KeepLastError keep;
  uint64_t size_a = 0, size_b = 0;
  if (!fileutil::exists(b.c_str()) || fileutil::get_size(a.c_str(), &size_a) ||
      fileutil::get_size(b.c_str(), &size_b) || size_a != size_b) {
    return false;
  }
  fileutil::Handle in_a = fileutil::kInvalidHandle, in_b = fileutil::kInvalidHandle;
  if (fileutil::open_read(&in_a, a.c_str(), fileutil::kOpenReadOnly)) return false;
  if (fileutil::open_read(&in_b, b.c_str(), fileutil::kOpenReadOnly)) {
    fileutil::close_read(&in_a);
    return false;
  }
  constexpr size_t kBlock = 4u << 20;
  std::vector<char> block_a(std::min<uint64_t>(size_a, kBlock)), block_b(block_a.size());
  bool same = true;
  for (uint64_t left = size_a; same && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
    same = fileutil::read(in_a, block_a.data(), n) == 0 && fileutil::read(in_b, block_b.data(), n) == 0 &&
           std::memcmp(block_a.data(), block_b.data(), n) == 0;
    left -= n;
  }
  fileutil::close_read(&in_a);
  fileutil::close_read(&in_b);
  return same;
}

// Moves generations 0..2 one up and copies the database to generation 0.
void rotate_backups(const std::u16string& database) {
  std::u16string names[kBackupGenerations];
  for (int g = 0; g < kBackupGenerations; ++g) {
    names[g] = backup_path(database.c_str(), g);
    if (names[g].empty()) return;
  }
  KeepLastError keep;
  const std::u16string& oldest = names[kBackupGenerations - 1];
  if (fileutil::exists(oldest.c_str())) trace_file_failure(fileutil::remove(oldest.c_str()), "removing", oldest);
  for (int g = kBackupGenerations - 2; g >= 0; --g) {
    // A missing generation has nothing to move up.
    if (!fileutil::exists(names[g].c_str())) continue;
    trace_file_failure(fileutil::rename(names[g].c_str(), names[g + 1].c_str()), "moving up", names[g]);
  }
  // When generation 0 could not move up, it stays: copying over it would
  // lose an older state, while the database itself holds the newer one.
  if (fileutil::exists(names[0].c_str())) return;
  trace_file_failure(fileutil::copy(database.c_str(), names[0].c_str()), "copying", database);
}

}  // namespace

// --- Closing -------------------------------------------------------------------------

void close_database(Database& db) {
  if (!db.is_open()) {
    wait_for_save();
    return;
  }
  announce(db, ChangeKind::Closing);
  db.release_mmfiles_cursor();
  db.graph.clear();

  const std::u16string database = db.path;
  // A save that failed keeps the previous file whole, so its size proves
  // nothing: the save's own result is asked as well.
  bool written = false;
  {
    // The saves still being written end first. When the file then holds
    // the document as it is, there is nothing to save.
    KeepLastError keep;
    written = wait_for_save() == 0 && db.saved_as_is() && file_written(database);
  }
  while (!written) {
    start_final_save(db);
    written = wait_for_save() == 0 && file_written(database);
    if (written) break;
    const model::Answer answer = model::host().message(
        uitext::format_text(kErrorWritingFile, database.c_str(), nullptr), model::Buttons::AbortRetryIgnore);
    if (answer == model::Answer::Retry) continue;
    // Nothing is removed: a save never leaves an empty file (it replaces the
    // file whole or not at all), so what is there now was not written here,
    // and may not even be a file (a link to a device or a system file reads
    // as empty). The backups are not rotated after a failed save.
    break;
  }

  g_save_snapshot.reset();
  db.doc.clear();
  // The document's blocks, many of them made by the open's worker threads,
  // went back to the C library's arenas, which would otherwise keep them.
  malloc_trim(0);
  announce(db, ChangeKind::Closed);

  // Backups hold what was written: after a failed last save the file on
  // disk is an older state, and rotating would push good backups out.
  if (!written || !fileutil::exists(database.c_str())) return;
  const std::u16string generation0 = backup_path(database.c_str(), 0);
  if (generation0.empty()) return;
  // The newest backup holding the same bytes is not made again.
  if (same_content(database, generation0)) return;
  rotate_backups(database);
}

// --- Backups ---------------------------------------------------------------------------

namespace {

std::u16string backup_in(const std::u16string& store, const char16_t* database, int generation) {
  // The file name: after the last "\", "/" or ":".
  const std::u16string_view d(database ? database : u"");
  const size_t cut = d.find_last_of(u"\\/:");
  std::u16string name(cut == std::u16string_view::npos ? d : d.substr(cut + 1));
  name += u".~~";
  for (char ch : std::to_string(generation)) name += static_cast<char16_t>(ch);
  if (store.empty() || d.empty() || store.size() > fileutil::kMaxPath) {
    err::fail(store.size() > fileutil::kMaxPath ? err::buffer_length : err::bad_parameter);
    return std::u16string();
  }
  return fileutil::join_path(store.c_str(), name.c_str());
}

}  // namespace

std::u16string backup_path(const char16_t* database_path, int generation) {
  const std::u16string store = database_path ? std::u16string(database_path) + u"_mmfiles" : std::u16string();
  return backup_in(store, database_path, generation);
}

std::u16string backup_path(const Database& db, int generation) {
  return backup_in(db.mmfiles_dir, db.path.c_str(), generation);
}

char16_t* backup_path(const char16_t* database_path, char16_t* out, size_t size, int generation) {
  if (!out || size == 0) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  out[0] = 0;
  const std::u16string path = backup_path(database_path, generation);
  if (path.empty()) return nullptr;
  if (path.size() + 1 > size) {
    err::fail(err::buffer_length);
    return nullptr;
  }
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return out;
}

// --- Folders -----------------------------------------------------------------------------

int delete_folder(const char16_t* path) {
  if (!path || !*path || !fileutil::is_directory(path)) return err::fail(err::bad_data);
  return delete_tree(path);
}

int delete_tree(const char16_t* path) { return fileutil::remove_tree(path); }

}  // namespace family
