// What the charts, exchange and publishing code may rely on where their view
// of the document store differed from the store's own definition. Each test
// pins one decided point.
#include <gtest/gtest.h>

#include "store/last_error.h"
#include "store/xml.h"

namespace {

class StoreContract : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_EQ(doc.create(nullptr, "Family"), 0);
    EXPECT_EQ(doc.set_text(0, "Family/persons/person/id", "1"), 0);
    EXPECT_EQ(doc.append(0, "Family/persons/person"), 0);
    EXPECT_EQ(doc.set_text(0, "Family/persons/person/id", "2"), 0);
    EXPECT_EQ(doc.append(0, "Family/settings/dx"), 0);  // an element without text
  }
  xml doc{0};
};

// An element without text reads as "" with success, not as a failure.
TEST_F(StoreContract, GetTextOfElementWithoutText) {
  char buffer[8] = "junk";
  EXPECT_EQ(doc.get_text(0, "Family/settings/dx", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  int v = 9;
  EXPECT_EQ(doc.get_int(0, "Family/settings/dx", &v), 0);
  EXPECT_EQ(v, 0);
  // a missing element fails, with an empty output
  EXPECT_EQ(doc.get_int(0, "Family/settings/dy", &v), 1);
  EXPECT_EQ(v, 0);
}

// A key predicate that matches nothing makes is_empty false, not true.
TEST_F(StoreContract, IsEmptyWithFailingPredicate) {
  EXPECT_FALSE(doc.is_empty(0, "Family/persons/person[id=3]"));
  EXPECT_TRUE(doc.is_empty(0, "Family/persons/person[id=2]/names"));
}

// get_text_ptr gives null for a missing path.
TEST_F(StoreContract, GetTextPtrNullWhenMissing) {
  const char* p = "x";
  EXPECT_EQ(doc.get_text_ptr(0, "Family/none", &p), 1);
  EXPECT_EQ(p, nullptr);
}

// Compare-and-write takes (cursor, path, comparison document, its cursor,
// value); a value equal to the comparison's is written back when the working
// node differs, and no empty node is created for it.
TEST_F(StoreContract, CompareAndWriteArguments) {
  xml base(0);
  EXPECT_EQ(base.create(nullptr, "Family"), 0);
  EXPECT_EQ(base.set_text(0, "Family/persons/person/id", "1"), 0);
  ASSERT_EQ(doc.set_text_mark_diff(0, "Family/persons/person[0]/id", base, 0, "1"), 0);
  EXPECT_FALSE(doc.is_marked_different(0, "Family/persons/person[0]/id"));
  ASSERT_EQ(doc.set_text_mark_diff(0, "Family/persons/person[0]/born", base, 0, ""), 0);
  EXPECT_FALSE(doc.exists(0, "Family/persons/person[0]/born"));
}

// Removing an element releases a cursor opened at it; other cursors stay usable.
TEST_F(StoreContract, RemoveReleasesCursorRootedAtRemoved) {
  XmlCursorHandle at, beside;
  ASSERT_EQ(doc.open_cursor(&at, 0, "Family/persons/person[id=1]"), 0);
  ASSERT_EQ(doc.open_cursor(&beside, 0, "Family/persons/person[id=2]"), 0);
  ASSERT_EQ(doc.remove(0, "Family/persons/person[id=1]"), 0);
  EXPECT_FALSE(doc.is_cursor_open(at));
  EXPECT_TRUE(doc.is_cursor_open(beside));
  EXPECT_TRUE(doc.exists(beside, "person/id"));
  // A leaf, removed without walking a subtree.
  XmlCursorHandle leaf;
  ASSERT_EQ(doc.set_text(beside, "person/note", "n"), 0);
  ASSERT_EQ(doc.open_cursor(&leaf, beside, "person/note"), 0);
  ASSERT_EQ(doc.remove(beside, "person/note"), 0);
  EXPECT_FALSE(doc.is_cursor_open(leaf));
  EXPECT_TRUE(doc.is_cursor_open(beside));
  EXPECT_FALSE(doc.exists(beside, "person/note"));
}

// select with a predicate on its last component stands on the chosen element.
TEST_F(StoreContract, SelectWithPredicateStandsOnMatch) {
  ASSERT_EQ(doc.select(0, "Family/persons/person[id=2]"), 0);
  char buffer[4];
  EXPECT_EQ(doc.get_text(0, "Family/persons/person/id", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "2");
}

// count of a missing parent fails with the count 0.
TEST_F(StoreContract, CountOfMissingParent) {
  int n = 5;
  EXPECT_EQ(doc.count(0, "Family/queries/query", &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(g_last_error, err::bad_data);
}

}  // namespace
