// The integrity check of a person before he is committed: missing sex or
// name, relation conflicts, loops of ancestry, two biological parents of one
// sex, self-marriage, same-sex couples and implausible dates. It reads the
// person window's working copies (root "person" with list entries carrying
// @sort, and root "couples") and, for relatives, couples' events and
// ancestry, the stored Family document. Nothing is corrected; the caller
// decides whether to commit.
#pragma once

#include <cstdint>
#include <vector>

#include "model/database.h"
#include "store/small_arrays.h"
#include "store/xml.h"
#include "texts/text_ids.h"

// One finding, in the layout the error list reads: the message's text id,
// the text id of the person window page, the control on that page, and the
// entry's row (0 for fields).
struct PersonProblem {
  int32_t message;
  int32_t page;
  int32_t control;
  int32_t row;
};

using PersonProblems = RecordArray<PersonProblem>;

namespace person {

// Pages and controls of the person window that problems point at.
constexpr int kNamesPage = txt::kNames;
constexpr int kFamiliesPage = txt::kFamilies;
constexpr int kNamesGrid = 21022;
constexpr int kSexButtons = 21029;
constexpr int kBirthDeathGrid = 21037;
constexpr int kFathersGrid = 21045;
constexpr int kMothersGrid = 21047;
constexpr int kSpousesGrid = 21072;
constexpr int kChildrenGrid = 21081;

// Messages (text ids).
constexpr int kListedOnce = txt::kPersonListedTwice;
constexpr int kFatherAndMother = txt::kBothFatherAndMother;
constexpr int kFatherAndChild = txt::kBothFatherAndChild;
constexpr int kMotherAndChild = txt::kBothMotherAndChild;
constexpr int kFatherAndSpouse = txt::kBothFatherAndSpouse;
constexpr int kMotherAndSpouse = txt::kBothMotherAndSpouse;
constexpr int kChildAndSpouse = txt::kBothChildAndSpouse;
constexpr int kMotherNotFemale = txt::kOnlyFemalesMothers;
constexpr int kFatherNotMale = txt::kOnlyMalesFathers;
constexpr int kFatherDescendsFromMother = txt::kFatherDescendsFromMother;
constexpr int kMotherDescendsFromFather = txt::kMotherDescendsFromFather;
constexpr int kOwnAncestor = txt::kOwnAncestor;
constexpr int kOwnDescendant = txt::kOwnDescendant;
constexpr int kMarriesSelf = txt::kMarriesSelf;
constexpr int kSameSexCouple = txt::kWifeFemaleHusbandMale;
constexpr int kTwoBiologicalMothers = txt::kOneBiologicalMother;
constexpr int kTwoBiologicalFathers = txt::kOneBiologicalFather;
constexpr int kNoSex = txt::kSexMandatory;
constexpr int kNoName = txt::kNameMandatory;
constexpr int kDeathDate = txt::kDateDeathPossiblyWrong;
constexpr int kWeddingDate = txt::kDateWeddingPossiblyWrong;
constexpr int kDivorceDate = txt::kDateDivorcePossiblyWrong;
constexpr int kChildBirthDate = txt::kChildBirthDatePossiblyWrong;

// Plausible ages. The person window checks with the wide limits, the
// database check with the narrow ones.
struct Limits {
  int longest_life;       // years
  int youngest_parent;    // years, also at a wedding or divorce
  int oldest_at_wedding;  // years, compared by years only
  int oldest_parent;      // years
};
constexpr Limits kWideLimits{140, 10, 95, 100};
constexpr Limits kNarrowLimits{110, 14, 80, 75};
const Limits& limits(bool narrow);

// One entry of a relation list of the working copy (fathers, mothers,
// children, couples).
struct RelationEntry {
  int id = 0;             // the relative (or couple); 0 when none
  int row = 0;            // @sort, or the index among its siblings without one
  bool active = true;     // @sort is 0 or more (or absent)
  bool biological = false;        // active, and @type empty or "biological"
  bool typed_biological = false;  // @type is "biological" itself
};

// The entries at path ("person/fathers/father") of the document, in order.
std::vector<RelationEntry> read_relations(xml& doc, XmlCursorHandle cursor, const char* path);

// txt::kPersonListedTwice for every biological entry whose id came earlier among the
// biological entries of the same list.
void check_listed_once(const std::vector<RelationEntry>& list, int page, int control, PersonProblems& problems);
// The message for every biological entry of `second` whose id is among the
// biological entries of `first`.
void check_role_conflicts(const std::vector<RelationEntry>& first, const std::vector<RelationEntry>& second,
                          int message, int page, int control, PersonProblems& problems);
// The message for every biological entry whose id is one of the partners.
void check_spouse_conflicts(const std::vector<RelationEntry>& list, const std::vector<int>& partners,
                            int message, int page, int control, PersonProblems& problems);

// Whether a is an ancestor of b (or b itself) through stored biological
// parents. `persons` is a cursor on Family/persons of doc (indexed
// on @id for speed). False when either id is 0. Each person is visited once,
// so shared ancestors cost nothing extra and loops end.
bool is_ancestor(xml& doc, int a, int b, XmlCursorHandle persons);

// Checks the person of the working document (root "person") against the
// working couples document (root "couples") and the family stored in db. The
// problems are emptied first and then filled in check order. 0 when nothing
// was found; 1 (with g_last_error 1) when something was; 1 with the
// engine's code and no problems when the stored family could not be read.
[[nodiscard]] int validate(family::Database& db, xml& working, xml& couples, PersonProblems* problems, bool narrow);

}  // namespace person
