// The to-do notes: labels, what closing a note writes, positions, the eight
// note windows and where they open.
#include "editing/todo_notes.h"

#include <gtest/gtest.h>

#include "model/changes.h"
#include "model/database.h"
#include "model/family.h"
#include "store/xml.h"

namespace {

class Notices : public family::ChangeObserver {
 public:
  Notices() { family::add_observer(this); }
  ~Notices() override { family::remove_observer(this); }
  void database_changed(family::Database&, const family::Change& change) override {
    if (change.kind == family::ChangeKind::TodoNotes) ++count;
  }
  int count = 0;
};

class TodoNotes : public ::testing::Test {
 protected:
  // The three notes differ on purpose: 5 has blanks before a Windows line end and a full position,
  // 6 has one coordinate at 0, and 7 has no attributes but its id.
  void SetUp() override {
    family::reset_state(family::current());
    Load("<Family version=\"2.5.0\"><todos>"
         "<todo id=\"5\" lastmod=\"2001-02-03T04:05:06Z\" x=\"30\" y=\"40\">Call the archive  \t\r\nabout 1890</todo>"
         "<todo id=\"6\" x=\"0\" y=\"12\">Second\r\nline</todo>"
         "<todo id=\"7\"/>"
         "</todos></Family>");
  }
  void TearDown() override { family::reset_state(family::current()); }
  // Inner ids start at 100, above the loaded ones, so a test can foretell the id of a new note. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void Load(const char* text) {
    XmlCursorHandle c = xml::kNoCursor;
    ASSERT_EQ(db().doc.parse(&c, text), 0);
    db().next_inner_id = 100;
  }
  static family::Database& db() { return family::current(); }
  // A failed read gives "(none)", so an absent attribute can be told from one stored empty.
  std::string Attr(int id, const char* name) {
    char value[64] = {};
    if (db().doc.get_attr(0, xml::format_path("Family/todos/todo[id=%d]/%s", id, name).c_str(), value, sizeof value))
      return "(none)";
    return value;
  }
};

TEST_F(TodoNotes, Labels) {
  struct Case {
    std::u16string text, label;
  } cases[] = {
      {u"", u""},
      {u"One line", u"One line"},
      {u"Ends in blanks \t \nsecond", u"Ends in blanks"},
      {u"Windows line end\r\nsecond", u"Windows line end"},
      {u"  leading blanks stay", u"  leading blanks stay"},
      {u"\nfirst line empty", u""},
      {u"trailing at the end   ", u"trailing at the end"},
  };
  for (const Case& c : cases) EXPECT_EQ(todo::label_of(c.text), c.label);
}

TEST_F(TodoNotes, ListedInDocumentOrderWithTheirPlaces) {
  const std::vector<todo::Item> items = todo::items(db());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (todo::Item{5, u"Call the archive", 30, 40}));
  EXPECT_TRUE(items[0].placed());
  EXPECT_EQ(items[1], (todo::Item{6, u"Second", 0, 12}));
  EXPECT_FALSE(items[1].placed());  // either coordinate 0: the list places it
  EXPECT_EQ(items[2], (todo::Item{7, u"", 0, 0}));
}

