// Birth and death years of every person, given or estimated.
#include "model/lifespan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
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

namespace {

constexpr size_t kSliceItems = 16384;
constexpr unsigned kThreads = 6;

// Work over n items on a few threads (store/slices.h).
template <class Work>
void in_slices(size_t n, Work work) {
  slices::run(n, slices::count_for(n, kSliceItems, kThreads), work);
}

// Room for n entries that the threads fill themselves: a vector would
// touch every page on one thread first, and fresh pages cost more than the
// work on them.
struct Room {
  explicit Room(size_t n) : count(n), at(n ? std::allocator<LifespanEntry>().allocate(n) : nullptr) {}
  ~Room() {
    if (at) std::allocator<LifespanEntry>().deallocate(at, count);
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  size_t count;
  LifespanEntry* at;
};
static_assert(std::is_trivially_copyable_v<LifespanEntry> && std::is_trivially_destructible_v<LifespanEntry>);

}  // namespace

// Person id to main node (alias nodes left out; of nodes sharing an id the
// first wins), as IdRowMap gives it. Inner ids are dense: a table by id,
// made on a few threads, spares sorting a map of every person.
class LifespanEstimator::MainNodes {
 public:
  explicit MainNodes(const std::vector<ChartNode>& nodes) {
    const size_t n = nodes.size();
    std::atomic<int> max_id{0};
    in_slices(n, [&](size_t, size_t begin, size_t end) {
      int most = 0;
      for (size_t i = begin; i < end; ++i) most = std::max(most, nodes[i].person_id);
      int seen = max_id.load(std::memory_order_relaxed);
      while (most > seen && !max_id.compare_exchange_weak(seen, most, std::memory_order_relaxed)) {
      }
    });
    if (static_cast<size_t>(max_id.load()) > 8 * n + 4096) {
      map_.fill(nodes);
      sparse_ = true;
      return;
    }
    size_ = static_cast<size_t>(max_id.load()) + 1;
    row_ = std::make_unique_for_overwrite<int32_t[]>(size_);
    in_slices(size_, [&](size_t, size_t begin, size_t end) { std::fill(&row_[begin], &row_[end], kNone); });
    std::vector<std::vector<std::pair<int32_t, int32_t>>> others(slices::count_for(n, kSliceItems, kThreads));
    in_slices(n, [&](size_t slice, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const ChartNode& node = nodes[i];
        if (node.flags & ChartNode::kAlias) continue;
        const int32_t row = static_cast<int32_t>(i);
        if (node.person_id <= 0) {
          others[slice].emplace_back(node.person_id, row);
          continue;
        }
        // The least node of an id wins, whichever thread meets it first.
        slices::keep_least(row_[node.person_id], row);
      }
    });
    for (const auto& part : others)
      for (const auto& [id, row] : part) other_.emplace(id, row);
  }
  int find(int id) const {
    if (sparse_) return map_.find(id);
    if (id > 0) return static_cast<size_t>(id) < size_ && row_[id] != kNone ? row_[id] : -1;
    const auto it = other_.find(id);
    return it == other_.end() ? -1 : it->second;
  }

 private:
  static constexpr int32_t kNone = INT32_MAX;
  bool sparse_ = false;
  IdRowMap map_;
  std::unique_ptr<int32_t[]> row_;
  size_t size_ = 0;
  std::unordered_map<int32_t, int32_t> other_;  // ids below 1 (a damaged file)
};

LifespanEstimator::LifespanEstimator(xml& family_doc, const ChartGraph& graph, int year)
    : current_year(std::clamp(year, kMinYear, kMaxYear)), doc_(family_doc), graph_(graph) {
  complete_ = load() == 0;
  set_extremes();
}

LifespanEstimator::~LifespanEstimator() = default;

void LifespanEstimator::reload(int year) {
  current_year = std::clamp(year, kMinYear, kMaxYear);
  complete_ = load() == 0;
  set_extremes();
}

void LifespanEstimator::set_extremes() {
  min_birth_year = kNoBirthYear;
  max_death_year = kNoDeathYear;
  for (const LifespanEntry& e : entries) {
    min_birth_year = std::min<int32_t>(min_birth_year, e.birth_year);
    max_death_year = std::max<int32_t>(max_death_year, e.death_year);
  }
  if (max_death_year > current_year) max_death_year = current_year;
}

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

