// Every call of the import into the family data model goes through here,
// so that the import reaches the model only with its own document and store
// folder, never the open database's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace family {
class Database;
}

namespace gedcom::bridge {

// A date text of the program's syntax from numbers (0 or less left out).
std::string build_date(int qualifier, bool julian, int year, int month, int day, int year2, int month2, int day2);
// The display text of a date value, else the first line of its note.
std::string format_date(std::string_view date, std::string_view note);
// The display text of a place (seven parts) for a kind of place.
std::string format_place(const std::string (&parts)[7], int context);

int event_tag_text_id(std::string_view tag);
std::string_view event_tag_for_text_id(int text_id);
// The tag whose label in the interface language is the text; "" when none.
std::string_view event_tag_from_label(std::string_view label);
bool is_gedcom_tag(std::string_view tag);
bool is_importable_tag(std::string_view tag);

// A file name made from a text, with the extension.
std::u16string safe_file_name(std::string_view text, const char16_t* extension);

// Puts a file into the store of the new database (its document holds
// Family/mmfiles, its mmfiles_dir is the import's store folder): copied under
// a new store name, or counted again when its content is stored already. 0
// with the store name (UTF-8, "\" separators), or 1 with g_last_error.
int store_file(const std::u16string& source, family::Database& media, std::string* rname);

struct StoredFile {
  std::string rname;
  std::string chksum;
  std::string datetime;
  std::string size;
};
// The records of the new database's store, in order.
std::vector<StoredFile> stored_files(family::Database& media);
// Gives up a stored file that nothing refers to: its record and its file go.
void drop_stored_file(family::Database& media, std::string_view rname);

}  // namespace gedcom::bridge
