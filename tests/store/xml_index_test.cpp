/*
 * Checks look-ups of repeated elements by key, with and without an index built beforehand.
 * build_index records the elements that exist at that moment for one cursor, path and key. A find
 * whose last argument is true answers from that index alone, while one without it walks the
 * elements. Either way a hit moves the cursor onto the element, which the tests confirm by reading
 * its name or position through the same cursor.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/store/xml_test_builder.h"

namespace {

class XmlIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_EQ(doc.create(nullptr, "Family"), 0);
    // The ids are out of order on purpose: positions 0 to 4 hold 5, 3, 9, 1, 7, so a position
    // cannot be mistaken for a rank by id.
    for (int id : {5, 3, 9, 1, 7}) add_person(id, ("p" + std::to_string(id)).c_str());
  }
  void add_person(int id, const char* name) {
    // append leaves cursor 0 on the new person, and the two calls after it rely on that, as their
    // paths name no id.
    EXPECT_EQ(doc.append(0, "Family/persons/person"), 0);
    EXPECT_EQ(doc.set_attr_int(0, "Family/persons/person/id", id), 0);
    EXPECT_EQ(doc.set_text(0, "Family/persons/person/names/name", name), 0);
  }
  std::string name_at(XmlCursorHandle c = 0) {
    char buffer[32];
    return doc.get_text(c, "Family/persons/person/names/name", buffer, sizeof buffer) ? "<none>" : buffer;
  }
  int index_at(XmlCursorHandle c = 0) {
    int i = -1;
    EXPECT_EQ(doc.get_index(c, "Family/persons/person", &i), 0);
    return i;
  }
  xml doc{0};
};

TEST_F(XmlIndex, FindsThroughTheIndex) {
  ASSERT_EQ(doc.build_index(0, "Family/persons/person", "id"), 0);
  for (int id : {1, 3, 5, 7, 9}) {
    ASSERT_EQ(doc.find_int(0, "Family/persons/person", "id", id, true), 0) << id;
    EXPECT_EQ(name_at(), "p" + std::to_string(id));
  }
  // The _doc form takes no cursor and moves cursor 0, which index_at reads by default; id 9 is
  // third in the list, hence 2.
  ASSERT_EQ(doc.find_int_doc("Family/persons/person", "id", 9, true), 0);
  EXPECT_EQ(index_at(), 2);  // the snapshot carries the level index
  g_last_error = 0;
  EXPECT_EQ(doc.find_int(0, "Family/persons/person", "id", 4, true), 1);
  EXPECT_EQ(g_last_error, err::no_data);
}

TEST_F(XmlIndex, AppendedRecordsAreFoundOnlyByScan) {
  ASSERT_EQ(doc.build_index(0, "Family/persons/person", "id"), 0);
  add_person(11, "p11");
  add_person(2, "p2");
  // Id 2 is in the document but was added after the build, so the index misses it until it is
  // built again; the same call without true finds it.
  EXPECT_EQ(doc.find_int(0, "Family/persons/person", "id", 2, true), 1);
  EXPECT_EQ(g_last_error, err::no_data);
  ASSERT_EQ(doc.find_int(0, "Family/persons/person", "id", 2), 0);
  EXPECT_EQ(name_at(), "p2");
  // a failed scan leaves the cursor on the last element examined
  EXPECT_EQ(doc.find_int(0, "Family/persons/person", "id", 42), 1);
  // Five persons from SetUp and two appended make positions 0 to 6, and the scan for 42 stopped on
  // the last.
  EXPECT_EQ(index_at(), 6);
}

TEST_F(XmlIndex, RemovedRecordsAreNeverHandedBack) {
  ASSERT_EQ(doc.build_index(0, "Family/persons/person", "id"), 0);
  XmlCursorHandle c;
  EXPECT_EQ(doc.clone_cursor(&c, 0), 0);
  // The removals go through another cursor, yet the index built for cursor 0 must drop those
  // elements too, or a find would return a node that is gone.
  ASSERT_EQ(doc.remove(c, "Family/persons/person[id=3]"), 0);
  ASSERT_EQ(doc.remove(c, "Family/persons/person[id=9]"), 0);
  EXPECT_EQ(doc.find_int(0, "Family/persons/person", "id", 3, true), 1);
  for (int id : {1, 5, 7}) {
    ASSERT_EQ(doc.find_int(0, "Family/persons/person", "id", id, true), 0) << id;
    EXPECT_EQ(name_at(), "p" + std::to_string(id));
  }
  ASSERT_EQ(doc.find_int(0, "Family/persons/person", "id", 7, true), 0);
  // Without 3 and 9 the list is 5, 1, 7, so id 7 has moved from position 4 to 2.
  EXPECT_EQ(index_at(), 2);  // indexes are those after the removals
  EXPECT_EQ(doc.clear_element(0, "Family/persons"), 0);
  EXPECT_EQ(doc.find_int(0, "Family/persons/person", "id", 5, true), 1);
}

TEST_F(XmlIndex, TwoKeysAndOwnText) {
  ASSERT_EQ(doc.build_index2(0, "Family/persons/person", "names/name", "id"), 0);
  ASSERT_EQ(doc.find2(0, "Family/persons/person", "names/name", "p7", "id", "7", true), 0);
  EXPECT_EQ(name_at(), "p7");
  // Both keys must match on the same element: p7 and id 5 each exist, but on different persons.
  EXPECT_EQ(doc.find2(0, "Family/persons/person", "names/name", "p7", "id", "5", true), 1);
  ASSERT_EQ(doc.find2_int_doc("Family/persons/person", "names/name", "p1", "id", 1), 0);
  // a null key: the element's own text
  EXPECT_EQ(doc.set_text(0, "Family/tags/tag", "alpha"), 0);
  EXPECT_EQ(doc.append(0, "Family/tags/tag"), 0);
  EXPECT_EQ(doc.set_text(0, "Family/tags/tag", "beta"), 0);
  XmlCursorHandle t;
  EXPECT_EQ(doc.open_cursor(&t, 0, "Family/tags"), 0);
  ASSERT_EQ(doc.build_index(t, "tags/tag", nullptr), 0);
  // Cursor t is rooted at tags, so the path starts there; the _doc call below has no cursor and
  // needs the full path from Family.
  ASSERT_EQ(doc.find(t, "tags/tag", nullptr, "beta", true), 0);
  int i = -1;
  EXPECT_EQ(doc.get_index(t, "tags/tag", &i), 0);
  EXPECT_EQ(i, 1);
  ASSERT_EQ(doc.find_w_doc("Family/tags/tag", nullptr, u"alpha"), 0);
}

TEST_F(XmlIndex, LimitsAndArguments) {
  XmlCursorHandle c[5];
  for (auto& h : c) ASSERT_EQ(doc.clone_cursor(&h, 0), 0);
  // Each cursor has at most one index and the document holds four at once, so the fifth cursor is
  // refused while the first four keep working.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(doc.build_index(c[i], "Family/persons/person", "id"), 0);
  g_last_error = 0;
  EXPECT_EQ(doc.build_index(c[4], "Family/persons/person", "id"), 1);  // a fifth
  EXPECT_EQ(g_last_error, err::bad_parameter);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.find_int(c[i], "Family/persons/person", "id", 3, true), 0);
  // rebuilding for the same cursor reuses its slot; releasing frees it
  EXPECT_EQ(doc.build_index(c[0], "Family/persons/person", "id"), 0);
  doc.release_cursor(c[1]);
  // c[4] succeeds now only because releasing c[1] gave its slot back.
  EXPECT_EQ(doc.build_index(c[4], "Family/persons/person", "id"), 0);
  // An empty value is refused as a bad argument instead of being searched for, so it cannot be
  // used to find elements whose key is blank.
  EXPECT_EQ(doc.find(0, "Family/persons/person", "id", "", false), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.find(0, "Family/persons/person", "id", nullptr, false), 1);
  EXPECT_EQ(doc.build_index(0, nullptr, "id"), 1);
  // an index over nothing finds nothing and does not fail
  ASSERT_EQ(doc.build_index(c[0], "Family/towns/town", "id"), 0);
  EXPECT_EQ(doc.find(c[0], "Family/towns/town", "id", "1", true), 1);
}

TEST_F(XmlIndex, OtherKeyPathIsNotSearchedInTheIndex) {
  ASSERT_EQ(doc.build_index(0, "Family/persons/person", "id"), 0);
  // The index holds ids only. Asked for a name with true, find fails instead of falling back to a
  // scan, so callers must repeat the call without true.
  ASSERT_EQ(doc.find(0, "Family/persons/person", "names/name", "p9", true), 1);
  ASSERT_EQ(doc.find(0, "Family/persons/person", "names/name", "p9"), 0);
  EXPECT_EQ(name_at(), "p9");
}

}  // namespace
