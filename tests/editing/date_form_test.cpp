// The date dialog's form: loading a value, the live rules of the fields and
// the checks and the text of OK.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editing/date_form.h"
#include "store/strutil.h"

using editing::DateField;
using editing::DateForm;

namespace {

DateValue value(const char16_t* date, const char16_t* note = nullptr) {
  DateValue v;
  if (date) v.date = date;
  if (note) v.note = note;
  return v;
}

std::u16string text(const std::u16string& s) { return s.empty() ? u"<null>" : s; }

int index_of_flag(const DateForm& f, int flag) {
  for (size_t i = 0; i < f.entries().size(); ++i)
    if (f.entries()[i].flag == flag) return int(i);
  return -1;
}

struct OkCase {
  const char* what;
  int kind;
  int flag;
  editing::DateRow first, second;
  int message;            // 0: stored
  const char16_t* date;  // what was stored
};

}  // namespace

TEST(DateForm, OkChecksAndBuildsTheText) {
  const OkCase cases[] = {
      {"died at an unknown date, no fields", DateForm::kDeath, date::kDied, {}, {}, 0, u"\u2020"},
      {"died at an unknown date with a year", DateForm::kDeath, date::kDied, {u"1900", u"", u""}, {}, 28950, nullptr},
      {"married at an unknown date", DateForm::kWedding, date::kMarried, {}, {}, 0, u"oo"},
      {"before without a year", DateForm::kBirth, date::kBefore, {u"", u"05", u""}, {}, 28949, nullptr},
      {"before with a day but no month", DateForm::kBirth, date::kBefore, {u"1900", u"", u"3"}, {}, 28949, nullptr},
      {"before", DateForm::kBirth, date::kBefore, {u"1900", u"05", u""}, {}, 0, u"..1900-05-"},
      {"exact, day without month", DateForm::kBirth, date::kExact, {u"1900", u"", u"12"}, {}, 28949, nullptr},
      {"exact, month without year", DateForm::kBirth, date::kExact, {u"", u"05", u""}, {}, 28949, nullptr},
      {"range, second day without month", DateForm::kEvent, date::kRange, {u"1900", u"", u""}, {u"1910", u"", u"01"}, 28949,
       nullptr},
      {"range, second month without year", DateForm::kEvent, date::kRange, {u"1900", u"", u""}, {u"", u"01", u""}, 28949,
       nullptr},
      {"range", DateForm::kEvent, date::kRange, {u"1900", u"", u""}, {u"1910", u"02", u"03"}, 0, u"1900..1910-02-03"},
      {"period", DateForm::kEventPeriod, date::kRange, {u"1900", u"", u""}, {u"1910", u"", u""}, 0, u"1900\u22121910"},
      {"around in a period kind", DateForm::kEventPeriod, date::kAbout, {u"1900", u"", u""}, {}, 0, u"..1900.."},
      {"estimated", DateForm::kRecording, date::kEstimated, {u"1890", u"01", u"02"}, {}, 0, u"1890-01-02??"},
      {"nothing typed", DateForm::kBirth, date::kExact, {}, {}, 0, u"<null>"},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.what);
    DateForm f(c.kind, editing::kOrderYMD);
    f.load(DateValue{});
    f.select(index_of_flag(f, c.flag));
    f.rows[0] = c.first;
    if (f.second_row_editable()) f.rows[1] = c.second;
    DateValue v = value(u"1800", u"kept");
    EXPECT_EQ(f.store(&v), c.message);
    if (c.message) {
      EXPECT_EQ(text(v.date), u"1800");  // untouched while the dialog stays open
    } else {
      EXPECT_EQ(text(v.date), c.date);
    }
  }
}

