// Place values: the value type, its one-line display by kind of place and
// display options, the one-string form of older files, and places in
// documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "model/place_value.h"
#include "model/schema.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/must.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

std::string u8(const char16_t* s) { return strutil::wide_to_utf8(s); }
std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// The seven parts in index order; null leaves a part absent.
using Parts = std::array<const char16_t*, PlaceValue::kPartCount>;

PlaceValue make(const Parts& parts) {
  PlaceValue v;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (parts[i]) v.parts[i] = parts[i];
  }
  return v;
}

std::string part(const PlaceValue& v, int i) { return u8(v.parts[i]); }

// --- The value ------------------------------------------------------------------

TEST(PlaceValueType, EmptinessAndParts) {
  PlaceValue v;
  EXPECT_TRUE(v.is_empty());
  for (int i = -1; i <= PlaceValue::kPartCount; ++i) {
    EXPECT_TRUE(v.is_part_empty(i)) << i;
    EXPECT_EQ(u8(v.part_or_empty(i)), "") << i;
  }
  // Empty strings are empty parts.
  EXPECT_TRUE(make({u"", u"", u"", u"", u"", u"", u""}).is_empty());
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    Parts only{};
    only[i] = u"x";
    const PlaceValue one = make(only);
    EXPECT_FALSE(one.is_empty()) << i;  // the note alone counts too
    EXPECT_FALSE(one.is_part_empty(i));
    EXPECT_TRUE(one.is_part_empty((i + 1) % PlaceValue::kPartCount));
    EXPECT_EQ(u8(one.part_or_empty(i)), "x");
  }
}

TEST(PlaceValueType, SetPartCopiesAndEmptyTextLeavesNull) {
  PlaceValue v;
  std::u16string city = u"Springfield";
  v.set_part(PlaceValue::kCity, city.c_str());
  city[0] = u'X';  // a copy, not the caller's text
  EXPECT_EQ(part(v, PlaceValue::kCity), "Springfield");
  v.set_part(PlaceValue::kCity, u"Shelbyville");  // replaces
  EXPECT_EQ(part(v, PlaceValue::kCity), "Shelbyville");
  v.set_part(PlaceValue::kCity, u"");
  EXPECT_TRUE(v.parts[PlaceValue::kCity].empty());
  v.set_part(PlaceValue::kNote, u"n");
  v.set_part(PlaceValue::kNote, nullptr);
  EXPECT_TRUE(v.parts[PlaceValue::kNote].empty());
  // Indexes outside 0..6 change nothing.
  v.set_part(-1, u"x");
  v.set_part(PlaceValue::kPartCount, u"x");
  EXPECT_TRUE(v.is_empty());
}

TEST(PlaceValueType, EqualsAndAssign) {
  const PlaceValue a = make({u"St. Anne", u"Main St 1", u"Springfield", u"Kent", u"1234", u"England", u"note"});
  PlaceValue b;
  EXPECT_FALSE(a.equals(b));
  b = a;
  EXPECT_TRUE(b.equals(a));
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    PlaceValue c = b;
    c.parts[i][0] = u'#';
    EXPECT_TRUE(b.equals(a)) << i << ": copies, not shared";
    EXPECT_FALSE(c.equals(b)) << i;
  }
  const PlaceValue& same = b;
  b = same;  // itself: unchanged
  EXPECT_TRUE(b.equals(a));

  // Absent and empty are equal; letter case and every part count.
  EXPECT_TRUE(make({u"", nullptr, u"", nullptr, u"", nullptr, u""}).equals(PlaceValue{}));
  EXPECT_FALSE(make({nullptr, nullptr, u"springfield"}).equals(make({nullptr, nullptr, u"Springfield"})));
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    PlaceValue c;
    c = a;
    c.set_part(i, u"other");
    EXPECT_FALSE(c.equals(a)) << i;
    EXPECT_FALSE(a.equals(c)) << i;
  }

  // Empty parts are absent ones.
  b = make({u"", u"", u"", u"", u"", u"", u""});
  EXPECT_TRUE(b.is_empty());
}

