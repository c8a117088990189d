// The PPMd variant I model and its sub-allocator, as published.
#include <cstring>
#include <new>

#include "store/ppmd_engine.h"

namespace ppmd {
namespace {

// Grows a tree of contexts inside one memory block and adapts it as bytes are coded. Text fills
// the block from the bottom; contexts and state arrays come from free lists, the gap between
// lo_unit_ and hi_unit_, or just below units_start_. The update methods expect min_context_ and
// found_state_ to name the state just coded; they raise its frequency, then move min_context_ on
// for the next byte, through update_model where the tree must grow. A failed allocation yields
// offset 0, which update_model answers with restart_model. Encoder and decoder stay in step only
// by making the same updates in the same order.
constexpr uint32_t kUnit = 12;
constexpr unsigned kIndexes = 38;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kPeriodBits = 7;
constexpr uint32_t kBinScale = 1u << 14;
constexpr uint32_t kEmptyNode = 0xFFFFFFFFu;
constexpr unsigned kMaxContextChain = 64 + 1;

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

// Block sizes grow in steps of 1, 2, 3 and then 4 units: 1 to 4, 6 to 12, 15 to 24, 28 to 128.
// units2indx_ gives the smallest class that holds a count, so 5 units map to index 4, whose blocks
// have 6.
Engine::Engine() {
  unsigned k = 0;
  for (unsigned i = 0; i < kIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      units2indx_[k++] = static_cast<uint8_t>(i);
    } while (--step);
    indx2units_[i] = static_cast<uint8_t>(k);
  }
  // The values are doubled to leave bit 0 free for prev_success_ in bin_summ().
  ns2bsindx_[0] = 0 << 1;
  ns2bsindx_[1] = 1 << 1;
  std::memset(&ns2bsindx_[2], 2 << 1, 9);
  std::memset(&ns2bsindx_[11], 3 << 1, 256 - 11);
  unsigned i = 0;
  for (; i < 5; ++i) ns2indx_[i] = static_cast<uint8_t>(i);
  // From 5 on, each value covers a run one longer than the last: 5 once, 6 twice, 7 three times.
  for (unsigned m = i, step = 1; i < 260; ++i) {
    ns2indx_[i] = static_cast<uint8_t>(m);
    if (--step == 0) step = ++m - 4;
  }
  // With the shift already at kPeriodBits, see_update leaves this entry alone.
  dummy_see_.shift = kPeriodBits;
  dummy_see_.summ = 0;
  dummy_see_.count = 64;
}

// The old block is freed before the new one is requested, so after a failure nothing is held and
// size_ is 0. A block that is kept is not cleared; start() has to build the model in it.
bool Engine::reserve(uint32_t size) {
  if (mem_ && size_ == size) return true;
  mem_.reset();
  size_ = 0;
  // Offset 0 stands for "none", so the model starts 1 to 4 bytes in.
  const uint32_t align = 4 - (size & 3);
  mem_.reset(new (std::nothrow) uint8_t[size_t{align} + size]);
  if (!mem_) return false;
  std::memset(mem_.get(), 0, size_t{align} + size);
  align_ = align;
  size_ = size;
  return true;
}

uint32_t Engine::find_state(uint32_t c, unsigned sym) {
  uint32_t s = stats(c);
  // Every symbol looked for is in the context; the bound only guards the walk.
  for (unsigned n = num_stats(c); n > 0 && symbol(s) != sym; --n) s += 6;
  return s;
}

// ---- sub-allocator ----

void Engine::insert_node(uint32_t node, unsigned indx) {
  // The stamp lets glue_free_blocks recognise a free block from its first word when it looks at
  // what follows another block.
  w32(node, kEmptyNode);
  w32(node + 4, free_list_[indx]);
  w32(node + 8, i2u(indx));
  free_list_[indx] = node;
}

// The list must not be empty. The stamp stays in place until the caller writes over the block.
uint32_t Engine::remove_node(unsigned indx) {
  const uint32_t node = free_list_[indx];
  free_list_[indx] = r32(node + 4);
  return node;
}

// Keeps the front of the block and frees the rest. Cutting 1 unit from a block of 6 leaves 5,
// which no class matches, so 4 units go to index 3 and the last one to index 0.
void Engine::split_block(uint32_t ptr, unsigned old_indx, unsigned new_indx) {
  const unsigned nu = i2u(old_indx) - i2u(new_indx);
  ptr += i2u(new_indx) * kUnit;
  unsigned i = u2i(nu);
  if (i2u(i) != nu) {
    const unsigned k = i2u(--i);
    // The remainder is 1 to 3 units, where the index is simply the unit count less one.
    insert_node(ptr + k * kUnit, nu - k - 1);
  }
  insert_node(ptr, i);
}

// Merges adjacent free blocks in two passes: the first empties the lists into one chain and joins
// neighbours, the second cuts the results back into class sizes. The counter set here puts off the
// next merge until alloc_units_rare has counted it down to 0.
void Engine::glue_free_blocks() {
  glue_count_ = 1 << 13;
  // A guard stamp where the free gap begins; the order-0 context always sits
  // in the top unit, so no walk runs off the end.
  if (lo_unit_ != hi_unit_) w32(lo_unit_, 0);

  uint32_t head = 0;
  uint32_t tail = 0;
  for (unsigned i = 0; i < kIndexes; ++i) {
    uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0) {
      const uint32_t node = next;
      next = r32(node + 4);
      uint32_t nu = r32(node + 8);
      // A count of 0 marks a block already absorbed by a neighbour below it.
      if (nu == 0) continue;
      if (tail != 0) {
        w32(tail + 4, node);
      } else {
        head = node;
      }
      tail = node;
      // Merging looks only upwards; a free block below takes this one in when its own turn comes.
      for (;;) {
        const uint32_t node2 = node + nu * kUnit;
        if (r32(node2) != kEmptyNode) break;
        nu += r32(node2 + 8);
        w32(node2 + 8, 0);
      }
      w32(node + 8, nu);
    }
  }
  // The last node still carries the link from its old list, so the chain must be ended here.
  if (tail != 0) w32(tail + 4, 0);

