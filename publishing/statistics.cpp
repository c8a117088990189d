// The statistics diagrams: series, means, gaps, thinning and smoothing.
#include "publishing/statistics.h"

#include <algorithm>

#include "model/database.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "store/slices.h"

namespace stats {

namespace {

constexpr uint16_t kNotCounted = LifespanEntry::kDeathEstimated | LifespanEntry::kLiving;
constexpr int kAges = 200;
constexpr int kAdultAge = 16;  // ages above it count

int age_of(const LifespanEntry& e) { return static_cast<int>(e.death_year) - static_cast<int>(e.birth_year); }

// The least and greatest value between first and last.
void value_range(const Series& s, int32_t* least, int32_t* greatest) {
  const auto [lo, hi] = std::minmax_element(s.values.begin() + s.first, s.values.begin() + s.last + 1);
  *least = *lo;
  *greatest = *hi;
}

// y from the least value less 5 (0 when that is below 5), y to above the greatest.
void set_y_range_with_margin(Series& s) {
  int32_t least = 0, greatest = 0;
  value_range(s, &least, &greatest);
  s.y_to = greatest / 100 + 1;
  s.y_from = least / 100 < 5 ? 0 : least / 100 - 5;
}

void set_y_range_from_zero(Series& s) {
  int32_t least = 0, greatest = 0;
  value_range(s, &least, &greatest);
  s.y_to = greatest / 100 + 1;
  s.y_from = 0;
}

// One value per birth year from the least birth year to the greatest death
// year; entries born outside that span have no place and are left out.
class BirthYearSums {
 public:
  explicit BirthYearSums(const LifeYears& years) : from_(years.min_birth_year) {
    if (!years.entries.empty() && years.min_birth_year <= years.max_death_year) {
      const size_t n = static_cast<size_t>(years.max_death_year - years.min_birth_year + 1);
      sums_.assign(n, 0);
      counts_.assign(n, 0);
    }
  }
  void add(int birth_year, int64_t value) {
    const int64_t i = static_cast<int64_t>(birth_year) - from_;
    if (i < 0 || i >= static_cast<int64_t>(sums_.size())) return;
    sums_[static_cast<size_t>(i)] += value;
    ++counts_[static_cast<size_t>(i)];
  }
  // The means, their first and last, the x range, and the gaps filled.
  Series series() const {
    Series s;
    s.values.resize(sums_.size());
    for (size_t i = 0; i < sums_.size(); ++i) s.values[i] = mean100(sums_[i], counts_[i]);
    if (!nonzero_bounds(s.values, &s.first, &s.last)) return Series{};
    s.x_from = from_ + s.first;
    s.x_to = from_ + s.last;
    fill_gaps(s.values, s.first, s.last);
    return s;
  }

