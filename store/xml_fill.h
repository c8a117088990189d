// Filling the engine's open-addressing tables (the kept indexes and their
// links) on a few threads. Internal to the XML engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/slices.h"

struct XmlNode;

namespace xml_fill {

// Items a thread, at most threads.
constexpr size_t kFillSlice = 16384;
constexpr unsigned kFillThreads = 4;

// What the threads of a fill make: the entries, and other findings kept
// aside, by thread.
template <class Entry>
struct Made {
  using Aside = std::pair<const XmlNode*, uint32_t>;
  explicit Made(size_t count) : entries(count), aside(count) {}
  std::vector<std::vector<Entry>> entries;
  std::vector<std::vector<Aside>> aside;
};

// A table of open addressing with linear probing (Entry: a hash, free()),
// filled from a list of n items on a few threads: each makes the entries of
// its part of the list (make(made, thread, begin, end)); the table is then
// sized at most half used, as single inserts would have grown it, and each
// thread fills stretches of its own, taking the entries that hash into
// them. An entry whose probe would run past its stretch waits for the end,
// when it may run on. Any order of insertion gives a valid table: a lookup
// collects every entry of its hash up to the first free slot. The number of
// entries; the findings kept aside into *aside when given. At most quarters
// of the table used (2: half, as the kept indexes grow; 3: three quarters).
template <class Entry, class Make, class Table>
size_t fill_in_stretches(Table* table, size_t n, Make make,
                         std::vector<std::vector<typename Made<Entry>::Aside>>* aside = nullptr, size_t quarters = 2) {
  table->clear();
  const size_t count = slices::count_for(n, kFillSlice, kFillThreads);
  Made<Entry> made(count);
  slices::run(n, count, [&](size_t t, size_t begin, size_t end) { make(made, t, begin, end); });
  if (aside) *aside = std::move(made.aside);
  size_t used = 0;
  for (const auto& entries : made.entries) used += entries.size();
  if (used == 0) return 0;
  size_t size = 16;
  while (used * 4 > size * quarters) size *= 2;
  const size_t mask = size - 1;
  // By thread and by the stretch its entries go to.
  std::vector<std::vector<Entry>> found(count * count);
  slices::run(count + 1, count + 1, [&](size_t t, size_t, size_t) {
    if (t == count) {
      table->assign(size, Entry{});
      return;
    }
    for (size_t s = 0; s < count; ++s) found[t * count + s].reserve(made.entries[t].size() / count + 64);
    for (const Entry& e : made.entries[t]) found[t * count + (e.hash & mask) * count / size].push_back(e);
    std::vector<Entry>().swap(made.entries[t]);
  });
  Table& slots = *table;
  std::vector<std::vector<Entry>> overflow(count);
  slices::run(count, count, [&](size_t, size_t first, size_t last) {
    for (size_t s = first; s < last; ++s) {
      const size_t stretch_end = (s + 1) * size / count;
      for (size_t t = 0; t < count; ++t) {
        for (const Entry& entry : found[t * count + s]) {
          size_t i = entry.hash & mask;
          while (i < stretch_end && !slots[i].free()) ++i;
          if (i < stretch_end) {
            slots[i] = entry;
          } else {
            overflow[s].push_back(entry);
          }
        }
      }
    }
  });
  for (const auto& entries : overflow) {
    for (const Entry& entry : entries) {
      size_t i = entry.hash & mask;
      while (!slots[i].free()) i = (i + 1) & mask;
      slots[i] = entry;
    }
  }
  return used;
}

}  // namespace xml_fill
