// The operations on a whole family database (model/database.h): open, save
// in the background, close with backups. Each takes the database it works
// on; the save machinery (one worker, one writing child) is one for the
// process and serves the database last given to save_database.
//
// All of it belongs to the user-interface thread, except the save snapshot,
// which only the save's worker touches while it runs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/database.h"
#include "store/result.h"
#include "store/strbuf.h"
#include "store/worker.h"
#include "store/xml.h"

// The worker of the running or last save, and the text it writes (the
// file's text, made on the user-interface thread; freed when the save is
// joined).
extern std::unique_ptr<worker::WorkerThread> g_save_thread;
extern std::unique_ptr<StrBuf> g_save_snapshot;

namespace family {

// --- The document ------------------------------------------------------------

// Replaces Family/authors with a copy of the given document's root element
// ("authors" with its "author" children). 0; 1 for a document without that
// root (nothing changed) or when the copy could not be written.
[[nodiscard]] int set_authors(Database& db, xml& authors);
// Sets the text of Family/description. 0, or 1 when it cannot be written.
[[nodiscard]] int set_description(Database& db, const char16_t* text);

// --- Life of a database ---------------------------------------------------------

// Opens the database file (any container form), with the fallback to the
// newest backup, the version test, the store folder, the id counter, the
// repairs, the format upgrade, the derived data and the store check. A
// failure is told to the user here, among the opening's own questions; its
// message is that text.
err::Result open_database(Database& db, const char16_t* path);
// A last save that must reach the disk, then the document and the person
// index cleared and the backups rotated. With no database open it only waits
// for a running save.
void close_database(Database& db);
// Starts the background save of the database: the state to be written
// is taken at once (a forked child process holding a copy-on-write image of
// it, or, when no child can be made, the file's text in memory) and written
// without derived data while the user-interface thread goes on. While a save is
// being written the call only notes that another is wanted: that one starts,
// with the newest state, when the worker is free (at the next call, poll or
// wait), so the caller never waits for a write.
void save_database(Database& db);
// The thread body of a save: writes the text through an atomic replacement.
// 0, or 1 with g_last_error (of the worker's thread) when the file could not
// be written; the previous file is then whole. Touches nothing but the text:
// no host, no document.
[[nodiscard]] int save_worker(const StrBuf* text, const char16_t* path);

// Waits for a running save, then makes and waits for a save that was wanted
// meanwhile, and takes note of how it ended. 0 when the last save reached
// the disk (or none ran), 1 with its error code in g_last_error when it
// failed. The busy indication begun by the save ends here.
int wait_for_save();
// For the user interface, when told that a save finished: joins the save
// when its worker has finished, without waiting, and starts a save wanted
// meanwhile. True when no save is running any more.
bool poll_save();
// Told on the save's worker thread as soon as a background save has ended
// (written or failed), so that the user interface can call poll_save on its
// own thread; it touches nothing of the model. Null: nobody is told.
void set_save_finished_notice(std::function<void()> notice);
// While one lives, a save asked for (save_database, a commit) waits: the
// last one to end starts one save of the whole state. An operation of several
// commits reaches the file whole, never a part of it. Scopes nest.
class SaveBatch {
 public:
  SaveBatch();
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
};
// How long the close and the open wait for a save's writing child before
// they end it and save without one; zero gives the default (a minute, more
// for a large database). For tests.
void set_save_wait_limit(std::chrono::milliseconds limit);
// The last joined save failed (kept until a later save reaches the disk).
bool last_save_failed();
// The error code of that failed save (0 when the last save succeeded).
int last_save_error();

// Brings the database's document (read from a file of the given version,
// "" when it had none; from_backup: read from the newest backup because the
// file is damaged) up to the current schema. The file as it was is first kept in the
// store folder; when that copy cannot be written nothing is converted, and
// the result is 1 with the copy's path in failed_copy (when given). When a
// conversion cannot write the document the upgrade stops unsaved: 1 with
// the database's path in failed_copy. Otherwise 0.
[[nodiscard]] int upgrade(Database& db, const char* version, bool from_backup = false,
                          std::u16string* failed_copy = nullptr);

// The backup file of a generation (0 newest .. 3 oldest): "<store>/<name>.~~N".
// Returns out, or null with 10103 when the name does not fit (never cut).
char16_t* backup_path(const char16_t* database_path, char16_t* out, size_t size, int generation);
// The same as a string; "" with 10103 when it would pass 1024 characters.
std::u16string backup_path(const char16_t* database_path, int generation);
// The backup file of a generation of an opened database, in its store folder.
std::u16string backup_path(const Database& db, int generation);
// Number of backup generations kept.
constexpr int kBackupGenerations = 4;
// Deletes an existing folder with everything in it; 10104 when the path is
// empty or not a folder.
[[nodiscard]] int delete_folder(const char16_t* path);
// The recursive work of delete_folder; the first failure stops it.
[[nodiscard]] int delete_tree(const char16_t* path);

// Forgets the database without saving: joins a running save, forgets
// the save status, clears the document, releases the store cursor, empties
// the paths and sets the counter to 1. For a fresh start (and between tests).
void reset_state(Database& db);
// Forgets how the last save ended (part of reset_state).
void clear_save_status();

}  // namespace family
