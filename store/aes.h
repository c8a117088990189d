// AES (FIPS-197) with 128-, 192- and 256-bit keys in ECB mode, and the
// PKCS #7 padding with 16-byte blocks. Table-driven; deciphering uses the
// equivalent inverse cipher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aes {
constexpr int encipher = 0;
constexpr int decipher = 1;
constexpr int mode_ecb = 1;
constexpr std::size_t block_size = 16;
constexpr int max_rounds = 14;
constexpr int schedule_words = 4 * (max_rounds + 1);
}  // namespace aes

struct AesKey {
  int direction = aes::encipher;
  int key_bits = 0;                              // 128, 192 or 256
  char material[65] = {};                        // key_bits / 4 hexadecimal digits, terminated
  int rounds = 0;                                // 10, 12 or 14
  std::uint32_t schedule[aes::schedule_words] = {};  // round keys of the direction
};

struct AesCipher {
  int mode = aes::mode_ecb;
  std::uint8_t iv[aes::block_size] = {};
};

namespace aes {

// Copies key_bits / 4 hexadecimal digits of material (null: those already in
// the key), turns them into bytes and builds the schedule of the direction.
// 10102 for a direction other than 0 and 1, a length other than 128, 192 or
// 256, or a character that is not a hexadecimal digit.
[[nodiscard]] int make_key(AesKey& key, int direction, int key_bits, const char* material);

// Enciphers or deciphers bits / 128 whole blocks in ECB mode; in and out may
// be the same buffer. 10102 for a missing cipher or key, a key of the other
// direction or a mode other than ECB. An empty input does nothing.
[[nodiscard]] int block_encrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t bits,
                  std::uint8_t* out);
[[nodiscard]] int block_decrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t bits,
                  std::uint8_t* out);

// Appends n = 16 - len % 16 bytes of value n and enciphers; *out_len gets
// the next multiple of 16 above len. out may be in. 10103 when capacity is
// below that length.
[[nodiscard]] int pad_encrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t len,
                std::uint8_t* out, std::size_t capacity, std::size_t* out_len);

// Deciphers len bytes (capacity at least len, else 10103; out may be in) and
// removes the padding: len must be a non-zero multiple of 16, and the last
// byte n from 1 to 16 with the last n bytes all n, else 10104.
[[nodiscard]] int pad_decrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t len,
                std::uint8_t* out, std::size_t capacity, std::size_t* out_len);

// The key expansion into rk (schedule_words words) for a key of 128, 192 or
// 256 bits; returns the round count, or 0 for another length.
int key_setup_enc(std::uint32_t* rk, const std::uint8_t* key, int key_bits);
int key_setup_dec(std::uint32_t* rk, const std::uint8_t* key, int key_bits);

// One 16-byte block with a schedule from the matching key setup.
void encrypt_block(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out);
void decrypt_block(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out);

}  // namespace aes