void LifespanEstimator::map_nodes(const MainNodes& main_nodes) {
  const int nodes = graph_.node_count();
  entry_of_node_.assign(static_cast<size_t>(nodes), -1);
  // Each entry has a node of its own.
  in_slices(entries.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const int n = entries[i].node;
      if (n >= 0 && n < nodes) entry_of_node_[n] = static_cast<int32_t>(i);
    }
  });
  // An alias node stands for its person: the entry of the main node.
  in_slices(static_cast<size_t>(nodes), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (!(graph_.nodes[i].flags & ChartNode::kAlias)) continue;
      const int main = main_nodes.find(graph_.nodes[i].person_id);
      if (main >= 0) entry_of_node_[i] = entry_of_node_[main];
    }
  });
}

namespace {

// Sorts the entries by (component, x), stable, on a few threads: keys read
// once (through the graph's nodes for every pair the sort missed the
// cache), each slice's keys sorted by its thread, the sorted runs merged in
// pairs, then the entries gathered in their new order. False when they were
// in that order already.
bool sort_rows(std::vector<LifespanEntry>& entries, const ChartGraph& graph) {
  struct Key {
    uint64_t layout;
    uint32_t index;
    bool operator<(const Key& o) const { return layout != o.layout ? layout < o.layout : index < o.index; }
  };
  const size_t n = entries.size();
  if (n < 2) return false;
  const auto biased = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) ^ 0x80000000u); };
  auto keys = std::make_unique_for_overwrite<Key[]>(n);
  auto other = std::make_unique_for_overwrite<Key[]>(n);
  const size_t slice_count = slices::count_for(n, kSliceItems, kThreads);
  std::vector<std::pair<size_t, size_t>> runs(slice_count);
  std::atomic<bool> sorted{true};
  slices::run(n, slice_count, [&](size_t slice, size_t begin, size_t end) {
    bool in_order = true;
    for (size_t i = begin; i < end; ++i) {
      const int node = entries[i].node;
      const ChartNode* c = node >= 0 && node < graph.node_count() ? &graph.nodes[node] : nullptr;
      keys[i] = {biased(c ? c->component : 0) << 32 | biased(c ? c->x : 0), static_cast<uint32_t>(i)};
      if (i > begin && keys[i].layout < keys[i - 1].layout) in_order = false;
    }
    if (!in_order) {
      sorted = false;
      std::sort(&keys[begin], &keys[end]);
    }
    std::fill(&other[begin], &other[end], Key{});  // its pages, on this thread
    runs[slice] = {begin, end};
  });
  for (size_t t = 1; t < runs.size() && sorted; ++t) {
    if (keys[runs[t].first].layout < keys[runs[t].first - 1].layout) sorted = false;
  }
  // Before any layout every key is the same: the entries are in order.
  if (sorted) return false;
  while (runs.size() > 1) {
    std::vector<std::pair<size_t, size_t>> merged((runs.size() + 1) / 2);
    slices::run(merged.size(), merged.size(), [&](size_t m, size_t, size_t) {
      const auto [b0, e0] = runs[2 * m];
      if (2 * m + 1 == runs.size()) {
        std::copy(&keys[b0], &keys[e0], &other[b0]);
        merged[m] = runs[2 * m];
        return;
      }
      const auto [b1, e1] = runs[2 * m + 1];
      std::merge(&keys[b0], &keys[e0], &keys[b1], &keys[e1], &other[b0]);
      merged[m] = {b0, e1};
    });
    keys.swap(other);
    runs = std::move(merged);
  }
  other.reset();
  Room sorted_entries(n);
  in_slices(n, [&](size_t, size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) new (&sorted_entries.at[k]) LifespanEntry(entries[keys[k].index]);
  });
  in_slices(n, [&](size_t, size_t begin, size_t end) {
    std::copy(&sorted_entries.at[begin], &sorted_entries.at[end], entries.begin() + static_cast<ptrdiff_t>(begin));
  });
  return true;
}

}  // namespace

