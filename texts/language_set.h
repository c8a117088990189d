// The language files as the language dialogs see them: whether a file is a
// language at all, the files that did not load, and making a new language.
#pragma once

#include <string>
#include <vector>

#include "texts/language_tables.h"

namespace langset {

enum class FileState {
  loadable,
  missing,
  unreadable,  // damaged, or in a container this program cannot open
  foreign,     // readable, but its root is not "rcstrings"
};

// Checks a language file by loading it.
FileState check_file(const std::u16string& path);

// The message that tells why a language file cannot be used: a text id
// whose "%s" takes the path; 0 for a loadable file.
int refusal_text(FileState state);

// The path of a user language's file; "" for a built-in index.
std::u16string language_path(int index);

// A language file of the language folders that is not in the language set
// because it does not load.
struct UnloadedFile {
  std::u16string path;
  std::u16string name;  // the file name
  FileState state;
};
std::vector<UnloadedFile> unloaded_files();

// The name of a new language's file: "Quorvane-" + tag + ".lng".
std::u16string new_file_name(const char* tag);
// Where a new language's file goes: the user's data folder.
std::u16string new_file_path(const char* tag);

// Creates the user's data folder when it is missing.
[[nodiscard]] int make_user_folder();

// Writes the file of a new language, named by its tag in the user's data
// folder, compressed and enciphered: its Windows id and its name as the
// language's name. 0 or 1 (g_last_error); an existing file is replaced whole
// or not at all.
[[nodiscard]] int write_new_language(const langtable::WindowsLanguage& language, const std::u16string& path);

// The ids of the languages of the set, built-in ones first.
std::vector<int> language_ids();

}  // namespace langset
