// Realistic synthetic family databases for benchmarks and tests: families
// over several generations with English, Hungarian, German and Russian names,
// birth, death, marriage, occupation and residence events with dates and
// places, settlements and a few notes. The document is a sound Family
// document: relations mirrored, couples listed by both partners, births
// linked to the biological parents, unique ids and next_inner_id. The same
// options give the same document.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/must.h"
#include "bench/random.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace bench {

// Makes up a whole family database from a seeded random stream and stores it in an xml document or
// a file. A Generator first grows persons, couples and events in its own vectors, then numbers the
// settlements that were used, and last writes everything out, and that order matters because the
// writer needs the final id counter and the settlement ids. Persons, couples, events and
// settlements draw their ids from one shared counter, so no two records have the same id. The
// file-writing function builds on the in-memory one, and the cached variant calls it when the file
// can't be opened.
struct SyntheticOptions {
  int persons = 1000;  // exactly this many persons (at least 2)
  uint64_t seed = 1;
  int first_year = 1650;  // birth years of the first generation start here
};

// What was generated.
struct SyntheticCounts {
  // All the counts are filled in at the end of a successful write; a build that returns 1 leaves
  // the caller's struct as it was.
  int persons = 0;
  int couples = 0;
  int events = 0;
  // Settlements that at least one event takes place in, not the size of the tables.
  int cities = 0;
  // The first id still free after the settlements got theirs.
  int next_inner_id = 0;
};

// Builds the database into the document, which is emptied first; cursor 0
// ends on the root Family. Returns 0, or 1 when the document refuses.
inline int build_synthetic_family(xml& doc, const SyntheticOptions& options, SyntheticCounts* counts = nullptr);

// Builds the database and writes it as a .qvn file (pretty-printed with
// leaf groups, as every save does). Returns 0, or 1 with g_last_error.
inline int write_synthetic_family(const char16_t* path, const SyntheticOptions& options,
                           SyntheticCounts* counts = nullptr);

// The benchmarks' cached database: writes the generated database of that
// many persons (seed 2024) to path unless a file is there already. Ends the
// benchmark when it cannot be written.
inline void ensure_synthetic_family(const std::string& path, int persons);

// --- Implementation (header-only, so that tests and benchmarks share it) ----

