#include "store/lzss.h"

#include <memory>

#include "store/last_error.h"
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

int decode_codes(CodeReader& codes, bytestream::ByteSink& out, uint64_t length) {
  auto ring = std::make_unique<lzwin::RingWriter>(out, kFirstPos);
  uint64_t done = 0;
  while (done < length) {
    unsigned code;
    if (!codes.next(code)) return err::fail(err::bad_data);
    if (code < 256) {
      ring->put(static_cast<uint8_t>(code));
      ++done;
      continue;
    }
    unsigned low;
    if (!codes.next(low)) return err::fail(err::bad_data);
    const unsigned d = ((code & 7) << 9) | low;
    uint64_t len = ((code >> 3) & 31) + 2;
    if (len > length - done) len = length - done;
    ring->copy(d + 1, len);
    done += len;
  }
  return 0;
}

int decode(bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t length) {
  CodeReader codes(in);
  return decode_codes(codes, out, length);
}

}  // namespace lzss