 private:
  int32_t from_;
  std::vector<int64_t> sums_;
  std::vector<int64_t> counts_;
};

bool valid_node(const ChartGraph& graph, int32_t node) { return node >= 0 && node < graph.node_count(); }

}  // namespace

int32_t mean100(int64_t sum, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>((sum * 100 + count / 2) / count);
}

bool nonzero_bounds(const std::vector<int32_t>& v, int32_t* first, int32_t* last) {
  const auto lo = std::find_if(v.begin(), v.end(), [](int32_t x) { return x != 0; });
  if (lo == v.end()) return false;
  const auto hi = std::find_if(v.rbegin(), v.rend(), [](int32_t x) { return x != 0; });
  *first = static_cast<int32_t>(lo - v.begin());
  *last = static_cast<int32_t>(v.rend() - hi) - 1;
  return true;
}

void fill_gaps(std::vector<int32_t>& v, int32_t first, int32_t last) {
  int32_t j = first;  // the next non-zero index of the current gap
  for (int32_t k = first + 1; k < last; ++k) {
    if (v[k] != 0) continue;
    if (j <= k) {
      j = k + 1;
      while (j < last && v[j] == 0) ++j;
    }
    v[k] = v[k - 1] + (v[j] - v[k - 1]) / (j - k + 1);
  }
}

int32_t thin(std::vector<int32_t>& v, int32_t first, int32_t last, int width) {
  if (width < 1) return last;
  while ((width / 4 + last - first + 1) / width > 1) {
    const int32_t n = last - first + 1;
    const int32_t pairs = (n + 1) / 2;
    for (int32_t m = 0; m < pairs; ++m) {
      const int32_t a = first + 2 * m;
      v[first + m] = a + 1 <= last ? (v[a] + v[a + 1]) / 2 : v[a];
    }
    last = first + pairs - 1;
  }
  return last;
}

void smooth(std::vector<int32_t>& v, int32_t first, int32_t last) {
  if (last - first + 1 < 3) return;
  std::vector<int32_t> previous;
  for (int pass = 0; pass < 4; ++pass) {
    previous.assign(v.begin() + first, v.begin() + last + 1);
    const size_t n = previous.size();
    v[first] = (previous[0] + previous[1]) / 2;
    for (size_t i = 1; i + 1 < n; ++i) v[first + i] = (previous[i - 1] + previous[i] + previous[i + 1]) / 3;
    v[last] = (previous[n - 2] + previous[n - 1]) / 2;
  }
}

Series life_span(const LifeYears& years) {
  // How many reached each age: a count per age at death, summed from the top.
  std::vector<int64_t> died_at(kAges, 0);
  for (const LifespanEntry& e : years.entries) {
    if (e.flags & kNotCounted) continue;
    ++died_at[static_cast<size_t>(std::clamp(age_of(e), 0, kAges - 1))];
  }
  Series s;
  s.values.assign(kAges, 0);
  int64_t reached = 0;
  for (int a = kAges - 1; a >= 0; --a) {
    reached += died_at[static_cast<size_t>(a)];
    s.values[static_cast<size_t>(a)] = static_cast<int32_t>(std::min<int64_t>(reached * 100, INT32_MAX));
  }
  if (!nonzero_bounds(s.values, &s.first, &s.last)) return Series{};
  s.x_from = s.first;
  s.x_to = s.last;
  set_y_range_with_margin(s);
  return s;
}

Series life_expectancy(const LifeYears& years, int width) {
  BirthYearSums sums(years);
  for (const LifespanEntry& e : years.entries) {
    if ((e.flags & kNotCounted) || age_of(e) <= kAdultAge) continue;
    sums.add(e.birth_year, age_of(e));
  }
  Series s = sums.series();
  if (!s.exists()) return s;
  s.last = thin(s.values, s.first, s.last, width);
  smooth(s.values, s.first, s.last);
  set_y_range_with_margin(s);
  return s;
}

Series children(const LifeYears& years, const ChartGraph& graph) {
  BirthYearSums sums(years);
  for (const LifespanEntry& e : years.entries) {
    if (age_of(e) <= kAdultAge || !valid_node(graph, e.node)) continue;
    sums.add(e.birth_year, static_cast<int64_t>(graph.nodes[static_cast<size_t>(e.node)].children.size()));
  }
  Series s = sums.series();
  if (!s.exists()) return s;
  smooth(s.values, s.first, s.last);
  set_y_range_from_zero(s);
  return s;
}

Series adult_children(const LifeYears& years, const ChartGraph& graph) {
  const Series axes = children(years, graph);
  if (!axes.exists()) return Series{};
  // The estimator entry of each node; an alias node is its person's main node.
  std::vector<int32_t> entry_of(static_cast<size_t>(graph.node_count()), -1);
  for (size_t i = 0; i < years.entries.size(); ++i) {
    if (valid_node(graph, years.entries[i].node))
      entry_of[static_cast<size_t>(years.entries[i].node)] = static_cast<int32_t>(i);
  }
  const auto adult = [&](int32_t node) {
    if (!valid_node(graph, node)) return false;
    const ChartNode* n = &graph.nodes[static_cast<size_t>(node)];
    if ((n->flags & ChartNode::kAlias) && !n->aliases.empty() && valid_node(graph, n->aliases[0])) {
      node = n->aliases[0];
      n = &graph.nodes[static_cast<size_t>(node)];
    }
    if (!n->children.empty() || !n->partners.empty()) return true;
    const int32_t i = entry_of[static_cast<size_t>(node)];
    if (i < 0) return false;
    const LifespanEntry& e = years.entries[static_cast<size_t>(i)];
    return age_of(e) > kAdultAge && (!(e.flags & LifespanEntry::kDeathEstimated) || (e.flags & LifespanEntry::kLiving));
  };
  // The adult children of each entry counted on a few threads (the look-ups
  // of a million persons' children wait on memory), then summed in order.
  const auto counted = [&](const LifespanEntry& e) { return age_of(e) > kAdultAge && valid_node(graph, e.node); };
  const size_t n = years.entries.size();
  std::vector<int32_t> grown(n, 0);
  slices::run(n, slices::count_for(n, 4096, 8), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const LifespanEntry& e = years.entries[i];
      if (!counted(e)) continue;
      for (int32_t child : graph.nodes[static_cast<size_t>(e.node)].children) grown[i] += adult(child) ? 1 : 0;
    }
  });
  BirthYearSums sums(years);
  for (size_t i = 0; i < n; ++i) {
    if (counted(years.entries[i])) sums.add(years.entries[i].birth_year, grown[i]);
  }
  Series s = sums.series();
  if (s.exists()) smooth(s.values, s.first, s.last);
  // Drawn over the birth years and on the axes of the children diagram.
  s.values.resize(axes.values.size(), 0);
  s.first = axes.first;
  s.last = axes.last;
  s.x_from = axes.x_from;
  s.x_to = axes.x_to;
  s.y_from = axes.y_from;
  s.y_to = axes.y_to;
  return s;
}

