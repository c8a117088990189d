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

// The chart option word. Box sizes 0x01, 0x02, 0x04 and 0x20 (the largest,
// with the person's picture); 0x24 = either large size, which shows birth and
// death details instead of a life-span text.
class ChartOptions {
 public:
  static constexpr uint32_t kInitial = 73;
  static constexpr uint32_t kPhotoBoxes = 0x20;
  static constexpr uint32_t kLargeBoxes = 0x24;
  static constexpr uint32_t kBoxSizeMask = 0x27;
  static constexpr uint32_t kBrightnessMask = 0x18;
  static constexpr uint32_t kLinesMask = 0xC0;

  // Sets the bits under the mask and lets the charts derive their metrics.
  void set(uint32_t bits, uint32_t mask);

  uint32_t value() const { return value_; }
  bool photo_boxes() const { return (value_ & kPhotoBoxes) != 0; }
  bool large_boxes() const { return (value_ & kLargeBoxes) != 0; }

  // The charts install this to recompute their box metrics after a change.
  using MetricsHook = void (*)(uint32_t value);
  static void set_metrics_hook(MetricsHook hook);

 private:
  uint32_t value_ = kInitial;
};

extern ChartOptions g_chart_options;
