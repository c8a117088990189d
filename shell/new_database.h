// Creating an empty family database from a name and a folder: the rules of
// the New database dialog without the dialog.
#pragma once

#include <string>
#include <string_view>

#include "store/result.h"
#include "texts/text_ids.h"

namespace newdb {

constexpr size_t kMaxNameChars = 80;
constexpr size_t kMaxFolderChars = 1024;

// Text ids of the dialog's messages.
constexpr int kFolderMissing = txt::kDirectoryNotExist;    // Directory "%s" not exist.
constexpr int kCannotCreate = txt::kCantCreateFile;        // Can't create file "%s".
constexpr int kOverwrite = txt::kFileExistsOverwrite;      // The file ... already exist. Overwrite?
constexpr int kIsOpenDatabase = txt::kFileIsOpenDatabase;  // the file is the open database
constexpr int kPathTooLong = txt::kPathTooLong;            // the path is too long
constexpr int kFileNameShown = txt::kNewDatabaseFileName;  // File name: %s

// OK is offered while both the name and the folder (each within its limit)
// are not empty.
bool ok_enabled(std::u16string_view name, std::u16string_view folder);

// The file name the name makes: cleaned for file names (accents folded, other
// letters kept, blanks made "_"), with ".qvn"; "" for an empty name.
std::u16string file_name(std::u16string_view name);
// What the dialog shows of it as the user types: kFileNameShown with the
// file name, or "" while the name is empty.
std::u16string file_name_line(std::u16string_view name);

// The database file the name makes in the folder: file_name joined to the
// folder. "" when it would pass the longest
// path the program handles.
std::u16string target_path(std::u16string_view name, std::u16string_view folder);

enum class Check {
  Ready,          // create it
  FolderMissing,  // kFolderMissing, stay
  PathTooLong,    // kPathTooLong, stay
  IsOpen,         // kIsOpenDatabase, stay
  Exists,         // ask kOverwrite; create only on Yes
};
// What OK finds, with the target in path; open_database is the path of the
// open database ("" when none).
Check check(std::u16string_view name, std::u16string_view folder, std::u16string_view open_database,
            std::u16string* path);

// Writes the empty Family document (creation date, version, pretty-printed,
// through an atomic replacement), after putting back what an interrupted
// export into the file and its store left (family::settle_pair). Empty, or
// the code and the message to show: the put-back's, or kCannotCreate.
err::Result create_database(const std::u16string& path);

// The message of a check or a failed create, with its "%s" filled.
std::u16string message(int text_id, const std::u16string& argument);

}  // namespace newdb
