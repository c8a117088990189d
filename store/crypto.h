// Encipherment with the program's built-in key: AES-256 in ECB mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/aes.h"

struct CryptContext {
  int key_bits = 256;
  char material[65] = {};  // 64 hexadecimal digits, terminated
  AesKey key;
  AesCipher cipher;
};

namespace crypto {

// Sets the context up for one direction (aes::encipher or aes::decipher)
// with the built-in key, ECB mode and a zero vector.
[[nodiscard]] int init_cipher(CryptContext& ctx, int direction);

// Enciphers or deciphers len bytes in place, block by block; len must be a
// multiple of 16 (else 10102). For whole-buffer passes such as file bodies.
[[nodiscard]] int encrypt_blocks(CryptContext& ctx, std::uint8_t* data, std::size_t len);
[[nodiscard]] int decrypt_blocks(CryptContext& ctx, std::uint8_t* data, std::size_t len);

// aes::pad_decrypt with the context.
[[nodiscard]] int decrypt_buffer(CryptContext& ctx, const std::uint8_t* in, std::size_t len, std::uint8_t* out,
                   std::size_t capacity, std::size_t* out_len);

// The string form: Base64 of the AES-256-ECB encipherment of the text and its
// terminator, PKCS #7 padded. An empty text gives an empty result (no value)
// and 0; 10201 when memory runs out.
[[nodiscard]] int encrypt_string(std::string_view text, std::string& out);

// The reverse of encrypt_string. An empty text gives an empty result and 0.
// A text that is not Base64, bad padding, or a plaintext that does not end
// with its terminator: 10104. The result excludes the terminator and ends at
// the first zero byte. On failure out is left empty.
[[nodiscard]] int decrypt_string(std::string_view text, std::string& out);

}  // namespace crypto
