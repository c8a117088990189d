// Birth and death years of every person, given or estimated.
#include "model/doc_optional.h"
#include "model/lifespan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "model/family.h"
#include "model/node_read.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/slices.h"

namespace {

constexpr int kGenerationGap = 24;   // parent's birth to child's birth
constexpr int kYoungestParent = 17;  // never a parent younger than this
constexpr int kLifeLength = 85;
constexpr int kAfterLastChild = 60;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// An estimate as a stored year: the entries keep 16-bit years, and an
// estimate from extreme given years must not wrap around.
uint16_t as_year(long year) { return static_cast<uint16_t>(std::clamp<long>(year, kMinYear, kMaxYear)); }

bool contains(const char* text, const char* what) { return text && std::strstr(text, what); }

// At least two characters (not bytes): a lone died marker is no date.
bool has_two_chars(const char* text) {
  int chars = 0;
  for (const char* p = text; p && *p && chars < 2; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++chars;
  }
  return chars >= 2;
}

uint16_t birth_quality(const char* date) {
  if (contains(date, "??") || contains(date, "..")) return LifespanEntry::kBirthVague;
  if (contains(date, "?")) return LifespanEntry::kBirthCalculated;
  return date && *date ? LifespanEntry::kBirthExact : 0;
}

uint16_t death_quality(const char* date) {
  if (contains(date, "??") || contains(date, "..")) return LifespanEntry::kDeathVague;
  if (contains(date, "?")) return LifespanEntry::kDeathCalculated;
  return has_two_chars(date) ? LifespanEntry::kDeathExact : 0;
}

}  // namespace

int LifespanEstimator::current_utc_year() { return datetime::to_fields(datetime::now()).year; }

LifespanEstimator::LifespanEstimator(xml& family_doc, const ChartGraph& graph, int year)
    : current_year(std::clamp(year, kMinYear, kMaxYear)), doc_(family_doc), graph_(graph) {
  complete_ = load() == 0;
  min_birth_year = kNoBirthYear;
  max_death_year = kNoDeathYear;
  for (const LifespanEntry& e : entries) {
    min_birth_year = std::min<int32_t>(min_birth_year, e.birth_year);
    max_death_year = std::max<int32_t>(max_death_year, e.death_year);
  }
  if (max_death_year > current_year) max_death_year = current_year;
}

LifespanEstimator::~LifespanEstimator() = default;

int LifespanEstimator::compare_rows(const ChartGraph& graph, const LifespanEntry& a, const LifespanEntry& b) {
  const auto layout = [&graph](const LifespanEntry& e) {
    if (e.node < 0 || e.node >= graph.node_count()) return std::pair<int, int>(0, 0);
    const ChartNode& n = graph.nodes[e.node];
    return std::pair<int, int>(n.component, n.x);
  };
  const auto [ca, xa] = layout(a);
  const auto [cb, xb] = layout(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (xa != xb) return xa < xb ? -1 : 1;
  return 0;
}

int LifespanEstimator::entry_of_node(int node) const {
  if (node < 0 || static_cast<size_t>(node) >= entry_of_node_.size()) return -1;
  return entry_of_node_[node];
}

int LifespanEstimator::given_birth_year(int entry) const {
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return 0;
  const LifespanEntry& e = entries[entry];
  return e.flags & LifespanEntry::kBirthEstimated ? 0 : e.birth_year;
}

void LifespanEstimator::map_nodes(const IdRowMap& main_nodes) {
  const int nodes = graph_.node_count();
  entry_of_node_.assign(static_cast<size_t>(nodes), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int n = entries[i].node;
    if (n >= 0 && n < nodes) entry_of_node_[n] = static_cast<int32_t>(i);
  }
  // An alias node stands for its person: the entry of the main node.
  for (int i = 0; i < nodes; ++i) {
    if (!(graph_.nodes[i].flags & ChartNode::kAlias)) continue;
    const int main = main_nodes.find(graph_.nodes[i].person_id);
    if (main >= 0) entry_of_node_[i] = entry_of_node_[main];
  }
}

int LifespanEstimator::load() {
  complete_ = false;
  entries.clear();
  entry_of_node_.clear();
  count = 0;

  // Person id to main node (alias nodes left out); of nodes sharing an id
  // the first wins. Built from the nodes themselves, not taken from the
  // graph's own map.
  const int nodes = graph_.node_count();
  IdRowMap main_nodes;
  main_nodes.fill(graph_.nodes);

  std::vector<bool> taken(static_cast<size_t>(nodes), false);
  ScopedCursor scoped(doc_);
  if (doc_.is_cursor_open(0) && model::open_if_present(scoped, 0, doc_, "Family/persons")) {
    count = 0;
    return 1;
  }
  if (scoped.is_open()) {
    // The persons are read on a few threads (a million of them took seconds
    // through cursor paths), then taken in document order.
    const std::vector<const XmlNode*> persons = noderead::records(doc_, doc_.find_node(0, "Family/persons"), "person");
    const size_t slice_count = slices::count_for(persons.size(), 16384, 6);
    std::vector<std::vector<LifespanEntry>> parts(slice_count);
    slices::run(persons.size(), slice_count, [&](size_t slice, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const XmlNode* p = persons[i];
        const int node = main_nodes.find(noderead::attr_int_of(noderead::child(p, "id")));
        if (node < 0) continue;
        const XmlNode* acc = noderead::child(p, "accessories");
        LifespanEntry e;
        e.node = node;
        if (const char* cities = noderead::text(noderead::child(acc, "cities_names"))) e.cities = cities;
        const char* born = noderead::text(noderead::at(acc, {"born", "date"}));
        const char* dead = noderead::text(noderead::at(acc, {"dead", "date"}));
        // Saturating reads: an overlong digit run gives no year, never an
        // overflowed one.
        e.birth_year = static_cast<uint16_t>(chart_graph::read_year(born));
        e.death_year = static_cast<uint16_t>(chart_graph::read_year(dead));
        e.flags = birth_quality(born) | death_quality(dead);
        parts[slice].push_back(std::move(e));
      }
    });
    size_t read = 0;
    for (const std::vector<LifespanEntry>& part : parts) read += part.size();
    entries.reserve(read);
    for (std::vector<LifespanEntry>& part : parts) {
      for (LifespanEntry& e : part) {
        // One entry per node: a second person with the same id (a damaged
        // file) would count the node twice.
        if (taken[e.node]) continue;
        taken[e.node] = true;
        entries.push_back(std::move(e));
      }
    }
  }
  count = static_cast<int32_t>(entries.size());
  map_nodes(main_nodes);

  for (int i = 0; i < count; ++i) {
    LifespanEntry& e = entries[i];
    if (!e.birth_year) e.birth_year = static_cast<uint16_t>(estimate_birth_year(i));
    if (!e.death_year) e.death_year = static_cast<uint16_t>(estimate_death_year(i));
    if (e.death_year < e.birth_year) {
      e.death_year = e.birth_year;
      e.flags |= LifespanEntry::kDeathVague;
    }
  }

  // The order of compare_rows, stable, from keys read once: comparing
  // through the graph's nodes for every pair missed the cache at a million.
  struct Key {
    int component, x;
    uint32_t index;
  };
  std::vector<Key> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const int node = entries[i].node;
    const ChartNode* n = node >= 0 && node < graph_.node_count() ? &graph_.nodes[node] : nullptr;
    keys[i] = {n ? n->component : 0, n ? n->x : 0, static_cast<uint32_t>(i)};
  }
  const auto before = [](const Key& a, const Key& b) {
    if (a.component != b.component) return a.component < b.component;
    if (a.x != b.x) return a.x < b.x;
    return a.index < b.index;
  };
  // Before any layout every key is the same: the entries are in order.
  if (!std::is_sorted(keys.begin(), keys.end(), before)) {
    std::sort(keys.begin(), keys.end(), before);
    std::vector<LifespanEntry> sorted;
    sorted.reserve(entries.size());
    for (const Key& k : keys) sorted.push_back(std::move(entries[k.index]));
    entries = std::move(sorted);
    map_nodes(main_nodes);
  }
  complete_ = true;
  return 0;
}

