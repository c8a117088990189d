// Generated family documents for the benchmarks: persons with a name, a sex,
// birth and death events with date and place, a couple and the ids of
// their parents.
#pragma once

#include <cstdio>
#include <memory>

#include "bench/must.h"
#include "store/xml.h"

namespace bench {

// Builds an in-memory family document whose values are all computed from each person's number, so
// the same count gives the same document. build_family creates the root, appends the persons in
// turn and hands the document to the caller. The paths carry no index, so an element has to be
// appended before the lines that fill it.
inline const char* const kGiven[] = {"Anna", "Bela", "Cili", "Denes", "Erzsebet", "Ferenc", "Gizella", "Henrik"};
inline const char* const kFamily[] = {"Kovacs", "Nagy", "Szabo", "Toth", "Horvath", "Varga", "Kiss", "Molnar"};

inline std::unique_ptr<xml> build_family(int persons) {
  auto doc = std::make_unique<xml>(0x20000);
  must(doc->create(nullptr, "Family"));
  must(doc->set_attr(0, "Family/version", "2.5.0"));
  char name[64];
  char date[16];
  for (int i = 1; i <= persons; ++i) {
    must(doc->append(0, "Family/persons/person"));
    must(doc->set_attr_int(0, "Family/persons/person/id", i));
    must(doc->set_attr(0, "Family/persons/person/sex", i % 2 ? "M" : "F"));
    // The family name changes with every person, the given name after every eight, so names repeat
    // after 64 persons. Person 10 is Szabo Bela.
    std::snprintf(name, sizeof name, "%s %s", kFamily[i % 8], kGiven[(i / 8) % 8]);
    must(doc->set_text(0, "Family/persons/person/names/name", name));
    must(doc->append(0, "Family/persons/person/events/event"));
    must(doc->set_attr(0, "Family/persons/person/events/event/type", "BIRT"));
    // Days stop at 28, which every month has: person 10 is born on 1710.11.11.
    std::snprintf(date, sizeof date, "%d.%02d.%02d", 1700 + i % 300, 1 + i % 12, 1 + i % 28);
    must(doc->set_text(0, "Family/persons/person/events/event/date", date));
    must(doc->set_attr(0, "Family/persons/person/events/event/place/city", "Budapest"));
    must(doc->set_attr(0, "Family/persons/person/events/event/place/country", "Hungary"));
    must(doc->append(0, "Family/persons/person/events/event"));
    must(doc->set_attr(0, "Family/persons/person/events/event/type", "DEAT"));
    // Both years use i % 300, so death comes 60 calendar years after birth: 1770.04.20 for person
    // 10.
    std::snprintf(date, sizeof date, "%d.%02d.%02d", 1760 + i % 300, 1 + (i + 5) % 12, 1 + (i + 9) % 28);
    must(doc->set_text(0, "Family/persons/person/events/event/date", date));
    must(doc->set_attr(0, "Family/persons/person/events/event/place/city", "Debrecen"));
    must(doc->set_attr(0, "Family/persons/person/events/event/place/country", "Hungary"));
    must(doc->set_attr(0, "Family/persons/person/lastmod", "2026-12-12T10:00:00Z"));
    must(doc->set_int(0, "Family/persons/person/couples/couple", i / 2));
    // From person 3 on, both parent numbers are below the person's own (3 gets 1 and 2). Person 2
    // would become its own mother.
    if (i > 2) {
      must(doc->set_int(0, "Family/persons/person/fathers/father", i / 2));
      must(doc->set_int(0, "Family/persons/person/mothers/mother", i / 2 + 1));
    }
  }
  return doc;
}

}  // namespace bench