namespace synthetic_detail {

using bench::Random;

// The same three names go into the list of cities and into the place of each event there, so an
// event repeats the names and holds no settlement id.
struct Settlement {
  const char* city;
  const char* region;
  const char* country;
};

// The array sizes are tied to the draws in Generator, which use the literal ranges 10, 6 and 4 and
// kCitiesPerLanguage. A table with fewer entries than its array would leave null pointers that a
// draw can pick, so change sizes, ranges and tables together.
struct Language {
  const char* male[10];
  const char* female[10];
  const char* surnames[10];
  const char* female_suffix;  // appended to a woman's surname
  // Turns the order in the full name around and also adds the sg attribute to the written name.
  bool surname_first;
  Settlement cities[5];
  const char* streets[4];
  const char* occupations[6];
};

// The texts are UTF-8 bytes in hex escapes. Some literals are cut in two, as in "Kov\xC3\xA1"
// "cs", because a hex escape runs on for as long as hex digits follow: without the cut the letter
// c would be read as part of the escape. Keep the cut wherever a letter from a to f or a digit
// comes next.
inline const Language kLanguages[] = {
    {{"John", "William", "James", "George", "Thomas", "Henry", "Charles", "Edward", "Robert", "Arthur"},
     {"Mary", "Elizabeth", "Sarah", "Margaret", "Anne", "Alice", "Emily", "Jane", "Catherine", "Eleanor"},
     {"Smith", "Taylor", "Brown", "Wilson", "Johnson", "Walker", "Wright", "Green", "Hall", "Wood"},
     "",
     false,
     {{"London", "Middlesex", "England"},
      {"York", "Yorkshire", "England"},
      {"Bristol", "Gloucestershire", "England"},
      {"Norwich", "Norfolk", "England"},
      {"Chester", "Cheshire", "England"}},
     {"High Street", "Church Lane", "Mill Road", "King Street"},
     {"teacher", "head teacher", "farmer", "blacksmith", "clerk", "weaver"}},
    {{"J\xC3\xA1nos", "Istv\xC3\xA1n", "L\xC3\xA1szl\xC3\xB3", "J\xC3\xB3zsef", "Ferenc", "S\xC3\xA1ndor", "G\xC3\xA1"
      "bor",
      "B\xC3\xA9la", "Imre", "Zolt\xC3\xA1n"},
     {"M\xC3\xA1ria", "Erzs\xC3\xA9" "bet", "Katalin", "Ilona", "\xC3\x89va", "Anna", "Zsuzsanna", "Margit",
      "Julianna", "Judit"},
     {"Nagy", "Kov\xC3\xA1" "cs", "T\xC3\xB3th", "Szab\xC3\xB3", "Horv\xC3\xA1th", "Varga", "Kiss", "Moln\xC3\xA1r",
      "N\xC3\xA9meth", "Farkas"},
     "",
     true,
     {{"Budapest", "Pest", "Magyarorsz\xC3\xA1g"},
      {"P\xC3\xA9" "cs", "Baranya", "Magyarorsz\xC3\xA1g"},
      {"Debrecen", "Hajd\xC3\xBA-Bihar", "Magyarorsz\xC3\xA1g"},
      {"Szeged", "Csongr\xC3\xA1" "d", "Magyarorsz\xC3\xA1g"},
      {"Gy\xC5\x91r", "Gy\xC5\x91r-Moson-Sopron", "Magyarorsz\xC3\xA1g"}},
     {"F\xC5\x91 utca", "Kossuth utca", "Pet\xC5\x91" "fi utca", "Templom t\xC3\xA9r"},
     {"tan\xC3\xADt\xC3\xB3", "f\xC3\xB6ldm\xC5\xB1ves", "kov\xC3\xA1" "cs", "moln\xC3\xA1r", "keresked\xC5\x91",
      "sz\xC3\xBA" "cs"}},
    {{"Johann", "Friedrich", "Heinrich", "Wilhelm", "Karl", "Ludwig", "Georg", "Otto", "Ernst", "J\xC3\xBCrgen"},
     {"Anna", "Maria", "Elisabeth", "Katharina", "Margarethe", "Sophie", "Charlotte", "Luise", "Gertrud", "Helene"},
     {"M\xC3\xBCller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz",
      "Hoffmann"},
     "",
     false,
     {{"Berlin", "Brandenburg", "Deutschland"},
      {"M\xC3\xBCnchen", "Bayern", "Deutschland"},
      {"K\xC3\xB6ln", "Rheinland", "Deutschland"},
      {"Leipzig", "Sachsen", "Deutschland"},
      {"Hamburg", "Hamburg", "Deutschland"}},
     {"Hauptstra\xC3\x9F" "e", "Kirchgasse", "Bahnhofstra\xC3\x9F" "e", "Marktplatz"},
     {"Lehrer", "Bauer", "Schmied", "M\xC3\xBCller", "Kaufmann", "Schneider"}},
    {{"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x90\xD0\xBB\xD0\xB5\xD0\xBA\xD1\x81\xD0\xB5\xD0\xB9",
      "\xD0\x9D\xD0\xB8\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xB0\xD0\xB9", "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9",
      "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
      "\xD0\x9C\xD0\xB8\xD1\x85\xD0\xB0\xD0\xB8\xD0\xBB", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80",
      "\xD0\x90\xD0\xBD\xD0\xB4\xD1\x80\xD0\xB5\xD0\xB9",
      "\xD0\x92\xD0\xBB\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\xA4\xD1\x91\xD0\xB4\xD0\xBE\xD1\x80"},
     {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F",
      "\xD0\x95\xD0\xBA\xD0\xB0\xD1\x82\xD0\xB5\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB0", "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0",
      "\xD0\xA2\xD0\xB0\xD1\x82\xD1\x8C\xD1\x8F\xD0\xBD\xD0\xB0", "\xD0\x9D\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C\xD1\x8F",
      "\xD0\x95\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0", "\xD0\x98\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB0",
      "\xD0\xA1\xD0\xBE\xD1\x84\xD1\x8C\xD1\x8F", "\xD0\x94\xD0\xB0\xD1\x80\xD1\x8C\xD1\x8F"},
     {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2", "\xD0\xA1\xD0\xBC\xD0\xB8\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2",
      "\xD0\x9A\xD1\x83\xD0\xB7\xD0\xBD\xD0\xB5\xD1\x86\xD0\xBE\xD0\xB2", "\xD0\x9F\xD0\xBE\xD0\xBF\xD0\xBE\xD0\xB2",
      "\xD0\x92\xD0\xB0\xD1\x81\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xB2", "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
      "\xD0\xA1\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2",
      "\xD0\x9C\xD0\xB8\xD1\x85\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xBE\xD0\xB2",
      "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA\xD0\xBE\xD0\xB2", "\xD0\xA4\xD1\x91\xD0\xB4\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB2"},
     "\xD0\xB0",
     false,
     {{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xBE\xD0\xB2\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F",
       "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"},
      {"\xD0\xA2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x8C", "\xD0\xA2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F",
       "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"},
      {"\xD0\x9A\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBD\xD1\x8C", "\xD0\x9A\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBD\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F",
       "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"},
      {"\xD0\xAF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBB\xD1\x8C",
       "\xD0\xAF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB0\xD0\xB2\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F",
       "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"},
      {"\xD0\xA2\xD1\x83\xD0\xBB\xD0\xB0", "\xD0\xA2\xD1\x83\xD0\xBB\xD1\x8C\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F",
       "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"}},
     {"\xD0\xA1\xD0\xB0\xD0\xB4\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F", "\xD0\x9B\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB0\xD1\x8F",
      "\xD0\xA6\xD0\xB5\xD1\x80\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F",
      "\xD0\x9C\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD0\xBE\xD0\xBD\xD0\xBD\xD0\xB0\xD1\x8F"},
     {"\xD1\x83\xD1\x87\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C",
      "\xD0\xBA\xD1\x80\xD0\xB5\xD1\x81\xD1\x82\xD1\x8C\xD1\x8F\xD0\xBD\xD0\xB8\xD0\xBD",
      "\xD0\xBA\xD1\x83\xD0\xB7\xD0\xBD\xD0\xB5\xD1\x86", "\xD0\xBA\xD1\x83\xD0\xBF\xD0\xB5\xD1\x86",
      "\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD1\x80\xD1\x8C", "\xD0\xBC\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xB8\xD0\xBA"}},
};
constexpr int kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];
// Must equal the size of Language::cities; settlement numbers are packed and unpacked with it.
constexpr int kCitiesPerLanguage = 5;
// Births and marriages are held to this year at the latest, and a death that would fall in it or
// after it isn't recorded, so the person counts as living.
constexpr int kLastYear = 2024;

