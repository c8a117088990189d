// The relation lists of the person index (children, siblings, partners,
// aliases) in one pool of the graph: a node holds for each list where it
// starts in the pool, a count followed by the items, or 0 for none. A
// million nodes hold four lists each, most of them short or empty; 16-byte
// lists with a few items in place and a heap block for the longer ones cost
// about twice as much.
//
// A list in the pool never changes: a new one is written at the pool's end
// and the old one left unused, so that a copy of a handle reads the same
// items. The graph compacts the pool once the unused part passes a share of
// it. Reading takes no lock; the pool may move only while nobody reads it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/node_pool.h"

struct NodeList {
  uint32_t at = 0;  // where the count lies in the pool; 0: no items
  bool empty() const { return at == 0; }
};

static_assert(sizeof(NodeList) == 4);

// Index 0 holds no list, so that 0 can mean none.
class NodeLists : public NodePool<int32_t> {
 public:
  NodeLists() : NodePool(1) {}
  // The items of a list of this pool.
  std::span<const int32_t> operator[](NodeList l) const {
    if (!l.at) return {};
    const int32_t* p = items_.data() + l.at;
    return {p + 1, static_cast<size_t>(p[0])};
  }
  // What a list of count items takes of the pool: nothing when empty.
  static size_t room_for(size_t count) { return count ? count + 1 : 0; }

  // Appends a list; the pool may move.
  NodeList add(std::span<const int32_t> items) {
    size_t at = grow(room_for(items.size()));
    return put(at, items);
  }
  // Writes a list into room made by grow, at `at` (room_for(items.size())
  // ints); `at` moves on past it.
  NodeList put(size_t& at, std::span<const int32_t> items) {
    if (items.empty()) return {};
    const NodeList l{static_cast<uint32_t>(at)};
    items_[at] = static_cast<int32_t>(items.size());
    std::copy(items.begin(), items.end(), items_.begin() + static_cast<ptrdiff_t>(at) + 1);
    at += items.size() + 1;
    return l;
  }
  void drop(NodeList l) { dropped(room_for((*this)[l].size())); }

  // Writes the lists each(visit) visits anew, in its order, and drops the
  // rest: visit(NodeList&) is called once for every handle in use.
  template <class Each>
  void compact(Each each) {
    size_t live = reserved();
    each([&](NodeList& l) { live += room_for((*this)[l].size()); });
    std::vector<int32_t> fresh(reserved(), 0);
    fresh.reserve(live);
    each([&](NodeList& l) {
      const std::span<const int32_t> items = (*this)[l];
      if (items.empty()) return;
      l.at = static_cast<uint32_t>(fresh.size());
      fresh.push_back(static_cast<int32_t>(items.size()));
      fresh.insert(fresh.end(), items.begin(), items.end());
    });
    replace(std::move(fresh));
  }
  void clear() { clear_items(); }
};
