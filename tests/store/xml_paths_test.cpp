#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/store/xml_test_builder.h"

namespace {

using xmltest::add;
using xmltest::attr;
using xmltest::root_of;

// The text of the node a path names, or "<none>".
std::string text_at(xml& doc, XmlCursorHandle c, const char* path) {
  const XmlNode* n = doc.find_node(c, path);
  if (!n) return "<none>";
  return n->text() ? n->text() : "";
}

class XmlPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    xmltest::make_family(doc, {{"1", "Anna"}, {"2", "Bela"}, {"3", "Cili"}});
    // person 2 gets a second name, person 3 an empty one and a sex attribute
    XmlNode* persons = root_of(doc)->child;
    XmlNode* p2 = persons->child->next;
    add(doc, p2->child->next, "name", "Bandi");
    XmlNode* p3 = p2->next;
    add(doc, p3, "note", "");
    attr(doc, p3, "sex", "F");
  }
  std::string id_at(XmlCursorHandle c = 0) { return text_at(doc, c, "Family/persons/person/id"); }
  int index_of(const char* path, XmlCursorHandle c = 0) {
    int i = -1;
    return doc.get_index(c, path, &i) ? -1 : i;
  }
  xml doc{0};
};

TEST_F(XmlPaths, SelectNextLoopFollowsTheCursor) {
  std::string seen;
  for (int r = doc.select(0, "Family/persons/person"); r == 0; r = doc.next(0, "Family/persons/person")) {
    seen += id_at() + ":";
    for (int q = doc.select(0, "Family/persons/person/names/name"); q == 0;
         q = doc.next(0, "Family/persons/person/names/name")) {
      seen += text_at(doc, 0, "Family/persons/person/names/name") + ",";
    }
    seen += ";";
  }
  EXPECT_EQ(seen, "1:Anna,;2:Bela,Bandi,;3:Cili,;");
  // the failing next left the cursor on the last person
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(id_at(), "3");
  EXPECT_EQ(index_of("Family/persons/person"), 2);
}

TEST_F(XmlPaths, NextDropsDeeperLevels) {
  ASSERT_EQ(doc.select(0, "Family/persons/person[1]/names/name[1]"), 0);
  EXPECT_EQ(text_at(doc, 0, "Family/persons/person/names/name"), "Bandi");
  ASSERT_EQ(doc.next(0, "Family/persons/person"), 0);
  EXPECT_EQ(doc.cursor_state(0)->depth, 3);
  EXPECT_EQ(text_at(doc, 0, "Family/persons/person/names/name"), "Cili");
  // next on an element that is not one of the cursor's levels fails
  EXPECT_EQ(doc.next(0, "Family/persons/person/names/name"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlPaths, ResolutionRules) {
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"Family/persons/person/id", "1"},
      {"Anything", "<root>"},                     // no "/" names the root
      {"Other/persons/person/id", "<none>"},      // first component must be the root
      {"Family/persons/person/", "<person>"},     // trailing "/" ends at the node reached
      {"Family//persons", "<none>"},              // empty inner component
      {"Family/persons/person/missing", "<none>"},
      {"Family/persons/person[2]/sex", "F"},      // an attribute by name
      {"Family/persons/Person/id", "<none>"},     // names are case-sensitive
  };
  for (const auto& c : cases) {
    const XmlNode* n = doc.find_node(0, c.path);
    std::string got = !n ? "<none>" : n == root_of(doc) ? "<root>" : n->text() ? n->text() : "<" + std::string(n->local_name()) + ">";
    EXPECT_EQ(got, c.text) << c.path;
  }
}

