// The export in the program's own format: a database, or the people selected
// on the chart of selected genera, written as a family database file of its
// own with its multimedia store folder beside it (the file's path with
// "_mmfiles" appended), which the program opens like any other database. The
// database itself is only read: the export works on the export filter's
// copy.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "exchange/export_filter.h"
#include "store/result.h"

namespace family {
class Database;
}

namespace dbexchange {

// The name of the own format in the exchange dialogs' format lists.
inline constexpr char16_t kOwnFormat[] = u"Quorvane format";

struct OwnExportOptions {
  std::u16string path;   // the database file to write (".qvn")
  int flags = kKeepAll;  // ExportFlags
  // The progress in percent, 0 to 100; called only when it grows.
  std::function<void(int percent)> progress;
  // Set by another thread to stop: the export ends soon with 10108 and
  // leaves the target as it was.
  const std::atomic<bool>* stop = nullptr;
};

enum class OwnExportStatus {
  ok,
  same_as_open,  // the target is the database's own file or lies in its store, or holds them
  failed,        // the file or a store file could not be written; the target is as it was
  cancelled,     // stopped through OwnExportOptions::stop; the target is as it was
  not_flushed,   // written and in place, but the disk did not confirm it (10310): a power cut may undo it
  unfinished,    // an interrupted export into the target could not be put back; nothing was written
};

struct OwnExportResult {
  OwnExportStatus status = OwnExportStatus::ok;
  // What could not be written or read when the export failed: the file,
  // the store folder or a stored file.
  std::u16string failed_path;
  int persons = 0;
  int files = 0;  // store files copied
  // Stored files not found in the database's store: left out of the new
  // store, their records kept, as the database itself keeps them.
  std::vector<std::u16string> missing;
};

// Writes the filtered copy of the database (without its settings and its
// derived data, with the database's id counter) to options.path, and a copy
// of every stored file the copy still refers to into the new store folder
// under exactly the store name the copy's records hold. The new store is
// built in a folder of its own beside the target and takes the place of an
// earlier store of that name only when everything was written, and the
// folder that holds them is flushed; a failure leaves an earlier database at
// the target and its store as they were (but a failed last flush: the new
// pair is in place, not known to be on the disk).
// Records of files outside the store (virtual ones, web addresses) are kept
// and copy nothing, and so is a stored file that is missing (named in
// result->missing). The code: 10104 for a target that is the database's own
// file or would write into its store folder, 10507 when something could not
// be written or a stored file could not be read, 10108 when stopped, 10310
// when the new pair is in place but the folder could not be flushed; the
// message names the stored file that could not be read, else the target
// (none for a stop). What an interrupted export into the target left is
// put back first (family::settle_pair), or the export refuses with that
// put-back's code and message.
err::Result export_database(family::Database& db, const OwnExportOptions& options, OwnExportResult* result = nullptr);

// Whether a file reference names something outside the store: marked
// virtual, or a web, ftp or mail address.
bool is_outside_store(const char* rname, bool is_virtual);

// Whether a stored file's path names no file: nothing there, or a folder,
// pipe or device in its place. Such a file is left out of an export or a
// merge; a file there that cannot be read is not missing.
bool is_missing_file(const std::u16string& path);

// The list of the stored files an export or a merge left out, for the
// message kFilesLeftOutOfStore: the first kLeftOutShown of them, one a
// line, then how many more there are.
inline constexpr size_t kLeftOutShown = 20;
std::u16string left_out_list(const std::vector<std::u16string>& missing);

}  // namespace dbexchange
