// The GEDCOM 5.5 import: a GEDCOM file becomes a new family database file
// with its own multimedia store, never touching the open database. Every
// line that is not taken over is reported in the caller's errors document
// (root "errors": "errors/pos", then one "errors/error" per message in file
// order, with the attribute "line" when the message concerns a line).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "store/result.h"

class xml;

namespace gedcom {

struct ImportOptions {
  std::u16string gedcom_path;
  std::u16string target_folder;
  // The code page of files that name "ANSI", "IBMPC" or "MACINTOSH" as their
  // character set without a code page of their own (chosen in the dialog;
  // by default code_page_for_language of the interface language).
  int code_page = 1252;
  // The open database's file ("" when none): a target of the same path is refused.
  std::u16string open_database;
  // Asked when the new database's file exists already; null declines.
  std::function<bool(const std::u16string& path)> confirm_overwrite;
  // Called once just before the new database is written, after everything
  // was read: the caller closes the open database here. False aborts the
  // import without writing anything.
  std::function<bool()> before_write;
  // The progress in percent, 0 to 100; called only when it grows.
  std::function<void(int percent)> progress;
  // Set by another thread to stop the import: it ends within milliseconds
  // with ImportStatus::cancelled, and nothing of it is left behind.
  const std::atomic<bool>* stop = nullptr;
};

enum class ImportStatus {
  ok,
  bad_file,      // unreadable, too short, or UTF-16 of odd size ("Bad Input Data: file format error")
  declined,      // the existing file was not to be overwritten
  same_as_open,  // the new file would replace the open database
  aborted,       // before_write refused
  write_failed,  // the new database could not be written; nothing was left behind
  cancelled,     // stopped through ImportOptions::stop; nothing was left behind
  // An interrupted export into the target left its earlier store aside,
  // and it could not be put back: nothing was written.
  unfinished,  // the device did not let it (a retry may mend it)
  blocked,     // a folder of other files stands where it goes back
};

// What a finished import put into the new database.
struct ImportCounts {
  int persons = 0;
  int families = 0;
  int events = 0;
  int sources = 0;  // source records
  int notes = 0;    // note records
  int files = 0;    // files in the new database's store
};

// The message of a failed import (a text id), or 0 when there is none to
// show (the error list or the refusing window has said it, or the user
// declined).
int failure_message(ImportStatus status);

struct ImportResult {
  ImportStatus status = ImportStatus::ok;
  std::u16string database_path;  // the new database's file
  ImportCounts counts;           // set when the import succeeded
};

// The code is 0 on success, else 10104 for a bad file, a declined
// overwrite, the open database as target or an abort; 10305 when the file
// could not be written; 10108 when stopped; the put-back's code when what an
// interrupted export into the target left could not be put back (which is
// done first, family::settle_pair). The message is the one the user
// is told ("" when the error list, the refusing window or the user's own
// choice has said it); result->status tells which failure it was.
err::Result import_file(const ImportOptions& options, xml& errors, ImportResult* result);
// The same with the file's bytes in memory; gedcom_path still names the
// file (for the new database's name and the objects' relative paths).
err::Result import_bytes(const ImportOptions& options, std::string_view bytes, xml& errors, ImportResult* result);

// The new database's name: the header's FAMF value made a safe file name,
// else the GEDCOM file's name up to its first ".", with ".qvn".
std::u16string database_name(std::string_view text, const std::u16string& gedcom_path);

}  // namespace gedcom
