// Inputs and helpers shared by the codec tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/bytestream.h"
#include "store/last_error.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Pseudo-English text of about size bytes: words, punctuation and line breaks.
inline Bytes text(size_t size, unsigned seed = 1) {
  static const char* const kWords[] = {
      "the",    "family", "history", "of",      "a",        "born",   "married", "died",
      "in",     "parish", "church",  "records", "daughter", "son",    "village", "and",
      "census", "year",   "father",  "mother",  "witness",  "county", "letters", "archive"};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size + 16);
  while (out.size() < size) {
    const std::string w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), w.begin(), w.end());
    const unsigned r = rng() % 16;
    if (r == 0) {
      out.push_back('.');
      out.push_back('\n');
    } else if (r == 1) {
      for (char c : std::to_string(1700 + rng() % 300)) out.push_back(static_cast<uint8_t>(c));
      out.push_back(' ');
    } else {
      out.push_back(r == 2 ? ',' : ' ');
    }
  }
  out.resize(size);
  return out;
}

inline Bytes random_bytes(size_t size, unsigned seed = 7) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

struct Sample {
  const char* name;
  Bytes data;
};

// Empty, one byte, 100 equal bytes, random 64 KiB, 1 MiB of text.
inline std::vector<Sample> corpus() {
  return {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"100 equal bytes", Bytes(100, 'A')},
      {"random 64 KiB", random_bytes(64 * 1024)},
      {"1 MiB of text", text(1024 * 1024)},
  };
}

// A source that gives its bytes in blocks of a few bytes and counts reads
// attempted after its end.
class ChunkedSource : public bytestream::ByteSource {
 public:
  ChunkedSource(const Bytes& data, size_t chunk) : data_(data), chunk_(chunk) {}
  int reads_past_end() const { return past_end_; }

 protected:
  bool refill() override {
    if (pos_ >= data_.size()) {
      ++past_end_;
      return false;
    }
    const size_t n = std::min(chunk_, data_.size() - pos_);
    next_ = data_.data() + pos_;
    end_ = next_ + n;
    pos_ += n;
    return true;
  }

 private:
  const Bytes& data_;
  size_t chunk_;
  size_t pos_ = 0;
  int past_end_ = 0;
};

// The LZ codecs share one shape of entry points.
using EncodeFn = void (*)(bytestream::ByteSource&, bytestream::ByteSink&);
using DecodeFn = int (*)(bytestream::ByteSource&, bytestream::ByteSink&, uint64_t);

inline Bytes encode_with(EncodeFn encode, const Bytes& in) {
  bytestream::MemorySource src(in.data(), in.size());
  bytestream::VectorSink out;
  encode(src, out);
  return out.take();
}

inline int decode_with(DecodeFn decode, const Bytes& code, uint64_t length, Bytes& out) {
  bytestream::MemorySource src(code.data(), code.size());
  bytestream::VectorSink sink;
  const int rc = decode(src, sink, length);
  out = sink.take();
  return rc;
}

inline void expect_round_trips(EncodeFn encode, DecodeFn decode) {
  for (const auto& sample : corpus()) {
    Bytes back;
    ASSERT_EQ(decode_with(decode, encode_with(encode, sample.data), sample.data.size(), back), 0)
        << sample.name;
    EXPECT_EQ(back, sample.data) << sample.name;
  }
}

// Damaged and cut streams: the exact length, or err::bad_data; never a crash
// (run under the address sanitizer).
inline void expect_damage_contained(EncodeFn encode, DecodeFn decode, unsigned seed) {
  const Bytes input = text(3000, seed);
  const Bytes code = encode_with(encode, input);
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = code;
    for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    bad.resize(rng() % (bad.size() + 1));
    Bytes out;
    if (decode_with(decode, bad, input.size(), out) == 0) {
      EXPECT_EQ(out.size(), input.size());
    } else {
      EXPECT_EQ(g_last_error, err::bad_data);
    }
  }
}

}  // namespace codec_test
