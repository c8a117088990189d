/*
 * Checks SHA-1 against known digests, a hand-padded block and the system's sha1sum, and the text
 * form of a digest against a known string. A context is initialized once, fed by any number of
 * updates and closed by final, after which the tests feed it the next message without a new init.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/last_error.h"
#include "store/sha1.h"

namespace {

// Lowercase, high half of each byte first, to match both the listed digests and sha1sum's output.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

// Digests data fed in pieces of the given size (0: all at once).
std::string digest_hex(Sha1Context& ctx, const std::string& data, std::size_t piece = 0) {
  // The extra 1 keeps the step above zero for empty data, where the loop makes no update and final
  // digests an empty message.
  if (piece == 0) piece = data.size() + 1;
  for (std::size_t i = 0; i < data.size(); i += piece) {
    // The last piece may be short: a million bytes in pieces of 7 leave one byte over.
    sha1::update(ctx, data.data() + i, std::min(piece, data.size() - i));
  }
  std::uint8_t d[sha1::digest_size];
  sha1::final(ctx, d);
  return hex(d, sizeof d);
}

TEST(Sha1, FipsVectorsWholeAndInPiecesWithOneReusedContext) {
  struct Case {
    std::string data;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // One context throughout: final must leave it ready for the next message.
  Sha1Context ctx;
  sha1::init(ctx);
  for (const auto& c : cases) {
    // 64 is exactly one block and 65 spills into the next, while 1 and 7 fill a block gradually.
    for (std::size_t piece : {0u, 1u, 7u, 64u, 65u}) {
      EXPECT_EQ(digest_hex(ctx, c.data, piece), c.digest) << c.data.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Sha1, ByteCountCrossesFourGiB) {
  // A count of 2^32 bytes must reach the padding as the 64-bit bit length 2^35,
  // not as 0 as a 32-bit count would give.
  Sha1Context ctx;
  sha1::init(ctx);
  // Setting the count avoids hashing 4 GiB. As a multiple of 64 it means no bytes are pending, so
  // the padding fills one block of its own.
  ctx.count = std::uint64_t{1} << 32;
  sha1::pad(ctx);

  Sha1Context expect;
  sha1::init(expect);
  expect.block[0] = 0x80;
  // The length occupies bytes 56 to 63; bit 35 is bit 3 of the fifth byte from the end, which is
  // byte 59.
  expect.block[59] = 0x08;  // 2^35 big-endian
  sha1::transform(expect);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ctx.state[i], expect.state[i]) << i;
}

TEST(Sha1Checksum, AbcIn28CharactersTerminatedOnlyWithRoom) {
  Sha1Context ctx;
  sha1::init(ctx);
  sha1::update(ctx, "abc", 3);
  std::uint8_t d[sha1::digest_size];
  sha1::final(ctx, d);

  char out[30];
  // The filler shows which characters checksum really wrote.
  std::memset(out, '#', sizeof out);
  ASSERT_EQ(sha1::checksum(d, out, 28), 0);
  EXPECT_EQ(std::string(out, 28), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(out[28], '#');  // no room for the terminator: none written

  ASSERT_EQ(sha1::checksum(d, out, 29), 0);
  EXPECT_STREQ(out, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");

  std::memset(out, '#', sizeof out);
  g_last_error = 0;
  // One character too few is refused before anything is written.
  EXPECT_EQ(sha1::checksum(d, out, 27), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(out[0], '#');
}

TEST(Sha1, MatchesSha1sumAroundBlockBoundaries) {
  if (access("/usr/bin/sha1sum", X_OK) != 0) GTEST_SKIP() << "sha1sum not installed";
  const auto path = std::filesystem::temp_directory_path() / ("qv_sha1_" + std::to_string(getpid()));
  std::mt19937 rng(12345);
  Sha1Context ctx;
  sha1::init(ctx);
  // 55 bytes plus the 0x80 mark and the 8-byte length just fill a block; 56 need a second one. 119
  // and 120 repeat this one block later.
  for (std::size_t len : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 100003u}) {
    std::string data(len, '\0');
    for (auto& ch : data) ch = static_cast<char>(rng());
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
      // Closing flushes the data, so it must come before sha1sum reads the file.
      std::fclose(f);
    }
    const std::string cmd = "/usr/bin/sha1sum '" + path.string() + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // The 41st byte stays zero and terminates the 40 digits; the file name printed after them is
    // not read.
    char line[41] = {};
    ASSERT_EQ(std::fread(line, 1, 40, p), 40u);
    pclose(p);
    EXPECT_EQ(digest_hex(ctx, data, 13), std::string(line)) << len;
  }
  std::filesystem::remove(path);
}

}  // namespace
