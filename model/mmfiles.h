// The multimedia store: pictures, documents, recordings and story files kept
// in the store folder beside the database (its mmfiles_dir), each with a record
// Family/mmfiles/file (@id, rname, chksum, datetime, size, ref, note).
//
// A store-relative name (rname) is three folder levels and the file name,
// separated by "\" inside documents ("e\eg\egl\Eglise_1900.jpg"); "\" becomes
// "/" only at the file system. Stored files are read-only (the write bits
// cleared). Importing a file that is already stored only counts a reference;
// releasing the last reference removes the record and moves the file to the
// trash. Story files are HTML files named "*.story.html" whose links to other
// stored files count as references too.
//
// Names and texts are UTF-16 at these interfaces, UTF-8 in the document.
// Unless said otherwise a function returns 0, or 1 with g_last_error set.
// Paths are never cut to fit: a name or path that does not fit gives 10103.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class StrList;
class xml;

namespace family {
class Database;
}

namespace mmfiles {

constexpr size_t kNameBuffer = 1025;    // characters of a store name with its terminator
constexpr size_t kChecksumBuffer = 29;  // 28 characters and the terminator

// --- Names -----------------------------------------------------------------

// The store name a file of this path gets: three folders from the first
// three letters or digits of its name (accents folded, lower case, Cyrillic
// letters mapped to Latin ones, padded with the digits of the name's length),
// then the name with double quotes turned into blanks, accents folded and
// blanks turned into "_". With unique, "_1", "_2", ... are added before the
// extension until no entry of that name (in any letter case) exists in the
// folder. A name ending in ".story.html" keeps that as its extension.
// "" with 10103 when it would pass 1024 characters; "" with 10102 for a null
// path.
std::u16string store_name(const char16_t* path, bool unique, const char16_t* folder);
// The same into out (kNameBuffer characters) or, for a null out, into
// short-lived memory; null with g_last_error on failure.
char16_t* store_name(char16_t* out, const char16_t* path, bool unique, const char16_t* folder);

// The on-disk path of a stored file: the folder joined with the name. ""
// for a name that could leave the folder (empty, absolute or with a ".."
// step), with 10102, or for a path over 1024 characters, with 10103.
std::u16string file_path(const char16_t* folder, const char16_t* rname);

// True when the name is longer than 10 characters and ends with ".story.html"
// in any case.
bool is_story_file(const char16_t* name);
bool is_story_file(const char* name);

// A file name made from a title, for new story and note files: at most
// min(size, 128) characters with the terminator; control characters dropped,
// \ / < > ` " : . * ? % made blanks, accents folded, blanks collapsed (none at
// the start) and finally made "_"; then "." and the extension (cleaned the
// same way, its dots kept; no "." added when it starts with one). The title
// is cut so that the extension fits. Returns out, or null for a null out or
// a size of 0.
char16_t* safe_file_name(char16_t* out, size_t size, const char16_t* title, const char16_t* extension);

// Copies the path with every "/" turned into "\"; in place for a null out.
// Returns the result, or null with 10103 when out (size characters with the
// terminator) is too small.
char16_t* to_backslashes(char16_t* path, char16_t* out, size_t size);

// Percent-encoding for links in HTML, in place: the text as UTF-8, every byte
// from 0x80 and each of  !#$%&'"()+,-;=@[]^_`{|}~  (the blank included) as
// "%" and two lower-case hexadecimal digits. 10103 when the result does not
// fit size characters (it is then cut after the last whole character).
[[nodiscard]] int url_encode(char16_t* text, size_t size);
// The reverse, in place: "%" and two hexadecimal digits (any case) become
// that byte (an invalid "%" and "%00" stay as written), every other character
// its UTF-8 bytes, and the bytes are read back as UTF-8.
void url_decode(char16_t* text);

// --- Checksums and folders -------------------------------------------------

// The checksum of a file's content: the Base64 text (28 characters) of its
// SHA-1 digest, into out (kChecksumBuffer bytes). A file that cannot be read
// gives 1 with its error, and out holds the checksum of empty content.
[[nodiscard]] int file_checksum(const char16_t* path, char* out);

// Copies a folder tree file by file (times kept; symbolic links are not
// followed, and skipped); the first failure stops it.
[[nodiscard]] int copy_folder(const char16_t* source, const char16_t* target);

// --- Records and files -------------------------------------------------------
// Each operation below that takes no document works on the given database
// (its Family/mmfiles records and its store folder).

// Puts a file into the store, or counts a new reference to its stored copy,
// and gives its store name (out of out_size characters). doc holds
// Family/mmfiles (the database's document, or a bare document during a
// merge or export); folder is that document's store folder.
//   - a file inside the store folder whose record has the same checksum, or
//     a stored file with the same checksum and a store name made from the
//     same name: the record's ref + 1;
//   - otherwise a copy under a new unique name (with a saved web page's
//     companion folder), made read-only, and a new record with ref 1.
// 10304 when the source cannot be read (nothing stored), 10305 when it
// cannot be copied (nothing recorded), 10103 when a name does not fit.
// New records take their ids from the database's counter; the form with a
// document and folder from the document's own Family/next_inner_id.
[[nodiscard]] int import_file(family::Database& db, const char16_t* source, char16_t* out, size_t out_size);
[[nodiscard]] int import_file(const char16_t* source, char16_t* out, size_t out_size, xml& doc, const char16_t* folder);

// One more reference to the stored file of that name ("/" or "\"
// separators); 10301 when no record has it.
[[nodiscard]] int add_ref(family::Database& db, const char16_t* rname);

// One reference less. At the last one the record is removed, the files a
// story links to are released in turn, and the file (with a saved web page's
// companion folder) is made writable and moved to the trash, or deleted
// when the trash refuses it. 10301 when no record has that name.
[[nodiscard]] int release(family::Database& db, const char16_t* rname);

// Stores a text as a new UTF-8 file under a unique store name made from
// file_name, records it with ref 1 and gives its store name (out of out_size
// characters). 10305 when it cannot be written, 10103 when a name does not fit.
[[nodiscard]] int store_text(family::Database& db, const char16_t* file_name, char16_t* out, size_t out_size,
                             const char16_t* text);

// Overwrites a stored file with the text as UTF-8 (atomically), keeps it
// read-only and updates the record's chksum, datetime and size. 10301 without
// a record, 10305 when the file cannot be written.
[[nodiscard]] int rewrite_story(family::Database& db, const char16_t* rname, const char16_t* text);

// Adds to the list (UTF-8, "\" separators, percent-decoded) the store names
// that a story file links to: A and IMG tags with "file://*/" links or with
// href / src values (after "about:" and one "../../../"). Nothing for a name
// that is not a story. 1 when the story cannot be read.
[[nodiscard]] int collect_story_links(family::Database& db, StrList& list, const char16_t* rname);

// Tidies a story file after the story editor saved it: empty links to stored
// files are released and blanked, "<BR>" right after "<DIV>" and META tags at
// the start of the body are blanked, and the charset and theme META lines are
// put after "<HEAD>" when missing. When anything changed, the file is written
// back read-only and its record updated. Errors 10102 (empty name), 10304,
// 10201, 10308, 10305, 10301.
[[nodiscard]] int normalize_story(family::Database& db, const char16_t* rname);

// The file in the store folder that lists the program's own writes over
// stored files and its releases of them.
inline constexpr char16_t kWrittenList[] = u".store-changes";

// Whether the stored file (its path and size) holds exactly the text the
// program last wrote over that story: a crash before the next save of the
// database left its record with the text before.
bool written_by_program(const family::Database& db, const std::u16string& rname, const std::u16string& path,
                        uint64_t size);
// Whether the program released the missing stored file whose record has
// that checksum, and a crash kept the release from the database's file.
bool released_by_program(const family::Database& db, const std::u16string& rname, std::string_view checksum);

}  // namespace mmfiles
