#include "store/lzss.h"

#include <memory>

#include "store/lz_window.h"

namespace lzss {

void encode(bytestream::ByteSource& in, bytestream::ByteSink& out) {
  auto window = std::make_unique<lzwin::MatchFinder<kLookAhead, false>>();
  lzwin::BitWriter bits(out);
  window->start(in);
  do {
    int len = window->match_length();
    if (len < 3) {
      len = 1;
      bits.put(window->current(), 9);
    } else {
      const unsigned d = static_cast<unsigned>(window->match_distance() - 1);
      bits.put(256u | (static_cast<unsigned>(len - 2) << 3) | (d >> 9), 9);
      bits.put(d & 0x1FF, 9);
    }
    window->advance(in, len);
  } while (window->left() > 0);
  // A closing zero code pushes the pending bits out; a partial byte is dropped.
  bits.put(0, 9);
}

int decode(bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t length) {
  CodeReader codes(in);
  return decode_codes(codes, out, length);
}

}  // namespace lzss
