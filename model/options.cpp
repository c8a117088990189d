#include "model/options.h"

ChartOptions g_chart_options;

namespace {
ChartOptions::MetricsHook g_metrics_hook = nullptr;
}

void ChartOptions::set(uint32_t bits, uint32_t mask) {
  value_ = (value_ & ~mask) | (bits & mask);
  if (g_metrics_hook) g_metrics_hook(value_);
}

void ChartOptions::set_metrics_hook(MetricsHook hook) { g_metrics_hook = hook; }
