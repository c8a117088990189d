// The display option words that the model reads: the chart option word (box
// sizes decide which derived texts are kept), the place option word and the
// date format word. The full chart page sets them from the user's settings at
// start-up; until then they hold their defaults, so the model works headless.
#pragma once

#include <cstdint>

// A plain option word: bits set under a mask.
struct OptionWord {
  uint32_t value = 0;

  constexpr OptionWord() = default;
  constexpr explicit OptionWord(uint32_t initial) : value(initial) {}

  // word = (word & ~mask) | (bits & mask)
  void set(uint32_t bits, uint32_t mask) { value = (value & ~mask) | (bits & mask); }

  OptionWord& operator=(uint32_t v) {
    value = v;
    return *this;
  }
  operator uint32_t() const { return value; }
};

// The pixel measures of one box size, derived from the chart option word.
struct ChartMetrics {
  int column_step = 0;    // between box centres of neighbouring generations
  int box_height = 0;
  int row_step = 0;       // between box centres of neighbouring rows
  int marker_left = 0;    // repeat marker, from the box's left edge
  int marker_right = 0;
  int box_width = 0;
  int marker_top = 0;     // repeat marker, from the box's top edge
  int marker_bottom = 0;

  friend bool operator==(const ChartMetrics&, const ChartMetrics&) = default;
};

// The chart option word. Box sizes 0x01, 0x02, 0x04 and 0x20 (the largest,
// with the person's picture); 0x24 = either large size, which shows birth and
// death details instead of a life-span text.
class ChartOptions {
 public:
  static constexpr uint32_t kInitial = 73;  // small, light, fast lines
  static constexpr uint32_t kSmall = 0x1;
  static constexpr uint32_t kMiddle = 0x2;
  static constexpr uint32_t kLarge = 0x4;
  static constexpr uint32_t kLight = 0x8;
  static constexpr uint32_t kDark = 0x10;
  static constexpr uint32_t kPhotoBoxes = 0x20;
  static constexpr uint32_t kFastLines = 0x40;
  static constexpr uint32_t kAntiAliased = 0x80;
  static constexpr uint32_t kLargeBoxes = 0x24;
  static constexpr uint32_t kBoxSizeMask = 0x27;
  static constexpr uint32_t kBrightnessMask = 0x18;
  static constexpr uint32_t kLinesMask = 0xC0;

  // Sets the bits under the mask and derives the box metrics of the new word.
  void set(uint32_t bits, uint32_t mask);

  uint32_t value() const { return value_; }
  bool photo_boxes() const { return (value_ & kPhotoBoxes) != 0; }
  bool large_boxes() const { return (value_ & kLargeBoxes) != 0; }
  bool light() const { return (value_ & kLight) != 0; }
  bool anti_aliased() const { return (value_ & kAntiAliased) != 0; }

  // The measures of a word: the first of the sizes small, middle and large
  // that is set; anything else (photo boxes or no size) gets the largest.
  static ChartMetrics metrics_for(uint32_t word);

  // Called after each change, for views that keep something derived.
  using MetricsHook = void (*)(uint32_t value);
  static void set_metrics_hook(MetricsHook hook);

 private:
  uint32_t value_ = kInitial;
};

extern ChartOptions g_chart_options;
// The measures of g_chart_options, kept current by ChartOptions::set.
extern ChartMetrics g_chart_metrics;
