/*
 * Checks the AES functions against known answers, against the openssl program and by round trips,
 * and checks that bad arguments are refused. A test makes a key from hex text for one direction,
 * then passes it with a cipher object to the block or padding functions. The block functions take
 * lengths in bits, the padding functions in bytes. Success is 0; a refusal is 1 with the reason in
 * the global g_last_error, which the tests clear first so that an older error cannot pass for a
 * new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/aes.h"
#include "store/last_error.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits at a time; a single digit left at the end is dropped.
Bytes from_hex(const std::string& h) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

const char* const kPlain = "00112233445566778899aabbccddeeff";
const char* const kKey256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

struct Keys {
  AesKey enc, dec;
  AesCipher cipher;
  // Both keys come from the same digits, so dec can read what enc wrote. EXPECT is used because
  // the fatal ASSERT forms do not work in a constructor.
  explicit Keys(const char* material, int bits = 256) {
    EXPECT_EQ(aes::make_key(enc, aes::encipher, bits, material), 0);
    EXPECT_EQ(aes::make_key(dec, aes::decipher, bits, material), 0);
  }
};

TEST(Aes, Fips197AppendixCKnownAnswers) {
  struct Case {
    int bits;
    const char* cipher;
    int rounds;
  } cases[] = {
      {128, "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {192, "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {256, "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  for (const auto& c : cases) {
    Keys k(kKey256, c.bits);  // the key is the first bits / 4 digits
    // The rounds are bits / 32 + 6: 128 gives 10, 256 gives 14.
    EXPECT_EQ(k.enc.rounds, c.rounds);
    // The key stores just the digits it used, ended by a zero: 32 of the 64 passed in for 128
    // bits.
    EXPECT_EQ(std::strlen(k.enc.material), static_cast<std::size_t>(c.bits / 4));
    const Bytes plain = from_hex(kPlain);
    Bytes out(16);
    ASSERT_EQ(aes::block_encrypt(&k.cipher, &k.enc, plain.data(), 128, out.data()), 0);
    EXPECT_EQ(out, from_hex(c.cipher)) << c.bits;
    // Deciphering in place gives the plaintext back.
    ASSERT_EQ(aes::block_decrypt(&k.cipher, &k.dec, out.data(), 128, out.data()), 0);
    EXPECT_EQ(out, plain) << c.bits;
  }
}

TEST(Aes, MakeKeyRefusesBadArguments) {
  // Each row breaks one thing: the direction, the size, a character or the length. The texts with
  // the g and the blank are full 32 characters long, so it is the character that gets them
  // refused.
  struct Case {
    int direction, bits;
    std::string material;
  } cases[] = {
      {2, 256, kKey256},
      {-1, 256, kKey256},
      {0, 100, kKey256},
      {0, 512, kKey256},
      {0, 128, "000102030405060708090a0b0c0d0e0g"},
      {1, 128, "00010203 405060708090a0b0c0d0e0f"},
      {0, 256, "000102030405060708090a0b0c0d0e0f"},  // ends early: only 32 digits
      {0, 128, "0"},
  };
  for (const auto& c : cases) {
    AesKey key;
    // Exact-size copy without terminator slack beyond the string's own.
    std::vector<char> text(c.material.begin(), c.material.end());
    text.push_back('\0');
    g_last_error = 0;
    EXPECT_EQ(aes::make_key(key, c.direction, c.bits, text.data()), 1) << c.material;
    EXPECT_EQ(g_last_error, err::bad_parameter);
    EXPECT_EQ(key.rounds, 0) << "the key is left untouched";
  }
}

TEST(Aes, MakeKeyAcceptsUpperCaseAndReusesStoredMaterial) {
  AesKey lower, upper, again;
  ASSERT_EQ(aes::make_key(lower, aes::encipher, 256, kKey256), 0);
  std::string up = kKey256;
  for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_EQ(aes::make_key(upper, aes::encipher, 256, up.c_str()), 0);
  EXPECT_EQ(std::memcmp(lower.schedule, upper.schedule, sizeof lower.schedule), 0);

  // No material: the key's own is used, here for the other direction.
  again = lower;
  // The copy carries the 64 digits along with the enciphering schedule; with null, the deciphering
  // key is made from those digits.
  ASSERT_EQ(aes::make_key(again, aes::decipher, 256, nullptr), 0);
  AesCipher cipher;
  Bytes block = from_hex("8ea2b7ca516745bfeafc49904b496089");
  ASSERT_EQ(aes::block_decrypt(&cipher, &again, block.data(), 128, block.data()), 0);
  EXPECT_EQ(block, from_hex(kPlain));
}

TEST(Aes, BlockFunctionsRefuseMissingOrMismatchedParts) {
  Keys k(kKey256);
  AesCipher cbc;
  cbc.mode = 2;
  Bytes in(32, 7), out(32, 0);
  struct Case {
    const char* what;
    const AesCipher* cipher;
    const AesKey* key;
    bool encipher;
  } cases[] = {
      {"no cipher", nullptr, &k.enc, true},
      {"no key", &k.cipher, nullptr, false},
      {"deciphering key", &k.cipher, &k.dec, true},
      {"enciphering key", &k.cipher, &k.enc, false},
      {"not ECB", &cbc, &k.enc, true},
  };
  for (const auto& c : cases) {
    g_last_error = 0;
    const int rc = c.encipher ? aes::block_encrypt(c.cipher, c.key, in.data(), 256, out.data())
                              : aes::block_decrypt(c.cipher, c.key, in.data(), 256, out.data());
    EXPECT_EQ(rc, 1) << c.what;
    EXPECT_EQ(g_last_error, err::bad_parameter) << c.what;
  }
  // An empty input does nothing; a partial block is not touched.
  EXPECT_EQ(aes::block_encrypt(&k.cipher, &k.enc, nullptr, 0, nullptr), 0);
  // 127 bits is one short of a block: the call succeeds yet writes nothing, so out keeps its
  // zeros.
  EXPECT_EQ(aes::block_encrypt(&k.cipher, &k.enc, in.data(), 127, out.data()), 0);
  EXPECT_EQ(out, Bytes(32, 0));
}

TEST(Aes, PaddingAddsOneToSixteenBytesAndRoundTrips) {
  Keys k(kKey256);
  std::mt19937 rng(3);
  for (std::size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
    Bytes plain(len);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    Bytes buf(len + 16);
    std::size_t n = 0;
    ASSERT_EQ(aes::pad_encrypt(&k.cipher, &k.enc, plain.data(), len, buf.data(), buf.size(), &n), 0) << len;
    // Length 15 gives 16 bytes, 16 gives 32 and even 0 gives 16, so there is always a padding byte
    // to read back.
    EXPECT_EQ(n, (len / 16 + 1) * 16) << len;

    // The padding is visible when deciphering without removing it.
    Bytes raw(buf.begin(), buf.begin() + static_cast<long>(n));
    ASSERT_EQ(aes::block_decrypt(&k.cipher, &k.dec, raw.data(), n * 8, raw.data()), 0);
    // The last byte holds the padding length: 100 bytes become 112, so it is 12.
    EXPECT_EQ(raw.back(), n - len);

    std::size_t back = 0;
    ASSERT_EQ(aes::pad_decrypt(&k.cipher, &k.dec, buf.data(), n, buf.data(), n, &back), 0) << len;
    EXPECT_EQ(back, len);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buf.begin())) << len;
  }
}

TEST(Aes, PaddingCapacityIsChecked) {
  Keys k(kKey256);
  Bytes in(16, 1), out(48, 0);
  g_last_error = 0;
  // 16 bytes of input need a second block for the padding, so 31 bytes of room are one too few.
  EXPECT_EQ(aes::pad_encrypt(&k.cipher, &k.enc, in.data(), 16, out.data(), 31, nullptr), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  g_last_error = 0;
  // The room must hold the whole ciphertext, although valid padding would leave at most 31 bytes
  // of text.
  EXPECT_EQ(aes::pad_decrypt(&k.cipher, &k.dec, out.data(), 32, out.data(), 31, nullptr), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
}

TEST(Aes, PadDecryptRefusesBadPadding) {
  Keys k(kKey256);
  struct Case {
    std::vector<std::uint8_t> tail;  // the last bytes of a 32-byte plaintext
    bool ok;
    std::size_t len;
  } cases[] = {
      {{0}, false, 0},                 // 0 is never written
      {{17}, false, 0},
      {{0xFF}, false, 0},
      {{1}, true, 31},
      {{3, 3, 3}, true, 29},
      {{9, 3, 3}, false, 0},           // one byte too few of value 3
      {{2, 3, 3}, false, 0},
      {Bytes(16, 16), true, 16},
      {Bytes(17, 17), false, 0},
  };
  for (const auto& c : cases) {
    Bytes plain(32, 0x41);
    // The tail overwrites the end of the filler: {3, 3, 3} leaves 29 bytes of 0x41 before it,
    // hence the expected length 29.
    std::copy(c.tail.begin(), c.tail.end(), plain.end() - static_cast<long>(c.tail.size()));
    // Block encryption adds no padding of its own, so pad_decrypt meets exactly the tail of the
    // row.
    ASSERT_EQ(aes::block_encrypt(&k.cipher, &k.enc, plain.data(), 256, plain.data()), 0);
    Bytes out(32);
    // 99 is no possible length for 32 bytes, so finding it again shows that nothing was stored.
    std::size_t n = 99;
    g_last_error = 0;
    const int rc = aes::pad_decrypt(&k.cipher, &k.dec, plain.data(), 32, out.data(), out.size(), &n);
    EXPECT_EQ(rc, c.ok ? 0 : 1) << int(c.tail.back()) << " x" << c.tail.size();
    if (c.ok) {
      EXPECT_EQ(n, c.len);
    } else {
      EXPECT_EQ(g_last_error, err::bad_data);
      EXPECT_EQ(n, 99u) << "no length on failure";
    }
  }
  // Lengths that are not whole blocks, or nothing at all.
  Bytes buf(48);
  for (std::size_t len : {0u, 15u, 17u, 33u}) {
    g_last_error = 0;
    EXPECT_EQ(aes::pad_decrypt(&k.cipher, &k.dec, buf.data(), len, buf.data(), buf.size(), nullptr), 1) << len;
    EXPECT_EQ(g_last_error, err::bad_data) << len;
  }
}

TEST(Aes, Ecb256MatchesOpenssl) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl not installed";
  std::mt19937 rng(99);
  Bytes key(32), plain(4096);
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
  std::string key_hex;
  for (auto b : key) {
    char two[3];
    // Two digits per byte keep a leading zero, 5 becoming "05"; otherwise the key text would come
    // out short.
    std::snprintf(two, sizeof two, "%02x", b);
    key_hex += two;
  }

  const auto path = std::filesystem::temp_directory_path() / ("qv_aes_" + std::to_string(getpid()));
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(plain.data(), 1, plain.size(), f), plain.size());
    // Closing writes out buffered data, which must be in the file before openssl reads it.
    std::fclose(f);
  }
  // With -nopad the output is as long as the input, as with block_encrypt; this needs whole
  // blocks, and 4096 bytes are 256 of them.
  const std::string cmd =
      "/usr/bin/openssl enc -aes-256-ecb -nopad -K " + key_hex + " -in '" + path.string() + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // One byte of extra room lets output longer than the input show up as a count of 4097 instead of
  // being cut off unnoticed.
  Bytes expected(plain.size() + 1);
  const std::size_t got = std::fread(expected.data(), 1, expected.size(), p);
  pclose(p);
  std::filesystem::remove(path);
  ASSERT_EQ(got, plain.size());
  expected.resize(got);

  AesKey enc;
  AesCipher cipher;
  ASSERT_EQ(aes::make_key(enc, aes::encipher, 256, key_hex.c_str()), 0);
  Bytes out(plain.size());
  ASSERT_EQ(aes::block_encrypt(&cipher, &enc, plain.data(), plain.size() * 8, out.data()), 0);
  EXPECT_EQ(out, expected);
}

}  // namespace