// A settlement is one number across all languages: 7 is language 7 / 5 = 1 and entry 7 % 5 = 2,
// which is Debrecen. The street is an entry in the street list of the settlement's language, which
// needn't be the language of the person.
struct Place {
  int city = -1;  // language * 5 + index; -1 none
  int street = -1;
  int house = 0;
};

// Belongs either to a person or to a couple; the other owner stays 0, which is never a real id.
// The char pointers refer to string literals or the tables above, so copying or moving an event is
// fine and nothing is freed.
struct Event {
  int id = 0;
  const char* type = "";
  int person = 0;  // owner (person events)
  int couple = 0;  // owner (couple events)
  std::string date;
  Place place;
  const char* occupation = nullptr;
  const char* note = nullptr;
  // Ids of the persons taking part, the owner first for events of a person.
  std::vector<int> plinks;
};

// Refers to a person by id, not by position in the vector. The same type is stored at both ends,
// with the parent and with the child.
struct Relation {
  int id;
  const char* type;  // null: biological
};

// Names are kept as positions in the tables of the person's language and turned into text when
// written. The lists hold ids of persons, couples and events, never vector positions.
struct Person {
  int id = 0;
  bool male = false;
  int language = 0;
  int given = 0;
  int surname = 0;
  int birth_year = 0;
  int death_year = 0;  // 0: living
  // 0 when there is no such event; this works because ids start at 1.
  int born = 0;        // event ids
  int dead = 0;
  std::vector<Relation> fathers;
  std::vector<Relation> mothers;
  std::vector<Relation> children;
  std::vector<int> couples;
  std::vector<int> residences;
  std::vector<int> occupations;
  const char* note = nullptr;
};

// p1 is the husband and p2 the wife. Position + 1 isn't the same as the id: the first couple has
// persons 1 and 2 and takes id 3 itself, so the third person, stored here as 3, has id 4. Go
// through persons_[p1 - 1] to get the id.
struct Couple {
  int id = 0;
  int p1 = 0;  // person indexes + 1
  int p2 = 0;
  int wedding = 0;
  // Year of the marriage, kept even when no wedding event is made; it also sets when children can
  // start.
  int year = 0;
};

// Methods here pass vector positions around, while the stored links are ids; keep the two apart
// when adding a call. Use it once: grow, assign_city_ids, write.
class Generator {
 public:
  Generator(const SyntheticOptions& options) : options_(options), random_(options.seed) {}

