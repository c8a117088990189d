// Records by id for the passes over a whole database, filled from a walk
// over their nodes. For the model's units, not for other callers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/node_read.h"
#include "store/slices.h"

namespace model {

// Records by id. Inner ids are dense, so a table indexed by id finds a
// record with one or two cache misses; ids far apart or not positive (a
// damaged or foreign file) fall back to a sorted table and binary search.
// Of records sharing an id the first in document order wins. The records
// are kept in chunks: a large table never moves while it grows.
template <typename T>
class IdTable {
 public:
  void add(int id, T value) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back({id, std::move(value)});
    max_id_ = std::max(max_id_, id);
    min_id_ = size_ ? std::min(min_id_, id) : id;
    ++size_;
  }
  // After the last add.
  void seal() {
    if (min_id_ > 0 && static_cast<size_t>(max_id_) <= 8 * size_ + 4096) {
      slot_.assign(static_cast<size_t>(max_id_) + 1, -1);
      for (size_t i = 0; i < size_; ++i) {
        const int id = at(i).first;
        if (id > 0 && slot_[id] < 0) slot_[id] = static_cast<int32_t>(i);
      }
      return;
    }
    std::vector<Item> sorted;
    sorted.reserve(size_);
    for (auto& chunk : chunks_) sorted.insert(sorted.end(), chunk.begin(), chunk.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    chunks_.clear();
    chunks_.push_back(std::move(sorted));
    sorted_ = true;
  }
  const T* find(int id) const {
    if (!sorted_) {
      if (id <= 0 || static_cast<size_t>(id) >= slot_.size() || slot_[id] < 0) return nullptr;
      return &at(slot_[id]).second;
    }
    const std::vector<Item>& items = chunks_.front();
    auto it = std::lower_bound(items.begin(), items.end(), id, [](const Item& a, int v) { return a.first < v; });
    return it != items.end() && it->first == id ? &it->second : nullptr;
  }

 private:
  using Item = std::pair<int, T>;
  static constexpr size_t kChunk = 8192;
  const Item& at(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  std::vector<std::vector<Item>> chunks_;
  size_t size_ = 0;
  int max_id_ = 0;
  int min_id_ = 0;
  bool sorted_ = false;
  std::vector<int32_t> slot_;  // id -> position, when dense
};

// Adds every record whose key text is the decimal form of an id (the
// records find_int can find), with value_of(record), and seals the table
// (an IdTable, or one with the same add and seal).
// With threads above 1, the keys and values are read on up to that many
// threads (the reads are most of the work) and added in document order:
// for a value that stays valid while the document stays as it is.
template <class Table, class ValueOf>
void add_records(Table* table, const std::vector<const XmlNode*>& records, ValueOf value_of, unsigned threads = 1) {
  using Value = decltype(value_of(records.front()));
  const auto read = [&](size_t begin, size_t end, auto add) {
    for (size_t i = begin; i < end; ++i) {
      // The records lie far apart: the next ones are asked for early.
      if (i + noderead::kReadAhead < end) noderead::prefetch_record(records[i + noderead::kReadAhead]);
      int id = 0;
      if (noderead::int_key(records[i], "id", &id)) add(id, value_of(records[i]));
    }
  };
  const size_t count = slices::count_for(records.size(), 65536, threads);
  if (count <= 1) {
    read(0, records.size(), [table](int id, Value v) { table->add(id, std::move(v)); });
  } else {
    // Room made here, where running out of it may throw: the threads only fill it.
    std::vector<std::vector<std::pair<int, Value>>> parts(count);
    for (size_t t = 0; t < count; ++t) parts[t].reserve(records.size() / count + 1);
    slices::run(records.size(), count, [&](size_t t, size_t begin, size_t end) {
      read(begin, end, [&part = parts[t]](int id, Value v) { part.emplace_back(id, std::move(v)); });
    });
    for (auto& part : parts) {
      for (auto& [id, v] : part) table->add(id, std::move(v));
    }
  }
  table->seal();
}

}  // namespace model
