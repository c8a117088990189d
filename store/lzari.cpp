#include "store/lzari.h"

#include <array>
#include <memory>

#include "store/last_error.h"
#include "store/lz_window.h"

namespace lzari {
namespace {

constexpr int kRing = lzwin::kRing;
constexpr int kLookAhead = 16;
constexpr int kThreshold = 3;
constexpr int kChars = 256 - kThreshold + kLookAhead;  // 269

constexpr uint32_t kQ1 = 0x8000;
constexpr uint32_t kQ2 = 2 * kQ1;
constexpr uint32_t kQ3 = 3 * kQ1;
constexpr uint32_t kQ4 = 4 * kQ1;
constexpr uint32_t kMaxCum = kQ1 - 1;

// Narrows [low, high) to the part cum_low .. cum_high of total.
void narrow_interval(uint32_t& low, uint32_t& high, uint32_t cum_high, uint32_t cum_low,
                     uint32_t total) {
  const uint64_t range = high - low;
  high = low + static_cast<uint32_t>(range * cum_high / total);
  low += static_cast<uint32_t>(range * cum_low / total);
}

// The smallest i in [1, last] with cum[i] <= x (cum falls with i).
int search_cum(const uint32_t* cum, int last, uint32_t x) {
  int i = 1;
  int j = last;
  while (i < j) {
    const int k = (i + j) / 2;
    if (cum[k] > x) {
      i = k + 1;
    } else {
      j = k;
    }
  }
  return i;
}

// The fixed cumulative frequencies of the positions.
struct PositionTable {
  std::array<uint32_t, kRing + 1> cum{};
  PositionTable() {
    cum[kRing] = 0;
    for (int i = kRing; i >= 1; --i) cum[i - 1] = cum[i] + 10000 / (i + 200);
  }
};

const PositionTable& positions() {
  static const PositionTable table;
  return table;
}

// The adaptive character model: symbols sorted by falling frequency, symbol
// 0 a sentinel; cum[0] is the total.
class CharModel {
 public:
  CharModel() {
    cum_[kChars] = 0;
    for (int sym = kChars; sym >= 1; --sym) {
      const int ch = sym - 1;
      char_to_sym_[ch] = sym;
      sym_to_char_[sym] = ch;
      freq_[sym] = 1;
      cum_[sym - 1] = cum_[sym] + 1;
    }
    freq_[0] = 0;
  }

  int symbol_of(int ch) const { return char_to_sym_[ch]; }
  int char_of(int sym) const { return sym_to_char_[sym]; }
  uint32_t cum(int sym) const { return cum_[sym]; }

  // The symbol whose range holds x (x below the total).
  int find(uint32_t x) const { return search_cum(cum_.data(), kChars, x); }

  void update(int sym) {
    if (cum_[0] >= kMaxCum) {
      uint32_t c = 0;
      for (int i = kChars; i > 0; --i) {
        cum_[i] = c;
        freq_[i] = (freq_[i] + 1) >> 1;
        c += freq_[i];
      }
      cum_[0] = c;
    }
    int i = sym;
    while (freq_[i] == freq_[i - 1]) --i;
    if (i < sym) {
      const int ch_i = sym_to_char_[i];
      const int ch_sym = sym_to_char_[sym];
      sym_to_char_[i] = ch_sym;
      sym_to_char_[sym] = ch_i;
      char_to_sym_[ch_i] = sym;
      char_to_sym_[ch_sym] = i;
    }
    ++freq_[i];
    while (--i >= 0) ++cum_[i];
  }

 private:
  std::array<int, kChars> char_to_sym_{};
  std::array<int, kChars + 1> sym_to_char_{};
  std::array<uint32_t, kChars + 1> freq_{};
  std::array<uint32_t, kChars + 1> cum_{};
};

class Encoder {
 public:
  explicit Encoder(bytestream::ByteSink& out) : bits_(out) {}

  void encode_char(CharModel& model, int ch) {
    const int sym = model.symbol_of(ch);
    narrow(model.cum(sym - 1), model.cum(sym), model.cum(0));
    model.update(sym);
  }

  void encode_position(int position) {
    const auto& cum = positions().cum;
    narrow(cum[position], cum[position + 1], cum[0]);
  }

  void finish() {
    ++pending_;
    output(low_ < kQ1 ? 0 : 1);
    bits_.pad();
  }

 private:
  void narrow(uint32_t cum_high, uint32_t cum_low, uint32_t total) {
    narrow_interval(low_, high_, cum_high, cum_low, total);
    for (;;) {
      if (high_ <= kQ2) {
        output(0);
      } else if (low_ >= kQ2) {
        output(1);
        low_ -= kQ2;
        high_ -= kQ2;
      } else if (low_ >= kQ1 && high_ <= kQ3) {
        ++pending_;
        low_ -= kQ1;
        high_ -= kQ1;
      } else {
        break;
      }
      low_ += low_;
      high_ += high_;
    }
  }

