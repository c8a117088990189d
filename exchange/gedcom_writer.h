// The GEDCOM 5.5 export: a database, or the people selected on the chart of
// selected genera, written as a lineage-linked GEDCOM 5.5 file in UTF-8
// without a byte-order mark, every line ended by CR LF. The database is only
// read: the export works on the export filter's copy.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/export_filter.h"
#include "store/datetime.h"
#include "store/result.h"

namespace family {
class Database;
}

namespace gedcom {

struct ExportOptions {
  std::u16string path;               // the GEDCOM file to write
  int flags = dbexchange::kKeepAll;  // ExportFlags
  // The open database's file ("" when none): a target of the same file is refused.
  std::u16string open_database;
  // The progress in percent, 0 to 100 (the filter's part first); called
  // only when it grows.
  std::function<void(int percent)> progress;
  // Set by another thread to stop: the export ends soon with 10108 and
  // leaves no file behind.
  const std::atomic<bool>* stop = nullptr;
  // The label of an attribute type in the interface language, by its text
  // id; null: the table of texts.
  std::function<std::string(int text_id)> label;
  // The time of the header's DATE; 0: now.
  FileTime now = 0;
};

enum class ExportStatus {
  ok,
  same_as_open,  // the target is the open database's file
  failed,        // the file could not be written; nothing was left behind
  cancelled,     // stopped through ExportOptions::stop; nothing was left behind
};

// What a finished export wrote.
struct ExportResult {
  ExportStatus status = ExportStatus::ok;
  int persons = 0;
  int families = 0;  // the couples and the families made for children
  int objects = 0;
  int sources = 0;
  int repositories = 0;
};

// Whether both paths name one existing file (through links too).
bool same_file(const std::u16string& a, const std::u16string& b);

// Writes the GEDCOM file of the database (settlements are not part of
// GEDCOM): its filtered copy, or the database itself when nothing but the
// settlements would be filtered, is written to a temporary file beside the
// target, every write checked, and renamed over
// the target only when all of it reached the disk, so a failure leaves an
// existing file as it was and no partial file. The code: 10507 when the
// file could not be written, 10104 for the open database's own file, 10108
// when stopped; the message names the target (none for a stop).
err::Result export_file(family::Database& db, const ExportOptions& options, ExportResult* result = nullptr);

// Where the text goes, block by block: 0, or 1 when the bytes could not be
// written (the export then stops).
using Sink = std::function<int(std::string_view bytes)>;

// The GEDCOM text of a copy that the export filter made, with the header
// naming options.path; the copy is only read. Given the filter's store
// counts, a database read directly gives the text of its copy filtered with
// every kind of data kept but the settlements. 0, or 1 with g_last_error
// (10507 when the sink failed, 10108 when stopped). The progress runs from
// progress_from to 100.
int write_gedcom(family::Database& copy, const ExportOptions& options, const Sink& sink, ExportResult* result = nullptr,
                 int progress_from = 0, const dbexchange::StoreCounts* counts = nullptr);

}  // namespace gedcom
