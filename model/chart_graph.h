// The person index: one ChartNode per person of the open database with his
// display name, life years, sex and relation flags, resolved father and
// mother, and his children, siblings and partners; plus the map from person
// id to node. The full chart page builds it, lays it out (the layout fields
// below belong to the charts) and refreshes single nodes after edits; every
// other part reads it as the fast index of persons.
//
// Storage grows as needed: nodes, texts and lists are owned by the graph, so
// no rebuild can run out of room. Running out of memory throws
// std::bad_alloc. All of it belongs to the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/node_list.h"
#include "model/node_text.h"
#include "store/xml.h"

// A node's photo and large-box texts, on the heap only while the chart shows
// them: most charts show neither, and a million nodes would carry 56 empty
// bytes each. Copies copy the texts.
class ChartBoxTexts {
 public:
  ChartBoxTexts() = default;
  ChartBoxTexts(const ChartBoxTexts& other) { *this = other; }
  ChartBoxTexts(ChartBoxTexts&&) noexcept = default;
  ChartBoxTexts& operator=(const ChartBoxTexts& other) {
    if (!other.texts_) texts_.reset();
    else if (texts_) *texts_ = *other.texts_;
    else if (this != &other) texts_ = std::make_unique<Texts>(*other.texts_);
    return *this;
  }
  ChartBoxTexts& operator=(ChartBoxTexts&&) noexcept = default;

  const std::string& photo() const { return texts_ ? texts_->photo : none(); }
  const std::vector<std::string>& details() const { return texts_ ? texts_->details : no_details(); }
  void set_photo(std::string_view photo) {
    if (photo.empty() && !texts_) return;
    held().photo = photo;
    drop_if_empty();
  }
  void set_details(std::vector<std::string> details) {
    if (details.empty() && !texts_) return;
    held().details = std::move(details);
    drop_if_empty();
  }
  static const std::string& none() {
    static const std::string kNone;
    return kNone;
  }

 private:
  struct Texts {
    std::string photo;
    std::vector<std::string> details;
  };
  static const std::vector<std::string>& no_details() {
    static const std::vector<std::string> kNone;
    return kNone;
  }
  Texts& held() {
    if (!texts_) texts_ = std::make_unique<Texts>();
    return *texts_;
  }
  void drop_if_empty() {
    if (texts_->photo.empty() && texts_->details.empty()) texts_.reset();
  }
  std::unique_ptr<Texts> texts_;
};

struct ChartNode {
  // Flag bits set by the build and rebuild_node.
  static constexpr uint32_t kMotherAdopted = 0x00800000;
  static constexpr uint32_t kFatherAdopted = 0x01000000;
  static constexpr uint32_t kMotherHypothetical = 0x02000000;
  static constexpr uint32_t kFatherHypothetical = 0x04000000;
  static constexpr uint32_t kMale = 0x08000000;
  static constexpr uint32_t kFemale = 0x10000000;
  static constexpr uint32_t kDiedYoung = 0x20000000;  // large boxes only
  static constexpr uint32_t kBuildFlags =
      kMotherAdopted | kFatherAdopted | kMotherHypothetical | kFatherHypothetical | kMale | kFemale | kDiedYoung;
  // Low bits set and cleared by the charts (read elsewhere).
  static constexpr uint32_t kPlaced = 0x1;
  static constexpr uint32_t kSelectedGenera = 0x2;  // member of the chart of selected genera
  static constexpr uint32_t kVisited = 0x4;
  static constexpr uint32_t kArranged = 0x20;
  static constexpr uint32_t kAlias = 0x40;  // repeated box of a person beside a further partner
  static constexpr uint32_t kParent = 0x200;
  static constexpr uint32_t kChild = 0x400;
  static constexpr uint32_t kHasAttached = 0x800;
  static constexpr uint32_t kAttached = 0x1000;
  static constexpr uint32_t kRelationScratch = 0x780000;

  // The five detail texts of the large boxes, in this order.
  static constexpr int kBornDate = 0;
  static constexpr int kBornPlace = 1;
  static constexpr int kDeadDate = 2;
  static constexpr int kDeadPlace = 3;
  static constexpr int kOccupations = 4;
  static constexpr int kDetailCount = 5;

  static constexpr size_t kMaxNameChars = 35;

