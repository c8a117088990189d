// A map from GEDCOM xrefs to values for the import's big tables (a million
// persons and more): open addressing in one flat array, keys of up to 16
// bytes kept in the slot, so that a lookup touches one cache line instead of
// a bucket, a node and a string, and looks up by string_view without making
// a string.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gedcom {

template <class V>
class XrefMap {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void reserve(size_t n) {
    if (fits(n)) return;
    size_t capacity = 16;
    while (capacity - capacity / 4 < n) capacity *= 2;
    rehash(capacity);
  }

  V* find(std::string_view key) {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hash_of(key);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.hash == 0) return nullptr;
      if (s.hash == h && key_of(s) == key) return &s.value;
    }
  }
  const V* find(std::string_view key) const { return const_cast<XrefMap*>(this)->find(key); }

  // The value of the key; inserted is false when the key was there (its
  // value is kept).
  std::pair<V*, bool> emplace(std::string_view key, V value) {
    if (!fits(size_ + 1)) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const uint64_t h = hash_of(key);
    size_t i = h & mask();
    for (;; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.hash == 0) break;
      if (s.hash == h && key_of(s) == key) return {&s.value, false};
    }
    Slot& s = slots_[i];
    s.hash = h;
    s.length = static_cast<uint32_t>(key.size());
    if (key.size() <= sizeof s.key) {
      std::memcpy(s.key, key.data(), key.size());
    } else {
      s.long_index = static_cast<uint32_t>(long_keys_.size());
      long_keys_.emplace_back(key);
    }
    s.value = std::move(value);
    ++size_;
    return {&s.value, true};
  }

  void clear() {
    std::vector<Slot>().swap(slots_);
    std::vector<std::string>().swap(long_keys_);
    size_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;  // 0: empty
    uint32_t length = 0;
    uint32_t long_index = 0;
    char key[16];
    V value{};
  };

  static uint64_t hash_of(std::string_view key) {
    const uint64_t h = std::hash<std::string_view>{}(key);
    return h ? h : 1;
  }
  std::string_view key_of(const Slot& s) const {
    return s.length <= sizeof s.key ? std::string_view(s.key, s.length) : std::string_view(long_keys_[s.long_index]);
  }
  size_t mask() const { return slots_.size() - 1; }
  bool fits(size_t n) const { return n <= slots_.size() - slots_.size() / 4; }

  void rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (Slot& s : old) {
      if (s.hash == 0) continue;
      size_t i = s.hash & mask();
      while (slots_[i].hash != 0) i = (i + 1) & mask();
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string> long_keys_;
  size_t size_ = 0;
};

}  // namespace gedcom