TEST(DateForm, EntriesFollowTheKind) {
  const struct {
    int kind;
    std::vector<int> flags;
  } cases[] = {
      {DateForm::kBirth, {1, 2, 4, 8, 16, 32, 64}},
      {DateForm::kDeath, {1, 2, 4, 8, 16, 32, 64, 128}},
      {DateForm::kWedding, {1, 2, 4, 8, 16, 32, 64, 256}},
      {DateForm::kDivorce, {1, 2, 4, 8, 16, 32, 64, 512}},
      {DateForm::kRecording, {1, 2, 4, 8, 16, 32, 64}},
      {28975, {64, 32}},
      {12345, {64, 32}},
  };
  for (const auto& c : cases) {
    DateForm f(c.kind, 0);
    std::vector<int> got;
    for (const auto& e : f.entries()) got.push_back(e.flag);
    EXPECT_EQ(got, c.flags) << c.kind;
    EXPECT_EQ(f.period(), c.flags.front() == date::kRange);
  }
}

TEST(DateForm, PeriodValuesUnderEitherKind) {
  // A FROM/TO period opened under a single-date kind shows "between" and is
  // stored as a period again.
  DateForm single(DateForm::kEvent, editing::kOrderYMD);
  single.load(value(u"1900\u22121910J", u"n"));
  EXPECT_TRUE(single.period());
  EXPECT_EQ(single.entries()[single.selected()].text_id, 28936);
  EXPECT_TRUE(single.second_row_editable());
  EXPECT_EQ(single.rows[1].year, u"1910");
  EXPECT_EQ(single.calendar, date::kJulian);
  DateValue out;
  ASSERT_EQ(single.store(&out), 0);
  EXPECT_EQ(text(out.date), u"1900\u22121910J");
  EXPECT_EQ(text(out.note), u"n");

  // Another qualifier chosen there keeps its own meaning.
  single.select(index_of_flag(single, date::kBefore));
  EXPECT_FALSE(single.second_row_editable());
  EXPECT_TRUE(single.rows[1].empty());
  ASSERT_EQ(single.store(&out), 0);
  EXPECT_EQ(text(out.date), u"..1900J");

  // Under a period kind "around" stays, anything else becomes the period.
  const struct {
    const char16_t* stored;
    int flag;
  } cases[] = {{u"..1900..", date::kAbout}, {u"..1900", date::kRange}, {u"1900?", date::kRange},
               {u"1900..1910", date::kRange}, {u"", date::kRange}};
  for (const auto& c : cases) {
    DateForm p(28976, editing::kOrderYMD);
    p.load(value(c.stored));
    EXPECT_EQ(p.entries()[p.selected()].flag, c.flag) << strutil::wide_to_utf8(c.stored);
  }
  DateForm p(28976, editing::kOrderYMD);
  p.load(value(u"1900..1910"));
  ASSERT_EQ(p.store(&out), 0);
  EXPECT_EQ(text(out.date), u"1900\u22121910");
}

