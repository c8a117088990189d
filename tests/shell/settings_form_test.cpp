// The settings dialog's rules: the field-formatting page's load and store,
// and what OK changes in the live option words.
#include <gtest/gtest.h>

#include <string>

#include "model/accessories.h"
#include "model/changes.h"
#include "model/family.h"
#include "model/place_value.h"
#include "shell/settings_form.h"
#include "tests/model/family_builder.h"

namespace {

using settingsdlg::FormattingForm;
using settingsdlg::SettingsChange;

class SettingsForm : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(settings.create(nullptr, "Settings"), 0); }
  std::string text(const char* path) {
    const char* t = nullptr;
    return settings.get_text_ptr(0, path, &t) == 0 && t ? t : "";
  }
  void set(const char* path, const char* value) { ASSERT_EQ(settings.set_text(0, path, value), 0); }
  xml settings;
};

TEST_F(SettingsForm, FreshSettingsShowEveryPartAndIso) {
  FormattingForm form;
  ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
  // The missing values are written at once.
  EXPECT_EQ(text("Settings/place_options"), "46526");
  EXPECT_EQ(text("Settings/date_format_options"), "1");
  EXPECT_EQ(form.date, 0);
  for (int r = 0; r < settingsdlg::kRows; ++r) {
    for (int c = 0; c < settingsdlg::kColumns; ++c)
      EXPECT_EQ(form.checked[r][c], settingsdlg::kPlaceGrid[r][c] != 0) << r << "," << c;
  }
  EXPECT_EQ(form.place_word(), 0xB5BEu);
}

TEST_F(SettingsForm, StoredValuesAndTheirRoundTrip) {
  struct Case {
    const char* place;  // null: missing
    const char* date;
    uint32_t place_shown;
    int date_shown;
    const char* date_stored;  // after leaving the page untouched
  };
  const Case cases[] = {
      {"46522", "2", 0xB5BA, 1, "2"},
      {"0", "8", 0, 3, "8"},
      {"4294967295", "4", 0xB5BE, 2, "4"},  // bits beyond the grid are not shown
      {"abc", "", 0xB5BE, 0, "1"},          // unreadable values take the live ones
      {nullptr, "3", 0xB5BE, 1, "2"},       // two bits: the higher one shows, and is stored
      {"4096", "16", 0x1000, 0, "1"},       // no date bit: ISO
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place ? c.place : "missing");
    ASSERT_EQ(settings.clear(), 0);
    ASSERT_EQ(settings.create(nullptr, "Settings"), 0);
    if (c.place) set("Settings/place_options", c.place);
    set("Settings/date_format_options", c.date);
    FormattingForm form;
    ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
    EXPECT_EQ(form.place_word(), c.place_shown);
    EXPECT_EQ(form.date, c.date_shown);
    ASSERT_EQ(form.store(settings), 0);
    EXPECT_EQ(text("Settings/place_options"), std::to_string(c.place_shown));
    EXPECT_EQ(text("Settings/date_format_options"), c.date_stored);
  }
}

TEST_F(SettingsForm, DatePositionIsTheHighestKnownBit) {
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}, {15, 3}, {16, 0}};
  for (auto [word, position] : cases) EXPECT_EQ(settingsdlg::date_position(word), position) << word;
}

TEST_F(SettingsForm, UncheckingTheAddressCityStoresB5BA) {
  FormattingForm form;
  ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
  form.checked[2][1] = false;
  form.date = 1;
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/place_options"), std::to_string(0xB5BA));
  EXPECT_EQ(text("Settings/date_format_options"), "2");
}

void put(xml& settings, const char* path, const char* value) { ASSERT_EQ(settings.set_text(0, path, value), 0); }

