// Small arrays shared by the store and the model: ids, fixed-size records,
// and a lookup from string keys to ints.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

// Room for one more entry: 8 at first, then twice the room so far. Appends
// then cost amortised constant time.
template <class V>
void reserve_one_more(V& items) {
  if (items.size() == items.capacity()) items.reserve(std::max<size_t>(8, 2 * items.capacity()));
}

// Storage that starts with room for 8 entries and doubles its room when full,
// so a long run of appends copies each entry a bounded number of times. A
// refused allocation throws std::bad_alloc and leaves the array unchanged.
template <class T>
class GrowBy8Array {
 public:
  // Appends a copy; returns its index.
  size_t push(const T& value) {
    reserve_one_more(items_);
    items_.push_back(value);
    return items_.size() - 1;
  }

  size_t size() const { return items_.size(); }
  size_t capacity() const { return items_.capacity(); }
  bool empty() const { return items_.empty(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + items_.size(); }
  void clear() { items_.clear(); }

 protected:
  std::vector<T> items_;
};

// A list of ints, such as person or record ids.
class IntArray : public GrowBy8Array<int> {
 public:
  // The index of value, appending it first when absent.
  size_t add_unique(int value);
  // Makes room for n entries in all (never shrinks).
  void reserve(size_t n);
  // Removes the last occurrence of value; nothing when absent.
  void remove(int value);
};

// Records of a fixed layout with a reading position that their owners use
// to walk them.
template <class Record>
class RecordArray : public GrowBy8Array<Record> {
  static_assert(std::is_trivially_copyable_v<Record>);

 public:
  // Drops every record, makes room for n and sets count and position to 0.
  void reset(size_t n) {
    std::vector<Record> fresh;
    fresh.reserve(n);
    this->items_.swap(fresh);
    position_ = 0;
  }

  size_t position() const { return position_; }
  void set_position(size_t position) { position_ = position; }

 private:
  size_t position_ = 0;
};

// Items of a fixed layout.
template <class Item>
class ItemArray : public GrowBy8Array<Item> {
  static_assert(std::is_trivially_copyable_v<Item>);
};

// A lookup from string keys to ints. The keys are not owned: they point into
// the document the map is filled from. Entries are sorted lazily by find.
class StrMap {
 public:
  struct Entry {
    const char* key;
    int value;
  };

  explicit StrMap(size_t capacity = 0);

  // Appends an entry; the room doubles when full.
  void add(const char* key, int value);
  // The value stored for key, 0 when none. A null key never matches.
  int find(const char* key);

  // Byte order of the keys, null keys first: negative, 0 or positive.
  static int compare_keys(const Entry& a, const Entry& b);

  size_t size() const { return items_.size(); }
  size_t sorted_count() const { return sorted_; }
  const Entry& operator[](size_t i) const { return items_[i]; }

 private:
  std::vector<Entry> items_;
  size_t sorted_ = 0;  // entries at the front in sorted order
};
