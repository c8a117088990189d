/*
 * Enciphers and deciphers 16-byte blocks with lookup tables computed at compile time from the
 * field arithmetic. make_key turns hexadecimal digits into a round-key schedule for one direction,
 * and the block and padding calls accept only a key made for theirs. Both directions run through
 * run_rounds and differ in the tables, S-box and column step handed to it. Blocks are independent:
 * nothing carries over from one to the next.
 */
#include "store/aes.h"

#include <array>
#include <cstring>

#include "store/last_error.h"

namespace aes {
namespace {

using Table = std::array<std::uint32_t, 256>;
using ByteTable = std::array<std::uint8_t, 256>;

// Doubles a in GF(2^8): a bit shifted out of the top is folded back in as 0x1B, so 0x57 gives 0xAE
// and 0x80 gives 0x1B.
constexpr std::uint8_t xtime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b != 0) {
    if ((b & 1) != 0) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box from its definition: the inverse in GF(2^8), then the affine map.
// The inverse comes from the powers of the generator 3 (cheap enough for
// every compiler's constant evaluation).
constexpr ByteTable make_sbox() {
  ByteTable exp{}, log{};
  std::uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = p;
    log[p] = static_cast<std::uint8_t>(i);
    p = static_cast<std::uint8_t>(p ^ xtime(p));  // p * 3
  }
  ByteTable s{};
  for (int x = 0; x < 256; ++x) {
    // The inverse of 3^k is 3^(255 - k); the modulo brings x = 1, whose log is 0, back to index 0.
    // Zero has no inverse and counts as 0, so s[0] is 0x63, while s[1] is 0x1F ^ 0x63 = 0x7C.
    const std::uint8_t inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    s[x] = static_cast<std::uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
  }
  return s;
}

constexpr ByteTable kSbox = make_sbox();

constexpr ByteTable make_inv_sbox() {
  ByteTable s{};
  for (int x = 0; x < 256; ++x) s[kSbox[x]] = static_cast<std::uint8_t>(x);
  return s;
}

constexpr ByteTable kInvSbox = make_inv_sbox();

constexpr std::uint32_t word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// SubBytes + MixColumns of one byte, rotated for each row.
constexpr Table make_te(int rot) {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kSbox[x];
    // The bytes carry the MixColumns factors 2, 1, 1, 3 from the top down: x = 0 has S-box value
    // 0x63 and gives 0xC66363A5, which make_te(1) turns into 0xA5C66363.
    const std::uint32_t w = word(gmul(s, 2), s, s, gmul(s, 3));
    t[x] = rot == 0 ? w : rotr(w, 8 * rot);
  }
  return t;
}

// InvSubBytes + InvMixColumns of one byte, rotated for each row.
constexpr Table make_td(int rot) {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kInvSbox[x];
    const std::uint32_t w = word(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11));
    t[x] = rot == 0 ? w : rotr(w, 8 * rot);
  }
  return t;
}

constexpr Table kTe0 = make_te(0), kTe1 = make_te(1), kTe2 = make_te(2), kTe3 = make_te(3);
constexpr Table kTd0 = make_td(0), kTd1 = make_td(1), kTd2 = make_td(2), kTd3 = make_td(3);

inline std::uint32_t load32(const std::uint8_t* p) { return word(p[0], p[1], p[2], p[3]); }

