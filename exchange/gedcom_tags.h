// The GEDCOM tags of plain fields, one table per record kind, read by both
// the import and the export: a tag added to a table is read into its field
// and written from it, so the two directions cannot drift apart. Structures
// with rules of their own (names, dates, places, families, objects) keep
// their code; what is only a value in a field belongs here.
#pragma once

#include <span>
#include <string_view>

#include "model/schema.h"

namespace gedcom {

// Where a field lives in the Family document.
enum class Store {
  element,    // a child element's text
  attribute,  // an attribute of the record
};

// What a row does besides taking the value as it stands.
enum TagFlag : unsigned {
  kBreaksToBlanks = 1u << 0,  // read: line breaks of the value become blanks
  kCommaList = 1u << 1,       // read: lines appended with ","; written: one line for each piece
  kOfRecord = 1u << 2,        // sources: a text of the source record, not of the citation
};

struct TagRow {
  std::string_view tag;
  const char* field;
  Store store;
  unsigned flags;
};

// The details below an event (or a vital record) of persons and families.
inline constexpr TagRow kEventDetailTags[] = {
    {"STAT", "stat", Store::attribute, 0}, {"AGNC", "agnc", Store::element, 0},   {"AGE", "age", Store::element, 0},
    {"QUAY", "quay", Store::attribute, 0}, {"TEMP", "temp", Store::attribute, 0}, {"CAUS", "cause", Store::element, 0},
};

// A citation and the source record it names.
inline constexpr TagRow kSourceTags[] = {
    {"TITL", "title", Store::element, kBreaksToBlanks | kOfRecord},
    {"ABBR", "abbr", Store::element, kOfRecord},
    {"PUBL", "publ", Store::element, kOfRecord},
    {"AUTH", "author", Store::element, kBreaksToBlanks | kOfRecord},
    {"PAGE", "page", Store::element, 0},
    {"QUAY", "quay", Store::attribute, 0},
};

// A repository record (its address, call number and notes have rules of their own).
inline constexpr TagRow kRepositoryTags[] = {
    {"NAME", "name", Store::element, 0},
    {"PHON", "phone", Store::element, kCommaList},
    {"EMAI", "email", Store::element, 0},
    {"WWW", "www", Store::element, 0},
};

// A submitter, the database's author (its name and address have rules of their own).
inline constexpr TagRow kSubmitterTags[] = {
    {"PHON", "phone", Store::element, kCommaList},
    {"EMAI", "email", Store::element, kCommaList},
    {"WWW", "webpage", Store::element, 0},
};

// A person's other names, each a name of his list whose note is its kind:
// the tag below a NAME that gives one, the first row of a note the one
// written. An alias is the person's own ALIA line instead.
struct NameKind {
  std::string_view tag;
  std::string_view note;
};
inline constexpr NameKind kNameKinds[] = {
    {"NICK", "nickname"},       {"_ADPN", "Adopted Name"},  {"_BIRN", "Birth Name"},   {"_GERN", "German Name"},
    {"_HEBN", "Hebrew Name"},   {"_MARNM", "Married Name"}, {"_MARN", "Married Name"}, {"_RELN", "Religious Name"},
    {"NAMR", "Religious Name"}, {"_SHON", "Short Name"},    {"_SLDN", "Soldier Name"},
};
inline constexpr std::string_view kAliasNote = "alias";

// The database keeps citations on events alone: those of a person's name,
// title or note are kept on an event without a type titled by what they came
// from ("Name: <name>", "Title <title>", "Note"), which the export writes
// back as that structure's citations.
inline constexpr std::string_view kNameCitations = schema::kNameCitations;
inline constexpr std::string_view kTitleCitations = schema::kTitleCitations;
inline constexpr std::string_view kNoteCitations = "Note";
// The citations of the person himself (SOUR under INDI).
inline constexpr std::string_view kPersonCitations = "Person";

// The program's event types that GEDCOM 5.5 has no tag for, written as EVEN
// with the word as TYPE, as other programs write them; the import reads the
// word back into the type. None of them is one of the standard's attributes
// (a citizenship is not a NATI's heritage, a degree not EDUC's level).
struct EvenType {
  std::string_view type;
  std::string_view word;
};
inline constexpr EvenType kEvenTypes[] = {
    {"AWAR", "Award"},         {"CITN", "Citizenship"}, {"DEED", "Deed"},
    {"DEGR", "Degree"},        {"ELEC", "Elected"},     {"HOBB", "Hobby"},
    {"ILLN", "Illness"},       {"MEMB", "Membership"},  {"MILT", "Military Service"},
    {"MISC", "Miscellaneous"}, {"NAMC", "Name Change"},
};

inline const EvenType* find_even_type(std::string_view type) {
  for (const EvenType& row : kEvenTypes)
    if (row.type == type) return &row;
  return nullptr;
}

// The program's name in the SOUR line of the header its export writes.
inline constexpr std::string_view kThisProgram = "QVN";

// A note too long for a note field is kept as a text file of the store,
// named after kLongNoteFile, on a doc titled kLongNoteTitle of what the note
// belonged to (a person's on an event titled "Note" of his own), its rname
// marked with the attribute kLongNoteMark "yes"; the export writes it back
// as the NOTE record it came in as, its text whole. A file of the user's
// own of that name is a file like any other.
inline constexpr std::string_view kLongNoteTitle = "NOTE";
inline constexpr std::string_view kLongNoteFile = "_NOTE.TXT";
inline constexpr const char* kLongNoteMark = "longnote";

// The jurisdictions of a place's own PLAC.FORM when a part of it holds a
// comma (place name, city, region, country). The second and later positions
// of such a part are named by its word, kPlaceFormPart, their number and
// ")" ("Nation (part 2)"), and the import joins them back into the part.
inline constexpr std::string_view kPlaceFormWords[] = {"Place", "Settlement", "District", "Nation"};
inline constexpr std::string_view kPlaceFormPart = " (part ";

// The GEDCOM 5.5 attributes of the program's event types whose line value is
// the attribute itself: kept as the value of their event or attribute, and
// written as "1 CAST <value>" with the event's date and place below.
inline constexpr std::string_view kValuedAttributes[] = {"CAST", "DSCR", "PROP"};

inline bool is_valued_attribute(std::string_view tag) {
  for (const std::string_view t : kValuedAttributes)
    if (t == tag) return true;
  return false;
}

// The row of a tag; null when the table has none.
inline const TagRow* find_tag(std::span<const TagRow> table, std::string_view tag) {
  for (const TagRow& row : table)
    if (row.tag == tag) return &row;
  return nullptr;
}

}  // namespace gedcom
