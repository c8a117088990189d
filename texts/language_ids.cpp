/*
 * Turns a locale name into a Windows language id. user_default picks the name from the environment
 * and passes it to from_locale_name, which brings it to the spelling of the table and looks it up
 * whole, then cut down to the language. No state is kept between calls.
 */
#include "texts/language_ids.h"

#include <cstdlib>
#include <string>

namespace langid {

namespace {

struct Tag {
  const char* tag;  // lower case, "_" between language and region
  int id;
};

// The language alone maps to its main region's id.
constexpr Tag kTags[] = {
    {"en", 1033},    {"en_us", 1033}, {"en_gb", 2057}, {"en_au", 3081}, {"en_ca", 4105},
    {"en_nz", 5129}, {"en_ie", 6153}, {"hu", 1038},    {"hu_hu", 1038}, {"de", 1031},
    {"de_de", 1031}, {"de_ch", 2055}, {"de_at", 3079}, {"de_lu", 4103}, {"de_li", 5127},
    {"ru", 1049},    {"ru_ru", 1049}, {"fr", 1036},    {"fr_fr", 1036}, {"fr_be", 2060},
    {"fr_ca", 3084}, {"fr_ch", 4108}, {"it", 1040},    {"it_it", 1040}, {"it_ch", 2064},
    {"es", 3082},    {"es_es", 3082}, {"es_mx", 2058}, {"pt", 2070},    {"pt_pt", 2070},
    {"pt_br", 1046}, {"nl", 1043},    {"nl_nl", 1043}, {"nl_be", 2067}, {"pl", 1045},
    {"cs", 1029},    {"sk", 1051},    {"sl", 1060},    {"hr", 1050},    {"ro", 1048},
    {"bg", 1026},    {"uk", 1058},    {"be", 1059},    {"el", 1032},    {"tr", 1055},
    {"sv", 1053},    {"fi", 1035},    {"da", 1030},    {"nb", 1044},    {"no", 1044},
    {"nn", 2068},    {"et", 1061},    {"lv", 1062},    {"lt", 1063},    {"he", 1037},
    {"ja", 1041},    {"ko", 1042},    {"zh", 2052},    {"zh_cn", 2052}, {"zh_tw", 1028},
};

// Compares exactly, so the tag must already be in lower case with "_" as separator. No entry has
// the id 0, which leaves it free to mean "not found".
int lookup(const std::string& tag) {
  for (const Tag& t : kTags) {
    if (tag == t.tag) return t.id;
  }
  return 0;
}

}  // namespace

int from_locale_name(std::string_view name) {
  // Drop the codeset and the modifier: "de_AT.UTF-8@euro" -> "de_AT".
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return kEnglish;
  std::string tag;
  for (char c : name) {
    if (c == '-') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    tag += c;
  }
  if (tag.empty()) return 0;
  // "de_AT.UTF-8" arrives as "de_at" and gives 3079; "pl_PL" has no entry of its own, so the part
  // before "_" is tried and "pl" gives 1045.
  if (const int id = lookup(tag)) return id;
  const size_t sep = tag.find('_');
  return sep == std::string::npos ? 0 : lookup(tag.substr(0, sep));
}

int user_default() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides alone: if its language is unknown the result is 0, and
    // the later variables are not tried.
    if (value && *value) return from_locale_name(value);
  }
  return kEnglish;
}

}  // namespace langid
