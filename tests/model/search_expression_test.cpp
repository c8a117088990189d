// Parsing search texts into terms, substring matching with alternatives, and
// word-prefix matching.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/search_expression.h"
#include "store/casefold.h"
#include "store/strutil.h"

namespace {

struct TermView {
  bool must_occur;
  std::u16string text;
  bool operator==(const TermView&) const = default;
};

std::vector<TermView> terms(const SearchExpression& e) {
  std::vector<TermView> out;
  for (int i = 0; i < e.count(); ++i) {
    const auto& t = e.term(i);
    EXPECT_EQ(std::u16string(t.text).size(), t.length) << "term " << i << " is not cut off";
    out.push_back({t.must_occur, std::u16string(t.text, t.length)});
  }
  return out;
}

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

TEST(SearchExpression, ParsesWordsPhrasesAndSigns) {
  struct Case {
    const char16_t* query;
    std::vector<TermView> expected;
  };
  const Case cases[] = {
      {u"smith \"john henry\" -jones",
       {{true, u"smith"}, {true, u"john henry"}, {false, u"jones"}}},
      {u"  \t smith\r\n\tjones  ", {{true, u"smith"}, {true, u"jones"}}},
      {u"-\"old town\" x", {{false, u"old town"}, {true, u"x"}}},
      {u"\"ab\"cd", {{true, u"ab"}, {true, u"cd"}}},     // the closing quote ends the term
      {u"ab\"cd ef", {{true, u"ab\"cd"}, {true, u"ef"}}},  // a quote inside a word is a letter
      {u"\"unclosed phrase", {{true, u"unclosed phrase"}}},
      {u"a \"", {{true, u"a"}, {true, u""}}},
      {u"a -", {{true, u"a"}, {false, u""}}},
      {u"--x", {{false, u"-x"}}},
      {u"a OR b or c", {{true, u"a"}, {true, u"OR"}, {true, u"b"}, {true, u"or"}, {true, u"c"}}},
      {u"\u00C1gnes \u0418\u0432\u0430\u043D", {{true, u"\u00C1gnes"}, {true, u"\u0418\u0432\u0430\u043D"}}},
      {u"a\u00A0b", {{true, u"a\u00A0b"}}},  // only ASCII white space separates
      {u"", {}},
      {u"   ", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SearchExpression e;
    e.parse(c.query);
    EXPECT_EQ(terms(e), c.expected) << (c.query ? u8(c.query) : "(null)");
  }
}

TEST(SearchExpression, KeepsTwelveTermsAndIgnoresTheRest) {
  std::u16string query;
  for (int i = 1; i <= 100; ++i) query += u"w" + strutil::utf8_to_wide(std::to_string(i)) + u" ";
  SearchExpression e;
  e.parse(query.c_str());
  ASSERT_EQ(e.count(), SearchExpression::kMaxTerms);
  EXPECT_EQ(std::u16string(e.term(11).text), u"w12");
  EXPECT_TRUE(e.match(u"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", true));
  EXPECT_FALSE(e.match(u"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11", true));  // still needs w12
  // The thirteenth term, even an "OR", is not read.
  e.parse(u"a b c d e f g h i j k l OR m");
  EXPECT_EQ(e.count(), 12);
  EXPECT_FALSE(e.match(u"m", true));
  // Out-of-range indexes give an empty term.
  EXPECT_EQ(e.term(12).length, 0u);
  EXPECT_EQ(e.term(-1).length, 0u);

  // A long text without blanks is one term; a reparse replaces everything.
  const std::u16string long_word(100000, u'x');
  e.parse(long_word.c_str());
  ASSERT_EQ(e.count(), 1);
  EXPECT_EQ(e.term(0).length, long_word.size());
  EXPECT_TRUE(e.match(long_word.c_str(), false));
  EXPECT_FALSE(e.match(u"xxx", false));
  EXPECT_TRUE(e.match_prefix((long_word + u"yz").c_str()));
}

TEST(SearchExpression, MatchesAlternativesOfSatisfiedTerms) {
  struct Case {
    const char16_t* query;
    const char16_t* text;
    bool expected;
  };
  const Case cases[] = {
      {u"smith OR jones", u"Mary Jones", true},  // case ignored
      {u"smith OR jones", u"Peter Smith", true},
      {u"smith OR jones", u"Peter Brown", false},
      {u"a b OR c d", u"c d", true},
      {u"a b OR c d", u"a c", false},
      {u"a b OR c d", u"b a", true},
      {u"a b OR c d OR e", u"e", true},
      {u"smith -john", u"Mary Smith", true},
      {u"smith -john", u"John Smith", false},
      {u"-john OR smith", u"John Smith", true},
      {u"\"john smith\"", u"John Smith", true},
      {u"\"john smith\"", u"Smith John", false},
      {u"smith or jones", u"Peter Smith", false},  // lower-case "or" is a word
      {u"smith or jones", u"smith or jones", true},
      {u"OR smith", u"Smith", false},  // a first "OR" is a word as well
      {u"OR smith", u"OR Smith", true},
      {u"smith \"OR\" jones", u"smith jones", false},  // a quoted "OR" is a word
      {u"smith -OR jones", u"smith OR jones", false},  // and so is "-OR"
      {u"smith -OR jones", u"smith jones", true},
      {u"x OR", u"anything", true},  // an empty alternative holds
      {u"\u00E1gnes", u"\u00C1GNES Kov\u00E1cs", true},
      {u"\u0438\u0432\u0430\u043D", u"\u0418\u0412\u0410\u041D", true},
      {u"\u00DF", u"SS", false},
      {u"smith -", u"Smith", true},  // an empty term changes nothing
      {u"\"\" smith", u"Smith", true},
      {u"-\"\"", u"x", true},
      {u"", u"anything", true},
      {u"", u"", true},
      {u"a", u"", false},
      {u"-a", u"", true},
      {u"a", nullptr, false},
  };
  for (const Case& c : cases) {
    SearchExpression e;
    e.parse(c.query);
    EXPECT_EQ(e.match(c.text, false), c.expected)
        << u8(c.query) << " | " << (c.text ? u8(c.text) : "(null)");
    // A text folded once gives the same answer.
    std::u16string folded;
    strutil::fold_utf8(u8(c.text ? c.text : u""), folded);
    EXPECT_EQ(e.match_folded(folded), c.expected) << "folded: " << u8(c.query) << " | " << u8(folded);
  }
}

TEST(SearchExpression, CaseSensitiveMatching) {
  SearchExpression e;
  e.parse(u"Smith -JOHN");
  EXPECT_TRUE(e.match(u"Smith john", true));
  EXPECT_FALSE(e.match(u"smith", true));
  EXPECT_FALSE(e.match(u"Smith john", false));
  e.parse(u"\u00C1gnes");
  EXPECT_FALSE(e.match(u"\u00E1gnes", true));
  EXPECT_TRUE(e.match(u"\u00E1gnes", false));
  // An empty term gives the same answer in both modes.
  e.parse(u"\"\"");
  EXPECT_TRUE(e.match(u"x", true));
  EXPECT_TRUE(e.match(u"x", false));
}

TEST(SearchExpression, MatchesWordPrefixesInOrder) {
  struct Case {
    const char16_t* query;
    const char16_t* text;
    bool expected;
  };
  const Case cases[] = {
      {u"jo sm", u"John Smith", true},
      {u"jo sm", u"Smith John", false},
      {u"JO", u"  john", true},  // leading blanks of the text skipped
      {u"jo sm", u"John", false},  // the text ended
      {u"jo", u"John Smith", true},
      {u"john smith", u"John Smith", true},
      {u"johnny", u"John", false},
      {u"oh", u"John", false},  // not inside a word
      {u"-jo", u"-John", false},  // a sign is parsed away, not compared
      {u"-jo", u"John", true},
      {u"jo OR sm", u"John OR Smith", true},  // "OR" is a word here
      {u"\"john sm\"", u"John Smith", true},  // the phrase is one prefix
      {u"\u00E1g kov", u"\u00C1gnes\tKOV\u00C1CS", true},
      {u"\u0438\u0432", u"\u0418\u0432\u0430\u043D", true},
      {u"", u"anything", true},
      {u"", u"", true},
      {u"a", u"", false},
      {u"a", nullptr, false},
      {u"\"\"", u"", true},  // an empty term needs no text
  };
  for (const Case& c : cases) {
    SearchExpression e;
    e.parse(c.query);
    EXPECT_EQ(e.match_prefix(c.text), c.expected)
        << u8(c.query) << " | " << (c.text ? u8(c.text) : "(null)");
  }
}

TEST(SearchExpression, TermsSurviveAMove) {
  SearchExpression a;
  a.parse(u"smith OR jones");
  SearchExpression b(std::move(a));
  EXPECT_EQ(b.count(), 3);
  EXPECT_TRUE(b.match(u"jones", false));
  EXPECT_EQ(a.count(), 0);  // NOLINT: the moved-from query has no terms
  EXPECT_TRUE(a.match(u"x", false));
  SearchExpression c;
  c.parse(u"x");
  c = std::move(b);
  EXPECT_TRUE(c.match(u"smith", false));
  EXPECT_FALSE(c.match(u"x", false));
  EXPECT_TRUE(c.match_folded(u"smith"));
  EXPECT_FALSE(c.match_folded(u"x"));
}

}  // namespace