  uint32_t flags = 0;
  // Layout (charts): box centre, the node this one hangs from (-1 none), the
  // y relative to the anchor, the generation column (0 = leftmost) and the
  // component (genus) number.
  int32_t x = 0;
  int32_t y = 0;
  int32_t anchor = 0;
  int32_t offset = 0;
  // 32 bits: a long line of descent or a database of many unrelated
  // families passes 32,767.
  int32_t generation = 0;
  int32_t component = 0;
  // Number of the person's children/child entries; free for the layout's
  // scratch after the build.
  int32_t child_count = 0;
  int32_t person_id = 0;
  // Node indexes, -1 when none. After the layout a mother may be an alias
  // node: compare person ids, not node indexes.
  int32_t father = -1;
  int32_t mother = -1;
  // The year of the birth date, 0 when none or unusable.
  uint16_t birth_year = 0;
  // The person's main name, at most 35 characters.
  NodeText<char16_t> name;
  // Small and middle boxes: the life years joined by " - " with their marks.
  NodeText<char> life_span;
  // Node indexes; an empty list means none. aliases is filled by the layout:
  // for a main node its alias nodes, for an alias node exactly its main node.
  NodeList children;
  NodeList siblings;
  NodeList partners;
  NodeList aliases;

  // Store-relative name of the default picture; only while the chart shows
  // photo boxes, else empty.
  const std::string& photo() const { return texts_.photo(); }
  void set_photo(std::string_view photo) { texts_.set_photo(photo); }
  // Large boxes: the five texts born_date, born_place, dead_date, dead_place
  // and occupations of the person's accessories (an absent one is empty), in
  // this order; empty otherwise.
  const std::vector<std::string>& details() const { return texts_.details(); }
  void set_details(std::vector<std::string> details) { texts_.set_details(std::move(details)); }
  // One of the five, empty when the node holds none.
  const std::string& detail(int i) const {
    const std::vector<std::string>& all = details();
    return i >= 0 && static_cast<size_t>(i) < all.size() ? all[static_cast<size_t>(i)] : ChartBoxTexts::none();
  }

  // An alias node shows its main node's person: his fields copied, the
  // layout's and the flags left as they are.
  void show_person_of(const ChartNode& main) {
    texts_ = main.texts_;
    child_count = main.child_count;
    birth_year = main.birth_year;
    person_id = main.person_id;
    name = main.name;
    life_span = main.life_span;
  }

 private:
  ChartBoxTexts texts_;
};

// Person id to main node index: pairs sorted by id.
class IdRowMap {
 public:
  // The node of the person, -1 when the id is not in the map.
  int find(int person_id) const;
  size_t size() const { return pairs_.size(); }
  // The (person id, node) pairs, by id.
  const std::vector<std::pair<int32_t, int32_t>>& pairs() const { return pairs_; }
  // Replaces the content by the main nodes of the graph (alias nodes left out).
  void fill(const std::vector<ChartNode>& nodes);
  void clear() { pairs_.clear(); }  // keeps the buffer

 private:
  std::vector<std::pair<int32_t, int32_t>> pairs_;
};

// One component (genus) of the last full chart layout. Its high and low
// node of each generation from its first to its last with a node are in
// the graph's component rows, from rows_at on (ChartGraph::high_node).
struct ChartComponent {
  int32_t group = 0;  // group of components stacked together
  int32_t root = -1;  // root node
  int32_t first_generation = 0;
  int32_t last_generation = -1;  // -1: no nodes
  int64_t rows_at = 0;
  int32_t least_y = 0;
  int32_t greatest_y = 0;
};

class ChartGraph {
 public:
  // Rebuilds the whole graph from Family/persons/person of the document:
  // nodes ordered by birth year (unknown first) and then person id, with
  // parents, children, siblings and partners resolved, and the id map.
  // Always 0: the document is only read. The persons are read on a few
  // threads; the document must not change meanwhile (the caller waits).
  [[nodiscard]] int build(xml& family_doc);
  // Refreshes one node's name, sex bits, life-span text or detail texts and
  // photo from the person element under the cursor (paths start with
  // "person/"); relations and layout fields stay. A node index outside the
  // graph changes nothing.
  void rebuild_node(int node, xml& doc, XmlCursorHandle person_cursor);
  // After a change of the display settings: every node's name, sex bits,
  // life-span or detail texts and photo read again from the document (an
  // alias node's from its main node), its relations and layout kept. False
  // when the persons no longer match the index or a birth year changed (the
  // years order the nodes): the index must then be built anew. Small and
  // middle boxes take nothing the place and date forms decide (their life
  // years come from the dates as entered): while the boxes and the photo
  // option stay such, nothing but the persons' count is read; while large
  // boxes stay large, only their five texts and the birth years are, and
  // not even these while the document is as they were read from.
  [[nodiscard]] bool refresh_display(xml& family_doc);
  // Empties the nodes and every layout result; the id map keeps its buffer.
  void clear();

