#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/store/xml_test_builder.h"

namespace {

using xmltest::add;
using xmltest::root_of;

// Children of the element at path, as "name" or "name=text", joined by spaces.
std::string children(xml& doc, const char* path, XmlCursorHandle c = 0) {
  const XmlNode* n = doc.find_node(c, path);
  if (!n) return "<none>";
  std::string out;
  for (const XmlNode* ch = n->child; ch; ch = ch->next) {
    if (!out.empty()) out += ' ';
    out += ch->local_name();
    if (ch->text()) out += "=" + std::string(ch->text());
  }
  return out;
}

int index_of(xml& doc, const char* path, XmlCursorHandle c = 0) {
  int i = -1;
  return doc.get_index(c, path, &i) ? -1 : i;
}

class XmlStructure : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(doc.create(nullptr, "Family"), 0); }
  // Family/list with children named by the letters, texts "1", "2", ...
  void make_list(const char* names) {
    XmlNode* list = add(doc, root_of(doc), "list");
    int i = 0;
    for (const char* p = names; *p; ++p) {
      if (*p != ' ') add(doc, list, std::string(1, *p).c_str(), std::to_string(++i).c_str());
    }
  }
  xml doc{0};
};

TEST_F(XmlStructure, AppendPlacesAfterLastNamesake) {
  EXPECT_EQ(doc.set_text(0, "Family/persons", ""), 0);  // an element with text ...
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(doc.append(0, "Family/persons/person"), 0);
    EXPECT_EQ(index_of(doc, "Family/persons/person"), i);
    EXPECT_EQ(doc.set_int(0, "Family/persons/person/id", i + 1), 0);
  }
  // ... loses its text flag once it has children
  EXPECT_FALSE(doc.find_node(0, "Family/persons")->has_text());
  EXPECT_EQ(children(doc, "Family/persons"), "person person person");
  char buffer[4];
  EXPECT_EQ(doc.get_text(0, "Family/persons/person/id", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "3");

  make_list("x b y b z");
  ASSERT_EQ(doc.select(0, "Family/list/b"), 0);
  ASSERT_EQ(doc.append(0, "Family/list/b"), 0);
  EXPECT_EQ(children(doc, "Family/list"), "x=1 b=2 y=3 b=4 b z=5");
  EXPECT_EQ(index_of(doc, "Family/list/b"), 2);
  // a new name goes to the end with index 0, parents created
  ASSERT_EQ(doc.append(0, "Family/new/deep/leaf"), 0);
  EXPECT_EQ(index_of(doc, "Family/new/deep/leaf"), 0);
  EXPECT_EQ(doc.append(0, "Family"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlStructure, AppendCopiesTextFlagOfNamesake) {
  EXPECT_EQ(doc.set_text(0, "Family/names/name", "A"), 0);
  ASSERT_EQ(doc.append(0, "Family/names/name"), 0);
  const XmlNode* added = doc.find_node(0, "Family/names/name");
  EXPECT_TRUE(added->has_text());
  EXPECT_EQ(added->text(), nullptr);
  EXPECT_EQ(doc.set_text(0, "Family/names/name", "B"), 0);
  EXPECT_EQ(children(doc, "Family/names"), "name=A name=B");
}

TEST_F(XmlStructure, InsertBeforeElement) {
  make_list("a b c");
  ASSERT_EQ(doc.select(0, "Family/list/b"), 0);
  XmlCursorHandle other;
  ASSERT_EQ(doc.clone_cursor(&other, 0), 0);
  ASSERT_EQ(doc.insert(0, "Family/list/b"), 0);
  EXPECT_EQ(doc.set_text(0, "Family/list/b", "new"), 0);
  EXPECT_EQ(children(doc, "Family/list"), "a=1 b=new b=2 c=3");
  EXPECT_EQ(index_of(doc, "Family/list/b"), 0);
  // the other cursor still stands on the old b, now the second of its name
  EXPECT_EQ(index_of(doc, "Family/list/b", other), 1);
  ASSERT_EQ(doc.insert(0, "Family/list/d"), 0);  // no namesake: at the end
  EXPECT_EQ(children(doc, "Family/list"), "a=1 b=new b=2 c=3 d");
  EXPECT_EQ(doc.insert(0, "Family/none/x"), 1);  // the parent is not created
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlStructure, RemoveMovesCursorsToNextNamesake) {
  make_list("b b b");
  XmlCursorHandle on_second, on_third, opened, inside;
  EXPECT_EQ(doc.select(0, "Family/list/b[1]"), 0);
  EXPECT_EQ(doc.clone_cursor(&on_second, 0), 0);
  EXPECT_EQ(doc.select(0, "Family/list/b[2]"), 0);
  EXPECT_EQ(doc.clone_cursor(&on_third, 0), 0);
  EXPECT_EQ(doc.open_cursor(&opened, 0, "Family/list/b[1]"), 0);
  EXPECT_EQ(doc.set_text(0, "Family/list/b[1]", "2"), 0);
  ASSERT_EQ(doc.remove(on_second, "Family/list/b"), 0);
  EXPECT_EQ(children(doc, "Family/list"), "b=1 b=3");
  // the cursor on the removed element takes its successor and keeps the index
  EXPECT_EQ(index_of(doc, "Family/list/b", on_second), 1);
  EXPECT_STREQ(doc.find_node(on_second, "Family/list/b")->text(), "3");
  // a cursor on a later namesake keeps its element and gets its index right
  EXPECT_STREQ(doc.find_node(on_third, "Family/list/b")->text(), "3");
  EXPECT_EQ(index_of(doc, "Family/list/b", on_third), 1);
  // a cursor opened at the removed element is released
  EXPECT_FALSE(doc.is_cursor_open(opened));
  // no later namesake: the cursor falls back to the parent level
  ASSERT_EQ(doc.remove(on_third, "Family/list/b"), 0);
  EXPECT_EQ(doc.cursor_state(on_third)->depth, 2);
  // a cursor rooted strictly inside a removed subtree is released too
  ASSERT_EQ(doc.set_text(0, "Family/list/e/deep/er", "x"), 0);
  ASSERT_EQ(doc.open_cursor(&inside, 0, "Family/list/e/deep"), 0);
  ASSERT_EQ(doc.remove(0, "Family/list/e"), 0);
  EXPECT_FALSE(doc.is_cursor_open(inside));
  // missing path: success; own root: refused
  EXPECT_EQ(doc.remove(0, "Family/none"), 0);
  XmlCursorHandle list;
  EXPECT_EQ(doc.open_cursor(&list, 0, "Family/list"), 0);
  EXPECT_EQ(doc.remove(list, "list"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  // attributes are removed the same way
  EXPECT_EQ(doc.set_attr(0, "Family/list/a", "1"), 0);
  ASSERT_EQ(doc.remove(0, "Family/list/a"), 0);
  EXPECT_FALSE(doc.exists(0, "Family/list/a"));
}

TEST_F(XmlStructure, RemoveAndNextLoop) {
  make_list("a b c b d b");
  ASSERT_EQ(doc.select(0, "Family/list/b[1]"), 0);
  int removed = 0;
  for (int r = 0; r == 0; r = doc.remove_and_next(0, "Family/list/b")) ++removed;
  EXPECT_EQ(removed, 2);  // the two from the second on
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(children(doc, "Family/list"), "a=1 b=2 c=3 d=5");
  // an element that is not one of the cursor's levels is refused, nothing removed
  EXPECT_EQ(doc.select(0, "Family/list"), 0);
  EXPECT_EQ(doc.remove_and_next(0, "Family/list/b"), 1);
  EXPECT_EQ(children(doc, "Family/list"), "a=1 b=2 c=3 d=5");
}

TEST_F(XmlStructure, ClearElement) {
  EXPECT_EQ(doc.set_text(0, "Family/p/names/name", "A"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/p/id", "1"), 0);
  XmlCursorHandle deep, inside;
  EXPECT_EQ(doc.select(0, "Family/p/names/name"), 0);
  EXPECT_EQ(doc.clone_cursor(&deep, 0), 0);
  EXPECT_EQ(doc.open_cursor(&inside, 0, "Family/p/names"), 0);
  ASSERT_EQ(doc.clear_element(0, "Family/p"), 0);
  EXPECT_EQ(children(doc, "Family/p"), "");
  EXPECT_EQ(doc.cursor_state(deep)->depth, 2);  // keeps p, drops what was below
  EXPECT_FALSE(doc.is_cursor_open(inside));
  EXPECT_EQ(doc.set_text(0, "Family/t", "text"), 0);
  ASSERT_EQ(doc.clear_element(0, "Family/t"), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/t")->text(), "");
  EXPECT_TRUE(doc.find_node(0, "Family/t")->has_text());
  EXPECT_EQ(doc.clear_element(0, "Family/none"), 0);
}

TEST_F(XmlStructure, CopyBetweenDocuments) {
  xml src(0);
  EXPECT_EQ(src.create(nullptr, "Family"), 0);
  EXPECT_EQ(src.set_attr(0, "Family/persons/person/id", "7"), 0);
  EXPECT_EQ(src.set_text(0, "Family/persons/person/names/name", "A"), 0);
  EXPECT_EQ(src.set_text(0, "Family/persons/person/empty", ""), 0);
  xml work(0);
  EXPECT_EQ(work.create(nullptr, "person"), 0);
  EXPECT_EQ(work.set_text(0, "person/old", "gone"), 0);
  ASSERT_EQ(work.copy_from_doc(0, "person", src, "Family/persons/person[id=7]"), 0);
  EXPECT_EQ(children(work, "person"), "id=7 names empty");
  EXPECT_EQ(children(work, "person/names"), "name=A");
  EXPECT_EQ(work.find_node(0, "person/empty")->text(), nullptr);  // empty text stored as null
  char name[16];
  EXPECT_EQ(work.get_root_name(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "person");  // the target keeps its own name
  // a missing source does nothing
  EXPECT_EQ(work.copy_from_doc(0, "person/x", src, "Family/none"), 0);
  EXPECT_FALSE(work.exists(0, "person/x"));
  // the copy shares nothing with its source
  src.clear();
  EXPECT_EQ(children(work, "person/names"), "name=A");
}

TEST_F(XmlStructure, CopyWithinOneDocument) {
  EXPECT_EQ(doc.set_text(0, "Family/a/b", "x"), 0);
  ASSERT_EQ(doc.copy(0, "Family/c", doc, 0, "Family/a"), 0);
  EXPECT_EQ(children(doc, "Family/c"), "b=x");
  g_last_error = 0;
  EXPECT_EQ(doc.copy(0, "Family/a", doc, 0, "Family/a"), 1);  // onto itself
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(doc.copy(0, "Family/a/b", doc, 0, "Family/a"), 1);  // into its own child
  EXPECT_EQ(doc.copy(0, "Family/a/new/deeper", doc, 0, "Family/a"), 1);  // would be created inside
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_FALSE(doc.exists(0, "Family/a/new"));  // refused before anything was created
  // over an ancestor: the source is read intact
  ASSERT_EQ(doc.copy(0, "Family/c", doc, 0, "Family/c/b"), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/c")->text(), "x");
}

TEST_F(XmlStructure, SortTable) {
  struct Case {
    const char* texts;  // texts of the n children, "-" for a missing key
    int flags;
    const char* order;
  } cases[] = {
      {"3 1 2", 0, "1 2 3"},
      {"3 1 2", xml::kSortDescending, "3 2 1"},
      {"10 9", xml::kSortNumeric, "9 10"},
      {"10 9", xml::kSortBytes, "10 9"},
      {"b A c", 0, "A b c"},
      {"b A c", xml::kSortBytes, "A b c"},
      {"a B", xml::kSortBytes, "B a"},
      {"2 - 1", 0, "1 2 -"},
      {"2 - 1", xml::kSortDescending, "- 2 1"},
      {"5 - 1", xml::kSortNumeric, "1 5 -"},
  };
  for (const auto& c : cases) {
    xml d(0);
    EXPECT_EQ(d.create(nullptr, "r"), 0);
    XmlNode* list = add(d, root_of(d), "l");
    std::string texts = c.texts;
    for (size_t p = 0; p < texts.size(); p += 2) {
      XmlNode* n = add(d, list, "n");
      if (texts[p] == '1' && p + 1 < texts.size() && texts[p + 1] == '0') {
        add(d, n, "k", "10");
        ++p;
      } else if (texts[p] != '-') {
        add(d, n, "k", std::string(1, texts[p]).c_str());
      }
    }
    ASSERT_EQ(d.sort(0, "r/l/n", "k", c.flags), 0) << c.texts;
    std::string got;
    for (const XmlNode* n = list->child; n; n = n->next) {
      if (!got.empty()) got += ' ';
      got += n->child ? n->child->text() : "-";
    }
    EXPECT_EQ(got, c.order) << c.texts << " flags " << c.flags;
  }
}

TEST_F(XmlStructure, SortedRunTakesPlaceOfLastMember) {
  make_list("x n y n z");
  const_cast<char*>(root_of(doc)->child->child->next->text())[0] = '3';  // n texts: 3 and 4 -> set 3, 1
  const_cast<char*>(root_of(doc)->child->child->next->next->next->text())[0] = '1';
  ASSERT_EQ(doc.sort(0, "Family/list/n", nullptr, 0), 0);
  EXPECT_EQ(children(doc, "Family/list"), "x=1 y=3 n=1 n=3 z=5");
  // fewer than two: nothing to do
  EXPECT_EQ(doc.sort(0, "Family/list/x", nullptr, 0), 0);
  EXPECT_EQ(doc.sort(0, "Family/none/n", nullptr, 0), 1);
  // cursors keep their elements, and their indexes are counted again
  EXPECT_EQ(doc.select(0, "Family/list/n"), 0);  // n=1, index 0
  EXPECT_EQ(doc.sort(0, "Family/list/n", nullptr, xml::kSortDescending), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/list/n")->text(), "1");
  EXPECT_EQ(index_of(doc, "Family/list/n"), 1);
}

TEST_F(XmlStructure, PositionPredicateAfterRemovalUsesTrueIndex) {
  make_list("b b b b");
  XmlCursorHandle c;
  EXPECT_EQ(doc.select(0, "Family/list/b[3]"), 0);
  EXPECT_EQ(doc.clone_cursor(&c, 0), 0);
  EXPECT_EQ(doc.remove(0, "Family/list/b[0]"), 0);
  // c stands on the old fourth b, now the third: [2] must not move it
  EXPECT_STREQ(doc.find_node(c, "Family/list/b[2]")->text(), "4");
  EXPECT_STREQ(doc.find_node(c, "Family/list/b")->text(), "4");
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
// A removed node goes back to the pool poisoned behind its free-list link:
// a reader that kept it is caught; the next node takes the memory whole.
TEST(XmlStructureDeathTest, RemovedNodeIsPoisonedUntilReused) {
  xml doc(0);
  ASSERT_EQ(doc.create(nullptr, "Family"), 0);
  ASSERT_EQ(doc.set_text(0, "Family/a", "short"), 0);
  // Longer than the texts a pool shares, which are never given back.
  const std::string long_one(MemBuf::kMaxShared + 8, 'x');
  ASSERT_EQ(doc.set_text(0, "Family/b", long_one.c_str()), 0);
  const XmlNode* a = doc.find_node(0, "Family/a");
  const XmlNode* b = doc.find_node(0, "Family/b");
  const char* long_text = b->text_or_null();
  ASSERT_EQ(doc.remove(0, "Family/a"), 0);
  ASSERT_EQ(doc.remove(0, "Family/b"), 0);
  EXPECT_DEATH(static_cast<void>(*static_cast<const volatile char*>(a->text_bytes)), "use-after-poison");
  EXPECT_DEATH(static_cast<void>(static_cast<const volatile char*>(long_text)[20]), "use-after-poison");
  ASSERT_EQ(doc.set_text(0, "Family/c", "1234567"), 0);
  EXPECT_EQ(doc.find_node(0, "Family/c"), b);  // the last freed node, reused
  EXPECT_STREQ(doc.find_node(0, "Family/c")->text_or_null(), "1234567");
}
#endif

}  // namespace
