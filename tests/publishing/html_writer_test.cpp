// The writing helpers: escaping, notes, links, pictures, icons, the year
// form and the life span.
#include "publishing/html_writer.h"

#include <gtest/gtest.h>

#include "publishing/person_html.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/publishing/page_fixture.h"

namespace {

std::string utf8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// Each call writes into a fresh HtmlOut and returns everything in it, so the comparisons are exact
// and no case sees the output of the one before.
template <typename F>
std::string written(F&& f) {
  html::HtmlOut out;
  f(out);
  return utf8(out.text());
}

// The four are <, >, & and the double quote. The apostrophe stays as it is, so a value escaped
// this way belongs between double quotes. Text that already looks escaped is escaped again: &amp;
// becomes &amp;amp; and is shown as it was typed.
TEST(HtmlWriter, EscapesTheFourMarkupCharacters) {
  const struct {
    std::u16string text;
    const char* html;
  } cases[] = {
      {u"", ""},
      {u"Kovács Béla", "Kovács Béla"},
      {u"<script>alert('x')</script>", "&lt;script&gt;alert('x')&lt;/script&gt;"},
      {u"\"quoted\" & <b>", "&quot;quoted&quot; &amp; &lt;b&gt;"},
      {u"&amp; stays text", "&amp;amp; stays text"},
      {u"line\r\nbreak", "line\r\nbreak"},  // names keep their breaks: only notes make <BR>
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](html::HtmlOut& o) { o.append_escaped(c.text); }), c.html) << utf8(c.text);
  }
}