  int node_count() const { return static_cast<int>(nodes.size()); }
  // Room for the alias nodes of the layout: twice the persons plus 512.
  int node_capacity() const { return node_capacity_; }
  // Sets the roots count and gives one zeroed mark and one person id (0) per
  // root; the earlier roots go.
  void reset_roots(int count);

  // Reserved for node_capacity() nodes at the build, so that appending the
  // layout's alias nodes within that room keeps references valid.
  std::vector<ChartNode> nodes;
  IdRowMap id_map;

  // --- Results of the last full chart layout (charts subsystem) ------------
  // Greatest generation + 1; 0 before a layout.
  int generation_count = 0;
  // All component outlines one after another: each starts with the number of
  // ints that follow (8 per generation), then x, y pairs. Its size is the
  // outline int count.
  std::vector<int32_t> outline;
  // The y of each boundary between two groups of components, in component
  // order. Its size is the separator count.
  std::vector<int32_t> separators;
  // Components of the layout, in final order, and their rows: one entry per
  // generation of each component, the node with the greatest y (high) and
  // with the least y (low), -1 where the component has no node.
  std::vector<ChartComponent> components;
  std::vector<int32_t> component_high, component_low;
  // A component's high and low node in a generation, -1 none.
  int high_node(int component, int generation) const { return row_entry(component_high, component, generation); }
  int low_node(int component, int generation) const { return row_entry(component_low, component, generation); }
  // Roots: the count is the number of components; one mark per component
  // (the chart window's visibility marks while painting) and the person id
  // of each component's root, in component order.
  int roots_count = 0;
  std::vector<uint8_t> roots_marks;
  std::vector<int32_t> roots_person_ids;

  // --- What a new layout starts from ----------------------------------------
  // The layout appends alias nodes after the persons' and moves some children
  // and partners to them. The relations the build gave the nodes it changed
  // are kept, so that a layout for other box sizes starts from the build's
  // relations without building the index again.
  struct BuiltRelations {
    int32_t node = 0;
    int32_t father = -1;
    int32_t mother = -1;
    // The children, partners and aliases, one after another in built_lists.
    uint32_t children_at = 0;
    uint32_t partners_at = 0;
    uint32_t aliases_at = 0;
    uint32_t end = 0;
  };
  // The nodes the build made; 0 while the graph has not been laid out.
  int built_count = 0;
  std::vector<BuiltRelations> built_relations;  // by node
  std::vector<int32_t> built_lists;

 private:
  class Build;  // the steps of build()
  static uint8_t texts_now();
  int row_entry(const std::vector<int32_t>& rows, int component, int generation) const {
    const ChartComponent& c = components[static_cast<size_t>(component)];
    if (generation < c.first_generation || generation > c.last_generation) return -1;
    return rows[static_cast<size_t>(c.rows_at + (generation - c.first_generation))];
  }
  int node_capacity_ = 0;
  // What the chart options decided of the texts the nodes hold: large boxes,
  // photo boxes (kTextsUnknown: not read by the build).
  static constexpr uint8_t kLargeTexts = 1, kPhotoTexts = 2, kTextsUnknown = 0xFF;
  uint8_t texts_read_ = kTextsUnknown;
  // The document's edit count when the texts were last read whole.
  uint64_t texts_edits_ = 0;
};

namespace chart_graph {

// The life-span text from the birth and death date texts (null reads as
// empty): "1850 - 1901", "..1850 - ", "1850? - ", "1850 - +", " - 1901", " - ".
std::string format_life_span(const char* born_date, const char* dead_date);
// The year starting at the first digit of a date text: 0 when there is none
// or it lies outside 1..9999 (long digit runs saturate, never overflow).
int read_year(const char* date_text);

}  // namespace chart_graph
