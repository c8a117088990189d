// The rows of the multimedia and text files list: one per record
// Family/mmfiles/file, the path of a stored file for opening it (never one
// outside the store folder), its clipboard forms, and the file's note.
#pragma once

#include <string>

#include "shell/grid_layout.h"
#include "shell/list_rows.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}

namespace files {

// Column ids (their header text ids).
constexpr int kFileName = txt::kFilesName;
constexpr int kSize = txt::kFilesSize;
constexpr int kModified = txt::kFilesLastModified;
constexpr int kReferences = txt::kFilesRefCount;
constexpr int kNote = txt::kFilesNote;

constexpr size_t kColumnCount = 5;
extern const grid::LargeGridColumn kColumns[kColumnCount];

// Hidden texts of a row: the store-relative name and the file type's key.
constexpr int kStoreName = kColumnCount;
constexpr int kTypeKey = kColumnCount + 1;

constexpr size_t kMaxNoteChars = 8192;

// The part of a store name after its last "\" (or "/").
std::u16string display_name(const std::u16string& rname);
// The extension of the name, or "*story*" for a story file.
std::u16string type_key(const std::u16string& rname);
// Up to the first line feed, blanks and line ends around it removed.
std::u16string note_line(const std::u16string& note);

class FilesTable : public rows::TextRows {
 public:
  FilesTable() : TextRows(kColumns, kColumnCount, {kSize, kReferences}, 2) {}
  // A record without an id gets one from the database's counter.
  void fill(family::Database& db);
};

// The on-disk path of a stored file; "" when the name is empty or would lead
// out of the store folder.
std::u16string stored_path(const family::Database& db, const std::u16string& rname);

// Clipboard and drag forms of a file: the text/uri-list line and the file
// managers' copy list.
std::string uri_list(const std::u16string& path);
std::string gnome_copied_files(const std::u16string& path);

// The whole note of a file record ("" when none).
std::u16string read_note(family::Database& db, int file_id);
// Writes the note and tells the views. 0, or 1 with g_last_error when the
// record is gone or the document refuses.
int write_note(family::Database& db, int file_id, const std::u16string& note);

}  // namespace files