  // Fills persons_ up to the target by working through a queue of couples, each giving children,
  // who may marry and join the end of the queue. The other life events and the weddings follow
  // when all persons exist.
  void grow() {
    // At least 2, so that the first founding couple fits. new_person applies the same floor, and
    // the two must agree for the count to come out exact.
    const int target = options_.persons < 2 ? 2 : options_.persons;
    persons_.reserve(static_cast<size_t>(target));
    // Taken from the front and added at the back, so older couples get their children first. Those
    // still waiting when the target is reached stay in the database without children.
    std::deque<int> open;  // couples whose children are still to come
    while (static_cast<int>(persons_.size()) < target) {
      // An empty queue starts a new family even with room for one person; the extra families
      // started by chance need room for two.
      if (open.empty() || (target - static_cast<int>(persons_.size()) >= 2 && random_.chance(1))) {
        // A new founding couple.
        const int language = random_.below(kLanguageCount);
        const int year = options_.first_year + random_.below(120);
        const int husband = new_person(true, language, random_.below(10), year);
        const int wife = new_person(false, language, random_.below(10), year + random_.between(-5, 2));
        // The husband took the last free place. With a target of 3 and a first couple without
        // children, the third person is a new husband for whom no wife fits, and he stays single.
        if (wife < 0) break;
        open.push_back(new_couple(husband, wife, year + random_.between(18, 30)));
        continue;
      }
      const int c = open.front();
      open.pop_front();
      // A copy, because the marriages of the children below add to couples_ and may move its
      // storage.
      const Couple couple = couples_[c];
      const int father_index = couple.p1 - 1;
      const int mother_index = couple.p2 - 1;
      // Children start after the marriage and after both parents have turned 18. With a husband
      // born in 1700, a wife born in 1702 and a marriage in 1718, this gives max(1718, 1702 + 18)
      // = 1720, and the first child comes in 1721 at the earliest.
      int year = std::max(couple.year,
                          std::max(persons_[father_index].birth_year, persons_[mother_index].birth_year) + 18);
      const int children = random_.between(0, 5);
      for (int k = 0; k < children && static_cast<int>(persons_.size()) < target; ++k) {
        year += random_.between(1, 4);
        // The year only goes up from child to child, so no later one could fit either.
        if (year > kLastYear) break;
        const bool male = random_.chance(51);
        // Children take the language and the surname entry of the father together; a surname
        // number means nothing without its language.
        const int child = new_person(male, persons_[father_index].language, persons_[father_index].surname, year);
        if (child < 0) break;
        add_parent(child, father_index, nullptr);
        add_parent(child, mother_index, nullptr);
        // Has to come after both add_parent calls, since the birth event copies the biological
        // parents from the child's lists as they are now.
        birth_event(child);
        // Now and then a child is also adopted into another family.
        if (random_.chance(1) && persons_.size() > 10) {
          // The child is the newest person and so the last in the vector; the range one short of
          // the size leaves it out.
          const int other = random_.below(static_cast<int>(persons_.size()) - 1);
          // An adopting parent must be at least 17 years older: for a child born in 1800, one born
          // in 1783 passes (1799 < 1800) and one born in 1784 doesn't. The biological parents are
          // ruled out, so nobody is both to the same child.
          if (other != child && other != father_index && other != mother_index &&
              persons_[other].birth_year + 16 < persons_[child].birth_year && !has_parent(child, other)) {
            add_parent(child, other, "adopted");
          }
        }
        // Grown children marry; some marry twice, which gives half-siblings.
        const Person p = persons_[child];
        // A death year of 0 means living, which counts as grown up here; the birth year is checked
        // separately on the next line.
        const bool grows_up = !p.death_year || p.death_year - p.birth_year >= 16;
        if (grows_up && p.birth_year + 20 <= kLastYear && random_.chance(75)) {
          const int marriages = random_.chance(8) ? 2 : 1;
          for (int m = 0; m < marriages && static_cast<int>(persons_.size()) < target; ++m) {
            const int language = random_.chance(85) ? p.language : random_.below(kLanguageCount);
            const int spouse = new_person(!p.male, language, random_.below(10), p.birth_year + random_.between(-6, 6));
            if (spouse < 0) break;
            const int husband = p.male ? child : spouse;
            const int wife = p.male ? spouse : child;
            // For someone born in 1800 the first marriage falls in 1819 to 1832 and the second in
            // 1831 to 1844; new_couple caps both at kLastYear. Each marriage has its own spouse
            // and its own place in the queue.
            open.push_back(new_couple(husband, wife, p.birth_year + random_.between(19, 32) + m * 12));
          }
        }
      }
    }
    // Children already have their birth events from the loop above; founders and spouses who
    // married in get theirs here, if at all.
    for (size_t i = 0; i < persons_.size(); ++i) life_events(static_cast<int>(i));
    for (Couple& c : couples_) wedding_event(c);
  }

