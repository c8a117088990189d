// A record full of markup, quotes, ampersands and line breaks in every field
// the pages show: every page is still made of our own tags and attributes
// only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <set>
#include <string>

#include "model/family.h"
#include "publishing/family_group_sheet.h"
#include "publishing/person_html.h"
#include "store/strutil.h"
#include "tests/publishing/page_fixture.h"

namespace {

// Each part of the text tries another way out of its place: a whole element in running text, a
// single and a double quote to end an attribute value, and a > to end the tag. The ready-made
// &amp; must be escaped once more, and the CR LF and the lone CR at the end bring line breaks into
// fields that are not notes.
const char16_t kHostile[] =
    u"<script>alert(\"x&y\")</script>\r\n' onmouseover='alert(1)' \"><img src=x onerror=alert(2)>&amp;\r";

// The names are in upper case because foreign_markup() upper-cases what it reads before the
// lookup, so an entry in lower case would never match. SCRIPT is missing on purpose of the test; a
// page that starts to use a new element needs its name here.
const std::set<std::string> kTags = {"!DOCTYPE", "HTML", "HEAD", "META", "STYLE", "BODY", "P",    "CENTER",
                                     "BR",       "B",    "DL",   "DT",   "DD",    "A",    "IMG",  "I",
                                     "SUP",      "SPAN", "TABLE", "TR",  "TD",    "HR",   "FONT", "DIV"};
// ONCONTEXTMENU is the one event handler in the list, and foreign_markup() accepts it on BODY
// alone. Handlers such as ONERROR or ONMOUSEOVER are reported because they are not listed.
const std::set<std::string> kAttributes = {"HREF",   "SRC",   "HEIGHT", "STYLE",  "CLASS", "TYPE",
                                           "HTTP-EQUIV", "CONTENT", "BORDER", "ALIGN", "WIDTH", "VALIGN",
                                           "SIZE",   "COLOR", "ONCONTEXTMENU"};

// The cast to unsigned char is needed: the bytes of UTF-8 letters are negative where char is
// signed, and toupper() is undefined for such values.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every tag of the page is one of ours with attributes of ours; the
// problems found, one a line.
std::string foreign_markup(const std::string& page) {
  std::string problems;
  size_t i = 0;
  // The scan jumps from one < to the next and skips the text between tags, so an escaped &lt;
  // never counts as a tag.
  while ((i = page.find('<', i)) != std::string::npos) {
    // This end is provisional, since the first > may stand inside a quoted value; the attribute
    // loop moves it when that happens.
    const size_t end = page.find('>', i);
    if (end == std::string::npos) return problems + "unclosed tag\n";
    size_t p = i + 1;
    // A closing tag goes through the same checks, with the name read after its slash.
    if (p < end && page[p] == '/') ++p;
    size_t name_end = p;
    while (name_end < end && (std::isalpha(static_cast<unsigned char>(page[name_end])) || page[name_end] == '!')) {
      ++name_end;
    }
    const std::string name = upper(page.substr(p, name_end - p));
    if (!kTags.count(name)) problems += "tag <" + page.substr(i, end - i) + ">\n";
    // What follows the name of a DOCTYPE is not a list of name=value pairs, so the attribute loop
    // would report it.
    if (name == "!DOCTYPE") {
      i = end + 1;
      continue;
    }
    p = name_end;
    size_t close = end;
    while (p < close) {
      while (p < close && (page[p] == ' ' || page[p] == '/')) ++p;
      size_t a = p;
      while (a < close && page[a] != '=' && page[a] != ' ') ++a;
      // No name was read: the tag is at its end or an = stands without a name. Leaving the loop
      // here keeps it from turning forever on the same character.
      if (a == p) break;
      const std::string attribute = upper(page.substr(p, a - p));
      if (!kAttributes.count(attribute)) problems += "attribute " + attribute + " in <" + name + ">\n";
      if (attribute == "ONCONTEXTMENU" && name != "BODY") problems += "script attribute\n";
      p = a;
      if (p < close && page[p] == '=') {
        ++p;
        if (p < page.size() && page[p] == '"') {
          // The closing quote is sought in the whole page, not just up to close. In <A href="a>b">
          // the provisional close is 10 and the quote is found at 12, so p becomes 13 and close
          // moves on to the > at 13.
          const size_t q = page.find('"', p + 1);
          if (q == std::string::npos) return problems + "unclosed value\n";
          const std::string value = page.substr(p + 1, q - p - 1);
          // Only a value that begins with the scheme counts, so the form "./javascript:..." the
          // pages write passes as a relative path.
          if (upper(value).find("JAVASCRIPT:") == 0) problems += "script link " + value + "\n";
          p = q + 1;
          // A value with '>' inside moves the tag's end.
          if (p > close) close = page.find('>', p);
          if (close == std::string::npos) return problems + "unclosed tag\n";
        } else {
          while (p < close && page[p] != ' ') ++p;
        }
      }
    }
    // Going on behind the corrected end keeps a < inside a quoted value from being taken for a
    // tag.
    i = close + 1;
  }
  // The loop does not look inside quoted values or report where they hold markup; this search
  // covers the page as a whole.
  if (upper(page).find("<SCRIPT") != std::string::npos) problems += "script element\n";
  return problems;
}

class HostileRecord : public PageTest {
 protected:
  // The first list names child elements that get the text, the second attributes. A failed ASSERT
  // inside set_text() or set_attr() ends that call alone, so the remaining fields are still
  // filled.
  void fill(const std::string& path, std::initializer_list<const char*> texts,
            std::initializer_list<const char*> attributes) {
    for (const char* t : texts) set_text(path + "/" + t, kHostile);
    for (const char* a : attributes) set_attr(path + "/" + a, kHostile);
  }
  void place(const std::string& path) {
    fill(path, {}, {"placename", "street", "city", "region", "ZIP", "country", "note"});
  }
  // The append moves cursor 0 onto the new element. The paths without an index that follow, such
  // as Family/events/event/docs/doc, mean this element for that reason, so nothing may move the
  // cursor in between.
  void append(const std::string& path) { ASSERT_EQ(family::current().doc.append(0, path.c_str()), 0); }
};

TEST_F(HostileRecord, CannotInjectMarkupOrScript) {
  const std::string name = strutil::wide_to_utf8(kHostile);
  const int id = b->person(name.c_str(), "male");
  b->add_name(id, name.c_str());
  const int father = b->person(name.c_str(), "male");
  const int mother = b->person(name.c_str(), "female");
  const int sister = b->person(name.c_str(), "female");
  const int wife = b->person(name.c_str(), "female");
  const int child = b->person(name.c_str(), "male");
  // Sharing both parents makes the sister a sibling on the page, so that list carries the text
  // too.
  for (int kid : {id, sister}) {
    b->parent(kid, father);
    b->parent(kid, mother);
  }
  // The kind of the parent link is a field of its own; this value closes a quoted attribute and
  // its tag before the script element.
  b->parent(child, id, "\"><script>x</script>");
  const int couple = b->couple(id, wife);
  const int second = b->couple(id, 0);
  (void)second;
  const std::string p = b->person_path(id);
  fill(p, {"note", "defpic/rname"}, {"names/name[1]/note"});
  for (const char* type : {"BIRT", "DEAT", "BAPM", "EDUC", "OCCU", "RESI", "ILLN", "ADDR", "EVEN"}) {
    // The third argument is the date, so an unreadable date is covered for each of the nine types.
    const int ev = b->event(id, type, kHostile);
    const std::string e = b->event_path(ev);
    place(e + "/place");
    fill(e, {"note", "godparents", "cause", "qualification", "illness", "agnc", "occupation", "mwitnesses"},
         {"title"});
    append(e + "/docs/doc");
    fill("Family/events/event/docs/doc", {"title", "rname"}, {});
    append(e + "/docs/doc");
    fill("Family/events/event/docs/doc", {"title", "rname"}, {"rname/virtual"});
    // This replaces the text fill() has just written: with "yes" the file name is taken as a link
    // of its own, while the first document keeps the form of a stored file.
    set_attr("Family/events/event/docs/doc/rname/virtual", u"yes");
    append(e + "/sources/source");
    const std::string s = "Family/events/event/sources/source";
    fill(s, {"title", "author", "publ", "page", "citation", "note", "rname", "repo/name", "repo/phone", "repo/email",
             "repo/media", "repo/caln", "repo/note"},
         {"type"});
    place(s + "/repo/address");
  }
  const int wedding = b->couple_event(couple, "MARR", kHostile);
  place(b->event_path(wedding) + "/place");
  // Each list gets two entries, one labelled by its type and one by its title, as the label can
  // come from either.
  for (const char* list : {"physds/physd", "attrs/attr"}) {
    append(p + "/" + list);
    fill("Family/persons/person/" + std::string(list), {}, {"type"});
    set_text("Family/persons/person/" + std::string(list), kHostile);
    append(p + "/" + list);
    fill("Family/persons/person/" + std::string(list), {}, {"title"});
    set_text("Family/persons/person/" + std::string(list), kHostile);
  }
  append(p + "/files/file");
  fill("Family/persons/person/files/file", {"title", "rname"}, {});
  append(p + "/files/file");
  set_text("Family/persons/person/files/file/rname", u"javascript:alert(3)");
  set_attr("Family/persons/person/files/file/rname/virtual", u"yes");
  set_attr(b->person_path(wife) + "/sex", kHostile);
  // This must follow the last change of the record, since it derives display data from the
  // document as it stands.
  finish();

  for (int mode : {html::kInfoPane, html::kPersonSheet, html::kPublishedPage}) {
    for (int who : {id, father, wife, child}) {
      const std::string page = person_page(who, mode);
      ASSERT_FALSE(page.empty());
      EXPECT_EQ(foreign_markup(page), "") << "mode " << mode << ":\n" << page;
    }
    const std::string sheet = group_sheet(id, mode);
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(foreign_markup(sheet), "") << "group sheet, mode " << mode << ":\n" << sheet;
  }
  // The hostile texts are there, as text.
  const std::string page = person_page(id, html::kPublishedPage);
  // A page that simply dropped the fields would pass the scan as well; this proves that the text
  // was written.
  EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;"), std::string::npos);
  // The "./" in front turns the value into a relative path, so that a browser sees no scheme in
  // it.
  EXPECT_NE(page.find("href=\"./javascript:alert(3)\""), std::string::npos);
  if (std::getenv("QV_DUMP")) std::printf("%s\n", page.c_str());
}

// The scanner itself finds what it must.
TEST(HostileRecordScanner, FindsForeignMarkup) {
  EXPECT_EQ(foreign_markup("<P><B>x</B></P>"), "");
  EXPECT_NE(foreign_markup("<P><script>x</script></P>"), "");
  EXPECT_NE(foreign_markup("<img src=\"a\" onerror=\"x\">"), "");
  EXPECT_NE(foreign_markup("<A href=\"javascript:x\">"), "");
  // The value ends at its second quote, and the third quote is then read as an attribute name that
  // is not in the list. The IMG behind it is allowed, so the stray quote alone makes the problem.
  EXPECT_NE(foreign_markup("<A href=\"a\"\"><img>"), "");
}

}  // namespace
