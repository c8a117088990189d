// The grids' own cells: their texts and their sort order.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/grid_cells.h"
#include "tests/model/temp_folder.h"

using cells::GridCell;

namespace {

DateValue date_of(const char16_t* text) {
  DateValue v;
  v.date = text;
  return v;
}

// Builds a date cell whose sort key is chosen by the test. The key is set last, so it is the one
// that compare sees whatever set_date did before.
GridCell date_with(const char16_t* text, int key) {
  GridCell c = cells::date_cell(28978, true);
  cells::set_date(c, date_of(text));
  c.sort_key = key;
  return c;
}

}  // namespace

// A line ends at "\n", and a "\r" just before it is cut as well. A "\r" elsewhere is ordinary
// text, which is why "a\rb\nc" shows "a\rb".
TEST(GridCells, NoteShowsItsFirstLine) {
  const struct {
    std::u16string note, shown;
  } cases[] = {{u"first\r\nsecond", u"first"}, {u"first\nsecond", u"first"}, {u"whole", u"whole"},
               {u"", u""}, {u"\r\n", u""}, {u"a\rb\nc", u"a\rb"}};
  for (const auto& c : cases) {
    GridCell cell = cells::note_cell(0);
    cells::set_note(cell, c.note);
    EXPECT_EQ(cell.text, c.shown);
    EXPECT_EQ(cell.note, c.note);  // the value stays whole
  }
}

TEST(GridCells, TextsOfTheValues) {
  GridCell source = cells::source_ref_cell();
  source.update_text();
  EXPECT_EQ(source.text, u"-");
  source.source.title = u"Parish book";
  // The shown text is derived from the value. After a direct change to a field it has to be
  // rebuilt with update_text before it is read.
  source.update_text();
  EXPECT_EQ(source.text, u"Parish book");

  GridCell name = cells::name_cell(1);
  EXPECT_TRUE(name.name.surname_first);
  EXPECT_FALSE(cells::name_cell(0).name.surname_first);
  cells::set_name(name, {std::u16string(300, u'x'), u"", u"", u"", u"", false});
  // The shown text is cut at 240 characters, here from a name of 300.
  EXPECT_EQ(name.text.size(), 240u);

  GridCell place = cells::place_cell(28848, true);
  place.place.set_part(PlaceValue::kCity, u"Town");
  place.place.set_part(PlaceValue::kStreet, u"Main st\r\nback door");
  place.update_text();
  // The street comes before the city although the city was set first. The parts are joined by a
  // bare comma and keep their line breaks; only part_text cuts a part to its first line.
  EXPECT_EQ(place.text, u"Main st\r\nback door,Town");
  EXPECT_EQ(cells::part_text(place, PlaceValue::kStreet), u"Main st");
}

TEST(GridCells, NamesSortWithoutAccentsThenExactly) {
  std::vector<GridCell> v = {cells::text_cell(u"Ödön"), cells::text_cell(u"Adam"), cells::text_cell(u"odon"),
                             cells::text_cell(u"Odon")};
  // compare gives a negative, zero or positive number, so "< 0" is the strict ordering that
  // std::sort requires.
  std::sort(v.begin(), v.end(), [](const GridCell& a, const GridCell& b) { return cells::compare(a, b) < 0; });
  std::vector<std::u16string> texts;
  for (const auto& c : v) texts.push_back(c.text);
  EXPECT_EQ(texts[0], u"Adam");
  // Names that are alike without their accents still differ in the exact comparison, so only the
  // same text gives 0.
  EXPECT_EQ(cells::compare(cells::text_cell(u"Ödön"), cells::text_cell(u"Odon")) != 0, true);
  EXPECT_EQ(cells::compare(cells::text_cell(u"x"), cells::text_cell(u"x")), 0);
}

// Keys outrank texts: 1950 with key 3 sorts before 1900 with key 5. Key 0 means no key and sorts
// before a cell that has one; when both are 0, the texts decide. The first four cases are two
// mirrored pairs, because swapping the cells must flip the sign or sorting would be unreliable.
TEST(GridCells, DatesCompareByKeysSymmetrically) {
  const struct {
    GridCell a, b;
    int expected;
  } cases[] = {
      {date_with(u"1950", 3), date_with(u"1900", 5), -1},
      {date_with(u"1900", 5), date_with(u"1950", 3), 1},
      {date_with(u"1950", 0), date_with(u"1900", 2), -1},  // only the other has a key
      {date_with(u"1900", 2), date_with(u"1950", 0), 1},
      {date_with(u"1900", 0), date_with(u"oo", 0), 1},  // markers before dates
      {date_with(u"\u2014", 0), date_with(u"oo", 0), 1},
      {date_with(u"1900", 0), date_with(u"1901", 0), -1},  // then by text
      {date_with(u"1900", 0), date_with(u"1900", 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cells::compare(c.a, c.b), c.expected);
}

TEST(GridCells, AssignCopiesTheValueButNotTheLinks) {
  GridCell a = cells::place_cell(28846, true);
  a.place.set_part(PlaceValue::kCity, u"Town");
  a.links[PlaceValue::kCity] = 4;
  a.update_text();
  GridCell b = cells::place_cell(28846, true);
  b.assign(a);
  EXPECT_EQ(b.text, u"Town");
  // -1 means no link. The 4 set on the source must not travel with the text, so the target keeps
  // its own state.
  EXPECT_EQ(b.links[PlaceValue::kCity], -1);
  GridCell other = cells::note_cell(0);
  // Between cells of different kinds only the shown text is taken over: the target stays a note
  // and its place value stays empty.
  other.assign(a);
  EXPECT_EQ(other.kind, cells::CellKind::kNote);
  EXPECT_EQ(other.text, u"Town");
  EXPECT_TRUE(other.place.is_empty());
}

TEST(GridCells, ComboRelocalisesItsTexts) {
  testfs::EnglishTexts english;
  GridCell c = cells::combo_cell({20930, 20939});
  // Id 0 marks an item that has no text id, so relocalise has nothing to look up and must leave
  // its text alone.
  c.items.emplace_back(0, u"typed");
  // A stale text, to show that relocalise fetches it again by the item's id.
  c.items[0].second = u"old";
  c.relocalise();
  EXPECT_EQ(c.items[0], (std::pair<int, std::u16string>(20930, u"Book")));
  EXPECT_EQ(c.items[1].first, 20939);
  EXPECT_EQ(c.items[2].second, u"typed");
}