  // Writes the finished vectors section by section, one cursor at a time, released before the next
  // is opened. A refusal at the root or at the persons section returns 1; the later calls go
  // through must.
  int write(xml& doc, SyntheticCounts* counts) {
    doc.clear();
    if (doc.create(nullptr, "Family")) return 1;
    must(doc.set_attr(0, "Family/version", "2.5.0"));
    must(doc.set_attr(0, "Family/creation_date", "2024-01-01T00:00:00Z"));
    // Correct only because the settlements have been numbered already; otherwise their ids would
    // be handed out again to new records.
    must(doc.set_int(0, "Family/next_inner_id", next_id_));
    must(doc.set_text(0, "Family/description", "Synthetic database for benchmarks"));
    XmlCursorHandle c = xml::kNoCursor;
    // The empty element is made first so that there is something for the cursor to open. Paths
    // given with that cursor start at the section's own name, as those of cursor 0 start at
    // Family.
    if (doc.set_text(0, "Family/persons", "") || doc.open_cursor(&c, 0, "Family/persons")) return 1;
    for (const Person& p : persons_) write_person(doc, c, p);
    doc.release_cursor(c);
    if (!couples_.empty()) {
      must(doc.set_text(0, "Family/couples", ""));
      must(doc.open_cursor(&c, 0, "Family/couples"));
      for (const Couple& couple : couples_) write_couple(doc, c, couple);
      doc.release_cursor(c);
    }
    must(doc.set_text(0, "Family/events", ""));
    must(doc.open_cursor(&c, 0, "Family/events"));
    for (const Event& e : events_) write_event(doc, c, e);
    doc.release_cursor(c);
    must(doc.set_text(0, "Family/cities", ""));
    must(doc.open_cursor(&c, 0, "Family/cities"));
    int cities = 0;
    for (int l = 0; l < kLanguageCount; ++l) {
      for (int k = 0; k < kCitiesPerLanguage; ++k) {
        // A settlement without events has no id, so it is left out.
        if (!city_used_[l * kCitiesPerLanguage + k]) continue;
        const Settlement& s = kLanguages[l].cities[k];
        must(doc.append(c, "cities/city"));
        must(doc.set_attr_int(c, "cities/city/id", city_ids_[l * kCitiesPerLanguage + k]));
        must(doc.set_attr(c, "cities/city/names/name/city", s.city));
        must(doc.set_attr(c, "cities/city/names/name/region", s.region));
        must(doc.set_attr(c, "cities/city/names/name/country", s.country));
        ++cities;
      }
    }
    doc.release_cursor(c);
    if (counts) {
      counts->persons = static_cast<int>(persons_.size());
      counts->couples = static_cast<int>(couples_.size());
      counts->events = static_cast<int>(events_.size());
      counts->cities = cities;
      counts->next_inner_id = next_id_;
    }
    return 0;
  }

 private:
  // Returns the position of the new person, or -1 once the target is reached; callers must check
  // before using it as an index. Sex, language, surname and birth year are given, the rest is
  // drawn.
  int new_person(bool male, int language, int surname, int birth_year) {
    if (static_cast<int>(persons_.size()) >= (options_.persons < 2 ? 2 : options_.persons)) return -1;
    Person p;
    p.id = next_id_++;
    p.male = male;
    p.language = language;
    p.given = random_.below(10);
    p.surname = surname;
    p.birth_year = std::min(birth_year, kLastYear);
    // Either a death in childhood, up to 12, or an age from 30 to 95. No drawn age lies between,
    // so whoever dies young never reaches the marriage check in grow.
    const int age = random_.chance(10) ? random_.between(0, 12) : random_.between(30, 95);
    // Born in 1950 with an age of 80 gives 2030, which isn't before 2024, so death_year stays 0.
    if (p.birth_year + age < kLastYear) p.death_year = p.birth_year + age;
    // The ampersand and the angle brackets are there on purpose to be kept: they need escaping in
    // XML.
    if (random_.chance(2)) p.note = "Family papers & letters <kept by the archive>.";
    persons_.push_back(std::move(p));
    return static_cast<int>(persons_.size()) - 1;
  }

