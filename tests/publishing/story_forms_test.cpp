// What the story title and table properties dialogs make of what was typed.
#include "publishing/story_forms.h"

#include <gtest/gtest.h>

namespace {

TEST(StoryForms, Titles) {
  EXPECT_EQ(story::story_title(u"  The mill \t"), u"The mill");
  EXPECT_EQ(story::story_title(u" \t "), std::nullopt);
  EXPECT_EQ(story::story_title(u""), std::nullopt);
  EXPECT_EQ(story::story_title(std::u16string(90, u'x'))->size(), 80u);
  // Never half of a pair at the cut.
  std::u16string pair_at_cut(79, u'x');
  pair_at_cut += u"\U0001F600";
  EXPECT_EQ(story::story_title(pair_at_cut), std::u16string(79, u'x'));
}

TEST(StoryForms, TableAttributesShownAndChanged) {
  // A table without border, padding and spacing shows the browser's values.
  story::TableAttributes stored;
  stored.border_color = u"#a0b0c0";
  stored.width = u"300px";
  const story::TableAttributes shown = story::shown_table_attributes(stored);
  EXPECT_EQ(shown.border, u"0");
  EXPECT_EQ(shown.cell_padding, u"1");
  EXPECT_EQ(shown.cell_spacing, u"2");
  EXPECT_EQ(shown.border_color, u"#A0B0C0");
  EXPECT_EQ(shown.width, u"300");

  story::TableAttributes typed;
  typed.border = u"2";
  typed.width = u"50%";
  typed.height = u"";
  story::TableChange change = story::table_change(typed);
  EXPECT_EQ(change.attributes, (std::vector<std::pair<std::string, std::u16string>>{{"border", u"2"}}));
  EXPECT_EQ(change.width, u"50%");
  EXPECT_EQ(change.height, std::nullopt);  // an empty field leaves the height alone
}

// A plain number is in pixels; a length typed with its unit keeps it, so a
// width shown as "300" and typed back as "300px" stays "300px".
TEST(StoryForms, WidthAndHeightTyped) {
  const struct {
    std::u16string typed;
    std::optional<std::u16string> style;
  } cases[] = {
      {u"300", u"300px"}, {u" 300 ", u"300px"}, {u"12.5", u"12.5px"}, {u"300px", u"300px"},
      {u"50%", u"50%"},   {u"2em", u"2em"},     {u"", std::nullopt},  {u"  ", std::nullopt},
  };
  for (const auto& c : cases) {
    story::TableAttributes typed;
    typed.width = c.typed;
    typed.height = c.typed;
    const story::TableChange change = story::table_change(typed);
    EXPECT_EQ(change.width, c.style) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(change.height, c.style) << std::string(c.typed.begin(), c.typed.end());
  }
}

}  // namespace