int LifespanEstimator::estimate_birth_year(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries.size())) return 0;
  LifespanEntry& e = entries[entry];
  if (e.birth_year) return e.birth_year;

  long sum = 0;
  int figures = 0;
  int first_child = 0;
  if (e.node >= 0 && e.node < graph_.node_count()) {
    const ChartNode& node = graph_.nodes[e.node];
    // Only given years: an estimate would carry its error on to the next
    // generation.
    long parents = 0;
    int parent_count = 0;
    for (int parent : {node.father, node.mother}) {
      const int year = given_birth_year(entry_of_node(parent));
      if (year) {
        parents += year;
        ++parent_count;
      }
    }
    if (parent_count) {
      sum += parents / parent_count + kGenerationGap;
      ++figures;
    }

    long children = 0;
    int child_count = 0;
    for (int child : node.children) {
      const int year = given_birth_year(entry_of_node(child));
      if (!year) continue;
      if (!first_child) first_child = year;
      children += year;
      ++child_count;
    }
    if (child_count) {
      sum += (2L * first_child + children / child_count) / 3 - kGenerationGap;
      ++figures;
    }

    long partners = 0;
    int partner_count = 0;
    for (int partner : node.partners) {
      const int year = given_birth_year(entry_of_node(partner));
      if (year) {
        partners += year;
        ++partner_count;
      }
    }
    if (partner_count) {
      sum += partners / partner_count;
      ++figures;
    }
  }

  long estimate;
  if (figures) {
    estimate = sum / figures;
    if (first_child && estimate + kYoungestParent > first_child) estimate = first_child - kYoungestParent;
  } else {
    estimate = e.death_year ? e.death_year - 1 : current_year - 1;
  }
  e.flags |= LifespanEntry::kBirthVague | LifespanEntry::kBirthEstimated;
  return as_year(estimate);
}

int LifespanEstimator::estimate_death_year(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries.size())) return 0;
  LifespanEntry& e = entries[entry];
  if (e.death_year) return e.death_year;

  long end = static_cast<long>(e.birth_year) + kLifeLength;
  if (end >= current_year) {
    e.flags |= LifespanEntry::kLiving;
    return current_year;
  }
  if (e.node >= 0 && e.node < graph_.node_count()) {
    const std::vector<int32_t>& children = graph_.nodes[e.node].children;
    if (!children.empty()) {
      const int last = entry_of_node(children.back());
      const long year = last >= 0 ? entries[last].birth_year : 0;
      if (year != 0 && year + kAfterLastChild < end) end = year + kAfterLastChild;
    }
  }
  e.flags |= LifespanEntry::kDeathVague | LifespanEntry::kDeathEstimated;
  return as_year(end);
}
