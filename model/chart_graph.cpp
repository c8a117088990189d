// The person index: build from the Family document, single-node refresh and
// the life-span text.
#include "model/chart_graph.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>

#include "model/doc_optional.h"
#include "model/node_read.h"
#include "model/options.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/slices.h"
#include "store/strutil.h"

namespace {

// A stable sort by an unsigned key of `digits` 16-bit digits (at most 4), in
// one pass a digit: the person index sorts a million records several times.
template <class T, class KeyOf>
void radix_sort(std::vector<T>& items, int digits, KeyOf key_of) {
  std::vector<T> other(items.size());
  std::vector<uint32_t> start(65537);
  for (int d = 0; d < digits; ++d) {
    const int shift = 16 * d;
    std::fill(start.begin(), start.end(), 0);
    for (const T& item : items) ++start[((key_of(item) >> shift) & 0xFFFF) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (T& item : items) other[start[(key_of(item) >> shift) & 0xFFFF]++] = std::move(item);
    items.swap(other);
  }
}

// An int as an unsigned key of the same order.
uint64_t ordered(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }

constexpr int kMaxUsableYear = 9999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The first digit run of a date text: its start, its end and its value,
// saturated so that no digit run can overflow.
struct YearRun {
  size_t start = std::string_view::npos;
  size_t end = 0;
  long value = 0;
};

YearRun find_year(std::string_view s) {
  YearRun run;
  size_t i = 0;
  while (i < s.size() && !is_digit(s[i])) ++i;
  if (i == s.size()) return run;
  run.start = i;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (run.value <= kMaxUsableYear) run.value = run.value * 10 + (s[i] - '0');
  }
  run.end = i;
  return run;
}

int usable(long year) { return year >= 1 && year <= kMaxUsableYear ? static_cast<int>(year) : 0; }

using noderead::child;
using noderead::text;

std::u16string main_name(const XmlNode* person) {
  std::u16string name = strutil::utf8_to_wide(noderead::view(noderead::at(person, {"names", "name"})));
  if (name.size() > ChartNode::kMaxNameChars) {
    size_t n = ChartNode::kMaxNameChars;
    if (name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;  // no half surrogate pair
    name.resize(n);
  }
  return name;
}

uint32_t sex_bits(const XmlNode* person) {
  const std::string_view sex = noderead::view(child(person, "sex"));
  size_t i = 0;
  while (i < sex.size() && strutil::is_space_ascii(static_cast<unsigned char>(sex[i]))) ++i;
  if (i == sex.size()) return 0;
  if (sex[i] == 'F' || sex[i] == 'f') return ChartNode::kFemale;
  if (sex[i] == 'M' || sex[i] == 'm') return ChartNode::kMale;
  return 0;
}

const char* life_date(const XmlNode* accessories, std::string_view event) {
  return text(noderead::at(accessories, {event, "date"}));
}

// The large boxes' five texts from the person's accessories.
void read_details(const XmlNode* accessories, ChartNode* node) {
  static const char* const kDetails[ChartNode::kDetailCount] = {"born_date", "born_place", "dead_date", "dead_place",
                                                                "occupations"};
  std::vector<std::string> details(ChartNode::kDetailCount);
  for (int i = 0; i < ChartNode::kDetailCount; ++i) details[i] = noderead::view(child(accessories, kDetails[i]));
  node->set_details(std::move(details));
}

// Name, sex, life data and photo of a person element: what both the build
// and the single-node refresh take. Reads only: the build runs it on
// several threads at once.
void read_display(const XmlNode* person, ChartNode* node) {
  node->name = main_name(person);
  node->flags = (node->flags & ~(ChartNode::kMale | ChartNode::kFemale | ChartNode::kDiedYoung)) | sex_bits(person);

  const XmlNode* accessories = child(person, "accessories");
  const char* born = life_date(accessories, "born");
  const char* dead = life_date(accessories, "dead");
  // The year orders the nodes whatever the box size.
  node->birth_year = static_cast<uint16_t>(chart_graph::read_year(born));

  if (g_chart_options.large_boxes()) {
    const int death_year = chart_graph::read_year(dead);
    if (death_year && node->birth_year && death_year - node->birth_year <= 12) node->flags |= ChartNode::kDiedYoung;
    read_details(accessories, node);
    node->life_span.clear();
  } else {
    node->set_details({});
    node->life_span = chart_graph::format_life_span(born, dead);
  }

  if (g_chart_options.photo_boxes()) node->set_photo(noderead::view(noderead::at(person, {"defpic", "rname"})));
}

// Walks fathers/father or mothers/mother: the first biological entry wins;
// before one is found the first adopted or hypothetical entry is the
// candidate and sets its flag; foster and step parents are passed over.
int resolve_parent(const XmlNode* list, std::string_view entry, uint32_t adopted, uint32_t hypothetical,
                   uint32_t* flags) {
  int candidate = 0;
  if (!list) return 0;
  for (const XmlNode* e = list->first_child(); e; e = e->next_sibling()) {
    if (!e->name_is(entry)) continue;
    const int id = noderead::int_of(e);
    if (!id) continue;  // an entry without an id is no relation
    const std::string_view type = noderead::view(child(e, "type"));
    if (type.empty() || type == schema::kBiological) {
      *flags &= ~(adopted | hypothetical);
      return id;
    }
    if (candidate) continue;
    if (type == schema::kAdopted) {
      candidate = id;
      *flags |= adopted;
    } else if (type == schema::kHypothetical) {
      candidate = id;
      *flags |= hypothetical;
    }
  }
  return candidate;
}

// What the build keeps of a person in document order besides his node.
struct PersonLinks {
  size_t slice = 0;  // whose list of couple ids
  size_t couples_begin = 0;
  size_t couples_end = 0;
};

// Appends a node to a list unless it is there already (stamp marks the
// members of the list being built).
void add_unique(NodeList& list, int32_t node, std::vector<int32_t>& stamp, int32_t owner) {
  if (node < 0 || stamp[node] == owner) return;
  stamp[node] = owner;
  list.push_back(node);
}

// The id map as a table indexed by id while the build resolves relations:
// inner ids are dense, and a direct look-up avoids the cache misses of a
// binary search per relation. Ids far apart use the map itself.
class DenseIds {
 public:
  explicit DenseIds(const IdRowMap& map) : map_(map) {
    const auto& pairs = map.pairs();
    const int max_id = pairs.empty() ? 0 : std::max(0, pairs.back().first);
    if (static_cast<size_t>(max_id) > 8 * pairs.size() + 4096) return;
    row_.assign(static_cast<size_t>(max_id) + 1, -1);
    // As the map answers: of persons sharing an id the first node wins.
    for (const auto& [id, row] : pairs) {
      if (id > 0 && row_[id] < 0) row_[id] = row;
    }
  }
  int find(int id) const {
    if (row_.empty()) return map_.find(id);
    return id > 0 && static_cast<size_t>(id) < row_.size() ? row_[id] : -1;
  }

 private:
  const IdRowMap& map_;
  std::vector<int32_t> row_;
};

}  // namespace

namespace chart_graph {

int read_year(const char* date_text) {
  const YearRun run = find_year(view(date_text));
  return run.start == std::string_view::npos ? 0 : usable(run.value);
}

std::string format_life_span(const char* born_date, const char* dead_date) {
  struct Part {
    int year = 0;
    const char* prefix = "";
    const char* suffix = "";
  };
  const auto part_of = [](std::string_view s) {
    Part p;
    const YearRun run = find_year(s);
    if (run.start == std::string_view::npos || !usable(run.value)) return p;
    p.year = usable(run.value);
    if (run.start > 0 && s[run.start - 1] == '.') p.prefix = "..";
    const std::string_view rest = s.substr(run.end);
    if (rest.substr(0, 2) == "..") p.suffix = "..";
    else if (rest.substr(0, 2) == "??") p.suffix = "??";
    else if (rest.substr(0, 1) == "?") p.suffix = "?";
    return p;
  };
  const std::string_view dead = view(dead_date);
  const Part b = part_of(view(born_date));
  const Part d = part_of(dead);
  // The died marker U+2020 stands for a death without a year.
  const char* died = !d.year && dead.find("\xE2\x80\xA0") != std::string_view::npos ? "+" : "";

  std::string out;
  if (b.year) out = std::string(b.prefix) + std::to_string(b.year) + b.suffix;
  out += " - ";
  if (d.year) {
    out += std::string(d.prefix) + std::to_string(d.year) + d.suffix;
  } else {
    out += died;
  }
  return out;
}

}  // namespace chart_graph

int IdRowMap::find(int person_id) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), person_id,
                             [](const std::pair<int32_t, int32_t>& p, int id) { return p.first < id; });
  return it != pairs_.end() && it->first == person_id ? it->second : -1;
}

