/*
 * Holds two fixed tables, the Windows languages with their names, tags and ids, and the flag
 * bitmaps, and answers queries on them by linear search. The language id links the two: an id from
 * a language entry can be given to flag_bitmap, and offered_languages uses it to leave out
 * languages that already exist. The tables are constant, so the spans handed out stay valid for
 * the whole run and calls do not affect each other.
 */
#include "texts/language_tables.h"

#include <algorithm>

namespace langtable {

namespace {

// Each entry is name, tag, id. The order is only roughly alphabetical ("Faroese" follows
// "Finnish"), so a binary search would not work, and offered_languages passes this order on. Names
// are UTF-8 with other than ASCII characters as hex escapes; such an escape takes in every hex
// digit after it, so a following letter from a to f would need a split literal. Tags are not
// always locale names: from_locale_name would reduce "no-non" to "no" and give 1044, while the
// entry has 2068. Take the id from the entry instead of deriving it from the tag.
constexpr WindowsLanguage kWindowsLanguages[] = {
    {"Afrikaans", "af", 1078},
    {"Albanian", "sq", 1052},
    {"Arabic - United Arab Emirates", "ar-ae", 14337},
    {"Arabic - Bahrain", "ar-bh", 15361},
    {"Arabic - Algeria", "ar-dz", 5121},
    {"Arabic - Egypt", "ar-eg", 3073},
    {"Arabic - Iraq", "ar-iq", 2049},
    {"Arabic - Jordan", "ar-jo", 11265},
    {"Arabic - Kuwait", "ar-kw", 13313},
    {"Arabic - Lebanon", "ar-lb", 12289},
    {"Arabic - Libya", "ar-ly", 4097},
    {"Arabic - Morocco", "ar-ma", 6145},
    {"Arabic - Oman", "ar-om", 8193},
    {"Arabic - Qatar", "ar-qa", 16385},
    {"Arabic - Saudi Arabia", "ar-sa", 1025},
    {"Arabic - Syria", "ar-sy", 10241},
    {"Arabic - Tunisia", "ar-tn", 7169},
    {"Arabic - Yemen", "ar-ye", 9217},
    {"Armenian", "hy", 1067},
    {"Azeri - Latin", "az-azl", 1068},
    {"Azeri - Cyrillic", "az-azc", 2092},
    {"Basque", "eu", 1069},
    {"Belarusian", "be", 1059},
    {"Bulgarian", "bg", 1026},
    {"Catalan", "ca", 1027},
    {"Chinese - China", "zh-cn", 2052},
    {"Chinese - Hong Kong SAR", "zh-hk", 3076},
    {"Chinese - Macau SAR", "zh-mo", 5124},
    {"Chinese - Singapore", "zh-sg", 4100},
    {"Chinese - Taiwan", "zh-tw", 1028},
    {"Croatian", "hr", 1050},
    {"Czech", "cs", 1029},
    {"Danish", "da", 1030},
    {"Dutch - The Netherlands", "nl-nl", 1043},
    {"Dutch - Belgium", "nl-be", 2067},
    {"English - Australia", "en-au", 3081},
    {"English - Belize", "en-bz", 10249},
    {"English - Canada", "en-ca", 4105},
    {"English - Caribbean", "en-cb", 9225},
    {"English - Ireland", "en-ie", 6153},
    {"English - Jamaica", "en-jm", 8201},
    {"English - New Zealand", "en-nz", 5129},
    {"English - Phillippines", "en-ph", 13321},
    {"English - South Africa", "en-za", 7177},
    {"English - Trinidad", "en-tt", 11273},
    {"English - United Kingdom", "en-gb", 2057},
    {"English - United States", "en-us", 1033},
    {"Estonian", "et", 1061},
    {"Farsi", "fa", 1065},
    {"Finnish", "fi", 1035},
    {"Faroese", "fo", 1080},
    {"French - France", "fr-fr", 1036},
    {"French - Belgium", "fr-be", 2060},
    {"French - Canada", "fr-ca", 3084},
    {"French - Luxembourg", "fr-lu", 5132},
    {"French - Switzerland", "fr-ch", 4108},
    {"Gaelic - Ireland", "gd-ie", 2108},
    {"Gaelic - Scotland", "gd", 1084},
    {"German - Germany", "de-de", 1031},
    {"German - Austria", "de-at", 3079},
    {"German - Liechtenstein", "de-li", 5127},
    {"German - Luxembourg", "de-lu", 4103},
    {"German - Switzerland", "de-ch", 2055},
    {"Greek", "el", 1032},
    {"Hebrew", "he", 1037},
    {"Hindi", "hi", 1081},
    {"Hungarian", "hu", 1038},
    {"Icelandic", "is", 1039},
    {"Indonesian", "id", 1057},
    {"Italian - Italy", "it-it", 1040},
    {"Italian - Switzerland", "it-ch", 2064},
    {"Japanese", "ja", 1041},
    {"Korean", "ko", 1042},
    {"Latvian", "lv", 1062},
    {"Lithuanian", "lt", 1063},
    {"FYRO Macedonian", "mk", 1071},
    {"Malay - Malaysia", "ms-my", 1086},
    {"Malay \xE2\x80\x93 Brunei", "ms-bn", 2110},
    {"Maltese", "mt", 1082},
    {"Marathi", "mr", 1102},
    {"Norwegian - Bokm\xC3\xA5l", "no-nob", 1044},
    {"Norwegian - Nynorsk", "no-non", 2068},
    {"Polish", "pl", 1045},
    {"Portuguese - Portugal", "pt-pt", 2070},
    {"Portuguese - Brazil", "pt-br", 1046},
    {"Raeto-Romance", "rm", 1047},
    {"Romanian - Romania", "ro", 1048},
    {"Romanian - Moldova", "ro-mo", 2072},
    {"Russian", "ru", 1049},
    {"Russian - Moldova", "ru-mo", 2073},
    {"Sanskrit", "sa", 1103},
    {"Serbian - Cyrillic", "sr-spc", 3098},
    {"Serbian - Latin", "sr-spl", 2074},
    {"Setsuana", "tn", 1074},
    {"Slovenian", "sl", 1060},
    {"Slovak", "sk", 1051},
    {"Sorbian", "sb", 1070},
    {"Spanish - Spain", "es-es", 3082},
    {"Spanish - Argentina", "es-ar", 11274},
    {"Spanish - Bolivia", "es-bo", 16394},
    {"Spanish - Chile", "es-cl", 13322},
    {"Spanish - Colombia", "es-co", 9226},
    {"Spanish - Costa Rica", "es-cr", 5130},
    {"Spanish - Dominican Republic", "es-do", 7178},
    {"Spanish - Ecuador", "es-ec", 12298},
    {"Spanish - Guatemala", "es-gt", 4106},
    {"Spanish - Honduras", "es-hn", 18442},
    {"Spanish - Mexico", "es-mx", 2058},
    {"Spanish - Nicaragua", "es-ni", 19466},
    {"Spanish - Panama", "es-pa", 6154},
    {"Spanish - Peru", "es-pe", 10250},
    {"Spanish - Puerto Rico", "es-pr", 20490},
    {"Spanish - Paraguay", "es-py", 15370},
    {"Spanish - El Salvador", "es-sv", 17418},
    {"Spanish - Uruguay", "es-uy", 14346},
    {"Spanish - Venezuela", "es-ve", 8202},
    {"Sutu", "sx", 1072},
    {"Swahili", "sw", 1089},
    {"Swedish - Sweden", "sv-se", 1053},
    {"Swedish - Finland", "sv-fi", 2077},
    {"Tamil", "ta", 1097},
    {"Tatar", "tt", 1092},
    {"Thai", "th", 1054},
    {"Turkish", "tr", 1055},
    {"Tsonga", "ts", 1073},
    {"Ukrainian", "uk", 1058},
    {"Urdu", "ur", 1056},
    {"Uzbek - Cyrillic", "uz-uzc", 2115},
    {"Uzbek \xE2\x80\x93 Latin", "uz-uzl", 1091},
    {"Vietnamese", "vi", 1066},
    {"Xhosa", "xh", 1076},
    {"Yiddish", "yi", 1085},
    {"Zulu", "zu", 1077},
};

// Each entry is bitmap number, then language id, the reverse of what the lookup direction
// suggests. The id names one regional variant: the low ten bits hold the language and the bits
// above them the region, so 1031 is 1 * 1024 + 7 and 3079 is 3 * 1024 + 7, both German, but only
// 1031 is listed.
constexpr Flag kFlags[] = {
    {21540, 1067}, {21541, 1026}, {21542, 1050}, {21543, 1029}, {21544, 1030}, {21545, 1033}, {21546, 3082},
    {21547, 1061}, {21548, 1035}, {21549, 1036}, {21550, 1031}, {21551, 1032}, {21552, 1038}, {21553, 1040},
    {21554, 1062}, {21555, 1063}, {21556, 1043}, {21557, 1044}, {21558, 1045}, {21559, 2070}, {21560, 1048},
    {21561, 1049}, {21562, 3098}, {21563, 1060}, {21564, 1051}, {21565, 1053}, {21566, 1058},
};

}  // namespace

std::span<const WindowsLanguage> windows_languages() { return kWindowsLanguages; }

// Filters by id alone; names and tags play no part. With 1033 and 1038 existing, "English - United
// States" and "Hungarian" drop out, while "English - United Kingdom" (2057) remains. An empty list
// offers the whole table, and the order of the existing ids, repeats among them and ids unknown to
// the table make no difference.
std::vector<WindowsLanguage> offered_languages(std::span<const int> existing_ids) {
  std::vector<WindowsLanguage> offered;
  for (const WindowsLanguage& language : kWindowsLanguages) {
    if (std::find(existing_ids.begin(), existing_ids.end(), language.id) == existing_ids.end()) {
      offered.push_back(language);
    }
  }
  return offered;
}

std::span<const Flag> flags() { return kFlags; }

// Matches the full id, with no fallback to the main region: 1031 gives 21550, but 3079 gives 0, as
// does 1046 although 2070 has a bitmap. 0 means no flag, so a caller must test for it before
// loading a bitmap, and no entry may use 0 as its bitmap number.
int flag_bitmap(int language_id) {
  for (const Flag& flag : kFlags) {
    if (flag.language_id == language_id) return flag.bitmap;
  }
  return 0;
}

}  // namespace langtable
