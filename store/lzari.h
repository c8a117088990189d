// LZARI: LZSS matches coded with an adaptive arithmetic coder. A 4096-byte
// ring, a 16-byte look-ahead, matches of 4 to 16 bytes; 269 character symbols
// (the bytes, then the lengths) and 4096 position symbols of fixed frequency.
#pragma once

#include <cstdint>

#include "store/bytestream.h"

namespace lzari {

// Compresses all of the input. No end symbol: the reader is told the length.
void encode(bytestream::ByteSource& in, bytestream::ByteSink& out);

// Produces exactly length bytes; 1 with err::bad_data when the code stream
// ends too early.
[[nodiscard]] int decode(bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t length);

}  // namespace lzari
