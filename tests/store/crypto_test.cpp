#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/base64.h"
#include "store/crypto.h"
#include "store/last_error.h"

namespace {

TEST(CryptoString, RoundTripsIncludingNonAscii) {
  const std::string texts[] = {
      "1",
      "fifteen chars!!",
      "exactly 16 bytes",
      "K\xC3\xA1r\xC3\xA1sz \xC3\x96""d\xC3\xB6n \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "<Settings><lang/>hu</>",
      std::string(1000, 'x'),
  };
  for (const auto& t : texts) {
    std::string enc, dec;
    ASSERT_EQ(crypto::encrypt_string(t, enc), 0) << t;
    // Text + terminator, padded to whole blocks, then Base64.
    EXPECT_EQ(enc.size(), base64::encoded_length((t.size() + 1) / 16 * 16 + 16)) << t;
    ASSERT_EQ(crypto::decrypt_string(enc, dec), 0) << t;
    EXPECT_EQ(dec, t);
  }
}

TEST(CryptoString, SizesAndEmptyText) {
  std::string enc = "stale";
  ASSERT_EQ(crypto::encrypt_string("123456789012345", enc), 0);
  EXPECT_EQ(enc.size(), 44u);  // 16 bytes + padding = 32 bytes

  ASSERT_EQ(crypto::encrypt_string("", enc), 0);
  EXPECT_TRUE(enc.empty()) << "no result";
  std::string dec = "stale";
  ASSERT_EQ(crypto::decrypt_string("", dec), 0);
  EXPECT_TRUE(dec.empty());
}

TEST(CryptoString, BuiltInKeyIsStable) {
  // Stored settings depend on this value: the key must never change.
  std::string enc;
  ASSERT_EQ(crypto::encrypt_string("Quorvane", enc), 0);
  EXPECT_EQ(enc, "j+t/bKG64dgSCNeaIfeFrw==");
}

// Base64 of a buffer enciphered with the built-in key and PKCS #7 padding.
std::string encipher_raw(const std::string& plain) {
  CryptContext ctx;
  EXPECT_EQ(crypto::init_cipher(ctx, aes::encipher), 0);
  std::vector<std::uint8_t> buf(plain.begin(), plain.end());
  buf.resize(plain.size() + 16);
  std::size_t n = 0;
  EXPECT_EQ(aes::pad_encrypt(&ctx.cipher, &ctx.key, buf.data(), plain.size(), buf.data(), buf.size(), &n), 0);
  std::string text(base64::encoded_length(n), '\0');
  EXPECT_EQ(base64::encode(buf.data(), n, text.data(), text.size()), 0);
  return text;
}

TEST(CryptoString, DamagedOrForeignValuesAreRefused) {
  std::string good;
  ASSERT_EQ(crypto::encrypt_string("1038 Quorvane-hu.lng", good), 0);
  ASSERT_EQ(good.size(), 44u);  // two blocks
  std::string flipped = good;
  flipped[30] = flipped[30] == 'A' ? 'B' : 'A';
  // The first block alone: its plaintext holds no padding.
  std::uint8_t raw[33];
  ASSERT_EQ(base64::decode(good.data(), good.size(), raw, sizeof raw), 0);
  std::string first_block(24, '\0');
  ASSERT_EQ(base64::encode(raw, 16, first_block.data(), first_block.size()), 0);

  const std::string cases[] = {
      "abc",                          // length not a multiple of 4
      "QUJD!EFG",                     // outside the alphabet
      "QUJD",                         // 3 bytes: not whole blocks
      first_block,                    // a block short
      flipped,                        // last block garbled: bad padding
      encipher_raw("no terminator"),  // deciphers, but does not end with 0
      encipher_raw(""),               // only padding: no terminator at all
  };
  for (const auto& c : cases) {
    // Held in an exact-size heap buffer so that a read past it is caught.
    std::vector<char> text(c.begin(), c.end());
    std::string out = "stale";
    g_last_error = 0;
    EXPECT_EQ(crypto::decrypt_string(std::string_view(text.data(), text.size()), out), 1) << c;
    EXPECT_EQ(g_last_error, err::bad_data) << c;
    EXPECT_TRUE(out.empty()) << c;
  }
  // A terminator that is there is enough.
  std::string out;
  ASSERT_EQ(crypto::decrypt_string(encipher_raw(std::string("ok\0", 3)), out), 0);
  EXPECT_EQ(out, "ok");
}

TEST(CryptoBlocks, WholeBufferInPlace) {
  CryptContext enc, dec;
  ASSERT_EQ(crypto::init_cipher(enc, aes::encipher), 0);
  ASSERT_EQ(crypto::init_cipher(dec, aes::decipher), 0);
  EXPECT_EQ(std::strlen(enc.material), 64u);
  EXPECT_EQ(enc.key.rounds, 14);

  std::vector<std::uint8_t> data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const auto plain = data;
  ASSERT_EQ(crypto::encrypt_blocks(enc, data.data(), data.size()), 0);
  EXPECT_NE(data, plain);
  // ECB: each block alone, so the second 16 bytes decipher on their own.
  std::vector<std::uint8_t> block(data.begin() + 16, data.begin() + 32);
  ASSERT_EQ(crypto::decrypt_blocks(dec, block.data(), block.size()), 0);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), plain.begin() + 16));
  ASSERT_EQ(crypto::decrypt_blocks(dec, data.data(), data.size()), 0);
  EXPECT_EQ(data, plain);

  struct Case {
    CryptContext* ctx;
    std::size_t len;
    bool encipher;
  } bad[] = {{&enc, 15, true}, {&enc, 17, true}, {&enc, 32, false}, {&dec, 32, true}};
  for (const auto& c : bad) {
    g_last_error = 0;
    const int rc = c.encipher ? crypto::encrypt_blocks(*c.ctx, data.data(), c.len)
                              : crypto::decrypt_blocks(*c.ctx, data.data(), c.len);
    EXPECT_EQ(rc, 1) << c.len;
    EXPECT_EQ(g_last_error, err::bad_parameter) << c.len;
  }
  EXPECT_EQ(data, plain) << "refused calls change nothing";
}

}  // namespace
