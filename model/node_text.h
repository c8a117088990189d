// A short text of a person index node in 16 bytes, against a string's 32:
// up to 15 bytes in place (a life span such as "1850 - 1901", a name of
// seven UTF-16 units), longer ones in a heap block of their exact size.
// A million nodes hold two each. It reads as a string view; it is assigned
// whole, never edited in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

template <class Char>
class NodeText {
 public:
  using view_type = std::basic_string_view<Char>;
  using value_type = Char;
  using size_type = size_t;
  using const_iterator = const Char*;
  using iterator = const Char*;

  static constexpr size_t kInPlace = 16 / sizeof(Char) - 1;

  NodeText() { in_[kTag] = 0; }
  NodeText(view_type text) : NodeText() { set(text); }
  NodeText(const std::basic_string<Char>& text) : NodeText(view_type(text)) {}
  NodeText(const Char* text) : NodeText(view_type(text)) {}
  NodeText(const NodeText& other) : NodeText(other.view()) {}
  NodeText(NodeText&& other) noexcept {
    std::memcpy(in_, other.in_, sizeof in_);
    other.in_[kTag] = 0;
  }
  ~NodeText() { release(); }
  NodeText& operator=(const NodeText& other) {
    if (this != &other) set(other.view());
    return *this;
  }
  NodeText& operator=(NodeText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(in_, other.in_, sizeof in_);
      other.in_[kTag] = 0;
    }
    return *this;
  }
  NodeText& operator=(view_type text) {
    set(text);
    return *this;
  }
  NodeText& operator=(const std::basic_string<Char>& text) { return *this = view_type(text); }
  NodeText& operator=(const Char* text) { return *this = view_type(text); }

  view_type view() const { return view_type(data(), size()); }
  operator view_type() const { return view(); }
  std::basic_string<Char> str() const { return std::basic_string<Char>(view()); }

  const Char* data() const {
    if (!on_heap()) return in_;
    const Char* p;
    std::memcpy(&p, in_, sizeof p);
    return p;
  }
  size_t size() const {
    if (!on_heap()) return static_cast<size_t>(in_[kTag]);
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const unsigned char*>(in_) + sizeof(Char*), sizeof n);
    return n;
  }
  bool empty() const { return size() == 0; }
  const Char* begin() const { return data(); }
  const Char* end() const { return data() + size(); }
  const Char& operator[](size_t i) const { return data()[i]; }
  const Char& back() const { return data()[size() - 1]; }
  void clear() { set(view_type()); }

  friend bool operator==(const NodeText& a, const NodeText& b) { return a.view() == b.view(); }
  friend bool operator==(const NodeText& a, view_type b) { return a.view() == b; }
  friend bool operator==(const NodeText& a, const std::basic_string<Char>& b) { return a.view() == view_type(b); }
  friend bool operator==(const NodeText& a, const Char* b) { return a.view() == view_type(b); }
  friend std::basic_string<Char> operator+(const std::basic_string<Char>& a, const NodeText& b) {
    std::basic_string<Char> r = a;
    r += b.view();
    return r;
  }
  friend std::basic_string<Char> operator+(const Char* a, const NodeText& b) {
    std::basic_string<Char> r = a;
    r += b.view();
    return r;
  }
  friend std::basic_string<Char> operator+(const NodeText& a, const Char* b) {
    std::basic_string<Char> r = a.str();
    r += b;
    return r;
  }

 private:
  // The last unit holds the size in place, or kHeap; on the heap the first
  // eight bytes hold the block and the next four the size.
  static constexpr size_t kTag = kInPlace;
  static constexpr Char kHeap = static_cast<Char>(0x7F);

  bool on_heap() const { return in_[kTag] == kHeap; }
  void release() {
    if (on_heap()) ::operator delete(const_cast<Char*>(data()));
    in_[kTag] = 0;
  }
  void set(view_type text) {
    if (text.size() > UINT32_MAX) throw std::length_error("NodeText");
    // The text may lie in this one's own block.
    if (text.size() <= kInPlace) {
      Char in_place[kInPlace];
      if (!text.empty()) std::memcpy(in_place, text.data(), text.size() * sizeof(Char));
      release();
      if (!text.empty()) std::memcpy(in_, in_place, text.size() * sizeof(Char));
      in_[kTag] = static_cast<Char>(text.size());
      return;
    }
    Char* p = heap_copy(text);
    release();
    const auto n = static_cast<uint32_t>(text.size());
    std::memcpy(in_, &p, sizeof p);
    std::memcpy(reinterpret_cast<unsigned char*>(in_) + sizeof(Char*), &n, sizeof n);
    in_[kTag] = kHeap;
  }

  // Out of line: the short texts stay a few instructions.
  [[gnu::noinline]] static Char* heap_copy(view_type text) {
    auto* p = static_cast<Char*>(::operator new(text.size() * sizeof(Char)));
    std::memcpy(p, text.data(), text.size() * sizeof(Char));
    return p;
  }

  alignas(8) Char in_[16 / sizeof(Char)];
};

static_assert(sizeof(NodeText<char>) == 16 && sizeof(NodeText<char16_t>) == 16);
