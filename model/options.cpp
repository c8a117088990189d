#include "model/options.h"

ChartOptions g_chart_options;
ChartMetrics g_chart_metrics = ChartOptions::metrics_for(ChartOptions::kInitial);

namespace {
ChartOptions::MetricsHook g_metrics_hook = nullptr;

// Small, middle, large, large with photo.
constexpr ChartMetrics kSizes[4] = {
    {200, 30, 32, 102, 107, 110, 18, 28},
    {240, 34, 36, 139, 145, 150, 20, 32},
    {300, 62, 64, 189, 195, 200, 47, 59},
    {340, 70, 72, 219, 225, 230, 55, 67},
};
}  // namespace

ChartMetrics ChartOptions::metrics_for(uint32_t word) {
  if (word & kSmall) return kSizes[0];
  if (word & kMiddle) return kSizes[1];
  if (word & kLarge) return kSizes[2];
  return kSizes[3];
}

void ChartOptions::set(uint32_t bits, uint32_t mask) {
  value_ = (value_ & ~mask) | (bits & mask);
  g_chart_metrics = metrics_for(value_);
  if (g_metrics_hook) g_metrics_hook(value_);
}

void ChartOptions::set_metrics_hook(MetricsHook hook) { g_metrics_hook = hook; }