inline void store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint8_t b0(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 24); }
inline std::uint8_t b1(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 16); }
inline std::uint8_t b2(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8); }
inline std::uint8_t b3(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

std::uint32_t sub_word(std::uint32_t w) {
  return word(kSbox[b0(w)], kSbox[b1(w)], kSbox[b2(w)], kSbox[b3(w)]);
}

// The rounds of one block. Row r of column c comes from column c + r * step:
// step 1 is ShiftRows, step 3 InvShiftRows.
void run_rounds(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out, const Table& t0,
                const Table& t1, const Table& t2, const Table& t3, const ByteTable& sbox, int step) {
  std::uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = load32(in + 4 * c) ^ rk[c];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      // Each new column reads four old ones, so the results gather in t and s stays whole until
      // the round is done. The mask wraps the column: with step 3, row 1 of column 1 comes from (1
      // + 3) & 3 = 0.
      t[c] = t0[b0(s[c])] ^ t1[b1(s[(c + step) & 3])] ^ t2[b2(s[(c + 2 * step) & 3])] ^
             t3[b3(s[(c + 3 * step) & 3])] ^ rk[c];
    }
    std::memcpy(s, t, sizeof s);
  }
  rk += 4;
  // The last round has no MixColumns, so it takes the plain S-box instead of the tables. The whole
  // input already sits in s, so out may be the same block as in.
  for (int c = 0; c < 4; ++c) {
    store32(out + 4 * c, word(sbox[b0(s[c])], sbox[b1(s[(c + step) & 3])], sbox[b2(s[(c + 2 * step) & 3])],
                              sbox[b3(s[(c + 3 * step) & 3])]) ^
                             rk[c]);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A key that make_key has not filled still has 0 rounds and is refused, as is a schedule of the
// other direction, which would not fit the tables used.
int check_ecb(const AesCipher* cipher, const AesKey* key, int direction) {
  if (cipher == nullptr || key == nullptr || key->direction != direction || cipher->mode != mode_ecb ||
      key->rounds == 0) {
    return err::fail(err::bad_parameter);
  }
  return 0;
}

using BlockFn = void (*)(const std::uint32_t*, int, const std::uint8_t*, std::uint8_t*);

int run_blocks(const AesCipher* cipher, const AesKey* key, int direction, const std::uint8_t* in,
               std::size_t bits, std::uint8_t* out, BlockFn fn) {
  if (check_ecb(cipher, key, direction) != 0) return 1;
  // Bits past the last whole block are ignored: 300 bits give 2 blocks and leave 44 untouched.
  const std::size_t blocks = bits / 128;
  if (blocks > 0 && (in == nullptr || out == nullptr)) return err::fail(err::bad_parameter);
  for (std::size_t i = 0; i < blocks; ++i) fn(key->schedule, key->rounds, in + i * block_size, out + i * block_size);
  return 0;
}

}  // namespace

int key_setup_enc(std::uint32_t* rk, const std::uint8_t* key, int key_bits) {
  if (key_bits != 128 && key_bits != 192 && key_bits != 256) return 0;
  const int nk = key_bits / 32;
  // 4, 6 or 8 key words give 10, 12 or 14 rounds. There is one round key more than rounds, so a
  // 128-bit key fills 4 * 11 = 44 words.
  const int rounds = nk + 6;
  const int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) rk[i] = load32(key + 4 * i);
  std::uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    std::uint32_t t = rk[i - 1];
    if (i % nk == 0) {
      // The round constant doubles in GF(2^8) at each use. A 128-bit key needs ten of them, so
      // after 0x80 it goes on with 0x1B and 0x36.
      t = sub_word((t << 8) | (t >> 24)) ^ (std::uint32_t{rcon} << 24);
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = sub_word(t);
    }
    rk[i] = rk[i - nk] ^ t;
  }
  return rounds;
}

int key_setup_dec(std::uint32_t* rk, const std::uint8_t* key, int key_bits) {
  const int rounds = key_setup_enc(rk, key, key_bits);
  if (rounds == 0) return 0;
  // Round keys in reverse order, and InvMixColumns applied to the inner ones.
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) std::swap(rk[i + k], rk[j + k]);
  }
  for (int i = 4; i < 4 * rounds; ++i) {
    const std::uint32_t w = rk[i];
    // The kTd tables begin with the inverse S-box, so sending each byte through kSbox first
    // cancels it and leaves InvMixColumns alone. The outermost round keys are XORed outside the
    // mixing rounds and stay as they are.
    rk[i] = kTd0[kSbox[b0(w)]] ^ kTd1[kSbox[b1(w)]] ^ kTd2[kSbox[b2(w)]] ^ kTd3[kSbox[b3(w)]];
  }
  return rounds;
}

void encrypt_block(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  run_rounds(rk, rounds, in, out, kTe0, kTe1, kTe2, kTe3, kSbox, 1);
}

