// The settings dialog's rules: the field-formatting page's load and store,
// and what OK changes in the live option words.
#include <gtest/gtest.h>

#include <string>

#include "bench/synthetic_family.h"
#include "charts/full_chart_layout.h"
#include "model/accessories.h"
#include "model/changes.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "platform/regstore.h"
#include "shell/settings_form.h"
#include "tests/model/family_builder.h"
#include "tests/shell/shell_fixture.h"

namespace {

using settingsdlg::FormattingForm;
using settingsdlg::SettingsChange;

// Follows the option words from the settings document to the live program and on to the displayed
// data. FormattingForm turns the stored place and date words into check boxes and a list position
// and back. apply_settings compares the document with the live words, updates them and reports
// which refresh is due, while load_live_options fills the words at start-up.
// refresh_displayed_data then recomputes as much of the family document as that report asks for.
// The fixture gives its tests an empty document each; the later tests work on the global option
// words and the current family, and put the words back at the end.
class SettingsForm : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(settings.create(nullptr, "Settings"), 0); }
  // A missing value and an empty one both come back as an empty string. The text is copied, so it
  // outlives later changes of the document.
  std::string text(const char* path) {
    const char* t = nullptr;
    return settings.get_text_ptr(0, path, &t) == 0 && t ? t : "";
  }
  void set(const char* path, const char* value) { ASSERT_EQ(settings.set_text(0, path, value), 0); }
  xml settings;
};

TEST_F(SettingsForm, FreshSettingsShowEveryPartAndIso) {
  FormattingForm form;
  // 0xB5BE (46526) and 1 stand for the live words, which load falls back on when the document
  // holds none.
  ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
  // The missing values are written at once.
  EXPECT_EQ(text("Settings/place_options"), "46526");
  EXPECT_EQ(text("Settings/date_format_options"), "1");
  EXPECT_EQ(form.date, 0);
  for (int r = 0; r < settingsdlg::kRows; ++r) {
    // 0xB5BE holds every bit of the grid, so each cell with an option is checked. A cell of 0
    // carries no option and must stay unchecked.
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
      {"46522", "2", 0xB5BA, 1, "2"},      {"0", "8", 0, 3, "8"},
      {"4294967295", "4", 0xB5BE, 2, "4"},  // bits beyond the grid are not shown
      {"abc", "", 0xB5BE, 0, "1"},          // unreadable values take the live ones
      {nullptr, "3", 0xB5BE, 1, "2"},       // two bits: the higher one shows, and is stored
      {"4096", "16", 0x1000, 0, "1"},       // no date bit: ISO
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place ? c.place : "missing");
    // All cases share the fixture's document, so it is emptied and given a new root; otherwise the
    // missing place word of one case would be found from the case before.
    ASSERT_EQ(settings.clear(), 0);
    ASSERT_EQ(settings.create(nullptr, "Settings"), 0);
    if (c.place) set("Settings/place_options", c.place);
    set("Settings/date_format_options", c.date);
    FormattingForm form;
    ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
    EXPECT_EQ(form.place_word(), c.place_shown);
    EXPECT_EQ(form.date, c.date_shown);
    ASSERT_EQ(form.store(settings), 0);
    // What is stored is the word as shown, not as read: 4294967295 comes back as 46526, since only
    // bits of the grid survive the round trip.
    EXPECT_EQ(text("Settings/place_options"), std::to_string(c.place_shown));
    EXPECT_EQ(text("Settings/date_format_options"), c.date_stored);
  }
}

TEST_F(SettingsForm, DatePositionIsTheHighestKnownBit) {
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}, {15, 3}, {16, 0}};
  // 5 is 4 + 1, so the bit 4 wins and gives position 2. 16 lies above the four known bits and
  // falls back to position 0.
  for (auto [word, position] : cases) EXPECT_EQ(settingsdlg::date_position(word), position) << word;
}

