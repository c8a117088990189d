#include "shell/settings_form.h"

#include <cerrno>
#include <cstdlib>

#include "charts/chart_options_form.h"
#include "charts/full_chart_page_rules.h"
#include "model/accessories.h"
#include "model/changes.h"
#include "model/family.h"
#include "platform/regstore.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/trace.h"

namespace settingsdlg {

namespace {

constexpr const char* kChartPath = "Settings/chart_options";
constexpr const char* kPlacePath = "Settings/place_options";
constexpr const char* kDatePath = "Settings/date_format_options";

// The element's unsigned decimal text; false when missing or not a number.
bool read_word(xml& settings, const char* path, uint32_t* value) {
  KeepLastError keep;
  const char* text = nullptr;
  if (settings.get_text_ptr(0, path, &text) || !text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno || *end || parsed < INT32_MIN || parsed > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// The stored word, or the live one written into the document.
int load_word(xml& settings, const char* path, uint32_t live, uint32_t* value) {
  if (read_word(settings, path, value)) return 0;
  *value = live;
  return settings.set_uint(0, path, live);
}

}  // namespace

int date_position(uint32_t word) {
  int position = 0;
  for (int k = 0; k < 4; ++k) {
    if (word & kDateBits[k]) position = k;
  }
  return position;
}

uint32_t stored_place_options(xml& settings, uint32_t fallback) {
  uint32_t value = 0;
  return read_word(settings, kPlacePath, &value) ? value : fallback;
}

uint32_t stored_date_options(xml& settings, uint32_t fallback) {
  uint32_t value = 0;
  return read_word(settings, kDatePath, &value) ? value : fallback;
}

int FormattingForm::load(xml& settings, uint32_t live_place, uint32_t live_date) {
  uint32_t place = 0;
  int failed = load_word(settings, kPlacePath, live_place, &place);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) checked[r][c] = kPlaceGrid[r][c] && (place & kPlaceGrid[r][c]);
  }
  failed |= load_word(settings, kDatePath, live_date, &date_word);
  date = date_position(date_word);
  return failed;
}

uint32_t FormattingForm::place_word() const {
  uint32_t word = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (checked[r][c]) word |= kPlaceGrid[r][c];
    }
  }
  return word;
}

int FormattingForm::store(xml& settings) {
  if (settings.set_uint(0, kPlacePath, place_word())) return 1;
  const uint32_t chosen = kDateBits[date >= 0 && date < 4 ? date : 0];
  if (chosen == stored_date_options(settings, date_word)) return 0;
  if (settings.set_uint(0, kDatePath, chosen)) return 1;
  date_word = chosen;
  return 0;
}

int load_live_options(const LiveOptions& live) {
  xml settings;
  if (regstore::read_xml(kValueName, settings, "Settings")) {
    // A missing value starts the document; one that cannot be read leaves
    // the defaults live and is left alone, with the other settings in it.
    if (settings.is_cursor_open(0) || g_last_error != err::registry) return 1;
    if (settings.create(nullptr, "Settings")) return 1;
  }
  // The chart word group by group: a damaged group keeps the live choice.
  // A missing word is written with the live one.
  uint32_t chart_word = 0;
  const bool chart_stored = read_word(settings, kChartPath, &chart_word);
  if (chart_stored) chart::apply_stored_chart_word(chart_word, live.chart);
  uint32_t place = 0;
  uint32_t date = 0;
  const bool place_stored = read_word(settings, kPlacePath, &place);
  const bool date_stored = read_word(settings, kDatePath, &date);
  if (place_stored) live.place = place;
  if (date_stored) live.date = date;
  if (chart_stored && place_stored && date_stored) return 0;
  if (!chart_stored && settings.set_uint(0, kChartPath, live.chart.value())) return 1;
  if (!place_stored && settings.set_uint(0, kPlacePath, live.place.value)) return 1;
  if (!date_stored && settings.set_uint(0, kDatePath, live.date.value)) return 1;
  return regstore::write_xml(kValueName, settings) ? 1 : 0;
}

SettingsChange apply_settings(xml& settings, const LiveOptions& live) {
  SettingsChange change;
  const bool large_before = live.chart.large_boxes();
  change.charts = chart::apply_chart_settings(settings, live.chart);
  // The derived data keep the boxes' date lines only for the large sizes.
  const bool box_dates = live.chart.large_boxes() != large_before;
  bool forms = false;
  const uint32_t place = stored_place_options(settings, live.place.value);
  const uint32_t date = stored_date_options(settings, live.date.value);
  if (place != live.place.value) {
    live.place.set(place, 0xFFFFFFFFu);
    forms = true;
  }
  if (date != live.date.value) {
    live.date.set(date, 0xFFFFFFFFu);
    forms = true;
  }
  change.display = box_dates || forms;
  change.box_size_only = box_dates && !forms;
  // Dates and places are shown in the charts' boxes too.
  if (change.display) change.charts = true;
  return change;
}

void refresh_displayed_data(family::Database& db, const SettingsChange& change, const std::function<void()>& beside,
                            const std::function<void()>& then) {
  if (!change.display || !db.is_open()) {
    if (beside) beside();
    if (then) then();
    return;
  }
  // Only the texts the settings decide: the rest of the derived data is
  // current since the opening. What cannot be recomputed keeps its earlier
  // text; the lists still refill.
  const auto recompute = [&db, &change] {
    const int failed =
        change.box_size_only ? person::recompute_box_dates(db.doc) : person::recompute_display_texts(db.doc);
    if (failed) trace::error("settings", "the displayed data were not all recomputed");
  };
  if (beside) {
    slices::side_by_side(beside, recompute);
  } else {
    recompute();
  }
  if (then) then();
  // The boxes' date lines are shown by the charts alone, which follow the
  // settings themselves: the lists and windows need not be told.
  if (!change.box_size_only) family::announce(db, family::ChangeKind::Settings);
}

}  // namespace settingsdlg