void IdRowMap::fill(const std::vector<ChartNode>& nodes) {
  pairs_.clear();
  pairs_.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!(nodes[i].flags & ChartNode::kAlias)) pairs_.push_back({nodes[i].person_id, static_cast<int32_t>(i)});
  }
  // Stable: of persons sharing an id (a damaged file) the first node wins.
  radix_sort(pairs_, 2, [](const auto& p) { return ordered(p.first); });
}

void ChartGraph::clear() {
  std::vector<ChartNode>().swap(nodes);
  node_capacity_ = 0;
  id_map.clear();
  generation_count = 0;
  std::vector<int32_t>().swap(outline);
  std::vector<int32_t>().swap(separators);
  std::vector<ChartComponent>().swap(components);
  std::vector<int32_t>().swap(component_high);
  std::vector<int32_t>().swap(component_low);
  roots_count = 0;
  std::vector<uint8_t>().swap(roots_marks);
  std::vector<int32_t>().swap(roots_person_ids);
  built_count = 0;
  texts_read_ = kTextsUnknown;
  std::vector<BuiltRelations>().swap(built_relations);
  std::vector<int32_t>().swap(built_lists);
}

void ChartGraph::reset_roots(int count) {
  if (count < 0) count = 0;
  roots_count = count;
  roots_marks.assign(static_cast<size_t>(count), 0);
  roots_person_ids.assign(static_cast<size_t>(count), 0);
}