  // Takes the positions of two existing persons and puts the couple's id into both their lists,
  // which keeps the couple listed by each partner. Returns the position in couples_, as the queue
  // in grow needs.
  int new_couple(int husband, int wife, int year) {
    Couple c;
    c.id = next_id_++;
    c.p1 = husband + 1;
    c.p2 = wife + 1;
    c.year = std::min(year, kLastYear);
    persons_[husband].couples.push_back(c.id);
    persons_[wife].couples.push_back(c.id);
    couples_.push_back(c);
    return static_cast<int>(couples_.size()) - 1;
  }

  // Looks through both lists, so adoptive links count as well as biological ones.
  bool has_parent(int child, int parent) const {
    for (const auto& list : {persons_[child].fathers, persons_[child].mothers}) {
      for (const Relation& r : list) {
        if (r.id == persons_[parent].id) return true;
      }
    }
    return false;
  }

  // The sex of the parent picks the list, so an adopted child can have two fathers or two mothers.
  // Both directions are written here and nowhere else; a null type marks the link as biological.
  void add_parent(int child, int parent, const char* type) {
    Person& c = persons_[child];
    Person& p = persons_[parent];
    (p.male ? c.fathers : c.mothers).push_back({p.id, type});
    p.children.push_back({c.id, type});
  }

  // A date of the year in one of the forms people type.
  std::string date_of(int year) {
    char buffer[32];
    // For 1850, a form below 60 gives a full date such as 1850-03-07, 60 to 84 gives 1850, 85 to
    // 91 gives 1850? and 92 to 99 gives ..1850. Days stop at 28, so each month is valid without a
    // calendar.
    const int form = random_.below(100);
    if (form < 60) {
      std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", year, random_.between(1, 12), random_.between(1, 28));
    } else if (form < 85) {
      std::snprintf(buffer, sizeof buffer, "%d", year);
    } else if (form < 92) {
      std::snprintf(buffer, sizeof buffer, "%d?", year);
    } else {
      std::snprintf(buffer, sizeof buffer, "..%d", year);
    }
    return buffer;
  }

  // Mostly a settlement of the given language, sometimes of one drawn from all. Marking it used is
  // what later gives it an id and a place in the list of cities, so no place may be drawn after
  // assign_city_ids. The street stays unset for the caller to fill in.
  Place place_in(int language) {
    Place p;
    const int l = random_.chance(90) ? language : random_.below(kLanguageCount);
    p.city = l * kCitiesPerLanguage + random_.below(kCitiesPerLanguage);
    city_used_[p.city] = true;
    return p;
  }

  // Overwrites any id in the event and returns the new one, which the caller stores with the
  // owner.
  int add_event(Event e) {
    e.id = next_id_++;
    events_.push_back(std::move(e));
    return events_.back().id;
  }

  // Links the child first, then the biological fathers and mothers; adoptive parents have a type
  // and are passed over. For founders and spouses who married in, both lists are empty and the
  // child is the only link.
  void birth_event(int index) {
    Person& p = persons_[index];
    Event e;
    e.type = "BIRT";
    e.person = p.id;
    e.date = date_of(p.birth_year);
    e.place = place_in(p.language);
    e.plinks.push_back(p.id);
    for (const auto* list : {&p.fathers, &p.mothers}) {
      for (const Relation& r : *list) {
        if (!r.type) e.plinks.push_back(r.id);
      }
    }
    p.born = add_event(std::move(e));
  }

  // Adds occupation, residences and death for one person, in that order, and stores each event's
  // id back with the person.
  void life_events(int index) {
    Person& p = persons_[index];
    // The chance is drawn just for those without a birth event, so some founders and spouses stay
    // without one.
    if (!p.born && random_.chance(90)) birth_event(index);
    Person& q = persons_[index];
    // Last year that can carry an event: the death, or kLastYear for the living. Occupations and
    // residences need at least 18 years of life before it.
    const int end = q.death_year ? q.death_year : kLastYear;
    if (end - q.birth_year >= 18) {
      if (random_.chance(60)) {
        Event e;
        e.type = "OCCU";
        e.person = q.id;
        e.date = date_of(std::min(end, q.birth_year + random_.between(18, 30)));
        e.occupation = kLanguages[q.language].occupations[random_.below(6)];
        e.plinks.push_back(q.id);
        const int id = add_event(std::move(e));
        persons_[index].occupations.push_back(id);
      }
      const int residences = random_.below(3);
      for (int r = 0; r < residences; ++r) {
        Event e;
        e.type = "RESI";
        e.person = q.id;
        // Residences are ten years apart, but never after the end: born in 1800 and dead in 1820,
        // the first is in 1818 and the second in min(1820, 1828) = 1820.
        e.date = date_of(std::min(end, q.birth_year + 18 + r * 10));
        e.place = place_in(q.language);
        e.place.street = random_.below(4);
        e.place.house = random_.between(1, 120);
        e.plinks.push_back(q.id);
        const int id = add_event(std::move(e));
        persons_[index].residences.push_back(id);
      }
    }
    Person& d = persons_[index];
    if (d.death_year) {
      Event e;
      e.type = "DEAT";
      e.person = d.id;
      // Now and then the date is a single non-ASCII character with no year in it, so a reader of
      // death dates can't count on digits.
      e.date = random_.chance(3) ? std::string("\xE2\x80\xA0") : date_of(d.death_year);
      e.place = place_in(d.language);
      if (random_.chance(5)) e.note = "Cause noted in the parish register.";
      e.plinks.push_back(d.id);
      persons_[index].dead = add_event(std::move(e));
    }
  }

