// The sliding window shared by the LZSS and LZARI encoders: a 4096-byte ring
// with binary search trees over the strings that start in it, and the
// most-significant-bit-first bit writer both code streams use.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "store/bytestream.h"

namespace lzwin {

constexpr int kRing = 4096;

// Finds, for the look-ahead string at r, the longest earlier string in the
// ring (at most F bytes). With kNearest, of equal lengths the nearest one is
// kept; otherwise the first one found.
template <int F, bool kNearest>
class MatchFinder {
 public:
  // Loads the first F bytes (zeros for missing input) at r = kRing - F.
  void start(bytestream::ByteSource& in) {
    ring_.fill(0);
    std::fill(lson_.begin(), lson_.end(), kNil);
    std::fill(rson_.begin(), rson_.end(), kNil);
    std::fill(dad_.begin(), dad_.end(), kNil);
    s_ = 0;
    r_ = kRing - F;
    for (int i = 0; i < F; ++i) {
      const int c = in.get();
      ring_[r_ + i] = static_cast<uint8_t>(c < 0 ? 0 : c);
    }
    // The look-ahead always spans F positions; missing input drains it later.
    left_ = F;
    insert(r_);
  }

  // Positions still to be coded.
  int left() const { return left_; }
  int ring_pos() const { return r_; }
  uint8_t current() const { return ring_[r_]; }
  // The match for the string at r, cut to the look-ahead.
  int match_length() const { return std::min(match_length_, left_); }
  // Distance back of that match (1 .. kRing - 1).
  int match_distance() const { return match_distance_; }

  // Moves r on by count positions, taking as many input bytes.
  void advance(bytestream::ByteSource& in, int count) {
    for (int i = 0; i < count; ++i) {
      const int c = in.get();
      remove(s_);
      if (c >= 0) {
        ring_[s_] = static_cast<uint8_t>(c);
        if (s_ < F - 1) ring_[s_ + kRing] = static_cast<uint8_t>(c);
      }
      s_ = (s_ + 1) & (kRing - 1);
      r_ = (r_ + 1) & (kRing - 1);
      if (c < 0 && --left_ == 0) continue;
      insert(r_);
    }
  }

 private:
  static constexpr int kNil = kRing;

  void insert(int r) {
    int cmp = 1;
    const uint8_t* key = &ring_[r];
    int p = kRing + 1 + key[0];
    rson_[r] = lson_[r] = kNil;
    match_length_ = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson_[p] != kNil) {
          p = rson_[p];
        } else {
          rson_[p] = r;
          dad_[r] = p;
          return;
        }
      } else {
        if (lson_[p] != kNil) {
          p = lson_[p];
        } else {
          lson_[p] = r;
          dad_[r] = p;
          return;
        }
      }
      int i = 1;
      for (; i < F; ++i) {
        cmp = key[i] - ring_[p + i];
        if (cmp != 0) break;
      }
      const int distance = (r - p) & (kRing - 1);
      if (i > match_length_) {
        match_distance_ = distance;
        match_length_ = i;
        if (i >= F) break;
      } else if (kNearest && i == match_length_ && distance < match_distance_) {
        match_distance_ = distance;
      }
    }
    // A full-length match: the new string takes the old node's place.
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = r;
    dad_[rson_[p]] = r;
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = r;
    } else {
      lson_[dad_[p]] = r;
    }
    dad_[p] = kNil;
  }

  void remove(int p) {
    if (dad_[p] == kNil) return;
    int q;
    if (rson_[p] == kNil) {
      q = lson_[p];
    } else if (lson_[p] == kNil) {
      q = rson_[p];
    } else {
      q = lson_[p];
      if (rson_[q] != kNil) {
        do {
          q = rson_[q];
        } while (rson_[q] != kNil);
        rson_[dad_[q]] = lson_[q];
        dad_[lson_[q]] = dad_[q];
        lson_[q] = lson_[p];
        dad_[lson_[p]] = q;
      }
      rson_[q] = rson_[p];
      dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = q;
    } else {
      lson_[dad_[p]] = q;
    }
    dad_[p] = kNil;
  }

  // The ring with its first F - 1 bytes mirrored after its end.
  std::array<uint8_t, kRing + F - 1> ring_{};
  // Tree links; nodes kRing + 1 + c are the roots for first byte c.
  std::array<int, kRing + 1> lson_{};
  std::array<int, kRing + 257> rson_{};
  std::array<int, kRing + 1> dad_{};
  int s_ = 0;
  int r_ = 0;
  int left_ = 0;
  int match_length_ = 0;
  int match_distance_ = 0;
};

// The decoders' side of the ring: every byte produced goes to the output and
// into the ring, which starts zeroed.
class RingWriter {
 public:
  RingWriter(bytestream::ByteSink& out, unsigned first_pos) : out_(out), r_(first_pos) {}

  void put(uint8_t c) {
    out_.put(c);
    ring_[r_] = c;
    r_ = (r_ + 1) & (kRing - 1);
  }

  // Copies len bytes byte by byte from distance bytes back (1 .. kRing), so
  // an overlapping copy repeats what it has just produced.
  void copy(unsigned distance, uint64_t len) {
    unsigned from = (r_ - distance) & (kRing - 1);
    for (uint64_t k = 0; k < len; ++k) {
      const uint8_t c = ring_[from];
      from = (from + 1) & (kRing - 1);
      put(c);
    }
  }

 private:
  bytestream::ByteSink& out_;
  std::array<uint8_t, kRing> ring_{};
  unsigned r_;
};

// Packs codes most significant bit first into bytes.
class BitWriter {
 public:
  explicit BitWriter(bytestream::ByteSink& out) : out_(out) {}

  void put(unsigned code, int bits) {
    acc_ = (acc_ << bits) | code;
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_.put(static_cast<uint8_t>(acc_ >> count_));
    }
    acc_ &= (1u << count_) - 1;
  }

  // Writes a partial last byte, filled with zero bits.
  void pad() {
    if (count_ > 0) put(0, 8 - count_);
  }

 private:
  bytestream::ByteSink& out_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

}  // namespace lzwin
