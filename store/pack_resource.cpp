/*
 * Turns a compressed blob into text: the header up to the line feed is searched for the decoded
 * length, then the codes behind it go through the LZSS decoder into a buffer of exactly that size.
 * The caller's string is emptied first and filled only once the decoder has succeeded.
 */
#include "store/pack_resource.h"

#include <cstring>

#include "store/last_error.h"

namespace pack {

int read_bits(BitReader& reader, unsigned& code) {
  if (!reader.codes.next(code)) return err::fail(err::bad_data);
  return 0;
}

int lzss_decode_memory(const void* code, size_t code_len, void* out, size_t length) {
  BitReader reader(code, code_len);
  bytestream::MemorySink sink(out, length);
  return lzss::decode_codes(reader.codes, sink, length);
}

int decode_resource(const void* blob, size_t blob_len, std::string& text) {
  text.clear();
  const auto* bytes = static_cast<const char*>(blob);
  if (bytes == nullptr || blob_len < 2 || bytes[0] != 'C' || bytes[1] != 'D') {
    return err::fail(err::bad_parameter);
  }
  const void* lf = std::memchr(bytes, '\n', blob_len);
  if (lf == nullptr) return err::fail(err::bad_parameter);
  const size_t header_len = static_cast<size_t>(static_cast<const char*>(lf) - bytes);
  const void* l = std::memchr(bytes, 'L', header_len);
  if (l == nullptr) return err::fail(err::bad_parameter);

  uint64_t length = 0;
  for (const char* p = static_cast<const char*>(l) + 1; p < bytes + header_len; ++p) {
    if (*p < '0' || *p > '9') break;
    // Leaves room for length * 10 + 9, so the next digit cannot wrap the number.
    if (length > (UINT64_MAX - 9) / 10) return err::fail(err::bad_parameter);
    length = length * 10 + static_cast<uint64_t>(*p - '0');
  }

  // A match of two 9-bit codes yields at most 33 bytes: a longer claim
  // cannot be met, and is refused before any memory is taken for it.
  const size_t code_len = blob_len - header_len - 1;
  // The + 1 makes up for the division rounding down: 10 code bytes are 80 bits, 4 whole pairs,
  // counted as 5, so a claim above 165 is refused.
  if (length > (static_cast<uint64_t>(code_len) * 8 / 18 + 1) * 33) {
    return err::fail(err::bad_data);
  }
  std::string decoded(static_cast<size_t>(length), '\0');
  if (lzss_decode_memory(bytes + header_len + 1, code_len, decoded.data(), decoded.size()) != 0) {
    return 1;
  }
  text = std::move(decoded);
  return 0;
}

}  // namespace pack
