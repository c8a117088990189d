// The story window's decisions without its widgets: the enabling and ticks
// of its commands, the colour and font texts it gives the page, and the
// close question's outcomes.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "publishing/story_window_rules.h"
#include "texts/text_ids.h"

namespace {

using story::WindowState;

// A page whose commands all report the given flags, unless listed.
WindowState page(bool usable, bool design, std::map<int, int> flags = {}, int otherwise = 2) {
  // Story and body are present by default, so a case that needs one missing clears it on its own
  // copy.
  WindowState s;
  s.usable = usable;
  s.design = design;
  s.has_story = true;
  s.has_body = true;
  // Captures by value, because the state and its query outlive this call. Commands not listed
  // answer 2, which lets a command run without ticking it; 0 refuses it.
  s.query = [flags, otherwise](int command) {
    const auto it = flags.find(command);
    return it == flags.end() ? otherwise : it->second;
  };
  return s;
}

// The cases come in pairs that differ in one condition. Cut needs design mode and the page's
// consent, select all works outside design mode, and bold stays enabled even when each query
// answers 0, while outdent obeys the refusal.
TEST(StoryWindowRules, Enabling) {
  struct Case {
    const char* what;
    int id;
    WindowState state;
    bool enabled;
  };
  WindowState modified = page(true, true);
  modified.modified = true;
  // Copied from the modified state, so the missing story is the one thing that can disable save
  // here.
  WindowState modified_without_story = modified;
  modified_without_story.has_story = false;
  WindowState in_cell = page(true, true);
  in_cell.in_cell = true;
  WindowState no_body = page(true, true);
  no_body.has_body = false;
  const Case cases[] = {
      {"close, always", txt::kStoryClose, page(false, false), true},
      {"save, unchanged", txt::kStorySave, page(true, true), false},
      {"save, changed", txt::kStorySave, modified, true},
      {"save, no story open", txt::kStorySave, modified_without_story, false},
      {"save, not ready", txt::kStorySave,
       [&] {
         // Works on a copy; the shared state is used by other cases and has to stay usable.
         auto s = modified;
         s.usable = false;
         return s;
       }(),
       false},
      {"print, ready", txt::kStoryPrint, page(true, false), true},
      {"print, not ready", txt::kStoryPrint, page(false, false), false},
      {"cut, page allows", txt::kCut, page(true, true), true},
      {"cut, page refuses", txt::kCut, page(true, true, {{16, 0}}), false},
      {"cut, not in design mode", txt::kCut, page(true, false), false},
      {"select all, outside design mode", txt::kSelectAll, page(true, false), true},
      {"undo, nothing to undo", txt::kUndo, page(true, true, {{43, 0}}), false},
      {"bold, ready", txt::kBold, page(true, true, {}, 0), true},
      {"bold, not ready", txt::kBold, page(false, true), false},
      {"outdent, page refuses", txt::kDecreaseIndent, page(true, true, {{2187, 0}}), false},
      {"new table, always", txt::kInsertTable, page(false, false), true},
      {"new row, outside a cell", txt::kInsertRow, page(true, true), false},
      {"new row, in a cell", txt::kInsertRow, in_cell, true},
      {"table properties, in a cell", txt::kTableProperties, in_cell, true},
      {"background, with a body", txt::kStoryBackgroundColor, page(true, true), true},
      {"background, without a body", txt::kStoryBackgroundColor, no_body, false},
      {"hidden e-mail button", txt::kEmail, page(true, true), false},
      {"an id of another window", txt::kFileMenu, page(true, true), false},
  };
  for (const Case& c : cases) EXPECT_EQ(story::command_enabled(c.id, c.state), c.enabled) << c.what;
}

TEST(StoryWindowRules, Ticks) {
  // Bold ticks from the page's bold query (latched 4, indeterminate 8).
  EXPECT_EQ(story::command_check(txt::kBold, page(true, true, {{95, 6}})), 1);
  // The flags are added up: 10 is 2 + 8, so the answer is 2, indeterminate, while 6 is 2 + 4 and
  // gives 1, ticked.
  EXPECT_EQ(story::command_check(txt::kBold, page(true, true, {{95, 10}})), 2);
  EXPECT_EQ(story::command_check(txt::kBold, page(true, true, {{95, 2}})), 0);
  // Same flags as the ticked case, but a page that is not usable shows no tick.
  EXPECT_EQ(story::command_check(txt::kBold, page(false, true, {{95, 6}})), 0);
  // Here the answer is 4 without the 2, and the latched flag alone is enough for a tick.
  EXPECT_EQ(story::command_check(txt::kBullets, page(true, true, {{2185, 4}})), 1);
  EXPECT_EQ(story::command_check(txt::kCenter, page(true, true, {{57, 4}, {94, 0}})), 1);
  // The same flags that tick centre must leave left alignment unticked.
  EXPECT_EQ(story::command_check(txt::kAlignLeft, page(true, true, {{57, 4}, {94, 0}})), 0);
  // Each query answers 6, latched, yet save shows no tick because it does not reflect the page's
  // formatting.
  EXPECT_EQ(story::command_check(txt::kStorySave, page(true, true, {}, 6)), 0);
  // The page command each formatting command runs.
  EXPECT_EQ(story::page_command(txt::kBold), 52);
  // Bold runs command 52 but takes its tick from query 95, so the number to run and the number to
  // ask are not interchangeable.
  EXPECT_EQ(story::page_command(txt::kFontColor), 55);
  EXPECT_EQ(story::page_command(txt::kHighlighting), 51);
  // 0 means that the command has no page command to run.
  EXPECT_EQ(story::page_command(txt::kStorySave), 0);
}

TEST(StoryWindowRules, ColorTexts) {
  // No colour is written as black, so the text alone cannot tell the two apart.
  EXPECT_EQ(story::color_text(std::nullopt), "#000000");
  // Two lower-case digits per part, with a leading zero kept: 0x01 becomes 01.
  EXPECT_EQ(story::color_text(story::Rgb{0xAB, 0x01, 0xEF}), "#ab01ef");
  EXPECT_EQ(story::color_text(story::Rgb{255, 0, 0}), "#ff0000");

  struct Case {
    const char16_t* text;
    std::optional<story::Rgb> color;
  };
  const Case cases[] = {
      {u"#336699", story::Rgb{0x33, 0x66, 0x99}},
      {u"  #FFF ", story::Rgb{255, 255, 255}},
      {u"rgb(204, 51, 0)", story::Rgb{204, 51, 0}},
      {u"rgba(1,2,3,0.5)", story::Rgb{1, 2, 3}},
      {u"rgba(0, 0, 0, 0)", std::nullopt},  // transparent: no colour
      {u"rgb(256, 0, 0)", std::nullopt},
      {u"rgb(1, 2)", std::nullopt},
      {u"rgb(1, 2, 3", std::nullopt},
      {u"#12345", std::nullopt},
      {u"#gg0000", std::nullopt},
      {u"#", std::nullopt},
      {u"red", std::nullopt},
      {u"", std::nullopt},
  };
  // Short hex doubles each digit, so #FFF gives 255 three times. A part above 255 refuses the
  // whole text instead of being cut to fit, and so do a missing bracket, a wrong digit count and a
  // colour name.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(story::parse_color(cases[i].text), cases[i].color) << i;
}

TEST(StoryWindowRules, FontTexts) {
  const std::pair<const char16_t*, std::optional<int>> sizes[] = {{u"1", 1},
                                                                  {u"7", 7},
                                                                  {u" 3 ", 3},
                                                                  {u"0", std::nullopt},
                                                                  {u"8", std::nullopt},
                                                                  {u"12", std::nullopt},
                                                                  {u"", std::nullopt},
                                                                  {u"x", std::nullopt}};
  // Only 1 to 7 count, with blanks around them ignored. 12 is refused as a whole, neither read as
  // its first digit nor taken for points.
  for (const auto& [text, size] : sizes) EXPECT_EQ(story::font_size_choice(text), size);

  // The first name of the list is taken, without its quotes of either kind or the blanks around
  // it.
  EXPECT_EQ(story::first_font_family(u"\"Times New Roman\", serif"), u"Times New Roman");
  EXPECT_EQ(story::first_font_family(u"Georgia"), u"Georgia");
  EXPECT_EQ(story::first_font_family(u" 'DejaVu Sans' "), u"DejaVu Sans");
  EXPECT_EQ(story::first_font_family(u""), u"");

  // Points are mapped onto the same 1 to 7 scale, and a size as large as 72 ends at 7.
  EXPECT_EQ(story::font_size_for_points(8), 1);
  EXPECT_EQ(story::font_size_for_points(12), 3);
  EXPECT_EQ(story::font_size_for_points(20), 5);
  EXPECT_EQ(story::font_size_for_points(72), 7);
}

// Lets the close decision run without a window: the test sets the modified flag and the outcome of
// a write, then reads how often save was called.
class FakeEditor : public story::ClosingEditor {
 public:
  bool modified() const override { return modified_; }
  bool save() override {
    // Counted before the outcome is known, so a failed write still shows as one attempt.
    ++saves;
    // A failed write leaves the story modified, so its changes still count as unsaved.
    if (writes) modified_ = false;
    return writes;
  }
  bool modified_ = false;
  bool writes = true;
  int saves = 0;
};

TEST(StoryWindowRules, Closing) {
  struct Case {
    const char* what;
    bool modified, writes;
    // Given even where no question is expected. The unchanged case answers cancel on purpose: if
    // the answer were consulted, the story would stay open and the case would fail.
    story::CloseAnswer answer;
    bool asked, closes;
    int saves;
  };
  using A = story::CloseAnswer;
  const Case cases[] = {
      {"unchanged: no question", false, true, A::kCancel, false, true, 0},
      {"yes: saved, closed", true, true, A::kYes, true, true, 1},
      {"yes, the write fails: stays", true, false, A::kYes, true, false, 1},
      {"no: closed unsaved", true, true, A::kNo, true, true, 0},
      {"cancel: stays", true, true, A::kCancel, true, false, 0},
  };
  for (const Case& c : cases) {
    FakeEditor editor;
    editor.modified_ = c.modified;
    editor.writes = c.writes;
    bool asked = false;
    // The question is passed as a callback, so an unchanged story can close without it ever being
    // put; asked records whether it ran.
    EXPECT_EQ(story::may_close(editor,
                               [&] {
                                 asked = true;
                                 return c.answer;
                               }),
              c.closes)
        << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    // Tells yes from no, which both close the story: yes has to save once, no must not save at
    // all.
    EXPECT_EQ(editor.saves, c.saves) << c.what;
    // Only a write that went through makes the story unchanged.
    EXPECT_EQ(editor.modified(), c.modified && !(c.answer == A::kYes && c.writes)) << c.what;
  }
}

}  // namespace
