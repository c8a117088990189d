#include "store/strlist.h"

#include <cstring>
#include <string>

#include "store/last_error.h"
#include "store/strutil.h"

StrList::StrList(size_t block_size)
    : blocks_(block_size, "StrList"), reading_(blocks_.first()) {}

void StrList::reset() {
  blocks_.reset();
  reading_ = blocks_.first();
  offset_ = 0;
}

int StrList::add(const char* s) {
  if (!s) return err::fail(err::bad_data);
  const size_t n = std::strlen(s);
  std::memcpy(blocks_.room(n), s, n + 1);
  blocks_.commit(n + 1);
  return 0;
}

int StrList::add_w(const char16_t* s) {
  if (!s) return err::fail(err::bad_data);
  return add(strutil::wide_to_utf8(s).c_str());
}

const char* StrList::first() {
  reading_ = blocks_.first();
  offset_ = 0;
  return next();
}

const char* StrList::next() {
  // A block may be empty: a string larger than the block size opens its own.
  // Reading stays in the last block, so strings added later are read next.
  while (offset_ >= reading_->used && reading_->next) {
    reading_ = reading_->next.get();
    offset_ = 0;
  }
  if (offset_ >= reading_->used) {
    g_last_error = err::end_of_list;
    return nullptr;
  }
  const char* s = reading_->data.get() + offset_;
  offset_ += std::strlen(s) + 1;
  return s;
}