int LifespanEstimator::load() {
  complete_ = false;
  entries.clear();
  entry_of_node_.clear();
  count = 0;

  const int nodes = graph_.node_count();
  const MainNodes main_nodes(graph_.nodes);

  // The persons are read through their nodes on a few threads (cursor paths
  // took seconds at a million), each into its own entry in document order.
  KeepLastError keep;  // no persons: no entries
  const XmlNode* list = doc_.exists(0, "Family/persons") ? doc_.find_node(0, "Family/persons") : nullptr;
  const std::vector<const XmlNode*> persons =
      list ? noderead::records(doc_, list, "person") : std::vector<const XmlNode*>();
  entries.resize(persons.size());
  in_slices(persons.size(), [&](size_t, size_t begin, size_t end) {
    enum { kId, kAccessories };
    enum { kBorn, kDead, kCities };
    noderead::NameIndex person_names{"id", "accessories"};
    noderead::NameIndex accessory_names{"born", "dead", "cities_names"};
    const XmlNode* part[2];
    const XmlNode* acc[3];
    for (size_t i = begin; i < end; ++i) {
      if (i + noderead::kReadAhead < end) noderead::prefetch_record(persons[i + noderead::kReadAhead]);
      LifespanEntry& e = entries[i];
      person_names.first_children(persons[i], part);
      e.node = main_nodes.find(noderead::attr_int_of(part[kId]));
      if (e.node < 0) continue;
      accessory_names.first_children(part[kAccessories], acc);
      e.cities = noderead::view(acc[kCities]);
      const char* born = noderead::text(noderead::child(acc[kBorn], "date"));
      const char* dead = noderead::text(noderead::child(acc[kDead], "date"));
      // Saturating reads: an overlong digit run gives no year, never an
      // overflowed one.
      e.birth_year = static_cast<uint16_t>(chart_graph::read_year(born));
      e.death_year = static_cast<uint16_t>(chart_graph::read_year(dead));
      e.flags = birth_quality(born) | death_quality(dead);
    }
  });
  // Persons without a node go; so does a second person with the same id (a
  // damaged file), which would count the node twice.
  std::vector<bool> taken(static_cast<size_t>(nodes), false);
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int node = entries[i].node;
    if (node < 0 || taken[node]) continue;
    taken[node] = true;
    if (kept != i) entries[kept] = entries[i];
    ++kept;
  }
  entries.resize(kept);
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

  // The order of compare_rows.
  if (sort_rows(entries, graph_)) map_nodes(main_nodes);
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
    const NodeList& children = graph_.nodes[e.node].children;
    if (!children.empty()) {
      const int last = entry_of_node(children.back());
      const long year = last >= 0 ? entries[last].birth_year : 0;
      if (year != 0 && year + kAfterLastChild < end) end = year + kAfterLastChild;
    }
  }
  e.flags |= LifespanEntry::kDeathVague | LifespanEntry::kDeathEstimated;
  return as_year(end);
}

// --- The kept life years ---------------------------------------------------------------

KeptLifespans& KeptLifespans::instance() {
  static KeptLifespans kept;
  return kept;
}

KeptLifespans::Key KeptLifespans::key_of(const xml& doc, const ChartGraph& graph, int current_year) {
  return {&doc, doc.edits(), &graph, graph.nodes.data(), graph.nodes.size(), graph.generation_count, current_year};
}

bool KeptLifespans::holds(const xml& doc, const ChartGraph& graph, int current_year) const {
  const std::lock_guard lock(mutex_);
  return kept_ && key_ == key_of(doc, graph, current_year);
}

std::shared_ptr<const LifespanEstimator> KeptLifespans::get(xml& doc, const ChartGraph& graph, int current_year) {
  const Key key = key_of(doc, graph, current_year);
  std::unique_lock lock(mutex_);
  made_.wait(lock, [this] { return !making_; });
  if (kept_ && key_ == key) return kept_;
  // Old estimates nobody holds any more lend their room to the new ones.
  std::shared_ptr<LifespanEstimator> reused;
  if (kept_ && kept_.use_count() == 1 && key_.doc == &doc && key_.graph == &graph) reused = std::move(kept_);
  kept_.reset();
  making_ = true;
  lock.unlock();
  std::shared_ptr<LifespanEstimator> made;
  try {
    if (reused) {
      reused->reload(current_year);
      made = std::move(reused);
    } else {
      made = std::make_shared<LifespanEstimator>(doc, graph, current_year);
    }
  } catch (...) {
    lock.lock();
    making_ = false;
    made_.notify_all();
    throw;
  }
  lock.lock();
  making_ = false;
  kept_ = made;
  key_ = key;
  made_.notify_all();
  return made;
}

void KeptLifespans::clear() {
  std::unique_lock lock(mutex_);
  made_.wait(lock, [this] { return !making_; });
  kept_.reset();
  key_ = {};
}
