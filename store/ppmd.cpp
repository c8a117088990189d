// PPMd variant I: symbol coding over the model, the carry-less range coder
// and the public entry points.
#include "store/ppmd.h"

#include "store/last_error.h"
#include "store/ppmd_engine.h"

namespace ppmd {
namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr uint32_t kBinScale = 1u << 14;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The share by which one coded step moves a probability. At 8192 it is 64: a hit gives 8192 + 128
// - 64 = 8256, a miss 8128. Misses stop falling at 95 and hits stop rising at 16352, so neither
// the symbol nor its escape ends up with an empty interval.
unsigned mean(unsigned prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }
uint16_t prob_after_hit(unsigned prob) {
  return static_cast<uint16_t>(prob + (1u << kIntBits) - mean(prob));
}
uint16_t prob_after_miss(unsigned prob) { return static_cast<uint16_t>(prob - mean(prob)); }

// Renormalisation shared by both sides: true while a byte must move.
bool must_shift(uint32_t low, uint32_t& range) {
  // Both ends agree on the top byte, so later steps cannot change it and it can leave.
  if ((low ^ (low + range)) < kTop) return true;
  if (range < kBot) {
    // The ends straddle a top-byte boundary while the range is small: cut the range at the next
    // multiple of kBot, so no carry is needed. With low 0x12FFFFF0 and range 0x100 it becomes
    // 0x10. It cannot become 0, since a low on such a multiple passes the first test.
    range = (0 - low) & (kBot - 1);
    return true;
  }
  return false;
}

}  // namespace

// ---- range coder ----

