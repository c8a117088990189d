#include "charts/full_chart_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "bench/synthetic_family.h"
#include "charts/large_array.h"
#include "model/accessories.h"
#include "store/slices.h"
#include "tests/charts/graph_builder.h"
#include "tests/support/sanitized.h"

namespace {

using S = GraphBuilder::Sex;

const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);

// The broken layout rules, one line each; empty when the layout is sound.
std::vector<std::string> layout_faults(const ChartGraph& g, const ChartMetrics& m) {
  std::vector<std::string> faults;
  const auto fault = [&](const std::string& s) {
    if (faults.size() < 20) faults.push_back(s);
  };
  std::map<int, std::vector<int>> columns;
  for (int i = 0; i < g.node_count(); ++i) {
    const ChartNode& n = g.nodes[i];
    if (!(n.flags & ChartNode::kPlaced)) fault("node " + std::to_string(i) + " not placed");
    if (n.x != n.generation * m.column_step) fault("node " + std::to_string(i) + " off its column");
    columns[n.generation].push_back(n.y);
    if (n.flags & ChartNode::kAlias) {
      if (n.aliases.size() != 1) {
        fault("alias " + std::to_string(i) + " without one main node");
        continue;
      }
      const ChartNode& o = g.nodes[n.aliases[0]];
      if (o.person_id != n.person_id || std::count(o.aliases.begin(), o.aliases.end(), i) != 1)
        fault("alias " + std::to_string(i) + " not linked to its main node");
    }
    if ((n.flags & ChartNode::kAttached) && n.anchor >= 0) {
      const ChartNode& a = g.nodes[n.anchor];
      if (a.generation != n.generation || n.y - a.y != n.offset || n.offset == 0 || n.offset % m.row_step)
        fault("partner " + std::to_string(i) + " not beside " + std::to_string(n.anchor) + ": gen " +
              std::to_string(n.generation) + "/" + std::to_string(a.generation) + " y " + std::to_string(n.y) + "/" +
              std::to_string(a.y) + " offset " + std::to_string(n.offset) + " flags " + std::to_string(n.flags & 0xffff) +
              "/" + std::to_string(a.flags & 0xffff));
    }
  }
  for (auto& [gen, ys] : columns) {
    std::sort(ys.begin(), ys.end());
    for (size_t k = 1; k < ys.size(); ++k) {
      if (ys[k] - ys[k - 1] < m.row_step)
        fault("column " + std::to_string(gen) + ": boxes at " + std::to_string(ys[k - 1]) + " and " +
              std::to_string(ys[k]));
    }
  }
  // Outlines: a count of 8 per generation, then that many ints, per component.
  size_t at = 0;
  int polygons = 0;
  while (at < g.outline.size()) {
    const int32_t count = g.outline[at];
    if (count <= 0 || count % 8) fault("outline count " + std::to_string(count));
    at += 1 + static_cast<size_t>(std::max(count, 0));
    ++polygons;
  }
  if (at != g.outline.size() || polygons != g.roots_count) fault("outlines do not match the components");
  // Each component's high and low node per generation: its node with the
  // greatest and the least y there, the first in index order of equals.
  std::map<std::pair<int, int>, std::pair<int, int>> rows;  // (component, generation) -> (high, low)
  for (int i = 0; i < g.node_count(); ++i) {
    const ChartNode& n = g.nodes[i];
    auto [it, fresh] = rows.try_emplace({n.component, n.generation}, i, i);
    if (fresh) continue;
    if (n.y > g.nodes[it->second.first].y) it->second.first = i;
    if (n.y < g.nodes[it->second.second].y) it->second.second = i;
  }
  for (int c = 0; c < static_cast<int>(g.components.size()); ++c) {
    const ChartComponent& comp = g.components[c];
    for (int gen = comp.first_generation - 1; gen <= std::max(comp.last_generation, comp.first_generation) + 1; ++gen) {
      const auto it = rows.find({c, gen});
      const std::pair<int, int> expected = it == rows.end() ? std::pair{-1, -1} : it->second;
      if (std::pair{g.high_node(c, gen), g.low_node(c, gen)} != expected)
        fault("component " + std::to_string(c) + " generation " + std::to_string(gen) + ": wrong high or low node");
    }
  }
  for (const auto& [key, nodes] : rows) {
    if (key.first < 0 || key.first >= static_cast<int>(g.components.size()) ||
        key.second < g.components[key.first].first_generation || key.second > g.components[key.first].last_generation)
      fault("node " + std::to_string(nodes.first) + " outside its component's rows");
  }
  return faults;
}

class FullChartLayout : public testing::Test {
 protected:
  ChartGraph g;
  GraphBuilder b;
  void layout(const ChartMetrics& m = kSmall) {
    b.build(g);
    chart::layout_full_chart(g, m);
  }
  const ChartNode& node(int handle) { return g.nodes[b.node_of(handle)]; }
  // The nodes showing a person: main node first, then its aliases.
  std::vector<int> boxes_of(int handle) {
    std::vector<int> out{b.node_of(handle)};
    for (int a : node(handle).aliases) out.push_back(a);
    return out;
  }
};