  void output(unsigned bit) {
    bits_.put(bit, 1);
    for (; pending_ > 0; --pending_) bits_.put(bit ^ 1u, 1);
  }

  lzwin::BitWriter bits_;
  uint32_t low_ = 0;
  uint32_t high_ = kQ4;
  uint64_t pending_ = 0;
};

class Decoder {
 public:
  explicit Decoder(bytestream::ByteSource& in) : in_(in) {}

  bool start() {
    for (int i = 0; i < 17; ++i) value_ = 2 * value_ + bit();
    return !bad_;
  }

  // -1 when the stream is exhausted or inconsistent.
  int decode_char(CharModel& model) {
    const uint32_t total = model.cum(0);
    const int sym = model.find(scaled(total));
    widen(model.cum(sym - 1), model.cum(sym), total);
    const int ch = model.char_of(sym);
    model.update(sym);
    return bad_ ? -1 : ch;
  }

  int decode_position() {
    const auto& cum = positions().cum;
    const int position = search_cum(cum.data(), kRing, scaled(cum[0])) - 1;
    widen(cum[position], cum[position + 1], cum[0]);
    return bad_ ? -1 : position;
  }

 private:
  // Where the value lies in the interval, on a scale of total.
  uint32_t scaled(uint32_t total) const {
    return static_cast<uint32_t>((uint64_t{value_ - low_ + 1} * total - 1) / (high_ - low_));
  }

  void widen(uint32_t cum_high, uint32_t cum_low, uint32_t total) {
    narrow_interval(low_, high_, cum_high, cum_low, total);
    for (;;) {
      if (low_ >= kQ2) {
        value_ -= kQ2;
        low_ -= kQ2;
        high_ -= kQ2;
      } else if (low_ >= kQ1 && high_ <= kQ3) {
        value_ -= kQ1;
        low_ -= kQ1;
        high_ -= kQ1;
      } else if (high_ > kQ2) {
        break;
      }
      low_ += low_;
      high_ += high_;
      value_ = 2 * value_ + bit();
    }
    // A consistent stream keeps the value inside the interval.
    if (value_ < low_ || value_ >= high_) bad_ = true;
  }

  // The coder looks up to 17 bits ahead, past the end of a complete stream;
  // zero bits stand in for at most two bytes beyond the input.
  uint32_t bit() {
    if (mask_ == 0) {
      const int b = in_.get();
      if (b >= 0) {
        byte_ = static_cast<uint32_t>(b);
      } else {
        byte_ = 0;
        if (++beyond_ > 2) bad_ = true;
      }
      mask_ = 0x80;
    }
    const uint32_t v = (byte_ & mask_) ? 1 : 0;
    mask_ >>= 1;
    return v;
  }

  bytestream::ByteSource& in_;
  uint32_t low_ = 0;
  uint32_t high_ = kQ4;
  uint32_t value_ = 0;
  uint32_t byte_ = 0;
  uint32_t mask_ = 0;
  int beyond_ = 0;
  bool bad_ = false;
};

}  // namespace

void encode(bytestream::ByteSource& in, bytestream::ByteSink& out) {
  auto window = std::make_unique<lzwin::MatchFinder<kLookAhead, true>>();
  auto model = std::make_unique<CharModel>();
  Encoder coder(out);
  window->start(in);
  do {
    int len = window->match_length();
    if (len <= kThreshold) {
      len = 1;
      coder.encode_char(*model, window->current());
    } else {
      coder.encode_char(*model, 255 - kThreshold + len);
      coder.encode_position(window->match_distance() - 1);
    }
    window->advance(in, len);
  } while (window->left() > 0);
  coder.finish();
}

int decode(bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t length) {
  if (length == 0) return 0;
  Decoder coder(in);
  if (!coder.start()) return err::fail(err::bad_data);
  auto model = std::make_unique<CharModel>();
  auto ring = std::make_unique<lzwin::RingWriter>(out, kRing - kLookAhead);
  uint64_t done = 0;
  while (done < length) {
    const int c = coder.decode_char(*model);
    if (c < 0) return err::fail(err::bad_data);
    if (c < 256) {
      ring->put(static_cast<uint8_t>(c));
      ++done;
      continue;
    }
    const int position = coder.decode_position();
    if (position < 0) return err::fail(err::bad_data);
    uint64_t len = static_cast<uint64_t>(c - 255 + kThreshold);
    if (len > length - done) len = length - done;
    ring->copy(static_cast<unsigned>(position) + 1, len);
    done += len;
  }
  return 0;
}

}  // namespace lzari
