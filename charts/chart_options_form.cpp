/*
 * Carries the chart settings between the settings document, the list positions of the form and the
 * live options. Loading turns the stored option word and the two generation limits into positions,
 * and storing turns them back, marking each changed limit. Applying then consumes those marks and
 * copies the differing groups of the word into the live options. Load must come before store,
 * because store keeps the upper bits of the word that load has read.
 */
#include "charts/chart_options_form.h"

#include <cstdlib>
#include <string>

#include "store/last_error.h"

namespace chart {

namespace {

constexpr const char* kWordPath = "Settings/chart_options";
constexpr const char* kLimitPaths[2] = {"Settings/atree_maxgen", "Settings/dtree_maxgen"};
// The index is the position in the box size list, so the order must match kBoxSizeTexts.
constexpr uint32_t kSizeBits[4] = {ChartOptions::kSmall, ChartOptions::kMiddle, ChartOptions::kLarge,
                                   ChartOptions::kPhotoBoxes};
constexpr uint32_t kGroups[3] = {ChartOptions::kBoxSizeMask, ChartOptions::kBrightnessMask,
                                 ChartOptions::kLinesMask};

bool mod_mark(xml& settings, const char* path) {
  bool marked = false;
  return settings.get_attr_bool(0, (std::string(path) + "/mod").c_str(), &marked) == 0 && marked;
}

}  // namespace

// Empty text counts as missing. Text that does not start with a number gives 0, not the fallback.
uint32_t stored_chart_options(xml& settings, uint32_t fallback) {
  KeepLastError keep;
  const char* text = nullptr;
  if (settings.get_text_ptr(0, kWordPath, &text) || !text || !*text) return fallback;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

int stored_limit(xml& settings, const char* path) {
  KeepLastError keep;
  int value = 0;
  return settings.get_int(0, path, &value) == 0 ? value : 0;
}

int ChartOptionsForm::load(xml& settings, uint32_t live_word) {
  bool present = false;
  {
    KeepLastError keep;
    const char* text = nullptr;
    // Found out before the word is read, because the fallback hides whether anything was stored.
    // Only a missing or empty word is written back.
    present = settings.get_text_ptr(0, kWordPath, &text) == 0 && text && *text;
  }
  word = stored_chart_options(settings, live_word);
  const int failed = present ? 0 : settings.set_uint(0, kWordPath, word);
  box_size = 0;
  // If several size bits are set, the first in list order wins; if none is, the list shows Small.
  for (int k = 0; k < 4; ++k) {
    if (word & kSizeBits[k]) {
      box_size = k;
      break;
    }
  }
  brightness = (word & ChartOptions::kDark) ? 1 : 0;
  lines = (word & ChartOptions::kAntiAliased) ? 1 : 0;
  ancestors = position_of(stored_limit(settings, kLimitPaths[0]));
  descendants = position_of(stored_limit(settings, kLimitPaths[1]));
  return failed;
}

int ChartOptionsForm::store(xml& settings) {
  // Clears the low eight bits, where the three groups are set anew, and keeps the rest: 0x3FF
  // becomes 0x300 first.
  word &= ~0xFFu;
  // A position outside the list, such as -1, is stored as the first entry.
  word |= kSizeBits[box_size >= 0 && box_size < 4 ? box_size : 0];
  word |= brightness == 1 ? ChartOptions::kDark : ChartOptions::kLight;
  word |= lines == 1 ? ChartOptions::kAntiAliased : ChartOptions::kFastLines;
  if (settings.set_uint(0, kWordPath, word)) return 1;
  const int positions[2] = {ancestors, descendants};
  for (int k = 0; k < 2; ++k) {
    const int position = positions[k] >= 0 && positions[k] < kGenerationEntries ? positions[k] : 0;
    const int value = limit_at(position);
    // The limits are compared, not the positions. A stored 1 shows as "All", so storing the
    // untouched form still writes 0 and sets the mark.
    if (value == stored_limit(settings, kLimitPaths[k])) continue;
    if (settings.set_int(0, kLimitPaths[k], value) ||
        settings.set_attr(0, (std::string(kLimitPaths[k]) + "/mod").c_str(), "yes"))
      return 1;
  }
  return 0;
}

bool apply_chart_settings(xml& settings, ChartOptions& live) {
  KeepLastError keep;
  bool rebuild = false;
  // Goes through both paths even after a mark is found; one left behind would ask for another
  // rebuild next time.
  for (const char* path : kLimitPaths) {
    if (!mod_mark(settings, path)) continue;
    // A mark that will not go is still a change to show; removing an
    // attribute fails only on a bad path.
    rebuild = true;
    if (settings.remove(0, (std::string(path) + "/mod").c_str())) continue;
  }
  // With the live word as fallback, a missing word makes every group compare equal, so only the
  // marks can ask for a rebuild.
  const uint32_t stored = stored_chart_options(settings, live.value());
  for (uint32_t mask : kGroups) {
    if ((stored & mask) == (live.value() & mask)) continue;
    live.set(stored, mask);
    rebuild = true;
  }
  return rebuild;
}

}  // namespace chart