  while (head != 0) {
    uint32_t node = head;
    // The link is read first because insert_node overwrites it.
    head = r32(node + 4);
    uint32_t nu = r32(node + 8);
    if (nu == 0) continue;
    // A run of 300 units becomes two blocks of 128 and one of 44.
    for (; nu > 128; nu -= 128, node += 128 * kUnit) insert_node(node, kIndexes - 1);
    unsigned i = u2i(nu);
    if (i2u(i) != nu) {
      const unsigned k = i2u(--i);
      insert_node(node + k * kUnit, nu - k - 1);
    }
    insert_node(node, i);
  }
}

// Tries a larger free block first and takes space below units_start_ only when there is none. Only
// that last case lowers glue_count_. Returns 0 when the text is too close.
uint32_t Engine::alloc_units_rare(unsigned indx) {
  if (glue_count_ == 0) {
    glue_free_blocks();
    if (free_list_[indx] != 0) return remove_node(indx);
  }
  unsigned i = indx;
  do {
    if (++i == kIndexes) {
      const uint32_t num_bytes = i2u(indx) * kUnit;
      --glue_count_;
      if (units_start_ - text_ > num_bytes) {
        units_start_ -= num_bytes;
        return units_start_;
      }
      return 0;
    }
  } while (free_list_[i] == 0);
  const uint32_t block = remove_node(i);
  split_block(block, i, indx);
  return block;
}

// Takes a size index, not a unit count. Returns 0 when memory has run out.
uint32_t Engine::alloc_units(unsigned indx) {
  if (free_list_[indx] != 0) return remove_node(indx);
  const uint32_t num_bytes = i2u(indx) * kUnit;
  if (num_bytes <= hi_unit_ - lo_unit_) {
    const uint32_t block = lo_unit_;
    lo_unit_ += num_bytes;
    return block;
  }
  return alloc_units_rare(indx);
}