TEST_F(FullChartLayout, EmptyGraphGivesNothing) {
  layout();
  EXPECT_EQ(g.roots_count, 0);
  EXPECT_TRUE(g.outline.empty());
  EXPECT_TRUE(g.separators.empty());
  EXPECT_EQ(g.generation_count, 0);
}

TEST_F(FullChartLayout, SinglePerson) {
  const int p = b.person(S::kMale, 1900);
  layout();
  EXPECT_EQ(node(p).component, 0);
  EXPECT_EQ(node(p).generation, 0);
  EXPECT_EQ(node(p).x, 0);
  EXPECT_EQ(node(p).y, 0);
  ASSERT_EQ(g.roots_count, 1);
  EXPECT_EQ(g.roots_person_ids[0], node(p).person_id);
  EXPECT_EQ(g.outline, (std::vector<int32_t>{8, -61, 21, 61, 21, 61, -21, -61, -21}));
}

TEST_F(FullChartLayout, CoupleAndChild) {
  const int h = b.person(S::kMale, 1900), w = b.person(S::kFemale, 1901), c = b.person(S::kMale, 1925);
  b.couple(h, w);
  b.parents(c, h, w);
  layout();
  EXPECT_EQ(node(w).anchor, b.node_of(h));
  EXPECT_TRUE(node(w).flags & ChartNode::kAttached);
  EXPECT_EQ(node(w).offset, -32);
  EXPECT_EQ(std::make_pair(node(h).x, node(h).y), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(node(w).x, node(w).y), std::make_pair(0, -32));
  EXPECT_EQ(std::make_pair(node(c).x, node(c).y), std::make_pair(200, -16));
  EXPECT_EQ(g.generation_count, 2);
  EXPECT_TRUE(layout_faults(g, kSmall).empty());
}

TEST_F(FullChartLayout, WomanWithTwoHusbandsStaysWithHerParents) {
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1851);
  const int fa = b.person(S::kMale, 1852), ma = b.person(S::kFemale, 1853);
  const int fb = b.person(S::kMale, 1854), mb = b.person(S::kFemale, 1855);
  const int w = b.person(S::kFemale, 1880), a = b.person(S::kMale, 1881), h2 = b.person(S::kMale, 1882);
  const int ca = b.person(S::kMale, 1905), cb = b.person(S::kFemale, 1915);
  b.couple(f, m);
  b.couple(fa, ma);
  b.couple(fb, mb);
  b.parents(w, f, m);
  b.parents(a, fa, ma);
  b.parents(h2, fb, mb);
  b.couple(w, a);
  b.couple(w, h2);
  b.parents(ca, a, w);
  b.parents(cb, h2, w);
  layout();
  // She stays in her parents' family; a repeat of her stands beside each
  // husband with that marriage's child, whose mother it is now.
  const std::vector<int> wb = boxes_of(w);
  ASSERT_EQ(wb.size(), 3u);
  EXPECT_EQ(g.nodes[wb[0]].anchor, b.node_of(f));
  for (int k : {1, 2}) {
    const ChartNode& rep = g.nodes[wb[k]];
    EXPECT_TRUE(rep.flags & ChartNode::kAlias);
    const int husband = rep.anchor;
    ASSERT_TRUE(husband == b.node_of(a) || husband == b.node_of(h2));
    const int child = husband == b.node_of(a) ? ca : cb;
    EXPECT_EQ(rep.children, std::vector<int32_t>{b.node_of(child)});
    EXPECT_EQ(node(child).mother, wb[k]);
    EXPECT_EQ(node(child).anchor, husband);
  }
  // A childless repeat of each husband stands beside her.
  for (int husband : {a, h2}) {
    const std::vector<int> hb = boxes_of(husband);
    ASSERT_EQ(hb.size(), 2u);
    const ChartNode& rep = g.nodes[hb[1]];
    EXPECT_EQ(rep.anchor, wb[0]);
    EXPECT_TRUE(rep.children.empty());
  }
  EXPECT_TRUE(node(w).children.empty());
  const auto faults = layout_faults(g, kSmall);
  EXPECT_TRUE(faults.empty()) << faults[0];
  // The three families are joined by aliases: one group, no separator.
  EXPECT_TRUE(g.separators.empty());
  EXPECT_EQ(g.roots_count, 3);
}