  // Takes the couple by reference to store the event's id; without a wedding it stays 0 and
  // write_couple leaves the element out. The place follows the wife's language.
  void wedding_event(Couple& c) {
    if (!random_.chance(85)) return;
    Event e;
    e.type = "MARR";
    e.couple = c.id;
    e.date = date_of(c.year);
    e.place = place_in(persons_[c.p2 - 1].language);
    e.plinks.push_back(persons_[c.p1 - 1].id);
    e.plinks.push_back(persons_[c.p2 - 1].id);
    c.wedding = add_event(std::move(e));
  }

  // Fills in the two parts and returns the full name, so both pointers must be valid. Entries 4
  // and 0 for a man give "Nagy Ferenc" in the second language, surname first, and "Thomas Smith"
  // in the first.
  std::string name_of(const Person& p, std::string* given, std::string* surname) const {
    const Language& l = kLanguages[p.language];
    *given = p.male ? l.male[p.given] : l.female[p.given];
    *surname = l.surnames[p.surname];
    // Added before the full name is put together, so the surn attribute and the full name agree.
    // Father and daughter share the surname entry and differ in this ending alone.
    if (!p.male) *surname += l.female_suffix;
    return l.surname_first ? *surname + " " + *given : *given + " " + *surname;
  }

  // The list path names the repeated element, for example persons/person/fathers/father, and the
  // attribute is that path with /type added. A biological link gets no type attribute, and an
  // empty list writes nothing.
  static void write_relations(xml& doc, XmlCursorHandle c, const char* list, const std::vector<Relation>& items) {
    const std::string type = std::string(list) + "/type";
    for (const Relation& r : items) {
      must(doc.append(c, list));
      must(doc.set_int(c, list, r.id));
      if (r.type) must(doc.set_attr(c, type.c_str(), r.type));
    }
  }

  static void write_ids(xml& doc, XmlCursorHandle c, const char* list, const std::vector<int>& ids) {
    for (int id : ids) {
      must(doc.append(c, list));
      must(doc.set_int(c, list, id));
    }
  }

  // The append comes first: the calls after it use the same path and are meant for the new
  // element. Events, lists and notes the person doesn't have are left out rather than written as 0
  // or empty.
  void write_person(xml& doc, XmlCursorHandle c, const Person& p) {
    must(doc.append(c, "persons/person"));
    must(doc.set_attr_int(c, "persons/person/id", p.id));
    must(doc.set_attr(c, "persons/person/sex", p.male ? "male" : "female"));
    must(doc.set_attr(c, "persons/person/lastmod", "2024-01-01T00:00:00Z"));
    std::string given, surname;
    const std::string name = name_of(p, &given, &surname);
    must(doc.set_text(c, "persons/person/names/name", name.c_str()));
    must(doc.set_attr(c, "persons/person/names/name/givn", given.c_str()));
    must(doc.set_attr(c, "persons/person/names/name/surn", surname.c_str()));
    if (kLanguages[p.language].surname_first) must(doc.set_attr(c, "persons/person/names/name/sg", "yes"));
    if (p.born) must(doc.set_int(c, "persons/person/born", p.born));
    if (p.dead) must(doc.set_int(c, "persons/person/dead", p.dead));
    write_relations(doc, c, "persons/person/fathers/father", p.fathers);
    write_relations(doc, c, "persons/person/mothers/mother", p.mothers);
    write_relations(doc, c, "persons/person/children/child", p.children);
    write_ids(doc, c, "persons/person/couples/couple", p.couples);
    write_ids(doc, c, "persons/person/residences/residence", p.residences);
    write_ids(doc, c, "persons/person/occupations/occupation", p.occupations);
    if (p.note) must(doc.set_text(c, "persons/person/note", p.note));
  }

