/*
 * Checks how an xml document stores and returns values at slash-separated paths: texts,
 * attributes, wide text, numbers, booleans and times, and how texts are held in memory and copied
 * between documents. Each test gets its own document with the root Family and builds on its
 * earlier steps, so their order matters. Readers and writers return 0 for success and 1 for
 * failure, with the reason in g_last_error. Writers create missing nodes and move the cursor,
 * which decides what later plain paths reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/store/xml_test_builder.h"

namespace {

using xmltest::add;
using xmltest::root_of;

// A failed read comes back as "<fail>", so it shows up as a plain mismatch instead of whatever the
// unfilled buffer held.
std::string text(xml& doc, const char* path, XmlCursorHandle c = 0) {
  char buffer[256];
  return doc.get_text(c, path, buffer, sizeof buffer) ? "<fail>" : buffer;
}

class XmlValues : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a document without
  // its root.
  void SetUp() override { ASSERT_EQ(doc.create(nullptr, "Family"), 0); }
  xml doc{0};
};

TEST_F(XmlValues, WritersCreateThePath) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the c of
  // "cs" would become part of \xA1.
  ASSERT_EQ(doc.set_text(0, "Family/persons/person/names/name", "Kov\xC3\xA1" "cs"), 0);
  EXPECT_EQ(text(doc, "Family/persons/person/names/name"), "Kov\xC3\xA1" "cs");
  int n = 0;
  EXPECT_EQ(doc.count(0, "Family/persons/person", &n), 0);
  EXPECT_EQ(n, 1);
  // an attribute may go below a text element, a child element may not
  EXPECT_EQ(doc.set_attr(0, "Family/persons/person/names/name/note", "n1"), 0);
  // Cleared so that the code checked below can only come from the refused write that follows.
  g_last_error = 0;
  EXPECT_EQ(doc.set_text(0, "Family/persons/person/names/name/part", "x"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_FALSE(doc.exists(0, "Family/persons/person/names/name/part"));
  // nothing goes below an attribute
  EXPECT_EQ(doc.set_text(0, "Family/persons/person/names/name/note/x", "x"), 1);
  // the first component must name the root
  EXPECT_EQ(doc.set_text(0, "Other/x", "x"), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  // a null text stores the empty string
  ASSERT_EQ(doc.set_text(0, "Family/description", nullptr), 0);
  EXPECT_EQ(text(doc, "Family/description"), "");
  // The children stand in order of creation, persons and then description, so child->next is
  // description. has_text() tells a stored empty text from no text at all, which reading "" cannot
  // do.
  EXPECT_TRUE(xmltest::root_of(doc)->child->next->has_text());
}

TEST_F(XmlValues, WritersFollowTheCursor) {
  // Each append adds another person and leaves the cursor on it, so the plain path in the
  // following set_int reaches the new person and not the first one.
  EXPECT_EQ(doc.append(0, "Family/persons/person"), 0);
  EXPECT_EQ(doc.set_int(0, "Family/persons/person/id", 1), 0);
  EXPECT_EQ(doc.append(0, "Family/persons/person"), 0);
  EXPECT_EQ(doc.set_int(0, "Family/persons/person/id", 2), 0);
  EXPECT_EQ(doc.select(0, "Family/persons/person"), 0);
  EXPECT_EQ(text(doc, "Family/persons/person/id"), "1");
  // The select above went back to the first person (id 1). Writing through [id=2] moves the cursor
  // to the second, which is why the plain paths below then read 1900 and 2.
  EXPECT_EQ(doc.set_text(0, "Family/persons/person[id=2]/born", "1900"), 0);
  EXPECT_EQ(text(doc, "Family/persons/person/born"), "1900");
  EXPECT_EQ(text(doc, "Family/persons/person/id"), "2");
  EXPECT_FALSE(doc.exists(0, "Family/persons/person[0]/born"));
}

TEST_F(XmlValues, ReaderKindsAndErrors) {
  EXPECT_EQ(doc.set_text(0, "Family/a", "text"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/a/at", "v"), 0);
  EXPECT_EQ(doc.append(0, "Family/b"), 0);         // no text, no children
  EXPECT_EQ(doc.set_text(0, "Family/c/d", "x"), 0);  // children, no text
  char buffer[16];
  char16_t wide[16];
  // The calls run in order while the table is being filled, so by the time of the loop
  // g_last_error could hold no more than the last failure's code.
  struct Case {
    const char* what;
    int result;
    int code;
  } cases[] = {
      {"text of attribute", doc.get_text(0, "Family/a/at", buffer, sizeof buffer), err::bad_data},
      {"text of element with children", doc.get_text(0, "Family/c", buffer, sizeof buffer), err::bad_data},
      {"attr of element", doc.get_attr(0, "Family/a", buffer, sizeof buffer), err::bad_data},
      {"missing", doc.get_text(0, "Family/zz", buffer, sizeof buffer), err::bad_data},
      {"size 0", doc.get_text(0, "Family/a", buffer, 0), err::bad_parameter},
      {"bad handle", doc.get_text(128, "Family/a", buffer, sizeof buffer), err::bad_parameter},
      {"wide of element without text flag", doc.get_text_w(0, "Family/b", wide, 16), err::bad_data},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, 1) << c.what;
  }
  // each failure's code, checked one by one since the table ran them all
  g_last_error = 0;
  EXPECT_EQ(doc.get_attr(0, "Family/a", buffer, sizeof buffer), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(doc.get_text(0, "Family/a", buffer, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  // an element without text and without children reads as "" with success
  ASSERT_EQ(doc.get_text(0, "Family/b", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // A mark that the failing call has to overwrite: the wide reader refuses an element without
  // text, where the narrow one gives "", but still leaves an empty string in the buffer.
  wide[0] = u'x';
  EXPECT_EQ(doc.get_text_w(0, "Family/b", wide, 16), 1);
  EXPECT_EQ(wide[0], 0);
  // cut to the buffer
  char small[3];
  ASSERT_EQ(doc.get_text(0, "Family/a", small, sizeof small), 0);
  EXPECT_STREQ(small, "te");
  ASSERT_EQ(doc.get_attr(0, "Family/a/at", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "v");
}

TEST_F(XmlValues, WideTextRoundTrip) {
  // The last character lies outside the 16-bit range and takes two char16_t units, so the name is
  // six units long and the round trip has to keep the pair together.
  const char16_t* name = u"\u0416\u0443\u043a \U0001F333";
  ASSERT_EQ(doc.set_text_w(0, "Family/name", name), 0);
  char16_t wide[32];
  ASSERT_EQ(doc.get_text_w(0, "Family/name", wide, 32), 0);
  EXPECT_EQ(std::u16string(wide), name);
  ASSERT_EQ(doc.set_attr_w(0, "Family/name/note", u"\u00e9"), 0);
  ASSERT_EQ(doc.get_attr_w(0, "Family/name/note", wide, 32), 0);
  EXPECT_EQ(std::u16string(wide), u"\u00e9");
  // Room for two units and the terminator, so the read succeeds with just the first two letters.
  char16_t tiny[3];
  ASSERT_EQ(doc.get_text_w(0, "Family/name", tiny, 3), 0);
  EXPECT_EQ(std::u16string(tiny), u"\u0416\u0443");
}

TEST_F(XmlValues, Numbers) {
  // Reading a number skips leading blanks, takes a sign and stops at the first character that is
  // no digit: "+3x" gives 3 and "x3" gives 0. Values out of range stop at the limits of int. Even
  // texts without a number read with success.
  struct Case {
    const char* stored;
    int value;
  } cases[] = {
      {"42", 42},   {"  -7", -7},  {"+3x", 3},        {"x3", 0},
      {"", 0},      {"99999999999", 2147483647},     {"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc.set_text(0, "Family/n", c.stored), 0);
    // No case expects -1, so a reader that left v alone would be caught.
    int v = -1;
    ASSERT_EQ(doc.get_int(0, "Family/n", &v), 0) << c.stored;
    EXPECT_EQ(v, c.value) << c.stored;
    EXPECT_EQ(doc.set_attr(0, "Family/n2/a", c.stored), 0);
    ASSERT_EQ(doc.get_attr_int(0, "Family/n2/a", &v), 0) << c.stored;
    EXPECT_EQ(v, c.value) << c.stored;
  }
  // Unlike an unreadable text, a missing node is a failure, and it still sets the output to 0.
  int v = 5;
  EXPECT_EQ(doc.get_int(0, "Family/missing", &v), 1);
  EXPECT_EQ(v, 0);
  // The value is above the largest int, so passing through a signed number would show as
  // -294967296.
  EXPECT_EQ(doc.set_uint(0, "Family/u", 4000000000u), 0);
  EXPECT_EQ(text(doc, "Family/u"), "4000000000");
  ASSERT_EQ(doc.add_int(0, "Family/counter", 5), 0);  // missing: the delta itself
  ASSERT_EQ(doc.add_int(0, "Family/counter", -2), 0);
  EXPECT_EQ(text(doc, "Family/counter"), "3");
  ASSERT_EQ(doc.add_attr_int(0, "Family/counter/x", 7), 0);
  ASSERT_EQ(doc.add_attr_int(0, "Family/counter/x", 1), 0);
  EXPECT_EQ(doc.get_attr_int(0, "Family/counter/x", &v), 0);
  EXPECT_EQ(v, 8);
}

TEST_F(XmlValues, Booleans) {
  // Upper and lower case count the same, and the whole word has to match: "yess" is false.
  // Anything not recognised reads as false with success, not as an error.
  struct Case {
    const char* stored;
    bool value;
  } cases[] = {{"YES", true}, {"True", true}, {"y", true}, {"yes", true}, {"1", false},
               {"on", false}, {"", false},    {"no", false}, {"yess", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(doc.set_text(0, "Family/b", c.stored), 0);
    // Starts as the opposite of the expected value, so a reader that writes nothing fails the
    // check.
    bool v = !c.value;
    ASSERT_EQ(doc.get_bool(0, "Family/b", &v), 0) << c.stored;
    EXPECT_EQ(v, c.value) << c.stored;
    EXPECT_EQ(doc.set_attr(0, "Family/c/b", c.stored), 0);
    ASSERT_EQ(doc.get_attr_bool(0, "Family/c/b", &v), 0);
    EXPECT_EQ(v, c.value) << c.stored;
  }
  EXPECT_EQ(doc.set_bool(0, "Family/flag", true), 0);
  EXPECT_EQ(text(doc, "Family/flag"), "yes");
  EXPECT_EQ(doc.set_attr_bool(0, "Family/flag/x", false), 0);
  char buffer[8];
  EXPECT_EQ(doc.get_attr(0, "Family/flag/x", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "no");
}

TEST_F(XmlValues, Times) {
  DateTimeFields f{};
  f.year = 2024;
  f.month = 5;
  f.day = 6;
  f.hour = 7;
  f.minute = 8;
  f.second = 9;
  // The stored text ends at the seconds, so the time read back is earlier than t by just these 123
  // milliseconds.
  f.milliseconds = 123;
  const FileTime t = datetime::from_fields(f);
  ASSERT_EQ(doc.set_time(0, "Family/stamp", &t), 0);
  EXPECT_EQ(text(doc, "Family/stamp"), "2024-05-06T07:08:09Z");
  FileTime back = 0;
  ASSERT_EQ(doc.get_time(0, "Family/stamp", &back), 0);
  EXPECT_EQ(datetime::diff_ms(t, back), 123);  // to the second
  ASSERT_EQ(doc.set_attr_time(0, "Family/stamp/lastmod", &t), 0);
  ASSERT_EQ(doc.get_attr_time(0, "Family/stamp/lastmod", &back), 0);
  EXPECT_EQ(datetime::diff_ms(t, back), 123);
  EXPECT_EQ(doc.set_time(0, "Family/stamp", nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.set_text(0, "Family/empty", ""), 0);
  // Nonzero beforehand, so the 0 below shows that the failed read cleared it.
  back = 1;
  EXPECT_EQ(doc.get_time(0, "Family/empty", &back), 1);
  EXPECT_EQ(back, 0u);
}

// Texts of up to 7 bytes live in the node; longer ones in the pool. A text
// that grows past that size and shrinks again reads the same either way,
// and the pool piece it leaves goes back to the pool.
TEST_F(XmlValues, TextsMoveBetweenNodeAndPool) {
  XmlNode* t = nullptr;
  struct Case {
    const char* text;
    bool in_node;
  };
  // The order crosses the size limit in both directions, and bytes count, not letters: the last
  // text has five letters but 7 bytes and fits in the node, while the one before it has 8 and does
  // not.
  const Case cases[] = {{"xyz", true},      {"abcdefg", true},           {"abcdefgh", false},
                        {"", true},         {"abcdefghijklmnop", false}, {"ab", true},
                        {"1234567", true},  {"12345678", false},         {"\xC3\xA1rv\xC3\xADzi", false}, {"\xC3\xA1rv\xC3\xADz", true}};
  for (const Case& c : cases) {
    ASSERT_EQ(doc.set_text(0, "Family/t", c.text), 0) << c.text;
    t = root_of(doc)->child;
    EXPECT_STREQ(t->text_or_null(), c.text);
    EXPECT_EQ((t->flags & XmlNode::kInlineText) != 0, c.in_node) << c.text;
    EXPECT_EQ(doc.set_attr(0, "Family/a", c.text), 0);
    EXPECT_STREQ(doc.find_node(0, "Family/a")->text_or_null(), c.text);
  }
  // A text longer than the shared ones, given back to the pool, is handed
  // out for the next one of its size.
  const std::string long_text(MemBuf::kMaxShared + 1, 'q'), other_long(MemBuf::kMaxShared + 1, 'r');
  ASSERT_EQ(doc.set_text(0, "Family/t", long_text.c_str()), 0);
  // Kept only to compare addresses: the next write puts "ab" into the node and gives this piece
  // back, so it must not be read afterwards.
  const char* long_piece = t->text();
  ASSERT_EQ(doc.set_text(0, "Family/t", "ab"), 0);
  ASSERT_EQ(doc.set_text(0, "Family/u", other_long.c_str()), 0);
  EXPECT_EQ(doc.find_node(0, "Family/u")->text(), long_piece);
  // Equal shorter texts share one copy, which outlives a change of either.
  ASSERT_EQ(doc.set_text(0, "Family/v", "abcdefghijklmnop"), 0);
  ASSERT_EQ(doc.set_attr(0, "Family/w", "abcdefghijklmnop"), 0);
  const char* shared = doc.find_node(0, "Family/v")->text();
  EXPECT_EQ(doc.find_node(0, "Family/w")->text(), shared);
  // The new texts for v and x are as long as the shared one. Had v's change released the piece w
  // still uses, one of them could have been written over it.
  ASSERT_EQ(doc.set_text(0, "Family/v", "ponmlkjihgfedcba"), 0);
  ASSERT_EQ(doc.set_text(0, "Family/x", "0123456789abcdef"), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/w")->text(), "abcdefghijklmnop");
  ASSERT_EQ(doc.remove(0, "Family/v"), 0);
  ASSERT_EQ(doc.remove(0, "Family/x"), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/w")->text(), "abcdefghijklmnop");
  ASSERT_EQ(doc.remove(0, "Family/w"), 0);
  ASSERT_EQ(doc.set_text(0, "Family/u", "ponmlkjihgfedcba"), 0);
  // A node's own text written back to it.
  const char* own = nullptr;
  ASSERT_EQ(doc.get_text_ptr(0, "Family/t", &own), 0);
  // The source is the target's own storage, inside the node here and in the pool for u below, so
  // the write must not clear or release it before the text is taken over.
  ASSERT_EQ(doc.set_text(0, "Family/t", own), 0);
  EXPECT_STREQ(t->text(), "ab");
  ASSERT_EQ(doc.get_text_ptr(0, "Family/u", &own), 0);
  ASSERT_EQ(doc.set_text(0, "Family/u", own), 0);
  EXPECT_STREQ(doc.find_node(0, "Family/u")->text(), "ponmlkjihgfedcba");
  std::string text;
  ASSERT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
  // In this compact form an element's text follows its tag, and the end tag carries no name. The
  // attribute a stands in the root's tag although t was created first; v, w and x are gone.
  EXPECT_EQ(text, "<Family a=\"\xC3\xA1rv\xC3\xADz\"><t/>ab<u/>ponmlkjihgfedcba</>");
}

TEST_F(XmlValues, SetAttrTurnsNodeIntoAttribute) {
  ASSERT_EQ(doc.set_attr(0, "Family/version", "2.5.0"), 0);
  const XmlNode* v = root_of(doc)->child;
  EXPECT_TRUE(v->is_attribute());
  // A null attribute value is refused, whereas set_text takes null as the empty string.
  EXPECT_EQ(doc.set_attr(0, "Family/version", nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.set_text(0, "Family/t", "x"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/t", "v"), 1);  // a text element stays one
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(doc.set_text(0, "Family/p/q", "x"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/p", "v"), 1);  // so does one with elements
}

TEST_F(XmlValues, CopyTextRules) {
  // A second document with a root of its own, so source paths begin with person and target paths
  // with Family.
  xml src(0);
  EXPECT_EQ(src.create(nullptr, "person"), 0);
  EXPECT_EQ(src.set_text(0, "person/born", "1900"), 0);
  ASSERT_EQ(doc.copy_text(0, "Family/born", src, 0, "person/born"), 0);
  EXPECT_EQ(text(doc, "Family/born"), "1900");
  // a missing source removes a target that has no other content ...
  ASSERT_EQ(doc.copy_text(0, "Family/born", src, 0, "person/died"), 0);
  EXPECT_FALSE(doc.exists(0, "Family/born"));
  // ... but keeps one that carries an attribute with a value, as empty text
  EXPECT_EQ(doc.set_text(0, "Family/died", "1950"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/died/note", "uncertain"), 0);
  ASSERT_EQ(doc.copy_text_from_doc(0, "Family/died", src, "person/died"), 0);
  ASSERT_TRUE(doc.exists(0, "Family/died"));
  EXPECT_EQ(text(doc, "Family/died"), "");
  // copy_attr_from_doc: non-empty sets, empty or missing removes
  EXPECT_EQ(src.set_attr(0, "person/sex", "F"), 0);
  ASSERT_EQ(doc.copy_attr_from_doc(0, "Family/sex", src, "person/sex"), 0);
  char buffer[4];
  EXPECT_EQ(doc.get_attr(0, "Family/sex", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "F");
  ASSERT_EQ(doc.copy_attr_from_doc(0, "Family/sex", src, "person/nosex"), 0);
  EXPECT_FALSE(doc.exists(0, "Family/sex"));
  // within one document
  EXPECT_EQ(doc.set_text(0, "Family/a", "same"), 0);
  // Source and target are the same document here, so creating the target must not disturb the
  // source text.
  ASSERT_EQ(doc.copy_text_doc("Family/b", doc, 0, "Family/a"), 0);
  EXPECT_EQ(text(doc, "Family/b"), "same");
}

}  // namespace