TEST_F(FullChartLayout, ParentlessPersonWithTwoPartners) {
  const int w = b.person(S::kFemale, 1880), a = b.person(S::kMale, 1881), h2 = b.person(S::kMale, 1882);
  const int fa = b.person(S::kMale, 1850), ma = b.person(S::kFemale, 1851);
  b.couple(fa, ma);
  b.parents(a, fa, ma);
  b.couple(w, a);
  b.couple(w, h2);
  layout();
  // Beside the first partner whose anchor is not her, repeated beside the second.
  EXPECT_EQ(node(w).anchor, b.node_of(a));
  EXPECT_TRUE(node(w).flags & ChartNode::kAttached);
  ASSERT_EQ(node(w).aliases.size(), 1u);
  EXPECT_EQ(g.nodes[node(w).aliases[0]].anchor, b.node_of(h2));
  EXPECT_EQ(node(w).partners, std::vector<int32_t>{b.node_of(a)});
  EXPECT_TRUE(layout_faults(g, kSmall).empty());
}

TEST_F(FullChartLayout, UnrelatedFamiliesAreSeparated) {
  const int h1 = b.person(S::kMale, 1900), w1 = b.person(S::kFemale, 1901);
  const int h2 = b.person(S::kMale, 1902), w2 = b.person(S::kFemale, 1903);
  b.couple(h1, w1);
  b.couple(h2, w2);
  layout();
  // The last family stands at the top; the first one row step + 40 below it.
  EXPECT_EQ(node(h2).y, 0);
  EXPECT_EQ(node(w2).y, -32);
  EXPECT_EQ(node(h1).y, -32 - 72);
  EXPECT_EQ(node(w1).y, -32 - 72 - 32);
  EXPECT_EQ(g.separators, std::vector<int32_t>{(-32 + -104) / 2});
  EXPECT_EQ(g.outline.size(), 18u);
}

TEST_F(FullChartLayout, ComponentsJoinedByAnAliasShareAGroup) {
  // A man with parents marries twice, both wives with parents: he stays with
  // his parents and a repeat of him stands beside the second wife.
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1851);
  const int f2 = b.person(S::kMale, 1852), m2 = b.person(S::kFemale, 1853);
  const int man = b.person(S::kMale, 1880), wife = b.person(S::kFemale, 1881);
  const int c = b.person(S::kMale, 1905);
  b.couple(f, m);
  b.couple(f2, m2);
  b.parents(man, f, m);
  b.parents(wife, f2, m2);
  b.couple(man, wife);
  b.parents(c, man, wife);
  layout();
  EXPECT_EQ(g.roots_count, 2);
  EXPECT_TRUE(g.separators.empty());
  const auto faults = layout_faults(g, kSmall);
  EXPECT_TRUE(faults.empty()) << faults[0];
  // Within the group the components stand exactly row step + 20 apart in
  // their nearest shared column after compaction.
  int nearest = INT32_MAX;
  for (int i = 0; i < g.node_count(); ++i) {
    for (int j = 0; j < g.node_count(); ++j) {
      if (g.nodes[i].component != g.nodes[j].component && g.nodes[i].generation == g.nodes[j].generation)
        nearest = std::min(nearest, std::abs(g.nodes[i].y - g.nodes[j].y));
    }
  }
  EXPECT_EQ(nearest, 32 + 20);
}

// Random families: founders, children, marriages inside and outside, second
// marriages; with cycles injected on demand. Reproducible by seed.
void random_family(GraphBuilder& b, uint32_t seed, int persons, bool cycles) {
  std::mt19937 rng(seed);
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::vector<std::pair<int, int>> couples;
  std::vector<int> year, depth, parents;
  std::vector<bool> b_sex;  // male
  const auto add = [&](S s, int y) {
    year.push_back(y);
    depth.push_back(0);
    parents.push_back(-1 - static_cast<int>(year.size()));
    b_sex.push_back(s == S::kMale);
    return b.person(s, y);
  };
  while (static_cast<int>(year.size()) < persons) {
    if (couples.empty() || below(100) < 5) {
      const int y = 1700 + below(100);
      const int h = add(S::kMale, y), w = add(S::kFemale, y + below(5));
      b.couple(h, w);
      couples.push_back({h, w});
      continue;
    }
    const auto [h, w] = couples[below(static_cast<int>(couples.size()))];
    const int kids = 1 + below(4);
    for (int k = 0; k < kids; ++k) {
      const bool male = below(2);
      const int c = add(male ? S::kMale : S::kFemale, std::max(year[h], year[w]) + 20 + below(10));
      b.parents(c, h, w);
      depth.back() = std::max(depth[h], depth[w]) + 1;
      b_sex.back() = male;
      parents.back() = h * 100000 + w;
      const int marriages = below(100) < 10 ? 2 : below(100) < 70 ? 1 : 0;
      for (int mm = 0; mm < marriages; ++mm) {
        // Now and then a spouse of the same generation from the database.
        int spouse = -1;
        if (below(100) < 15) {
          const int other = below(static_cast<int>(year.size()));
          if (depth[other] == depth[c] && b_sex[other] != b_sex[c] && parents[other] != parents[c]) spouse = other;
        }
        if (spouse < 0) {
          spouse = add(male ? S::kFemale : S::kMale, year[c]);
          depth.back() = depth[c];
          b_sex.back() = !male;
        }
        b.couple(male ? c : spouse, male ? spouse : c);
        couples.push_back({male ? c : spouse, male ? spouse : c});
      }
    }
  }
  if (cycles) {
    // A few persons become their own ancestors.
    for (int k = 0; k < 5; ++k) {
      const int a = below(persons / 2), d = persons / 2 + below(persons / 2);
      b.parents(a, d, -1);
    }
  }
}