// --- One-line display ------------------------------------------------------------

class PlaceDisplay : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = g_place_options; }
  void TearDown() override { g_place_options = saved_; }
  static std::string show(const PlaceValue& v, int context, uint32_t options) {
    g_place_options = options;
    char16_t out[place::kTempChars];
    return u8(place::format_value(v, context, out, place::kTempChars));
  }

 private:
  uint32_t saved_ = place::kDefaultOptions;
};

constexpr uint32_t kDefault = place::kDefaultOptions;
constexpr uint32_t kAll = 0xFFFFFFFF;

struct ShowCase {
  int context;
  uint32_t options;
  Parts parts;
  const char* expected;
};

const Parts kFull = {u"St. Anne", u"Main St 1", u"Springfield", u"Kent", u"1234", u"England", u"a note"};

const ShowCase kShowCases[] = {
    // Events: the place name, then city, region and country as chosen.
    {place::kBirthPlace, kDefault, kFull, "St. Anne,Springfield,Kent,England"},
    {place::kDeathPlace, kDefault, kFull, "St. Anne,Springfield,Kent,England"},
    {place::kWeddingPlace, kDefault, kFull, "St. Anne,Springfield,Kent,England"},
    {place::kDivorcePlace, kDefault, kFull, "St. Anne,Springfield,Kent,England"},
    {place::kEventPlace, kDefault, kFull, "St. Anne,Springfield,Kent,England"},
    {place::kBirthPlace, kDefault, {u"St. Anne", nullptr, u"Springfield"}, "St. Anne,Springfield"},
    {place::kBirthPlace, kDefault & ~place::kEventCity, {u"St. Anne", nullptr, u"Springfield"}, "St. Anne"},
    {place::kBirthPlace, kDefault & ~place::kEventCity, kFull, "St. Anne,Kent,England"},
    {place::kBirthPlace, kDefault & ~place::kEventRegion, kFull, "St. Anne,Springfield,England"},
    {place::kBirthPlace, place::kEventCountry, kFull, "St. Anne,England"},
    {place::kBirthPlace, 0, kFull, "St. Anne"},
    // only the event bits count for events
    {place::kBirthPlace, place::kAddressCity | place::kSchoolCountry | place::kAddressPostalCode, kFull, "St. Anne"},
    // an empty part between filled ones keeps its place; empty ones at the end go
    {place::kBirthPlace, kDefault, {u"St. Anne", nullptr, nullptr, u"Kent"}, "St. Anne,,Kent"},
    {place::kBirthPlace, kDefault, {u"St. Anne", nullptr, u"", nullptr, nullptr, u"England"}, "St. Anne,,,England"},
    // nothing written yet: no comma in front
    {place::kBirthPlace, kDefault, {nullptr, nullptr, nullptr, u"Kent", nullptr, u"England"}, "Kent,England"},
    {place::kBirthPlace, kDefault, {nullptr, u"Main St 1", u"Springfield"}, "Springfield"},
    // the note is never shown
    {place::kBirthPlace, kAll, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"a note"}, ""},
    {place::kResidence, kAll, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"a note"}, ""},

    // Residence and address: street, city, "region postal code", country.
    {place::kResidence, kDefault, kFull, "Main St 1,Springfield,Kent 1234,England"},
    {place::kAddress, kDefault, kFull, "Main St 1,Springfield,Kent 1234,England"},
    {place::kResidence, kDefault, {u"St. Anne", u"Main St 1", u"Springfield", u"Kent", nullptr, u"England"},
     "Main St 1,Springfield,Kent,England"},
    {place::kResidence, kDefault & ~place::kAddressStreet, kFull, "Springfield,Kent 1234,England"},
    {place::kResidence, kDefault & ~place::kAddressRegion, kFull, "Main St 1,Springfield, 1234,England"},
    {place::kResidence, kDefault & ~place::kAddressPostalCode, kFull, "Main St 1,Springfield,Kent,England"},
    {place::kResidence, kDefault & ~(place::kAddressRegion | place::kAddressPostalCode), kFull,
     "Main St 1,Springfield,England"},
    {place::kResidence, place::kAddressPostalCode, kFull, " 1234"},
    {place::kResidence, kDefault, {nullptr, u"Main St 1", nullptr, nullptr, u"1234"}, "Main St 1,, 1234"},
    {place::kResidence, kDefault, {nullptr, u"Main St 1", u"Springfield"}, "Main St 1,Springfield"},
    {place::kAddress, place::kEventCity | place::kSchoolCity, kFull, ""},

    // School and workplace: city, region, country, never a name or street.
    {place::kSchool, kDefault, kFull, "Springfield,Kent,England"},
    {place::kWorkplace, kDefault, kFull, "Springfield,Kent,England"},
    {place::kWorkplace, kDefault & ~place::kSchoolRegion, kFull, "Springfield,England"},
    {place::kSchool, place::kSchoolCountry, kFull, "England"},
    {place::kSchool, kAll, kFull, "Springfield,Kent,England"},  // no postal code either

    // Settlements: the city alone, whatever the options.
    {place::kSettlement, kDefault, kFull, "Springfield"},
    {place::kSettlement, 0, kFull, "Springfield"},
    {place::kSettlement, kAll, kFull, "Springfield"},
    // The settlement key: city, region, country, whatever the options.
    {place::kSettlementKey, 0, kFull, "Springfield,Kent,England"},
    {place::kSettlementKey, kAll, kFull, "Springfield,Kent,England"},
    {place::kSettlementKey, 0, {u"St. Anne", nullptr, nullptr, nullptr, nullptr, u"England"}, "England"},
    {place::kSettlementKey, 0, {nullptr, nullptr, u"Springfield", nullptr, nullptr, u"England"},
     "Springfield,,England"},

    // Any other kind: like an event, without the place name.
    {27000, kDefault, kFull, "Springfield,Kent,England"},
    {0, kDefault & ~place::kEventCountry, kFull, "Springfield,Kent"},
    {-1, kAll, kFull, "Springfield,Kent,England"},

    {place::kBirthPlace, kAll, {}, ""},
    {place::kResidence, kAll, {}, ""},
};