// The steps of build, in order, over the state they hand on to each other.
class ChartGraph::Build {
 public:
  Build(ChartGraph& graph, xml& doc) : graph_(graph), nodes_(graph.nodes), doc_(doc) {}

  void run() {
    using Step = void (Build::*)();
    static constexpr Step kSteps[] = {&Build::order_nodes,     &Build::read_nodes,       &Build::read_couples,
                                      &Build::resolve_parents, &Build::collect_children, &Build::collect_relatives};
    for (Step step : kSteps) (this->*step)();
  }

 private:
  // In the order of the nodes (birth year, unknown first, then person id),
  // so that every node is read straight into its place.
  void order_nodes();
  // The nodes, read in slices on a few threads (the document only read);
  // father and mother hold person ids until the map exists.
  void read_nodes();
  // Couples: id to partners.
  void read_couples();
  // The id map, and father and mother as node indexes.
  void resolve_parents();
  // Children: the nodes that name a node as father or mother, in node order.
  void collect_children();
  // Siblings (the children of the mother, then of the father) and partners
  // (of the person's couples, then the other parents of his children, also
  // without a couple record), each node's lists by one slice; a stamp per
  // slice marks the members of the list being built.
  void collect_relatives();

  ChartGraph& graph_;
  std::vector<ChartNode>& nodes_;
  xml& doc_;
  // The person elements, as select and next over "persons/person" reach them.
  std::vector<const XmlNode*> elements_;
  size_t threads_ = 1;
  std::vector<int32_t> node_of_;      // document order -> node
  std::vector<int32_t> position_of_;  // node -> document order
  std::vector<PersonLinks> links_;    // in document order
  std::vector<std::vector<int32_t>> couple_ids_;
  std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> couples_;  // sorted by id
  std::optional<DenseIds> dense_;
};

