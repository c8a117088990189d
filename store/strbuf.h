// A text that grows in chained blocks: text once written never moves, so a
// file of any size is built without copying a large buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The block chain under StrBuf and StrList. A refused allocation is fatal,
// logged under the owner's tag.
class TextBlocks {
 public:
  static constexpr size_t kMinBlock = 2048;
  static constexpr size_t kMaxBlock = 1024 * 1024;

  struct Block {
    std::unique_ptr<Block> next;
    size_t used = 0;      // bytes in use
    size_t capacity = 0;  // bytes of data
    std::unique_ptr<char[]> data;
  };

  // block_size is clamped to kMinBlock..kMaxBlock.
  TextBlocks(size_t block_size, const char* tag);
  ~TextBlocks();
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;

  // Where full blocks go instead of being kept: 0, or 1 when the text could
  // not be taken (later text is then dropped).
  using Drain = int (*)(void* user, const char* data, size_t n);
  // From now on the text of a full block is handed to drain and the block
  // is used again: a text of any length is made in one block's memory.
  void set_drain(Drain drain, void* user);
  // Hands the text not yet drained to the drain: 0, or 1 when this or an
  // earlier drain failed.
  [[nodiscard]] int drain_rest();

  // Room for a text of n bytes and its terminator at the end of the current
  // block; when it lacks them, a block of the block size (or n + 1, when
  // larger) is linked after it first, or, with a drain, the block is drained.
  char* room(size_t n);
  // Marks n more bytes of the current block as used.
  void commit(size_t n) { current_->used += n; }
  // Frees every block after the first and empties the first.
  void reset();

  size_t block_size() const { return block_size_; }
  const Block* first() const { return first_.get(); }

 private:
  std::unique_ptr<Block> make_block(size_t capacity);
  void free_after(Block* block);

  void drain_current();

  const char* tag_;
  size_t block_size_;
  Drain drain_ = nullptr;
  void* drain_user_ = nullptr;
  bool drain_failed_ = false;
  std::unique_ptr<Block> first_;
  Block* current_ = nullptr;
};

class StrBuf {
 public:
  explicit StrBuf(size_t block_size);

  // Appends a terminated string: 0, or 1 with 10104 for null. Running out of
  // memory ends the process, so a caller that never passes null may ignore
  // the result (the text writer does).
  int append(const char* s);
  // Appends n bytes (no terminator needed).
  int append(const char* s, size_t n) { return append_bytes(n, s); }
  // Appends n spaces: 0, or 1 with 10102 for n = 0.
  int append_spaces(size_t n);

  // Length of the whole text in bytes.
  size_t length() const;
  // Calls f(const char* data, size_t n) for each block's text in order, so
  // that a writer can send the text out without joining it.
  template <class F>
  void for_each_piece(F&& f) const {
    for (const TextBlocks::Block* b = blocks_.first(); b; b = b->next.get()) {
      f(static_cast<const char*>(b->data.get()), b->used);
    }
  }
  // The whole text joined (for small texts).
  std::string to_string() const;

  size_t block_size() const { return blocks_.block_size(); }
  // Empties the text, keeping its first block.
  void clear() { blocks_.reset(); }

  // A text sent out as it is made (see TextBlocks::set_drain): for a writer
  // that must not hold a whole file's text.
  void set_drain(TextBlocks::Drain drain, void* user) { blocks_.set_drain(drain, user); }
  [[nodiscard]] int drain_rest() { return blocks_.drain_rest(); }

 private:
  [[nodiscard]] int append_bytes(size_t n, const char* s);

  TextBlocks blocks_;
};
