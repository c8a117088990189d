/*
 * Checks simple case folding of UTF-16 text, where one code unit maps to exactly one other. Single
 * codes are tested first, from a fixed table and then against the system's Unicode data if it is
 * there. The later tests cover the comparing, searching and prefix functions, whose results must
 * follow from the same folding. Accents and different scripts must stay distinct.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "store/casefold.h"
#include "store/strutil.h"

namespace {

// Failures print codes as four hex digits, because many of the tested characters look alike or
// cannot be printed.
std::string hex(char16_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(CaseFold, KnownPairsOfEachBlock) {
  struct Pair {
    char16_t from;
    char16_t to;
  };
  const Pair pairs[] = {
      {u'A', u'a'},       {u'Z', u'z'},       {u'a', u'a'},       {u'@', u'@'},       {u'[', u'['},
      {u'\u00C1', u'\u00E1'},  // Á
      {u'\u00D6', u'\u00F6'},  // Ö
      {u'\u00DC', u'\u00FC'},  // Ü
      {u'\u00D7', u'\u00D7'},  // × is no letter
      {u'\u00DF', u'\u00DF'},  // ß: no simple fold
      {u'\u00B5', u'\u03BC'},  // micro sign to mu
      {u'\u0150', u'\u0151'},  // Ő
      {u'\u0170', u'\u0171'},  // Ű
      {u'\u0139', u'\u013A'},  // Ĺ, where the pair parity turns
      {u'\u0178', u'\u00FF'},  // Ÿ
      {u'\u017F', u's'},       // long s
      {u'\u0130', u'\u0130'},  // İ: only a full or Turkic fold
      {u'\u0181', u'\u0253'},  {u'\u01C4', u'\u01C6'}, {u'\u01C5', u'\u01C6'}, {u'\u0187', u'\u0188'},
      {u'\u0218', u'\u0219'},  // Ș
      {u'\u023A', u'\u2C65'},  {u'\u024E', u'\u024F'}, {u'\u0345', u'\u03B9'},
      {u'\u0391', u'\u03B1'},  // Α
      {u'\u03A3', u'\u03C3'},  {u'\u03C2', u'\u03C3'},  // final sigma
      {u'\u03A2', u'\u03A2'},  // unassigned
      {u'\u0386', u'\u03AC'},  {u'\u03D1', u'\u03B8'}, {u'\u03FD', u'\u037B'},
      {u'\u0401', u'\u0451'},  // Ё
      {u'\u0410', u'\u0430'},  // А
      {u'\u042F', u'\u044F'},  // Я
      {u'\u0451', u'\u0451'},  {u'\u0460', u'\u0461'}, {u'\u04C0', u'\u04CF'}, {u'\u04C1', u'\u04C2'},
      {u'\u04D0', u'\u04D1'},  {u'\u052E', u'\u052F'},
      {u'\u0531', u'\u0561'},  {u'\u1E9E', u'\u00DF'}, {u'\u1EA0', u'\u1EA1'}, {u'\uFF21', u'\uFF41'},
      {char16_t{0xD800}, char16_t{0xD800}}, {u'\uFFFF', u'\uFFFF'},
  };
  for (const Pair& p : pairs) EXPECT_EQ(hex(strutil::fold_case_w(p.from)), hex(p.to)) << hex(p.from);
}

// The system's copy of the Unicode data, when installed, checks every code
// of the covered blocks.
TEST(CaseFold, AgreesWithTheUnicodeDataOverTheCoveredBlocks) {
  std::ifstream in("/usr/share/unicode/CaseFolding.txt");
  // Without the data file only the fixed table above guards the single mappings.
  if (!in) GTEST_SKIP() << "CaseFolding.txt is not installed";
  std::map<unsigned, unsigned> folds;
  std::string line;
  while (std::getline(in, line)) {
    unsigned from = 0, to = 0;
    char status = 0;
    if (line.empty() || line[0] == '#') continue;
    // A full folding such as "00DF; F; 0073 0073;" also yields three values, since the mismatch
    // comes after the third. Only the status check below keeps it out.
    if (std::sscanf(line.c_str(), "%x; %c; %x;", &from, &status, &to) != 3) continue;
    if (status == 'C' || status == 'S') folds[from] = to;
  }
  // With a nearly empty map almost every code would be expected to fold to itself, and the
  // failures would blame the folding instead of the data.
  ASSERT_GT(folds.size(), 1000u);
  const std::pair<unsigned, unsigned> blocks[] = {
      {0x0000, 0x058F}, {0x1E00, 0x1EFF}, {0xFF00, 0xFFEF}};
  for (const auto& [first, last] : blocks) {
    for (unsigned c = first; c <= last; ++c) {
      const auto it = folds.find(c);
      const unsigned expected = it == folds.end() ? c : it->second;
      EXPECT_EQ(hex(strutil::fold_case_w(static_cast<char16_t>(c))), hex(static_cast<char16_t>(expected)))
          << hex(static_cast<char16_t>(c));
    }
  }
}

TEST(CaseFold, ComparesTextsOfTheThreeLanguages) {
  EXPECT_TRUE(strutil::equals_fold_w(u"Sz\u00FClet\u00E9s", u"SZ\u00DCLET\u00C9S"));
  EXPECT_TRUE(strutil::equals_fold_w(u"\u0420\u043E\u0436\u0434\u0435\u043D\u0438\u0435",
                                     u"\u0420\u041E\u0416\u0414\u0415\u041D\u0418\u0415"));  // Рождение
  EXPECT_TRUE(strutil::equals_fold_w(u"Eheschlie\u00DFung", u"EHESCHLIE\u00DFUNG"));
  EXPECT_TRUE(strutil::equals_fold_w(u"\u00DCbersiedlung", u"\u00FCBERSIEDLUNG"));
  EXPECT_FALSE(strutil::equals_fold_w(u"Stra\u00DFe", u"STRASSE"));  // simple folding only
  EXPECT_FALSE(strutil::equals_fold_w(u"Sz\u00FClet\u00E9s", u"Szuletes"));  // accents still count
  EXPECT_FALSE(strutil::equals_fold_w(u"Birth", u"Births"));
  EXPECT_TRUE(strutil::equals_fold_w(u"", u""));

  // Unfolded, 'a' (0x61) sorts after 'A' (0x41) and the result would be 1; folded, the third
  // letters decide.
  EXPECT_EQ(strutil::compare_fold_w(u"abc", u"ABD"), -1);
  EXPECT_EQ(strutil::compare_fold_w(u"ABD", u"abc"), 1);
  // When one text is a prefix of the other, the shorter sorts first.
  EXPECT_EQ(strutil::compare_fold_w(u"ab", u"ABC"), -1);
  EXPECT_EQ(strutil::compare_fold_w(u"ABC", u"ab"), 1);
  EXPECT_EQ(strutil::compare_fold_w(u"\u0416", u"\u0436"), 0);
}

TEST(CaseFold, FindsAndStartsWithFolded) {
  const std::u16string text = u"Kov\u00C1CS \u00C9va \u0418\u0432\u0430\u043D";
  EXPECT_EQ(strutil::find_fold_w(text, u"kov\u00E1cs"), 0u);
  // Positions count UTF-16 units: six for the first word and one for the space give 7, whereas
  // UTF-8 bytes would give 8.
  EXPECT_EQ(strutil::find_fold_w(text, u"\u00E9VA"), 7u);
  EXPECT_EQ(strutil::find_fold_w(text, u"\u0438\u0412\u0410\u043D"), 11u);
  // The Latin letters must not match the Cyrillic word in the text, as folding joins cases and not
  // scripts.
  EXPECT_EQ(strutil::find_fold_w(text, u"ivan"), std::u16string_view::npos);
  EXPECT_EQ(strutil::find_fold_w(text, u""), 0u);
  EXPECT_EQ(strutil::find_fold_w(u"ab", u"abc"), std::u16string_view::npos);
  EXPECT_EQ(strutil::find_fold_w(u"", u"a"), std::u16string_view::npos);

  EXPECT_TRUE(strutil::starts_with_fold_w(text, u"KOV\u00E1"));
  EXPECT_TRUE(strutil::starts_with_fold_w(text, u""));
  EXPECT_FALSE(strutil::starts_with_fold_w(u"Ko", u"Kov"));
}

}  // namespace