// Blanks at the ends of the note and before a line break are dropped. Three empty lines between
// two words give two breaks, the same as one empty line does. A CR without LF is not a line end
// and stays in the text.
TEST(HtmlWriter, NotesMakeOneBreakPerLineAndTwoForAnyRunOfEmptyLines) {
  const struct {
    std::u16string note;
    const char* html;
  } cases[] = {
      {u"", ""},
      {u"  \r\n \r\n  ", ""},
      {u"one line", "one line"},
      {u"  first\r\nsecond  \r\n", "first<BR>second"},
      {u"first   \r\nsecond", "first<BR>second"},
      {u"first\r\n\r\nsecond", "first<BR><BR>second"},
      {u"first\r\n\r\n\r\n\r\nsecond", "first<BR><BR>second"},
      {u"first\nsecond\n\n\nthird", "first<BR>second<BR><BR>third"},  // line feeds alone, as our editors write
      {u"lone\rreturn", "lone\rreturn"},
      {u"a < b\r\n\"c\" & d", "a &lt; b<BR>&quot;c&quot; &amp; d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_multiline(o, c.note); }), c.html) << utf8(c.note);
  }
  // The quotation marks and the blanks inside them are written even when nothing is left of the
  // note, so a caller that wants no empty quotation has to test the note first.
  EXPECT_EQ(written([](html::HtmlOut& o) { html::append_quoted_note(o, u" \r\n "); }), "\u00AB  \u00BB");
}

// The form keeps the first year and its question marks. An open or closed range becomes its year
// with one question mark, so 1900..1910 gives "1900?". Year 0 gives nothing, and a number beyond
// the int range stops at 2147483647 instead of wrapping. The dagger means a death of unknown date:
// it gives "?" when the date is a death, and nothing otherwise.
TEST(HtmlWriter, YearForms) {
  const struct {
    std::u16string stored;
    bool death;
    const char* year;
  } cases[] = {
      {u"", false, ""},
      {u"1921", false, "1921"},
      {u"1921-05-03", false, "1921"},
      {u"1921?", false, "1921?"},
      {u"1921??", false, "1921??"},
      {u"..1921", false, "1921?"},
      {u"1900..1910", false, "1900?"},
      {u"0", false, ""},
      {u"\u2020", true, "?"},
      {u"\u2020", false, ""},
      {u"+", true, ""},
      {u"99999999999999", false, "2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(html::year_form(c.stored, c.death)), c.year) << utf8(c.stored);
  }
}

// The same person is a link to the application in the info pane, plain text on the person sheet
// and a link to a neighbouring page when published. Id 0 stands for nobody to link to and gives
// the bare name even in the info pane. The name is escaped in each form.
TEST(HtmlWriter, PersonLinksByMode) {
  const struct {
    int id;
    int mode;
    const char* html;
  } cases[] = {
      {12, html::kInfoPane, "<A class=MENU href=\"app:12\">A &amp; B</A>"},
      {12, html::kPersonSheet, "A &amp; B"},
      {12, html::kPublishedPage, "<A class=MENU href=\"I12.html\">A &amp; B</A>"},
      {0, html::kInfoPane, "A &amp; B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_person_link(o, c.id, u"A & B", c.mode); }), c.html);
  }
}

// A stored file gets forward slashes, and its #, % and ? become %23, %25 and %3F, as a browser
// would otherwise read them as the start of a fragment, an escape or a query. Its last path part
// is the text shown. A web address is left whole even when not marked virtual, whatever the case
// of its scheme. A virtual path is written as it stands, except that an unaccepted scheme gets
// "./" in front.
TEST(HtmlWriter, FileLinks) {
  const struct {
    bool is_virtual;
    std::u16string path;
    const char* html;
  } cases[] = {
      {false, u"a\\ab\\abc\\abc.jpg", "<A class=MENU href=\"a/ab/abc/abc.jpg\">abc.jpg</A>"},
      {false, u"d\\do\\doc\\doc #1 100%?.pdf", "<A class=MENU href=\"d/do/doc/doc %231 100%25%3F.pdf\">doc #1 100%?.pdf</A>"},
      {false, u"HTTP://example.org/a?b=1&c", "<A class=MENU href=\"HTTP://example.org/a?b=1&amp;c\">HTTP://example.org/a?b=1&amp;c</A>"},
      {true, u"C:\\Users\\ann\\letter.doc", "<A class=MENU href=\"C:\\Users\\ann\\letter.doc\">C:\\Users\\ann\\letter.doc</A>"},
      {true, u"mailto:ann@example.org", "<A class=MENU href=\"mailto:ann@example.org\">mailto:ann@example.org</A>"},
      {true, u"javascript:alert(\"x\")", "<A class=MENU href=\"./javascript:alert(&quot;x&quot;)\">javascript:alert(&quot;x&quot;)</A>"},
      {false, u"x\\\"><script>.jpg", "<A class=MENU href=\"x/&quot;&gt;&lt;script&gt;.jpg\">&quot;&gt;&lt;script&gt;.jpg</A>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_file_link(o, c.is_virtual, c.path); }), c.html)
        << utf8(c.path);
  }
}

TEST(HtmlWriter, PicturesByMode) {
  const struct {
    std::u16string path;
    int mode;
    const char* html;
  } cases[] = {
      {u"/home/ann/f_mmfiles/p/pi/pic/pic.jpg", html::kInfoPane,
       "<A href=\"app:/home/ann/f_mmfiles/p/pi/pic/pic.jpg\"><img src=\"file:/home/ann/f_mmfiles/p/pi/pic/pic.jpg\" "
       "height=\"100\" /></A>\r\n"},
      {u"/home/ann/f_mmfiles/p/pi/pic/pic.jpg", html::kPersonSheet,
       "<img src=\"file:/home/ann/f_mmfiles/p/pi/pic/pic.jpg\" height=\"150\" />"},
      {u"p\\pi\\pic\\pic.jpg", html::kPublishedPage,
       "<A href=\"p/pi/pic/pic.jpg\"><img src=\"p/pi/pic/pic.jpg\" height=\"150\" /></A>\r\n"},
      {u"\\\\server\\share\\pic.jpg", html::kPersonSheet, "<img src=\"file://server/share/pic.jpg\" height=\"150\" />"},
      {u"/a/#1 \"x\".jpg", html::kPersonSheet, "<img src=\"file:/a/%231 &quot;x&quot;.jpg\" height=\"150\" />"},
      {u"javascript:alert(1)", html::kPublishedPage,
       "<A href=\"./javascript:alert(1)\"><img src=\"./javascript:alert(1)\" height=\"150\" /></A>\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_picture(o, c.path, c.mode); }), c.html)
        << utf8(c.path) << " mode " << c.mode;
  }
}

TEST(HtmlWriter, SexIcons) {
  // The order of the members matters here: the male icon comes first, then the female one.
  const html::SexIcons icons{u"/tmp/qv/Male.bmp", u"/tmp/qv/Female.bmp"};
  const char* male =
      "&nbsp;<img src=\"file:/tmp/qv/Male.bmp\" height=\"16\" style=\"margin-bottom: -3px;\" />&nbsp;";
  EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_sex_icon(o, "male", html::kPersonSheet, icons); }), male);
  // The info pane writes nothing at all, not even the blank that the sheet writes for an unknown
  // sex.
  EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_sex_icon(o, "male", html::kInfoPane, icons); }), "");
  EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_sex_icon(o, "unknown", html::kPersonSheet, icons); }),
            "&nbsp;");
  // The word must match as a whole; a beginning of "female" counts as unknown.
  EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_sex_icon(o, "femal", html::kPersonSheet, icons); }),
            "&nbsp;");
  // The published page takes its icons from fixed paths inside the site, so neither file: nor a
  // local folder may show up in the result.
  const html::SexIcons site{html::kSiteMaleIcon, html::kSiteFemaleIcon};
  EXPECT_EQ(written([&](html::HtmlOut& o) { html::append_sex_icon(o, "female", html::kPublishedPage, site); }),
            "&nbsp;<img src=\"_/_f/_fe/_Female.bmp\" height=\"16\" style=\"margin-bottom: -3px;\" />&nbsp;");
}

