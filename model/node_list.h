// A list of node indexes of the person index, with room for three in place:
// most persons have few children, siblings, partners and aliases, and a
// million small heap blocks (and 24-byte vectors) cost more than the lists
// themselves. Longer lists move to the heap. It reads and grows as a
// std::vector<int32_t> does, but its items move with it: a pointer into a
// short list is good only while the list stays where it is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

class NodeList {
 public:
  using value_type = int32_t;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = int32_t&;
  using const_reference = const int32_t&;
  using pointer = int32_t*;
  using const_pointer = const int32_t*;
  using iterator = int32_t*;
  using const_iterator = const int32_t*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  static constexpr size_t kInPlace = 3;

  NodeList() = default;
  NodeList(std::initializer_list<int32_t> items) { assign(items.begin(), items.end()); }
  NodeList(const NodeList& other) { assign(other.begin(), other.end()); }
  NodeList(NodeList&& other) noexcept { take(other); }
  ~NodeList() { release(); }
  NodeList& operator=(const NodeList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  NodeList& operator=(NodeList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  NodeList& operator=(std::initializer_list<int32_t> items) {
    assign(items.begin(), items.end());
    return *this;
  }

  size_t size() const { return size_ & kSizeMask; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return on_heap() ? words_[0] : kInPlace; }
  int32_t* data() { return on_heap() ? heap() : words_; }
  const int32_t* data() const { return on_heap() ? heap() : words_; }

  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  int32_t& operator[](size_t i) { return data()[i]; }
  const int32_t& operator[](size_t i) const { return data()[i]; }
  int32_t& at(size_t i) {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return data()[i];
  }
  int32_t& front() { return data()[0]; }
  const int32_t& front() const { return data()[0]; }
  int32_t& back() { return data()[size() - 1]; }
  const int32_t& back() const { return data()[size() - 1]; }

  void push_back(int32_t v) {
    const size_t n = size();
    if (n == capacity()) grow(n + 1);
    data()[n] = v;
    size_ += 1;
  }
  // Keeps the room, as a vector's clear does.
  void clear() { size_ &= ~kSizeMask; }
  void reserve(size_t n) {
    if (n > capacity()) grow(n);
  }
  template <class It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    clear();
    reserve(n);
    std::copy(first, last, data());
    size_ = (size_ & kHeapBit) | static_cast<uint32_t>(n);
  }
  void assign(std::initializer_list<int32_t> items) { assign(items.begin(), items.end()); }

  friend bool operator==(const NodeList& a, const NodeList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const NodeList& a, const std::vector<int32_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr uint32_t kHeapBit = 0x80000000u;
  static constexpr uint32_t kSizeMask = ~kHeapBit;

  bool on_heap() const { return size_ & kHeapBit; }
  // On the heap words_[0] holds the capacity and words_[1..2] the pointer.
  int32_t* heap() const {
    int32_t* p;
    std::memcpy(&p, &words_[1], sizeof p);
    return p;
  }
  void set_heap(int32_t* p, size_t capacity) {
    words_[0] = static_cast<int32_t>(capacity);
    std::memcpy(&words_[1], &p, sizeof p);
  }
  void grow(size_t wanted) {
    if (wanted > kSizeMask) throw std::length_error("NodeList");
    // Six fill the smallest heap block; then doubling, as a vector grows.
    const size_t room = std::min<size_t>(kSizeMask, std::max({wanted, size_t{6}, 2 * capacity()}));
    auto* p = static_cast<int32_t*>(::operator new(room * sizeof(int32_t)));
    const size_t n = size();
    std::copy(data(), data() + n, p);
    release();
    set_heap(p, room);
    size_ = kHeapBit | static_cast<uint32_t>(n);
  }
  void release() {
    if (on_heap()) ::operator delete(heap());
    size_ = 0;
  }
  // Takes the other's items and leaves it empty.
  void take(NodeList& other) {
    size_ = other.size_;
    std::memcpy(words_, other.words_, sizeof words_);
    other.size_ = 0;
  }

  uint32_t size_ = 0;  // the count, and kHeapBit while the items are on the heap
  int32_t words_[kInPlace] = {};
};

static_assert(sizeof(NodeList) == 16);