TEST(FullChartLayoutRandom, InvariantsHoldOnRandomFamilies) {
  for (bool cycles : {false, true}) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
      GraphBuilder b;
      random_family(b, seed, 200 + static_cast<int>(seed) * 20, cycles);
      ChartGraph g;
      b.build(g);
      chart::layout_full_chart(g, kSmall);
      const auto faults = layout_faults(g, kSmall);
      EXPECT_TRUE(faults.empty()) << "seed " << seed << (cycles ? " with cycles: " : ": ") << faults[0];
    }
  }
}

TEST(FullChartLayoutPathological, DeepChainWideFamilyLoopsAndLonePersons) {
  GraphBuilder b;
  // 10,000 generations in one line.
  int prev = b.person(S::kMale, 1);
  for (int k = 1; k < 10000; ++k) {
    const int c = b.person(S::kMale, 1);
    b.parents(c, prev, -1);
    prev = c;
  }
  // One couple with 5,000 children.
  const int h = b.person(S::kMale, 2), w = b.person(S::kFemale, 2);
  b.couple(h, w);
  for (int k = 0; k < 5000; ++k) b.parents(b.person(k % 2 ? S::kMale : S::kFemale, 3), h, w);
  // A person his own father, and a loop of two.
  const int self = b.person(S::kMale, 4);
  b.parents(self, self, -1);
  const int x = b.person(S::kMale, 5), y = b.person(S::kMale, 5);
  b.parents(x, y, -1);
  b.parents(y, x, -1);
  // Lone persons.
  for (int k = 0; k < 100; ++k) b.person(S::kUnknown, 6);
  ChartGraph g;
  b.build(g);
  chart::layout_full_chart(g, kSmall);
  const auto faults = layout_faults(g, kSmall);
  EXPECT_TRUE(faults.empty()) << faults[0];
  EXPECT_EQ(g.generation_count, 10000);
}

TEST(FullChartLayoutPathological, GenerationsAndComponentsBeyondSixteenBits) {
  GraphBuilder b;
  // A line of 40,000 generations, and 40,000 persons who are nobody's kin.
  int prev = b.person(S::kMale, 1);
  for (int k = 1; k < 40000; ++k) {
    const int c = b.person(S::kMale, 1);
    b.parents(c, prev, -1);
    prev = c;
  }
  for (int k = 0; k < 40000; ++k) b.person(S::kUnknown, 2);
  ChartGraph g;
  b.build(g);
  chart::layout_full_chart(g, kSmall);
  EXPECT_EQ(g.generation_count, 40000);
  int deepest = 0, last_component = 0;
  for (const ChartNode& n : g.nodes) {
    deepest = std::max(deepest, n.generation);
    last_component = std::max(last_component, n.component);
  }
  EXPECT_EQ(deepest, 39999);
  EXPECT_GE(last_component, 40000);
  EXPECT_GE(static_cast<int>(g.components.size()), 40001);
}

}  // namespace

