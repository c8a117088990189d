// Comparison of two person index nodes' person and display fields, for the
// tests that build an index two ways.
#pragma once

#include <gtest/gtest.h>

#include "model/chart_graph.h"

inline void expect_same_display(const ChartNode& a, const ChartNode& b) {
  ASSERT_EQ(a.person_id, b.person_id);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.birth_year, b.birth_year);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.life_span, b.life_span);
  EXPECT_EQ(a.details(), b.details());
  EXPECT_EQ(a.photo(), b.photo());
}