void decrypt_block(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  run_rounds(rk, rounds, in, out, kTd0, kTd1, kTd2, kTd3, kInvSbox, 3);
}

int make_key(AesKey& key, int direction, int key_bits, const char* material) {
  if ((direction != encipher && direction != decipher) ||
      (key_bits != 128 && key_bits != 192 && key_bits != 256)) {
    return err::fail(err::bad_parameter);
  }
  const int digits = key_bits / 4;
  const char* src = material != nullptr ? material : key.material;
  // Stops at a terminator (not a digit), so a short text is never read past.
  std::uint8_t bytes[32];
  // Two digits make a byte, high half first. The key is written only after every digit has passed,
  // so a failed call leaves it as it was.
  for (int i = 0; i < digits; i += 2) {
    const int hi = hex_value(src[i]);
    if (hi < 0) return err::fail(err::bad_parameter);
    const int lo = hex_value(src[i + 1]);
    if (lo < 0) return err::fail(err::bad_parameter);
    bytes[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (src != key.material) std::memcpy(key.material, src, static_cast<std::size_t>(digits));
  key.material[digits] = '\0';
  key.direction = direction;
  key.key_bits = key_bits;
  key.rounds = direction == encipher ? key_setup_enc(key.schedule, bytes, key_bits)
                                     : key_setup_dec(key.schedule, bytes, key_bits);
  std::memset(bytes, 0, sizeof bytes);
  return 0;
}

int block_encrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t bits,
                  std::uint8_t* out) {
  return run_blocks(cipher, key, encipher, in, bits, out, encrypt_block);
}

int block_decrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t bits,
                  std::uint8_t* out) {
  return run_blocks(cipher, key, decipher, in, bits, out, decrypt_block);
}

int pad_encrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t len,
                std::uint8_t* out, std::size_t capacity, std::size_t* out_len) {
  if (check_ecb(cipher, key, encipher) != 0) return 1;
  if ((in == nullptr && len > 0) || out == nullptr) return err::fail(err::bad_parameter);
  // Whole blocks get padding too, so there is always some to remove: 5 bytes get 11 more, and 16
  // bytes get 16 more, 32 in all.
  const std::size_t n = block_size - len % block_size;
  // The first test keeps len + n from wrapping round before it is compared with the capacity.
  if (len > SIZE_MAX - n || len + n > capacity) return err::fail(err::buffer_length);
  // The data has to be in out before the padding follows it and the blocks are enciphered in
  // place; memmove lets the buffers overlap.
  if (len > 0 && out != in) std::memmove(out, in, len);
  std::memset(out + len, static_cast<int>(n), n);
  const std::size_t total = len + n;
  for (std::size_t i = 0; i < total; i += block_size) encrypt_block(key->schedule, key->rounds, out + i, out + i);
  if (out_len != nullptr) *out_len = total;
  return 0;
}

int pad_decrypt(const AesCipher* cipher, const AesKey* key, const std::uint8_t* in, std::size_t len,
                std::uint8_t* out, std::size_t capacity, std::size_t* out_len) {
  if (check_ecb(cipher, key, decipher) != 0) return 1;
  if ((in == nullptr && len > 0) || out == nullptr) return err::fail(err::bad_parameter);
  if (len == 0 || len % block_size != 0) return err::fail(err::bad_data);
  if (len > capacity) return err::fail(err::buffer_length);
  // The padding shows only after deciphering, so out needs room for all len bytes and has already
  // been overwritten when a padding check fails.
  for (std::size_t i = 0; i < len; i += block_size) decrypt_block(key->schedule, key->rounds, in + i, out + i);
  // A value of 0 is never written, so it marks a wrong key or damaged data.
  const std::uint8_t n = out[len - 1];
  if (n == 0 || n > block_size) return err::fail(err::bad_data);
  for (std::size_t i = len - n; i < len; ++i) {
    if (out[i] != n) return err::fail(err::bad_data);
  }
  // A single block that is all padding gives a length of 0, which is a success.
  if (out_len != nullptr) *out_len = len - n;
  return 0;
}

}  // namespace aes
