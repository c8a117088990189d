// The database check: every person validated as a person window validates
// before a commit (with the narrow date limits), the problems collected in an
// "errors" document for the error list; then every reference to a file of
// the multimedia store counted again and the Family/mmfiles/file records
// repaired: their ref set to the count, records created for referenced files
// that have none. Nothing is saved here; the repairs ride on the next save.
//
// The "errors" document: root "errors", one errors/error per problem with
// @id (the person), title (name and life years), code (message text id),
// tab (page text id), control (control id) and seqno (the grid row).
#pragma once

#include <functional>
#include <string>

#include "store/xml.h"

namespace family {
class Database;
}

namespace dbcheck {

// Told the progress position (0 to 100) at every step; true cancels. The
// check runs on the caller's thread, so this is where a window turns its
// event loop.
using Progress = std::function<bool(int position)>;

enum class Outcome {
  kDone,       // ran to the end
  kCancelled,  // stopped by the progress callback
  kFailed,     // the document could not be read or written (g_last_error)
};

// The life-year part of a title: the first run of up to four digits of the
// date text, followed by "??" when the text holds "??" or "..", else by "?"
// when it holds "?". A missing birth date gives "?", a missing death date "".
std::string birth_part(const char* date);
std::string death_part(const char* date);
// "name (birth-death)", the name cut to 240 characters.
std::string title(const char* name, const char* born, const char* dead);

// Phase 1: the errors document is made anew (root "errors") and filled.
// Without persons nothing is done and the document is left as it is.
// Progress runs from 0 to 70. A cancel keeps what was found so far.
Outcome check_persons(family::Database& db, xml& errors, const Progress& progress);

// Phase 2: the references are counted first (progress 70 to 100); a cancel
// during the count changes nothing. Without persons nothing is done.
struct FileRepairs {
  int counts_changed = 0;   // records whose ref was set to another number
  int records_created = 0;  // referenced files that had no record
  int unreadable = 0;       // created records whose file could not be read
};
Outcome check_files(family::Database& db, const Progress& progress, FileRepairs* repairs = nullptr);

// The number of errors/error in the document (0 for an empty document).
int error_count(xml& errors);

// The problem of the error list's row: the person and the jump target.
struct Problem {
  int person = 0;
  std::string title;
  int code = 0;
  int tab = 0;
  int control = 0;
  int seqno = 0;
};
// The n-th errors/error (from 0); a default Problem when there is none.
Problem problem_at(xml& errors, int n);
// Empties the document (what closing the error list does).
void clear_errors(xml& errors);

}  // namespace dbcheck
