// xml::add_child: fresh subtrees node by node, the same nodes the path
// writers make, with kept indexes and cursors current.
#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

std::string text_of(xml& doc) {
  std::string text;
  EXPECT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
  return text;
}

// A document with a prefixed root, one person with an id and a name.
void make_person(xml& doc) {
  ASSERT_EQ(doc.create(nullptr, "Family", "q", "urn:quorvane-test"), 0);
  ASSERT_EQ(doc.append(0, "Family/persons"), 0);
  ASSERT_EQ(doc.append(0, "Family/persons/person"), 0);
  ASSERT_EQ(doc.set_attr(0, "Family/persons/person/id", "4"), 0);
  ASSERT_EQ(doc.set_text(0, "Family/persons/person/name", "Anna"), 0);
}

TEST(XmlAddChild, BuildsWhatThePathWritersBuild) {
  xml paths, bulk;
  make_person(paths);
  make_person(bulk);
  const char* base = "Family/persons/person/accessories";
  const auto at = [&](const char* rest) { return std::string(base) + rest; };
  ASSERT_EQ(paths.append(0, base), 0);
  ASSERT_EQ(paths.set_text(0, at("/father_name").c_str(), "Bela"), 0);
  ASSERT_EQ(paths.set_text(0, at("/born/date").c_str(), ""), 0);
  ASSERT_EQ(paths.set_attr(0, at("/born/date/note").c_str(), "about"), 0);
  ASSERT_EQ(paths.append(0, at("/born/place").c_str()), 0);
  ASSERT_EQ(paths.set_attr(0, at("/born/place/city").c_str(), "P\xC3\xA9" "cs"), 0);

  const XmlNode* person = bulk.find_node(0, "Family/persons/person");
  ASSERT_NE(person, nullptr);
  const XmlNode* acc = bulk.add_child(person, "accessories", nullptr, false);
  ASSERT_NE(acc, nullptr);
  ASSERT_NE(bulk.add_child(acc, "father_name", "Bela", false), nullptr);
  const XmlNode* born = bulk.add_child(acc, "born", nullptr, false);
  const XmlNode* date = bulk.add_child(born, "date", "", false);
  ASSERT_NE(bulk.add_child(date, "note", "about", true), nullptr);  // an attribute below a text element
  const XmlNode* place = bulk.add_child(born, "place", nullptr, false);
  ASSERT_NE(bulk.add_child(place, "city", "P\xC3\xA9" "cs", true), nullptr);

  EXPECT_EQ(text_of(bulk), text_of(paths));
  // Elements take their parent's prefix, as the path writers give them.
  EXPECT_NE(text_of(bulk).find("<q:father_name"), std::string::npos);
  // The readers see the same kinds of nodes.
  for (xml* d : {&paths, &bulk}) {
    char buffer[16] = "x";
    EXPECT_EQ(d->get_text(0, at("/born/date").c_str(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(d->get_attr(0, at("/born/place/city").c_str(), buffer, sizeof buffer), 0);
    EXPECT_NE(d->get_text(0, at("/born/place/city").c_str(), buffer, sizeof buffer), 0);
    EXPECT_NE(d->get_text(0, at("/born").c_str(), buffer, sizeof buffer), 0);  // holds elements
  }
}

TEST(XmlAddChild, RefusesWhatWouldBreakTheDocument) {
  xml doc;
  make_person(doc);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  const XmlNode* id = doc.find_node(0, "Family/persons/person/id");
  const XmlNode* name = doc.find_node(0, "Family/persons/person/name");
  struct Case {
    const char* what;
    const XmlNode* parent;
    const char* name;
    bool attribute;
    int error;
  };
  const Case cases[] = {
      {"no parent", nullptr, "x", false, err::bad_parameter},
      {"no name", person, "", false, err::bad_parameter},
      {"below an attribute", id, "x", true, err::bad_data},
      {"an element below a text element", name, "x", false, err::bad_data},
      {"a second attribute of a name", person, "id", true, err::bad_data},
      {"an attribute named as an element", person, "name", true, err::bad_data},
  };
  const std::string before = text_of(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_last_error = 0;
    EXPECT_EQ(doc.add_child(c.parent, c.name, "v", c.attribute), nullptr);
    EXPECT_EQ(g_last_error, c.error);
    EXPECT_EQ(text_of(doc), before);
  }
  // A second element of a name is a list entry, and an attribute may go
  // below a text element.
  EXPECT_NE(doc.add_child(person, "name", "Anne", false), nullptr);
  EXPECT_NE(doc.add_child(name, "lang", "hu", true), nullptr);
  EXPECT_NE(text_of(doc).find("Anna<q:name/>Anne"), std::string::npos);
}

// Records added node by node are found through a kept index exactly as a
// walk finds them, and later path appends land after them.
TEST(XmlAddChild, KeptIndexesStayCurrent) {
  xml kept, plain;
  for (xml* d : {&kept, &plain}) make_person(*d);
  ASSERT_EQ(kept.keep_index(0, "Family/persons/person", "id"), 0);
  for (xml* d : {&kept, &plain}) {
    const XmlNode* persons = d->find_node(0, "Family/persons");
    // A member whose key comes after it: as an attribute, as a text element.
    const XmlNode* p7 = d->add_child(persons, "person", nullptr, false);
    ASSERT_NE(d->add_child(p7, "name", "Seven", false), nullptr);
    ASSERT_NE(d->add_child(p7, "id", "7", true), nullptr);
    const XmlNode* p8 = d->add_child(persons, "person", nullptr, false);
    ASSERT_NE(d->add_child(p8, "id", "8", false), nullptr);
    // A later write below a member leaves its key.
    ASSERT_NE(d->add_child(p8, "name", "Eight", false), nullptr);
    ASSERT_EQ(d->append(0, "Family/persons/person"), 0);
    ASSERT_EQ(d->set_attr(0, "Family/persons/person/id", "9"), 0);
  }
  for (int id : {4, 7, 8, 9, 10}) {
    SCOPED_TRACE(id);
    const std::string path = xml::format_path("Family/persons/person[id=%d]", id);
    char a[16] = "", b[16] = "";
    const int ra = kept.get_text(0, (path + "/name").c_str(), a, sizeof a);
    const int rb = plain.get_text(0, (path + "/name").c_str(), b, sizeof b);
    EXPECT_EQ(ra, rb);
    EXPECT_STREQ(a, b);
    int ia = -1, ib = -1;
    EXPECT_EQ(kept.get_index(0, path.c_str(), &ia), plain.get_index(0, path.c_str(), &ib));
    EXPECT_EQ(ia, ib);
  }
  EXPECT_EQ(text_of(kept), text_of(plain));
}

TEST(XmlAddChild, CursorsStayWhereTheyStand) {
  xml doc;
  make_person(doc);
  XmlCursorHandle c = xml::kNoCursor;
  ASSERT_EQ(doc.open_cursor(&c, 0, "Family/persons"), 0);
  ASSERT_EQ(doc.select(c, "persons/person/name"), 0);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  ASSERT_NE(doc.add_child(person, "name", "Anne", false), nullptr);
  char text[16];
  ASSERT_EQ(doc.get_text(c, "persons/person/name", text, sizeof text), 0);
  EXPECT_STREQ(text, "Anna");
  ASSERT_EQ(doc.next(c, "persons/person/name"), 0);
  ASSERT_EQ(doc.get_text(c, "persons/person/name", text, sizeof text), 0);
  EXPECT_STREQ(text, "Anne");
  int index = -1;
  ASSERT_EQ(doc.get_index(c, "persons/person/name", &index), 0);
  EXPECT_EQ(index, 1);
  doc.release_cursor(c);
}

}  // namespace