void Engine::encode_range(uint32_t start, uint32_t size, uint32_t total,
                          bytestream::ByteSink& out) {
  // The remainder of the division is given up; the decoder divides in the same way, or the two
  // sides would drift apart.
  range_ /= total;
  low_ += start * range_;
  range_ *= size;
  while (must_shift(low_, range_)) {
    out.put(static_cast<uint8_t>(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

// Writes out all of low_: the decoder reads four bytes ahead, so these are the last it asks for in
// a complete stream.
void Engine::flush_encoder(bytestream::ByteSink& out) {
  for (int i = 0; i < 4; ++i, low_ <<= 8) out.put(static_cast<uint8_t>(low_ >> 24));
}

uint32_t Engine::next_input(bytestream::ByteSource& in) {
  const int b = in.get();
  // Past the end a zero byte stands in and the flag is set; decode_symbol turns the flag into -1.
  if (b < 0) {
    input_ended_ = true;
    return 0;
  }
  return static_cast<uint32_t>(b);
}

bool Engine::start_decoder(bytestream::ByteSource& in) {
  low_ = 0;
  range_ = 0xFFFFFFFFu;
  code_ = 0;
  input_ended_ = false;
  for (int i = 0; i < 4 && !input_ended_; ++i) code_ = (code_ << 8) | next_input(in);
  return !input_ended_ && code_ < 0xFFFFFFFFu;
}

// Leaves range_ divided by total, which decode_range relies on, so one call of it must follow.
// With damaged input count can reach total or more; the callers check for that.
bool Engine::decode_threshold(uint32_t total, uint32_t& count) {
  range_ /= total;
  if (range_ == 0) return false;
  count = code_ / range_;
  return true;
}

// code_ is kept relative to low_, so the start of the interval is taken off it as it is added to
// low_.
void Engine::decode_range(uint32_t start, uint32_t size, bytestream::ByteSource& in) {
  start *= range_;
  low_ += start;
  code_ -= start;
  range_ *= size;
  while (!input_ended_ && must_shift(low_, range_)) {
    code_ = (code_ << 8) | next_input(in);
    range_ <<= 8;
    low_ <<= 8;
  }
}

// ---- symbols ----

void Engine::mask_context() {
  // 0xFF lets a frequency through the & in encode_symbol, 0 drops it. num_stats is the number of
  // symbols less one, hence the <= below.
  char_mask_.fill(0xFF);
  uint32_t s = stats(min_context_);
  for (unsigned i = 0; i <= num_stats(min_context_); ++i, s += 6) char_mask_[symbol(s)] = 0;
}

// Call it after the escape was coded with the old probability. The index stays within 0 to 15
// because probabilities lie below 1 << 14: 8192 falls to 8128 and picks entry 7.
void Engine::binary_escape(uint16_t& prob) {
  prob = prob_after_miss(prob);
  init_esc_ = kExpEscape[prob >> 10];
  char_mask_.fill(0xFF);
  char_mask_[symbol(one_state(min_context_))] = 0;
  prev_success_ = 0;
}

// Tries the current context, then codes an escape and falls back to shorter ones until one holds
// the symbol; false when none does. Each interval is coded before the model is updated, because
// the decoder knows only the old counts.
bool Engine::encode_symbol(unsigned sym, bytestream::ByteSink& out) {
  if (num_stats(min_context_) != 0) {
    uint32_t s = stats(min_context_);
    if (symbol(s) == sym) {
      encode_range(0, freq(s), summ(min_context_), out);
      found_state_ = s;
      update1_0();
      return true;
    }
    prev_success_ = 0;
    uint32_t sum = freq(s);
    unsigned i = num_stats(min_context_);
    do {
      s += 6;
      if (symbol(s) == sym) {
        encode_range(sum, freq(s), summ(min_context_), out);
        found_state_ = s;
        update1();
        return true;
      }
      sum += freq(s);
    } while (--i);
    mask_context();
    // The escape takes what the symbols leave of the total: frequencies 9 and 5 with a summ of 20
    // give it 14 to 19.
    encode_range(sum, summ(min_context_) - sum, summ(min_context_), out);
  } else {
    uint16_t& prob = bin_summ();
    const uint32_t s = one_state(min_context_);
    if (symbol(s) == sym) {
      encode_range(0, prob, kBinScale, out);
      prob = prob_after_hit(prob);
      found_state_ = s;
      update_bin();
      return true;
    }
    encode_range(prob, kBinScale - prob, kBinScale, out);
    binary_escape(prob);
  }

  for (;;) {
    // The symbols of this context are masked already. A suffix with as many symbols offers no new
    // one, so it is skipped without coding anything.
    const unsigned num_masked = num_stats(min_context_);
    do {
      ++order_fall_;
      min_context_ = suffix(min_context_);
      if (min_context_ == 0) return false;
    } while (num_stats(min_context_) == num_masked);

    uint32_t esc_freq;
    See* see = make_esc_freq(num_masked, esc_freq);
    uint32_t s = stats(min_context_);
    uint32_t sum = 0;
    unsigned i = num_stats(min_context_) + 1u;
    do {
      const unsigned cur = symbol(s);
      if (cur == sym) {
        const uint32_t low = sum;
        const uint32_t s1 = s;
        // The total needs the unmasked symbols behind the found one too. With frequencies 3, 4, 2,
        // an escape of 5 and the second one sought, the interval starts at 3, is 4 wide and the
        // total is 14.
        do {
          sum += freq(s) & char_mask_[symbol(s)];
          s += 6;
        } while (--i);
        encode_range(low, freq(s1), sum + esc_freq, out);
        see_update(see);
        found_state_ = s1;
        update2();
        return true;
      }
      sum += freq(s) & char_mask_[cur];
      // Masked only after its frequency was added, ready for the next shorter context should this
      // one escape.
      char_mask_[cur] = 0;
      s += 6;
    } while (--i);
    encode_range(sum, esc_freq, sum + esc_freq, out);
    see->summ = static_cast<uint16_t>(see->summ + sum + esc_freq);
  }
}

// Mirrors encode_symbol step by step; any difference in updates or their order would make the two
// models part. Gives -1 for damaged or truncated input.
int Engine::decode_symbol(bytestream::ByteSource& in) {
  if (num_stats(min_context_) != 0) {
    uint32_t s = stats(min_context_);
    const uint32_t total = summ(min_context_);
    uint32_t count;
    if (!decode_threshold(total, count)) return -1;
    uint32_t hi = freq(s);
    if (count < hi) {
      decode_range(0, freq(s), in);
      found_state_ = s;
      // Read before the update, so the result does not depend on what that does to the states.
      const unsigned sym = symbol(s);
      update1_0();
      return input_ended_ ? -1 : static_cast<int>(sym);
    }
    prev_success_ = 0;
    unsigned i = num_stats(min_context_);
    do {
      s += 6;
      hi += freq(s);
      if (hi > count) {
        decode_range(hi - freq(s), freq(s), in);
        found_state_ = s;
        const unsigned sym = symbol(s);
        update1();
        return input_ended_ ? -1 : static_cast<int>(sym);
      }
    } while (--i);
    // No valid code points beyond the total, so the input is damaged.
    if (count >= total) return -1;
    decode_range(hi, total - hi, in);
    mask_context();
  } else {
    uint16_t& prob = bin_summ();
    const uint32_t s = one_state(min_context_);
    // Same as dividing by kBinScale. Renormalisation leaves range_ at 32768 or more, so at least 2
    // remains for the division below.
    range_ >>= 14;
    if (code_ / range_ < prob) {
      decode_range(0, prob, in);
      prob = prob_after_hit(prob);
      found_state_ = s;
      const unsigned sym = symbol(s);
      update_bin();
      return input_ended_ ? -1 : static_cast<int>(sym);
    }
    decode_range(prob, kBinScale - prob, in);
    binary_escape(prob);
  }

  for (;;) {
    if (input_ended_) return -1;
    const unsigned num_masked = num_stats(min_context_);
    do {
      ++order_fall_;
      // An escape from the order-0 context is an end mark: never written here.
      if (suffix(min_context_) == 0) return -1;
      min_context_ = suffix(min_context_);
    } while (num_stats(min_context_) == num_masked);

    // The unmasked states, in the order the encoder adds them up; symbols are bytes, so 256 places
    // are enough.
    uint32_t ps[256];
    unsigned n = 0;
    uint32_t hi = 0;
    uint32_t s = stats(min_context_);
    for (unsigned k = 0; k <= num_stats(min_context_); ++k, s += 6) {
      if (char_mask_[symbol(s)] != 0) {
        hi += freq(s);
        ps[n++] = s;
      }
    }
    uint32_t esc_freq;
    See* see = make_esc_freq(num_masked, esc_freq);
    const uint32_t total = esc_freq + hi;
    uint32_t count;
    if (!decode_threshold(total, count)) return -1;
    if (count < hi) {
      // Ends within ps, because count is below the sum of all the frequencies gathered there.
      unsigned k = 0;
      hi = freq(ps[0]);
      while (hi <= count) hi += freq(ps[++k]);
      s = ps[k];
      decode_range(hi - freq(s), freq(s), in);
      see_update(see);
      found_state_ = s;
      const unsigned sym = symbol(s);
      update2();
      return input_ended_ ? -1 : static_cast<int>(sym);
    }
    if (count >= total) return -1;
    decode_range(hi, total - hi, in);
    see->summ = static_cast<uint16_t>(see->summ + total);
    for (unsigned k = 0; k < n; ++k) char_mask_[symbol(ps[k])] = 0;
  }
}

// ---- public ----

Model::Model() : engine_(std::make_unique<Engine>()) {}
Model::~Model() = default;

int Model::reserve(unsigned mib) {
  if (mib < kMinMemoryMib || mib > kMaxMemoryMib) return err::fail(err::bad_data);
  if (!engine_->reserve(mib << 20)) return err::fail(err::memory);
  return 0;
}

unsigned Model::memory_mib() const { return engine_->size() >> 20; }

// The stream records neither length, order nor memory size: decode must be given the same ones. On
// failure, bytes already put stay in out.
int encode(Model& model, int order, bytestream::ByteSource& in, bytestream::ByteSink& out) {
  Engine& e = *model.engine_;
  if (order < kMinOrder || order > kMaxOrder || e.size() == 0) {
    return err::fail(err::bad_parameter);
  }
  e.start(order);
  e.start_encoder();
  for (int c = in.get(); c >= 0; c = in.get()) {
    if (!e.encode_symbol(static_cast<unsigned>(c), out)) return err::fail(err::operation_failed);
  }
  e.flush_encoder(out);
  return 0;
}

int decode(Model& model, int order, bytestream::ByteSource& in, bytestream::ByteSink& out,
           uint64_t length) {
  Engine& e = *model.engine_;
  if (order < kMinOrder || order > kMaxOrder) return err::fail(err::bad_data);
  if (e.size() == 0) return err::fail(err::bad_parameter);
  // Returns without reading in, so the four flush bytes of an empty text stay unread.
  if (length == 0) return 0;
  e.start(order);
  if (!e.start_decoder(in)) return err::fail(err::bad_data);
  for (uint64_t done = 0; done < length; ++done) {
    const int c = e.decode_symbol(in);
    if (c < 0) return err::fail(err::bad_data);
    out.put(static_cast<uint8_t>(c));
  }
  return 0;
}

}  // namespace ppmd
