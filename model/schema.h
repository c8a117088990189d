// Names of the Family document (see model/SCHEMA.md for the whole schema).
// Paths are written at the point of use; these are the names that several
// units share and that must never drift apart.
#pragma once

namespace schema {

constexpr const char* kRoot = "Family";
// Written by every save; a file of a higher version is refused.
constexpr const char* kVersion = "2.5.0";

// Person sexes as stored in person/@sex (absent reads as unknown).
constexpr const char* kMale = "male";
constexpr const char* kFemale = "female";
constexpr const char* kUnknownSex = "unknown";

// Relation types of parent and child entries; a biological relation is
// stored without @type.
constexpr const char* kBiological = "biological";
constexpr const char* kAdopted = "adopted";
constexpr const char* kFoster = "foster";
constexpr const char* kStep = "step";
constexpr const char* kHypothetical = "hypothetical";

// Events listed by the person: type, list of the person that names them.
struct PersonList {
  const char* type;
  const char* list;  // below person/
};
constexpr PersonList kPersonLists[] = {
    {"BIRT", "born"},
    {"DEAT", "dead"},
    {"EDUC", "schools/school"},
    {"OCCU", "occupations/occupation"},
    {"RESI", "residences/residence"},
    {"ILLN", "illnesses/illness"},
};
// Events listed by the couple: type, element of the couple that names them.
constexpr PersonList kCoupleLists[] = {
    {"MARR", "wedding"},
    {"DIV", "divorce"},
    {"COHB", "cohabit"},
};
// Other family tags: owned by a couple through @cid alone.
constexpr const char* kOtherCoupleTags[] = {"ANUL", "DIVF", "ENGA", "MARB", "MARC", "MARL", "MARS"};

// The seven attributes of a place value, in part order.
constexpr const char* kPlaceParts[] = {"placename", "street", "city", "region", "ZIP", "country", "note"};

// Derived data, stripped by every save and recomputed at opening.
constexpr const char* kAccessories = "accessories";  // of persons/person
constexpr const char* kDerivedEventAttrs[] = {"arg", "p1", "p2"};  // p1, p2 only with @cid
constexpr const char* kDerivedCityElements[] = {"refno", "refs"};

// Marks that only working copies carry.
constexpr const char* kSort = "sort";
constexpr const char* kChangeMarker = "__different__";

}  // namespace schema
