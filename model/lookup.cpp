// Relation, source and media types, the lookups over all four tables, and
// the predicates on sexes and event types.
#include "model/lookup.h"

#include <string>

#include "model/schema.h"
#include "store/casefold.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {
// The bits are 2 | 4 = 6, so a parent row matches a query for the father, the mother or both,
// while a query for kRelationChild gives 6 & 8 = 0 and passes it by.
constexpr int kParent = kRelationFather | kRelationMother;
}

// Row order matters, because both relation lookups return the first match. The five parent
// keywords come back in the child rows, so the contexts tell them apart: schema::kBiological with
// kRelationChild skips the parent row and finds the natural child, but with kRelationAny it ends
// at the natural parent. The sex rows hold all bits and match whatever contexts are given, except
// 0.
const RelationType g_relation_types[kRelationTypeCount] = {
    {txt::kSexMale, schema::kMale, kRelationAny},                      // Male
    {txt::kSexFemale, schema::kFemale, kRelationAny},                  // Female
    {txt::kSexUnknown, schema::kUnknownSex, kRelationAny},             // Unknown
    {txt::kNaturalParent, schema::kBiological, kParent},               // Natural parent
    {txt::kAdoptiveParent, schema::kAdopted, kParent},                 // Adoptive parent
    {txt::kFosterParent, schema::kFoster, kParent},                    // Foster parent
    {txt::kStepparent, schema::kStep, kParent},                        // Stepparent
    {txt::kHypotheticalParent, schema::kHypothetical, kParent},        // Hypothetical parent
    {txt::kNaturalChild, schema::kBiological, kRelationChild},         // Natural child
    {txt::kAdoptedChild, schema::kAdopted, kRelationChild},            // Adopted child
    {txt::kFosterChild, schema::kFoster, kRelationChild},              // Foster child
    {txt::kStepchild, schema::kStep, kRelationChild},                  // Stepchild
    {txt::kHypotheticalChild, schema::kHypothetical, kRelationChild},  // Hypothetical child
};

// Keep the row count equal to kSourceTypeCount. With fewer rows the rest would be zero-filled, and
// keyword_of would then return a null keyword for text id 0 instead of "".
const TypeKeyword g_source_types[kSourceTypeCount] = {
    {"book", txt::kSourceTypeBook},
    {"article", txt::kSourceTypeArticle},
    {"film", txt::kSourceTypeFilm},
    {"interview", txt::kSourceTypeInterview},
    {"parishregister", txt::kSourceTypeParishRegister},
    {"cemetery", txt::kSourceTypeCemeteryRecord},
    {"email", txt::kSourceTypeEmail},
    {"letter", txt::kSourceTypeLetter},
    {"census", txt::kSourceTypeCensus},
    {"", txt::kSourceTypeOther},
};

// The closing "Other" row uses the same text id as the one in the source types, so that id gives
// "" in both tables.
const TypeKeyword g_media_types[kMediaTypeCount] = {
    {"audio", txt::kMediaAudio},           {"book", txt::kMediaBook},
    {"electronic", txt::kMediaElectronic}, {"fiche", txt::kMediaFiche},
    {"microfilm", txt::kMediaMicrofilm},   {"magazine", txt::kMediaMagazine},
    {"manuscript", txt::kMediaManuscript}, {"map", txt::kMediaMap},
    {"newspaper", txt::kMediaNewspaper},   {"photo", txt::kMediaPhoto},
    {"tombstone", txt::kMediaTombstone},   {"video", txt::kMediaVideo},
    {"", txt::kSourceTypeOther},
};

namespace {

// A null equals nothing, not even another null. The predicates on sexes and event types rely on
// this to answer false for a null argument.
bool same(const char* a, const char* b) { return a && b && strutil::compare(a, b) == 0; }

// The array is taken by reference, so its length is part of the type and the loop covers the whole
// table. The result "" can mean either the "Other" row or an id that is not in the table; a caller
// cannot tell them apart.
template <size_t N>
const char* keyword_of(const TypeKeyword (&table)[N], int text_id) {
  for (const TypeKeyword& row : table) {
    if (row.text_id == text_id) return row.keyword;
  }
  return "";
}

// The empty keyword ("Other") is not looked up: an empty type means none.
template <size_t N>
int text_id_of(const TypeKeyword (&table)[N], const char* keyword) {
  if (!keyword || !*keyword) return 0;
  for (const TypeKeyword& row : table) {
    if (same(row.keyword, keyword)) return row.text_id;
  }
  return 0;
}

// The scan is linear on purpose of the table's order: "WEIG" stands last, outside the alphabet, so
// a binary search could miss it. The result points into the constant table and needs no release.
const EventTag* find_tag(const char* tag) {
  if (!tag || !*tag) return nullptr;
  for (const EventTag& row : g_event_tags) {
    if (same(row.tag, tag)) return &row;
  }
  return nullptr;
}

}  // namespace

