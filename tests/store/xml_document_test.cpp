/*
 * Checks the life of an xml document and of the cursors that point into it. Cursor 0 belongs to
 * the document: create opens it, clear closes it, and release_cursor leaves it open. Further
 * handles come from open_cursor, which roots a cursor at the element its path leads to, or
 * clone_cursor, which copies another cursor's position. Calls return 0 on success and 1 on
 * failure, with the reason left in the global g_last_error, so several tests zero it before the
 * call they check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "store/last_error.h"
#include "tests/store/xml_test_builder.h"

namespace {

using xmltest::add;
using xmltest::root_of;

// The framework builds a new fixture object for each test, so cursors opened and edits made in one
// test cannot reach the next.
class XmlDocument : public ::testing::Test {
 protected:
  void SetUp() override { xmltest::make_family(doc, {{"1", "Anna"}, {"2", "Bela"}}); }
  xml doc{0};
};

TEST_F(XmlDocument, CreateRootsDocumentCursor) {
  // A bare document is needed here: the fixture's is already filled, so it could not show cursor 0
  // closed before create.
  xml d(0);
  EXPECT_FALSE(d.is_cursor_open(0));
  // 77 is a marker that create has to overwrite with 0, the handle of the document cursor.
  XmlCursorHandle c = 77;
  ASSERT_EQ(d.create(&c, "Family"), 0);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(d.is_cursor_open(0));
  EXPECT_EQ(d.cursor_state(0)->depth, 0);
  char name[16];
  ASSERT_EQ(d.get_root_name(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "Family");
  // create empties what was there before
  add(d, root_of(d), "persons");
  ASSERT_EQ(d.create(nullptr, "Other"), 0);
  // The path uses the new root name, so a persons child that survived the second create would be
  // found here.
  EXPECT_FALSE(d.exists(0, "Other/persons"));
  g_last_error = 0;
  EXPECT_EQ(d.create(nullptr, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST_F(XmlDocument, CreateWithNamespacePrefix) {
  xml d(0);
  ASSERT_EQ(d.create(nullptr, "rcstrings", "q", "urn:x"), 0);
  const XmlNode* root = root_of(d);
  ASSERT_NE(root->child, nullptr);
  // The namespace declaration is kept as the root's first child, an attribute node with the prefix
  // as its local name; the writer puts xmlns: in front of it.
  EXPECT_TRUE(root->child->is_attribute());
  EXPECT_STREQ(root->child->local_name(), "q");
  EXPECT_STREQ(root->child->text_or_null(), "urn:x");
  std::string text;
  ASSERT_EQ(d.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
  EXPECT_EQ(text, "<q:rcstrings xmlns:q=\"urn:x\"></>");
  ASSERT_EQ(d.create(nullptr, "rcstrings", "q"), 0);
  const std::string uri = root_of(d)->child->text_or_null();
  EXPECT_NE(uri.find("/schema/rcstrings"), std::string::npos);
  // Without a URI, create makes one that ends in the root's name: "/schema/" has 8 characters and
  // "rcstrings" 9, hence the 17.
  EXPECT_EQ(uri.substr(uri.size() - 17), "/schema/rcstrings");
}

TEST_F(XmlDocument, RootNameIsCutToBuffer) {
  char buf[4];
  ASSERT_EQ(doc.get_root_name(0, buf, sizeof buf), 0);
  // Four bytes hold three characters and the terminator, so "Family" becomes "Fam" and the call
  // still succeeds.
  EXPECT_STREQ(buf, "Fam");
  EXPECT_EQ(doc.get_root_name(0, buf, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.get_root_name(5, buf, sizeof buf), 1);  // a free cursor
  // Handle 5 lies inside the table but is not open, which gives bad_data; a handle beyond the
  // table, such as 128, gives bad_parameter.
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlDocument, CursorTableHolds128) {
  std::vector<XmlCursorHandle> opened;
  // Cursor 0 takes one of the 128 places, which leaves 127. Even turns open and odd turns clone,
  // so both ways of taking a place count against the same limit.
  for (int i = 0; i < 127; ++i) {
    XmlCursorHandle c;
    ASSERT_EQ(i % 2 ? doc.clone_cursor(&c, 0) : doc.open_cursor(&c, 0, "Family/persons"), 0) << i;
    ASSERT_NE(c, 0);
    opened.push_back(c);
  }
  // opened[0] came from open_cursor and is rooted at persons, so its paths start there. select
  // puts it on person 0 and next on person 1, a position the refused calls below must not disturb.
  ASSERT_EQ(doc.select(opened[0], "persons/person"), 0);
  ASSERT_EQ(doc.next(opened[0], "persons/person"), 0);
  XmlCursorHandle c = 5;
  g_last_error = 0;
  EXPECT_EQ(doc.open_cursor(&c, 0, "Family/persons"), 1);
  EXPECT_EQ(c, xml::kNoCursor);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(doc.clone_cursor(&c, opened[0]), 1);
  EXPECT_EQ(c, xml::kNoCursor);
  EXPECT_EQ(g_last_error, err::bad_data);
  // the others are untouched
  EXPECT_EQ(doc.cursor_state(opened[0])->levels[1].index, 1u);
  // after one release the next open takes exactly that handle
  doc.release_cursor(opened[10]);
  ASSERT_EQ(doc.clone_cursor(&c, 0), 0);
  // The table was full, so the place just released is the only one that can be handed out.
  EXPECT_EQ(c, opened[10]);
}

TEST_F(XmlDocument, ReleasingDocumentCursorOrBadHandleDoesNothing) {
  EXPECT_EQ(doc.release_cursor(0), 0);
  EXPECT_TRUE(doc.is_cursor_open(0));
  // Handles run from 0 to 127, so 128 is the first one outside the table; releasing it still
  // returns 0.
  EXPECT_EQ(doc.release_cursor(128), 0);
  EXPECT_EQ(doc.release_cursor(0xFFFF), 0);
  EXPECT_FALSE(doc.is_cursor_open(128));
  EXPECT_FALSE(doc.is_cursor_open(0xFFFF));
}

TEST_F(XmlDocument, CloneMovesIndependently) {
  ASSERT_EQ(doc.select(0, "Family/persons/person/names/name"), 0);
  XmlCursorHandle c;
  ASSERT_EQ(doc.clone_cursor(&c, 0), 0);
  char buf[8];
  // Depth counts the names of the selected path, root included: five here, against 0 for a cursor
  // that has not moved yet.
  EXPECT_EQ(doc.cursor_state(c)->depth, 5);
  ASSERT_EQ(doc.next(c, "Family/persons/person"), 0);
  EXPECT_EQ(doc.exists(c, "Family/persons/person/names/name"), true);
  // cursor 0 still stands on the first person
  int index = -1;
  ASSERT_EQ(doc.get_index(0, "Family/persons/person", &index), 0);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(doc.get_index(c, "Family/persons/person", &index), 0);
  EXPECT_EQ(index, 1);
  doc.release_cursor(c);
  EXPECT_FALSE(doc.is_cursor_open(c));
  EXPECT_EQ(doc.clone_cursor(&c, c), 1);  // a free cursor cannot be cloned
  (void)buf;
}

TEST_F(XmlDocument, OpenedCursorTakesPathsFromItsRoot) {
  XmlCursorHandle c;
  ASSERT_EQ(doc.open_cursor(&c, 0, "Family/persons"), 0);
  char name[16];
  EXPECT_EQ(doc.get_root_name(c, name, sizeof name), 0);
  // The element the cursor was opened on acts as its root, so its paths begin with "persons" and
  // leave out "Family".
  EXPECT_STREQ(name, "persons");
  EXPECT_EQ(doc.cursor_state(c)->depth, 0);
  int n = 0;
  ASSERT_EQ(doc.count(c, "persons/person", &n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(doc.select(c, "persons/person[id=2]"), 0);
  EXPECT_TRUE(doc.exists(c, "persons/person/names/name"));
  // predicates of the open path move the source cursor
  XmlCursorHandle p;
  ASSERT_EQ(doc.open_cursor(&p, 0, "Family/persons/person[id=2]/names"), 0);
  int index = -1;
  ASSERT_EQ(doc.get_index(0, "Family/persons/person", &index), 0);
  // Resolving [id=2] put cursor 0 itself on the second person, index 1; a caller that needs its
  // old position must open from a clone.
  EXPECT_EQ(index, 1);
  // nothing at the path: no cursor taken
  g_last_error = 0;
  XmlCursorHandle q = 3;
  EXPECT_EQ(doc.open_cursor(&q, 0, "Family/towns"), 1);
  EXPECT_EQ(q, xml::kNoCursor);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlDocument, ClearEmptiesEverything) {
  XmlCursorHandle c;
  ASSERT_EQ(doc.open_cursor(&c, 0, "Family/persons"), 0);
  ASSERT_EQ(doc.clear(), 0);
  EXPECT_FALSE(doc.is_cursor_open(0));
  EXPECT_FALSE(doc.is_cursor_open(c));
  int n = 9;
  struct Op {
    const char* what;
    int result;
  } ops[] = {
      {"select", doc.select(0, "Family/persons/person")},
      {"next", doc.next(0, "Family/persons/person")},
      {"count", doc.count(0, "Family/persons/person", &n)},
      {"get_index", doc.get_index(0, "Family/persons", &n)},
  };
  for (const auto& op : ops) EXPECT_EQ(op.result, 1) << op.what;
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_FALSE(doc.exists(0, "Family"));
  // Clearing also takes the text pool back to a single block.
  EXPECT_EQ(doc.pool().block_count(), 1u);
}

TEST_F(XmlDocument, BadHandlesAndArgumentsAreRefused) {
  XmlCursorHandle c;
  int n;
  struct Op {
    const char* what;
    int result;
  } ops[] = {
      {"select 128", doc.select(128, "Family/persons")},
      {"select null", doc.select(0, nullptr)},
      {"select empty", doc.select(0, "")},
      {"next", doc.next(200, "Family/persons")},
      {"count", doc.count(0, "Family/persons", nullptr)},
      {"open", doc.open_cursor(&c, 128, "Family")},
      {"open null out", doc.open_cursor(nullptr, 0, "Family")},
      {"clone", doc.clone_cursor(&c, 128)},
      {"index", doc.get_index(0xFFFF, "Family", &n)},
  };
  for (const auto& op : ops) {
    EXPECT_EQ(op.result, 1) << op.what;
  }
  // The table above checks results only; one call is repeated on its own to tie the error code to
  // a handle out of range.
  g_last_error = 0;
  EXPECT_EQ(doc.select(128, "Family/persons"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

}  // namespace
