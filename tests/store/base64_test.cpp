/*
 * Checks the Base64 encoder and decoder against known texts, random data and malformed input.
 * Decoding goes through one helper, which fills the output with 0xEE first, so a test can tell a
 * written byte from an untouched one. Refusals are read from two places, the return value 1 and
 * the global g_last_error, which is why tests set that global to 0 before a call expected to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/base64.h"
#include "store/last_error.h"

namespace {

// Decodes a text held without terminator in a buffer of its exact size, so
// the sanitizer build sees any read past it.
int decode_exact(const std::string& text, std::vector<std::uint8_t>& out, std::size_t capacity,
                 std::size_t* out_len) {
  std::vector<char> in(text.begin(), text.end());
  // The four extra bytes also make out[capacity] a valid read, which the callers use to look for a
  // terminator.
  out.assign(capacity + 4, 0xEE);  // the bytes past capacity stay as a guard
  return base64::decode(in.data(), in.size(), out.data(), capacity, out_len);
}

TEST(Base64, RfcVectorsBothWays) {
  struct Case {
    const char* plain;
    const char* text;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"A", "QQ=="},
  };
  for (const auto& c : cases) {
    const std::size_t n = std::strlen(c.plain);
    char out[16];
    std::size_t len = 99;
    ASSERT_EQ(base64::encode(c.plain, n, out, sizeof out, &len), 0) << c.plain;
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(len, std::strlen(c.text));
    EXPECT_EQ(base64::encoded_length(n), len);
    if (n == 0) continue;  // an empty text does not decode
    std::vector<std::uint8_t> dec;
    // Capacity 8 leaves room after the longest plain text, "foobar" with 6 bytes, so dec[n] must
    // turn from 0xEE to 0.
    ASSERT_EQ(decode_exact(c.text, dec, 8, &len), 0) << c.text;
    EXPECT_EQ(len, n);
    EXPECT_EQ(std::string(dec.begin(), dec.begin() + static_cast<long>(n)), c.plain);
    EXPECT_EQ(dec[n], 0) << "terminated when there is room";
  }
}

TEST(Base64, RandomRoundTripsOfEveryTailLength) {
  std::mt19937 rng(7);
  for (std::size_t n = 1; n <= 70; ++n) {
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    // The buffer has exactly the encoded length, so the encoder must succeed without room for a
    // terminator.
    std::string text(base64::encoded_length(n), '\0');
    ASSERT_EQ(base64::encode(data.data(), n, text.data(), text.size()), 0);
    std::vector<std::uint8_t> dec;
    std::size_t len = 0;
    ASSERT_EQ(decode_exact(text, dec, n, &len), 0) << n;
    ASSERT_EQ(len, n);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dec.begin())) << n;
    EXPECT_EQ(dec[n], 0xEE) << "no terminator without room";
  }
}

TEST(Base64, EncodeRefusesTooSmallBuffer) {
  const std::uint8_t data[20] = {1, 2, 3};
  char out[32];
  std::memset(out, '#', sizeof out);
  g_last_error = 0;
  // 20 bytes make 7 groups of 4 characters, 28 in all: 27 is refused, 28 fits without a terminator
  // and 29 with one.
  EXPECT_EQ(base64::encode(data, sizeof data, out, 27), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(out[0], '#');

  ASSERT_EQ(base64::encode(data, sizeof data, out, 28), 0);
  EXPECT_EQ(out[28], '#');
  ASSERT_EQ(base64::encode(data, sizeof data, out, 29), 0);
  EXPECT_EQ(out[28], '\0');

  // Empty input: an empty text, terminated when possible.
  std::size_t len = 9;
  EXPECT_EQ(base64::encode(data, 0, nullptr, 0, &len), 0);
  EXPECT_EQ(len, 0u);
}

TEST(Base64, DecodeRefusesWhatIsNotBase64) {
  // Some entries break the multiple of four, others have a good length but a wrong character. The
  // explicit length 4 on the last keeps its inner NUL, which would otherwise end the string after
  // "QQ".
  const std::string bad[] = {"",     "QQ=",  "QQ==Q", "Q",    "Q!==", "QQ =",
                             "QQ\n=", "QQ==\n", "\xC3\xA1QQ", "QQ-_", std::string("QQ\0=", 4)};
  for (const auto& text : bad) {
    std::vector<std::uint8_t> out;
    g_last_error = 0;
    EXPECT_EQ(decode_exact(text, out, 8, nullptr), 1) << text;
    EXPECT_EQ(g_last_error, err::bad_data) << text;
  }
}

TEST(Base64, DecodeIsLenientAboutInnerPadding) {
  // In "QR==" the 12 bits are 010000 010001: the first eight give 'A' and the last four are
  // dropped. In "Zm8=Zm8=" only the final "=" shortens the output, so the first group still yields
  // three bytes.
  struct Case {
    const char* text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"A=AA", {0, 0, 0}},        // an inner "=" counts as zero bits
      {"QQ=A", {'A'}},            // third character "=": one byte
      {"QUE=", {'A', 'A'}},       // only the fourth: two bytes
      {"QR==", {'A'}},            // stray low bits are dropped
      {"Zm8=Zm8=", {'f', 'o', 0, 'f', 'o'}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    std::size_t len = 0;
    ASSERT_EQ(decode_exact(c.text, out, 8, &len), 0) << c.text;
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<long>(len)), c.bytes) << c.text;
  }
}

TEST(Base64, DecodeNeverWritesPastCapacity) {
  // Six bytes: a capacity of 5 must be refused, although three quarters of
  // the length (6) is less than the capacity + 2.
  struct Case {
    const char* text;
    std::size_t capacity;
    bool ok;
  } cases[] = {
      {"Zm9vYmFy", 5, false}, {"Zm9vYmFy", 6, true}, {"Zm9vYg==", 3, false},
      {"Zm9vYg==", 4, true},  {"QQ==", 0, false},    {"QQ==", 1, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    g_last_error = 0;
    EXPECT_EQ(decode_exact(c.text, out, c.capacity, nullptr), c.ok ? 0 : 1) << c.text << " " << c.capacity;
    // With capacity 0, out[0] is already the first guard byte, so the check holds for that row
    // too.
    if (!c.ok) {
      EXPECT_EQ(g_last_error, err::bad_data);
      EXPECT_EQ(out[0], 0xEE) << "nothing written on failure";
    }
    // The accepted rows have a capacity equal to the decoded length, so here even a terminator
    // would count as an overrun.
    for (std::size_t i = c.capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.text << " byte " << i;
  }
}

}  // namespace