// Contexts are taken from the top of the gap and state arrays from its bottom. The gap is a whole
// number of units, so if it is not empty one unit fits.
uint32_t Engine::alloc_context() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnit;
  if (free_list_[0] != 0) return remove_node(0);
  return alloc_units_rare(0);
}

void Engine::copy_units(uint32_t to, uint32_t from, unsigned nu) {
  std::memmove(&mem_[to], &mem_[from], size_t{nu} * kUnit);
}

// The result may differ from old_ptr, so the caller must store it. Without a free block of the
// smaller class the states stay where they are and only the tail is freed.
uint32_t Engine::shrink_units(uint32_t old_ptr, unsigned old_nu, unsigned new_nu) {
  const unsigned i0 = u2i(old_nu);
  const unsigned i1 = u2i(new_nu);
  if (i0 == i1) return old_ptr;
  if (free_list_[i1] != 0) {
    const uint32_t ptr = remove_node(i1);
    copy_units(ptr, old_ptr, new_nu);
    insert_node(old_ptr, i0);
    return ptr;
  }
  split_block(old_ptr, i0, i1);
  return old_ptr;
}

// ---- model ----

void Engine::start(int order) {
  max_order_ = static_cast<unsigned>(order);
  init_esc_ = 0;
  restart_model();
}