void ChartGraph::Build::order_nodes() {
  elements_ = noderead::records(doc_, doc_.find_node(0, "Family/persons"), "person");
  struct Key {
    uint16_t year;
    int32_t id;
    int32_t position;  // in document order
  };
  const std::vector<const XmlNode*>& elements = elements_;
  threads_ = slices::count_for(elements.size(), 4096, 8);
  std::vector<Key> keys(elements.size());
  slices::run(elements.size(), threads_, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const XmlNode* p = elements[i];
      keys[i] = {static_cast<uint16_t>(chart_graph::read_year(life_date(child(p, "accessories"), "born"))),
                 noderead::attr_int_of(child(p, "id")), static_cast<int32_t>(i)};
    }
  });
  radix_sort(keys, 3, [](const Key& k) { return uint64_t{k.year} << 32 | ordered(k.id); });
  const size_t n = keys.size();
  node_of_.resize(n);
  position_of_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    node_of_[keys[i].position] = static_cast<int32_t>(i);
    position_of_[i] = keys[i].position;
  }
}

void ChartGraph::Build::read_nodes() {
  const size_t n = elements_.size();
  graph_.node_capacity_ = static_cast<int>(2 * n + 512);
  nodes_.reserve(static_cast<size_t>(graph_.node_capacity_));
  // The nodes stay on small pages. Huge ones would spare a save's fork some
  // page table entries (about 5 ms at a million persons), but fresh huge
  // pages cost far more at their first touch: at a million persons the
  // build took 1.28 s on them against 0.62-0.65 s, and the layout, which
  // writes the alias nodes into the room behind, 0.72 s against 0.55-0.62 s.
  // Their pages are made present on the build's threads, before the nodes
  // are made on this one.
  memutil::populate_on_threads(nodes_.data(), n * sizeof(ChartNode), static_cast<unsigned>(threads_));
  nodes_.resize(n);
  links_.resize(n);
  couple_ids_.resize(threads_);
  std::vector<ChartNode>& all = nodes_;
  const std::vector<const XmlNode*>& elements = elements_;
  const std::vector<int32_t>& node_of = node_of_;
  std::vector<PersonLinks>& links = links_;
  std::vector<std::vector<int32_t>>& couple_ids = couple_ids_;
  slices::run(n, threads_, [&](size_t t, size_t begin, size_t end) {
    for (size_t d = begin; d < end; ++d) {
      const XmlNode* p = elements[d];
      ChartNode& node = all[node_of[d]];
      node.person_id = noderead::attr_int_of(child(p, "id"));
      read_display(p, &node);
      node.father = resolve_parent(child(p, "fathers"), "father", ChartNode::kFatherAdopted,
                                   ChartNode::kFatherHypothetical, &node.flags);
      node.mother = resolve_parent(child(p, "mothers"), "mother", ChartNode::kMotherAdopted,
                                   ChartNode::kMotherHypothetical, &node.flags);
      node.child_count = noderead::count(child(p, "children"), "child");
      PersonLinks& l = links[d];
      l.slice = t;
      l.couples_begin = couple_ids[t].size();
      noderead::each(child(p, "couples"), "couple", [&](const XmlNode* c) {
        if (const int id = noderead::int_of(c)) couple_ids[t].push_back(id);
      });
      l.couples_end = couple_ids[t].size();
    }
  });
  std::vector<int32_t>().swap(node_of_);
  std::vector<const XmlNode*>().swap(elements_);
}

void ChartGraph::Build::read_couples() {
  if (const XmlNode* section = doc_.find_node(0, "Family/couples")) {
    noderead::each(section, "couple", [&](const XmlNode* c) {
      couples_.push_back({noderead::attr_int_of(child(c, "id")),
                          {noderead::int_of(child(c, "p1")), noderead::int_of(child(c, "p2"))}});
    });
  }
  radix_sort(couples_, 2, [](const auto& c) { return ordered(c.first); });
}

