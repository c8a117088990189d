// The inside of the PPMd coder: the model memory with its sub-allocator, the
// statistics and the range coder state. Everything in the model memory is
// addressed by 32-bit offsets from its base, so a unit stays 12 bytes on any
// platform and memory runs out at the same points everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "store/bytestream.h"

namespace ppmd {

class Engine {
 public:
  Engine();

  // Holds a block of size bytes (kept when the size is unchanged).
  bool reserve(uint32_t size);
  uint32_t size() const { return size_; }

  // Starts the model afresh with the given order.
  void start(int order);

  void start_encoder() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
  }
  // Codes one byte; false when the model cannot code it (never for a
  // consistent model).
  bool encode_symbol(unsigned symbol, bytestream::ByteSink& out);
  // Range coder flush: the 4 bytes of low, most significant first.
  void flush_encoder(bytestream::ByteSink& out);

  // Primes the decoder with 4 bytes; false when they are missing or invalid.
  bool start_decoder(bytestream::ByteSource& in);
  // The next byte, or -1 for a damaged or exhausted stream.
  int decode_symbol(bytestream::ByteSource& in);

 private:
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };
  struct State {
    uint8_t symbol;
    uint8_t freq;
    uint32_t successor;
  };

  // Memory access. A context (12 bytes): NumStats (number of states - 1),
  // Flags, SummFreq, Stats, Suffix; a binary context keeps its one state in
  // place of SummFreq and Stats. A state (6 bytes): Symbol, Freq, Successor.
  // A free block (12 bytes per unit): Stamp, Next, NU.
  uint8_t& u8(uint32_t off) { return mem_[off]; }
  uint16_t r16(uint32_t off) const {
    uint16_t v;
    std::memcpy(&v, &mem_[off], 2);
    return v;
  }
  void w16(uint32_t off, uint32_t v) {
    const auto x = static_cast<uint16_t>(v);
    std::memcpy(&mem_[off], &x, 2);
  }
  uint32_t r32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, &mem_[off], 4);
    return v;
  }
  void w32(uint32_t off, uint32_t v) { std::memcpy(&mem_[off], &v, 4); }

  uint8_t& num_stats(uint32_t c) { return u8(c); }
  uint8_t& flags(uint32_t c) { return u8(c + 1); }
  uint32_t summ(uint32_t c) const { return r16(c + 2); }
  void set_summ(uint32_t c, uint32_t v) { w16(c + 2, v); }
  uint32_t stats(uint32_t c) const { return r32(c + 4); }
  void set_stats(uint32_t c, uint32_t v) { w32(c + 4, v); }
  uint32_t suffix(uint32_t c) const { return r32(c + 8); }
  void set_suffix(uint32_t c, uint32_t v) { w32(c + 8, v); }
  static uint32_t one_state(uint32_t c) { return c + 2; }

  uint8_t& symbol(uint32_t s) { return u8(s); }
  uint8_t& freq(uint32_t s) { return u8(s + 1); }
  uint32_t successor(uint32_t s) const { return r32(s + 2); }
  void set_successor(uint32_t s, uint32_t v) { w32(s + 2, v); }
  State load(uint32_t s) const { return {mem_[s], mem_[s + 1], r32(s + 2)}; }
  void store(uint32_t s, const State& st) {
    mem_[s] = st.symbol;
    mem_[s + 1] = st.freq;
    w32(s + 2, st.successor);
  }
  void swap_states(uint32_t a, uint32_t b) {
    const State t = load(a);
    store(a, load(b));
    store(b, t);
  }
  // The state of symbol sym in a context of several states.
  uint32_t find_state(uint32_t c, unsigned sym);

  // Sub-allocator.
  uint32_t i2u(unsigned indx) const { return indx2units_[indx]; }
  unsigned u2i(uint32_t nu) const { return units2indx_[nu - 1]; }
  void insert_node(uint32_t node, unsigned indx);
  uint32_t remove_node(unsigned indx);
  void split_block(uint32_t ptr, unsigned old_indx, unsigned new_indx);
  void glue_free_blocks();
  uint32_t alloc_units_rare(unsigned indx);
  uint32_t alloc_units(unsigned indx);
  uint32_t alloc_context();
  uint32_t shrink_units(uint32_t old_ptr, unsigned old_nu, unsigned new_nu);
  void copy_units(uint32_t to, uint32_t from, unsigned nu);

  // Model.
  void restart_model();
  uint32_t create_successors(bool skip, uint32_t s1, uint32_t c);
  uint32_t reduce_order(uint32_t s1, uint32_t c);
  void update_model();
  void rescale();
  void next_context();
  void update1();
  void update1_0();
  void update2();
  void update_bin();
  uint16_t& bin_summ();
  See* make_esc_freq(unsigned num_masked, uint32_t& esc_freq);
  static void see_update(See* see);
  // Escapes: the symbols of the context left are masked in the next ones.
  void mask_context();
  void binary_escape(uint16_t& prob);

  // Range coder.
  void encode_range(uint32_t start, uint32_t size, uint32_t total, bytestream::ByteSink& out);
  bool decode_threshold(uint32_t total, uint32_t& count);
  void decode_range(uint32_t start, uint32_t size, bytestream::ByteSource& in);
  uint32_t next_input(bytestream::ByteSource& in);

  std::unique_ptr<uint8_t[]> mem_;
  uint32_t size_ = 0;
  uint32_t align_ = 0;

  uint32_t text_ = 0;
  uint32_t units_start_ = 0;
  uint32_t lo_unit_ = 0;
  uint32_t hi_unit_ = 0;
  uint32_t glue_count_ = 0;
  std::array<uint32_t, 38> free_list_{};

  uint32_t min_context_ = 0;
  uint32_t max_context_ = 0;
  uint32_t found_state_ = 0;
  unsigned order_fall_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  unsigned max_order_ = 0;
  // Signed in the published model; kept as its 32-bit pattern.
  uint32_t run_length_ = 0;
  uint32_t init_rl_ = 0;

  std::array<uint8_t, 38> indx2units_{};
  std::array<uint8_t, 128> units2indx_{};
  std::array<uint8_t, 260> ns2indx_{};
  std::array<uint8_t, 256> ns2bsindx_{};
  std::array<uint8_t, 256> char_mask_{};
  std::array<std::array<See, 32>, 24> see_{};
  See dummy_see_{};
  std::array<std::array<uint16_t, 64>, 25> bin_summ_{};

  uint32_t low_ = 0;
  uint32_t range_ = 0;
  uint32_t code_ = 0;
  bool input_ended_ = false;
};

}  // namespace ppmd
