// The statistics of a family database: the record counts and the four
// diagrams drawn from the life years of all persons (the lifespan
// estimator's entries).
//
// A series holds one value per age or birth year, times 100. A mean is the
// rounded quotient (sum × 100 + count / 2) / count. Everything here only reads
// the estimator, the person index and the document it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "model/chart_graph.h"
#include "model/lifespan.h"

namespace family {
class Database;
}

namespace stats {

// The diagrams, by the text id of their list item.
enum class Diagram {
  LifeSpan = 28815,        // persons who reached each age
  LifeExpectancy = 28816,  // mean age at death per birth year
  Children = 28817,        // mean number of children per birth year
  AdultChildren = 28818,   // mean number of adult children, on the axes of Children
};
constexpr Diagram kDiagrams[] = {Diagram::LifeSpan, Diagram::LifeExpectancy, Diagram::Children, Diagram::AdultChildren};

struct Series {
  std::vector<int32_t> values;  // times 100
  // The first and the last value drawn; no series when last < first.
  int32_t first = 0;
  int32_t last = -1;
  // The axes: x in the diagram's unit (age or birth year), y in whole units.
  int32_t x_from = 0;
  int32_t x_to = 0;
  int32_t y_from = 0;
  int32_t y_to = 0;

  bool exists() const { return last >= first && first >= 0 && last < static_cast<int32_t>(values.size()); }
};

// --- The steps, on a series' values ---------------------------------------------------

// (sum × 100 + count / 2) / count; 0 for no count.
int32_t mean100(int64_t sum, int64_t count);
// The first and last non-zero index; false when every value is 0.
bool nonzero_bounds(const std::vector<int32_t>& v, int32_t* first, int32_t* last);
// Each 0 strictly between first and last, left to right, becomes
// v[k - 1] + (v[j] - v[k - 1]) / (j - k + 1), j the next non-zero index (or last).
void fill_gaps(std::vector<int32_t>& v, int32_t first, int32_t last);
// While (width / 4 + count) / width > 1, the values from first become the
// means of neighbouring pairs (an odd last one alone). Returns the new last.
// Nothing for a width below 1.
int32_t thin(std::vector<int32_t>& v, int32_t first, int32_t last, int width);
// With at least 3 values: four passes, each from the previous one; the ends
// the mean of two, inner values the mean of three.
void smooth(std::vector<int32_t>& v, int32_t first, int32_t last);

// --- The diagrams ------------------------------------------------------------------------

// The estimator's view the diagrams need: its entries, the least birth year
// and the greatest death year.
struct LifeYears {
  const std::vector<LifespanEntry>& entries;
  int32_t min_birth_year;
  int32_t max_death_year;
};
inline LifeYears life_years(const LifespanEstimator& e) { return {e.entries, e.min_birth_year, e.max_death_year}; }

Series life_span(const LifeYears& years);
// width: of the diagram area in pixels, for the thinning.
Series life_expectancy(const LifeYears& years, int width);
Series children(const LifeYears& years, const ChartGraph& graph);
Series adult_children(const LifeYears& years, const ChartGraph& graph);
Series compute(Diagram diagram, const LifeYears& years, const ChartGraph& graph, int width);

// --- Drawing -------------------------------------------------------------------------------

// The label of vertical grid line i (0 to 20), and whether it is written:
// on even lines, unless it repeats the label two lines before (a short
// series has fewer values than labelled lines).
int32_t x_label(const Series& s, int i);
bool x_label_shown(const Series& s, int i);
// The label of horizontal grid line j (0 to 5) in tenths of a unit: whole
// units for a range of five or more, else the line's exact value.
int32_t y_label_tenths(const Series& s, int j);

struct Point {
  int32_t x;
  int32_t y;
};
// The curve in the diagram area (left, top, right, bottom): the first point
// at left + 1, then one point per value; empty without a series or a y range.
std::vector<Point> curve(const Series& s, int left, int top, int right, int bottom);

// --- The counts ------------------------------------------------------------------------------

struct Counts {
  int persons = 0;
  int families = 0;
  int files = 0;
};
Counts count_records(family::Database& db);

}  // namespace stats
