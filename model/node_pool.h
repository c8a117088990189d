// What the person index's pools of lists and of names share: items one
// after another in one vector, a handle holding where they start. Items in
// the pool never change: new ones go to the end and the old ones are left
// unused, counted, until the graph compacts the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

template <class T>
class NodePool {
 public:
  size_t size() const { return items_.size(); }
  // The items no handle uses any more (at least: items two handles share
  // count when either is dropped).
  size_t unused() const { return unused_; }
  void dropped(size_t items) { unused_ += items; }
  // True when the unused part is large enough to be worth a compaction.
  bool wasteful() const { return unused_ > 4096 && unused_ > items_.size() / 3; }
  // Makes room for `room` more items at the end, to be filled on several
  // threads at once; returns where the room starts. The pool may move.
  size_t grow(size_t room) {
    const size_t at = items_.size();
    if (room > UINT32_MAX - at) throw std::length_error("person index pool");
    items_.resize(at + room);
    return at;
  }

 protected:
  // The first `reserved` items hold nothing.
  explicit NodePool(size_t reserved) : reserved_(reserved), items_(reserved, T{}) {}
  void clear_items() { replace(std::vector<T>(reserved_, T{})); }
  // Takes the items of a compaction.
  void replace(std::vector<T>&& fresh) {
    items_.swap(fresh);
    std::vector<T>().swap(fresh);
    unused_ = 0;
  }
  size_t reserved() const { return reserved_; }

  size_t reserved_;
  std::vector<T> items_;

 private:
  size_t unused_ = 0;
};
