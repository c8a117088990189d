// The rules of the "Chart Options" settings page, without its window: what
// the lists show when the page opens, and what the page writes into the
// settings document when it is left. The page itself only shows the lists
// and hands their positions here. Also the chart part of the settings
// dialog's OK.
#pragma once

#include <cstdint>

#include "model/options.h"
#include "store/xml.h"
#include "texts/command_ids.h"

namespace chart {

// Text ids of the page.
constexpr int kChartOptionsCaption = txt::kChartOptions;
constexpr int kBoxSizeLabel = txt::kBoxSize;
constexpr int kBrightnessLabel = txt::kBrightness;
constexpr int kLinesLabel = txt::kLineDrawing;
constexpr int kGenerationsFrame = txt::kGenerationsShown;
constexpr int kAncestorsLabel = cmd::kAncestors;      // first line only
constexpr int kDescendantsLabel = cmd::kDescendants;  // first line only
constexpr int kAllGenerations = txt::kGenerationsAll;
// The entries of the three option lists, in list order.
constexpr int kBoxSizeTexts[4] = {txt::kBoxSmall, txt::kBoxMiddle, txt::kBoxLarge, txt::kBoxLargeWithPhoto};
constexpr int kBrightnessTexts[2] = {txt::kBrightnessLight, txt::kBrightnessDark};
constexpr int kLinesTexts[2] = {txt::kFastLines, txt::kAntiAliasedLines};
// The generation lists: "All", then 2 to 12.
constexpr int kGenerationEntries = 12;
constexpr int kLeastLimit = 2;

// The positions of the page's five lists, and its copy of the option word.
struct ChartOptionsForm {
  int box_size = 0;     // Small, Middle, Large, Large with photo
  int brightness = 0;   // Light, Dark
  int lines = 0;        // Fast lines, Anti-aliased lines
  int ancestors = 0;    // All, 2 ... 12
  int descendants = 0;
  uint32_t word = 0;

  // Fills the form from the settings document (root Settings). A missing
  // option word takes the live one, which is then written into the
  // document. 0, or 1 when the document refused the write.
  [[nodiscard]] int load(xml& settings, uint32_t live_word);
  // Writes the positions into the document: the option word always, a
  // generation limit only when it changed, then marked with mod="yes".
  // 0, or 1 when the document refused a write.
  [[nodiscard]] int store(xml& settings);

  // The text of a generation list entry: empty for "All" (text id
  // kAllGenerations), else the number.
  static int limit_at(int position) { return position <= 0 ? 0 : position + 1; }
  // A stored 1 (or anything beyond the lists) shows as "All".
  static int position_of(int limit) { return limit > 1 && limit <= 12 ? limit - 1 : 0; }
};

// The stored option word, or the fallback when it is missing.
uint32_t stored_chart_options(xml& settings, uint32_t fallback);
// A stored generation limit: 0 (all) when missing.
int stored_limit(xml& settings, const char* path);

// What the settings dialog's OK does for the charts once the pages have
// stored themselves: removes the generation limits' mod marks and applies
// the stored option word to the live one group by group (box size,
// brightness, lines). True when the charts must be rebuilt: a mark was
// found or a group changed. Call it before writing the document.
bool apply_chart_settings(xml& settings, ChartOptions& live);

}  // namespace chart
