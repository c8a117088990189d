// The person pages: goldens of the header block in each mode, of the
// relatives of a family with two couples, a half-sibling and an adopted
// child, and of the details, events and sources of a data-rich person; the
// limits of the page and its notes; a published page with the whole
// database beside it.
#include <gtest/gtest.h>

#include <string>

#include "model/chart_graph.h"
#include "model/family.h"
#include "publishing/person_html.h"
#include "store/strutil.h"
#include "tests/publishing/page_fixture.h"

namespace {

// The number of the mode becomes part of each golden's name, so a changed value of these constants
// would look for other files.
const int kModes[] = {html::kInfoPane, html::kPersonSheet, html::kPublishedPage};

class PersonPage : public PageTest {
 protected:
  // Appends an element at the path (cursor 0 moves onto it).
  void append(const std::string& path) { ASSERT_EQ(family::current().doc.append(0, path.c_str()), 0) << path; }
};

TEST_F(PersonPage, HeaderBlockInEachMode) {
  const int anna = b->person("Anna Kovács", "female");
  b->add_name(anna, "Anna Nagy");
  set_attr(b->person_path(anna) + "/names/name[1]/note", u"after her marriage\r\n\r\n\r\nin Pécs");
  b->add_name(anna, "Panni");
  set_text(b->person_path(anna) + "/defpic/rname", u"a\\an\\ann\\anna 1920.jpg");
  b->birth(anna, u"1900-05-01?", {.placename = u"Szent Anna", .city = u"Pécs", .country = u"Hungary"});
  b->death(anna, u"1970-12-24", {.city = u"Budapest"});
  finish();
  for (int mode : kModes) {
    const std::string page = person_page(anna, mode);
    // The 4 is the length of "<DL>", so the golden ends with the opening tag of the list and
    // changes in the list itself do not touch it.
    expect_golden("header_mode" + std::to_string(mode), page.substr(0, page.find("<DL>") + 4));
  }
}

TEST_F(PersonPage, PlainPersonHeader) {
  const int id = b->person("Nobody Known", "");
  finish();
  // With no sex given the icon shrinks to the one &nbsp; in front of the bold name. The info pane
  // has neither the blank nor the bold type, nor the break at the start of the next paragraph.
  EXPECT_EQ(between(person_page(id, html::kPersonSheet), "<CENTER>", "<DL>"),
            "<CENTER><BR>&nbsp;<B>Nobody Known</B><BR></CENTER></P><P><BR>");
  EXPECT_EQ(between(person_page(id, html::kInfoPane), "<CENTER>", "<DL>"),
            "<CENTER>Nobody Known<BR></CENTER></P><P>");
}

// An id without a record is not an error: person_page() expects success, and the page is the usual
// frame with an empty paragraph.
TEST_F(PersonPage, UnknownPersonGivesAnEmptyPage) {
  finish();
  const std::string page = person_page(4711, html::kInfoPane);
  EXPECT_EQ(page.substr(page.find("</HEAD>")), "</HEAD><BODY><P></P></BODY></HTML>");
}

// Peter's parents Janos and Maria, his sister Anna, his half-brother Laszlo
// (Janos and Eva), his wives Ilona and Rosa, his children Gabor (Ilona),
// Kati (Rosa) and the adopted Tamas, and a couple without a partner.
struct Family {
  int peter, janos, maria, eva, anna, laszlo, ilona, rosa, gabor, kati, tamas;
};

// Returns the ids, so that the tests can name persons without relying on the order in which they
// are made. Some persons get dates and others none, so lists show names with and without a life
// span.
Family two_couples(FamilyBuilder& b) {
  Family f{};
  f.janos = b.person("Janos Nagy", "male");
  f.maria = b.person("Maria Kiss", "female");
  f.eva = b.person("Eva Toth", "female");
  f.peter = b.person("Peter Nagy", "male");
  f.anna = b.person("Anna Nagy", "female");
  f.laszlo = b.person("Laszlo Nagy", "male");
  f.ilona = b.person("Ilona Szabo", "female");
  f.rosa = b.person("Rosa Weber", "female");
  f.gabor = b.person("Gabor Nagy", "male");
  f.kati = b.person("Kati Nagy", "female");
  f.tamas = b.person("Tamas Nagy", "unknown");
  b.birth(f.janos, u"1870");
  b.death(f.janos, u"1940", {.city = u"Szeged"});
  b.birth(f.peter, u"1900-03-02", {.city = u"Szeged"});
  for (int kid : {f.peter, f.anna}) {
    b.parent(kid, f.janos);
    b.parent(kid, f.maria);
  }
  // Laszlo shares only Janos with Peter, which makes him a half-brother. His links are also in the
  // other order, mother first.
  b.parent(f.laszlo, f.eva);
  b.parent(f.laszlo, f.janos);
  b.birth(f.laszlo, u"1910");
  const int first = b.couple(f.peter, f.ilona);
  b.couple_event(first, "MARR", u"1921-06-04", {.city = u"Budapest"});
  // A divorce with a place but no date: the page has to manage without the year.
  b.couple_event(first, "DIV", nullptr, {.city = u"Wien"});
  const int second = b.couple(f.peter, f.rosa);
  b.couple_event(second, "MARR", u"1932?");
  // Partner 0 makes a couple with nobody on the other side, the third couple of Peter.
  b.couple(f.peter, 0);
  b.parent(f.gabor, f.peter);
  b.parent(f.gabor, f.ilona);
  b.parent(f.kati, f.peter);
  b.parent(f.kati, f.rosa);
  // Tamas has Peter as his one parent, so he cannot be assigned to the couple with Ilona or the
  // one with Rosa.
  b.parent(f.tamas, f.peter, "adopted");
  b.birth(f.kati, u"1935");
  return f;
}

TEST_F(PersonPage, RelativesOfTwoCouples) {
  const Family f = two_couples(*b);
  finish();
  for (int mode : kModes) {
    const std::string page = person_page(f.peter, mode);
    const size_t end = page.find("</DL>");
    // The piece runs from <DL> to just before </DL>, so it holds the whole list and nothing of the
    // header.
    expect_golden("relatives_mode" + std::to_string(mode), page.substr(page.find("<DL>"), end - page.find("<DL>")));
  }
}

TEST_F(PersonPage, OneCoupleHasNoNumbersAndAPersonWithoutParentsNoSiblings) {
  const int a = b->person("Adam Ur", "male");
  const int e = b->person("Eve Ur", "female");
  const int c = b->person("Cain Ur", "male");
  b->couple(a, e);
  b->parent(c, a);
  b->parent(c, e);
  finish();
  const std::string page = person_page(a, html::kPersonSheet);
  // The raised numbers tell which children belong to which couple, so a single couple must not
  // have them.
  EXPECT_EQ(page.find("<SUP>"), std::string::npos);
  EXPECT_EQ(page.find("Siblings"), std::string::npos);
  // The text after the heading is checked up to the icon: a single child follows directly, with no
  // number in between.
  EXPECT_NE(page.find("<DT>Children<DD>&nbsp;<img"), std::string::npos);
}

// A person with everything a page lists beyond his relatives.
int rich_person(FamilyBuilder& b, PageTest& t) {
  // The fixture is passed in for its setters, which are public for this use; its builder is
  // protected and therefore comes as an argument of its own.
  const int id = b.person("Karl Weber", "male");
  const std::string p = b.person_path(id);
  // Events are added out of order: the page follows the chronology.
  const int death = b.death(id, u"1950-02-01", {.city = u"Graz"});
  t.set_text(b.event_path(death) + "/cause", u"pneumonia");
  const int birth = b.birth(id, u"1880-01-15", {.placename = u"St. Leonhard", .city = u"Graz", .country = u"Austria"});
  t.set_text(b.event_path(birth) + "/note", u"born at home\r\nbaptised the same day");
  // The baptism has the same date as the birth, so the golden also fixes the order of two events
  // on one day.
  const int baptism = b.event(id, "BAPM", u"1880-01-15", {.city = u"Graz"});
  t.set_text(b.event_path(baptism) + "/godparents", u"Hans & Grete Huber");
  const int school = b.event(id, "EDUC", u"1890", {.placename = u"Akademisches Gymnasium", .city = u"Graz"});
  t.set_text(b.event_path(school) + "/qualification", u"Matura");
  const int job = b.event(id, "OCCU", u"1905", {.placename = u"Puch", .city = u"Graz"});
  t.set_text(b.event_path(job) + "/occupation", u"engineer");
  const int home = b.event(id, "RESI", u"1906", {.street = u"Annenstraße 3", .city = u"Graz"});
  t.set_text(b.event_path(home) + "/note", u"with his aunt");
  b.event(id, "RESI", u"1907");  // a date alone: no address
  const int ill = b.event(id, "ILLN", u"1918");
  t.set_text(b.event_path(ill) + "/illness", u"influenza");
  t.set_text(b.event_path(ill) + "/agnc", u"LKH Graz");
  b.event(id, "ADDR", u"1920", {.city = u"Wien"});
  const int custom = b.event(id, "EVEN", u"1925", {.city = u"Linz"});
  // The title names this event, as its type EVEN says nothing more about it.
  t.set_attr(b.event_path(custom) + "/title", u"Jubilee");
  // Documents and sources of the baptism.
  const std::string ev = b.event_path(baptism);
  // The append leaves cursor 0 on the new document, and the short paths below mean that one. The
  // second append moves it on, so the same paths then fill the second document. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(family::current().doc.append(0, (ev + "/docs/doc").c_str()), 0);
  t.set_text("Family/events/event/docs/doc/title", u"Baptism record");
  t.set_text("Family/events/event/docs/doc/rname", u"b\\ba\\bap\\baptism.jpg");
  EXPECT_EQ(family::current().doc.append(0, (ev + "/docs/doc").c_str()), 0);
  t.set_text("Family/events/event/docs/doc/title", u"Parish site");
  t.set_text("Family/events/event/docs/doc/rname", u"http://example.org/graz?p=1&q=2");
  // The mark makes the name an address to link to as it stands, in contrast to the stored picture
  // above.
  t.set_attr("Family/events/event/docs/doc/rname/virtual", u"yes");
  EXPECT_EQ(family::current().doc.append(0, (ev + "/sources/source").c_str()), 0);
  const std::string s = "Family/events/event/sources/source";
  t.set_attr(s + "/type", u"parishregister");
  t.set_text(s + "/title", u"Taufbuch St. Leonhard");
  t.set_text(s + "/author", u"Pfarramt");
  t.set_text(s + "/page", u"12");
  t.set_text(s + "/citation", u"Karl, Sohn des ...");
  t.set_text(s + "/note", u"hard to read");
  t.set_text(s + "/rname", u"t\\ta\\tau\\taufbuch.pdf");
  t.set_text(s + "/repo/name", u"Diözesanarchiv");
  t.set_attr(s + "/repo/address/city", u"Graz");
  t.set_text(s + "/repo/email", u"archiv@example.org");
  t.set_text(s + "/repo/media", u"microfilm");
  t.set_text(s + "/repo/caln", u"MF 17");
  t.set_text(s + "/repo/note", u"open Mondays");
  // The second source has just a type, a title and a publisher, so the page must leave out the
  // missing fields without leaving their separators or labels to chance.
  EXPECT_EQ(family::current().doc.append(0, (ev + "/sources/source").c_str()), 0);
  t.set_attr(s + "/type", u"diary");
  t.set_text(s + "/title", u"Family diary");
  t.set_text(s + "/publ", u"privately");
  // The person's own lists.
  EXPECT_EQ(family::current().doc.append(0, (p + "/physds/physd").c_str()), 0);
  t.set_text("Family/persons/person/physds/physd", u"182 cm");
  t.set_attr("Family/persons/person/physds/physd/type", u"HEIG");
  EXPECT_EQ(family::current().doc.append(0, (p + "/physds/physd").c_str()), 0);
  t.set_text("Family/persons/person/physds/physd", u"grey");
  // The first description is labelled by a type, this one by a free title.
  t.set_attr("Family/persons/person/physds/physd/title", u"Eyes");
  EXPECT_EQ(family::current().doc.append(0, (p + "/attrs/attr").c_str()), 0);
  t.set_text("Family/persons/person/attrs/attr", u"karl@example.org");
  t.set_attr("Family/persons/person/attrs/attr/type", u"EMAI");
  EXPECT_EQ(family::current().doc.append(0, (p + "/attrs/attr").c_str()), 0);
  t.set_text("Family/persons/person/attrs/attr", u"tall");
  t.set_attr("Family/persons/person/attrs/attr/type", u"XYZW");
  EXPECT_EQ(family::current().doc.append(0, (p + "/files/file").c_str()), 0);
  t.set_text("Family/persons/person/files/file/title", u"Portrait");
  t.set_text("Family/persons/person/files/file/rname", u"k\\ka\\kar\\karl.jpg");
  // The note has blanks at both ends, an empty line in the middle and a break after its last word,
  // so the golden fixes how these are trimmed.
  t.set_text(p + "/note", u"  Karl was an engineer.\r\n\r\nHe loved the mountains.  \r\n");
  return id;
}

TEST_F(PersonPage, DetailsEventsAndSourcesOfADataRichPerson) {
  const int id = rich_person(*b, *this);
  finish();
  for (int mode : kModes) {
    const std::string page = person_page(id, mode);
    // This golden runs on to the end of the page, so it covers the closing tags too, not just the
    // list.
    const size_t from = page.find("<DL>");
    expect_golden("details_mode" + std::to_string(mode), page.substr(from));
  }
}

// Addresses, schools and workplaces in their short (info pane) and long
// (person sheet) forms.
TEST_F(PersonPage, ShortAndLongFormsOfAddressesSchoolsAndWorkplaces) {
  const int id = b->person("Vera Horn", "female");
  // This residence has a date and a note but no place. The next one has a date alone, and the
  // expectations below tell the two apart.
  set_text(b->event_path(b->event(id, "RESI", u"1930")) + "/note", u"with friends");
  b->event(id, "RESI", u"1931");
  b->event(id, "EDUC", u"1920", {.city = u"Brno"});
  b->event(id, "EDUC", nullptr, {.placename = u"Conservatory", .city = u"Praha"});
  const int work = b->event(id, "OCCU", u"1935", {.placename = u"Bata", .city = u"Zlin"});
  set_text(b->event_path(work) + "/occupation", u"clerk");
  b->event(id, "OCCU", nullptr, {.city = u"Brno"});
  finish();
  const std::string pane = person_page(id, html::kInfoPane);
  EXPECT_EQ(pane.find("<DT>Addresses"), std::string::npos);  // no settlement: cities_names is empty
  // The short form puts the city in parentheses behind the name. A school without a name leaves
  // just the blank and the parentheses, hence the blank after <DD>. The dated school comes before
  // the undated one.
  EXPECT_NE(pane.find("<DT>Schools<DD> (Brno), Conservatory (Praha)<DT>"), std::string::npos) << pane;
  // The two blanks are right: one belongs to the separator ", " and one stands before the
  // parenthesis of the workplace without a name. The closing tag shows that nothing follows.
  EXPECT_NE(pane.find("<DT>Workplaces<DD>clerk (Bata, Zlin),  (Brno)</DL>"), std::string::npos) << pane;
  const std::string sheet = person_page(id, html::kPersonSheet);
  // The residence of 1930 is kept for its note. The <DT> directly after that note proves that
  // 1931, a date with neither place nor note, is left out.
  EXPECT_NE(sheet.find("<DT>Addresses<DD>1930 <DD style=\"padding-left: 150px; -qt-block-indent: 2;\">\u00AB with friends \u00BB<DT>"),
            std::string::npos)
      << sheet;
  // The long form gives each school a <DD> of its own, with the year in front when there is one.
  // The parts are joined by commas, and a missing name leaves no comma behind.
  EXPECT_NE(sheet.find("<DT>Schools<DD>1920 Brno<DD>Conservatory, Praha<DT>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<DT>Workplaces<DD>1935 clerk, Bata, Zlin<DD>Brno<DT>"), std::string::npos) << sheet;
}

TEST_F(PersonPage, NotesThatWouldNotFitAreLeftOutAndAPageTooLargeIsAnError) {
  const int id = b->person("Big Page", "male");
  set_text(b->person_path(id) + "/note", std::u16string(8000, u'n').c_str());
  const std::u16string godparents(8000, u'g');
  finish();
  // Events with long details until the note no longer fits.
  size_t size = 0;
  // Each round adds a baptism with 8000 characters of godparents until the 8000 characters of the
  // note find no room. The new events show up without another finish(), as the page reads them
  // from the document.
  while (true) {
    const int ev = b->event(id, "BAPM", u"1900");
    set_text(b->event_path(ev) + "/godparents", godparents.c_str());
    const html::HtmlResult r = html::build_person_html(family::current().doc, id, html::kPersonSheet, inputs);
    ASSERT_TRUE(r.ok());
    size = r.page.size();
    // The note counts as left out once no run of four n remains; the rest of the page must still
    // be complete and successful at that point.
    if (r.page.find(u"nnnn") == std::u16string::npos) break;
    // Without this bound the loop would never end if the note were kept whatever the size of the
    // page.
    ASSERT_LT(size, html::kMaxPageChars);
  }
  EXPECT_LT(size, html::kMaxPageChars);
  // The heading has to go together with the note, or the page would show an empty entry.
  EXPECT_EQ(html::build_person_html(family::current().doc, id, html::kPersonSheet, inputs).page.find(u"<DT>Note"),
            std::u16string::npos);
  // More of them: the page itself does not fit.
  for (int i = 0; i < 3; ++i) {
    // The room left was less than the note with its markup needed, so three more events of over
    // 8000 characters each are sure to pass the limit.
    const int ev = b->event(id, "BAPM", u"1900");
    set_text(b->event_path(ev) + "/godparents", godparents.c_str());
  }
  const html::HtmlResult r = html::build_person_html(family::current().doc, id, html::kPersonSheet, inputs);
  // A page that is too large is refused as a whole and not cut off: the status and the text for
  // the user are set and the page stays empty.
  EXPECT_EQ(r.status, html::HtmlResult::kTooLarge) << size << " then " << r.page.size();
  EXPECT_EQ(r.error_text_id, html::kPageTooLargeText);
  EXPECT_TRUE(r.page.empty());
  // The info pane shows no events and still fits.
  EXPECT_TRUE(html::build_person_html(family::current().doc, id, html::kInfoPane, inputs).ok());
}

TEST_F(PersonPage, ANoteOfBlanksAndBreaksWritesNothing) {
  const int id = b->person("Blank Page", "male");
  set_text(b->person_path(id) + "/note", u"  \r\n \r\n");
  finish();
  // The heading must be missing as well, so the test for an empty note has to look at the trimmed
  // text and not at its length.
  EXPECT_EQ(person_page(id, html::kPersonSheet).find("Note"), std::string::npos);
}

// The events a page lists and their order: without a list of his own, the
// events that name the person among their links (a witnessed one too); with
// one, the listed events found by id, one listed twice written twice, an id
// without an event left out. A stored sort attribute of an event is its key.
TEST_F(PersonPage, EventsOfTheLinksOrOfTheListInTheChronologysOrder) {
  const int ida = b->person("Ida Lind", "female");
  const int olof = b->person("Olof Lind", "male");
  const int late = b->event(ida, "EVEN", u"1950");
  set_attr(b->event_path(late) + "/title", u"Late");
  const int early = b->event(ida, "EVEN", u"1900");
  set_attr(b->event_path(early) + "/title", u"Early");
  const int witnessed = b->event(olof, "EVEN", u"1920");
  set_attr(b->event_path(witnessed) + "/title", u"Witnessed");
  // The event belongs to Olof and gets Ida as a further link; that link alone brings it onto her
  // page.
  b->link(witnessed, ida);
  const int sorted = b->event(ida, "EVEN", u"1930");
  set_attr(b->event_path(sorted) + "/title", u"Sorted");
  // The stored key "1" puts this event of 1930 in front of the one of 1900.
  set_attr(b->event_path(sorted) + "/sort", u"1");
  const int keyless = b->event(ida, "EVEN", u"1890");
  set_attr(b->event_path(keyless) + "/title", u"Keyless");
  // An empty key is still a stored key: the event goes to the end although 1890 is the earliest
  // date of all.
  set_attr(b->event_path(keyless) + "/sort", u"");
  b->event(olof, "EVEN", u"1910");  // not hers
  finish();
  // Reads the first word after each <I> in the events section, so "<I>Late 1950" gives "Late". The
  // titles in this test must therefore be single words followed by a blank.
  auto titles = [&] {
    const std::string events = between(person_page(ida, html::kPersonSheet), "<DT>Events", "</DL>");
    std::string shown;
    for (size_t at = events.find("<I>"); at != std::string::npos; at = events.find("<I>", at + 1)) {
      shown += events.substr(at + 3, events.find(' ', at) - at - 3) + " ";
    }
    return shown;
  };
  EXPECT_EQ(titles(), "Sorted Early Witnessed Late Keyless ");
  // The list is out of order and holds one event twice and two ids without an event. The result
  // follows the dates, 1920 and then 1950 twice, and the events that Ida has through links alone
  // are gone.
  for (int listed : {late, witnessed, 99999, late, 0}) {
    append(b->person_path(ida) + "/events/event");
    // The id is stored as the text of the element just appended, where cursor 0 now stands.
    set_text("Family/persons/person/events/event", strutil::utf8_to_wide(std::to_string(listed)).c_str());
  }
  EXPECT_EQ(titles(), "Witnessed Late Late ");
}

// Selected genera are published: relatives outside them are read in the
// whole database and named without a link.
TEST_F(PersonPage, PublishedPageWithTheWholeDatabaseBeside) {
  const Family f = two_couples(*b);
  finish();
  xml published;
  ASSERT_EQ(published.create(nullptr, "Family"), 0);
  // The whole family is copied first, with couples, events and links, and persons are then taken
  // out of the copy.
  ASSERT_EQ(published.copy(0, "Family", family::current().doc, 0, "Family"), 0);
  // Only Peter and his first wife and son are published.
  for (int gone : {f.janos, f.maria, f.eva, f.anna, f.laszlo, f.rosa, f.kati, f.tamas}) {
    // Only the person records go. Peter's record still names his parents, and the couples still
    // name Rosa, so the page meets ids it cannot find in the published document.
    ASSERT_EQ(published.remove(0, xml::format_path("Family/persons/person[id=%d]", gone).c_str()), 0);
  }
  html::PersonHtmlInputs in = inputs;
  // The second document is where ids missing from the published one are looked up; it does not
  // make those persons part of the publication.
  in.full_doc = &family::current().doc;
  const html::HtmlResult r = html::build_person_html(published, f.peter, html::kPublishedPage, in);
  ASSERT_TRUE(r.ok());
  const std::string page = strutil::wide_to_utf8(r.page);
  // The father comes with his life span, but his name follows <DD> directly, without the link that
  // a published person has.
  EXPECT_NE(page.find("<DT>Father<DD>Janos Nagy ( 1870 - 1940, Szeged )"), std::string::npos) << page;
  EXPECT_NE(page.find("<A class=MENU href=\"I" + std::to_string(f.ilona) + ".html\">Ilona Szabo</A>"),
            std::string::npos);
  EXPECT_NE(between(page, "<DT>Spouses", "<DT>Children").find("Rosa Weber"), std::string::npos);
  // A link to Rosa would lead nowhere, as she has no page of her own in this publication.
  EXPECT_EQ(page.find("href=\"I" + std::to_string(f.rosa) + ".html\""), std::string::npos);
  // Nothing in Peter's record names his half-brother; he is found through Janos, whose other child
  // is known to the whole database alone.
  EXPECT_NE(page.find("Laszlo Nagy ( 1910 )"), std::string::npos);
  // Without the whole database the relatives outside are not there at all.
  in.full_doc = nullptr;
  const std::string alone = strutil::wide_to_utf8(html::build_person_html(published, f.peter, html::kPublishedPage, in).page);
  EXPECT_EQ(between(alone, "<DT>Spouses", "<DT>Children").find("Rosa Weber"), std::string::npos);
  EXPECT_EQ(alone.find("Laszlo"), std::string::npos);
}

// Cursors passed in are used and left open; none is left behind otherwise.
TEST_F(PersonPage, CursorsPassedInStayOpenAndNoneLeaks) {
  const Family f = two_couples(*b);
  finish();
  // Asks every possible handle whether it is open and adds up the answers, each true counting as
  // 1.
  auto open_cursors = [] {
    int n = 0;
    for (int c = 0; c < xml::kMaxCursors; ++c)
      n += family::current().doc.is_cursor_open(static_cast<XmlCursorHandle>(c));
    return n;
  };
  // The count is compared with this value and not with zero, as the document may hold cursors of
  // its own.
  const int before = open_cursors();
  const std::string plain = person_page(f.peter, html::kPersonSheet);
  EXPECT_EQ(open_cursors(), before);
  html::PersonHtmlInputs in = inputs;
  // The caller opens these cursors and stays their owner. The one for the persons also gets an
  // index by id; the other two are merely placed on their lists.
  ASSERT_EQ(family::current().doc.open_cursor(&in.persons, 0, "Family/persons"), 0);
  ASSERT_EQ(family::current().doc.build_index(in.persons, "persons/person", "id"), 0);
  ASSERT_EQ(family::current().doc.open_cursor(&in.couples, 0, "Family/couples"), 0);
  ASSERT_EQ(family::current().doc.open_cursor(&in.events, 0, "Family/events"), 0);
  const html::HtmlResult r = html::build_person_html(family::current().doc, f.peter, html::kPersonSheet, in);
  // Cursors passed in may change how the records are found but not the page, so the result must
  // match the one made without them.
  EXPECT_EQ(strutil::wide_to_utf8(r.page), plain);
  // Exactly the three cursors of this test are open in addition: the builder has closed none of
  // them and left none of its own.
  EXPECT_EQ(open_cursors(), before + 3);
  // The test opened them, so it has to release them before the family is cleared.
  for (XmlCursorHandle c : {in.persons, in.couples, in.events}) family::current().doc.release_cursor(c);
}

}  // namespace
