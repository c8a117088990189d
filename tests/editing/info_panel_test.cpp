// The info panel's page, when it follows a commit, the popup's place for
// the run and the hold-to-scroll steps.
#include "editing/info_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"

namespace {

TEST(InfoPanel, ShowsThePersonsInfoPage) {
  testfs::EnglishTexts texts;
  FamilyBuilder b;
  const int p = b.person("Anna Kovacs", "female");
  b.birth(p, u"1850", {.city = u"Pecs"});
  const std::string page = strutil::wide_to_utf8(editing::info_panel_page(b.doc(), nullptr, p, {}));
  EXPECT_NE(page.find("Kovacs"), std::string::npos);
  // The same page the pickers show.
  EXPECT_EQ(editing::info_panel_page(b.doc(), nullptr, p, {}),
            html::build_person_html(b.doc(), p, html::kInfoPane).page);
  // Nobody: a valid empty page, not a failure.
  EXPECT_FALSE(editing::info_panel_page(b.doc(), nullptr, 987654, {}).empty());
  family::reset_state(family::current());
}

TEST(InfoPanel, FollowsTheChangesOfItsPerson) {
  PersonChangeList changes;
  changes.add(7);
  changes.add(9);
  EXPECT_TRUE(editing::info_panel_follows(changes, 9));
  EXPECT_FALSE(editing::info_panel_follows(changes, 8));
  EXPECT_FALSE(editing::info_panel_follows(changes, 0));
}

TEST(InfoPanel, PopupOpensWhereTheLastWasLeft) {
  editing::InfoWindowPlace place;
  using Point = editing::InfoWindowPlace::Point;
  // First: a third of the free width, centred in the height.
  EXPECT_EQ(place.place(0, 0, 1920, 1040, 300, 400), (Point{540, 320}));
  EXPECT_EQ(place.place(100, 40, 2020, 1080, 300, 400), (Point{540, 320}));
  place.remember(12, 34);
  EXPECT_EQ(place.place(0, 0, 1920, 1040, 300, 400), (Point{12, 34}));
}

TEST(InfoPanel, HoldToScroll) {
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 1}, {299, 1}, {300, 1}, {379, 1}, {380, 2}, {459, 2}, {460, 3}, {1100, 11}};
  for (const auto& [ms, steps] : cases) EXPECT_EQ(editing::scroll_steps_after(ms), steps) << ms;
}

}  // namespace