TEST_F(SettingsForm, UncheckingTheAddressCityStoresB5BA) {
  FormattingForm form;
  ASSERT_EQ(form.load(settings, 0xB5BE, 1), 0);
  // This box carries the bit 4, so clearing it turns 0xB5BE into 0xB5BA.
  form.checked[2][1] = false;
  // A position is stored as its bit: position 1 becomes 1 << 1, which is 2.
  form.date = 1;
  ASSERT_EQ(form.store(settings), 0);
  EXPECT_EQ(text("Settings/place_options"), std::to_string(0xB5BA));
  EXPECT_EQ(text("Settings/date_format_options"), "2");
}

// A free function and not the fixture's set, because the edits below are lambdas without captures,
// as a plain function pointer requires.
void put(xml& settings, const char* path, const char* value) { ASSERT_EQ(settings.set_text(0, path, value), 0); }

// What OK changes, from the document as the pages left it.
TEST_F(SettingsForm, OkClassifiesWhatChanged) {
  struct Case {
    const char* name;
    void (*edit)(xml&);
    // In the order charts, display, box_size_only; a third value left out is false.
    SettingsChange change;
    uint32_t chart, place, date;  // the live words afterwards
  };
  const Case cases[] = {
      {"nothing", [](xml&) {}, {false, false}, 73, 0xB5BE, 1},
      {"same words written",
       [](xml& s) {
         // These equal the live words. A change is judged by value, so writing a word again
         // reports nothing.
         put(s, "Settings/chart_options", "73");
         put(s, "Settings/place_options", "46526");
       },
       {false, false},
       73,
       0xB5BE,
       1},
      {"a limit",
       [](xml& s) {
         // This limit is none of the three live words. It comes with its mod mark, asks for the
         // charts alone and leaves the words as they were.
         put(s, "Settings/atree_maxgen", "5");
         ASSERT_EQ(s.set_attr(0, "Settings/atree_maxgen/mod", "yes"), 0);
       },
       {true, false},
       73,
       0xB5BE,
       1},
      {"brightness", [](xml& s) { put(s, "Settings/chart_options", "81"); }, {true, false}, 81, 0xB5BE, 1},
      {"small to middle", [](xml& s) { put(s, "Settings/chart_options", "74"); }, {true, false}, 74, 0xB5BE, 1},
      // The derived data keep date lines only for large boxes.
      {"small to large", [](xml& s) { put(s, "Settings/chart_options", "76"); }, {true, true, true}, 76, 0xB5BE, 1},
      {"small to large and place",
       [](xml& s) {
         // 76 is 73 with the size bit 1 replaced by 4. Since the place word changes too,
         // box_size_only must be false, or the places would keep their old form.
         put(s, "Settings/chart_options", "76");
         put(s, "Settings/place_options", "46522");
       },
       {true, true, false},
       76,
       0xB5BA,
       1},
      {"small to large and date",
       [](xml& s) {
         // As with the place: a new date form reaches more than the boxes' date lines, so the
         // short way is not allowed.
         put(s, "Settings/chart_options", "76");
         put(s, "Settings/date_format_options", "2");
       },
       {true, true, false},
       76,
       0xB5BE,
       2},
      {"place", [](xml& s) { put(s, "Settings/place_options", "46522"); }, {true, true}, 73, 0xB5BA, 1},
      {"date", [](xml& s) { put(s, "Settings/date_format_options", "2"); }, {true, true}, 73, 0xB5BE, 2},
      {"higher bits of the chart word",
       [](xml& s) { put(s, "Settings/chart_options", "329"); },
       {false, false},
       73,
       0xB5BE,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(settings.clear(), 0);
    ASSERT_EQ(settings.create(nullptr, "Settings"), 0);
    c.edit(settings);
    // Fresh live words for each case, because apply_settings writes into them. A new ChartOptions
    // starts at 73.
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

// The choices of the settings dialog hold after a restart: the live words
// are loaded at start-up from what the dialog stored.
TEST(LiveOptions, LoadedAtStartUpFromTheStoredSettings) {
  // Must come before the first use of the store: it points the configuration home at a scratch
  // folder and reloads the registry, so the cases read and write there.
  ShellScratch scratch;
  // Reads the store anew on each call, so it sees what was really written. The text is copied
  // because the document ends with the call.
  auto stored = [](const char* path) {
    xml doc;
    const char* t = nullptr;
    if (regstore::read_xml(settingsdlg::kValueName, doc, "Settings") || doc.get_text_ptr(0, path, &t) || !t)
      return std::string();
    return std::string(t);
  };
  struct Case {
    const char* name;
    const char* chart;  // stored words; null: missing
    const char* place;
    const char* date;
    uint32_t live_chart, live_place, live_date;
    const char* place_after;  // stored afterwards
    const char* date_after;
    const char* chart_after;
  };
  const Case cases[] = {
      {"first start", nullptr, nullptr, nullptr, 73, 0xB5BE, 1, "46526", "1", "73"},
      {"long locale dates, fewer place parts, large dark boxes", "84", "4096", "8", 84, 0x1000, 8, "4096", "8", "84"},
      {"only the date stored", nullptr, nullptr, "2", 73, 0xB5BE, 2, "46526", "2", "73"},
      {"an unreadable date word", nullptr, "46522", "x", 73, 0xB5BA, 1, "46522", "1", "73"},
      // Two box sizes: the size stays, brightness and lines are taken.
      {"a damaged box size", "147", "46526", "1", 0x91, 0xB5BE, 1, "46526", "1", "147"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool first_start = !c.chart && !c.place && !c.date;
    if (first_start) {
      ASSERT_EQ(regstore::write_string(settingsdlg::kValueName, nullptr), 0);
    } else {
      xml doc;
      ASSERT_EQ(doc.create(nullptr, "Settings"), 0);
      // An element the loader has no business with; it shows further down that writing the missing
      // words keeps the rest of the document.
      ASSERT_EQ(doc.set_text(0, "Settings/other", "kept"), 0);
      if (c.chart) {
        ASSERT_EQ(doc.set_text(0, "Settings/chart_options", c.chart), 0);
      }
      if (c.place) {
        ASSERT_EQ(doc.set_text(0, "Settings/place_options", c.place), 0);
      }
      if (c.date) {
        ASSERT_EQ(doc.set_text(0, "Settings/date_format_options", c.date), 0);
      }
      ASSERT_EQ(regstore::write_xml(settingsdlg::kValueName, doc), 0);
    }

    // The words of a fresh process.
    ChartOptions chart;
    OptionWord place{0xB5BE};
    OptionWord date{1};
    ASSERT_EQ(settingsdlg::load_live_options({chart, place, date}), 0);
    // For 147, which is 128 + 16 + 2 + 1, two size bits are set. The size stays at the default 1
    // and the other bits are taken: 128 + 16 + 1 is 0x91.
    EXPECT_EQ(chart.value(), c.live_chart);
    EXPECT_EQ(place.value, c.live_place);
    EXPECT_EQ(date.value, c.live_date);
    EXPECT_EQ(stored("Settings/place_options"), c.place_after);
    EXPECT_EQ(stored("Settings/date_format_options"), c.date_after);
    // Missing words are filled in with the live ones, but the damaged 147 stays stored as it was,
    // unlike the unreadable date word, which is replaced by 1.
    EXPECT_EQ(stored("Settings/chart_options"), c.chart_after);
    if (!first_start) {
      EXPECT_EQ(stored("Settings/other"), "kept");
    }
  }
}

TEST(LiveOptions, AnUnreadableSettingsValueKeepsTheDefaultsAndIsNotOverwritten) {
  ShellScratch scratch;
  ASSERT_EQ(regstore::write_string(settingsdlg::kValueName, u"not a document"), 0);
  ChartOptions chart;
  OptionWord place{0xB5BE};
  OptionWord date{1};
  // A single unreadable word is replaced and the load still answers 0. Here the whole value cannot
  // be parsed, so the answer is 1 and no word is touched.
  EXPECT_EQ(settingsdlg::load_live_options({chart, place, date}), 1);
  EXPECT_EQ(chart.value(), 73u);
  EXPECT_EQ(place.value, 0xB5BEu);
  EXPECT_EQ(date.value, 1u);
  char16_t kept[64] = {};
  ASSERT_EQ(regstore::read_string(settingsdlg::kValueName, kept, 64), 0);
  EXPECT_EQ(std::u16string(kept), u"not a document");
}

// Counts the announcements of changed settings and ignores other kinds of change. Registration is
// tied to the object's life, so a test that returns early on a failed assertion leaves no dangling
// pointer among the observers.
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
  // The starting point: the derived places are written with the default form, before any option
  // changes.
  ASSERT_EQ(person::recompute_all_accessories(family::current().doc), 0);
  const std::string path = xml::format_path("Family/persons/person[id=%d]/accessories/born_place", anna);
  auto born_place = [&] {
    const char* t = nullptr;
    return family::current().doc.get_text_ptr(0, path.c_str(), &t) == 0 && t ? std::string(t) : std::string();
  };
  const std::string before = born_place();
  // Without the country here, its absence further down would prove nothing.
  ASSERT_NE(before.find("Hungary"), std::string::npos);
  CountingObserver observer;

  // Changed before the first refresh on purpose: the call for the charts alone has a new form it
  // could pick up, and born_place must still be the old text.
  g_place_options = place::kDefaultOptions & ~place::kEventCountry;
  settingsdlg::refresh_displayed_data(family::current(), {.charts = true, .display = false});
  EXPECT_EQ(born_place(), before);
  EXPECT_EQ(observer.settings, 0);

  settingsdlg::refresh_displayed_data(family::current(), {.charts = true, .display = true});
  EXPECT_EQ(born_place().find("Hungary"), std::string::npos);
  EXPECT_NE(born_place().find("Pecs"), std::string::npos);
  // Exactly one announcement, from the second call; the first added none.
  EXPECT_EQ(observer.settings, 1);
  g_place_options = saved;
}

// A change of the box size alone writes the date lines only, which only the
// charts show: the lists and windows are not told. With a new place form,
// the places are written too, and told.
TEST(SettingsRefresh, BoxSizeAloneWritesOnlyTheDateLines) {
  const uint32_t saved_place = g_place_options, saved_chart = g_chart_options.value();
  FamilyBuilder b;
  const int anna = b.person("Anna Kovacs", "female");
  b.birth(anna, u"1900", {.city = u"Pecs", .country = u"Hungary"});
  g_place_options = place::kDefaultOptions;
  // The mask limits the change to the size bits; brightness and lines keep their values. The
  // restore at the end uses a full mask to bring back the whole word.
  g_chart_options.set(ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
  ASSERT_EQ(person::recompute_all_accessories(family::current().doc), 0);
  const std::string path = xml::format_path("Family/persons/person[id=%d]/accessories/", anna);
  auto text = [&](const char* element) {
    const char* t = nullptr;
    return family::current().doc.get_text_ptr(0, (path + element).c_str(), &t) == 0 && t ? std::string(t)
                                                                                         : std::string("<none>");
  };
  // Small boxes have no date line in the derived data, so the element itself is missing.
  ASSERT_EQ(text("born_date"), "<none>");
  CountingObserver observer;

  // Both words change, but the first refresh is told of the box size alone. That the country is
  // still in born_place afterwards shows that the places were not recomputed.
  g_place_options = place::kDefaultOptions & ~place::kEventCountry;
  g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
  settingsdlg::refresh_displayed_data(family::current(), {.charts = true, .display = true, .box_size_only = true});
  EXPECT_NE(text("born_date").find("1900"), std::string::npos);
  EXPECT_NE(text("born_place").find("Hungary"), std::string::npos);
  EXPECT_EQ(observer.settings, 0);

  // The same words again, now without the short way: the places lose the country, the date line
  // stays, and the observers are told once.
  settingsdlg::refresh_displayed_data(family::current(), {.charts = true, .display = true, .box_size_only = false});
  EXPECT_EQ(text("born_place").find("Hungary"), std::string::npos);
  EXPECT_NE(text("born_date").find("1900"), std::string::npos);
  EXPECT_EQ(observer.settings, 1);
  g_place_options = saved_place;
  g_chart_options.set(saved_chart, 0xFFFFFFFF);
}

}  // namespace

namespace {

// The full chart's layout for the new box size runs beside the recompute of
// the date lines, one on the index, the other on the document: the document
// and the chart are those of the two done one after the other.
TEST(SettingsBeside, LayoutBesideTheRecomputeIsTheLayoutAfterIt) {
  const uint32_t saved_chart = g_chart_options.value();
  family::reset_state(family::current());
  xml& doc = family::current().doc;
  // The same size and seed are used for the second document below, so both start out equal and
  // their texts can be compared.
  ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = 2000, .seed = 9}), 0);
  g_chart_options.set(ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
  ASSERT_EQ(person::recompute_all_derived(doc), 0);
  ChartGraph beside;
  ASSERT_EQ(beside.build(doc), 0);
  // Laid out for small boxes first, so the later layout has to replace positions already there.
  chart::layout_full_chart(beside, g_chart_metrics);

  g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
  // A copy taken after the size changed. The layout beside the recompute reads it instead of the
  // global, and the fresh chart below is laid out with the same measures.
  const ChartMetrics large = g_chart_metrics;
  // The callback touches only the graph, while the recompute writes the document. Both must be
  // done when the call returns, since the next steps read both.
  settingsdlg::refresh_displayed_data(family::current(), {.charts = true, .display = true, .box_size_only = true},
                                      [&] { chart::layout_full_chart(beside, large); });
  // The graph was built before the date lines existed; this brings its display data up to the
  // document without a new build.
  ASSERT_TRUE(beside.refresh_display(doc));
  const auto text_of = [](xml& d) {
    std::string text;
    // EXPECT and not ASSERT, because a lambda that returns a value cannot hold a fatal assertion.
    EXPECT_EQ(d.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
    return text;
  };
  const std::string after = text_of(doc);
  ChartGraph fresh;
  ASSERT_EQ(fresh.build(doc), 0);
  chart::layout_full_chart(fresh, large);

  xml alone;
  ASSERT_EQ(bench::build_synthetic_family(alone, {.persons = 2000, .seed = 9}), 0);
  g_chart_options.set(ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
  ASSERT_EQ(person::recompute_all_derived(alone), 0);
  g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
  // The plain sequence on a document of its own: derive with small boxes, switch to large, then
  // write the date lines. The result must equal the other document character for character.
  ASSERT_EQ(person::recompute_box_dates(alone), 0);
  EXPECT_EQ(after, text_of(alone));

  // Fatal, because the loop indexes both node lists with the count of the fresh one.
  ASSERT_EQ(beside.node_count(), fresh.node_count());
  // Differences are counted and checked once, so a broken layout gives one failure and not one for
  // each node.
  int differ = 0;
  for (int i = 0; i < fresh.node_count(); ++i) {
    const ChartNode &a = beside.nodes[i], &b = fresh.nodes[i];
    differ +=
        a.x != b.x || a.y != b.y || a.details() != b.details() || a.partners != b.partners || a.mother != b.mother;
  }
  EXPECT_EQ(differ, 0);
  g_chart_options.set(saved_chart, 0xFFFFFFFF);
  // Empties the current family again, so that later tests do not find the 2000 persons.
  family::reset_state(family::current());
}

}  // namespace
