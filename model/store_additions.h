// The files an operation puts into a database's store before their records
// are saved (a merge, until the merged database is written) are noted
// first in a list in the store folder, "<database file name>.~added". The
// next opening of the database removes each listed file that no record of
// the opened file names, so that a failed or killed operation leaves
// nothing in the store; the files of a finished one are named by records
// and stay.
#pragma once

#include <string>

namespace family {
class Database;
}

namespace mmfiles {

// Notes a store name (as the records write it) that a file is about to be
// stored under. 0, or 1 with g_last_error: the file must then not be made.
[[nodiscard]] int note_addition(const family::Database& db, const std::u16string& rname);

// Forgets the list once every listed file is named by a saved record.
void clear_additions(const family::Database& db);

// Removes every listed file there is (the operation was not saved: each was
// made by it), then the list: 0, or 1 when a file stayed (the list then
// stays for the next opening).
int discard_additions(const family::Database& db);

// Removes the listed files (with a saved web page's companion folder, and
// the temporary files of interrupted rewrites) that no record of the open
// document names, then the list. Called by the opening, and by an operation
// before it notes files of its own: 0, or 1 when a file could not be
// removed (the list then stays for the next time).
int settle_additions(family::Database& db);

}  // namespace mmfiles
