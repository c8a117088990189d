// The first steps of the full chart layout: anchors reset, lone partners
// attached, alias nodes for further partnerships, parent marks.
#include <algorithm>

#include "charts/full_chart_layout.h"

namespace chart {

namespace {

constexpr uint32_t kLayoutMarks =
    ChartNode::kParent | ChartNode::kChild | ChartNode::kHasAttached | ChartNode::kAttached;

bool has_parent(const ChartNode& n) { return n.father >= 0 || n.mother >= 0; }
bool is_male(const ChartNode& n) { return (n.flags & ChartNode::kMale) != 0; }

void attach(ChartGraph& graph, int node, int partner) {
  graph.nodes[partner].flags |= ChartNode::kHasAttached;
  graph.nodes[node].flags |= ChartNode::kAttached;
  graph.nodes[node].anchor = partner;
}

}  // namespace

void reset_layout(ChartGraph& graph) {
  for (ChartNode& n : graph.nodes) {
    n.flags &= ~kLayoutMarks;
    n.anchor = -1;
  }
}

void attach_lone_partners(ChartGraph& graph) {
  for (int i = 0; i < graph.node_count(); ++i) {
    const ChartNode& n = graph.nodes[i];
    if (has_parent(n) || n.partners.size() != 1 || n.anchor != -1) continue;
    const int p = n.partners[0];
    const ChartNode& pn = graph.nodes[p];
    if (pn.flags & ChartNode::kAttached) continue;
    const bool female_or_childless = (n.flags & ChartNode::kFemale) || n.children.empty();
    if ((has_parent(pn) && female_or_childless) || is_male(pn)) attach(graph, i, p);
  }
}

void remove_partner_at(ChartNode& node, int position) {
  if (position < 0 || position >= static_cast<int>(node.partners.size())) return;
  node.partners.erase(node.partners.begin() + position);
}

int replace_partner(ChartNode& node, int old_node, int new_node) {
  const auto it = std::find(node.partners.begin(), node.partners.end(), old_node);
  if (it != node.partners.end()) *it = new_node;
  return static_cast<int>(it - node.partners.begin());
}

int add_alias_node(ChartGraph& graph, int row, int partner, AliasMode mode) {
  // The person's display fields; the lists are the alias's own.
  const ChartNode& r0 = graph.nodes[row];
  ChartNode copy;
  copy.flags = r0.flags;
  copy.photo = r0.photo;
  copy.child_count = r0.child_count;
  copy.birth_year = r0.birth_year;
  copy.person_id = r0.person_id;
  copy.name = r0.name;
  copy.life_span = r0.life_span;
  copy.details = r0.details;
  copy.flags = (copy.flags & ~(ChartNode::kParent | ChartNode::kHasAttached)) | ChartNode::kAlias |
               ChartNode::kAttached;
  copy.anchor = partner;
  copy.generation = graph.nodes[partner].generation;
  copy.component = graph.nodes[partner].component;
  copy.partners.assign(1, partner);
  copy.aliases.assign(1, row);
  const int a = graph.node_count();
  graph.nodes.push_back(std::move(copy));

  graph.nodes[partner].flags |= ChartNode::kHasAttached;
  replace_partner(graph.nodes[partner], row, a);
  ChartNode& r = graph.nodes[row];
  if (mode == AliasMode::kWife) {
    if (!has_parent(r)) {
      const auto it = std::find(r.partners.begin(), r.partners.end(), partner);
      if (it != r.partners.end()) remove_partner_at(r, static_cast<int>(it - r.partners.begin()));
    }
    // The children of this couple move to the alias, which is their mother now.
    std::vector<int32_t>& moved = graph.nodes[a].children;
    size_t kept = 0;
    for (int32_t c : r.children) {
      if (graph.nodes[c].father == partner) {
        moved.push_back(c);
        graph.nodes[c].mother = a;
      } else {
        r.children[kept++] = c;
      }
    }
    r.children.resize(kept);
  }
  r.aliases.push_back(a);
  return a;
}

void make_alias_nodes(ChartGraph& graph) {
  const auto skipped = [&](int i) {
    return (graph.nodes[i].flags & (ChartNode::kAlias | ChartNode::kAttached)) != 0;
  };
  // Walks i's partners by position; after a removal from i's own list the
  // same position is looked at again.
  const auto alias_beside_partners = [&](int i, int skip, auto&& wanted) {
    size_t k = 0;
    while (k < graph.nodes[i].partners.size()) {
      const int p = graph.nodes[i].partners[k];
      const size_t before = graph.nodes[i].partners.size();
      if (p != skip && wanted(p)) add_alias_node(graph, i, p, AliasMode::kWife);
      if (graph.nodes[i].partners.size() == before) ++k;
    }
  };
  for (int i = 0; i < graph.node_count(); ++i) {
    if (skipped(i)) continue;
    const ChartNode& n = graph.nodes[i];
    if (is_male(n)) {
      alias_beside_partners(i, -1, [&](int p) { return is_male(graph.nodes[p]) && has_parent(graph.nodes[p]); });
    } else if (has_parent(n)) {
      alias_beside_partners(i, -1, [&](int p) { return graph.nodes[p].anchor != i; });
    } else if (n.partners.size() >= 2) {
      const auto first =
          std::find_if(n.partners.begin(), n.partners.end(), [&](int p) { return graph.nodes[p].anchor != i; });
      if (first == n.partners.end()) continue;
      const int p0 = *first;
      attach(graph, i, p0);
      alias_beside_partners(i, p0, [&](int p) { return graph.nodes[p].anchor != i; });
    }
  }
  // A childless repeat of the husband beside a wife who stays with her parents.
  for (int i = 0; i < graph.node_count(); ++i) {
    if (skipped(i) || !is_male(graph.nodes[i])) continue;
    for (size_t k = 0; k < graph.nodes[i].partners.size(); ++k) {
      const ChartNode& p = graph.nodes[graph.nodes[i].partners[k]];
      if ((p.flags & ChartNode::kAlias) == 0 || (p.flags & ChartNode::kFemale) == 0 || p.aliases.empty()) continue;
      const int o = p.aliases[0];
      if (has_parent(graph.nodes[o])) add_alias_node(graph, i, o, AliasMode::kHusband);
    }
  }
}

void mark_parents(ChartGraph& graph) {
  for (int i = 0; i < graph.node_count(); ++i) {
    ChartNode& n = graph.nodes[i];
    if (n.flags & (ChartNode::kParent | ChartNode::kAttached)) continue;
    if (!n.children.empty()) {
      n.flags |= ChartNode::kParent;
      for (int32_t c : n.children) {
        graph.nodes[c].flags |= ChartNode::kChild;
        graph.nodes[c].anchor = i;
      }
    }
    for (int32_t p : n.partners) {
      const ChartNode& pn = graph.nodes[p];
      if (!(pn.flags & ChartNode::kAttached) || pn.anchor != i) continue;
      for (int32_t d : pn.children) {
        ChartNode& dn = graph.nodes[d];
        if (dn.father == i || dn.mother == i) continue;
        n.flags |= ChartNode::kParent;
        dn.flags |= ChartNode::kChild;
        dn.anchor = i;
      }
    }
  }
}

}  // namespace chart
