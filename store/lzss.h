// LZSS with 9-bit codes: a 4096-byte ring, matches of 3 to 33 bytes.
// A code below 256 is a literal byte; a code from 256 up starts a match and
// holds length - 2 in bits 7..3 and the high 3 bits of D in bits 2..0, the
// next code holds the low 9 bits of D; the match copies from D + 1 bytes back.
#pragma once

#include <cstdint>

#include "store/bytestream.h"

namespace lzss {

constexpr int kRing = 4096;
constexpr int kLookAhead = 33;
constexpr int kFirstPos = kRing - kLookAhead;  // 4063

// Compresses all of the input. No end symbol: the reader is told the length.
void encode(bytestream::ByteSource& in, bytestream::ByteSink& out);

// Produces exactly length bytes; 1 with err::bad_data when the codes end first.
[[nodiscard]] int decode(bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t length);

// Reads 9-bit codes, most significant bit first.
class CodeReader {
 public:
  explicit CodeReader(bytestream::ByteSource& in) : in_(in) {}
  // False when the input ends inside the code.
  bool next(unsigned& code) {
    while (count_ < 9) {
      const int b = in_.get();
      if (b < 0) return false;
      acc_ = (acc_ << 8) | static_cast<uint32_t>(b);
      count_ += 8;
    }
    count_ -= 9;
    code = (acc_ >> count_) & 0x1FF;
    return true;
  }

 private:
  bytestream::ByteSource& in_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// The decoder over a code reader, as decode; the ring starts zeroed.
[[nodiscard]] int decode_codes(CodeReader& codes, bytestream::ByteSink& out, uint64_t length);

}  // namespace lzss