namespace {

// Component order by the plain rule: merge groups one candidate at a time,
// looking at every candidate again after each merge.
std::pair<std::vector<int32_t>, std::vector<int32_t>> plain_component_order(const chart::FullChartState& s) {
  std::vector<std::vector<int>> groups;  // by place
  std::vector<int> place_of(static_cast<size_t>(s.component_count), -1);
  for (int c = 0; c < s.component_count; ++c) {
    const int from = s.split_from[c];
    if (from >= 0) {
      groups[place_of[from]].push_back(c);
      place_of[c] = place_of[from];
    } else {
      place_of[c] = static_cast<int>(groups.size());
      groups.push_back({c});
    }
  }
  const auto place = [&](int v) { return place_of[s.component[v]]; };
  while (true) {
    int best = -1, best_alias = -1;
    for (int v = 0; v < s.node_count(); ++v) {
      if ((s.nodes[v].flags & ChartNode::kAlias) || s.alias_lists[v].count == 0) continue;
      for (int a : s.aliases(v)) {
        if (place(a) == place(v)) continue;
        if (best < 0 || s.generation[a] < s.generation[best_alias]) best = v, best_alias = a;
        break;
      }
    }
    if (best < 0) break;
    const int from = place(best), into = place(best_alias);
    std::vector<int> merged = groups[from];
    merged.insert(merged.end(), groups[into].begin(), groups[into].end());
    groups[into] = merged;
    groups.erase(groups.begin() + from);
    for (size_t p = 0; p < groups.size(); ++p) {
      for (int c : groups[p]) place_of[c] = static_cast<int>(p);
    }
  }
  std::vector<int32_t> number(static_cast<size_t>(s.component_count)), group;
  int k = 0;
  for (size_t p = 0; p < groups.size(); ++p) {
    for (int c : groups[p]) {
      number[c] = k++;
      group.push_back(static_cast<int32_t>(p));
    }
  }
  std::vector<int32_t> component(s.component.size());
  for (size_t v = 0; v < component.size(); ++v) component[v] = number[s.component[v]];
  return {component, group};
}

// The layout's first steps, up to the parent marks.
void steps_up_to_parent_marks(const ChartGraph& g, chart::FullChartState& s) {
  chart::index_nodes(g, s);
  chart::reset_layout(s);
  chart::attach_lone_partners(s);
  chart::make_alias_nodes(s);
  chart::mark_parents(s);
}

// The components and roots as one plain walk in index order finds them.
struct PlainComponents {
  std::vector<int32_t> component, roots;
};
PlainComponents plain_components(const chart::FullChartState& s) {
  const auto has_parent = [](const chart::FullChartState::Node& n) { return n.father >= 0 || n.mother >= 0; };
  const int n = s.node_count();
  PlainComponents r{std::vector<int32_t>(static_cast<size_t>(n), -1), {}};
  int count = 0;
  for (int start = 0; start < n; ++start) {
    if (r.component[start] >= 0 || (s.nodes[start].flags & (ChartNode::kAlias | ChartNode::kAttached))) continue;
    const int c = count++;
    std::vector<int32_t> stack{start};
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (r.component[v] >= 0) continue;
      r.component[v] = c;
      const auto& vn = s.nodes[v];
      const bool alias = (vn.flags & ChartNode::kAlias) != 0;
      if (!alias && vn.father >= 0) stack.push_back(vn.father);
      if (!alias && vn.mother >= 0) stack.push_back(vn.mother);
      for (int32_t ch : s.list(vn.children)) stack.push_back(ch);
      for (int32_t p : s.list(vn.partners)) {
        const auto& pn = s.nodes[p];
        const bool bare = !has_parent(pn) && pn.children.count == 0;
        const bool beside = pn.anchor == v && ((pn.flags & ChartNode::kAlias) || !has_parent(pn));
        if (alias || s.alias_lists[v].count == 0 || bare || beside) stack.push_back(p);
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    int a = i;
    for (int steps = 0; steps < 64 && (s.nodes[a].flags & ChartNode::kAttached) && s.nodes[a].anchor >= 0; ++steps)
      a = s.nodes[a].anchor;
    if (a != i && r.component[a] >= 0) r.component[i] = r.component[a];
  }
  r.roots.assign(static_cast<size_t>(count), -1);
  std::vector<int32_t> free_standing(static_cast<size_t>(count), -1), first(static_cast<size_t>(count), -1);
  for (int i = 0; i < n; ++i) {
    const int c = r.component[i];
    if (c < 0) continue;
    const bool attached = (s.nodes[i].flags & ChartNode::kAttached) != 0;
    if (first[c] < 0 || ((s.nodes[first[c]].flags & ChartNode::kAttached) && !attached)) first[c] = i;
    if (has_parent(s.nodes[i]) || attached) continue;
    if (free_standing[c] < 0) free_standing[c] = i;
    if (r.roots[c] < 0 && !(s.nodes[i].flags & ChartNode::kAlias)) r.roots[c] = i;
  }
  for (int c = 0; c < count; ++c) {
    if (r.roots[c] < 0) r.roots[c] = free_standing[c] >= 0 ? free_standing[c] : first[c];
  }
  return r;
}

// Three nodes made to stand beside each other in a ring, one beside the
// ring, and with a further one beside that one, as damaged data can have.
void stand_beside_in_a_ring(chart::FullChartState& s, bool further) {
  const int n = s.node_count(), a = n / 5, b = n / 3, c = n / 2, d = n - 1;
  std::vector<std::pair<int, int>> beside{{a, b}, {b, c}, {c, a}, {d, b}};
  if (further) beside.emplace_back(3, d);
  for (auto [node, anchor] : beside) {
    s.nodes[node].flags |= ChartNode::kAttached;
    s.nodes[node].anchor = anchor;
  }
}

// Runs fn on one thread, or on many threads of a handful of nodes each.
template <typename Fn>
void on_threads(bool threads, Fn&& fn) {
  const size_t items = chart::items_per_thread();
  slices::limit() = threads ? testsize::kManySlices : 1;
  chart::items_per_thread() = 2;
  fn();
  slices::limit() = 0;
  chart::items_per_thread() = items;
}

// The walk, the partners' families and the roots, on a few threads, against
// the plain walk: on random families with and without parent loops, and
// with partners standing beside each other in a loop, as damaged data can.
TEST(FullChartLayoutRandom, ComponentsFollowThePlainWalk) {
  const size_t items = chart::items_per_thread();
  chart::items_per_thread() = 16;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    GraphBuilder b;
    random_family(b, seed, 300 + static_cast<int>(seed) * 25, seed % 2 == 0);
    ChartGraph g;
    b.build(g);
    chart::FullChartState s;
    steps_up_to_parent_marks(g, s);
    if (seed % 3 == 0) stand_beside_in_a_ring(s, false);
    const PlainComponents plain = plain_components(s);
    chart::find_components(g, s);
    EXPECT_EQ(s.component, plain.component) << "seed " << seed;
    EXPECT_EQ(s.roots, plain.roots) << "seed " << seed;
    EXPECT_EQ(s.component_count, static_cast<int>(plain.roots.size())) << "seed " << seed;
  }
  chart::items_per_thread() = items;
}

// Lone partners and alias nodes as plain walks over every node in order
// make them.
void plain_partners_and_aliases(chart::FullChartState& s) {
  using Node = chart::FullChartState::Node;
  const auto has_parent = [](const Node& n) { return n.father >= 0 || n.mother >= 0; };
  const auto is_male = [](const Node& n) { return (n.flags & ChartNode::kMale) != 0; };
  const auto attach = [&](int node, int partner) {
    s.nodes[partner].flags |= ChartNode::kHasAttached;
    s.nodes[node].flags |= ChartNode::kAttached;
    s.nodes[node].anchor = partner;
  };
  for (int i = 0; i < s.node_count(); ++i) {
    const Node& n = s.nodes[i];
    if (has_parent(n) || n.partners.count != 1 || n.anchor != -1) continue;
    const int p = s.partners(i)[0];
    const Node& pn = s.nodes[p];
    if (pn.flags & ChartNode::kAttached) continue;
    const bool female_or_childless = (n.flags & ChartNode::kFemale) || n.children.count == 0;
    if ((has_parent(pn) && female_or_childless) || is_male(pn)) attach(i, p);
  }
  const auto skipped = [&](int i) { return (s.nodes[i].flags & (ChartNode::kAlias | ChartNode::kAttached)) != 0; };
  const auto beside = [&](int i, int skip, auto&& wanted) {
    uint32_t k = 0;
    while (k < s.nodes[i].partners.count) {
      const int p = s.lists[s.nodes[i].partners.at + k];
      const uint32_t before = s.nodes[i].partners.count;
      if (p != skip && wanted(p)) chart::add_alias_node(s, i, p, chart::AliasMode::kWife);
      if (s.nodes[i].partners.count == before) ++k;
    }
  };
  for (int i = 0; i < s.node_count(); ++i) {
    if (skipped(i)) continue;
    const Node& n = s.nodes[i];
    if (is_male(n)) {
      beside(i, -1, [&](int p) { return is_male(s.nodes[p]) && has_parent(s.nodes[p]); });
    } else if (has_parent(n)) {
      beside(i, -1, [&](int p) { return s.nodes[p].anchor != i; });
    } else if (n.partners.count >= 2) {
      const std::span<const int32_t> partners = s.partners(i);
      const auto first = std::find_if(partners.begin(), partners.end(), [&](int p) { return s.nodes[p].anchor != i; });
      if (first == partners.end()) continue;
      const int p0 = *first;
      attach(i, p0);
      beside(i, p0, [&](int p) { return s.nodes[p].anchor != i; });
    }
  }
  for (int i = 0; i < s.node_count(); ++i) {
    if (skipped(i) || !is_male(s.nodes[i])) continue;
    for (uint32_t k = 0; k < s.nodes[i].partners.count; ++k) {
      const int32_t partner = s.lists[s.nodes[i].partners.at + k];
      const Node& p = s.nodes[partner];
      const chart::FullChartState::List main = s.alias_lists[partner];
      if ((p.flags & ChartNode::kAlias) == 0 || (p.flags & ChartNode::kFemale) == 0 || main.count == 0) continue;
      const int o = s.lists[main.at];
      if (has_parent(s.nodes[o])) chart::add_alias_node(s, i, o, chart::AliasMode::kHusband);
    }
  }
}

std::vector<int32_t> node_fields(const chart::FullChartState& s) {
  std::vector<int32_t> r;
  for (int v = 0; v < s.node_count(); ++v) {
    const chart::FullChartState::Node& n = s.nodes[v];
    r.insert(r.end(), {static_cast<int32_t>(n.flags), n.father, n.mother, n.anchor});
    for (const chart::FullChartState::List l : {n.children, n.partners, s.alias_lists[v]}) {
      r.push_back(static_cast<int32_t>(l.count));
      const std::span<const int32_t> items = s.list(l);
      r.insert(r.end(), items.begin(), items.end());
    }
  }
  return r;
}

// The walks that attach lone partners and make alias nodes go over the
// nodes that threads picked first, or on one thread over those that still
// qualify at their turn: both as the plain walks over every node, on random
// families with parent loops, and with persons of both sexes or none, which
// no build makes.
TEST(FullChartLayoutThreads, AliasNodesFollowThePlainWalks) {
  int aliases = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    GraphBuilder b;
    random_family(b, seed, 400 + static_cast<int>(seed) * 20, seed % 2 == 0);
    ChartGraph g;
    b.build(g);
    chart::FullChartState plain;
    chart::index_nodes(g, plain);
    if (seed % 3 == 0) {
      std::mt19937 rng(seed);
      for (int k = 0; k < plain.node_count() / 10; ++k) {
        uint32_t& flags = plain.nodes[rng() % static_cast<uint32_t>(plain.node_count())].flags;
        flags =
            k % 2 ? flags | ChartNode::kMale | ChartNode::kFemale : flags & ~(ChartNode::kMale | ChartNode::kFemale);
      }
    }
    chart::reset_layout(plain);
    chart::FullChartState one = plain, many = plain;
    plain_partners_and_aliases(plain);
    aliases += plain.node_count() - plain.built_count;
    for (chart::FullChartState* s : {&one, &many}) {
      on_threads(s == &many, [&] {
        chart::attach_lone_partners(*s);
        chart::make_alias_nodes(*s);
      });
      const char* way = s == &one ? " on one thread" : " on threads";
      EXPECT_EQ(node_fields(*s), node_fields(plain)) << "seed " << seed << way;
      EXPECT_EQ(s->lists, plain.lists) << "seed " << seed << way;
      EXPECT_EQ(s->lists_changed, plain.lists_changed) << "seed " << seed << way;
    }
  }
  EXPECT_GT(aliases, 500);  // the families do have further partnerships
}

