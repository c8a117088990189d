// Derived person data: the "accessories" element of every person (parents'
// names, birth and death copies and display texts, children, partners,
// residences, occupations) and the display attributes @arg, @p1 and @p2 of
// events. Computed at opening, after commits and after the display settings
// change; the save strips them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "store/xml.h"

struct XmlNode;
namespace model {
template <typename T>
class IdTable;
}

// The argument of person::compute_accessories, passed by value. A cursor of
// xml::kNoCursor (all bits set) is not open: a persons or couples cursor is
// then opened for the call and released at its end; without an events cursor
// the events come from the working document, or from Family/events when there
// is none.
struct PersonCursors {
  // On the person element; paths start with "person/".
  XmlCursorHandle person = xml::kNoCursor;
  // On Family/persons of the family document (its key index on @id is used when built).
  XmlCursorHandle persons = xml::kNoCursor;
  // On Family/couples of the family document.
  XmlCursorHandle couples = xml::kNoCursor;
  // On Family/events of the family document, indexed on @id.
  XmlCursorHandle events = xml::kNoCursor;
  // The person window's working document (root "person" with its event
  // copies), or null.
  xml* working = nullptr;
  // The Family document relatives, couples and events are read from; null:
  // the document the person lives in.
  xml* family = nullptr;
};

namespace person {

// Joined texts of the accessories are cut to this many characters.
constexpr size_t kMaxJoinedChars = 8192;
// One name taken into a joined text is cut to this many characters.
constexpr size_t kMaxNameChars = 255;

// Recomputes the accessories of the person under cursors.person, which lives
// in doc (the family document, or the person's working document). Relatives,
// couples and (without an events cursor and working document) events are read
// from cursors.family. Returns 0; 1 when the person cursor is not open, or
// when a relative, an event or the accessories could not be read or written
// (no free cursor, a write the engine refused): the accessories may then be
// partly written.
[[nodiscard]] int compute_accessories(PersonCursors cursors, xml& doc);

// Recomputes the accessories of every person of a Family document. 0, or 1 at the first read or write that failed
// (the persons before it are done).
[[nodiscard]] int recompute_all_accessories(xml& family_doc);

// What recompute_all_accessories and then event::compute_display_attributes
// do, with one reading of the records for both: the opening's derived data.
[[nodiscard]] int recompute_all_derived(xml& family_doc);

// The records of a Family document in document order, and its events by id
// (as find_int finds them), read before by the caller: the opening reads
// them for its own checks. Valid while no record is added or removed.
struct KnownRecords {
  const std::vector<const XmlNode*>& persons;
  const std::vector<const XmlNode*>& couples;
  const std::vector<const XmlNode*>& events;
  const model::IdTable<const XmlNode*>& event_by_id;
};
// recompute_all_derived without reading those again.
[[nodiscard]] int recompute_all_derived(xml& family_doc, const KnownRecords& known);

// What a change of the display settings (the place form, the date form, the
// box size) changes of the derived data that recompute_all_derived made:
// the display texts of the places and dates of birth and death, and the
// cities when they are those places. On a document whose derived data are
// current otherwise, the document recompute_all_derived would make; a person
// without accessories gets them whole. 0, or 1 at the first read or write
// that failed.
[[nodiscard]] int recompute_display_texts(xml& family_doc);

// recompute_display_texts after a switch between the large box sizes and
// the others alone (the place and date forms as they were): only the
// boxes' date lines are written or removed, their dates taken from the
// birth and death copies of the accessories, without reading the events.
// On a document whose derived data are current otherwise, the document
// recompute_display_texts makes; a person without accessories gets them
// whole. 0, or 1 at the first read or write that failed.
[[nodiscard]] int recompute_box_dates(xml& family_doc);

// Records in one batch of the passes over a whole database (16384): the
// records of a batch are computed on threads while the batch before is
// written. Tests make it small, to run many batches over a small document.
std::atomic<size_t>& derived_batch_records();

}  // namespace person

namespace event {

// Longest result of join_names, in characters.
constexpr size_t kMaxJoinedNames = 482;

// The first name, ", " and the second when both are non-empty, else whichever
// is non-empty (either may be null). Cut to 482 characters.
std::u16string join_names(const char16_t* first, const char16_t* second);

// For every event of the document's Family/events: an event whose @cid names
// an existing couple gets @p1 and @p2 (the couple's non-zero partners) and
// @arg (the partners' main names joined); another event whose @pid names an
// existing person gets @arg = that person's main name. 0, or 1 at the first
// write that failed.
[[nodiscard]] int compute_display_attributes(xml& family_doc);

}  // namespace event
