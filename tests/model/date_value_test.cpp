// The date syntax read and composed, day numbers of date texts, the GEDCOM
// wording, and date values in documents.
#include <gtest/gtest.h>

#include <string>

#include "model/date_value.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/must.h"

namespace {

// UTF-8 strings make the checks compare contents and print readable text; two bare char16_t
// pointers would be compared by address.
std::string u8(const char16_t* s) { return strutil::wide_to_utf8(s); }
std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// The pieces are borrowed pointers, not copies. In the case tables they point at literals; from
// parse_all they point into storage that the next parse overwrites.
struct Split {
  int qualifier;
  int calendar;
  const char16_t* parts[6];  // year, month, day, second year, month, day
};

struct SyntaxCase {
  const char16_t* text;
  Split expected;
};

// The returned pointers stay valid only until the next call, which assigns new pieces to the same
// static object. Use one result before asking for another; holding two side by side would make the
// older one show the newer text or dangle.
Split parse_all(const char16_t* text) {
  static date::Parts parts;  // what the split's texts point into
  parts = date::parse(text);
  return {parts.qualifier,
          parts.calendar,
          {parts.year.c_str(), parts.month.c_str(), parts.day.c_str(), parts.year2.c_str(), parts.month2.c_str(),
           parts.day2.c_str()}};
}

// Copies the result out of the local array, which relies on build terminating its output. The
// longest form in the tables, 1900-02-03..1910-04-, has 20 characters, so 64 leaves nothing cut
// here; cutting has a test of its own.
std::u16string build_from(const Split& s) {
  char16_t out[64];
  date::build(out, 64, s.qualifier, s.calendar, s.parts[0], s.parts[1], s.parts[2], s.parts[3], s.parts[4],
              s.parts[5]);
  return out;
}

// Part numbers in a failure message follow the order of Split: 0 to 2 are the first year, month
// and day, 3 to 5 the second.
void expect_split(const SyntaxCase& c) {
  const Split s = parse_all(c.text);
  EXPECT_EQ(s.qualifier, c.expected.qualifier);
  EXPECT_EQ(s.calendar, c.expected.calendar);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(u8(s.parts[i]), u8(c.expected.parts[i])) << "part " << i;
}

// Every form of the syntax: parsed into its pieces and rebuilt unchanged.
TEST(DateSyntax, EveryFormParsesAndRebuildsExactly) {
  // A row belongs here only if its text is the one spelling build produces, because the loop
  // demands the same text back. Hyphens keep the places apart: 1900-05- is a month without a day,
  // 1900--09 a day without a month. The J of the Julian calendar comes last, after any qualifier,
  // as in ..1700..J.
  const SyntaxCase cases[] = {
      {u"1900-05-01", {date::kExact, 0, {u"1900", u"05", u"01", u"", u"", u""}}},
      {u"1900-05-", {date::kExact, 0, {u"1900", u"05", u"", u"", u"", u""}}},
      {u"1900", {date::kExact, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"7", {date::kExact, 0, {u"7", u"", u"", u"", u"", u""}}},
      {u"1900--09", {date::kExact, 0, {u"1900", u"", u"09", u"", u"", u""}}},
      {u"1900?", {date::kCalculated, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"1900-05-01??", {date::kEstimated, 0, {u"1900", u"05", u"01", u"", u"", u""}}},
      {u"..1900", {date::kBefore, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"1900..", {date::kAfter, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"..1900-05-..", {date::kAbout, 0, {u"1900", u"05", u"", u"", u"", u""}}},
      {u"1900..1910", {date::kRange, 0, {u"1900", u"", u"", u"1910", u"", u""}}},
      {u"1900-02-03..1910-04-", {date::kRange, 0, {u"1900", u"02", u"03", u"1910", u"04", u""}}},
      {u"1900\u22121910-12-31", {date::kPeriod, 0, {u"1900", u"", u"", u"1910", u"12", u"31"}}},
      {u"\u22121910", {date::kPeriod, 0, {u"", u"", u"", u"1910", u"", u""}}},
      {u"1900\u2212", {date::kPeriod, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"1900-05-01J", {date::kExact, 1, {u"1900", u"05", u"01", u"", u"", u""}}},
      {u"..1700..J", {date::kAbout, 1, {u"1700", u"", u"", u"", u"", u""}}},
      {u"1700??J", {date::kEstimated, 1, {u"1700", u"", u"", u"", u"", u""}}},
      {u"1700..1710J", {date::kRange, 1, {u"1700", u"", u"", u"1710", u"", u""}}},
      {u"\u2020", {date::kDied, 0, {u"", u"", u"", u"", u"", u""}}},
      {u"oo", {date::kMarried, 0, {u"", u"", u"", u"", u"", u""}}},
      {u"\u2014", {date::kDivorced, 0, {u"", u"", u"", u"", u"", u""}}},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(u8(c.text));
    expect_split(c);
    EXPECT_EQ(u8(build_from(parse_all(c.text))), u8(c.text));
  }
}

// Texts that other writers or damaged data produce, read as far as they match.
TEST(DateSyntax, LenientFormsReadAsFarAsTheyMatch) {
  // These rows check parsing only, since rebuilding would give another spelling. A year takes at
  // most four digits and a month two, and what is left over moves on: 19001-05-01 gives year 1900,
  // month 1 from the fifth digit and day 05, and the final -01 is dropped. Likewise 1900-123-456
  // gives month 12 and day 3. A cross after a year makes the text a plain died marker without the
  // year.
  const SyntaxCase cases[] = {
      {u"", {date::kExact, 0, {u"", u"", u"", u"", u"", u""}}},
      {u"+", {date::kDied, 0, {u"", u"", u"", u"", u"", u""}}},
      {u"1900+", {date::kDied, 0, {u"", u"", u"", u"", u"", u""}}},
      {u"1900.05.01", {date::kExact, 0, {u"1900", u"05", u"01", u"", u"", u""}}},
      {u"1900.5.1G", {date::kExact, 0, {u"1900", u"5", u"1", u"", u"", u""}}},
      {u"1900GJ", {date::kExact, 1, {u"1900", u"", u"", u"", u"", u""}}},
      {u"1900???", {date::kCalculated, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"19001-05-01", {date::kExact, 0, {u"1900", u"1", u"05", u"", u"", u""}}},
      {u"1900-123-456", {date::kExact, 0, {u"1900", u"12", u"3", u"", u"", u""}}},
      {u"1900..1910.3.4", {date::kRange, 0, {u"1900", u"", u"", u"1910", u"3", u"4"}}},
      {u"1900..x1910", {date::kAfter, 0, {u"1900", u"", u"", u"", u"", u""}}},
      {u"abc1900", {date::kExact, 0, {u"", u"", u"", u"", u"", u""}}},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(u8(c.text));
    expect_split(c);
  }
  // The died marker is always written as the dagger.
  EXPECT_EQ(u8(build_from(parse_all(u"+"))), u8(u"\u2020"));
  // A null text reads as empty.
  EXPECT_EQ(parse_all(nullptr).qualifier, date::kExact);
}

// The size passed to build counts the terminator. The full text here would be ..1900-05-..J, and
// six units hold five characters of it, ..190, plus the end.
TEST(DateSyntax, SmallBuffersAreFilledBoundedAndTerminated) {
  char16_t out[6];
  date::build(out, 6, date::kAbout, date::kJulian, u"1900", u"05", u"01", nullptr, nullptr, nullptr);
  EXPECT_EQ(u8(out), "..190");
  // Over-long pieces from a caller are cut at the output's end.
  const std::u16string long_piece(5000, u'9');
  // The year alone has 5000 digits, so it fills the 80 usable places and neither the month nor the
  // period sign appears.
  char16_t big[81];
  date::build(big, 81, date::kPeriod, 0, long_piece.c_str(), long_piece.c_str(), nullptr, long_piece.c_str(),
              nullptr, nullptr);
  EXPECT_EQ(std::u16string(big), long_piece.substr(0, 80));
}

// Covers both directions between texts and plain numbers. Reading reports a missing part as 0, as
// the day of ..1900-05-..J shows; writing takes 0 or a negative number as missing.
TEST(DateSyntax, NumbersAreParsedAndBuiltWithinTheirLimits) {
  int q = 0, cal = 0, y = 0, m = 0, d = 0, y2 = 0, m2 = 0, d2 = 0;
  date::parse_numbers(u"..1900-05-..J", &q, &cal, &y, &m, &d, &y2, &m2, &d2);
  EXPECT_EQ(q, date::kAbout);
  EXPECT_EQ(cal, date::kJulian);
  EXPECT_EQ(y, 1900);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(d, 0);
  // The variables still hold the previous answer, so the checks below also show that the second
  // date is really written to them.
  date::parse_numbers(u"1900\u22121910-12-31", &q, &cal, &y, &m, &d, &y2, &m2, &d2);
  EXPECT_EQ(q, date::kPeriod);
  EXPECT_EQ(y2, 1910);
  EXPECT_EQ(m2, 12);
  EXPECT_EQ(d2, 31);

  struct NumberCase {
    int qualifier, calendar, y, m, d, y2, m2, d2;
    const char16_t* expected;
  };
  // Numbers beyond the limits are pulled back to them, so 12345, 13 and 40 become 9999-12-31. The
  // died marker drops the date passed with it, and a period without any year gives an empty text,
  // without even the J asked for.
  const NumberCase cases[] = {
      {date::kExact, 0, 1900, 5, 1, 0, 0, 0, u"1900-05-01"},
      {date::kExact, 0, 1900, 5, -1, -1, -1, -1, u"1900-05-"},
      {date::kExact, 0, 12345, 13, 40, 0, 0, 0, u"9999-12-31"},
      {date::kBefore, 1, 1700, -1, -1, -1, -1, -1, u"..1700J"},
      {date::kRange, 0, 1900, 0, 0, 1910, 2, 0, u"1900..1910-02-"},
      {date::kPeriod, 0, 0, 0, 0, 1910, -1, -1, u"\u22121910"},
      {date::kPeriod, 0, 1900, -1, -1, -1, -1, -1, u"1900\u2212"},
      {date::kPeriod, 1, 0, 0, 0, 0, 0, 0, u""},
      {date::kDied, 0, 1900, 1, 1, 0, 0, 0, u"\u2020"},
      {date::kMarried, 0, 0, 0, 0, 0, 0, 0, u"oo"},
      {date::kDivorced, 0, 0, 0, 0, 0, 0, 0, u"\u2014"},
  };
  for (const NumberCase& c : cases) {
    char16_t out[40];
    date::build_from_numbers(out, 40, c.qualifier, c.calendar, c.y, c.m, c.d, c.y2, c.m2, c.d2);
    EXPECT_EQ(u8(out), u8(c.expected));
  }
}

TEST(DateSyntax, DayNumberOfTheFirstDate) {
  // This expectation comes from the library's own conversion; the strict test below pins the same
  // day to the literal 2415141.
  const int may_1900 = date::gregorian_to_jdn(1900, 5, 1);
  struct JdnCase {
    const char16_t* text;
    int expected;
  };
  const JdnCase cases[] = {
      {u"1900-05-01", may_1900},
      {u"1900-05-", may_1900},  // a missing day counts as the first
      {u"1900", date::gregorian_to_jdn(1900, 1, 1)},
      {u"..1900-05-01", may_1900},
      {u"1900-05-01..1910", may_1900},
      {u"\u22121910", date::gregorian_to_jdn(1910, 1, 1)},
      {u"1900-05-01??J", date::julian_to_jdn(1900, 5, 1)},
      {u"1900..1910J", date::julian_to_jdn(1900, 1, 1)},
      {nullptr, 0},
      {u"", 0},
      {u"oo", 0},
      {u"\u2014", 0},
      {u"+", 0},
      {u"\u2020", 0},
      // Digit runs from damaged or imported data: no overflow, no usable date.
      {u"99999999999999999999-05-01", 0},
      {u"12345", 0},
      {u"0", 0},
      {u"1900-13-01", 0},
      {u"1900-05-99999999999", 0},
  };
  for (const JdnCase& c : cases) {
    EXPECT_EQ(date::to_jdn(c.text), c.expected) << (c.text ? u8(c.text) : "(null)");
  }
}

// Takes UTF-8 text and accepts just a full year, month and day with an optional calendar suffix; a
// qualifier, a missing part or trailing characters give -1. In 1900 the Julian calendar ran 13
// days behind, so the same written date lies 13 days later: 2415154 against 2415141. With GJ the J
// decides.
TEST(DateSyntax, StrictDayNumberOnlyForCompleteDates) {
  struct StrictCase {
    const char* text;
    int expected;
  };
  const StrictCase cases[] = {
      {"1900-05-01", 2415141},
      {"1900-05-01J", 2415154},
      {"1900-05-01GJ", 2415154},
      {"1900.05.01G", 2415141},
      {"0001-01-01", 1721426},
      {"9999-12-31", date::gregorian_to_jdn(9999, 12, 31)},
      {"1900-5-1", -1},  // shorter than 10 bytes
      {"1900-05-01?", -1},
      {"..1900-05-01", -1},
      {"1900-05-01x", -1},
      {"1900-05-01JJ", -1},
      {"1900-00-01", -1},
      {"1900-05-32", -1},
      {"0000-05-01", -1},
      {"10000-05-01", -1},
      {"99999999999999999999-05-01", -1},
      {"1900-05-99999999999999", -1},
      {"", -1},
      {nullptr, -1},
  };
  for (const StrictCase& c : cases) {
    EXPECT_EQ(date::to_jdn_strict(c.text), c.expected) << (c.text ? c.text : "(null)");
  }
}

// The results behave like differences of ranks: a null text and the died marker stand at 0, oo at
// 0x1FFFFFFD, the divorced dash one higher and a dated text one higher again. So oo against the
// dash gives -1. Two dated texts give 0, which means undecided here, not equal.
TEST(DateSyntax, MarkerRanks) {
  EXPECT_EQ(date::compare_markers(u"oo", nullptr), 0x1FFFFFFD);
  EXPECT_EQ(date::compare_markers(u"\u2014", nullptr), 0x1FFFFFFE);
  EXPECT_EQ(date::compare_markers(u"1900", nullptr), 0x1FFFFFFF);
  EXPECT_EQ(date::compare_markers(u"+", u"\u2020"), 0);
  EXPECT_EQ(date::compare_markers(nullptr, u"oo"), -0x1FFFFFFD);
  EXPECT_EQ(date::compare_markers(u"oo", u"\u2014"), -1);
  EXPECT_EQ(date::compare_markers(u"1900", u"1800"), 0);  // dated texts are ordered by the caller
  EXPECT_EQ(date::compare_markers(u"\u2020", u"1900"), -0x1FFFFFFF);
}

TEST(DateGedcom, WordingOfEveryForm) {
  struct GedcomCase {
    const char16_t* text;
    const char* expected;
  };
  // The calendar escape stands once, before the whole wording, even when there are two dates. A
  // missing month still leaves the day, so 1900--07 becomes 7 1900, while an impossible month
  // takes the day away with it. Markers and texts without a year give an empty wording, because
  // there is no date to word.
  const GedcomCase cases[] = {
      {u"1900-05-01", "1 MAY 1900"},
      {u"..1900-05-01", "BEF 1 MAY 1900"},
      {u"..1900..", "ABT 1900"},
      {u"..1900", "BEF 1900"},
      {u"1900..", "AFT 1900"},
      {u"1900?", "CAL 1900"},
      {u"1900-12-??", "EST DEC 1900"},
      {u"1900-05-", "MAY 1900"},
      {u"1900--07", "7 1900"},
      {u"1900..1910J", "@#DJULIAN@ BET 1900 AND 1910"},
      {u"1900-01-02..1910-03-04", "BET 2 JAN 1900 AND 4 MAR 1910"},
      {u"1900\u22121910-02-", "FROM 1900 TO FEB 1910"},
      {u"\u22121910", "TO 1910"},
      // A period without an end: "FROM 1900", a GEDCOM date ("FROM 1900 TO" is none).
      {u"1900\u2212", "FROM 1900"},
      {u"1900-05-01\u2212J", "@#DJULIAN@ FROM 1 MAY 1900"},
      {u"\u2020", ""},
      {u"+", ""},
      {u"oo", ""},
      {u"\u2014", ""},
      {u"", ""},
      {u"??", ""},
      {u"J", ""},
      // A damaged month has no name; its day means nothing.
      {u"1900-13-01", "1900"},
  };
  for (const GedcomCase& c : cases) {
    char16_t out[60];
    EXPECT_EQ(u8(date::to_gedcom(c.text, out, 60)), c.expected) << u8(c.text);
  }
  EXPECT_EQ(u8(date::to_gedcom(nullptr, nullptr, 0)), "");
}

TEST(DateGedcom, OutputBuffers) {
  // Without a buffer or with the input as the buffer: short-lived memory,
  // the input unchanged.
  char16_t text[] = u"..1900-05-01";
  // The size is in characters, not bytes: 13 with the terminator. The wording needs 15, so writing
  // it in place would both cut it and destroy the text still being read.
  const char16_t* result = date::to_gedcom(text, text, sizeof text / sizeof text[0]);
  EXPECT_NE(result, text);
  EXPECT_EQ(u8(result), "BEF 1 MAY 1900");
  EXPECT_EQ(u8(text), "..1900-05-01");
  EXPECT_EQ(u8(date::to_gedcom(u"1900..1910J", nullptr, 0)), "@#DJULIAN@ BET 1900 AND 1910");
  // The longest wording fits the short-lived buffer; a small buffer is cut.
  EXPECT_EQ(u8(date::to_gedcom(u"9999-12-31\u22129999-12-31J", nullptr, 0)),
            "@#DJULIAN@ FROM 31 DEC 9999 TO 31 DEC 9999");
  // Eight units leave seven characters, so BEF 1 MAY 1900 ends after the M.
  char16_t small[8];
  EXPECT_EQ(u8(date::to_gedcom(u"..1900-05-01", small, 8)), "BEF 1 M");
  // A buffer without room is not written; the result is still a whole text.
  small[0] = u'x';
  EXPECT_EQ(u8(date::to_gedcom(u"..1900-05-01", small, 0)), "BEF 1 MAY 1900");
  EXPECT_EQ(small[0], u'x');
}

// --- Date values --------------------------------------------------------------

DateValue make(const char16_t* date_text, const char16_t* note) {
  // A null argument skips the assignment and leaves that member as a new DateValue has it, so the
  // tables can say absent with nullptr and empty with an empty text.
  DateValue v;
  if (date_text) v.date = date_text;
  if (note) v.note = note;
  return v;
}

std::string part(const std::u16string& s) { return u8(s); }

TEST(DateValueType, AssignEqualsAndEmptiness) {
  DateValue a = make(u"1900-05-01", u"church book");
  DateValue b;
  EXPECT_TRUE(b.is_empty());
  EXPECT_FALSE(a.equals(b));
  b = a;
  EXPECT_TRUE(b.equals(a));
  b.date[0] = u'2';  // copies, not shared
  EXPECT_EQ(part(a.date), "1900-05-01");
  // Through this reference the next assignment has the same object on both sides, and both members
  // must survive it.
  const DateValue& same = a;
  a = same;  // itself: unchanged
  EXPECT_EQ(part(a.date), "1900-05-01");
  EXPECT_EQ(part(a.note), "church book");

  // Empty strings count as absent.
  DateValue empties = make(u"", u"");
  EXPECT_TRUE(empties.is_empty());
  EXPECT_TRUE(empties.equals(DateValue{}));
  a = empties;
  EXPECT_TRUE(a.is_empty());
  EXPECT_FALSE(make(nullptr, u"n").is_empty());
  EXPECT_FALSE(make(u"1900", nullptr).equals(make(u"1900", u"n")));
  EXPECT_FALSE(make(u"1900", nullptr).equals(make(u"1901", nullptr)));
}

// GoogleTest builds a new fixture object for each test, so no test sees another's document. A
// failed creation in SetUp is fatal and keeps the test body from running on a document without a
// root.
class DateValueDocument : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(doc.create(nullptr, "event"), 0); }
  std::string saved() {
    std::string s;
    must(doc.save_to_string(0, nullptr, &s, xml::kWriteCompact));
    return s;
  }
  xml doc{0};
};

TEST_F(DateValueDocument, WriteAndReadBack) {
  struct DocCase {
    const char16_t* date;
    const char16_t* note;
    const char* stored;  // the document afterwards, in the compact form
  };
  // The date is the element's text and the note its attribute. An element without an attribute is
  // written as <date/> followed by its text, one with a note but no date ends at once, and a value
  // with neither part leaves no date element at all.
  const DocCase cases[] = {
      {u"1900-05-01", u"from the register", "<event><date note=\"from the register\"/>1900-05-01</>"},
      {u"\u22121910", nullptr, "<event><date/>\u22121910</>"},
      // no date but a note: the element holds only the attribute
      {nullptr, u"unknown", "<event><date note=\"unknown\"></></>"},
      {u"", u"", "<event></>"},
  };
  for (const DocCase& c : cases) {
    // Clearing comes before creating so that the saved text holds this row alone.
    ASSERT_EQ(doc.clear(), 0);
    ASSERT_EQ(doc.create(nullptr, "event"), 0);
    // an earlier value is replaced, not merged
    ASSERT_EQ(date::write_value(doc, 0, "event/date", make(u"1800", u"old")), 0);
    const DateValue v = make(c.date, c.note);
    ASSERT_EQ(date::write_value(doc, 0, "event/date", v), 0);
    EXPECT_EQ(saved(), c.stored);
    // Starting from stale texts proves that reading overwrites both members. In the row with a
    // note but no date, the old date would otherwise stay and the comparison fail.
    DateValue back = make(u"stale", u"stale");
    date::read_value(doc, 0, "event/date", &back);
    EXPECT_TRUE(back.equals(v)) << part(back.date) << " / " << part(back.note);
  }
}

// Both parts are cut at kMaxValueChars. The text is plain digits, one byte per character, so
// counting bytes in the expected prefix matches counting characters.
TEST_F(DateValueDocument, ReadingIsBoundedAndMissingPartsAreNull) {
  const std::string long_text(10000, '7');
  ASSERT_EQ(doc.set_text(0, "event/date", long_text.c_str()), 0);
  ASSERT_EQ(doc.set_attr(0, "event/date/note", long_text.c_str()), 0);
  DateValue v;
  date::read_value(doc, 0, "event/date", &v);
  EXPECT_EQ(part(v.date), long_text.substr(0, date::kMaxValueChars));
  EXPECT_EQ(part(v.note), long_text.substr(0, date::kMaxValueChars));
  // The value still holds the long texts from the read above, so being empty afterwards shows that
  // a missing element clears it.
  date::read_value(doc, 0, "event/missing", &v);
  EXPECT_TRUE(v.is_empty());
}

// The base plays the document as it was before editing, and a write is marked where it departs
// from that base. Both start with the same date and note, so the first write has nothing to mark.
TEST_F(DateValueDocument, MarkedWritesAgainstTheUnchangedCopy) {
  xml base{0};
  ASSERT_EQ(base.create(nullptr, "event"), 0);
  ASSERT_EQ(date::write_value(base, 0, "event/date", make(u"1900", u"note")), 0);
  ASSERT_EQ(date::write_value(doc, 0, "event/date", make(u"1900", u"note")), 0);

  // unchanged: no marks
  ASSERT_EQ(date::write_value_mark_diff(doc, 0, base, 0, "event/date", make(u"1900", u"note")), 0);
  EXPECT_FALSE(doc.has_diff_marks(0, "event"));
  // a new date is marked; an emptied note goes
  ASSERT_EQ(date::write_value_mark_diff(doc, 0, base, 0, "event/date", make(u"1901", nullptr)), 0);
  EXPECT_TRUE(doc.is_marked_different(0, "event/date"));
  EXPECT_FALSE(doc.exists(0, "event/date/note"));
  DateValue back;
  date::read_value(doc, 0, "event/date", &back);
  EXPECT_TRUE(back.equals(make(u"1901", nullptr)));
  // a note written anew over an empty base is marked
  xml empty_base{0};
  ASSERT_EQ(empty_base.create(nullptr, "event"), 0);
  ASSERT_EQ(date::write_value_mark_diff(doc, 0, empty_base, 0, "event/date", make(u"1901", u"new")), 0);
  date::read_value(doc, 0, "event/date", &back);
  EXPECT_TRUE(back.equals(make(u"1901", u"new")));
  EXPECT_TRUE(doc.has_diff_marks(0, "event/date"));
}

}  // namespace