void ChartGraph::Build::resolve_parents() {
  graph_.id_map.fill(nodes_);
  dense_.emplace(graph_.id_map);
  const DenseIds& dense = *dense_;
  std::vector<ChartNode>& all = nodes_;
  slices::run(all.size(), threads_, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      all[i].father = all[i].father ? dense.find(all[i].father) : -1;
      all[i].mother = all[i].mother ? dense.find(all[i].mother) : -1;
    }
  });
}

void ChartGraph::Build::collect_children() {
  std::vector<ChartNode>& all = nodes_;
  const int32_t count = static_cast<int32_t>(all.size());
  // The parents taken out of the large nodes first, on the threads: the
  // counting and the filling below then read a few bytes a node.
  std::vector<std::pair<int32_t, int32_t>> parents(all.size());
  slices::run(all.size(), threads_, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const ChartNode& node = all[i];
      parents[i] = {node.father, node.mother != node.father ? node.mother : -1};
    }
  });
  std::vector<int32_t> child_begin(static_cast<size_t>(count) + 1, 0);
  for (const auto& [father, mother] : parents) {
    if (father >= 0) ++child_begin[father + 1];
    if (mother >= 0) ++child_begin[mother + 1];
  }
  for (int32_t i = 0; i < count; ++i) child_begin[i + 1] += child_begin[i];
  std::vector<int32_t> fill_at(child_begin.begin(), child_begin.end() - 1);
  std::vector<int32_t> all_children(static_cast<size_t>(child_begin[count]));
  for (int32_t i = 0; i < count; ++i) {
    const auto [father, mother] = parents[static_cast<size_t>(i)];
    if (father >= 0) all_children[fill_at[father]++] = i;
    if (mother >= 0) all_children[fill_at[mother]++] = i;
  }
  std::vector<std::pair<int32_t, int32_t>>().swap(parents);
  std::vector<int32_t>().swap(fill_at);
  slices::run(all.size(), threads_, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (all[i].child_count <= 0) continue;  // a parent who lists no children shows none
      all[i].children.assign(all_children.begin() + child_begin[i], all_children.begin() + child_begin[i + 1]);
    }
  });
}

void ChartGraph::Build::collect_relatives() {
  std::vector<ChartNode>& all = nodes_;
  const int32_t count = static_cast<int32_t>(all.size());
  const DenseIds& dense = *dense_;
  const std::vector<int32_t>& position_of = position_of_;
  const std::vector<PersonLinks>& links = links_;
  const std::vector<std::vector<int32_t>>& couple_ids = couple_ids_;
  const auto& couples = couples_;
  const auto partners_of = [&](int32_t couple_id, int32_t person_id) {
    auto it = std::lower_bound(couples.begin(), couples.end(), couple_id,
                               [](const auto& c, int32_t id) { return c.first < id; });
    if (it == couples.end() || it->first != couple_id) return 0;
    const auto [p1, p2] = it->second;
    return p1 == person_id ? p2 : p1;
  };
  const size_t relation_slices = threads_;  // each holds a stamp of every node: 4 MB a million
  slices::run(all.size(), relation_slices, [&](size_t, size_t begin, size_t end) {
    std::vector<int32_t> stamp(static_cast<size_t>(count), -1);
    for (size_t i = begin; i < end; ++i) {
      ChartNode& node = all[i];
      const auto self = static_cast<int32_t>(i);
      stamp[i] = self;  // never the node itself
      for (int32_t parent : {node.mother, node.father}) {
        if (parent < 0) continue;
        for (int32_t sibling : all[parent].children) add_unique(node.siblings, sibling, stamp, self);
      }
    }
    std::fill(stamp.begin(), stamp.end(), -1);
    for (size_t i = begin; i < end; ++i) {
      const size_t d = position_of[i];
      ChartNode& node = all[i];
      const auto self = static_cast<int32_t>(i);
      stamp[i] = self;
      for (size_t k = links[d].couples_begin; k < links[d].couples_end; ++k) {
        const int32_t partner = partners_of(couple_ids[links[d].slice][k], node.person_id);
        if (partner) add_unique(node.partners, dense.find(partner), stamp, self);
      }
      for (int32_t child_node : node.children) {
        for (int32_t parent : {all[child_node].father, all[child_node].mother}) {
          if (parent != self) add_unique(node.partners, parent, stamp, self);
        }
      }
    }
  });
}

