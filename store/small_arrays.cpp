/*
 * Finds, adds and removes values in small arrays by linear search, and looks up string keys by a
 * mix of binary and linear search. StrMap::add only appends; find sorts once enough entries have
 * gathered behind the sorted front. A find may therefore reorder the entries and change what an
 * index refers to.
 */
#include "store/small_arrays.h"

#include <algorithm>

#include "store/strutil.h"

size_t IntArray::add_unique(int value) {
  auto it = std::find(items_.begin(), items_.end(), value);
  if (it != items_.end()) return static_cast<size_t>(it - items_.begin());
  return push(value);
}

void IntArray::reserve(size_t n) { items_.reserve(n); }

void IntArray::remove(int value) {
  auto it = std::find(items_.rbegin(), items_.rend(), value);
  // base() of a reverse iterator lies one past its element, so the step comes first.
  if (it != items_.rend()) items_.erase(std::next(it).base());
}

StrMap::StrMap(size_t capacity) { items_.reserve(capacity); }

void StrMap::add(const char* key, int value) {
  reserve_one_more(items_);
  items_.push_back({key, value});
}

int StrMap::compare_keys(const Entry& a, const Entry& b) {
  if (!a.key || !b.key) return (a.key != nullptr) - (b.key != nullptr);
  return strutil::compare(a.key, b.key);
}

namespace {
bool key_less(const StrMap::Entry& a, const StrMap::Entry& b) {
  return StrMap::compare_keys(a, b) < 0;
}
}  // namespace

int StrMap::find(const char* key) {
  if (!key) return 0;
  constexpr size_t kUnsortedLimit = 25;
  // Up to 25 entries behind the sorted front are scanned one by one below; the 26th makes the next
  // find sort them all.
  if (items_.size() > sorted_ + kUnsortedLimit) {
    std::sort(items_.begin(), items_.end(), key_less);
    sorted_ = items_.size();
  }
  const Entry probe{key, 0};
  auto sorted_end = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  auto it = std::lower_bound(items_.begin(), sorted_end, probe, key_less);
  if (it != sorted_end && compare_keys(*it, probe) == 0) return it->value;
  for (auto tail = sorted_end; tail != items_.end(); ++tail) {
    if (tail->key && strutil::compare(tail->key, key) == 0) return tail->value;
  }
  return 0;
}
