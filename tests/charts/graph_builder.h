// Person indexes for the chart tests, made directly instead of through a
// Family document, so that any shape (parent loops included) is quick to
// write. The result is what ChartGraph::build gives for the same persons:
// nodes ordered by birth year and id, children in node order, siblings
// through the mother then the father, partners from the couples in order and
// then the other parents of the children.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "model/chart_graph.h"

class GraphBuilder {
 public:
  enum Sex { kMale, kFemale, kUnknown };

  // A person; returns a handle (the order of calls), which is also his id.
  int person(Sex sex, int birth_year = 0) {
    persons_.push_back({sex, birth_year, -1, -1, {}});
    return static_cast<int>(persons_.size()) - 1;
  }
  void parents(int child, int father, int mother) {
    persons_[child].father = father;
    persons_[child].mother = mother;
  }
  void couple(int a, int b) {
    persons_[a].couples.push_back(b);
    persons_[b].couples.push_back(a);
  }

  // Fills the graph; node_of() maps handles to node indexes afterwards.
  void build(ChartGraph& g) {
    g.clear();
    const int n = static_cast<int>(persons_.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return persons_[a].year != persons_[b].year ? persons_[a].year < persons_[b].year : a < b;
    });
    node_of_.assign(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) node_of_[order[i]] = i;
    g.nodes.reserve(static_cast<size_t>(2 * n + 512));
    g.nodes.resize(static_cast<size_t>(n));
    for (int h = 0; h < n; ++h) {
      ChartNode& node = g.nodes[node_of_[h]];
      const P& p = persons_[h];
      node.person_id = h + 1;
      node.birth_year = static_cast<uint16_t>(p.year);
      node.flags = p.sex == kMale ? ChartNode::kMale : p.sex == kFemale ? ChartNode::kFemale : 0;
      node.father = p.father >= 0 ? node_of_[p.father] : -1;
      node.mother = p.mother >= 0 ? node_of_[p.mother] : -1;
      node.anchor = -1;
    }
    for (int i = 0; i < n; ++i) {
      const ChartNode& c = g.nodes[i];
      if (c.father >= 0) g.nodes[c.father].children.push_back(i);
      if (c.mother >= 0 && c.mother != c.father) g.nodes[c.mother].children.push_back(i);
    }
    std::vector<int> stamp(static_cast<size_t>(n), -1);
    const auto add = [&](NodeList& list, int v, int self) {
      if (v < 0 || v == self || stamp[v] == self) return;
      stamp[v] = self;
      list.push_back(v);
    };
    for (int i = 0; i < n; ++i) {
      ChartNode& node = g.nodes[i];
      for (int parent : {node.mother, node.father}) {
        if (parent < 0) continue;
        for (int s : g.nodes[parent].children) add(node.siblings, s, i);
      }
    }
    std::fill(stamp.begin(), stamp.end(), -1);
    for (int h = 0; h < n; ++h) {
      const int i = node_of_[h];
      for (int b : persons_[h].couples) add(g.nodes[i].partners, node_of_[b], i);
      for (int c : g.nodes[i].children) {
        add(g.nodes[i].partners, g.nodes[c].father, i);
        add(g.nodes[i].partners, g.nodes[c].mother, i);
      }
    }
    g.id_map.fill(g.nodes);
  }

  int node_of(int handle) const { return node_of_[handle]; }

 private:
  struct P {
    Sex sex;
    int year;
    int father;
    int mother;
    std::vector<int> couples;
  };
  std::vector<P> persons_;
  std::vector<int> node_of_;
};
