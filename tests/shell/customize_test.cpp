#include "shell/customize.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/registry.h"
#include "platform/regstore.h"
#include "store/xml.h"
#include "tests/shell/shell_fixture.h"

namespace {

using customize::Button;
using customize::Editor;
using customize::Layout;

std::vector<int> ids_of(const customize::Toolbar& bar) {
  std::vector<int> ids;
  for (const Button& b : bar.buttons) ids.push_back(b.id);
  return ids;
}

std::vector<int> row_ids(const Editor& e, int bar) {
  std::vector<int> ids;
  for (const customize::Row& r : e.current_rows(bar)) ids.push_back(r.id);
  return ids;
}

// The commands of this version: 1 to 9; 99 is unknown (a newer version's).
Editor editor(Layout layout) {
  return Editor(std::move(layout), [](int id) { return id >= 1 && id <= 9; }, {1, 2, 3, 4, 5, 6});
}

TEST(Customize, DefaultLayout) {
  const Layout layout = customize::default_layout();
  ASSERT_EQ(layout.bars.size(), 2u);
  EXPECT_EQ(ids_of(layout.bars[0]), (std::vector<int>{20201, -1, 20205, 20206, -1, 20211, 20212, 20213, 20214,
                                                      20228, -1, 20209, 20210, -1, 20215, 20216, -1, 20208, -1,
                                                      20225, -1, 20224}));
  EXPECT_EQ(ids_of(layout.bars[1]), (std::vector<int>{57667, 27019, 57664}));
  for (const Button& b : layout.bars[0].buttons) EXPECT_FALSE(b.has_text);
  // At most four bars; two 0 end the list.
  EXPECT_EQ(customize::layout_from_ids({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}).bars.size(), 4u);
  EXPECT_EQ(customize::layout_from_ids({1, 0, 0, 2}).bars.size(), 1u);
}

TEST(Customize, DocumentRoundTripSortsAndRenumbers) {
  xml doc;
  XmlCursorHandle root = xml::kNoCursor;
  ASSERT_EQ(doc.create(&root, "Customize"), 0);
  // Written out of order, with a command that lacks its id and one without index.
  const struct {
    const char* id;
    const char* index;
    const char* text;
  } commands[] = {{"3", "10", "yes"}, {"1", "2", "no"}, {"", "0", "no"}, {"-1", "5", "no"}, {"7", nullptr, "no"}};
  ASSERT_EQ(doc.append(root, "Customize/toolbar"), 0);
  for (const auto& c : commands) {
    ASSERT_EQ(doc.append(root, "Customize/toolbar/command"), 0);
    ASSERT_EQ(doc.set_text(root, "Customize/toolbar/command/cmd_id", c.id), 0);
    if (c.index) {
      ASSERT_EQ(doc.set_text(root, "Customize/toolbar/command/cmd_index", c.index), 0);
    }
    ASSERT_EQ(doc.set_text(root, "Customize/toolbar/command/has_text", c.text), 0);
  }
  ASSERT_EQ(doc.append(root, "Customize/toolbar"), 0);
  const Layout layout = customize::layout_from_document(doc);
  ASSERT_EQ(layout.bars.size(), 2u);
  EXPECT_EQ(layout.bars[0].buttons, (std::vector<Button>{{1, false}, {-1, false}, {3, true}, {7, false}}));
  EXPECT_TRUE(layout.bars[1].buttons.empty());

  xml written;
  customize::layout_to_document(layout, written);
  EXPECT_EQ(customize::layout_from_document(written), layout);
  int index = -1;
  ASSERT_EQ(written.select(0, "Customize/toolbar[0]/command[2]"), 0);
  ASSERT_EQ(written.get_int(0, "Customize/toolbar/command/cmd_index", &index), 0);
  EXPECT_EQ(index, 2);
}

TEST(Customize, EditingKeepsUnknownCommandsInPlace) {
  Layout layout;
  layout.bars.push_back({{{1, false}, {99, true}, {2, false}, {-1, false}, {3, false}}});
  Editor e = editor(layout);
  EXPECT_EQ(row_ids(e, 0), (std::vector<int>{1, 2, -1, 3}));
  // Offered: what is not on the bar, then the separator.
  EXPECT_EQ(e.available_rows(0), (std::vector<int>{4, 5, 6, -1}));

  // Removing the row "2" removes 2, not the hidden 99 at its index.
  EXPECT_TRUE(e.remove(0, 1));
  EXPECT_EQ(ids_of(e.layout().bars[0]), (std::vector<int>{1, 99, -1, 3}));
  // Moving the separator up swaps it with 1; 99 stays second.
  EXPECT_EQ(e.move_up(0, 1), 0);
  EXPECT_EQ(ids_of(e.layout().bars[0]), (std::vector<int>{-1, 99, 1, 3}));
  EXPECT_EQ(e.move_down(0, 1), 2);
  EXPECT_EQ(ids_of(e.layout().bars[0]), (std::vector<int>{-1, 99, 3, 1}));
  EXPECT_EQ(e.move_up(0, 0), -1);
  EXPECT_EQ(e.move_down(0, 2), -1);
  // Adding appends; the separator may be added again and again.
  EXPECT_EQ(e.available_rows(0), (std::vector<int>{2, 4, 5, 6, -1}));
  EXPECT_EQ(e.add(0, 4), 3);
  EXPECT_EQ(e.add(0, 0), 4);
  EXPECT_EQ(ids_of(e.layout().bars[0]), (std::vector<int>{-1, 99, 3, 1, -1, 2}));
  EXPECT_EQ(e.add(0, 9), -1);
  // Text mode of a row, never of a separator; the hidden one keeps its own.
  e.set_has_text(0, 2, true);
  e.set_has_text(0, 0, true);
  EXPECT_TRUE(e.has_text(0, 2));
  EXPECT_FALSE(e.has_text(0, 0));
  EXPECT_TRUE(e.layout().bars[0].buttons[1].has_text);

  // Written in display order: cmd_index 0..n-1 without gaps, 99 kept.
  xml doc;
  customize::layout_to_document(e.layout(), doc);
  const Layout back = customize::layout_from_document(doc);
  EXPECT_EQ(ids_of(back.bars[0]), (std::vector<int>{-1, 99, 3, 1, -1, 2}));
  for (int i = 0; i < 6; ++i) {
    int index = -1;
    ASSERT_EQ(doc.select(0, xml::format_path("Customize/toolbar[0]/command[%d]", i).c_str()), 0);
    ASSERT_EQ(doc.get_int(0, "Customize/toolbar/command/cmd_index", &index), 0);
    EXPECT_EQ(index, i);
  }
}

TEST(Customize, RemovingTheMiddleButtonRenumbers) {
  Editor e = editor(customize::layout_from_ids({1, 2, 3, 4, 5}));
  EXPECT_TRUE(e.remove(0, 2));
  xml doc;
  customize::layout_to_document(e.layout(), doc);
  std::vector<int> indexes;
  ASSERT_EQ(doc.select(0, "Customize/toolbar[0]/command"), 0);
  do {
    int index = -1;
    ASSERT_EQ(doc.get_int(0, "Customize/toolbar/command/cmd_index", &index), 0);
    indexes.push_back(index);
  } while (doc.next(0, "Customize/toolbar/command") == 0);
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ids_of(e.layout().bars[0]), (std::vector<int>{1, 2, 4, 5}));
}