int ChartGraph::build(xml& family_doc) {
  clear();
  if (!family_doc.is_cursor_open(0)) return 0;
  // Missing sections, lists and values are no failure. The document is read
  // through its nodes, without cursors: nothing can fail.
  KeepLastError keep;
  Build(*this, family_doc).run();
  texts_read_ = texts_now();
  texts_edits_ = family_doc.edits();
  // The threads freed the build's scratch into arenas of their own, which
  // would otherwise keep it, and a save's fork copy its pages.
  malloc_trim(0);
  return 0;
}

uint8_t ChartGraph::texts_now() {
  return (g_chart_options.large_boxes() ? kLargeTexts : 0) | (g_chart_options.photo_boxes() ? kPhotoTexts : 0);
}

bool ChartGraph::refresh_display(xml& family_doc) {
  if (!family_doc.is_cursor_open(0)) return false;
  KeepLastError keep;
  const std::vector<const XmlNode*> elements =
      noderead::records(family_doc, family_doc.find_node(0, "Family/persons"), "person");
  if (elements.size() != id_map.size()) return false;
  // Large boxes show places and dates, which the settings reword in the
  // document: read again unless the document is as they were read from.
  if (texts_read_ == texts_now() && (!(texts_read_ & kLargeTexts) || texts_edits_ == family_doc.edits())) return true;
  // Large boxes as before: of what the settings decide only their texts can
  // have changed.
  const bool details_only = texts_read_ == texts_now();
  const DenseIds ids(id_map);
  // Each person is one main node, so the slices write apart.
  std::atomic<bool> same_order{true};
  slices::run(elements.size(), slices::count_for(elements.size(), 4096, 8), [&](size_t, size_t begin, size_t end) {
    for (size_t d = begin; d < end && same_order.load(std::memory_order_relaxed); ++d) {
      const int at = ids.find(noderead::attr_int_of(child(elements[d], "id")));
      if (at < 0) {
        same_order = false;
        return;
      }
      ChartNode& node = nodes[static_cast<size_t>(at)];
      if (details_only) {
        const XmlNode* accessories = child(elements[d], "accessories");
        read_details(accessories, &node);
        if (static_cast<uint16_t>(chart_graph::read_year(life_date(accessories, "born"))) != node.birth_year)
          same_order = false;
        continue;
      }
      const uint16_t year = node.birth_year;
      node.set_photo({});
      read_display(elements[d], &node);
      if (node.birth_year != year) same_order = false;
    }
  });
  if (!same_order) return false;
  constexpr uint32_t kDisplayFlags = ChartNode::kMale | ChartNode::kFemale | ChartNode::kDiedYoung;
  const size_t first_alias = id_map.size();
  const size_t aliases = nodes.size() - first_alias;
  slices::run(aliases, slices::count_for(aliases, 4096, 8), [&](size_t, size_t begin, size_t end) {
    for (size_t i = first_alias + begin; i < first_alias + end; ++i) {
      ChartNode& copy = nodes[i];
      if (!(copy.flags & ChartNode::kAlias) || copy.aliases.empty()) continue;
      const ChartNode& main = nodes[static_cast<size_t>(copy.aliases[0])];
      if (details_only) {
        copy.set_details(main.details());
        continue;
      }
      copy.flags = (copy.flags & ~kDisplayFlags) | (main.flags & kDisplayFlags);
      copy.show_person_of(main);
    }
  });
  texts_read_ = texts_now();
  texts_edits_ = family_doc.edits();
  return true;
}

void ChartGraph::rebuild_node(int node, xml& doc, XmlCursorHandle person_cursor) {
  if (node < 0 || node >= node_count() || !doc.is_cursor_open(person_cursor)) return;
  KeepLastError keep;
  if (const XmlNode* person = doc.find_node(person_cursor, "person")) read_display(person, &nodes[node]);
}
