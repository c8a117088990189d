// Pieces shared by the units of the open database (opening, saving,
// closing); not for other callers.
#pragma once

#include <vector>

#include "model/id_table.h"
#include "store/xml.h"

namespace family {

class Database;

// Starts the last save of a close: like save_database, but an earlier failed
// save is not told to the user, because the close asks about its own.
void start_final_save(Database& db);
// A database that goes away: a save of it still being written is joined,
// and one that was wanted is forgotten.
void forget_saves_of(const Database& db);

// Links of an opened document that contradict each other.
struct LinkCheck {
  int mended = 0;  // set right as the records prove
  int left = 0;    // reported only
};
// The persons, couples and events of an opened document, in document order
// and by id (as find_int finds them), read once for the open's checks. They
// stay valid while no record is removed.
struct RecordTables {
  std::vector<const XmlNode*> persons, couples, events;
  model::IdTable<const XmlNode*> person_by_id, couple_by_id, event_by_id;
};
// Fills them from a document whose record indexes are kept (their lists are
// then read in stretches on a few threads).
void fill_record_tables(xml& doc, RecordTables* tables);
// Mends what the records prove (an event named by a person who does not own
// it, a relation named on one side, a couple listed by a person it does not
// name) and counts the rest; each finding goes to the trace log. 0, or 1 when
// a mend could not be written. Partners that do not list their couple are
// mended by the opening itself.
[[nodiscard]] int mend_links(xml& doc, const RecordTables& records, LinkCheck* check);

}  // namespace family
