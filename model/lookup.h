// Lookup tables of the keywords the family document stores (sexes, relation
// types, source and media types, event and attribute tags) with the ids of
// their texts, and small predicates on sexes and event types.
//
// Keywords and tags are UTF-8 and compared exactly, byte by byte. The tables
// are constant; the texts come from the table of texts in the current
// language.
#pragma once

#include <cstddef>

#include "store/xml.h"

// Contexts of a relation type (bit set).
constexpr int kRelationFather = 2;
constexpr int kRelationMother = 4;
constexpr int kRelationChild = 8;
constexpr int kRelationAny = -1;  // all bits

struct RelationType {
  int text_id;
  const char* keyword;
  int contexts;
};

struct TypeKeyword {
  const char* keyword;  // "" for "Other"
  int text_id;
};

// Flags of an event tag.
constexpr int kTagOfferedOther = 1;    // in the event window's type list, non-English interface
constexpr int kTagGedcom = 2;          // a GEDCOM 5.5 tag of its own
constexpr int kTagOfferedEnglish = 4;  // in that list, English interface
constexpr int kTagOnRequest = 8;       // left out of that list unless asked for

struct EventTag {
  const char* tag;
  int text_id;
  int flags;
};

constexpr size_t kRelationTypeCount = 13;
constexpr size_t kSourceTypeCount = 10;
constexpr size_t kMediaTypeCount = 13;
constexpr size_t kEventTagCount = 66;

// The first three relation rows are the values of a person's sex.
extern const RelationType g_relation_types[kRelationTypeCount];
extern const TypeKeyword g_source_types[kSourceTypeCount];
extern const TypeKeyword g_media_types[kMediaTypeCount];
// Alphabetical by tag, except "WEIG", which is last.
extern const EventTag g_event_tags[kEventTagCount];

namespace lookup {

// Text id of the first row whose contexts share a bit with the given ones
// and whose keyword equals; -1 when none or the keyword is null.
int relation_text_id(const char* keyword, int contexts);
// Keyword of the first row whose contexts share a bit and whose text id
// equals; "" when none (never null).
const char* relation_name(int text_id, int contexts);

int source_type_count();
// "" when no row has the text id.
const char* source_type_name(int text_id);
// 0 for a null, empty or unknown keyword.
int source_type_text_id(const char* keyword);

int media_type_count();
const char* media_type_name(int text_id);
int media_type_text_id(const char* keyword);

int event_tag_count();
// 0 for a null, empty or unknown tag.
int event_tag_text_id(const char* tag);
// The first tag whose text in the current language equals the label,
// letter case ignored (Unicode simple case folding); null for a null or
// empty label or one that names no tag.
const char* event_tag_from_label(const char16_t* label);
// Null for an id of 0 or less or one not in the table.
const char* event_tag_for_text_id(int text_id);
bool is_gedcom_tag(const char* tag);
// A tag the GEDCOM reader accepts as an event record: flag 1 or 2, or "ILLN".
bool is_importable_tag(const char* tag);

}  // namespace lookup

namespace person {

bool is_male(const char* sex);    // exactly "male"
bool is_female(const char* sex);  // exactly "female"

}  // namespace person

namespace event {

bool is_birt(const char* tag);
bool is_deat(const char* tag);
bool is_marr(const char* tag);
bool is_div(const char* tag);
bool is_cohb(const char* tag);
bool is_occu(const char* tag);
bool is_educ(const char* tag);
bool is_resi(const char* tag);
// The types a person lists from his own record: BIRT, DEAT, EDUC, OCCU, RESI,
// ILLN.
bool is_person_list_type(const char* tag);
// The events of a couple, naming the partners in p1 and p2: MARR, DIV, COHB.
bool is_couple_type(const char* tag);
// Whether the event at the path belongs to the person: its pid, or for a
// couple type its p1 or p2. False for person id 0 or a null or empty path.
bool involves_person(int person_id, xml& doc, XmlCursorHandle cursor, const char* event_path);

}  // namespace event
