// uitext: the table of texts, the languages and the current language.
//
// Every text the program shows is addressed by a numeric id and given in the
// current language. Four languages are built in (indexes 0 English,
// 1 Hungarian, 2 German, 3 Russian); the user's own languages follow from
// index 4 in the order they were loaded or added. A user language lives in a
// language file (".lng", root "rcstrings"); an id it lacks shows English.
//
// Language files are read from the user's data folder and then from the
// installation's data folder (a file name found in both counts once, the
// user's copy first). Files are written only to the user's data folder.
//
// Texts are returned as owning strings. Operations that can fail return 0 on
// success and 1 with g_last_error set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "texts/text_ids.h"
#include "texts/text_table.h"

class xml;

namespace uitext {

constexpr int kMaxUserLanguages = 32;
constexpr int kMaxTables = 4;
constexpr int kDisplayNameId = txt::kLanguageName;  // a language's own name

// --- Set-up (before the first init) -------------------------------------------

// The installation's data folder and the user's data folder. Unset, they are
// datafolder::installation() and datafolder::user().
void set_language_folders(std::u16string installation, std::u16string user);
// The source of the user's default Windows language id; null restores the
// default, langid::user_default().
void set_user_language_source(std::function<int()> source);
// Forgets the tables, the languages and the settings above.
void shutdown();

// --- Start-up ---------------------------------------------------------------------

// The first call loads the user language files. Registers the table (up to
// four; it is sorted in place by id), takes the built-in display names from
// its record txt::kLanguageName, and selects the user's default language. Returns the
// current index.
int init(TextRecord* table, size_t count);

// --- Texts --------------------------------------------------------------------------

// The text of the id in the current language; English when a user language
// lacks it; "" when no table has it.
std::u16string get_text(int id);
// The text with its "%s" filled with first and second (null gives ""). When
// the current language's text has other placeholders than the English text,
// the English text is used.
std::u16string format_text(int id, const char16_t* first, const char16_t* second);
// format_text with one argument for a message box: the table's CR LF line
// breaks become plain LF.
std::u16string message_text(int id, const std::u16string& argument);
// The text cut at its first LF, then at its first TAB, without its first "&".
std::u16string get_plain_text(int id);

// --- Languages ------------------------------------------------------------------------

int count();  // 4 + the user languages
int current_index();
int current_code();
// Makes the index current and returns the previous index. Out of range:
// nothing changes. A user language whose file no longer loads leaves the
// current index as it was.
int select(int index);
// A value below 4 is an index, a larger one a Windows language id (unknown:
// English). Returns the previous language's id.
int select_by_code(int value);
// Out of range: those of English.
std::u16string display_name(int index);
int code(int index);
int index_of_code(int language_id);                // 0 when none
std::u16string file_name(int index);               // "" for a built-in index
int find_by_file_name(const char16_t* name);       // any case; -1 when none
// The folder of a user language's file; for any other index the folder where
// new language files are written (the user's data folder).
std::u16string program_folder(int index = -1);
int default_index();
// The language files of the language folders that the set does not hold
// (they did not load, or came past the limit), as full paths.
std::vector<std::u16string> files_not_loaded();

// --- Language files -------------------------------------------------------------------

// A built-in language becomes a new "rcstrings" document with every record of
// every table; a user language is loaded from its file.
int export_language(int index, xml& document);
// Writes a user language's document (cursor 0's tree) into the user's data
// folder, enciphered. The language then lives there, takes the name and code
// the document holds, and when current shows the saved texts at once.
int save_language(int index, xml& document);
// Registers a newly written language file; nothing at 32 user languages or
// when the file does not load.
int add_language_file(const char16_t* path);
// Deletes a user language and its file. The same language stays current;
// deleting the current language makes English current. 1 (with the language
// gone from the list) when the file could not be deleted.
int delete_language(int index);

}  // namespace uitext