// The generations on threads are those of one thread, also where partners
// stand beside each other in a loop and beside the loop, as damaged data
// can: then a partner's column is taken from one whose own column may
// have been taken before, as in node order.
TEST(FullChartLayoutThreads, GenerationsFollowNodeOrder) {
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    GraphBuilder b;
    random_family(b, seed, 400 + static_cast<int>(seed) * 20, seed % 2 == 0);
    ChartGraph g;
    b.build(g);
    chart::FullChartState one;
    steps_up_to_parent_marks(g, one);
    if (seed % 2 == 1) stand_beside_in_a_ring(one, true);
    chart::FullChartState many = one;
    for (chart::FullChartState* s : {&one, &many}) {
      on_threads(s == &many, [&] {
        chart::find_components(g, *s);
        chart::assign_generations(g, *s);
      });
    }
    EXPECT_EQ(many.generation, one.generation) << "seed " << seed;
    EXPECT_EQ(many.component, one.component) << "seed " << seed;
    EXPECT_EQ(many.comp_nodes, one.comp_nodes) << "seed " << seed;
    EXPECT_EQ(many.comp_begin, one.comp_begin) << "seed " << seed;
  }
}

TEST(FullChartLayoutRandom, ComponentOrderFollowsThePlainRule) {
  int merges = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    GraphBuilder b;
    random_family(b, seed, 400, seed % 2 == 0);
    ChartGraph g;
    b.build(g);
    chart::FullChartState s;
    steps_up_to_parent_marks(g, s);
    chart::find_components(g, s);
    chart::assign_generations(g, s);
    chart::arrange_partners(g, s, kSmall);
    chart::build_child_lists(g, s);
    chart::place_subtrees(g, s, kSmall);
    // Nothing here leaves a component empty, so the plain rule keeps them all.
    const auto [component, group] = plain_component_order(s);
    chart::order_components(g, s);
    EXPECT_EQ(s.component, component) << "seed " << seed;
    EXPECT_EQ(s.group, group) << "seed " << seed;
    merges += s.component_count - (s.group.empty() ? 0 : s.group.back() + 1);
  }
  EXPECT_GT(merges, 100);  // the families do join groups
}

}  // namespace