// The life span of a person from his birth and death.
class LifeSpan : public PageTest {
 protected:
  // The path of the person is resolved anew on each call and the span is written from his node.
  // Both tests call finish() first, so that the derived attributes of the events exist.
  std::string span(int id, int mode, bool main_person) {
    html::HtmlOut out;
    html::append_life_span(out, family::current().doc.find_node(0, b->person_path(id).c_str()), mode, main_person);
    return strutil::wide_to_utf8(out.text());
  }
};

TEST_F(LifeSpan, Forms) {
  // A null date together with a place without a city means that no event is made at all, which
  // differs from an event without a date.
  struct Case {
    const char16_t* born;
    PlaceParts born_place;
    const char16_t* died;
    PlaceParts died_place;
    int mode;
    bool main_person;
    const char* html;
  };
  // The main person's span takes the city alone from this place, "Pécs". Anyone else gets the long
  // form "Szent Anna,Pécs,,Hungary", where the two commas enclose an empty part.
  const PlaceParts pecs{.placename = u"Szent Anna", .city = u"Pécs", .country = u"Hungary"};
  const Case cases[] = {
      {nullptr, {}, nullptr, {}, html::kPersonSheet, true, ""},
      {u"1900-05-01", {}, nullptr, {}, html::kPersonSheet, true, " ( 1900-05-01 )"},
      {u"1900-05-01", pecs, u"1970", pecs, html::kPersonSheet, true, " ( 1900-05-01, Pécs - 1970, Pécs )"},
      {u"1900-05-01", pecs, nullptr, {}, html::kPersonSheet, false, " ( 1900-05-01, Szent Anna,Pécs,,Hungary )"},
      {nullptr, pecs, nullptr, {}, html::kPersonSheet, true, " ( ?, Pécs )"},
      {nullptr, {}, u"1970", {}, html::kPersonSheet, true, " ( ? - 1970 )"},
      {u"1900-05-01", pecs, u"1970-01-02", {}, html::kInfoPane, true, " ( 1900, Pécs - 1970 )"},
      {u"1900?", {}, u"\u2020", {}, html::kInfoPane, true, " ( 1900? - ? )"},
      {u"..1900", {}, nullptr, {}, html::kInfoPane, true, " ( 1900? )"},
      {u"1900??", {}, nullptr, {}, html::kInfoPane, true, " ( 1900?? )"},
  };
  for (const Case& c : cases) {
    const int id = b->person("Anna Kovacs", "female");
    // A city is enough to make the event. That is how the row without a birth date but with a
    // place comes to " ( ?, Pécs )", the question mark standing for the date.
    if (c.born || c.born_place.city) b->birth(id, c.born, c.born_place);
    if (c.died || c.died_place.city) b->death(id, c.died, c.died_place);
    // Each row adds one more person to the same family, so the derived data is made again before
    // his span is read.
    finish();
    EXPECT_EQ(span(id, c.mode, c.main_person), c.html) << "case of " << c.html;
  }
}

// An event that has just a note on its date is treated like no event: not even the "?" appears
// that a place without a date would bring.
TEST_F(LifeSpan, ADateThatIsANoteAloneShowsNothing) {
  const int id = b->person("Anna Kovacs", "female");
  const int birth = b->birth(id);
  set_attr(b->event_path(birth) + "/date/note", u"said to be in spring");
  finish();
  EXPECT_EQ(span(id, html::kPersonSheet, true), "");
}

}  // namespace
