/*
 * Computes SHA-1 digests of messages fed in pieces of any length. The state sits in the caller's
 * context: init sets it up, update gathers bytes in the 64-byte block and passes each full one to
 * transform, and final pads, writes the digest and leaves the context ready for another message.
 * init must come before the first update. Between calls used stays below 64, which pad needs for
 * its first byte.
 */
#include "store/sha1.h"

#include <algorithm>
#include <cstring>

#include "store/base64.h"

namespace sha1 {
namespace {

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void init(Sha1Context& ctx) {
  ctx.state[0] = 0x67452301u;
  ctx.state[1] = 0xEFCDAB89u;
  ctx.state[2] = 0x98BADCFEu;
  ctx.state[3] = 0x10325476u;
  ctx.state[4] = 0xC3D2E1F0u;
  std::memset(ctx.block, 0, sizeof ctx.block);
  ctx.count = 0;
  ctx.used = 0;
}

void transform(Sha1Context& ctx) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* p = ctx.block + 4 * i;
    // Built by shifts, so the words are the same whatever the byte order of the machine.
    w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

  std::uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3], e = ctx.state[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  ctx.state[0] += a;
  ctx.state[1] += b;
  ctx.state[2] += c;
  ctx.state[3] += d;
  ctx.state[4] += e;
}

void update(Sha1Context& ctx, const void* data, std::size_t len) {
  if (data == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  ctx.count += len;
  while (len > 0) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block for transform and the other 6
    // start the next.
    const std::size_t n = std::min<std::size_t>(len, 64 - ctx.used);
    std::memcpy(ctx.block + ctx.used, p, n);
    ctx.used = static_cast<std::uint8_t>(ctx.used + n);
    p += n;
    len -= n;
    if (ctx.used == 64) {
      transform(ctx);
      ctx.used = 0;
    }
  }
}

void pad(Sha1Context& ctx) {
  const std::uint64_t bits = ctx.count * 8;
  ctx.block[ctx.used++] = 0x80;
  // The length needs the last 8 bytes. A rest of 55 bytes makes used 56 and still fits; a rest of
  // 56 makes it 57, so a second block carries the length.
  if (ctx.used > 56) {
    std::memset(ctx.block + ctx.used, 0, 64 - ctx.used);
    transform(ctx);
    ctx.used = 0;
  }
  std::memset(ctx.block + ctx.used, 0, 56 - ctx.used);
  for (int i = 0; i < 8; ++i) ctx.block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  transform(ctx);
  ctx.used = 0;
}

void final(Sha1Context& ctx, std::uint8_t (&digest)[digest_size]) {
  pad(ctx);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(ctx.state[i] >> (24 - 8 * j));
  }
  init(ctx);
}

int checksum(const std::uint8_t (&digest)[digest_size], char* out, std::size_t capacity) {
  return base64::encode(digest, digest_size, out, capacity);
}

}  // namespace sha1