namespace {

TEST(FullChartLayoutGenerated, InvariantsHoldOnGeneratedDatabases) {
  // Through the model's own index build, on the databases the benchmarks use.
  for (uint64_t seed : {1u, 2u, 3u}) {
    xml doc;
    ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = 3000, .seed = seed}), 0);
    ASSERT_EQ(person::recompute_all_accessories(doc), 0);
    ChartGraph g;
    ASSERT_EQ(g.build(doc), 0);
    ASSERT_EQ(g.node_count(), 3000);
    chart::layout_full_chart(g, kSmall);
    const auto faults = layout_faults(g, kSmall);
    EXPECT_TRUE(faults.empty()) << "seed " << seed << ": " << faults[0];
    EXPECT_GT(g.node_count(), 3000);  // second marriages and in-laws make aliases
  }
}

}  // namespace

namespace {

// Everything a layout leaves in the graph, for comparing two layouts.
std::vector<int64_t> layout_record(const ChartGraph& g) {
  std::vector<int64_t> r{g.node_count(), g.generation_count, g.roots_count};
  const auto list = [&r](const auto& l) {
    r.push_back(static_cast<int64_t>(l.size()));
    r.insert(r.end(), l.begin(), l.end());
  };
  for (const ChartNode& n : g.nodes) {
    r.insert(r.end(),
             {n.flags, n.x, n.y, n.anchor, n.offset, n.generation, n.component, n.person_id, n.father, n.mother});
    list(n.children);
    list(n.partners);
    list(n.aliases);
  }
  list(g.outline);
  list(g.separators);
  list(g.roots_person_ids);
  int k = 0;
  for (const ChartComponent& c : g.components) {
    r.insert(r.end(), {c.group, c.root, c.least_y, c.greatest_y});
    r.insert(r.end(), {c.first_generation, c.last_generation});
    for (int gen = 0; gen <= c.last_generation; ++gen) r.insert(r.end(), {g.high_node(k, gen), g.low_node(k, gen)});
    ++k;
  }
  return r;
}

// The steps' threads (a handful of nodes each here) give the layout of one
// thread, with and without parent loops, where the walks keep their order.
TEST(FullChartLayoutThreads, ThreadsGiveTheLayoutOfOneThread) {
  const size_t items = chart::items_per_thread();
  for (bool cycles : {false, true}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      GraphBuilder b;
      random_family(b, seed, 600 + static_cast<int>(seed) * 50, cycles);
      ChartGraph one, many;
      b.build(one);
      b.build(many);
      slices::limit() = 1;
      chart::layout_full_chart(one, kSmall);
      slices::limit() = testsize::kManySlices;
      chart::items_per_thread() = 8;
      chart::layout_full_chart(many, kSmall);
      slices::limit() = 0;
      chart::items_per_thread() = items;
      ASSERT_GT(one.roots_count, 1);
      EXPECT_EQ(layout_record(one), layout_record(many)) << "seed " << seed << (cycles ? " with cycles" : "");
    }
  }
}

}  // namespace

