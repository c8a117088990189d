#include <gtest/gtest.h>

#include "store/strutil.h"

namespace {

TEST(StrutilCompare, ByteOrderAsUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"", "", 0},          {"a", "a", 0},          {"a", "b", -1},
      {"b", "a", 1},        {"ab", "a", 1},         {"a", "ab", -1},
      {"Z", "a", -1},       {"\xC3\xA1", "z", 1},   {"id", "id\x01", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(StrutilUtf, RoundTripsAllPlanes) {
  const std::u16string wide = u"K\u00e1roly \u0416\u20ac \U0001F600 end";
  const std::string utf8 = strutil::wide_to_utf8(wide);
  EXPECT_EQ(utf8, "K\xC3\xA1roly \xD0\x96\xE2\x82\xAC \xF0\x9F\x98\x80 end");
  EXPECT_EQ(strutil::utf8_to_wide(utf8), wide);
}

TEST(StrutilUtf, InvalidInputBecomesReplacementCharacter) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF", u"\uFFFD"},                   // not a lead byte
      {"a\xC3", u"a\uFFFD"},                 // truncated at the end
      {"\xE2\x82x", u"\uFFFDx"},             // truncated in the middle
      {"\xC0\xAF", u"\uFFFD"},               // overlong
      {"\xED\xA0\x80", u"\uFFFD"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},       // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(strutil::utf8_to_wide(c.in), c.out);
  EXPECT_EQ(strutil::utf8_to_wide(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(strutil::wide_to_utf8(static_cast<const char16_t*>(nullptr)), "");
}

// Lone surrogates, wherever they stand, become U+FFFD (a pair is one only
// with its high unit first); texts of one width of bytes throughout.
TEST(StrutilUtf, WideToUtf8OfLoneSurrogatesAndEachWidth) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {std::u16string(1, char16_t(0xD800)), fffd},
      {u"a" + std::u16string(1, char16_t(0xD83D)), "a" + fffd},
      {std::u16string(1, char16_t(0xDE00)) + u"b", fffd + "b"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},
      {std::u16string{char16_t(0xD83D), u'x', char16_t(0xDE00)}, fffd + "x" + fffd},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, fffd + "\xF0\x9F\x98\x80"},
      {u"\u20AC\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {u"\u00E1\u00E1", "\xC3\xA1\xC3\xA1"},
      {u"\U0001F600\U0001F600", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(strutil::wide_to_utf8(c.in), c.out) << c.out;
}

}  // namespace
