// The compressed resource blobs of the program: "CD", blank-separated tokens
// with "L<decoded length>", a line feed, then an LZSS code stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/bytestream.h"
#include "store/lzss.h"

namespace pack {

// Decodes a blob into text (its size is the decoded length). 1 with
// err::bad_parameter when the blob lacks "CD", an "L" or a line feed, or
// the number overflows; 1 with err::bad_data when the codes end too early
// or could never yield the length claimed. The text is empty on failure.
[[nodiscard]] int decode_resource(const void* blob, size_t blob_len, std::string& text);

// The LZSS decoder over memory: exactly length bytes into out, from a code
// stream of code_len bytes (1 with err::bad_data when it ends too early).
[[nodiscard]] int lzss_decode_memory(const void* code, size_t code_len, void* out, size_t length);

// The bit reader of the memory decoder.
struct BitReader {
  BitReader(const void* code, size_t code_len) : source(code, code_len), codes(source) {}
  bytestream::MemorySource source;
  lzss::CodeReader codes;
};

// The next 9-bit code; 1 with err::bad_data at the end of the code stream.
[[nodiscard]] int read_bits(BitReader& reader, unsigned& code);

}  // namespace pack