namespace {

// A layout for other box sizes gives what a fresh build laid out with the
// same sizes gives, with many threads too: from the alias nodes, components
// and generations of the layout before, or, where the order of the walks
// counts, from the relations the build made (not those the layout left).
TEST(FullChartLayoutAgain, OtherBoxSizesGiveTheLayoutOfAFreshBuild) {
  const ChartMetrics large = ChartOptions::metrics_for(ChartOptions::kLarge);
  const size_t items = chart::items_per_thread();
  const auto check = [&](const auto& build, const std::string& what) {
    ChartGraph again;
    build(again);
    const ChartMetrics* sizes[] = {&kSmall, &large, &large, &kSmall};
    std::vector<ChartGraph::BuiltRelations> first_kept;
    for (int round = 0; round < 4; ++round) {
      chart::layout_full_chart(again, *sizes[round]);
      ChartGraph fresh;
      build(fresh);
      chart::layout_full_chart(fresh, *sizes[round]);
      ASSERT_EQ(layout_record(again), layout_record(fresh)) << what << ", round " << round;
      // What is kept of the build stays the same from layout to layout.
      if (round == 0) {
        first_kept = again.built_relations;
        ASSERT_FALSE(first_kept.empty()) << what;
      }
      ASSERT_EQ(again.built_relations.size(), first_kept.size()) << what << ", round " << round;
      EXPECT_EQ(again.built_count, fresh.built_count);
      EXPECT_EQ(again.built_lists, fresh.built_lists) << what << ", round " << round;
    }
  };
  chart::items_per_thread() = 8;
  slices::limit() = testsize::kManySlices;
  for (bool cycles : {false, true}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      GraphBuilder b;
      random_family(b, seed, 300 + static_cast<int>(seed) * 40, cycles);
      check([&](ChartGraph& g) { b.build(g); }, "seed " + std::to_string(seed) + (cycles ? " with cycles" : ""));
    }
  }
  // Parent loops of damaged data, where the order of the walks counts.
  GraphBuilder loops;
  random_family(loops, 7, 400, true);
  const int self = loops.person(S::kMale, 1800);
  loops.parents(self, self, -1);
  const int x = loops.person(S::kMale, 1801), y = loops.person(S::kFemale, 1801);
  loops.couple(x, y);
  loops.parents(x, y, -1);
  loops.parents(y, x, -1);
  loops.parents(loops.person(S::kMale, 1830), x, y);
  check([&](ChartGraph& g) { loops.build(g); }, "loops");
  chart::items_per_thread() = items;
  xml doc;
  ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = 3000, .seed = 4}), 0);
  ASSERT_EQ(person::recompute_all_accessories(doc), 0);
  check([&](ChartGraph& g) { ASSERT_EQ(g.build(doc), 0); }, "generated");
  slices::limit() = 0;
}

}  // namespace
