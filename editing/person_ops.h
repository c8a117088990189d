// The main frame's own changes of persons: new parents, father, mother,
// spouse, daughter or son of a person; deleting a person; merging two
// records of one person; and the person clipboard payload.
//
// Each operation builds the working documents the person commit takes,
// commits them into the given database and reports what happened. Each
// operation reaches the views in one change notice (family::ChangeObserver)
// naming every person its commits changed, and the file in one save; the
// caller opens the windows of new persons, closes the windows of
// persons that are gone and empties the clipboard when it names one of them.
//
//   personops::Result r = personops::new_son(frame.Db(), current_id);
//   if (r.done()) for (int id : r.new_persons) frame.OpenPersonWindow(id);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/person_commit.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}

namespace personops {

// How an operation ended. A failure inside it is the first one its steps
// recorded (model::Outcome); its code is the result's text_id.
enum class Status {
  Done,     // the database took the change
  Refused,  // nothing was changed: the input does not allow the operation
  Failed,   // an operation of the database failed; what the result says changed
};

struct Result {
  Status status = Status::Refused;
  // Refused or Failed: the text that says why (a text of the table of texts;
  // for Failed the error code, whose text is in the error table). 0 when done.
  int text_id = 0;
  // Every person the commits changed, with the flags of all of them.
  PersonChangeList changes;
  // Persons created, in the order their windows open.
  std::vector<int> new_persons;
  // Persons no longer in the database: their windows must close, and a
  // clipboard naming one of them must be emptied.
  std::vector<int> removed_persons;

  bool done() const { return status == Status::Done; }
};

// --- New relatives of a person -----------------------------------------------
// Each refuses (10301) a person not in the database. A new person has no
// name yet; his sex and his relation to the person are set.

// A father and a mother, partners of one new couple; ids in the order
// couple, father, mother. Refused while the person has a father or a mother
// (txt::kOneBiologicalFather, txt::kOneBiologicalMother): a biological, adopted or hypothetical one in the database.
[[nodiscard]] Result new_parents(family::Database& db, int person);
// Refused while the person has a father (txt::kOneBiologicalFather) or a mother (txt::kOneBiologicalMother).
[[nodiscard]] Result new_father(family::Database& db, int person);
[[nodiscard]] Result new_mother(family::Database& db, int person);
// Male for a female person, else female; a new couple (p1 the spouse, p2 the
// person), ids in the order couple, spouse.
[[nodiscard]] Result new_spouse(family::Database& db, int person);
// The person is the child's mother when female, else its father.
[[nodiscard]] Result new_daughter(family::Database& db, int person);
[[nodiscard]] Result new_son(family::Database& db, int person);

// --- Delete and merge ------------------------------------------------------------

// Deletes the person with every relation on both sides, his own events, his
// couples with their events, his links on other events and his files
// (released from the store). Refused (10301) for an unknown person.
[[nodiscard]] Result delete_person(family::Database& db, int person);

// Carries the merged person's data into the kept person's record and then
// deletes the merged one: his names, relations, couples, events, files and
// notes become the kept person's; a second birth or death is merged into the
// one the kept person names. Refused for the same person twice (txt::kMergeWithSelf),
// for one the other's ancestor through any parent link (txt::kMergeWithAncestor)
// and for an unknown person (10301); the database is then untouched, as it is
// when the merge fails before the kept person is committed.
[[nodiscard]] Result merge_persons(family::Database& db, int kept, int merged);
// The text merge_persons refuses the two with; 0 when it goes ahead.
[[nodiscard]] int merge_refusal(family::Database& db, int kept, int merged);

// --- Person clipboard payload -----------------------------------------------------
// The person format carries the person's id as a 4-byte little-endian
// integer; a payload of any other size names nobody.

constexpr size_t kPersonPayloadSize = 4;

std::array<uint8_t, kPersonPayloadSize> encode_person_payload(int person);
// The person id the payload names; 0 for a null or wrongly sized payload or
// an id that is not positive.
int decode_person_payload(const uint8_t* data, size_t size);
inline int decode_person_payload(const std::vector<uint8_t>& data) {
  return decode_person_payload(data.data(), data.size());
}

}  // namespace personops