namespace lookup {

// A miss is -1 here, but 0 in the source, media and event lookups, so the results need different
// tests. For example, schema::kStep with kRelationMother gives 6 & 4 = 4 at the stepparent row and
// returns its text id.
int relation_text_id(const char* keyword, int contexts) {
  if (!keyword) return -1;
  for (const RelationType& row : g_relation_types) {
    if ((row.contexts & contexts) && same(row.keyword, keyword)) return row.text_id;
  }
  return -1;
}

// The contexts must overlap here too: a child's text id asked for with kRelationFather gives "",
// as 8 & 2 = 0.
const char* relation_name(int text_id, int contexts) {
  for (const RelationType& row : g_relation_types) {
    if ((row.contexts & contexts) && row.text_id == text_id) return row.keyword;
  }
  return "";
}

int source_type_count() { return static_cast<int>(kSourceTypeCount); }
const char* source_type_name(int text_id) { return keyword_of(g_source_types, text_id); }
int source_type_text_id(const char* keyword) { return text_id_of(g_source_types, keyword); }

int media_type_count() { return static_cast<int>(kMediaTypeCount); }
const char* media_type_name(int text_id) { return keyword_of(g_media_types, text_id); }
int media_type_text_id(const char* keyword) { return text_id_of(g_media_types, keyword); }

int event_tag_count() { return static_cast<int>(kEventTagCount); }

int event_tag_text_id(const char* tag) {
  const EventTag* row = find_tag(tag);
  return row ? row->text_id : 0;
}

// The texts are fetched anew at every call, so the answer follows the current interface language.
// When two tags have the same text, the earlier row wins. The returned tag belongs to the table,
// not to the label.
const char* event_tag_from_label(const char16_t* label) {
  if (!label || !*label) return nullptr;
  const std::u16string_view wanted(label);
  for (const EventTag& row : g_event_tags) {
    if (strutil::equals_fold_w(uitext::get_text(row.text_id), wanted)) return row.tag;
  }
  return nullptr;
}

const char* event_tag_for_text_id(int text_id) {
  if (text_id <= 0) return nullptr;
  for (const EventTag& row : g_event_tags) {
    if (row.text_id == text_id) return row.tag;
  }
  return nullptr;
}

// An unknown tag and a known one without the flag both give false.
bool is_gedcom_tag(const char* tag) {
  const EventTag* row = find_tag(tag);
  return row && (row->flags & kTagGedcom);
}

bool is_importable_tag(const char* tag) {
  const EventTag* row = find_tag(tag);
  if (!row) return false;
  // Illnesses are read from GEDCOM files although the tag is not standard.
  return (row->flags & (kTagOfferedOther | kTagGedcom)) || row->text_id == txt::kEventTypeIllness;
}

}  // namespace lookup

namespace person {

bool is_male(const char* sex) { return same(sex, schema::kMale); }
bool is_female(const char* sex) { return same(sex, schema::kFemale); }

}  // namespace person

namespace event {

bool is_birt(const char* tag) { return same(tag, "BIRT"); }
bool is_deat(const char* tag) { return same(tag, "DEAT"); }
bool is_marr(const char* tag) { return same(tag, "MARR"); }
bool is_div(const char* tag) { return same(tag, "DIV"); }
bool is_cohb(const char* tag) { return same(tag, "COHB"); }
bool is_occu(const char* tag) { return same(tag, "OCCU"); }
bool is_educ(const char* tag) { return same(tag, "EDUC"); }
bool is_resi(const char* tag) { return same(tag, "RESI"); }

bool is_person_list_type(const char* tag) {
  return is_birt(tag) || is_deat(tag) || is_educ(tag) || is_occu(tag) || is_resi(tag) || same(tag, "ILLN");
}

bool is_couple_type(const char* tag) { return is_marr(tag) || is_div(tag) || is_cohb(tag); }

bool involves_person(int person_id, xml& doc, XmlCursorHandle cursor, const char* event_path) {
  // Refusing id 0 first is what lets id_at use 0 for a missing attribute; otherwise an event
  // without a pid would count as belonging to person 0.
  if (person_id == 0 || !event_path || !*event_path) return false;
  const std::string base = std::string(event_path) + "/";
  // A missing attribute reads as 0, which is no person.
  auto id_at = [&](const char* name) {
    int value = 0;
    if (doc.get_attr_int(cursor, (base + name).c_str(), &value)) return 0;
    return value;
  };
  // The pid decides for every event type, so the type is read just when the pid names someone else
  // or is missing.
  if (id_at("pid") == person_id) return true;
  // Room enough for the couple types, the longest of which take 5 bytes with the terminator.
  char type[16];
  if (doc.get_attr(cursor, (base + "type").c_str(), type, sizeof type)) return false;
  // For other types p1 and p2 are not looked at, even if the event has them.
  if (!is_couple_type(type)) return false;
  return id_at("p1") == person_id || id_at("p2") == person_id;
}

}  // namespace event
