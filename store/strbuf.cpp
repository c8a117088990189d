/*
 * Builds text in a chain of blocks, or in one reused block when a drain takes the text away. A
 * write asks room for a place, fills it with the text and a terminator, then commits the length;
 * room changes current_ but not used, so the commit must follow before the next room. StrBuf adds
 * the checks of its input and the walks over the chain.
 */
#include "store/strbuf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "store/last_error.h"
#include "store/trace.h"

// make_block uses tag_ and block_size_, so both must stay declared before first_ in the class.
TextBlocks::TextBlocks(size_t block_size, const char* tag)
    : tag_(tag),
      block_size_(std::clamp(block_size, kMinBlock, kMaxBlock)),
      first_(make_block(block_size_)),
      current_(first_.get()) {}

// Without this the members' own destructors would free the chain by recursion, one level for each
// block.
TextBlocks::~TextBlocks() { free_after(first_.get()); }

std::unique_ptr<TextBlocks::Block> TextBlocks::make_block(size_t capacity) {
  std::unique_ptr<Block> block(new (std::nothrow) Block);
  if (block) block->data.reset(new (std::nothrow) char[capacity]);
  if (!block || !block->data) trace::fatal(tag_, "Not enough memory");
  block->capacity = capacity;
  block->data[0] = 0;
  return block;
}

// Unlinks the chain one block at a time: a long chain must not recurse.
void TextBlocks::free_after(Block* block) {
  if (!block) return;
  // Each move takes the next block out of the old one before the old one is freed, so no block is
  // freed with a successor still attached.
  std::unique_ptr<Block> rest = std::move(block->next);
  while (rest) rest = std::move(rest->next);
}

char* TextBlocks::room(size_t n) {
  // Keeps n + 1 below from wrapping round to 0.
  if (n >= static_cast<size_t>(PTRDIFF_MAX)) trace::fatal(tag_, "Not enough memory");
  // The comparison leaves a byte for the terminator: with 2048 bytes and 2040 used, 7 more fit but
  // 8 do not.
  if (current_->capacity - current_->used <= n) {
    if (drain_) {
      drain_current();
      if (current_->capacity > n) return current_->data.get();
      // Kept alone: the drained block gives way to one that holds the text.
      first_ = make_block(n + 1);
      current_ = first_.get();
      return current_->data.get();
    }
    current_->next = make_block(std::max(block_size_, n + 1));
    current_ = current_->next.get();
  }
  return current_->data.get() + current_->used;
}

void TextBlocks::set_drain(Drain drain, void* user) {
  // Text made before goes first, in its order.
  for (Block* b = first_.get(); drain && b; b = b->next.get()) {
    if (b->used && !drain_failed_) drain_failed_ = drain(user, b->data.get(), b->used) != 0;
  }
  if (drain) reset();
  drain_ = drain;
  drain_user_ = user;
}

void TextBlocks::drain_current() {
  // After a failure the drain is not called again, but the block is still emptied, so later text
  // is dropped and memory stays bounded.
  if (current_->used && !drain_failed_) drain_failed_ = drain_(drain_user_, current_->data.get(), current_->used) != 0;
  current_->used = 0;
  current_->data[0] = 0;
}

int TextBlocks::drain_rest() {
  if (drain_) drain_current();
  return drain_failed_ ? 1 : 0;
}

void TextBlocks::reset() {
  free_after(first_.get());
  first_->used = 0;
  first_->data[0] = 0;
  current_ = first_.get();
}

StrBuf::StrBuf(size_t block_size) : blocks_(block_size, "StrBuf") {}

// A null s asks for n spaces. The terminator is written but not counted, so the pieces join
// without zero bytes between them.
int StrBuf::append_bytes(size_t n, const char* s) {
  char* p = blocks_.room(n);
  if (s) {
    std::memcpy(p, s, n);
  } else {
    std::memset(p, ' ', n);
  }
  p[n] = 0;
  blocks_.commit(n);  // the terminator is overwritten by the next text
  return 0;
}

int StrBuf::append(const char* s) {
  if (!s) return err::fail(err::bad_data);
  return append_bytes(std::strlen(s), s);
}

int StrBuf::append_spaces(size_t n) {
  if (n == 0) return err::fail(err::bad_parameter);
  return append_bytes(n, nullptr);
}

// Counts what the blocks hold now; text already drained is not included.
size_t StrBuf::length() const {
  size_t n = 0;
  for_each_piece([&n](const char*, size_t used) { n += used; });
  return n;
}

std::string StrBuf::to_string() const {
  std::string out;
  out.reserve(length());
  for_each_piece([&out](const char* data, size_t used) { out.append(data, used); });
  return out;
}
