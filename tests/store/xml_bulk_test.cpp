// xml::add_child and builders: fresh subtrees node by node, the same nodes
// the path writers make, with kept indexes and cursors current.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/last_error.h"
#include "store/membuf.h"
#include "store/memutil.h"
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

// What add_child refuses below the person of make_person, with the error.
struct Refusal {
  const char* what;
  const XmlNode* parent;
  const char* name;
  bool attribute;
  int error;
};
std::vector<Refusal> refusals(xml& doc) {
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  const XmlNode* id = doc.find_node(0, "Family/persons/person/id");
  const XmlNode* name = doc.find_node(0, "Family/persons/person/name");
  return {
      {"no parent", nullptr, "x", false, err::bad_parameter},
      {"no name", person, "", false, err::bad_parameter},
      {"below an attribute", id, "x", true, err::bad_data},
      {"an element below a text element", name, "x", false, err::bad_data},
      {"a second attribute of a name", person, "id", true, err::bad_data},
      {"an attribute named as an element", person, "name", true, err::bad_data},
  };
}

TEST(XmlAddChild, RefusesWhatWouldBreakTheDocument) {
  xml doc;
  make_person(doc);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  const XmlNode* name = doc.find_node(0, "Family/persons/person/name");
  const std::string before = text_of(doc);
  for (const Refusal& c : refusals(doc)) {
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

// The writers by node write what the path writers write from a cursor at
// the parent: a text replaced (long and inline, on an empty element, on one
// with an attribute), an element removed; a kept member's key element
// rewritten and removed leaves its index current.
TEST(XmlNodeWriters, WriteWhatThePathWritersWrite) {
  xml paths, nodes;
  for (xml* d : {&paths, &nodes}) {
    make_person(*d);
    ASSERT_EQ(d->set_text(0, "Family/persons/person[0]/acc/place", "Pecs"), 0);
    ASSERT_EQ(d->append(0, "Family/persons/person[0]/acc/empty"), 0);
    ASSERT_EQ(d->set_text(0, "Family/persons/person[0]/acc/dated", "1900"), 0);
    ASSERT_EQ(d->set_attr(0, "Family/persons/person[0]/acc/dated/note", "about"), 0);
    ASSERT_EQ(d->set_text(0, "Family/persons/person[0]/acc/gone", "x"), 0);
    ASSERT_EQ(d->append(0, "Family/persons/person"), 0);
    ASSERT_EQ(d->set_text(0, "Family/persons/person[1]/id", "5"), 0);
    ASSERT_EQ(d->keep_index(0, "Family/persons/person", "id"), 0);
  }
  XmlCursorHandle c = xml::kNoCursor;
  ASSERT_EQ(paths.open_cursor(&c, 0, "Family/persons/person[0]/acc"), 0);
  for (const char* name : {"place", "empty", "dated"}) {
    const std::string text = std::string("a longer text for ") + name;
    ASSERT_EQ(paths.set_text(c, (std::string("acc/") + name).c_str(), text.c_str()), 0);
    const XmlNode* acc = nodes.find_node(0, "Family/persons/person[0]/acc");
    const XmlNode* n = nodes.find_node(0, (std::string("Family/persons/person[0]/acc/") + name).c_str());
    ASSERT_EQ(nodes.set_node_text(acc, n, text.c_str()), 0);
  }
  ASSERT_EQ(paths.set_text(c, "acc/place", "P"), 0);
  ASSERT_EQ(paths.remove(c, "acc/gone"), 0);
  paths.release_cursor(c);
  ASSERT_EQ(paths.set_text(0, "Family/persons/person[1]/id", "6"), 0);
  const XmlNode* acc = nodes.find_node(0, "Family/persons/person[0]/acc");
  ASSERT_EQ(nodes.set_node_text(acc, nodes.find_node(0, "Family/persons/person[0]/acc/place"), "P"), 0);
  ASSERT_EQ(nodes.remove_node(acc, nodes.find_node(0, "Family/persons/person[0]/acc/gone")), 0);
  const XmlNode* second = nodes.find_node(0, "Family/persons/person[1]");
  ASSERT_EQ(nodes.set_node_text(second, nodes.find_node(0, "Family/persons/person[1]/id"), "6"), 0);
  EXPECT_EQ(text_of(nodes), text_of(paths));
  for (xml* d : {&paths, &nodes}) {
    EXPECT_TRUE(d->exists(0, "Family/persons/person[id=6]"));
    EXPECT_FALSE(d->exists(0, "Family/persons/person[id=5]"));
  }
  // The key element removed: the member is found by its key no more.
  ASSERT_EQ(nodes.remove_node(second, nodes.find_node(0, "Family/persons/person[1]/id")), 0);
  EXPECT_FALSE(nodes.exists(0, "Family/persons/person[id=6]"));
  EXPECT_TRUE(nodes.exists(0, "Family/persons/person[id=4]"));
}

TEST(XmlNodeWriters, RefuseWhatThePathWritersCannotMean) {
  xml doc;
  make_person(doc);
  ASSERT_EQ(doc.set_text(0, "Family/persons/person/acc/born/date", "1900"), 0);
  const XmlNode* persons = doc.find_node(0, "Family/persons");
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  const XmlNode* id = doc.find_node(0, "Family/persons/person/id");
  const XmlNode* acc = doc.find_node(0, "Family/persons/person/acc");
  const std::string before = text_of(doc);
  struct Case {
    const char* what;
    std::function<int()> write;
    int error;
  };
  const Case cases[] = {
      {"no parent", [&] { return doc.set_node_text(nullptr, id, "1"); }, err::bad_parameter},
      {"no node", [&] { return doc.set_node_text(person, nullptr, "1"); }, err::bad_parameter},
      {"an attribute", [&] { return doc.set_node_text(person, id, "1"); }, err::bad_data},
      {"an element holding elements", [&] { return doc.set_node_text(person, acc, "1"); }, err::bad_data},
      {"nothing to remove", [&] { return doc.remove_node(person, nullptr); }, err::bad_parameter},
      {"no child of the parent", [&] { return doc.remove_node(persons, acc); }, err::bad_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_last_error = 0;
    EXPECT_EQ(c.write(), 1);
    EXPECT_EQ(g_last_error, c.error);
  }
  EXPECT_EQ(text_of(doc), before);
}

// What a builder makes and attaches is what add_child makes: below a
// prefixed parent too, in the order the nodes were placed, the subtree
// made on another thread.
TEST(XmlBuilder, AttachesWhatAddChildAdds) {
  xml direct, built;
  make_person(direct);
  make_person(built);
  for (xml* d : {&direct, &built}) ASSERT_EQ(d->append(0, "Family/persons/person"), 0);
  const auto person = [](xml& d, int n) {
    return d.find_node(0, xml::format_path("Family/persons/person[%d]", n).c_str());
  };
  const XmlNode* acc = direct.add_child(person(direct, 0), "accessories", nullptr, false);
  ASSERT_NE(direct.add_child(acc, "father_name", "Bela", false), nullptr);
  const XmlNode* born = direct.add_child(acc, "born", nullptr, false);
  const XmlNode* date = direct.add_child(born, "date", "1801-02-03 and a long text", false);
  ASSERT_NE(direct.add_child(date, "note", "about", true), nullptr);
  ASSERT_NE(direct.add_child(person(direct, 1), "p1", "4", true), nullptr);
  ASSERT_NE(direct.add_child(person(direct, 1), "arg", "", true), nullptr);
  ASSERT_NE(direct.add_child(person(direct, 1), "extra", nullptr, false), nullptr);

  xml::Builder b;
  std::thread([&] {
    const XmlNode* a = b.make("accessories", nullptr, false);
    ASSERT_NE(b.add_child(a, "father_name", "Bela", false), nullptr);
    const XmlNode* bo = b.add_child(a, "born", nullptr, false);
    const XmlNode* da = b.add_child(bo, "date", "1801-02-03 and a long text", false);
    ASSERT_NE(b.add_child(da, "note", "about", true), nullptr);
    ASSERT_EQ(b.append_to(person(built, 0), a), 0);
    for (const char* name : {"p1", "arg"}) {
      ASSERT_EQ(b.append_to(person(built, 1), b.make(name, name[0] == 'p' ? "4" : nullptr, true)), 0);
    }
    ASSERT_EQ(b.append_to(person(built, 1), b.make("extra", nullptr, false)), 0);
  }).join();
  ASSERT_EQ(built.attach(b), 0);
  EXPECT_EQ(text_of(built), text_of(direct));
  EXPECT_NE(text_of(built).find("<q:accessories><q:father_name/>Bela<q:born>"), std::string::npos);
  // The builder serves again, in a pool of its own.
  ASSERT_EQ(b.append_to(person(built, 0), b.make("mark", "1", true)), 0);
  ASSERT_EQ(built.attach(b), 0);
  EXPECT_NE(text_of(built).find("Anna<q:accessories>"), std::string::npos);
  char value[8] = "";
  ASSERT_EQ(built.get_attr(0, "Family/persons/person/mark", value, sizeof value), 0);
  EXPECT_STREQ(value, "1");
}

// A builder's blocks are shared ones that the document keeps after the
// builder is gone, and frees with its own when cleared.
TEST(XmlBuilder, DocumentKeepsAndFreesTheBuildersBlocks) {
  const size_t regions = memutil::shared_regions();
  xml doc;
  make_person(doc);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  {
    xml::Builder b(4096);
    std::thread([&] {
      // Many blocks' worth, long texts in the pool.
      for (int i = 0; i < 2000; ++i) {
        const std::string text = "a text longer than a node holds " + std::to_string(i);
        ASSERT_EQ(b.append_to(person, b.make("note", text.c_str(), false)), 0);
      }
    }).join();
    ASSERT_EQ(doc.attach(b), 0);
  }
  EXPECT_GT(memutil::shared_regions(), regions);
  char text[64] = "";
  ASSERT_EQ(doc.get_text(0, "Family/persons/person/note[1999]", text, sizeof text), 0);
  EXPECT_STREQ(text, "a text longer than a node holds 1999");
  doc.clear();
  EXPECT_EQ(memutil::shared_regions(), regions);
}

// Builders of later rounds, and the document's own writes, take the short
// texts that earlier rounds' builders made through one table: one copy for
// all, which outlives the removal or the change of any holder.
TEST(XmlBuilder, RoundsShareShortTextsThroughOneTable) {
  const std::string place = "Szekesfehervar, Fejer megye", date = "1848-03-15 abt.";
  const std::string longer(MemBuf::kMaxShared + 1, 'x');
  xml doc;
  make_person(doc);
  SharedTexts texts;
  doc.share_texts_also(&texts);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  xml::Builder first, second;
  first.share_also(&texts);
  second.share_also(&texts);
  // Each round holder after holder: the place, the date, a longer text.
  std::vector<const XmlNode*> holders;
  const auto round = [&](xml::Builder& b) {
    std::thread([&] {
      for (const std::string* text : {&place, &date, &longer}) {
        const XmlNode* made = b.make("note", text->c_str(), false);
        ASSERT_EQ(b.append_to(person, made), 0);
        holders.push_back(made);
      }
    }).join();
  };
  round(first);
  first.give_shared(texts);
  ASSERT_EQ(doc.attach(first), 0);
  // A builder in its second round, and one in its first.
  round(first);
  round(second);
  first.give_shared(texts);
  second.give_shared(texts);
  ASSERT_EQ(doc.attach(first), 0);
  ASSERT_EQ(doc.attach(second), 0);
  holders.push_back(doc.add_child(person, "note", place.c_str(), false));
  holders.push_back(doc.add_child(person, "note", date.c_str(), false));
  holders.push_back(doc.add_child(person, "note", longer.c_str(), false));
  doc.share_texts_also(nullptr);
  ASSERT_EQ(holders.size(), 12u);
  for (size_t i = 3; i < holders.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 3 == 2) {
      EXPECT_NE(holders[i]->text(), holders[2]->text());
    } else {
      EXPECT_EQ(holders[i]->text(), holders[i % 3]->text());
    }
  }
  // The first round's holders go, the second's get other texts; then texts
  // of the same sizes are written, which a freed copy would serve.
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(doc.remove_node(person, holders[i]), 0);
  ASSERT_EQ(doc.set_node_text(person, holders[3], "Zalaegerszeg, Zala megyeee"), 0);
  ASSERT_EQ(doc.set_node_text(person, holders[4], "1900-01-01 and"), 0);
  ASSERT_NE(doc.add_child(person, "other", "Nagykanizsa, Zala megye", false), nullptr);
  ASSERT_NE(doc.add_child(person, "other", "1901-02-03 abt", false), nullptr);
  for (size_t i = 6; i < holders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(holders[i]->text(), i % 3 == 0 ? place : i % 3 == 1 ? date : longer);
  }
}

// append_to and add_child refuse what add_child refuses, and nothing of a
// refusal reaches the document.
TEST(XmlBuilder, RefusesWhatAddChildRefuses) {
  xml doc;
  make_person(doc);
  const XmlNode* person = doc.find_node(0, "Family/persons/person");
  xml::Builder b;
  const std::string before = text_of(doc);
  for (const Refusal& c : refusals(doc)) {
    SCOPED_TRACE(c.what);
    g_last_error = 0;
    EXPECT_EQ(b.append_to(c.parent, b.make(c.name, "v", c.attribute)), 1);
    EXPECT_EQ(g_last_error, c.error);
  }
  // Within what the builder placed, and below its own nodes.
  ASSERT_EQ(b.append_to(person, b.make("uid", "1", true)), 0);
  EXPECT_EQ(b.append_to(person, b.make("uid", "2", true)), 1);
  const XmlNode* made = b.make("made", "text", false);
  EXPECT_EQ(b.add_child(made, "x", nullptr, false), nullptr);
  ASSERT_NE(b.add_child(made, "a", "1", true), nullptr);
  EXPECT_EQ(b.add_child(made, "a", "2", true), nullptr);
  ASSERT_EQ(doc.attach(b), 0);
  EXPECT_EQ(text_of(doc), before.substr(0, before.find(" id=")) + " id=\"4\" uid=\"1\"" +
                              before.substr(before.find(" id=") + 7));

  // Placed apart, linked later: a sibling of the name that another attach
  // linked meanwhile wins, and the refusal is told.
  xml::Builder first, second;
  ASSERT_EQ(first.append_to(person, first.make("lang", "hu", true)), 0);
  ASSERT_EQ(second.append_to(person, second.make("lang", "de", true)), 0);
  ASSERT_EQ(second.append_to(person, second.make("sex", "f", true)), 0);
  ASSERT_EQ(doc.attach(first), 0);
  g_last_error = 0;
  EXPECT_EQ(doc.attach(second), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_NE(text_of(doc).find("uid=\"1\" lang=\"hu\" sex=\"f\">"), std::string::npos);
}

// Attached run by run: records after the last run attached stay as they
// were; kept indexes learn of new members and of a member's new key, and
// cursors stay where they stand.
TEST(XmlBuilder, AttachesRunByRunWithKeptIndexesAndCursorsCurrent) {
  xml kept, plain;
  for (xml* d : {&kept, &plain}) make_person(*d);
  ASSERT_EQ(kept.keep_index(0, "Family/persons/person", "id"), 0);
  for (xml* d : {&kept, &plain}) {
    xml::Builder b;
    const XmlNode* persons = d->find_node(0, "Family/persons");
    // A new member with its key; a key for a member that had none.
    const XmlNode* p7 = b.make("person", nullptr, false);
    ASSERT_NE(b.add_child(p7, "id", "7", true), nullptr);
    ASSERT_EQ(b.append_to(persons, p7), 0);
    ASSERT_EQ(d->append(0, "Family/persons/person"), 0);
    const XmlNode* keyless = d->find_node(0, "Family/persons/person[1]");
    ASSERT_NE(keyless, nullptr);
    ASSERT_EQ(b.append_to(keyless, b.make("id", "8", false)), 0);
    XmlCursorHandle c = xml::kNoCursor;
    ASSERT_EQ(d->open_cursor(&c, 0, "Family/persons/person[0]"), 0);
    ASSERT_EQ(d->attach(b, 1), 0);
    // The second run is not linked yet.
    EXPECT_EQ(d->find_int(0, "Family/persons/person", "id", 8), 1);
    ASSERT_EQ(d->attach(b, 1), 0);
    char text[16] = "";
    ASSERT_EQ(d->get_text(c, "person/name", text, sizeof text), 0);
    EXPECT_STREQ(text, "Anna");
    d->release_cursor(c);
  }
  for (int id : {4, 7, 8, 9}) {
    SCOPED_TRACE(id);
    int ia = -1, ib = -1;
    EXPECT_EQ(kept.find_int(0, "Family/persons/person", "id", id), plain.find_int(0, "Family/persons/person", "id", id));
    EXPECT_EQ(kept.get_index(0, "Family/persons/person", &ia), plain.get_index(0, "Family/persons/person", &ib));
    EXPECT_EQ(ia, ib);
  }
  EXPECT_EQ(text_of(kept), text_of(plain));
}

}  // namespace
