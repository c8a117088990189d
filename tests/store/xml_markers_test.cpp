/*
 * Checks the difference marks that a working document collects when it is edited against a base
 * document. The fixture fills both with the same person. The tests then write to the working one
 * through the mark_diff calls, which compare the new value with the base, and ask for marks at one
 * path or in a whole subtree. A mark is itself an attribute: "__different__" under an element, or
 * the attribute's name with that ending beside an attribute. Failures return 1 and leave their
 * code in g_last_error, which is read before another call can change it.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "store/xml.h"

namespace {

class XmlMarkers : public ::testing::Test {
 protected:
  // The table test calls this again for every row, so it has to bring both documents back to the
  // same content, whatever texts and marks the previous row left.
  void SetUp() override {
    for (xml* d : {&work, &base}) {
      EXPECT_EQ(d->create(nullptr, "person"), 0);
      EXPECT_EQ(d->set_text(0, "person/born", "1900"), 0);
      EXPECT_EQ(d->set_attr(0, "person/sex", "M"), 0);
      EXPECT_EQ(d->set_text(0, "person/names/name", "Kis"), 0);
      EXPECT_EQ(d->set_attr(0, "person/names/name/note", "n"), 0);
    }
  }
  std::string text(const char* path) {
    char buffer[32];
    if (work.get_text(0, path, buffer, sizeof buffer) == 0) return buffer;
    if (work.get_attr(0, path, buffer, sizeof buffer) == 0) return buffer;
    return "<none>";
  }
  xml work{0};
  xml base{0};
};

TEST_F(XmlMarkers, CompareAndWriteTable) {
  // A path missing from the base compares as empty. So "person/died" set to "1950" is marked, and
  // setting it to "" takes the mark away although the emptied element stays. The attribute
  // "person/title" loses its mark in the same way, but is itself removed.
  struct Case {
    const char* path;
    bool attribute;
    const char* first;    // written first
    const char* second;   // then this
    const char* text;     // working text afterwards
    bool marked;
  } cases[] = {
      {"person/born", false, "1901", nullptr, "1901", true},
      {"person/born", false, "1900", nullptr, "1900", false},
      {"person/born", false, "1901", "1900", "1900", false},  // set back: the change goes too
      {"person/died", false, "", nullptr, "<none>", false},   // empty where nothing was: no change
      {"person/died", false, "1950", nullptr, "1950", true},
      {"person/died", false, "1950", "", "", false},
      {"person/sex", true, "F", nullptr, "F", true},
      {"person/sex", true, "F", "M", "M", false},
      {"person/names/name/note", true, "x", "n", "n", false},
      {"person/title", true, "", nullptr, "<none>", false},
      // An emptied attribute is removed, never left empty for the file.
      {"person/sex", true, "", nullptr, "<none>", true},
      {"person/names/name/note", true, "", "n", "n", false},
      {"person/title", true, "x", "", "<none>", false},
  };
  for (const auto& c : cases) {
    SetUp();
    auto write = [&](const char* v) {
      return c.attribute ? work.set_attr_mark_diff(0, c.path, base, 0, v) : work.set_text_mark_diff(0, c.path, base, 0, v);
    };
    ASSERT_EQ(write(c.first), 0) << c.path;
    // A null second value means that the row makes a single write.
    if (c.second) {
      ASSERT_EQ(write(c.second), 0) << c.path;
    }
    EXPECT_EQ(text(c.path), c.text) << c.path << " " << c.first;
    EXPECT_EQ(work.is_marked_different(0, c.path), c.marked) << c.path << " " << c.first;
    // Each row touches one path in fresh documents, so the answer for the whole root must agree
    // with the answer for that path. A mark left behind anywhere else would show here.
    EXPECT_EQ(work.root_has_diff_marks(0), c.marked) << c.path;
  }
}

TEST_F(XmlMarkers, VariantsAndPredicates) {
  // The append moves cursor 0 to the new name, so the plain path in the next line writes "Nagy"
  // there and not over "Kis". Both documents end with the names "Kis" and "Nagy".
  EXPECT_EQ(base.append(0, "person/names/name"), 0);
  EXPECT_EQ(base.set_text(0, "person/names/name", "Nagy"), 0);
  EXPECT_EQ(work.append(0, "person/names/name"), 0);
  EXPECT_EQ(work.set_text(0, "person/names/name", "Nagy"), 0);
  ASSERT_EQ(work.set_text_w_mark_diff(0, "person/names/name[1]", base, 0, u"Nagy\u00e9"), 0);
  EXPECT_TRUE(work.is_marked_different(0, "person/names/name[1]"));
  // The mark belongs to the one name that was written, not to its namesake.
  EXPECT_FALSE(work.is_marked_different(0, "person/names/name[0]"));
  // The number is compared in its text form: 1900 equals the base text "1900", so no mark is set.
  ASSERT_EQ(work.set_int_mark_diff(0, "person/born", base, 0, 1900), 0);
  EXPECT_FALSE(work.is_marked_different(0, "person/born"));
  ASSERT_EQ(work.set_attr_int_mark_diff(0, "person/id", base, 0, 12), 0);
  EXPECT_TRUE(work.is_marked_different(0, "person/id"));
  // False is stored as the text "no", not as an empty value, so the attribute exists afterwards.
  ASSERT_EQ(work.set_attr_bool_mark_diff(0, "person/living", base, 0, false), 0);
  EXPECT_EQ(text("person/living"), "no");
  ASSERT_EQ(work.set_attr_w_mark_diff(0, "person/sex", base, 0, u"M"), 0);
  EXPECT_FALSE(work.is_marked_different(0, "person/sex"));
  EXPECT_EQ(work.set_text_mark_diff(128, "person/born", base, 0, "x"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  // No name has a key x equal to 1, so the predicate fails and the write with it.
  EXPECT_EQ(work.set_text_mark_diff(0, "person/names/name[x=1]", base, 0, "x"), 1);
}

TEST_F(XmlMarkers, MarksAndTheirSearch) {
  // The mark lands on an attribute two levels below person. The search goes down from the given
  // element, so person and person/names answer yes, while born, a separate branch, and a missing
  // path answer no.
  ASSERT_EQ(work.mark_attr_different(0, "person/names/name/note"), 0);
  EXPECT_TRUE(work.has_diff_marks(0, "person"));
  EXPECT_TRUE(work.has_diff_marks(0, "person/names"));
  EXPECT_FALSE(work.has_diff_marks(0, "person/born"));
  EXPECT_FALSE(work.has_diff_marks(0, "person/none"));
  EXPECT_TRUE(work.has_diff_marks(128, "person"));  // a bad handle answers yes
  ASSERT_EQ(work.mark_different(0, "person/born"), 0);
  EXPECT_TRUE(work.is_marked_different(0, "person/born"));
  // "Yes" reads as marked but is not counted or removed in bulk; "no" only by the own removal
  EXPECT_EQ(work.set_attr(0, "person/names/name/note__different__", "Yes"), 0);
  EXPECT_EQ(work.set_attr(0, "person/born/__different__", "no"), 0);
  EXPECT_TRUE(work.is_marked_different(0, "person/names/name/note"));
  EXPECT_FALSE(work.is_marked_different(0, "person/born"));
  // Both marks still exist as attributes, but neither value counts in the search.
  EXPECT_FALSE(work.root_has_diff_marks(0));
  // Of the three marks now present, this is the one that the bulk removal takes.
  EXPECT_EQ(work.mark_different(0, "person"), 0);
  ASSERT_EQ(work.remove_diff_marks(0), 0);
  EXPECT_FALSE(work.exists(0, "person/__different__"));
  EXPECT_TRUE(work.exists(0, "person/born/__different__"));
  EXPECT_TRUE(work.exists(0, "person/names/name/note__different__"));
  // Removal at one element ignores the mark's value, so it takes the "no" that the bulk removal
  // left. It also covers the marks of that element's attributes, as the call on person/names/name
  // shows.
  ASSERT_EQ(work.remove_own_diff_marks(0, "person/born"), 0);
  EXPECT_FALSE(work.exists(0, "person/born/__different__"));
  EXPECT_TRUE(work.exists(0, "person/names/name/note__different__"));  // no descent
  ASSERT_EQ(work.remove_own_diff_marks(0, "person/names/name"), 0);
  EXPECT_FALSE(work.exists(0, "person/names/name/note__different__"));
  EXPECT_EQ(work.remove_own_diff_marks(0, "person/none"), 0);
  // This document was never created, so it has no root to search and the call fails.
  xml empty(0);
  EXPECT_EQ(empty.remove_diff_marks(0), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(XmlMarkers, RemovingMarksKeepsCursorsSafe) {
  EXPECT_EQ(work.mark_different(0, "person/born"), 0);
  XmlCursorHandle c;
  // The mark becomes the third level of cursor 0, and of its clone, so removing it takes away the
  // node on which both stand.
  ASSERT_EQ(work.select(0, "person/born/__different__"), 0);
  ASSERT_EQ(work.clone_cursor(&c, 0), 0);
  ASSERT_EQ(work.remove_diff_marks(0), 0);
  // The clone falls back to the levels person and born instead of pointing at the removed mark.
  EXPECT_EQ(work.cursor_state(c)->depth, 2);
  EXPECT_EQ(text("person/born"), "1900");
}

}  // namespace
