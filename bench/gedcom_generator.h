// A synthetic GEDCOM 5.5 file for the import benchmark: families over
// generations with names, sexes, births and deaths with dates and places,
// marriages, occupations, residences, notes with continuation lines, and
// citations of shared source records held in repositories. UTF-8, CR LF.
// The same options give the same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "bench/random.h"

namespace bench {

// Makes a GEDCOM text in two passes driven by one seeded random generator. The first pass builds
// persons and families in memory, marrying sons of earlier families to new wives until the wanted
// number of persons is reached. The second writes the header, repositories, sources, persons and
// families as text lines. The passes are separate because a person's record names the family they
// marry into, which is known only once later families exist.
struct GedcomOptions {
  int persons = 100000;
  uint64_t seed = 7;
};

// Neither count includes the unused slot 0. The persons equal the number asked for, but are at
// least 2.
struct GedcomCounts {
  int persons = 0;
  int families = 0;
};

// The whole file as one text.
inline std::string generate_gedcom(const GedcomOptions& options, GedcomCounts* counts = nullptr);

// --- Implementation -------------------------------------------------------------

namespace gedcom_detail {

inline const char* const kMale[] = {"John", "William", "J\xC3\xA1nos", "Istv\xC3\xA1n", "Johann", "Friedrich",
                                    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "George", "Henry", "B\xC3\xA9la"};
inline const char* const kFemale[] = {"Mary",
                                      "Elizabeth",
                                      "M\xC3\xA1ria",
                                      "Erzs\303\251bet",
                                      "Anna",
                                      "Sophie",
                                      "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F",
                                      "Alice",
                                      "Jane",
                                      "Ilona"};
// The first pass draws surname indexes with a literal 12, so that number must change with the
// length of this list.
inline const char* const kSurnames[] = {"Smith",
                                        "Taylor",
                                        "Nagy",
                                        "Kov\303\241cs",
                                        "M\xC3\xBCller",
                                        "Schmidt",
                                        "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
                                        "Brown",
                                        "Kiss",
                                        "Weber",
                                        "Wilson",
                                        "T\xC3\xB3th"};
inline const char* const kPlaces[] = {
    "London, Middlesex, England",          "York, Yorkshire, England",
    "Budapest, Pest, Magyarorsz\xC3\xA1g", "P\303\251cs, Baranya, Magyarorsz\xC3\xA1g",
    "Berlin, Brandenburg, Deutschland",    "M\xC3\xBCnchen, Bayern, Deutschland",
    "Boston, Suffolk, Massachusetts, USA", "Springfield"};
inline const char* const kOccupations[] = {"teacher", "farmer", "blacksmith", "clerk", "weaver", "merchant"};
inline const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

using bench::Random;

// N comes from the array itself, so a longer or shorter list needs no other change. Each pick
// advances the shared generator.
template <class T, size_t N>
const T& pick(Random& r, const T (&items)[N]) {
  return items[r.below(static_cast<int>(N))];
}

// Links are indexes, not pointers: surname into kSurnames, famc into families as a child, fams as
// a spouse. Zero means no such family, which works because family 0 is never a real one.
struct Person {
  bool male = false;
  int surname = 0;
  int birth_year = 0;
  int famc = 0;
  int fams = 0;
};

}  // namespace gedcom_detail

// Every draw comes from r, so adding, removing or moving one changes all the random values after
// it, even for the same seed.
inline std::string generate_gedcom(const GedcomOptions& options, GedcomCounts* counts) {
  using namespace gedcom_detail;
  Random r(options.seed);
  // Two is the smallest size that holds a couple.
  const int n = options.persons < 2 ? 2 : options.persons;
  std::deque<Person> people(1);  // people[0] unused: xrefs count from 1
  struct Family {
    int husband, wife, year;
    std::deque<int> children;
  };
  std::deque<Family> families(1);
  std::deque<int> single;  // grown children not yet married
  const auto add_person = [&](bool male, int surname, int year) {
    people.push_back({male, surname, year, 0, 0});
    return static_cast<int>(people.size() - 1);
  };
  while (static_cast<int>(people.size()) - 1 < n) {
    // A husband from the children of earlier families when there is one.
    int husband = 0;
    // Takes the oldest waiting child first. Daughters met on the way are dropped from the queue
    // and stay unmarried, since each wife is a newly made person.
    while (!single.empty() && !husband) {
      const int p = single.front();
      single.pop_front();
      if (people[p].male) husband = p;
    }
    if (!husband) husband = add_person(true, r.below(12), 1700 + r.below(20));
    // The new husband may have filled the last place; a wife would then exceed n, so he stays
    // without a family.
    if (static_cast<int>(people.size()) - 1 >= n) break;
    const int year = people[husband].birth_year;
    const int wife = add_person(false, r.below(12), year + r.below(6) - 2);
    // The husband marries at 22 to 29. His wife is born from 2 years before him to 3 years after,
    // so she is 19 to 31.
    families.push_back({husband, wife, year + 22 + r.below(8), {}});
    const int family = static_cast<int>(families.size() - 1);
    people[husband].fams = people[wife].fams = family;
    const int children = 1 + r.below(4);
    for (int c = 0; c < children && static_cast<int>(people.size()) - 1 < n; ++c) {
      // Children come every second year from the year after the marriage: for 1725 they are born
      // in 1726, 1728, 1730 and 1732. They take the husband's surname.
      const int child = add_person(r.chance(50), people[husband].surname, families[family].year + 1 + 2 * c);
      people[child].famc = family;
      families[family].children.push_back(child);
      single.push_back(child);
    }
  }

  std::string out;
  out.reserve(static_cast<size_t>(n) * 260);
  char line[512];
  // Text without arguments is added as it stands, not read as a format. A formatted line has to
  // fit in the 512-byte buffer.
  const auto put = [&](const char* format, auto... args) {
    if constexpr (sizeof...(args) == 0) {
      out += format;
    } else {
      const int k = std::snprintf(line, sizeof line, format, args...);
      out.append(line, static_cast<size_t>(k < 0 ? 0 : k));
    }
    out += "\r\n";
  };
  // The result points to one static buffer that the next call overwrites, so use it before asking
  // for another date, with one date per put.
  const auto date = [&](int year) {
    static char text[32];
    std::snprintf(text, sizeof text, "%d %s %d", 1 + r.below(28), pick(r, kMonths), year);
    return text;
  };
  put("0 HEAD");
  put("1 SOUR BENCH");
  put("1 GEDC");
  put("2 VERS 5.5");
  put("2 FORM LINEAGE-LINKED");
  put("1 CHAR UTF-8");
  put("1 SUBM @U1@");
  put("0 @U1@ SUBM");
  put("1 NAME Bench Generator");
  for (int i = 1; i <= 10; ++i) {
    put("0 @R%d@ REPO", i);
    put("1 NAME Archive %d", i);
  }
  for (int i = 1; i <= 200; ++i) {
    put("0 @S%d@ SOUR", i);
    put("1 TITL Parish register %d", i);
    put("1 AUTH Parish of %s", pick(r, kPlaces));
    // Sources are spread evenly over the ten repositories: source 9 goes to R10, source 10 to R1.
    put("1 REPO @R%d@", 1 + i % 10);
  }
  for (int i = 1; i < static_cast<int>(people.size()); ++i) {
    const Person& p = people[i];
    put("0 @I%d@ INDI", i);
    put("1 NAME %s /%s/", p.male ? pick(r, kMale) : pick(r, kFemale), kSurnames[p.surname]);
    put("1 SEX %s", p.male ? "M" : "F");
    put("1 BIRT");
    put("2 DATE %s", date(p.birth_year));
    put("2 PLAC %s", pick(r, kPlaces));
    if (r.chance(30)) {
      // The 200 must match the number of source records written above, or citations would point to
      // nothing.
      put("2 SOUR @S%d@", 1 + r.below(200));
      put("3 PAGE p. %d", 1 + r.below(400));
    }
    // Anyone born before 1950 gets a death; of the later ones about a fifth do.
    if (p.birth_year < 1950 || r.chance(20)) {
      put("1 DEAT");
      put("2 DATE %s%s", r.chance(20) ? "ABT " : "", date(p.birth_year + 40 + r.below(50)));
      put("2 PLAC %s", pick(r, kPlaces));
    }
    if (r.chance(40)) {
      put("1 OCCU %s", pick(r, kOccupations));
      // Work ends at 40, the earliest age at death, so it never outlasts the person: born 1726, it
      // runs from 1746 to 1766.
      put("2 DATE FROM %d TO %d", p.birth_year + 20, p.birth_year + 40);
    }
    if (r.chance(20)) {
      put("1 RESI");
      put("2 ADDR %d High Street", 1 + r.below(90));
      put("3 CITY %s", "York");
      put("3 CTRY England");
    }
    if (r.chance(10)) {
      put("1 NOTE A note on this person, long enough to wrap onto a second line");
      put("2 CONT which goes on here, and then ends.");
    }
    // These mirror the CHIL, HUSB and WIFE lines written below; both sides come from the same
    // links, so they agree.
    if (p.famc) put("1 FAMC @F%d@", p.famc);
    if (p.fams) put("1 FAMS @F%d@", p.fams);
  }
  for (int f = 1; f < static_cast<int>(families.size()); ++f) {
    const Family& fam = families[f];
    put("0 @F%d@ FAM", f);
    put("1 HUSB @I%d@", fam.husband);
    put("1 WIFE @I%d@", fam.wife);
    for (int c : fam.children) put("1 CHIL @I%d@", c);
    put("1 MARR");
    put("2 DATE %s", date(fam.year));
    put("2 PLAC %s", pick(r, kPlaces));
  }
  put("0 TRLR");
  if (counts) *counts = {static_cast<int>(people.size()) - 1, static_cast<int>(families.size()) - 1};
  return out;
}

}  // namespace bench
