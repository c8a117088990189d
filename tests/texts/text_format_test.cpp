/*
 * Pins down the two halves of text formatting: placeholders() lists the printf-like markers of a
 * text in order, and substitute() puts up to two strings in. The tests call both directly with
 * fixed input and share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "texts/text_format.h"

namespace {

using List = std::vector<std::u16string>;

TEST(TextFormat, Placeholders) {
  const struct {
    const char16_t* text;
    List expected;
  } cases[] = {
      {u"File \"%s\" not exist.", {u"%s"}},
      {u"Width (pixel or %)", {}},
      {u"50 % sure, 100%", {}},
      {u"%d of %u, %5.2f%%", {u"%d", u"%u", u"%5.2f", u"%%"}},
      {u"%-10s|%ls|%lld|%n", {u"%-10s", u"%ls", u"%lld", u"%n"}},
      {u"%1 and %2 files", {u"%1", u"%2"}},
      {u"%1$s", {u"%1$s"}},
      {u"%", {}},
      {u"", {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(textformat::placeholders(cases[i].text), cases[i].expected) << "case " << i;
  }
}

// The first "%s" takes the first string, the second takes the second and later ones vanish:
// "%s-%s-%s-%s" with a and b gives "a-b--". A null string fills in as empty.
TEST(TextFormat, SubstituteFillsTwoStringsOnly) {
  const struct {
    const char16_t* text;
    const char16_t* first;
    const char16_t* second;
    const char16_t* expected;
  } cases[] = {
      {u"File \"%s\" not exist.", u"a.txt", nullptr, u"File \"a.txt\" not exist."},
      {u"%s-%s-%s-%s", u"a", u"b", u"a-b--"},
      {u"%s %s", nullptr, nullptr, u" "},
      {u"100%% of %s", u"x", nullptr, u"100% of x"},
      {u"%d %n %x %", u"a", u"b", u"%d %n %x %"},
      {u"%s", u"%s%n", nullptr, u"%s%n"},
      {u"", u"a", u"b", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(textformat::substitute(c.text, c.first, c.second), c.expected);
}

TEST(TextFormat, LongStringsAreNotCut) {
  const std::u16string big(5000, u'x');
  // 5000 + 5000 characters plus "<", "|" and ">" make 10003.
  EXPECT_EQ(textformat::substitute(u"<%s|%s>", big.c_str(), big.c_str()).size(), 10003u);
}

}  // namespace
