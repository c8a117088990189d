// A list of strings in chained blocks, read in order from a reading position.
#pragma once

#include <cstddef>

#include "store/strbuf.h"

class StrList {
 public:
  explicit StrList(size_t block_size);

  // Empties the list and restarts reading.
  void reset();
  // Appends a string: 0, or 1 with 10104 for null.
  [[nodiscard]] int add(const char* s);
  // Appends a UTF-16 string as UTF-8: 0, or 1 with 10104 for null.
  [[nodiscard]] int add_w(const char16_t* s);

  // Restarts reading and returns the first string; null for an empty list.
  const char* first();
  // The string at the reading position, which then moves past it; at the end
  // of the list null, with the last error set to 0.
  const char* next();

 private:
  TextBlocks blocks_;
  const TextBlocks::Block* reading_;
  size_t offset_ = 0;
};