TEST_F(PlaceDisplay, KindsAndOptions) {
  for (const ShowCase& c : kShowCases) {
    EXPECT_EQ(show(make(c.parts), c.context, c.options), c.expected)
        << "context " << c.context << ", options 0x" << std::hex << c.options;
  }
}

TEST_F(PlaceDisplay, DefaultOptions) {
  EXPECT_EQ(g_place_options, 0xB5BEu);
  EXPECT_EQ(place::kDefaultOptions, 46526u);
}

TEST_F(PlaceDisplay, PartsThatAreOnlyCommasLeaveNothingAtTheEnd) {
  // The commas removed at the end are those of the text, whoever wrote them.
  EXPECT_EQ(show(make({u"St. Anne", nullptr, u",,", nullptr, nullptr, u","}), place::kBirthPlace, kDefault),
            "St. Anne");
  EXPECT_EQ(show(make({u",", nullptr, nullptr, nullptr, nullptr, nullptr}), place::kBirthPlace, kDefault), "");
}

TEST_F(PlaceDisplay, OutputIsBoundedAndTerminated) {
  g_place_options = kDefault;
  const PlaceValue full = make(kFull);

  // The commas of the parts cut off do not stay at the end.
  char16_t small[16];
  EXPECT_EQ(u8(place::format_value(full, place::kBirthPlace, small, 10)), "St. Anne");
  EXPECT_EQ(u8(place::format_value(full, place::kBirthPlace, small, 11)), "St. Anne,S");
  EXPECT_EQ(u8(place::format_value(make({u"N", nullptr, nullptr, u"Kent"}), place::kBirthPlace, small, 3)), "N");
  EXPECT_EQ(u8(place::format_value(full, place::kResidence, small, 10)), "Main St 1");
  EXPECT_EQ(u8(place::format_value(full, place::kResidence, small, 1)), "");

  // No buffer: short-lived memory of 248 characters.
  const char16_t* temp = place::format_value(full, place::kBirthPlace, nullptr, 0);
  EXPECT_EQ(u8(temp), "St. Anne,Springfield,Kent,England");
  const std::u16string long_part(10000, u'x');
  PlaceValue big;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) big.set_part(i, long_part.c_str());
  for (int context : {place::kBirthPlace, place::kResidence, place::kSchool, place::kSettlement}) {
    EXPECT_EQ(std::u16string(place::format_value(big, context, nullptr, 0)), long_part.substr(0, 247));
    char16_t out[40];
    EXPECT_EQ(std::u16string(place::format_value(big, context, out, 40)), long_part.substr(0, 39));
  }
}

