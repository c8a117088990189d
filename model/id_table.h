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

// The records of a list by id, for a list that stays as it is while the
// table is used: each id's place in the list, read and placed on up to
// `threads` threads. It finds what an IdTable of (id, record) filled by
// add_records finds, in a fraction of the memory (four bytes an id instead
// of a copy of every record and a place an id), which a pass over a large
// database makes afresh each time. Ids far apart or not positive fall back
// to such an IdTable.
class RecordsById {
 public:
  void fill(const std::vector<const XmlNode*>& records, unsigned threads = 1) {
    records_ = &records;
    slot_.clear();
    sparse_ = IdTable<const XmlNode*>();
    dense_ = true;
    const size_t n = records.size();
    constexpr int kNoKey = 0;  // a key that is no id, or an id not positive
    std::vector<int> ids(n, kNoKey);
    const size_t count = slices::count_for(n, 65536, threads);
    struct Range {
      int most = 0;
      size_t keyed = 0;
      bool below_one = false;
    };
    std::vector<Range> ranges(count);
    slices::run(n, count, [&](size_t t, size_t begin, size_t end) {
      Range& r = ranges[t];
      for (size_t i = begin; i < end; ++i) {
        if (i + noderead::kReadAhead < end) noderead::prefetch_record(records[i + noderead::kReadAhead]);
        int id = 0;
        if (!noderead::int_key(records[i], "id", &id)) continue;
        ++r.keyed;
        if (id < 1) {
          r.below_one = true;
          continue;
        }
        ids[i] = id;
        r.most = std::max(r.most, id);
      }
    });
    Range all;
    for (const Range& r : ranges) {
      all.most = std::max(all.most, r.most);
      all.keyed += r.keyed;
      all.below_one = all.below_one || r.below_one;
    }
    if (all.below_one || static_cast<size_t>(all.most) > 8 * all.keyed + 4096) {
      // As IdTable would have it, from the keys read again in order.
      dense_ = false;
      add_records(&sparse_, records, [](const XmlNode* record) { return record; });
      return;
    }
    slot_.assign(static_cast<size_t>(all.most) + 1, kNone);
    slices::run(n, count, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        if (ids[i] != kNoKey) slices::keep_least(slot_[ids[i]], static_cast<int32_t>(i));
      }
    });
  }

  const XmlNode* const* find(int id) const {
    if (!dense_) return sparse_.find(id);
    if (id <= 0 || static_cast<size_t>(id) >= slot_.size() || slot_[id] == kNone) return nullptr;
    return &(*records_)[static_cast<size_t>(slot_[id])];
  }

 private:
  // Above every place, so that the least place offered for an id stays.
  static constexpr int32_t kNone = INT32_MAX;
  const std::vector<const XmlNode*>* records_ = nullptr;
  std::vector<int32_t> slot_;  // id -> place in the list
  IdTable<const XmlNode*> sparse_;
  bool dense_ = true;
};

}  // namespace model
