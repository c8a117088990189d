/*
 * Checks the text helpers (bounded copies, number reading, accent folding, wildcards, versions,
 * editing, number formatting) and the memory helpers (a ring for short-lived memory, large and
 * shared blocks, page population, string copies). Many text tests are tables of inputs and
 * expected results run through one loop, so a new case is one more row. The number formatter
 * depends on an installed locale, which its fixture puts back after each test. The memory tests
 * compare addresses, sizes and region counts, and fill blocks with known bytes to show that
 * nothing else writes into them.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "store/locale.h"
#include "store/memutil.h"
#include "store/strutil.h"

namespace {

// Reduces a comparison to -1, 0 or 1, because the table of accent cases fixes only the order and
// not the size of the result.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(StrutilCopy, BoundedCopiesZeroFillAndTerminate) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_STREQ(strutil::copy(buf, sizeof buf, "abc"), "abc");
  for (size_t i = 3; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0) << i;
  EXPECT_STREQ(strutil::copy(buf, 4, "abcdef"), "abc");
  EXPECT_STREQ(strutil::copy(buf, sizeof buf, nullptr), "");
  EXPECT_EQ(strutil::copy(buf, 0, "abc"), buf);

  char16_t wbuf[4];
  // The wide size counts characters, not bytes: 4 gives three characters and a terminator.
  EXPECT_EQ(std::u16string(strutil::copy_w(wbuf, 4, u"\u00e1bcdef")), u"\u00e1bc");
}

TEST(StrutilCopy, AppendWideStopsAtTheBufferEnd) {
  char16_t buf[8] = u"abc";
  EXPECT_EQ(std::u16string(strutil::append_w(buf, 8, u"defgh")), u"abcdefg");
  EXPECT_EQ(std::u16string(strutil::append_w(buf, 8, u"z")), u"abcdefg");
  // A buffer without a terminator gets one in its last character.
  char16_t full[4] = {u'a', u'b', u'c', u'd'};
  strutil::append_w(full, 4, u"e");
  EXPECT_EQ(std::u16string(full), u"abc");
}

TEST(StrutilCopy, LengthsAndOverlappingCopies) {
  EXPECT_EQ(strutil::length("abcd"), 4u);
  EXPECT_EQ(strutil::length(nullptr), 0u);

  char overlap[] = "abcdef";
  // Source and target overlap by three bytes; a plain copy from the front would spread the first a
  // and give aaaaaf.
  memutil::copy(overlap + 1, overlap, 4);
  EXPECT_STREQ(overlap, "aabcdf");
}

TEST(StrutilCopy, AsciiClassesRejectEverythingAbove127) {
  struct Case {
    int c;
    bool alpha, space;
  } cases[] = {{'a', true, false},  {'Z', true, false},   {'0', false, false},
               {' ', false, true},  {'\t', false, true},  {'\v', false, true},
               {'\r', false, true}, {0xA0, false, false}, {0xE1, false, false},
               {static_cast<char>(0xE1), false, false},   {0, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::is_alpha_ascii(c.c), c.alpha) << c.c;
    EXPECT_EQ(strutil::is_space_ascii(c.c), c.space) << c.c;
  }
}

TEST(StrutilNumbers, OneRuleForWholeNumbers) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},
      {" \t\n42", 42},      // white space at the start
      {"+7", 7},
      {"-7", -7},
      {"- 7", 0},            // the sign must touch the digits
      {"--7", 0},
      {"12abc", 12},         // what follows the digits is ignored
      {"abc", 0},
      {"", 0},
      {"0x1F", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},  // saturates, never wraps
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"123456789012345678901234567890", INT_MAX},  // any length of run
      {"-000000000000000000000000000005", -5},
      {"1\u00a0", 1},
  };
  for (const auto& c : cases) {
    // Both overloads must agree: one stops at the terminator, the other at the end of the view.
    EXPECT_EQ(strutil::read_int(c.text), c.value) << c.text;
    EXPECT_EQ(strutil::read_int(std::string_view(c.text)), c.value) << c.text;
  }
  EXPECT_EQ(strutil::read_int(static_cast<const char*>(nullptr)), 0);
  // A view ends where it says, not at a terminator.
  EXPECT_EQ(strutil::read_int(std::string_view("12345", 2)), 12);
}

TEST(StrutilJoin, ConcatSkipsNullPieces) {
  EXPECT_EQ(strutil::concat(nullptr, "a", nullptr, "b", "c", "d"), "abcd");
  EXPECT_EQ(strutil::concat(nullptr, nullptr), "");
  EXPECT_EQ(strutil::concat_w(u"x", nullptr, u"\u00e9"), u"x\u00e9");
}

TEST(StrutilSearch, FindIgnoresAsciiCaseOnly) {
  const char* text = "Hello World";
  EXPECT_EQ(strutil::find_nocase(text, "WORLD"), text + 6);
  EXPECT_EQ(strutil::find_nocase(text, "worlds"), nullptr);
  // An empty search text finds nothing here, unlike strstr, which would return the start.
  EXPECT_EQ(strutil::find_nocase(text, ""), nullptr);
  EXPECT_EQ(strutil::find_nocase(nullptr, "a"), nullptr);
  EXPECT_EQ(strutil::find_nocase(text, nullptr), nullptr);

  const char16_t* wide = u"K\u00c1roly ABC";
  EXPECT_EQ(strutil::find_nocase_w(wide, u"bc"), wide + 8);
  EXPECT_EQ(strutil::find_nocase_w(wide, u"\u00e1"), nullptr);  // not an ASCII letter
}

TEST(StrutilAccents, ComparisonOrdersVariantsByWeight) {
  // Case is ignored for plain letters, and variants of one letter are ordered by the weight of
  // their mark. For Ádám and Àdam the first letters decide, 1 against 7, although the later á
  // outweighs the plain a.
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;  // sign
  } cases[] = {
      {u"Adam", u"adam", 0},
      {u"\u00c1d\u00e1m", u"adam", 1},           // Ádám after adam
      {u"\u00c1d\u00e1m", u"\u00c0dam", -1},     // before Àdam (weights 1 and 7)
      {u"Zoe", u"\u017doe", -1},                 // Zoe before Žoe
      {u"\u00c4b", u"\u00e4b", 0},               // same letter, same mark, other case
      {u"\u00cb", u"\u00eb", -1},                // Ë weighs 3, ë 7
      {u"Ann", u"Anna", -1},                     // a prefix sorts first
      {u"Anna", u"Ann", 1},
      {u"", u"", 0},
      {nullptr, u"a", -1},
      {u"\u0416", u"\u0417", -1},                // outside the table: by code
      {u"\u0417", u"\u0416", 1},
      {u"\u00e1", u"b", -1},                     // á still sorts among the a's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(strutil::compare_noaccent_w(c.a, c.b)), c.expected)
        << strutil::wide_to_utf8(c.a) << " vs " << strutil::wide_to_utf8(c.b);
  }
  // The end of one text gives minus the other's character code.
  EXPECT_EQ(strutil::compare_noaccent_w(u"Ann", u"Anna"), -'a');
  // The codes are 2 apart and the result is -20: a step in the code counts ten, above the highest
  // weight of 9.
  EXPECT_EQ(strutil::compare_noaccent_w(u"\u0416", u"\u0418"), -20);
}

TEST(StrutilAccents, FoldingTableRows) {
  // Each row gives a character, the letter it folds to and the weight that ranks its mark. Case
  // can change the weight, as with Ë (3) and ë (7).
  struct Case {
    char16_t c;
    char16_t base;
    int weight;
  } cases[] = {
      {u'\u00c1', u'A', 1}, {u'\u0105', u'a', 2}, {u'\u0103', u'a', 9}, {u'\u010c', u'C', 3},
      {u'\u00f0', u'd', 2}, {u'\u010f', u'd', 3}, {u'\u00cb', u'E', 3}, {u'\u00eb', u'e', 7},
      {u'\u0130', u'I', 3}, {u'\u0131', u'i', 3}, {u'\u00ef', u'i', 5}, {u'\u0139', u'L', 3},
      {u'\u0152', u'O', 3}, {u'\u0093', u'o', 8}, {u'\u00f2', u'o', 8}, {u'\u00df', u's', 4},
      {u'\u00de', u'T', 2}, {u'\u016c', u'U', 7}, {u'\u0096', u'u', 8}, {u'\u00fd', u'y', 1},
      {u'\u017e', u'z', 3},
      // Not in the table: unchanged, weight 0.
      {u'x', u'x', 0},      {u'\u00d2', u'\u00d2', 0}, {u'\u010e', u'\u010e', 0},
  };
  for (const auto& c : cases) {
    char16_t out = 0;
    EXPECT_EQ(strutil::fold_accent_w(c.c, &out), c.weight) << int(c.c);
    EXPECT_EQ(out, c.base) << int(c.c);
  }
  int folded = 0;
  // c is an int because a char16_t would wrap to 0 after 0xFFFF and the loop would not end.
  for (int c = 0; c < 0x10000; ++c) {
    char16_t out;
    const int weight = strutil::fold_accent_w(static_cast<char16_t>(c), &out);
    if (weight == 0) continue;
    ++folded;
    EXPECT_TRUE(weight >= 1 && weight <= 9) << c;
    EXPECT_TRUE(strutil::is_alpha_ascii(out)) << c;
  }
  // Pins the size of the table, so a row lost or added by mistake shows even if no case above
  // names it.
  EXPECT_EQ(folded, 123);
}

TEST(StrutilWildcard, Patterns) {
  const int nocase = strutil::kWildcardNoCase;
  const int trailing = strutil::kWildcardTrailingSpace;
  // Null counts as empty on either side. A star takes any run, even an empty one, but the pattern
  // must use up the whole text, as photo.jpg.bak against *.jpg shows. In abcabd the star has to
  // give up its first try at abc and go on to abd.
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    int flags;
    bool expected;
  } cases[] = {
      {u"a.jpg", u"*.jpg", 0, true},
      {u"a.JPG", u"*.jpg", 0, false},
      {u"a.JPG", u"*.jpg", nocase, true},
      {u"", u"*", 0, true},
      {u"", u"***", 0, true},
      {nullptr, nullptr, 0, true},
      {u"", u"a", 0, false},
      {u"a", u"", 0, false},
      {u"a", nullptr, 0, false},
      {u"Smith", u"Sm:", 0, true},                 // ":" takes the rest of one word
      {u"Smith John", u"Sm:", 0, false},
      {u"Smith John", u"Sm: John", 0, true},
      {u"Smith", u"*:", 0, true},
      {u"abc  ", u"abc", 0, false},
      {u"abc  ", u"abc", trailing, true},
      {u"abcabd", u"*abd", 0, true},
      {u"mississippi", u"m*iss*ppi", 0, true},
      {u"mississippi", u"m*iss*ppa", 0, false},
      {u"abc", u"a**c", 0, true},
      {u"abc", u"*x", 0, false},
      {u"abc", u"ab", 0, false},
      {u"ab", u"abc", 0, false},
      {u"photo.jpg.bak", u"*.jpg", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::match_wildcard_w(c.text, c.pattern, c.flags), c.expected)
        << strutil::wide_to_utf8(c.text) << " ~ " << strutil::wide_to_utf8(c.pattern);
  }
}

TEST(StrutilWildcard, ManyStarsOnALongTextDoNotBacktrackWithoutEnd) {
  const std::u16string text(5000, u'a');
  // Without a b in the text, a matcher that tried every split among the stars would need an
  // astronomical number of steps. No time is measured: such a matcher shows as a test that hangs.
  EXPECT_FALSE(strutil::match_wildcard_w(text.c_str(), u"*a*a*a*a*a*a*a*a*b", 0));
  EXPECT_TRUE(strutil::match_wildcard_w((text + u"b").c_str(), u"*a*a*a*a*a*a*a*a*b", 0));
}

TEST(StrutilVersions, ComparesFourNumbers) {
  // Missing numbers count as 0, so 2.5 equals 2.5.0.0. The result is exactly -1, 0 or 1, and a
  // number too long for an int still ranks above 1.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"2.5", "2.5.0.0", 0},
      {"2.10.0", "2.9.9", 1},
      {"2.9.9", "2.10.0", -1},
      {"", "0.0.0.0", 0},
      {nullptr, "0", 0},
      {"1", "1.0.0.1", -1},
      {"1.2.3.4.5", "1.2.3.4", 0},       // a fifth number is not read
      {"10000.0", "9999.0", 1},          // numerically, not as four-digit text
      {"3.0.10000", "3.0.9999", 1},
      {"99999999999999999999999", "1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::compare_versions(c.a, c.b), c.expected)
        << (c.a ? c.a : "(null)") << " vs " << c.b;
  }
}

TEST(StrutilEdit, TrimStopsAtNonAscii) {
  // C2 A0 is the no-break space in UTF-8; neither byte counts as white space, so it ends the
  // trimming from either side.
  struct Case {
    const char* in;
    bool skip_leading;
    const char* out;
  } cases[] = {
      {"  ab \t\n", false, "  ab"},  {"  ab \t\n", true, "ab"},
      {" \r\n", true, ""},           {"ab\xC2\xA0 ", false, "ab\xC2\xA0"},
      {"\xC2\xA0 ab", true, "\xC2\xA0 ab"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_STREQ(strutil::trim(s.data(), c.skip_leading), c.out) << c.in;
  }
  std::u16string w = u" \u00a0x\u00a0 \t";
  EXPECT_EQ(std::u16string(strutil::trim_w(w.data(), true)), u"\u00a0x\u00a0");
  EXPECT_EQ(strutil::trim(nullptr, true), nullptr);
}

TEST(StrutilEdit, ReplaceIntoBoundedOutput) {
  // size counts the terminator. Matches are taken from the left without overlap, so aaa with aa
  // replaced by b gives ba, and a cut may fall inside a replacement, as in aXY for size 4.
  struct Case {
    const char* src;
    const char* search;
    const char* replacement;
    size_t size;
    const char* out;
  } cases[] = {
      {"a-b-c", "-", "+-+", 64, "a+-+b+-+c"},
      {"a-b-c", "-", nullptr, 64, "abc"},
      {"a-b-c", "", "x", 64, "a-b-c"},
      {"a-b-c", nullptr, "x", 4, "a-b"},
      {nullptr, "-", "x", 64, ""},
      {"abc", "b", "XYZ", 4, "aXY"},     // cut at size - 1
      {"abc", "c", "XYZ", 5, "abXY"},
      {"aab", "abc", "x", 64, "aab"},    // a partial match at the end
      {"aaa", "aa", "b", 64, "ba"},
  };
  for (const auto& c : cases) {
    char out[64];
    // Without the x filling, a missing terminator could be hidden by a zero already in the buffer.
    std::memset(out, 'x', sizeof out);
    EXPECT_STREQ(strutil::replace(c.src, c.search, c.replacement, out, c.size), c.out);
  }
  char out[4];
  EXPECT_EQ(strutil::replace("a", "a", "b", out, 0), nullptr);
  EXPECT_EQ(strutil::replace("a", "a", "b", nullptr, 4), nullptr);

  char16_t wout[8];
  EXPECT_EQ(std::u16string(strutil::replace_w(u"\u00e9t\u00e9", u"\u00e9", u"ee", wout, 8)),
            u"eetee");
  EXPECT_EQ(std::u16string(strutil::replace_w(u"\u00e9t\u00e9", u"\u00e9", u"ee", wout, 4)),
            u"eet");
}

TEST(StrutilEdit, RemoveChar) {
  std::u16string s = u"a-b--c-";
  EXPECT_EQ(std::u16string(strutil::remove_char_w(s.data(), u'-')), u"abc");
  EXPECT_EQ(strutil::remove_char_w(nullptr, u'-'), nullptr);
}

// Runs each test with the locale it installs. Without TearDown the last one installed would stay
// in force for the tests that follow.
class FormatNumber : public ::testing::Test {
 protected:
  void TearDown() override { locale_info::install(locale_info::english_defaults()); }

  static void install(const char* decimal, const char* thousands, std::vector<int> grouping,
                      int fraction_digits, bool leading_zero = true) {
    locale_info::LocaleData loc = locale_info::english_defaults();
    loc.decimal_separator = decimal;
    loc.thousands_separator = thousands;
    loc.grouping = std::move(grouping);
    loc.fraction_digits = fraction_digits;
    loc.leading_zero = leading_zero;
    locale_info::install(std::move(loc));
  }

  // size must not exceed the 64 bytes of out, nor be 0: format_number then returns null, from
  // which no string can be made.
  static std::string format(const char* number, size_t size = 64) {
    char out[64];
    return strutil::format_number(number, out, size);
  }
};

TEST_F(FormatNumber, EnglishDefaults) {
  // A number is reduced to its digits, point and minus; other characters are dropped, so
  // abc+12x3.4y5 is 123.45. A fraction in the input is rounded or padded to two digits: 0.995
  // carries to 1.00 and 1234.5 gets a zero, while 100 and 12. stay whole. A result of zero loses
  // its minus.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1234567", "1,234,567"},     {"1234.5", "1,234.50"},   {"-1234.567", "-1,234.57"},
      {"0.995", "1.00"},            {"999.999", "1,000.00"},  {"abc+12x3.4y5", "123.45"},
      {"", "0"},                    {".", "0"},               {"-0.001", "0.00"},
      {"007", "7"},                 {"12.", "12"},            {"1.000", "1.00"},
      {"  -5 apples", "-5"},        {"100", "100"},           {nullptr, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format(c.in), c.out) << (c.in ? c.in : "(null)");
}

TEST_F(FormatNumber, InstalledLocales) {
  // The input keeps the point as its decimal sign whatever the locale writes.
  install(",", ".", {3}, 2);
  EXPECT_EQ(format("1234567.891"), "1.234.567,89");
  EXPECT_EQ(format("1000"), "1.000");
  EXPECT_EQ(format("-0.5"), "-0,50");

  // The last size repeats: from the right one group of three, then groups of two, hence
  // 12,34,56,789.
  install(".", ",", {3, 2}, 2);
  EXPECT_EQ(format("123456789"), "12,34,56,789");

  // Without the leading zero 0.5 starts with the point, but a whole 0 keeps its digit.
  install(".", ",", {3}, 2, false);
  EXPECT_EQ(format("0.5"), ".50");
  EXPECT_EQ(format("0"), "0");

  // Without fraction digits only the locale's fraction is cut, never a group.
  install(".", ",", {3}, 0);
  EXPECT_EQ(format("1000"), "1,000");
  EXPECT_EQ(format("1000.6"), "1,001");

  install(".", "\xC2\xA0", {3}, 2);
  // The literal is split because the hex escape would otherwise take the zeros after A0 as its own
  // digits.
  EXPECT_EQ(format("1000000"), "1\xC2\xA0" "000\xC2\xA0" "000");
}

TEST_F(FormatNumber, CutsToTheOutputAndFormatsInts) {
  EXPECT_EQ(format("1234567", 5), "1,23");
  char out[32];
  EXPECT_STREQ(strutil::format_int(-1234567, out, sizeof out), "-1,234,567");
  // INT_MIN has no positive counterpart in an int, so its digits cannot come from simply negating
  // it.
  EXPECT_STREQ(strutil::format_int(INT_MIN, out, sizeof out), "-2,147,483,648");
  EXPECT_STREQ(strutil::format_int(0, out, sizeof out), "0");
  EXPECT_EQ(strutil::format_number("1", out, 0), nullptr);
  EXPECT_EQ(strutil::format_number("1", nullptr, 8), nullptr);
}

TEST(MemutilRing, WrapsAndRefusesLargeRequests) {
  EXPECT_THROW(memutil::temp_alloc(400000), std::bad_alloc);
  // This request only moves the ring on; where it lands depends on what the thread asked for
  // before, so the two after it are compared.
  memutil::temp_alloc(300000);
  auto* second = static_cast<char*>(memutil::temp_alloc(300000));
  auto* third = static_cast<char*>(memutil::temp_alloc(300000));
  EXPECT_EQ(second, third);  // both start the ring again
  auto* a = static_cast<char*>(memutil::temp_alloc(1));
  auto* b = static_cast<char*>(memutil::temp_alloc(1));
  // a follows directly after the 300000 bytes, and a request of one byte moves the ring by eight.
  EXPECT_EQ(a, third + 300000);
  EXPECT_EQ(b - a, 8);
}

TEST(MemutilRing, EachThreadHasItsOwn) {
  // Two requests of this size do not fit in one ring, so a shared ring would let the thread
  // overwrite this filling.
  auto* mine = static_cast<char*>(memutil::temp_alloc(300000));
  std::memset(mine, 'm', 300000);
  char* theirs = nullptr;
  std::thread([&] {
    // The thread's first request starts a ring of its own.
    theirs = static_cast<char*>(memutil::temp_alloc(300000));
    std::memset(theirs, 't', 300000);
  }).join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_EQ(mine[0], 'm');
  EXPECT_EQ(mine[299999], 'm');
}

// Room for large arrays: huge-page mappings from 2 MiB on, aligned and
// holding whole huge pages; the heap below that.
TEST(MemutilLasting, LargeRoomIsAlignedToHugePages) {
  constexpr size_t kHuge = size_t{2} << 20;
  for (size_t asked : {size_t{0}, size_t{1}, size_t{4096}, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge + 17}) {
    // bytes goes in as the size wanted and comes back as the size given.
    size_t bytes = asked;
    auto* p = static_cast<unsigned char*>(memutil::lasting_alloc(&bytes));
    ASSERT_NE(p, nullptr) << asked;
    EXPECT_GE(bytes, asked);
    if (asked >= kHuge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u) << asked;
      // Rounded up to whole huge pages: kHuge + 1 gives two of them, with less than one to spare.
      EXPECT_EQ(bytes % kHuge, 0u) << asked;
      EXPECT_LT(bytes - asked, kHuge) << asked;
    } else {
      EXPECT_EQ(bytes, asked);
    }
    if (bytes) {
      std::memset(p, 0x5A, bytes);
      EXPECT_EQ(p[bytes - 1], 0x5A);
    }
    // Freed with the size asked for, not the rounded one, so lasting_free has to cope with the
    // difference itself.
    memutil::lasting_free(p, asked);
  }
  memutil::lasting_free(nullptr, kHuge);
}

TEST(MemutilLasting, VectorsGrowAcrossTheHugePageSize) {
  memutil::LastingVector<uint64_t> v;
  for (uint64_t i = 0; i < 1'000'000; ++i) v.push_back(i * 7);  // 8 MB, reallocated on the way
  memutil::LastingVector<uint64_t> copy = v;
  v.assign(300'000, 3);
  ASSERT_EQ(copy.size(), 1'000'000u);
  for (uint64_t i = 0; i < copy.size(); i += 4099) EXPECT_EQ(copy[i], i * 7);
  EXPECT_EQ(v[299'999], 3u);
  v.clear();
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 0u);
}

// Shared blocks: cut one after another from regions on huge pages, each
// usable whole; a region goes back once all its blocks are freed, and a
// block of a huge page or more has a mapping of its own.
TEST(MemutilShared, BlocksFillRegionsThatGoBackWhenEmptied) {
  constexpr size_t kHuge = size_t{2} << 20;
  // Counted first, because regions may already be in use when this test begins.
  const size_t regions = memutil::shared_regions();
  struct Block {
    unsigned char* p;
    size_t asked, bytes;
  };
  std::vector<Block> blocks;
  // 40 MiB: more than one region holds.
  for (size_t asked : {size_t{0}, size_t{1}, size_t{100}, kHuge - 1}) blocks.push_back({nullptr, asked, asked});
  for (int i = 0; i < 40; ++i) blocks.push_back({nullptr, size_t{1} << 20, size_t{1} << 20});
  blocks.push_back({nullptr, kHuge, kHuge});
  for (Block& b : blocks) {
    b.p = static_cast<unsigned char*>(memutil::shared_block_alloc(&b.bytes));
    ASSERT_NE(b.p, nullptr) << b.asked;
    EXPECT_GE(b.bytes, std::max<size_t>(b.asked, 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % (b.asked >= kHuge ? kHuge : 64), 0u) << b.asked;
    // Each block is filled with its index, which with 45 blocks fits in a byte and stays distinct.
    std::memset(b.p, static_cast<int>(&b - blocks.data()), b.bytes);
  }
  EXPECT_GT(memutil::shared_regions(), regions);
  // Nothing overlaps: each block kept its own filling.
  for (const Block& b : blocks) {
    const auto fill = static_cast<unsigned char>(&b - blocks.data());
    EXPECT_EQ(b.p[0], fill) << b.asked;
    EXPECT_EQ(b.p[b.bytes - 1], fill) << b.asked;
  }
  // Freed out of order; the regions stay until their last block goes.
  for (size_t i = 1; i < blocks.size(); i += 2) memutil::shared_block_free(blocks[i].p, blocks[i].bytes);
  EXPECT_GT(memutil::shared_regions(), regions);
  // The size handed back is the one the allocator reported in bytes, not the one asked for.
  for (size_t i = 0; i < blocks.size(); i += 2) memutil::shared_block_free(blocks[i].p, blocks[i].bytes);
  EXPECT_EQ(memutil::shared_regions(), regions);
  memutil::shared_block_free(nullptr, 64);
}

// Making pages present, in one call or on threads, makes every whole page
// of the range present, whatever its edges, and keeps what they hold.
TEST(MemutilPopulate, MakesTheRangePresent) {
  constexpr size_t kPage = 4096, kBytes = (size_t{9} << 20) + 12345;
  const size_t mapped = kBytes + 2 * kPage;
  auto* base =
      static_cast<unsigned char*>(mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  // mincore writes one byte per page, with the lowest bit set if the page is in memory. If the
  // call fails the count is 0, which fails the check.
  const auto present = [&](size_t from, size_t to) {  // pages [from, to) of the mapping
    std::vector<unsigned char> in(to - from);
    if (mincore(base + from * kPage, (to - from) * kPage, in.data()) != 0) return size_t{0};
    return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
  };
  // Populating must not clear a page that already holds data; this byte is read again below.
  base[kPage + 5] = 42;                           // one page written before
  EXPECT_FALSE(memutil::populate(base + 1, 10));  // no whole page inside
  memutil::populate_on_threads(base + 17, kBytes, 8);
  // The page holding the first byte is not whole in the range; all after it are, up to the last whole one.
  const size_t last_whole = (17 + kBytes) / kPage;
  // 17 + kBytes is 2307 pages and 74 bytes, so last_whole is 2307 and pages 1 to 2306 lie wholly
  // inside.
  EXPECT_EQ(present(1, last_whole), last_whole - 1);
  EXPECT_EQ(base[kPage + 5], 42);
  EXPECT_EQ(base[kPage + 6], 0);
  EXPECT_TRUE(memutil::populate(base + last_whole * kPage, kPage));
  EXPECT_EQ(present(last_whole, last_whole + 1), 1u);
  munmap(base, mapped);
}

TEST(MemutilDup, HeapCopies) {
  auto a = memutil::dup("abc");
  EXPECT_STREQ(a.get(), "abc");
  // A null text gives an empty string rather than null, so the result can be read without a check.
  EXPECT_STREQ(memutil::dup(nullptr).get(), "");
  EXPECT_EQ(std::u16string(memutil::dup_w(u"\u00e9x").get()), u"\u00e9x");
  EXPECT_EQ(std::u16string(memutil::dup_w(nullptr).get()), u"");
}

}  // namespace