// What OK changes, from the document as the pages left it.
TEST_F(SettingsForm, OkClassifiesWhatChanged) {
  struct Case {
    const char* name;
    void (*edit)(xml&);
    SettingsChange change;
    uint32_t chart, place, date;  // the live words afterwards
  };
  const Case cases[] = {
      {"nothing", [](xml&) {}, {false, false}, 73, 0xB5BE, 1},
      {"same words written", [](xml& s) { put(s, "Settings/chart_options", "73");
         put(s, "Settings/place_options", "46526"); },
       {false, false}, 73, 0xB5BE, 1},
      {"a limit", [](xml& s) {
         put(s, "Settings/atree_maxgen", "5");
         ASSERT_EQ(s.set_attr(0, "Settings/atree_maxgen/mod", "yes"), 0);
       }, {true, false}, 73, 0xB5BE, 1},
      {"brightness", [](xml& s) { put(s, "Settings/chart_options", "81"); }, {true, false}, 81, 0xB5BE, 1},
      {"small to middle", [](xml& s) { put(s, "Settings/chart_options", "74"); }, {true, false}, 74, 0xB5BE, 1},
      // The derived data keep date lines only for large boxes.
      {"small to large", [](xml& s) { put(s, "Settings/chart_options", "76"); }, {true, true}, 76, 0xB5BE, 1},
      {"place", [](xml& s) { put(s, "Settings/place_options", "46522"); }, {true, true}, 73, 0xB5BA, 1},
      {"date", [](xml& s) { put(s, "Settings/date_format_options", "2"); }, {true, true}, 73, 0xB5BE, 2},
      {"higher bits of the chart word", [](xml& s) { put(s, "Settings/chart_options", "329"); }, {false, false}, 73,
       0xB5BE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(settings.clear(), 0);
    ASSERT_EQ(settings.create(nullptr, "Settings"), 0);
    c.edit(settings);
    ChartOptions chart;
    OptionWord place{0xB5BE};
    OptionWord date{1};
    EXPECT_EQ(settingsdlg::apply_settings(settings, {chart, place, date}), c.change);
    EXPECT_EQ(chart.value(), c.chart);
    EXPECT_EQ(place.value, c.place);
    EXPECT_EQ(date.value, c.date);
    // The marks never reach the store.
    EXPECT_FALSE(settings.exists(0, "Settings/atree_maxgen/mod"));
  }
}

class CountingObserver : public family::ChangeObserver {
 public:
  CountingObserver() { family::add_observer(this); }
  ~CountingObserver() override { family::remove_observer(this); }
  void database_changed(family::Database&, const family::Change& change) override {
    if (change.kind == family::ChangeKind::Settings) ++settings;
  }
  int settings = 0;
};

// A new place form reaches the derived person data, and the lists hear of it;
// a change of the charts alone leaves both alone.
TEST(SettingsRefresh, DisplayChangeRecomputesAndAnnounces) {
  const uint32_t saved = g_place_options;
  FamilyBuilder b;
  const int anna = b.person("Anna Kovacs", "female");
  b.birth(anna, u"1900", {.city = u"Pecs", .country = u"Hungary"});
  g_place_options = place::kDefaultOptions;
  ASSERT_EQ(person::recompute_all_accessories(), 0);
  const std::string path = xml::format_path("Family/persons/person[id=%d]/accessories/born_place", anna);
  auto born_place = [&] {
    const char* t = nullptr;
    return g_family_doc.get_text_ptr(0, path.c_str(), &t) == 0 && t ? std::string(t) : std::string();
  };
  const std::string before = born_place();
  ASSERT_NE(before.find("Hungary"), std::string::npos);
  CountingObserver observer;

  g_place_options = place::kDefaultOptions & ~place::kEventCountry;
  settingsdlg::refresh_displayed_data({.charts = true, .display = false});
  EXPECT_EQ(born_place(), before);
  EXPECT_EQ(observer.settings, 0);

  settingsdlg::refresh_displayed_data({.charts = true, .display = true});
  EXPECT_EQ(born_place().find("Hungary"), std::string::npos);
  EXPECT_NE(born_place().find("Pecs"), std::string::npos);
  EXPECT_EQ(observer.settings, 1);
  g_place_options = saved;
}

}  // namespace