TEST(Customize, BarsAndButtonStates) {
  Editor e = editor(customize::layout_from_ids({1, -1, 2}));
  using S = customize::ButtonStates;
  // Nothing selected: only New (and nothing to delete on the first bar).
  EXPECT_EQ(e.buttons(0, -1, -1), (S{false, false, false, false, false, false, true}));
  // The first row: remove, down and its text mode.
  EXPECT_EQ(e.buttons(0, 0, 0), (S{true, true, false, true, true, false, true}));
  // The separator row: no text mode; the last row: no down.
  EXPECT_EQ(e.buttons(0, -1, 1), (S{false, true, true, true, false, false, true}));
  EXPECT_EQ(e.buttons(0, -1, 2), (S{false, true, true, false, true, false, true}));
  EXPECT_EQ(e.new_bar(), 1);
  EXPECT_TRUE(e.buttons(1, -1, -1).delete_bar);
  EXPECT_EQ(e.new_bar(), 2);
  EXPECT_EQ(e.new_bar(), 3);
  EXPECT_EQ(e.new_bar(), -1);
  EXPECT_FALSE(e.buttons(3, -1, -1).new_bar);
  EXPECT_FALSE(e.delete_bar(0));
  EXPECT_TRUE(e.delete_bar(2));
  EXPECT_EQ(e.bar_count(), 3);
  EXPECT_TRUE(e.current_rows(7).empty());
  EXPECT_TRUE(e.available_rows(-1).empty());
  e.reset();
  EXPECT_EQ(e.layout(), customize::default_layout());
}

TEST(Customize, SettingsValue) {
  ShellScratch scratch;
  EXPECT_EQ(customize::load(), customize::default_layout());  // nothing stored
  Layout layout = customize::layout_from_ids({5, -1, 6, 0, 7});
  layout.bars[1].buttons[0].has_text = true;
  ASSERT_EQ(customize::save(layout), 0);
  EXPECT_EQ(customize::load(), layout);
  // A damaged value gives the default layout.
  ASSERT_EQ(regstore::write_string(u"Customize", u"not a document"), 0);
  EXPECT_EQ(customize::load(), customize::default_layout());
}

}  // namespace
