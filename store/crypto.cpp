/*
 * Enciphers and deciphers with one fixed AES key, either whole blocks in place or short texts as
 * Base64. A CryptContext must go through init_cipher before any other call, with the direction of
 * the work that follows, because the key schedule is made for that direction. The block functions
 * add no padding and leave that to the caller; the string functions use the padded AES calls and
 * build a fresh context each time.
 */
#include "store/crypto.h"

#include <algorithm>
#include <new>
#include <vector>

#include "store/base64.h"
#include "store/last_error.h"

namespace crypto {
namespace {

// The built-in key. Anything enciphered with it (settings values, crypt
// containers) can only be read back with the same 32 bytes: never change them.
constexpr std::uint8_t kBuiltInKey[32] = {
    0x76, 0x28, 0xf5, 0x59, 0x1e, 0x15, 0xf3, 0xf5, 0xc2, 0x2b, 0x62, 0xe0, 0x3f, 0x3c, 0x4d, 0x5d,
    0xb4, 0xa3, 0xbd, 0x4c, 0x17, 0xe7, 0x06, 0x9b, 0xea, 0x33, 0x89, 0x28, 0x72, 0x87, 0xf0, 0x2a,
};

// Null data is accepted only with length 0, which does nothing. If a later slice fails, the
// earlier ones have already been changed in place.
int run_blocks(CryptContext& ctx, std::uint8_t* data, std::size_t len, int direction) {
  if ((data == nullptr && len > 0) || len % aes::block_size != 0) return err::fail(err::bad_parameter);
  std::size_t done = 0;
  // In slices so that the length in bits never overflows.
  constexpr std::size_t slice = std::size_t{1} << 20;
  while (done < len) {
    // The slice is itself a multiple of 16, so each call gets whole blocks: 2.5 MiB runs as 1 MiB,
    // 1 MiB and 0.5 MiB. In ECB mode no block depends on another, so the slicing does not alter
    // the result.
    const std::size_t n = std::min(slice, len - done);
    const int rc = direction == aes::encipher
                       ? aes::block_encrypt(&ctx.cipher, &ctx.key, data + done, n * 8, data + done)
                       : aes::block_decrypt(&ctx.cipher, &ctx.key, data + done, n * 8, data + done);
    if (rc != 0) return rc;
    done += n;
  }
  return 0;
}

}  // namespace

int init_cipher(CryptContext& ctx, int direction) {
  static constexpr char kHex[] = "0123456789abcdef";
  ctx.key_bits = 256;
  for (std::size_t i = 0; i < sizeof kBuiltInKey; ++i) {
    // The high half of each byte comes first, so a byte 0x1f would become "1f"; 32 bytes fill 64
    // digits, and index 64 is left for the terminator.
    ctx.material[2 * i] = kHex[kBuiltInKey[i] >> 4];
    ctx.material[2 * i + 1] = kHex[kBuiltInKey[i] & 15];
  }
  ctx.material[64] = '\0';
  ctx.cipher = AesCipher{};
  return aes::make_key(ctx.key, direction, ctx.key_bits, ctx.material);
}

int encrypt_blocks(CryptContext& ctx, std::uint8_t* data, std::size_t len) {
  return run_blocks(ctx, data, len, aes::encipher);
}

int decrypt_blocks(CryptContext& ctx, std::uint8_t* data, std::size_t len) {
  return run_blocks(ctx, data, len, aes::decipher);
}

int decrypt_buffer(CryptContext& ctx, const std::uint8_t* in, std::size_t len, std::uint8_t* out,
                   std::size_t capacity, std::size_t* out_len) {
  return aes::pad_decrypt(&ctx.cipher, &ctx.key, in, len, out, capacity, out_len);
}

int encrypt_string(std::string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return 0;
  try {
    CryptContext ctx;
    if (init_cipher(ctx, aes::encipher) != 0) return 1;
    // The text, its terminator, and room for the padding.
    const std::size_t plain = text.size() + 1;
    // PKCS #7 adds 1 to 16 bytes. A text of 15 characters makes 16 with its terminator and gains a
    // full block, 32 in all, which just fits.
    std::vector<std::uint8_t> buf(plain + aes::block_size);
    std::copy(text.begin(), text.end(), buf.begin());
    buf[text.size()] = 0;
    std::size_t enciphered = 0;
    if (aes::pad_encrypt(&ctx.cipher, &ctx.key, buf.data(), plain, buf.data(), buf.size(), &enciphered) != 0) {
      return 1;
    }
    std::string encoded(base64::encoded_length(enciphered), '\0');
    if (base64::encode(buf.data(), enciphered, encoded.data(), encoded.size()) != 0) return 1;
    out = std::move(encoded);
    return 0;
  } catch (const std::bad_alloc&) {
    return err::fail(err::memory);
  }
}

int decrypt_string(std::string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return 0;
  try {
    // Four Base64 characters carry at most three bytes, so 24 characters need no more than 18.
    std::vector<std::uint8_t> buf(text.size() / 4 * 3);
    std::size_t decoded = 0;
    if (base64::decode(text.data(), text.size(), buf.data(), buf.size(), &decoded) != 0) return 1;
    CryptContext ctx;
    if (init_cipher(ctx, aes::decipher) != 0) return 1;
    std::size_t plain = 0;
    if (decrypt_buffer(ctx, buf.data(), decoded, buf.data(), buf.size(), &plain) != 0) return 1;
    // Whatever deciphers must end with the terminator that was enciphered.
    if (plain == 0 || buf[plain - 1] != 0) return err::fail(err::bad_data);
    out.assign(reinterpret_cast<const char*>(buf.data()));
    return 0;
  } catch (const std::bad_alloc&) {
    return err::fail(err::memory);
  }
}

}  // namespace crypto