  void write_couple(xml& doc, XmlCursorHandle c, const Couple& couple) {
    must(doc.append(c, "couples/couple"));
    must(doc.set_attr_int(c, "couples/couple/id", couple.id));
    // Turns position + 1 into the person's id, the form other records refer to.
    must(doc.set_int(c, "couples/couple/p1", persons_[couple.p1 - 1].id));
    must(doc.set_int(c, "couples/couple/p2", persons_[couple.p2 - 1].id));
    if (couple.wedding) must(doc.set_int(c, "couples/couple/wedding", couple.wedding));
  }

  void write_event(xml& doc, XmlCursorHandle c, const Event& e) {
    must(doc.append(c, "events/event"));
    must(doc.set_attr_int(c, "events/event/id", e.id));
    must(doc.set_attr(c, "events/event/type", e.type));
    if (e.person) must(doc.set_attr_int(c, "events/event/pid", e.person));
    if (e.couple) must(doc.set_attr_int(c, "events/event/cid", e.couple));
    if (!e.date.empty()) must(doc.set_text(c, "events/event/date", e.date.c_str()));
    if (e.place.city >= 0) {
      // Undoes the packing of place_in. The street is looked up in the same language as the
      // settlement, so a Hungarian living in London gets an English street.
      const Language& l = kLanguages[e.place.city / kCitiesPerLanguage];
      const Settlement& s = l.cities[e.place.city % kCitiesPerLanguage];
      if (e.place.street >= 0) {
        char street[96];
        std::snprintf(street, sizeof street, "%s %d", l.streets[e.place.street], e.place.house);
        must(doc.set_attr(c, "events/event/place/street", street));
      }
      must(doc.set_attr(c, "events/event/place/city", s.city));
      must(doc.set_attr(c, "events/event/place/region", s.region));
      must(doc.set_attr(c, "events/event/place/country", s.country));
    }
    if (e.note) must(doc.set_text(c, "events/event/note", e.note));
    if (e.occupation) must(doc.set_text(c, "events/event/occupation", e.occupation));
    write_ids(doc, c, "events/event/plinks/plink", e.plinks);
  }

  SyntheticOptions options_;
  // One stream feeds every choice, so an added, removed or moved draw changes all the data after
  // it for the same seed.
  Random random_;
  // Starts at 1 to keep 0 free for "none" in the id fields.
  int next_id_ = 1;
  std::vector<Person> persons_;
  std::vector<Couple> couples_;
  std::vector<Event> events_;
  bool city_used_[kLanguageCount * kCitiesPerLanguage] = {};

 public:
  // Settlements take the ids after every other record.
  void assign_city_ids() {
    for (int i = 0; i < kLanguageCount * kCitiesPerLanguage; ++i) {
      // Unused settlements leave no gap: with a counter at 500 and just 0 and 7 in use, these get
      // 500 and 501, and next_inner_id becomes 502.
      if (city_used_[i]) city_ids_[i] = next_id_++;
    }
  }

 private:
  int city_ids_[kLanguageCount * kCitiesPerLanguage] = {};
};

}  // namespace synthetic_detail

inline int build_synthetic_family(xml& doc, const SyntheticOptions& options, SyntheticCounts* counts) {
  synthetic_detail::Generator g(options);
  g.grow();
  g.assign_city_ids();
  return g.write(doc, counts);
}

inline int write_synthetic_family(const char16_t* path, const SyntheticOptions& options, SyntheticCounts* counts) {
  xml doc(1 << 20);
  // The counts are already filled in at this point, even if the save below fails.
  if (build_synthetic_family(doc, options, counts)) return 1;
  return doc.save(0, path, xml::kWriteLeafGroups);
}

inline void ensure_synthetic_family(const std::string& path, int persons) {
  // Any file that opens is taken as it is, whatever number of persons it was made with. After a
  // change to the generator, delete the cached file to get new data.
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    return;
  }
  std::printf("writing %s ...\n", path.c_str());
  // Brings the message out before the generation, which can take a while for many persons.
  std::fflush(stdout);
  // first_year isn't named and keeps its default of 1650.
  if (write_synthetic_family(strutil::utf8_to_wide(path).c_str(), {.persons = persons, .seed = 2024})) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace bench
