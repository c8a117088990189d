// The four display forms of dates under fixed locales, the locale pictures,
// and the first line of a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/date_value.h"
#include "store/locale.h"
#include "store/memutil.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Comparing in UTF-8 lets a failed expectation print readable text instead of character codes.
std::string u8(const char16_t* s) { return strutil::wide_to_utf8(s); }

// Starts from the English data and replaces three fields, so whatever is not set here, the month
// abbreviations included, stays English.
locale_info::LocaleData german() {
  locale_info::LocaleData d = locale_info::english_defaults();
  d.short_date = "dd.MM.yyyy";
  d.long_date = "dddd, d. MMMM yyyy";
  d.month_names = {"Januar", "Februar", "M\xC3\xA4rz",  "April",   "Mai",      "Juni",
                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  return d;
}

locale_info::LocaleData hungarian() {
  locale_info::LocaleData d = locale_info::english_defaults();
  d.short_date = "yyyy. MM. dd.";
  d.long_date = "yyyy. MMMM d.";
  // The name for October is split into two literals because a hex escape takes in as many hex
  // digits as follow: the "be" of "ber" would otherwise become part of the escape.
  d.month_names = {"janu\xC3\xA1r", "febru\xC3\xA1r", "m\xC3\xA1rcius",  "\xC3\xA1prilis",
                   "m\xC3\xA1jus",  "j\xC3\xBAnius",  "j\xC3\xBAlius",   "augusztus",
                   "szeptember",    "okt\xC3\xB3" "ber", "november",        "december"};
  // The abbreviations include their periods, which count as characters when a picture cuts a name
  // to length.
  d.month_abbrevs = {"jan.", "febr.", "m\xC3\xA1rc.", "\xC3\xA1pr.", "m\xC3\xA1j.", "j\xC3\xBAn.",
                     "j\xC3\xBAl.", "aug.", "szept.", "okt.", "nov.", "dec."};
  return d;
}

// The display options and the installed locale are global. Tests change them freely, and TearDown
// puts back the saved options and the English locale so that nothing carries over to the next
// test.
class DateDisplay : public ::testing::Test {
 protected:
  void SetUp() override { saved_options_ = g_date_format_options; }
  void TearDown() override {
    g_date_format_options = saved_options_;
    locale_info::install(locale_info::english_defaults());
  }
  // The result may point into the local buffer, so it is turned into a string before the function
  // returns. The options stay changed until TearDown.
  static std::string show(const char16_t* text, uint8_t options) {
    g_date_format_options = options;
    char16_t out[date::kTempChars];
    return u8(date::format(text, 0, out, date::kTempChars));
  }

 private:
  uint8_t saved_options_ = 1;
};

// One expectation: the option bits in force, the stored date text and the UTF-8 text it must show.
struct ShowCase {
  uint8_t options;
  const char16_t* text;
  const char* expected;
};

// The parts of a date are formatted separately and the marks between them kept: "1900..1910-02-03"
// gives "1900", " .. " and "2/3/1910". A missing day or month takes its separator along, so
// "1900-05-" becomes "5/1900". Texts that consist of a symbol alone show only in the raw form.
const ShowCase kEnglishCases[] = {
    {date::kShowShortDate, u"1900-05-01", "5/1/1900"},
    {date::kShowShortDate, u"1900-05-", "5/1900"},
    {date::kShowShortDate, u"1900", "1900"},
    {date::kShowShortDate, u"..1900-05-01..", ".. 5/1/1900 .."},
    {date::kShowShortDate, u"..1900", ".. 1900"},
    {date::kShowShortDate, u"1900?", "1900 ?"},
    {date::kShowShortDate, u"1900??J", "1900 ??"},  // the calendar is not shown
    {date::kShowShortDate, u"1900..1910-02-03", "1900 .. 2/3/1910"},
    {date::kShowShortDate, u"1900\u22121910", "1900 \u2212 1910"},
    {date::kShowShortDate, u"\u2020", ""},
    {date::kShowShortDate, u"oo", ""},
    {date::kShowLongDate, u"1900-05-01", "May 1, 1900"},
    {date::kShowLongDate, u"1900-05-", "May 1900"},
    {date::kShowLongDate, u"1900--05", "5, 1900"},
    {date::kShowLongDate, u"\u2014", ""},
    {date::kShowGedcom, u"..1900-05-01", "BEF 1 MAY 1900"},
    {date::kShowGedcom, u"1900..1910J", "BET 1900 AND 1910"},  // without the calendar escape
    {date::kShowGedcom, u"1900-05-01\u2212J", "FROM 1 MAY 1900"},
    {date::kShowGedcom, u"\u2020", ""},
    {date::kShowRaw, u"1900..1910J", "1900..1910J"},
    {date::kShowRaw, u"+", "+"},
    {date::kShowRaw, u"\u2020", "\u2020"},
    {date::kShowRaw, u"oo", "oo"},
    // The bits are tested in the order short, long, GEDCOM.
    {date::kShowShortDate | date::kShowLongDate | date::kShowGedcom, u"1900-05-01", "5/1/1900"},
    {date::kShowLongDate | date::kShowGedcom, u"1900-05-01", "May 1, 1900"},
    {date::kShowGedcom | date::kShowRaw, u"1900-05-01", "1 MAY 1900"},
    {0, u"1900-05-01", "1900-05-01"},
};

// "1900--07" has a day but no month, so the 07 shown is the day. The GEDCOM form keeps its own
// month names: MAR, although the locale says otherwise.
const ShowCase kGermanCases[] = {
    {date::kShowShortDate, u"1900-05-01", "01.05.1900"},
    {date::kShowShortDate, u"1900-05-", "05.1900"},
    {date::kShowShortDate, u"1900--07", "07.1900"},
    {date::kShowShortDate, u"..1900-05-01..J", ".. 01.05.1900 .."},
    {date::kShowShortDate, u"\u22121910-12-31", " \u2212 31.12.1910"},
    {date::kShowLongDate, u"1900-03-01", "1. M\xC3\xA4rz 1900"},
    {date::kShowLongDate, u"1900-03-", "M\xC3\xA4rz 1900"},
    {date::kShowGedcom, u"1900-03-01", "1 MAR 1900"},
};

// These pictures put a period after the parts. Without a day, "dd." goes but the ". " after the
// month stays, so the expected text ends in a space. A lone year shows without its period.
const ShowCase kHungarianCases[] = {
    {date::kShowShortDate, u"1900-05-01", "1900. 05. 01."},
    {date::kShowShortDate, u"1900-05-", "1900. 05. "},
    {date::kShowLongDate, u"1900-05-01", "1900. m\xC3\xA1jus 1."},
    {date::kShowLongDate, u"1900-05-01??", "1900. m\xC3\xA1jus 1. ??"},
    {date::kShowLongDate, u"1900", "1900"},
    {date::kShowRaw, u"1900-05-01??", "1900-05-01??"},
};

// Sets the global options for each case and leaves the last ones in place. The caller must have
// installed the matching locale first.
void check(const std::vector<ShowCase>& cases, const char* where) {
  for (const ShowCase& c : cases) {
    g_date_format_options = c.options;
    char16_t out[date::kTempChars];
    EXPECT_EQ(u8(date::format(c.text, 0, out, date::kTempChars)), c.expected)
        << where << ": " << u8(c.text) << " with options " << int(c.options);
  }
}

// The first round installs nothing and counts on the English defaults being in force; the other
// two replace the locale first.
TEST_F(DateDisplay, FourFormsInThreeLocales) {
  check({std::begin(kEnglishCases), std::end(kEnglishCases)}, "English");
  locale_info::install(german());
  check({std::begin(kGermanCases), std::end(kGermanCases)}, "German");
  locale_info::install(hungarian());
  check({std::begin(kHungarianCases), std::end(kHungarianCases)}, "Hungarian");
}

// The locale decides the display, not the program's language.
TEST_F(DateDisplay, SameFormsInAnotherProgramLanguage) {
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  // A fixed answer keeps the language settings of the machine out of the test.
  uitext::set_user_language_source([] { return 1033; });
  ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  // Both locales are tried under each program language, so a form that picked up its words from
  // the text table would fail in one of the rounds.
  for (int language : {0, 1}) {
    uitext::select(language);
    locale_info::install(locale_info::english_defaults());
    check({std::begin(kEnglishCases), std::end(kEnglishCases)}, "English locale");
    locale_info::install(hungarian());
    check({std::begin(kHungarianCases), std::end(kHungarianCases)}, "Hungarian locale");
  }
  // The text table and its language source are global as well and are not covered by TearDown, so
  // they are reset here.
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source(nullptr);
}

TEST_F(DateDisplay, PictureFilling) {
  locale_info::LocaleData loc = hungarian();
  // The index counts from zero, so 5 is June and 6 is July.
  loc.month_names[5] = "";                             // June without a name
  loc.month_names[6] = "Abcdefghijklmnopqrstuvwxyz";  // longer than a name may be
  locale_info::install(loc);
  struct PictureCase {
    const char16_t* picture;
    int year, month, day;
    const char* expected;
  };
  // Without a year nothing is shown at all, while a day or month of zero or below counts as
  // missing. The 26-letter July is cut to 13 letters, and month 13 has no name and falls back to
  // its number. Inside a picture two quotes in a row stand for one quote, and a quote that is
  // never closed makes the rest plain text.
  const PictureCase cases[] = {
      {u"dd.MM.yyyy", 1900, 5, 1, "01.05.1900"},
      {u"d.M.yy", 1900, 5, 1, "1.5.1900"},  // any run of y is the whole year
      {u"dd.MM.yyyy", 0, 5, 1, ""},
      {u"dd.MM.yyyy", 1900, 0, 0, "1900"},
      {u"dd.MM.yyyy", 1900, -3, -3, "1900"},
      {u"ddd, d MMM yyyy", 1900, 9, 2, "2 szep 1900"},  // weekday dropped, abbreviation cut to 4
      {u"d MMMM yyyy", 1900, 6, 2, "2 06 1900"},         // no name: the number
      {u"d MMMM yyyy", 1900, 7, 2, "2 Abcdefghijklm 1900"},
      {u"d MMMM yyyy", 1900, 13, 2, "2 13 1900"},
      {u"gg yyyy/MM/dd", 1900, 5, 1, "1900/05/01"},  // the era and what follows it
      {u"yyyy-mm-dd", 1900, 5, 1, "1900-05-01"},      // "m" is a month letter too
      {u"d 'de' MMMM 'de' yyyy", 1900, 5, 1, "1 de m\xC3\xA1jus de 1900"},
      {u"dd''MM 'o''d' yyyy", 1900, 5, 1, "01'05 o'd 1900"},
      {u"d 'de' MMMM 'de' yyyy", 1900, 5, 0, "m\xC3\xA1jus de 1900"},  // a dropped stretch takes its quotes
      {u"dddd d MMMM yyyy", 1900, 5, 1, "1 m\xC3\xA1jus 1900"},
      {u"dddd d MMMM yyyy", 1900, 5, 0, "m\xC3\xA1jus 1900"},
      {u"'unterminated d yyyy", 1900, 5, 1, "unterminated d yyyy"},
  };
  for (const PictureCase& c : cases) {
    char16_t out[date::kTempChars];
    EXPECT_EQ(u8(date::format_locale_picture(out, date::kTempChars, c.picture, c.year, c.month, c.day)),
              c.expected)
        << u8(c.picture);
  }
  // The size includes the terminator: of "01.05.1900" only four characters fit.
  char16_t small[5];
  EXPECT_EQ(u8(date::format_locale_picture(small, 5, u"dd.MM.yyyy", 1900, 5, 1)), "01.0");
}

TEST_F(DateDisplay, LocalePictureIsCutAt32Characters) {
  locale_info::LocaleData loc = locale_info::english_defaults();
  // "dd.MM." and 26 underscores make exactly 32 characters, so the cut falls just before "yyyy"
  // and the year vanishes from the result.
  loc.short_date = "dd.MM." + std::string(26, '_') + "yyyy";
  locale_info::install(loc);
  EXPECT_EQ(show(u"1900-05-01", date::kShowShortDate), "01.05." + std::string(26, '_'));
}

TEST_F(DateDisplay, OutputBuffers) {
  g_date_format_options = date::kShowRaw;
  const char16_t* text = u"1900-05-01";
  // Compares addresses, not contents: the input pointer itself must come back, so such a result
  // lives only as long as the input.
  EXPECT_EQ(date::format(text, 0, nullptr, 0), text);  // raw without a buffer: the text itself
  char16_t small[5];
  EXPECT_EQ(u8(date::format(text, 0, small, 5)), "1900");
  char16_t out[8] = u"stale";
  EXPECT_EQ(u8(date::format(u"", 0, out, 8)), "");
  // The returned text alone could come from elsewhere; this shows that the stale buffer was
  // emptied too.
  EXPECT_EQ(out[0], 0);
  // Null input without a buffer still yields a readable empty string, never a null pointer.
  EXPECT_EQ(u8(date::format(nullptr, 0, nullptr, 0)), "");
  out[0] = u'x';
  g_date_format_options = date::kShowGedcom;
  EXPECT_EQ(u8(date::format(text, 0, out, 0)), "");  // no room: nothing written
  EXPECT_EQ(out[0], u'x');

  // A buffer equal to the input: the result in short-lived memory.
  char16_t same[] = u"1900..1910J";
  g_date_format_options = date::kShowGedcom;
  // The GEDCOM text has 17 characters and the buffer holds 12 with the terminator, so writing in
  // place would cut the result and destroy the input while it is being read.
  const char16_t* r = date::format(same, 0, same, sizeof same / sizeof same[0]);
  EXPECT_EQ(u8(r), "BET 1900 AND 1910");
  EXPECT_EQ(u8(same), "1900..1910J");
  g_date_format_options = date::kShowLongDate;
  EXPECT_EQ(u8(date::format(same, 0, nullptr, 0)), "1900 .. 1910");
  // 12 is the full size of the buffer: 11 characters and the terminator.
  EXPECT_EQ(u8(date::to_locale_text(same, date::LOCALE_SSHORTDATE, same, 12)), "1900 .. 1910");
  EXPECT_EQ(u8(same), "1900..1910J");
}

TEST_F(DateDisplay, FirstLineOfANote) {
  struct NoteCase {
    const char16_t* note;
    const char* expected;
  };
  // The limit is 20 characters, counted after leading blanks are skipped. Trailing blanks are then
  // trimmed: "This note is longer " loses its last space before the dots are added. Dots appear
  // only if something other than blanks was cut off the line, so a 20-letter line followed by
  // spaces gets none.
  const NoteCase cases[] = {
      {u"  short note\r\nsecond line", "short note"},
      {u"This note is longer than twenty", "This note is longer..."},
      {u"Exactly twenty chars\nmore lines", "Exactly twenty chars"},
      {u"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst..."},
      {u"abcdefghijklmnopqrst \t \r\nmore", "abcdefghijklmnopqrst"},
      {u"abcdefghijklmnopqrst \t ", "abcdefghijklmnopqrst"},
      {u"abc                    def", "abc..."},
      {u"   ", ""},
      {u"\nsecond line only", ""},
  };
  // A negative second argument selects the note form; -5 further down works like -1.
  for (const NoteCase& c : cases) {
    char16_t out[date::kTempChars];
    EXPECT_EQ(u8(date::format(c.note, -1, out, date::kTempChars)), c.expected) << u8(c.note);
  }
  // However long the note is, only its first 20 characters show, and the result needs no buffer
  // from the caller.
  const std::u16string long_note(100000, u'x');
  EXPECT_EQ(u8(date::format(long_note.c_str(), -5, nullptr, 0)), std::string(20, 'x') + "...");
  // The buffer limit applies on top of the note limit: five characters and the terminator.
  char16_t small[6];
  EXPECT_EQ(u8(date::format(u"A long enough note", -1, small, 6)), "A lon");
}

TEST_F(DateDisplay, ValueShowsTheDateElseTheNote) {
  g_date_format_options = date::kShowGedcom;
  // A null argument leaves that field as DateValue constructs it, so a field never set can be told
  // apart from one set to empty text.
  const auto show_value = [](const char16_t* date_text, const char16_t* note) {
    DateValue v;
    if (date_text) v.date = date_text;
    if (note) v.note = note;
    char16_t out[date::kTempChars] = u"stale";
    return u8(date::format_value(v, 0, out, date::kTempChars));
  };
  // With both fields filled the date wins and the note is not shown.
  EXPECT_EQ(show_value(u"..1900", u"from a letter"), "BEF 1900");
  EXPECT_EQ(show_value(u"", u"a note about the lost church book"), "a note about the los...");
  EXPECT_EQ(show_value(nullptr, u"short"), "short");
  EXPECT_EQ(show_value(nullptr, nullptr), "");
  // A date that has no visible form, with no note to fall back on, must still clear the stale
  // buffer.
  EXPECT_EQ(show_value(u"oo", nullptr), "");
}

}  // namespace