TEST_F(XmlPaths, KeyPredicates) {
  ASSERT_EQ(doc.select(0, "Family/persons/person[id=2]"), 0);
  EXPECT_EQ(id_at(), "2");
  ASSERT_EQ(doc.select(0, "Family/persons/person[names/name=Cili]"), 0);
  EXPECT_EQ(id_at(), "3");
  // own-text predicate on the element itself
  ASSERT_EQ(doc.select(0, "Family/persons/person[id=2]/names/name[=Bandi]"), 0);
  EXPECT_EQ(index_of("Family/persons/person/names/name"), 1);
  // a value may hold "=" and "/"
  add(doc, root_of(doc)->child->child, "url", "a=b/c");
  ASSERT_EQ(doc.select(0, "Family/persons/person[url=a=b/c]"), 0);
  EXPECT_EQ(id_at(), "1");
  // a failing key leaves 10102; the cursor keeps the moves made so far
  ASSERT_EQ(doc.select(0, "Family/persons/person[id=2]"), 0);
  g_last_error = 0;
  EXPECT_EQ(doc.select(0, "Family/persons/person[id=9]"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(id_at(), "3");  // the search walked to the last person
}

TEST_F(XmlPaths, KeyPredicateEmptyValue) {
  // an empty text matches an empty value; a missing key node never does
  ASSERT_EQ(doc.select(0, "Family/persons/person[note=]"), 0);
  EXPECT_EQ(id_at(), "3");
  EXPECT_FALSE(doc.exists(0, "Family/persons/person[tag=]"));
  // an element without the text flag has no text, so it never matches
  XmlNode* p1 = root_of(doc)->child->child;
  add(doc, p1, "tag");
  EXPECT_FALSE(doc.exists(0, "Family/persons/person[tag=]"));
}

TEST_F(XmlPaths, PredicateOnCurrentMatchDoesNotSearchAgain) {
  ASSERT_EQ(doc.select(0, xml::format_path("Family/persons/person[id=%d]", 2).c_str()), 0);
  // Make the first person look like a match too: a search from the start would
  // now stop there, so staying on person 2 proves that nothing was searched.
  root_of(doc)->child->child->child->set_text_piece(doc.pool().strdup("2"));
  const std::string path = xml::format_path("Family/persons/person[id=%d]/names/name[0]", 2);
  EXPECT_EQ(text_at(doc, 0, path.c_str()), "Bela");
  EXPECT_EQ(index_of("Family/persons/person"), 1);
}

TEST_F(XmlPaths, PositionPredicatesMoveFromTheCursorsLevel) {
  struct Step {
    const char* path;
    const char* id;
  } steps[] = {
      {"Family/persons/person[0]/id", "1"},
      {"Family/persons/person[1]/id", "2"},   // one next from index 0
      {"Family/persons/person[2]/id", "3"},
      {"Family/persons/person[0]/id", "1"},   // backwards restarts with select
      {"Family/persons/person[-4]/id", "1"},  // below 0 acts as 0
      {"Family/persons/person[x]/id", "1"},   // not a number: 0
  };
  for (const auto& s : steps) EXPECT_EQ(text_at(doc, 0, s.path), s.id) << s.path;
  g_last_error = 0;
  EXPECT_EQ(doc.select(0, "Family/persons/person[3]"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(id_at(), "3");  // moves made before the failure stay
}

TEST_F(XmlPaths, SeveralPredicatesInOnePath) {
  EXPECT_EQ(text_at(doc, 0, "Family/persons/person[id=2]/names/name[1]"), "Bandi");
  EXPECT_EQ(text_at(doc, 0, "Family/persons/person[2]/names/name[0]"), "Cili");
  char buffer[xml::kMaxPath + 1];
  const char* plain = doc.strip_predicates(0, "Family/persons/person[id=2]/names/name[1]", buffer);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain, "Family/persons/person/names/name");
  EXPECT_EQ(id_at(), "2");
  const char* same = "Family/persons";
  EXPECT_EQ(doc.strip_predicates(0, same, buffer), same);
  EXPECT_EQ(doc.strip_predicates(0, "", buffer), nullptr);
  EXPECT_EQ(doc.strip_predicates(0, "Family/persons/person[id=7]", buffer), nullptr);
}

TEST_F(XmlPaths, MissingBracketIsBadParameter) {
  g_last_error = 0;
  EXPECT_EQ(doc.select(0, "Family/persons/person[id=2"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_FALSE(doc.exists(0, "Family/persons/person[1"));
}

TEST_F(XmlPaths, CountExistsIsEmpty) {
  XmlNode* root = root_of(doc);
  add(doc, root, "cities");                     // empty element
  XmlNode* notes = add(doc, root, "notes");
  XmlNode* note = add(doc, notes, "note");
  attr(doc, note, "lang", "hu");                // content only in an attribute
  XmlNode* blank = add(doc, root, "blank");
  add(doc, add(doc, blank, "a"), "b", "");      // texts that are all empty

  struct CountCase {
    const char* path;
    int result;
    int count;
  } counts[] = {
      {"Family/persons/person", 0, 3},
      {"Family/cities/city", 0, 0},
      {"Family/towns/town", 1, 0},              // missing parent
      {"Family", 1, 0},                         // no "/"
      {"Family/persons/person[1]/names/name", 0, 2},
      {"Family/persons/person[2]/sex", 0, 1},   // attributes count
  };
  for (const auto& c : counts) {
    int n = -1;
    EXPECT_EQ(doc.count(0, c.path, &n), c.result) << c.path;
    EXPECT_EQ(n, c.count) << c.path;
  }

  struct EmptyCase {
    const char* path;
    bool exists;
    bool empty;
  } empties[] = {
      {"Family/cities", true, true},
      {"Family/notes", true, false},            // attribute value counts
      {"Family/blank", true, true},
      {"Family/towns", false, true},            // missing: empty
      {"Family/persons/person[id=9]", false, false},  // failing predicate: not empty
      {"Family/persons/person[id=1]", true, false},
      {"", false, false},
  };
  for (const auto& c : empties) {
    EXPECT_EQ(doc.exists(0, c.path), c.exists) << c.path;
    EXPECT_EQ(doc.is_empty(0, c.path), c.empty) << c.path;
  }
  EXPECT_FALSE(doc.is_empty(128, "Family"));
}

TEST_F(XmlPaths, GetIndexComesFromTheLevels) {
  ASSERT_EQ(doc.select(0, "Family/persons/person[2]"), 0);
  EXPECT_EQ(index_of("Family/persons/person"), 2);
  EXPECT_EQ(index_of("Family/persons"), 0);
  EXPECT_EQ(index_of("Family/persons/person/id"), -1);  // not one of the levels
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlPaths, SelectNodeAndSelectNth) {
  const XmlNode* third = doc.find_node(0, "Family/persons/person[2]");
  ASSERT_EQ(doc.select(0, "Family/persons/person"), 0);
  ASSERT_EQ(doc.select_node(0, "Family/persons/person", third), 0);
  EXPECT_EQ(id_at(), "3");
  const XmlNode* name = doc.find_node(0, "Family/persons/person/names/name");
  g_last_error = 0;
  EXPECT_EQ(doc.select_node(0, "Family/persons/person", name), 1);
  EXPECT_EQ(g_last_error, err::no_data);

  ASSERT_EQ(doc.select_nth(0, "Family/persons/person", 1), 0);
  EXPECT_EQ(id_at(), "2");
  EXPECT_EQ(doc.select_nth(0, "Family/persons/person", 5), 1);
  EXPECT_EQ(id_at(), "3");  // stopped at the first failing step
}

TEST_F(XmlPaths, LongPathsAreLimited) {
  // 17 components are more than a cursor can hold
  std::string deep = "Family";
  for (int i = 0; i < 16; ++i) deep += "/x";
  g_last_error = 0;
  EXPECT_EQ(doc.select(0, deep.c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_FALSE(doc.exists(0, deep.c_str()));
  // 16 components resolve; a deep chain built to match them is found
  XmlNode* n = root_of(doc);
  std::string path = "Family";
  for (int i = 0; i < 15; ++i) {
    n = add(doc, n, "x");
    path += "/x";
  }
  EXPECT_EQ(doc.select(0, path.c_str()), 0);
  EXPECT_EQ(doc.cursor_state(0)->depth, 16);
  // slashes inside a predicate do not count as components
  EXPECT_TRUE(doc.exists(0, "Family/persons/person[names/name=Cili]/names/name"));
  // a path longer than 384 bytes is cut before its predicates are read
  std::string long_value(400, 'v');
  EXPECT_EQ(doc.select(0, ("Family/persons/person[id=" + long_value + "]").c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST(XmlFormatPath, FormatsAndCuts) {
  EXPECT_EQ(xml::format_path("Family/persons/person[id=%d]", 42), "Family/persons/person[id=42]");
  EXPECT_EQ(xml::format_path("Family/cities/city[names/name=%s]", "P\xC3\xA9" "cs"),
            "Family/cities/city[names/name=P\xC3\xA9" "cs]");
  EXPECT_EQ(xml::format_path("%s", std::string(1000, 'a').c_str()).size(), xml::kMaxPath);
}

TEST(XmlNavigation, LoopOverManyRecordsVisitsEachOnce) {
  xml doc(0x20000);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  XmlNode* persons = add(doc, root_of(doc), "persons");
  XmlNode** link = &persons->child;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {  // appended directly: the builder's tail walk is quadratic
    auto* p = new (doc.pool().alloc(nullptr, sizeof(XmlNode))) XmlNode;
    p->name_number = doc.pool().intern_number("person", 6);
    add(doc, p, "id", std::to_string(i).c_str());
    *link = p;
    link = &p->next;
  }
  long long sum = 0;
  int visited = 0;
  for (int r = doc.select(0, "Family/persons/person"); r == 0; r = doc.next(0, "Family/persons/person")) {
    sum += std::stoll(text_at(doc, 0, "Family/persons/person/id"));
    ++visited;
  }
  EXPECT_EQ(visited, n);
  EXPECT_EQ(sum, static_cast<long long>(n) * (n - 1) / 2);
}

}  // namespace
