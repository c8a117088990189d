// The rules of the settings dialog without its windows: the field-formatting
// page (which parts of places are shown, the date form) and what the
// dialog's OK changes in the live option words. The pages only show the
// values and hand them here.
#pragma once

#include <cstdint>
#include <functional>

#include "model/database.h"
#include "model/options.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace settingsdlg {

// Text ids of the dialog and the field-formatting page.
constexpr int kTitle = txt::kSettingsTitle;
constexpr int kFormattingCaption = txt::kFieldFormatting;
constexpr int kPlaceGroup = txt::kPlaceOptions;
constexpr int kPlacePrompt = txt::kChoosePlaceParts;
constexpr int kDateLabel = txt::kDateOptions;
constexpr int kColumnTexts[5] = {txt::kSettingsStreet, txt::kSettingsCity, txt::kSettingsRegion, txt::kSettingsZip,
                                 txt::kSettingsCountry};  // street ... country
constexpr int kRowTexts[3] = {txt::kPlaceBirthDeathWedding, txt::kPlaceOfSchoolWorkplace,
                              txt::kSettingsAddress};  // events, school/work, address
// The date forms in list order: ISO, GEDCOM, short and long locale form.
constexpr int kDateTexts[4] = {txt::kIso8601Format, txt::kGedcomFormat, txt::kWindowsUserLocaleShortFormat,
                               txt::kWindowsUserLocaleLongFormat};
constexpr uint32_t kDateBits[4] = {1, 2, 4, 8};

constexpr int kRows = 3;
constexpr int kColumns = 5;
// The place option bit of each check box; 0: the box is shown unchecked and
// disabled. Together they are the default word 0xB5BE.
constexpr uint32_t kPlaceGrid[kRows][kColumns] = {
    {0, 0x1000, 0x2000, 0, 0x8000},
    {0, 0x80, 0x100, 0, 0x400},
    {0x2, 0x4, 0x8, 0x10, 0x20},
};

// The registry value of the settings document (root "Settings").
constexpr const char16_t* kValueName = u"Settings";

// The field-formatting page's values.
struct FormattingForm {
  bool checked[kRows][kColumns] = {};
  int date = 0;            // position in the date list
  uint32_t date_word = 0;  // the document's date word as the page found it

  // Fills the form from the document. A missing (or unreadable) value takes
  // the live word, which is then written into the document. 0, or 1 when the
  // document refused a write.
  [[nodiscard]] int load(xml& settings, uint32_t live_place, uint32_t live_date);
  // The OR of the checked boxes that have a bit.
  uint32_t place_word() const;
  // Writes the place word, and the date word when the choice differs from
  // the document's. 0, or 1 when the document refused a write.
  [[nodiscard]] int store(xml& settings);
};

// The list position of a date word: the highest of the four bits set; ISO
// when none is.
int date_position(uint32_t word);

// The stored words, or the fallback when missing or unreadable.
uint32_t stored_place_options(xml& settings, uint32_t fallback);
uint32_t stored_date_options(xml& settings, uint32_t fallback);

// What OK changed.
struct SettingsChange {
  bool charts = false;   // the charts must be rebuilt
  bool display = false;  // the derived person data and the lists must be redone
  // With display: the switch between small and large boxes was all of it
  // (only the boxes' date lines of the derived data change).
  bool box_size_only = false;
  bool any() const { return charts || display; }
  bool operator==(const SettingsChange&) const = default;
};

// The live words OK applies to.
struct LiveOptions {
  ChartOptions& chart;
  OptionWord& place;
  OptionWord& date;
};

// At start-up, before a database opens: the live words from the settings
// document of the registry store (the chart option word when stored; the
// place and date words, a missing one written with the live default and the
// document saved). 0; or 1 when the value cannot be read (the defaults stay
// live and the value is left alone) or the document cannot be saved.
[[nodiscard]] int load_live_options(const LiveOptions& live);

// OK once the visible page has stored itself: removes the generation limits'
// marks, applies the chart option groups and the place and date words that
// differ from the live ones. A chart group or a limit mark changes the
// charts; a place or date word, or a switch between small and large boxes
// (whose date lines the derived data keep), changes the displayed data and
// the charts.
// Call it before writing the document.
SettingsChange apply_settings(xml& settings, const LiveOptions& live);

// After a change of displayed data: the display texts of the database's
// derived person data (places and dates; the date lines alone after a
// change of the box size alone, which only the charts show and which is not
// announced) are computed again and the change is announced, so the lists
// and person windows show the new forms. Nothing when the database is not
// open. `beside`, when given, runs on a thread of its own beside the
// recompute (or on this thread when there is none) and ends before the
// announcement; it must not touch the document. `then`, when given, runs on
// this thread after both and before the announcement: what reads the new
// texts for the windows, so that they only take it when they hear.
void refresh_displayed_data(family::Database& db, const SettingsChange& change,
                            const std::function<void()>& beside = {}, const std::function<void()>& then = {});

}  // namespace settingsdlg