// What the fields cannot hold as typed is refused with a message naming the
// trouble, and the field to put right; nothing is stored as another date.
TEST(DateForm, OkRefusesWhatItCannotRead) {
  using F = DateField;
  const struct {
    const char* what;
    int kind;
    int flag;
    editing::DateRow first, second;
    DateForm::Refusal refused;  // message 0: stored as `date`
    const char16_t* date;
  } cases[] = {
      // clang-format off
      {"a dual year", DateForm::kBirth, date::kExact, {u"1750/51", u"", u""}, {},
       {DateForm::kDualYear, 0, F::kYear}, nullptr},
      {"a dual year with its day", DateForm::kBirth, date::kExact, {u"1750/1751", u"02", u"03"}, {},
       {DateForm::kDualYear, 0, F::kYear}, nullptr},
      {"a dual year in the second date", DateForm::kEvent, date::kRange, {u"1740", u"", u""}, {u"1750/51", u"", u""},
       {DateForm::kDualYear, 1, F::kYear}, nullptr},
      {"the rest of a dual year in the month", DateForm::kBirth, date::kExact, {u"1750", u"51", u""}, {},
       {DateForm::kMonthOutOfRange, 0, F::kMonth}, nullptr},
      {"month 13", DateForm::kBirth, date::kExact, {u"1900", u"13", u""}, {},
       {DateForm::kMonthOutOfRange, 0, F::kMonth}, nullptr},
      {"month 00", DateForm::kBirth, date::kCalculated, {u"1900", u"00", u""}, {},
       {DateForm::kMonthOutOfRange, 0, F::kMonth}, nullptr},
      {"day 32", DateForm::kBirth, date::kExact, {u"1900", u"01", u"32"}, {},
       {DateForm::kDayOutOfRange, 0, F::kDay}, nullptr},
      {"day 00", DateForm::kBirth, date::kExact, {u"1900", u"01", u"00"}, {},
       {DateForm::kDayOutOfRange, 0, F::kDay}, nullptr},
      {"day 45 before a date", DateForm::kBirth, date::kBefore, {u"1900", u"05", u"45"}, {},
       {DateForm::kDayOutOfRange, 0, F::kDay}, nullptr},
      {"year 0", DateForm::kBirth, date::kAbout, {u"0", u"", u""}, {},
       {DateForm::kYearOutOfRange, 0, F::kYear}, nullptr},
      {"month 13 ending a period", DateForm::kEventPeriod, date::kRange, {u"1900", u"", u""}, {u"1910", u"13", u""},
       {DateForm::kMonthOutOfRange, 1, F::kMonth}, nullptr},
      {"an unknown date conflicts before anything else", DateForm::kDeath, date::kDied, {u"1750/51", u"", u""}, {},
       {DateForm::kConflictingDate, 0, F::kYear}, nullptr},
      // Within 1..31 a day is a date, as the date check has it, whatever
      // its month's length.
      {"31 April", DateForm::kBirth, date::kExact, {u"1900", u"04", u"31"}, {}, {}, u"1900-04-31"},
      {"29 February 1900", DateForm::kBirth, date::kExact, {u"1900", u"02", u"29"}, {}, {}, u"1900-02-29"},
      {"the bounds", DateForm::kEvent, date::kRange, {u"1", u"01", u"01"}, {u"9999", u"12", u"31"}, {},
       u"1-01-01..9999-12-31"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DateForm f(c.kind, editing::kOrderYMD);
    f.load(DateValue{});
    f.select(index_of_flag(f, c.flag));
    f.rows[0] = c.first;
    if (f.second_row_editable()) f.rows[1] = c.second;
    const DateForm::Refusal refused = f.check();
    EXPECT_EQ(refused.message, c.refused.message);
    DateValue v = value(u"1800", u"kept");
    EXPECT_EQ(f.store(&v), c.refused.message);
    if (c.refused.message) {
      EXPECT_EQ(refused.row, c.refused.row);
      EXPECT_EQ(refused.field, c.refused.field);
      EXPECT_EQ(text(v.date), u"1800");  // untouched
    } else {
      EXPECT_EQ(text(v.date), c.date);
    }
  }
}

// Every date the window reads today it still reads, and OK gives it back
// unchanged.
TEST(DateForm, ReadableValuesComeBackUnchanged) {
  const struct {
    int kind;
    const char16_t* date;
  } cases[] = {
      {DateForm::kBirth, u"1900-05-01"},     {DateForm::kBirth, u"1900-05-"},
      {DateForm::kBirth, u"..1900"},         {DateForm::kBirth, u"1900.."},
      {DateForm::kBirth, u"..1900-04-31.."}, {DateForm::kBirth, u"1900?"},
      {DateForm::kBirth, u"1900-02-29??"},   {DateForm::kEvent, u"1900..1910-02-03"},
      {DateForm::kEvent, u"1750-03-01J"},    {DateForm::kEventPeriod, u"1900\u22121910"},
      {DateForm::kDeath, u"\u2020"},         {DateForm::kWedding, u"oo"},
      {DateForm::kRecording, u"9999-12-31"}, {DateForm::kBirth, u"7"},
  };
  for (const auto& c : cases) {
    DateForm f(c.kind, editing::kOrderDMY);
    f.load(value(c.date));
    f.finish();  // what OK does first
    DateValue v;
    EXPECT_EQ(f.store(&v), 0) << strutil::wide_to_utf8(c.date);
    EXPECT_EQ(text(v.date), c.date);
  }
}

TEST(DateForm, FieldsNormaliseOnLeaving) {
  const struct {
    DateField field;
    const char16_t* typed;
    const char16_t* left;
  } cases[] = {
      {DateField::kMonth, u"7", u"07"},
      {DateField::kMonth, u"13", u"13"},
      {DateField::kMonth, u"99", u"99"},
      {DateField::kMonth, u"12", u"12"},
      {DateField::kMonth, u"", u""},
      {DateField::kDay, u"45", u"45"},
      {DateField::kDay, u"32", u"32"},
      {DateField::kDay, u"3", u"03"},
      {DateField::kDay, u"31", u"31"},
      {DateField::kDay, u"0", u"00"},
      {DateField::kYear, u"7", u"7"},
      {DateField::kYear, u"9999", u"9999"},
      {DateField::kYear, u"1750/51", u"1750/51"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateForm::normalised(c.field, c.typed), c.left) << strutil::wide_to_utf8(c.typed);
}

TEST(DateForm, AdvanceFollowsTheLocaleOrder) {
  DateForm f(DateForm::kBirth, editing::kOrderDMY);
  EXPECT_EQ(f.order(), (std::array{DateField::kDay, DateField::kMonth, DateField::kYear}));
  f.rows[0].day = u"1";
  EXPECT_FALSE(f.advance_target(0, DateField::kDay));
  f.rows[0].day = u"12";
  EXPECT_EQ(f.advance_target(0, DateField::kDay), DateField::kMonth);
  f.rows[0].month = u"05";
  EXPECT_FALSE(f.advance_target(0, DateField::kDay));  // the next field is filled
  f.rows[0].year = u"1900";
  EXPECT_FALSE(f.advance_target(0, DateField::kYear));  // last of the order

  DateForm m(DateForm::kBirth, editing::kOrderMDY);
  m.rows[0] = {u"", u"05", u""};
  EXPECT_EQ(m.advance_target(0, DateField::kMonth), DateField::kDay);
  EXPECT_EQ(m.initial_focus(), DateField::kDay);
  m.rows[0] = {u"1900", u"05", u"01"};
  EXPECT_EQ(m.initial_focus(), DateField::kMonth);
}

// A "/" right after a full year moved the focus on may be the year's: a
// dual year being typed. After a day or a month it is a separator.
TEST(DateForm, ASlashAfterAFullYearContinuesIt) {
  DateForm f(DateForm::kBirth, editing::kOrderYMD);
  f.rows[0].year = u"1750";
  ASSERT_EQ(f.typed(0, DateField::kYear), DateField::kMonth);
  EXPECT_TRUE(f.slash_continues_year(0, DateField::kMonth));
  EXPECT_FALSE(f.slash_continues_year(0, DateField::kDay));
  EXPECT_FALSE(f.slash_continues_year(1, DateField::kMonth));
  f.rows[0].month = u"0";  // typed there first
  EXPECT_FALSE(f.slash_continues_year(0, DateField::kMonth));
  f.rows[0] = {u"1750/", u"", u""};
  EXPECT_FALSE(f.advance_target(0, DateField::kYear));  // not a full year of digits
  f.forget_advance();
  EXPECT_FALSE(f.slash_continues_year(0, DateField::kMonth));

  DateForm d(DateForm::kBirth, editing::kOrderDMY);
  d.rows[0].day = u"12";
  ASSERT_EQ(d.typed(0, DateField::kDay), DateField::kMonth);
  EXPECT_FALSE(d.slash_continues_year(0, DateField::kMonth));
}

namespace {

// A row's year, month and day, as "1750|05|".
std::u16string fields(const editing::DateRow& r) { return r.year + u"|" + r.month + u"|" + r.day; }

// Keys typed into the first row as the window takes them: a digit goes into
// the field with the focus while it has room, a "/" to the form. Returns
// where the focus is.
DateField type(DateForm& f, DateField at, std::string_view keys) {
  for (const char key : keys) {
    if (key == '/') {
      at = f.slash_typed(0, at);
      continue;
    }
    std::u16string& field = f.rows[0].field(at);
    if (field.size() >= DateForm::max_typed_length(at)) continue;
    field += char16_t(key);
    at = f.typed(0, at);
  }
  return at;
}

}  // namespace

// A whole date typed with "/" between its parts, in the locale's order,
// from an empty window; a "/" after a full year makes a dual year only with
// digits that name the year after it.
TEST(DateForm, DatesTypedWithSlashes) {
  const struct {
    int order;
    const char* keys;
    int message;  // 0: stored as `date`
    const char16_t* date;
  } cases[] = {
      // clang-format off
      {editing::kOrderYMD, "1750/05/12", 0, u"1750-05-12"},
      {editing::kOrderMDY, "05/12/1750", 0, u"1750-05-12"},
      {editing::kOrderDMY, "12/05/1750", 0, u"1750-05-12"},
      {editing::kOrderYMD, "1750/5/12", 0, u"1750-05-12"},
      {editing::kOrderYMD, "1750/12/1", 0, u"1750-12-01"},
      {editing::kOrderYMD, "1799/05/12", 0, u"1799-05-12"},
      {editing::kOrderYMD, "1750/5", 0, u"1750-05-"},
      {editing::kOrderYMD, "1750/", 0, u"1750"},
      {editing::kOrderYMD, "1750//7", 0, u"1750-07-"},
      {editing::kOrderMDY, "5/12/1750", 0, u"1750-05-12"},
      {editing::kOrderDMY, "1/5/1750", 0, u"1750-05-01"},
      {editing::kOrderDMY, "12/05/1750/", 0, u"1750-05-12"},
      {editing::kOrderYMD, "1750/51", DateForm::kDualYear, nullptr},
      {editing::kOrderYMD, "1750/1751", DateForm::kDualYear, nullptr},
      {editing::kOrderYMD, "1799/00", DateForm::kDualYear, nullptr},
      {editing::kOrderYMD, "1750/1", DateForm::kDualYear, nullptr},
      {editing::kOrderMDY, "05/12/1750/51", DateForm::kDualYear, nullptr},
      {editing::kOrderDMY, "12/05/1750/1751", DateForm::kDualYear, nullptr},
      // Digits that name no year after it are a month, to be checked as one.
      {editing::kOrderYMD, "1750/52", DateForm::kMonthOutOfRange, nullptr},
      // Nothing after the year to take them: the year cannot be read.
      {editing::kOrderYMD, "1750/1752", DateForm::kYearOutOfRange, nullptr},
      {editing::kOrderDMY, "12/05/1750/05", DateForm::kYearOutOfRange, nullptr},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " in order " + std::to_string(c.order));
    DateForm f(DateForm::kBirth, c.order);
    f.load(DateValue{});
    type(f, f.initial_focus(), c.keys);
    f.finish();
    DateValue v;
    EXPECT_EQ(f.store(&v), c.message);
    if (!c.message) {
      EXPECT_EQ(text(v.date), c.date);
    }
  }
}

// While the digits after a year's "/" may still name the next year they
// wait in the year; the first that cannot takes them to the month.
TEST(DateForm, DigitsAfterAYearsSlashWaitUntilTheyDecide) {
  DateForm f(DateForm::kBirth, editing::kOrderYMD);
  EXPECT_EQ(type(f, DateField::kYear, "1750"), DateField::kMonth);
  EXPECT_EQ(type(f, DateField::kMonth, "/"), DateField::kYear);
  EXPECT_EQ(f.rows[0].year, u"1750/");
  EXPECT_EQ(type(f, DateField::kYear, "17"), DateField::kYear);  // 1751 may follow
  EXPECT_EQ(f.rows[0].year, u"1750/17");
  EXPECT_TRUE(f.rows[0].month.empty());
  EXPECT_EQ(type(f, DateField::kYear, "2"), DateField::kYear);  // 172 fits no month: it stays
  EXPECT_EQ(f.rows[0].year, u"1750/172");

  DateForm g(DateForm::kBirth, editing::kOrderYMD);
  EXPECT_EQ(type(g, DateField::kYear, "1750/0"), DateField::kMonth);
  EXPECT_EQ(g.rows[0].year, u"1750");
  EXPECT_EQ(g.rows[0].month, u"0");
  EXPECT_EQ(type(g, DateField::kMonth, "5"), DateField::kDay);  // the advance as ever
  EXPECT_EQ(type(g, DateField::kDay, "/"), DateField::kDay);    // the separator it moved past
  EXPECT_EQ(fields(g.rows[0]), u"1750|05|");

  // A year filled before, its "/" typed in it: the same reading.
  DateForm h(DateForm::kBirth, editing::kOrderYMD);
  h.rows[0] = {u"1799", u"", u""};
  EXPECT_EQ(type(h, DateField::kYear, "/0"), DateField::kYear);  // 1800 may follow
  EXPECT_EQ(type(h, DateField::kYear, "3"), DateField::kDay);    // a full month advances
  EXPECT_EQ(fields(h.rows[0]), u"1799|03|");

  // Leaving the year decides what is there then.
  DateForm k(DateForm::kBirth, editing::kOrderYMD);
  type(k, DateField::kYear, "1750/5");
  EXPECT_EQ(k.rows[0].year, u"1750/5");
  k.left(0, DateField::kYear);
  EXPECT_EQ(fields(k.rows[0]), u"1750|05|");
}

TEST(DateForm, LocaleOrder) {
  const OptionWord saved = g_date_format_options;
  g_date_format_options = 0;
  EXPECT_EQ(DateForm::locale_field_order(), editing::kOrderMDY);  // the English defaults: M/d/yyyy
  g_date_format_options = date::kShowRaw;
  EXPECT_EQ(DateForm::locale_field_order(), editing::kOrderYMD);
  g_date_format_options = saved;
  EXPECT_EQ(DateForm(DateForm::kBirth, 7).field_order(), editing::kOrderYMD);
}

TEST(DateForm, MonthNamesAndWeekdays) {
  DateForm f(DateForm::kBirth, editing::kOrderYMD);
  f.rows[0] = {u"1582", u"10", u"15"};
  EXPECT_EQ(f.month_name_id(0), 28960);  // October
  EXPECT_EQ(f.weekday_id(0), 28967);     // a Friday in the Gregorian calendar
  f.calendar = date::kJulian;
  EXPECT_EQ(f.weekday_id(0), 28963);  // a Monday in the Julian one
  f.rows[0].day = u"32";
  EXPECT_EQ(f.weekday_id(0), 0);
  f.rows[0].month = u"13";
  EXPECT_EQ(f.month_name_id(0), 0);
  f.rows[0] = {u"", u"01", u"01"};
  EXPECT_EQ(f.weekday_id(0), 0);
}

TEST(DateForm, UnknownDateYieldsToATypedYear) {
  DateForm f(DateForm::kDivorce, editing::kOrderYMD);
  f.load(value(u"\u2014"));
  EXPECT_EQ(f.entries()[f.selected()].flag, date::kDivorced);
  f.first_year_typed();
  EXPECT_EQ(f.entries()[f.selected()].flag, date::kDivorced);  // still empty
  f.rows[0].year = u"1";
  f.first_year_typed();
  EXPECT_EQ(f.entries()[f.selected()].flag, date::kExact);
}

TEST(DateForm, ClearThenOk) {
  DateForm f(DateForm::kBirth, editing::kOrderYMD);
  f.load(value(u"1900..1910J", u"old"));
  f.clear();
  EXPECT_EQ(f.entries()[f.selected()].flag, date::kExact);
  EXPECT_FALSE(f.second_row_editable());
  EXPECT_EQ(f.calendar, date::kGregorian);
  f.note = u"typed";
  DateValue v = value(u"1900");
  ASSERT_EQ(f.store(&v), 0);
  EXPECT_TRUE(v.date.empty());
  EXPECT_EQ(text(v.note), u"typed");

  DateForm p(28974, editing::kOrderYMD);
  p.load(value(u"..1900.."));
  p.clear();
  EXPECT_EQ(p.entries()[p.selected()].flag, date::kAbout);  // a period kind has no blank entry
  EXPECT_TRUE(p.second_row_editable());
}

TEST(DateForm, LongNotesSurviveUnchanged) {
  const std::u16string longer(9000, u'x');
  DateForm f(DateForm::kBirth, editing::kOrderYMD);
  f.load(value(u"1900", longer.c_str()));
  DateValue v;
  ASSERT_EQ(f.store(&v), 0);
  EXPECT_EQ(text(v.note), longer);
  f.note += u"y";
  ASSERT_EQ(f.store(&v), 0);
  EXPECT_EQ(text(v.note).size(), DateForm::kMaxNoteChars);
}