// Drops the whole tree and leaves a single order-0 context that knows all 256 byte values.
void Engine::restart_model() {
  free_list_.fill(0);
  text_ = align_;
  hi_unit_ = text_ + size_;
  // About seven eighths of the block go to units: of 20 MiB, 18350052 bytes, with 2621468 left
  // below for text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnit * 7 * kUnit;
  glue_count_ = 0;

  order_fall_ = max_order_;
  // For order 16 this is -13, so bit 31, which bin_summ() tests, stays set until 13 successes have
  // been counted.
  init_rl_ = static_cast<uint32_t>(-static_cast<int32_t>(max_order_ < 12 ? max_order_ : 12) - 1);
  run_length_ = init_rl_;
  prev_success_ = 0;

  hi_unit_ -= kUnit;
  min_context_ = max_context_ = hi_unit_;
  set_suffix(min_context_, 0);
  num_stats(min_context_) = 255;
  flags(min_context_) = 0;
  // 256 states of frequency 1, plus 1 for the escape.
  set_summ(min_context_, 256 + 1);
  found_state_ = lo_unit_;
  set_stats(min_context_, lo_unit_);
  lo_unit_ += (256 / 2) * kUnit;
  for (unsigned i = 0; i < 256; ++i) {
    store(found_state_ + i * 6, {static_cast<uint8_t>(i), 1, 0});
  }

  // After the inner loop i is the highest frequency that falls in row m, so the amount taken off
  // kBinScale shrinks as the frequency grows.
  for (unsigned i = 0, m = 0; m < 25; ++m) {
    while (ns2indx_[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      bin_summ_[m][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
    }
    for (unsigned k = 8; k < 64; k += 8) {
      std::memcpy(&bin_summ_[m][k], &bin_summ_[m][0], 8 * sizeof(uint16_t));
    }
  }
  for (unsigned i = 0, m = 0; m < 24; ++m) {
    while (ns2indx_[i + 3] == m + 3) ++i;
    for (auto& see : see_[m]) {
      see.shift = kPeriodBits - 4;
      // Row 0 has i = 1 and starts at 7 << 3 = 56, which make_esc_freq reads back as an escape
      // frequency of 7.
      see.summ = static_cast<uint16_t>((2 * i + 5) << see.shift);
      see.count = 7;
    }
  }
}

// Turns a successor that still points into the text into real contexts. Walks down the suffixes
// collecting states that share this successor, then builds a one-state context for each. s1 is the
// symbol's state in the first suffix if already known, else 0; skip leaves out found_state_, which
// the caller then sets itself. Returns 0 when memory runs out.
uint32_t Engine::create_successors(bool skip, uint32_t s1, uint32_t c) {
  const uint32_t up_branch = successor(found_state_);
  const unsigned fsymbol = symbol(found_state_);
  uint32_t ps[kMaxContextChain];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;

  while (suffix(c) != 0 && num_ps < kMaxContextChain) {
    uint32_t s;
    c = suffix(c);
    if (s1 != 0) {
      s = s1;
      s1 = 0;
    } else if (num_stats(c) != 0) {
      s = find_state(c, fsymbol);
      if (freq(s) < kMaxFreq - 9) {
        ++freq(s);
        set_summ(c, summ(c) + 1);
      }
    } else {
      s = one_state(c);
      freq(s) = static_cast<uint8_t>(freq(s) + ((num_stats(suffix(c)) == 0 && freq(s) < 24) ? 1 : 0));
    }
    const uint32_t succ = successor(s);
    // A different successor is a context that already exists, and the new ones are built on top of
    // it.
    if (succ != up_branch) {
      c = succ;
      break;
    }
    ps[num_ps++] = s;
  }
  if (num_ps == 0) return c;

  State up{};
  // The text byte at the old successor is the one symbol of the new contexts, and the byte after
  // it is their own raw successor.
  up.symbol = u8(up_branch);
  up.successor = up_branch + 1;
  const auto new_flags =
      static_cast<uint8_t>(0x10 * (fsymbol >= 0x40) + 0x08 * (up.symbol >= 0x40));
  // The starting frequency is estimated from the shorter context. With cf = 12 and s0 = 4 it is 1
  // + (12 + 8 - 3) / 4 = 5; with cf = 4 and s0 = 10 it is 2.
  if (num_stats(c) == 0) {
    up.freq = freq(one_state(c));
  } else {
    const uint32_t s = find_state(c, up.symbol);
    const uint32_t cf = freq(s) - 1u;
    const uint32_t s0 = summ(c) - num_stats(c) - cf;
    uint32_t f;
    if (2 * cf <= s0) {
      f = 5 * cf > s0;
    } else {
      f = s0 != 0 ? (cf + 2 * s0 - 3) / s0 : 0;
    }
    up.freq = static_cast<uint8_t>(1 + f);
  }

  // Built from the shortest context to the longest, since each is the suffix of the next. A
  // failure halfway leaves a partial chain, which the caller's restart discards.
  do {
    const uint32_t c1 = alloc_context();
    if (c1 == 0) return 0;
    num_stats(c1) = 0;
    flags(c1) = new_flags;
    store(one_state(c1), up);
    set_suffix(c1, c);
    set_successor(ps[--num_ps], c1);
    c = c1;
  } while (num_ps != 0);
  return c;
}

// Handles a found state that has no successor yet. It and the states below it without one are
// pointed at the current text position, and order_fall_ grows by one for each. The walk ends at a
// state with a successor, or at the order-0 context, which is then the result.
uint32_t Engine::reduce_order(uint32_t s1, uint32_t c) {
  uint32_t s = 0;
  const uint32_t c1 = c;
  const uint32_t up_branch = text_;
  const unsigned fsymbol = symbol(found_state_);

  set_successor(found_state_, up_branch);
  ++order_fall_;
  for (;;) {
    if (s1 != 0) {
      c = suffix(c);
      s = s1;
      s1 = 0;
    } else {
      if (suffix(c) == 0) return c;
      c = suffix(c);
      if (num_stats(c) != 0) {
        s = find_state(c, fsymbol);
        if (freq(s) < kMaxFreq - 9) {
          freq(s) = static_cast<uint8_t>(freq(s) + 2);
          set_summ(c, summ(c) + 2);
        }
      } else {
        s = one_state(c);
        freq(s) = static_cast<uint8_t>(freq(s) + (freq(s) < 32));
      }
    }
    if (successor(s) != 0) break;
    set_successor(s, up_branch);
    ++order_fall_;
  }

  // A successor at or below the text position is not yet a context. create_successors works on
  // found_state_, so that is swapped for the call; a 0 from it is stored in s and becomes this
  // method's result.
  if (successor(s) <= up_branch) {
    const uint32_t s2 = found_state_;
    found_state_ = s;
    set_successor(s, create_successors(false, 0, c));
    found_state_ = s2;
  }
  // Gives back the text byte just appended; update_model does this itself only when max_context_
  // and min_context_ differ.
  if (order_fall_ == 1 && c1 == max_context_) {
    set_successor(found_state_, successor(s));
    --text_;
  }
  return successor(s);
}

// Raises the symbol in the next shorter context, finds the context for the next byte, then adds
// the symbol to the contexts from max_context_ down to, but not including, min_context_. Any
// shortage of memory restarts the model and ends the update.
void Engine::update_model() {
  uint32_t fsuccessor = successor(found_state_);
  const unsigned fsymbol = symbol(found_state_);
  const unsigned ffreq = freq(found_state_);
  uint32_t s = 0;

  if (ffreq < kMaxFreq / 4 && suffix(min_context_) != 0) {
    const uint32_t c = suffix(min_context_);
    if (num_stats(c) == 0) {
      s = one_state(c);
      if (freq(s) < 32) ++freq(s);
    } else {
      s = stats(c);
      if (symbol(s) != fsymbol) {
        s = find_state(c, fsymbol);
        // s is not the first state here, so s - 6 is valid. The swap keeps frequent symbols near
        // the front.
        if (freq(s) >= freq(s - 6)) {
          swap_states(s, s - 6);
          s -= 6;
        }
      }
      if (freq(s) < kMaxFreq - 9) {
        freq(s) = static_cast<uint8_t>(freq(s) + 2);
        set_summ(c, summ(c) + 2);
      }
    }
  }

  uint32_t c = max_context_;
  // At full order only the contexts behind the successor are missing, and no text byte is added.
  if (order_fall_ == 0 && fsuccessor != 0) {
    const uint32_t cs = create_successors(true, s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    set_successor(found_state_, cs);
    max_context_ = cs;
    return;
  }

  u8(text_++) = static_cast<uint8_t>(fsymbol);
  // New states get the position after the byte, where the next byte will be written.
  uint32_t succ = text_;
  if (text_ >= units_start_) {
    restart_model();
    return;
  }

  if (fsuccessor == 0) {
    const uint32_t cs = reduce_order(s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    fsuccessor = cs;
  } else if (fsuccessor < units_start_) {
    const uint32_t cs = create_successors(false, s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    fsuccessor = cs;
  }

  // Full order is reached again, so the new states can point straight at the context.
  if (--order_fall_ == 0) {
    succ = fsuccessor;
    text_ -= (max_context_ != min_context_);
  }

  const unsigned ns = num_stats(min_context_);
  const uint32_t s0 = summ(min_context_) - ns - ffreq;
  const auto flag = static_cast<uint8_t>(0x08 * (fsymbol >= 0x40));

  for (; c != min_context_; c = suffix(c)) {
    const unsigned ns1 = num_stats(c);
    if (ns1 != 0) {
      if ((ns1 & 1) != 0) {
        // The states fill their block: move them to one a unit larger.
        const unsigned old_nu = (ns1 + 1) >> 1;
        const unsigned i = u2i(old_nu);
        // Going from 5 to 6 units needs no move, because both fall in the same class.
        if (i != u2i(old_nu + 1)) {
          const uint32_t ptr = alloc_units(i + 1);
          if (ptr == 0) {
            restart_model();
            return;
          }
          const uint32_t old_ptr = stats(c);
          copy_units(ptr, old_ptr, old_nu);
          insert_node(old_ptr, i);
          set_stats(c, ptr);
        }
      }
      set_summ(c, summ(c) + (3 * ns1 + 1 < ns));
    } else {
      const uint32_t s2 = alloc_units(0);
      if (s2 == 0) {
        restart_model();
        return;
      }
      // The single state lies where SummFreq and Stats will go, so it is copied out before they
      // are written.
      store(s2, load(one_state(c)));
      set_stats(c, s2);
      if (freq(s2) < kMaxFreq / 4 - 1) {
        freq(s2) = static_cast<uint8_t>(freq(s2) << 1);
      } else {
        freq(s2) = kMaxFreq - 4;
      }
      set_summ(c, freq(s2) + init_esc_ + (ns > 2));
    }

    // Weighs the symbol's share in min_context_ against this context's total, giving 1 to 3 or 4
    // to 7. With ffreq = 2, s0 = 20 and a total of 10, cf is 64 and sf is 30, so the frequency
    // becomes 2 and the total 14.
    uint32_t cf = 2 * ffreq * (summ(c) + 6);
    const uint32_t sf = s0 + summ(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      set_summ(c, summ(c) + 4);
    } else {
      cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
      set_summ(c, summ(c) + cf);
    }
    const uint32_t s2 = stats(c) + (ns1 + 1) * 6;
    store(s2, {static_cast<uint8_t>(fsymbol), static_cast<uint8_t>(cf), succ});
    flags(c) |= flag;
    num_stats(c) = static_cast<uint8_t>(ns1 + 1);
  }
  max_context_ = min_context_ = fsuccessor;
}

// Halves the frequencies of min_context_ while keeping the states sorted, and removes those that
// reach 0. States and their block may move, so found_state_ is set anew at the end.
void Engine::rescale() {
  const uint32_t first = stats(min_context_);
  uint32_t s = found_state_;
  // The found state moves to the front.
  if (s != first) {
    const State tmp = load(s);
    do {
      store(s, load(s - 6));
      s -= 6;
    } while (s != first);
    store(s, tmp);
  }
  // Subtracting each old frequency from the total leaves the escape share, so this must come
  // before the frequencies change.
  unsigned esc_freq = summ(min_context_) - freq(s);
  freq(s) = static_cast<uint8_t>(freq(s) + 4);
  // Below full order halving rounds up, so a frequency of 1 survives; at full order it drops to 0
  // and the state is removed.
  const unsigned adder = order_fall_ != 0;
  freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
  unsigned sum_freq = freq(s);

  unsigned i = num_stats(min_context_);
  do {
    s += 6;
    esc_freq -= freq(s);
    freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
    sum_freq += freq(s);
    if (freq(s) > freq(s - 6)) {
      uint32_t s1 = s;
      const State tmp = load(s1);
      do {
        store(s1, load(s1 - 6));
        s1 -= 6;
      } while (s1 != first && tmp.freq > freq(s1 - 6));
      store(s1, tmp);
    }
  } while (--i);

  // The states are sorted, so those at 0 are all at the end.
  if (freq(s) == 0) {
    const unsigned old_ns = num_stats(min_context_);
    i = 0;
    do {
      ++i;
      s -= 6;
    } while (freq(s) == 0);
    esc_freq += i;
    num_stats(min_context_) = static_cast<uint8_t>(old_ns - i);
    if (num_stats(min_context_) == 0) {
      State tmp = load(first);
      // Twice the frequency over the escape share, rounded up and capped at 41: 64 with an escape
      // share of 10 gives 13.
      unsigned f = (2 * tmp.freq + esc_freq - 1) / esc_freq;
      if (f > kMaxFreq / 3) f = kMaxFreq / 3;
      tmp.freq = static_cast<uint8_t>(f);
      insert_node(first, u2i((old_ns + 2) >> 1));
      // Only 0x10 is carried over; a leftover 0x04 would collide with the ns2bsindx_ part of the
      // column in bin_summ().
      flags(min_context_) =
          static_cast<uint8_t>((flags(min_context_) & 0x10) + 0x08 * (tmp.symbol >= 0x40));
      found_state_ = one_state(min_context_);
      store(found_state_, tmp);
      return;
    }
    const unsigned n0 = (old_ns + 2) >> 1;
    const unsigned n1 = (num_stats(min_context_) + 2u) >> 1;
    if (n0 != n1) set_stats(min_context_, shrink_units(first, n0, n1));
    flags(min_context_) &= static_cast<uint8_t>(~0x08);
    s = stats(min_context_);
    uint8_t f = flags(min_context_);
    f |= static_cast<uint8_t>(0x08 * (symbol(s) >= 0x40));
    for (i = num_stats(min_context_); i > 0; --i) {
      s += 6;
      f |= static_cast<uint8_t>(0x08 * (symbol(s) >= 0x40));
    }
    flags(min_context_) = f;
  }
  // Half the escape share is kept, rounded up: 7 becomes 4.
  set_summ(min_context_, sum_freq + esc_freq - (esc_freq >> 1));
  flags(min_context_) |= 0x04;
  found_state_ = stats(min_context_);
}

void Engine::next_context() {
  const uint32_t c = successor(found_state_);
  // At full order a successor above the text is a finished context, so the tree need not change.
  if (order_fall_ == 0 && c > text_) {
    min_context_ = max_context_ = c;
  } else {
    update_model();
    min_context_ = max_context_;
  }
}

// For a found state that is not the first of its context, since it is compared with the one
// before.
void Engine::update1() {
  uint32_t s = found_state_;
  freq(s) = static_cast<uint8_t>(freq(s) + 4);
  set_summ(min_context_, summ(min_context_) + 4);
  if (freq(s) > freq(s - 6)) {
    swap_states(s, s - 6);
    found_state_ = s -= 6;
    if (freq(s) > kMaxFreq) rescale();
  }
  next_context();
}

void Engine::update1_0() {
  // Judged before the increment: a frequency of 10 in a total of 20 counts as a success.
  prev_success_ = 2u * freq(found_state_) >= summ(min_context_);
  run_length_ += prev_success_;
  set_summ(min_context_, summ(min_context_) + 4);
  freq(found_state_) = static_cast<uint8_t>(freq(found_state_) + 4);
  if (freq(found_state_) > kMaxFreq) rescale();
  next_context();
}

void Engine::update2() {
  set_summ(min_context_, summ(min_context_) + 4);
  freq(found_state_) = static_cast<uint8_t>(freq(found_state_) + 4);
  if (freq(found_state_) > kMaxFreq) rescale();
  run_length_ = init_rl_;
  // Goes to update_model directly, without the shortcut in next_context.
  update_model();
  min_context_ = max_context_;
}

void Engine::update_bin() {
  // The cap of 196 makes the highest row ns2indx_[195] = 24, the last one in bin_summ_.
  freq(found_state_) = static_cast<uint8_t>(freq(found_state_) + (freq(found_state_) < 196));
  prev_success_ = 1;
  ++run_length_;
  next_context();
}

// Each part of the column has its own bits. Frequency 3, a suffix with num_stats 5, a previous
// success, flag 0x08 and a negative run length give row 2, column 4 + 1 + 8 + 32 = 45.
uint16_t& Engine::bin_summ() {
  const uint32_t s = one_state(min_context_);
  return bin_summ_[ns2indx_[freq(s) - 1u]]
                  [ns2bsindx_[num_stats(suffix(min_context_))] + prev_success_ +
                   flags(min_context_) + ((run_length_ >> 26) & 0x20)];
}

Engine::See* Engine::make_esc_freq(unsigned num_masked, uint32_t& esc_freq) {
  const unsigned ns = num_stats(min_context_);
  if (ns == 0xFF) {
    esc_freq = 1;
    return &dummy_see_;
  }
  See* see = &see_[ns2indx_[ns + 2] - 3u]
                  [(summ(min_context_) > 11 * (ns + 1)) +
                   2 * (2 * ns < num_stats(suffix(min_context_)) + num_masked) +
                   flags(min_context_)];
  const unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  // The escape frequency is at least 1, so an escape can always be coded.
  esc_freq = r + (r == 0);
  return see;
}

// Doubling the sum as the shift grows keeps the average while slowing adaptation. From shift 3 and
// count 7, the seventh call moves to shift 4 with a count of 24.
void Engine::see_update(See* see) {
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ << 1);
    see->count = static_cast<uint8_t>(3 << see->shift++);
  }
}

}  // namespace ppmd