TEST_F(TodoNotes, ClosingWritesOnlyAChangedText) {
  Notices notices;
  bool changed = true;
  // Unchanged, even where the stored text has Windows line ends.
  ASSERT_EQ(todo::store_text(db(), 5, u"Call the archive  \t\nabout 1890", &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Attr(5, "lastmod"), "2001-02-03T04:05:06Z");
  // The stored "\r\n" is still there, so the skipped write did not even convert the line ends.
  EXPECT_EQ(todo::text_of(db(), 5), u"Call the archive  \t\r\nabout 1890");
  EXPECT_EQ(notices.count, 0);

  ASSERT_EQ(todo::store_text(db(), 5, u"Archive called", &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(todo::text_of(db(), 5), u"Archive called");
  EXPECT_NE(Attr(5, "lastmod"), "2001-02-03T04:05:06Z");
  // The new stamp must also be a plausible present time, not just a different string.
  EXPECT_GT(todo::lastmod_of(db(), 5), datetime::parse("2020"));
  EXPECT_EQ(notices.count, 1);

  // A note deleted meanwhile is not written back.
  ASSERT_EQ(todo::remove_note(db(), 6), 0);
  EXPECT_EQ(notices.count, 2);
  // Storing into the removed note still returns 0; only the changed flag, reset from true to
  // false, tells that nothing was written.
  ASSERT_EQ(todo::store_text(db(), 6, u"late text", &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(todo::exists(db(), 6));
  EXPECT_EQ(todo::items(db()).size(), 2u);
}

TEST_F(TodoNotes, ANewNoteStaysWhenClosedEmpty) {
  Notices notices;
  int id = 0;
  ASSERT_EQ(todo::new_note(db(), &id), 0);
  EXPECT_EQ(id, 100);
  EXPECT_EQ(db().next_inner_id, 101);
  EXPECT_EQ(notices.count, 1);
  EXPECT_NE(Attr(id, "lastmod"), "(none)");
  bool changed = true;
  // The new note has no text yet, so closing it with an empty text counts as unchanged, and the
  // note is kept.
  ASSERT_EQ(todo::store_text(db(), id, u"", &changed), 0);
  EXPECT_FALSE(changed);
  const auto items = todo::items(db());
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.back(), (todo::Item{id, u"", 0, 0}));

  // The first note of a database without a todos element.
  family::reset_state(family::current());
  Load("<Family version=\"2.5.0\"><persons/></Family>");
  ASSERT_EQ(todo::new_note(db(), &id), 0);
  EXPECT_EQ(todo::items(db()).size(), 1u);
  // Cursor 0 is left on the root for everyone else.
  char root[16] = {};
  ASSERT_EQ(db().doc.get_root_name(0, root, sizeof root), 0);
  EXPECT_TRUE(db().doc.exists(0, "Family/persons"));

  family::reset_state(family::current());
  EXPECT_EQ(todo::new_note(db(), &id), 1);  // no database
  EXPECT_EQ(id, 0);
}

TEST_F(TodoNotes, PositionsOfExistingNotesOnly) {
  // The unknown id 999 is passed over: the call succeeds, the other two positions are written and
  // no note is created.
  ASSERT_EQ(todo::store_positions(db(), {{5, 11, 22}, {7, 33, 44}, {999, 1, 1}}), 0);
  EXPECT_EQ(Attr(5, "x"), "11");
  EXPECT_EQ(Attr(5, "y"), "22");
  EXPECT_EQ(Attr(7, "x"), "33");
  EXPECT_FALSE(todo::exists(db(), 999));
  EXPECT_EQ(todo::items(db()).size(), 3u);
}

TEST_F(TodoNotes, EightNoteWindowsAtMost) {
  todo::NoteSlots slots;
  for (int i = 0; i < todo::kMaxNoteWindows; ++i) EXPECT_EQ(slots.take(10 + i), i);
  EXPECT_EQ(slots.take(99), -1);  // the ninth is refused
  EXPECT_EQ(slots.find(13), 3);
  EXPECT_EQ(slots.find(99), -1);
  slots.release(3);
  EXPECT_EQ(slots.open_count(), 7);
  EXPECT_EQ(slots.find(13), -1);
  EXPECT_EQ(slots.take(99), 3);  // the first free slot
  // Slots run from 0 to 7, so both calls fall outside the range and must change nothing. The count
  // is 8 because 99 has refilled slot 3.
  slots.release(-1);
  slots.release(8);
  EXPECT_EQ(slots.open_count(), 8);
}

TEST_F(TodoNotes, WindowPlacement) {
  const todo::Rect screen{0, 0, 1000, 800};
  // Centred, the window would be at (1000-200)/2 = 400 and (800-100)/2 = 350. Slot 0 lies 60 up
  // and to the left of that, and each further slot moves 20 right and down, so slot 3 is exactly
  // centred.
  EXPECT_EQ(todo::note_position(0, screen, 200, 100), (todo::Point{340, 290}));
  EXPECT_EQ(todo::note_position(3, screen, 200, 100), (todo::Point{400, 350}));
  // A work area that does not start at the corner of the screen.
  EXPECT_EQ(todo::note_position(0, {1920, 30, 1000, 800}, 200, 100), (todo::Point{2260, 320}));
}

TEST_F(TodoNotes, FreePlacesAvoidPlacedIcons) {
  // Cells of 100 x 50, three columns; one icon sits across the second and
  // third cells, another exactly on the fifth.
  const auto places = todo::free_places({{150, 0}, {100, 50}}, 4, 100, 50, 3);
  // The icon at x 150 reaches to 250 and so blocks the cells at 100 and 200; the one at (100, 50)
  // blocks its own cell. The search goes row by row and starts a third row for the fourth place.
  EXPECT_EQ(places, (std::vector<todo::Point>{{0, 0}, {0, 50}, {200, 50}, {0, 100}}));
  EXPECT_TRUE(todo::free_places({}, 0, 100, 50, 3).empty());
  // A column count of 0 is treated as one column, so the places run straight down.
  EXPECT_EQ(todo::free_places({}, 2, 100, 50, 0), (std::vector<todo::Point>{{0, 0}, {0, 50}}));
}

TEST_F(TodoNotes, Caption) {
  EXPECT_EQ(todo::caption_of(0), u"");
  const std::u16string caption = todo::caption_of(todo::lastmod_of(db(), 5));
  ASSERT_EQ(caption.size(), 16u);
  // The comparison stops before the day, since 04:05 UTC on the 3rd is still the 2nd in some time
  // zones.
  EXPECT_EQ(caption.substr(0, 8), u"2001-02-");
}

}  // namespace
