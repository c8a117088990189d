// The SHA-1 message digest (FIPS 180-1) and the checksum form built on it:
// the Base64 text of the 20-byte digest, always 28 characters ending in "=".
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Context {
  std::uint32_t state[5];    // chaining words
  std::uint8_t block[64];    // collects the current input block
  std::uint64_t count;       // bytes added so far; 64 bits so large files digest correctly
  std::uint8_t used;         // bytes in the current block
};

namespace sha1 {

constexpr std::size_t digest_size = 20;
constexpr std::size_t checksum_length = 28;  // without terminator

// Initial chaining values, empty block, counts 0.
void init(Sha1Context& ctx);

// Adds bytes; every full block is transformed at once. A null pointer adds nothing.
void update(Sha1Context& ctx, const void* data, std::size_t len);

// Finishes the digest and writes it big-endian, then re-initialises the
// context so that it can digest the next message at once.
void final(Sha1Context& ctx, std::uint8_t (&digest)[digest_size]);

// Appends the padding: 0x80, zeros, the bit length as a 64-bit big-endian number.
void pad(Sha1Context& ctx);

// Digests the 64 bytes of the current block into the chaining words.
void transform(Sha1Context& ctx);

// The checksum text of a digest into out: 28 characters, terminated when
// capacity allows (29 or more). 10103 and 1 when capacity is below 28.
[[nodiscard]] int checksum(const std::uint8_t (&digest)[digest_size], char* out, std::size_t capacity);

}  // namespace sha1