// The kinds are the ids of the labels in the table of texts.
TEST_F(PlaceDisplay, KindsAreTheLabelTexts) {
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  uitext::select(0);
  const std::pair<int, const char*> labels[] = {
      {place::kBirthPlace, "Place"},
      {place::kDeathPlace, "Place"},
      {place::kWeddingPlace, "Wedding place"},
      {place::kDivorcePlace, "Divorce place"},
      {place::kResidence, "Place of residence"},
      {place::kSchool, "Place of school"},
      {place::kWorkplace, "Place of workplace"},
      {place::kEventPlace, "Place of event"},
      {place::kSettlement, "Settlement"},
      {place::kAddress, "Address"},
  };
  for (const auto& [id, text] : labels) EXPECT_EQ(u8(uitext::get_text(id)), text) << id;
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source(nullptr);
}

// --- The one-string form -----------------------------------------------------------

// U+00A0 in UTF-8, for readable expectations.
#define NBSP "\xC2\xA0"

struct Legacy {
  std::string street, city, region, postal_code, country;
  bool operator==(const Legacy&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Legacy& l) {
  return os << "[" << l.street << "|" << l.city << "|" << l.region << "|" << l.postal_code << "|" << l.country
            << "]";
}

// Split with the capacities of the format upgrade.
Legacy split(const char16_t* text, size_t street = 81, size_t city = 41, size_t region = 41, size_t postal = 17,
             size_t country = 65) {
  char16_t b[5][128];
  for (auto& buffer : b) std::fill(std::begin(buffer), std::end(buffer), u'#');  // stale content must go
  place::parse_legacy_string(text, b[0], street, b[1], city, b[2], region, b[3], postal, b[4], country);
  return {u8(b[0]), u8(b[1]), u8(b[2]), u8(b[3]), u8(b[4])};
}

struct SplitCase {
  const char16_t* text;
  Legacy expected;
};

TEST(PlaceLegacy, CommaFormOfOneToSixParts) {
  const SplitCase cases[] = {
      {u"Springfield", {"", "Springfield", "", "", ""}},
      {u"Springfield, Kent", {"", "Springfield", "Kent", "", ""}},
      {u"Springfield,Kent,England", {"", "Springfield", "Kent", "", "England"}},
      {u"a, b, c, d", {"", "a", "b", "", "c, d"}},
      {u"Main St 1, Springfield, Kent, Old England, UK", {"Main St 1", "Springfield", "Kent", "", "Old England, UK"}},
      {u"Main St, 1, Springfield, Kent, England, UK", {"Main St, 1", "Springfield", "Kent", "", "England, UK"}},
      // text after a sixth comma is dropped
      {u"a,b,c,d,e,f,g,h", {"a, b", "c", "d", "", "e, f"}},
      // only the blanks after a comma are skipped
      {u"  a  ,   b  ", {"", "  a  ", "b  ", "", ""}},
      // empty parts keep their positions
      {u"a,,c", {"", "a", "", "", "c"}},
      {u"a,", {"", "a", "", "", ""}},
      {u",,,", {"", "", "", "", ", "}},
      {u"", {"", "", "", "", ""}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(split(c.text), c.expected) << u8(c.text);
    // the postal code is never found in this form
    EXPECT_EQ(split(c.text).postal_code, "");
  }
  EXPECT_EQ(split(nullptr), (Legacy{}));
}

TEST(PlaceLegacy, CommaFormWithHostileInput) {
  const std::u16string commas(1000, u',');
  EXPECT_EQ(split(commas.c_str()), (Legacy{", ", "", "", "", ", "}));
  const std::u16string blanks = u"a," + std::u16string(5000, u' ');
  EXPECT_EQ(split(blanks.c_str()), (Legacy{"", "a", "", "", ""}));
  // Long parts are cut to each output's capacity, joined ones too.
  const std::u16string long_part(3000, u'x');
  const std::u16string six = long_part + u"," + long_part + u",c," + long_part + u",e," + long_part;
  const Legacy l = split(six.c_str());
  EXPECT_EQ(l.street, std::string(80, 'x'));
  EXPECT_EQ(l.city, "c");
  EXPECT_EQ(l.region, std::string(40, 'x'));
  EXPECT_EQ(l.country, "e, " + std::string(61, 'x'));
  EXPECT_EQ(split(u"Main St 1, a, b, c, d", 5, 2, 1, 17, 4), (Legacy{"Main", "a", "", "", "c, "}));
}

TEST(PlaceLegacy, NbspForm) {
  const SplitCase cases[] = {
      {u"Main St 1,\u00A0Springfield,\u00A0Kent\u00A01234,\u00A0England",
       {"Main St 1", "Springfield", "Kent", "1234", "England"}},
      {u"\u00A0Springfield", {"", "Springfield", "", "", ""}},
      {u"\u00A0,\u00A0Kent", {"", "", "Kent", "", ""}},
      // commas inside a field belong to it; trailing blanks and commas go
      {u"a, b ,, \u00A0c ,\u00A0d\u00A0e \u00A0f,g ,", {"a, b", "c", "d", "e", "f,g"}},
      // leading blanks stay
      {u"  a\u00A0  b", {"  a", "  b", "", "", ""}},
      // whatever follows a fifth separator is dropped
      {u"a\u00A0b\u00A0c\u00A0d\u00A0e\u00A0f\u00A0g", {"a", "b", "c", "d", "e"}},
      {u"\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0x", {"", "", "", "", ""}},
      {u"\u00A0", {"", "", "", "", ""}},
      {u"a\u00A0", {"a", "", "", "", ""}},
      // one U+00A0 anywhere chooses this form for the whole text
      {u"a, b, c\u00A0d", {"a, b, c", "d", "", "", ""}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split(c.text), c.expected) << u8(c.text);

  // Cut to the capacity first, then trimmed.
  EXPECT_EQ(split(u"abc ,x\u00A0Springfield\u00A0Kent", 5, 4, 41), (Legacy{"abc", "Spr", "Kent", "", ""}));
  const std::u16string runs(100000, u'\u00A0');
  EXPECT_EQ(split(runs.c_str()), (Legacy{}));
  const std::u16string long_field = std::u16string(5000, u'y') + u"\u00A0" + std::u16string(5000, u'z');
  EXPECT_EQ(split(long_field.c_str()), (Legacy{std::string(80, 'y'), std::string(40, 'z'), "", "", ""}));
}

TEST(PlaceLegacy, SplittingWithoutSomeBuffers) {
  char16_t city[41];
  char16_t country[65];
  place::parse_legacy_string(u"s\u00A0c\u00A0r\u00A0p\u00A0k", nullptr, 0, city, 41, nullptr, 0, nullptr, 0, country,
                             65);
  EXPECT_EQ(u8(city), "c");
  EXPECT_EQ(u8(country), "k");
  place::parse_legacy_string(u"s, t, c, r, k, l", nullptr, 0, city, 41, nullptr, 0, nullptr, 0, country, 65);
  EXPECT_EQ(u8(city), "c");
  EXPECT_EQ(u8(country), "k, l");
  // A buffer with no room is left alone.
  city[0] = u'#';
  place::parse_legacy_string(u"a,b", nullptr, 0, city, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(city[0], u'#');
}

struct ComposeCase {
  std::array<const char16_t*, 5> parts;  // street, city, region, postal code, country
  const char* expected;
};

std::string compose(const std::array<const char16_t*, 5>& p, size_t size = 256) {
  char16_t out[256];
  return u8(place::to_legacy_string(out, size, p[0], p[1], p[2], p[3], p[4]));
}

TEST(PlaceLegacy, Composing) {
  const ComposeCase cases[] = {
      {{u"Main St 1", u"Springfield", u"Kent", u"1234", u"England"},
       "Main St 1," NBSP "Springfield," NBSP "Kent" NBSP "1234," NBSP "England"},
      {{nullptr, u"Springfield", u"Kent", u"1234", u"England"},
       NBSP "Springfield," NBSP "Kent" NBSP "1234," NBSP "England"},
      {{u"Main St 1", u"Springfield", nullptr, nullptr, u"England"},
       "Main St 1," NBSP "Springfield," NBSP NBSP "," NBSP "England"},
      // an empty country takes the separators of the empty parts before it
      {{u"Main St 1", u"Springfield", u"Kent", u"1234", nullptr},
       "Main St 1," NBSP "Springfield," NBSP "Kent" NBSP "1234"},
      {{u"Main St 1", u"Springfield", u"Kent", nullptr, u""}, "Main St 1," NBSP "Springfield," NBSP "Kent"},
      {{nullptr, u"Springfield", nullptr, nullptr, nullptr}, NBSP "Springfield"},
      {{nullptr, nullptr, u"Kent", nullptr, nullptr}, NBSP "," NBSP "Kent"},
      {{u"Main St 1", nullptr, nullptr, nullptr, nullptr}, "Main St 1"},
      {{nullptr, nullptr, nullptr, nullptr, nullptr}, ""},
      // blanks, commas and semicolons around each part go; inside they stay
      {{u" ;Main St, 1; ", u",Springfield ", u"; Kent;", u" 1234 ", u", England ;"},
       "Main St, 1," NBSP "Springfield," NBSP "Kent" NBSP "1234," NBSP "England"},
      {{u" , ", u";", u" ", u",", u" ;, "}, ""},
  };
  for (const ComposeCase& c : cases) EXPECT_EQ(compose(c.parts), c.expected);

  // Bounded: what is cut loses the separators at its end.
  const std::array<const char16_t*, 5> full = {u"Main St 1", u"Springfield", u"Kent", u"1234", u"England"};
  EXPECT_EQ(compose(full, 12), "Main St 1," NBSP);
  EXPECT_EQ(compose(full, 11), "Main St 1");
  EXPECT_EQ(compose(full, 1), "");
  char16_t untouched[2] = {u'#', 0};
  EXPECT_EQ(place::to_legacy_string(untouched, 0, u"a", u"b", u"c", u"d", u"e"), untouched);
  EXPECT_EQ(untouched[0], u'#');
  EXPECT_EQ(place::to_legacy_string(nullptr, 10, u"a", u"b", u"c", u"d", u"e"), nullptr);
}

// Whatever has a city or a country composes to a text that splits back into
// the same parts.
TEST(PlaceLegacy, ComposedTextsSplitBack) {
  const std::array<const char16_t*, 5> places[] = {
      {u"Main St 1", u"Springfield", u"Kent", u"1234", u"England"},
      {nullptr, u"Springfield", nullptr, nullptr, nullptr},
      {u"Main St 1", nullptr, nullptr, nullptr, u"England"},
      {nullptr, nullptr, u"Kent", u"1234", u"England"},
      {u"Main St, 1", u"Spring, field", u"Kent", nullptr, u"Old England, UK"},
  };
  for (const auto& p : places) {
    char16_t text[256];
    place::to_legacy_string(text, 256, p[0], p[1], p[2], p[3], p[4]);
    const auto s = [](const char16_t* x) { return x ? u8(x) : std::string(); };
    EXPECT_EQ(split(text), (Legacy{s(p[0]), s(p[1]), s(p[2]), s(p[3]), s(p[4])})) << u8(text);
  }
}

// --- Places in documents ---------------------------------------------------------------

class PlaceDocument : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(doc.create(nullptr, "event"), 0); }
  std::string saved(xml& d) {
    std::string s;
    must(d.save_to_string(0, nullptr, &s, xml::kWriteCompact));
    return s;
  }
  xml doc{0};
};

TEST_F(PlaceDocument, WriteAndReadBack) {
  struct DocCase {
    Parts parts;
    const char* stored;  // the document afterwards, in the compact form
  };
  const DocCase cases[] = {
      {kFull,
       "<event><place placename=\"St. Anne\" street=\"Main St 1\" city=\"Springfield\" region=\"Kent\" "
       "ZIP=\"1234\" country=\"England\" note=\"a note\"></></>"},
      {{nullptr, nullptr, u"Springfield", nullptr, nullptr, u"England"},
       "<event><place city=\"Springfield\" country=\"England\"></></>"},
      {{u"", u"", u"\u00E9\u00A0<&\">", u"", u"", u"", u""},
       "<event><place city=\"\xC3\xA9\xC2\xA0&lt;&amp;&quot;&gt;\"></></>"},
      // the note alone is a place too
      {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"unknown"}, "<event><place note=\"unknown\"></></>"},
  };
  for (const DocCase& c : cases) {
    ASSERT_EQ(doc.clear(), 0);
    ASSERT_EQ(doc.create(nullptr, "event"), 0);
    // an earlier value is replaced, not merged
    ASSERT_EQ(place::write_value(doc, 0, "event/place",
                                 make({u"old", u"old", u"old", u"old", u"old", u"old", u"old"})),
              0);
    const PlaceValue v = make(c.parts);
    ASSERT_EQ(place::write_value(doc, 0, "event/place", v), 0);
    EXPECT_EQ(saved(doc), c.stored);
    PlaceValue back = make({u"stale", u"stale", u"stale", u"stale", u"stale", u"stale", u"stale"});
    place::read_value(doc, 0, "event/place", &back);
    EXPECT_TRUE(back.equals(v));
  }
}

TEST_F(PlaceDocument, EmptyValueLeavesNoAttributes) {
  ASSERT_EQ(place::write_value(doc, 0, "event/place", PlaceValue{}), 0);
  EXPECT_EQ(saved(doc), "<event></>");  // no element is made for nothing
  ASSERT_EQ(place::write_value(doc, 0, "event/place", make(kFull)), 0);
  ASSERT_EQ(doc.set_text(0, "event/place/phone", "555"), 0);  // other content stays
  ASSERT_EQ(place::write_value(doc, 0, "event/place", make({u"", u"", u"", u"", u"", u"", u""})), 0);
  EXPECT_EQ(saved(doc), "<event><place><phone/>555</></>");
}

TEST_F(PlaceDocument, ReadingIsBoundedAndMissingPartsAreNull) {
  const std::string long_text(10000, '7');
  for (const char* name : schema::kPlaceParts) {
    ASSERT_EQ(doc.set_attr(0, (std::string("event/place/") + name).c_str(), long_text.c_str()), 0);
  }
  PlaceValue v;
  place::read_value(doc, 0, "event/place", &v);
  for (int i = 0; i < PlaceValue::kPartCount; ++i) EXPECT_EQ(part(v, i), long_text.substr(0, place::kMaxValueChars));

  place::read_value(doc, 0, "event/missing", &v);
  EXPECT_TRUE(v.is_empty());
  // a child element of a part's name is not the part
  ASSERT_EQ(doc.set_text(0, "event/other/city", "Springfield"), 0);
  ASSERT_EQ(doc.set_attr(0, "event/other/region", "Kent"), 0);
  place::read_value(doc, 0, "event/other", &v);
  EXPECT_TRUE(v.equals(make({nullptr, nullptr, nullptr, u"Kent"})));
  place::read_value(doc, 0, nullptr, &v);
  EXPECT_TRUE(v.is_empty());
  place::read_value(doc, 0, "event/place", nullptr);  // no value: nothing happens
}

TEST_F(PlaceDocument, BadPathsAreRefused) {
  const PlaceValue v = make(kFull);
  EXPECT_EQ(place::write_value(doc, 0, "", v), 1);
  EXPECT_EQ(place::write_value(doc, 0, nullptr, v), 1);
  xml base{0};
  ASSERT_EQ(base.create(nullptr, "event"), 0);
  EXPECT_EQ(place::write_value_mark_diff(doc, 0, base, 0, nullptr, v), 1);
  EXPECT_EQ(place::write_value(doc, 77, "event/place", v), 1);  // no such cursor
  EXPECT_EQ(saved(doc), "<event></>");
}

TEST_F(PlaceDocument, MarkedWritesAgainstTheUnchangedCopy) {
  xml base{0};
  ASSERT_EQ(base.create(nullptr, "event"), 0);
  const PlaceValue original = make({u"St. Anne", nullptr, u"Springfield", nullptr, nullptr, u"England"});
  ASSERT_EQ(place::write_value(base, 0, "event/place", original), 0);
  ASSERT_EQ(place::write_value(doc, 0, "event/place", original), 0);

  // unchanged: no marks
  ASSERT_EQ(place::write_value_mark_diff(doc, 0, base, 0, "event/place", original), 0);
  EXPECT_FALSE(doc.has_diff_marks(0, "event"));

  // a changed part, a new part and an emptied part are marked; the others not
  const PlaceValue changed = make({u"St. Anne", u"Main St 1", u"Shelbyville", nullptr, nullptr, nullptr});
  ASSERT_EQ(place::write_value_mark_diff(doc, 0, base, 0, "event/place", changed), 0);
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    const bool expected = i == PlaceValue::kStreet || i == PlaceValue::kCity || i == PlaceValue::kCountry;
    const std::string path = std::string("event/place/") + schema::kPlaceParts[i];
    EXPECT_EQ(doc.is_marked_different(0, path.c_str()), expected) << path;
  }
  PlaceValue back;
  place::read_value(doc, 0, "event/place", &back);
  EXPECT_TRUE(back.equals(changed));

  // back to the original: the marks go and the working copy holds the original again
  ASSERT_EQ(place::write_value_mark_diff(doc, 0, base, 0, "event/place", original), 0);
  EXPECT_FALSE(doc.has_diff_marks(0, "event"));
  place::read_value(doc, 0, "event/place", &back);
  EXPECT_TRUE(back.equals(original));

  // against a copy without the place every non-empty part is new
  xml empty_base{0};
  ASSERT_EQ(empty_base.create(nullptr, "event"), 0);
  ASSERT_EQ(place::write_value_mark_diff(doc, 0, empty_base, 0, "event/place", changed), 0);
  EXPECT_TRUE(doc.is_marked_different(0, "event/place/street"));
  EXPECT_FALSE(doc.is_marked_different(0, "event/place/region"));
  EXPECT_FALSE(doc.exists(0, "event/place/region"));
  place::read_value(doc, 0, "event/place", &back);
  EXPECT_TRUE(back.equals(changed));
}

}  // namespace