Series compute(Diagram diagram, const LifeYears& years, const ChartGraph& graph, int width) {
  switch (diagram) {
    case Diagram::LifeSpan:
      return life_span(years);
    case Diagram::LifeExpectancy:
      return life_expectancy(years, width);
    case Diagram::Children:
      return children(years, graph);
    case Diagram::AdultChildren:
      return adult_children(years, graph);
  }
  return Series{};
}

int32_t x_label(const Series& s, int i) { return s.x_from + (i * (s.x_to - s.x_from + 1) + 10) / 20; }

bool x_label_shown(const Series& s, int i) {
  if (i < 0 || i > 20 || i % 2 != 0) return false;
  return i == 0 || x_label(s, i) != x_label(s, i - 2);
}

// The value the curve draws at the line's height: the top line is y to,
// where the curve puts it. A range of five or more is labelled in whole
// units, rounded (neighbours then differ by at least one); a smaller one
// exactly, since lines a fifth of a unit apart would round to the same whole.
int32_t y_label_tenths(const Series& s, int j) {
  const int64_t range = static_cast<int64_t>(s.y_to) - s.y_from;
  if (range >= 5) return static_cast<int32_t>((s.y_from + (j * range + 2) / 5) * 10);
  return static_cast<int32_t>(s.y_from * int64_t{10} + j * range * 2);
}

std::vector<Point> curve(const Series& s, int left, int top, int right, int bottom) {
  std::vector<Point> points;
  if (!s.exists() || s.y_from >= s.y_to) return points;
  const int64_t n = s.last - s.first + 1;
  const int64_t span = static_cast<int64_t>(s.y_to - s.y_from) * 100;
  const auto y_of = [&](int64_t j) {
    const int64_t v = s.values[static_cast<size_t>(s.first + j)] - static_cast<int64_t>(s.y_from) * 100;
    return static_cast<int32_t>(bottom - v * (bottom - top) / span - 1);
  };
  points.reserve(static_cast<size_t>(n));
  points.push_back({left + 1, y_of(0)});
  for (int64_t j = 1; j < n; ++j) points.push_back({static_cast<int32_t>(left + j * (right - left) / n), y_of(j)});
  return points;
}

Counts count_records(family::Database& db) {
  Counts c;
  KeepLastError keep;  // a missing list counts 0
  // The three lists walked at once by their nodes, reading ahead: a million
  // persons took a fifth of a second one after the other through paths.
  struct List {
    const char* parent;
    std::string_view name;
    int* count;
  };
  const List lists[] = {{"Family/persons", "person", &c.persons},
                        {"Family/couples", "couple", &c.families},
                        {"Family/mmfiles", "file", &c.files}};
  const XmlNode* parents[3];
  for (int i = 0; i < 3; ++i)
    parents[i] = db.doc.exists(0, lists[i].parent) ? db.doc.find_node(0, lists[i].parent) : nullptr;
  slices::run(3, 3, [&](size_t i, size_t, size_t) { *lists[i].count = noderead::count(parents[i], lists[i].name); });
  return c;
}

}  // namespace stats
