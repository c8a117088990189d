/*
 * Checks the lzari coder on round trips, compressed size, early stops, and cut or damaged streams.
 * The two helpers pass the coder to the shared codec_test functions. The decoder is told how many
 * bytes to produce, so the tests vary that length as well as the code itself.
 */
#include <gtest/gtest.h>

#include "store/last_error.h"
#include "store/lzari.h"
#include "tests/store/codec_corpus.h"

namespace {

using codec_test::Bytes;
using codec_test::bytes_of;

Bytes encode(const Bytes& in) { return codec_test::encode_with(lzari::encode, in); }

int decode(const Bytes& code, uint64_t length, Bytes& out) {
  return codec_test::decode_with(lzari::decode, code, length, out);
}

TEST(Lzari, RoundTripsCorpus) { codec_test::expect_round_trips(lzari::encode, lzari::decode); }

TEST(Lzari, CompressesRepeats) {
  // 100 equal bytes: a few symbols; matches of up to 16 bytes, 4 bytes at least.
  EXPECT_LT(encode(Bytes(100, 'A')).size(), 20u);
  const Bytes text = codec_test::text(100000);
  EXPECT_LT(encode(text).size(), text.size() / 2);
}

TEST(Lzari, EmptyInputCodesOnlyTheLookAhead) {
  const Bytes code = encode({});
  EXPECT_FALSE(code.empty());
  EXPECT_LT(code.size(), 8u);
  Bytes out;
  EXPECT_EQ(decode(code, 0, out), 0);
  EXPECT_TRUE(out.empty());
  // Nothing to produce needs no input at all.
  EXPECT_EQ(decode({}, 0, out), 0);
}

TEST(Lzari, StopsAtStoredLength) {
  const Bytes input = bytes_of("abcabcabcabcabcabcabcXYZ");
  const Bytes code = encode(input);
  // Tries each length from 0 to 24. The repeats of abc invite long matches, so a length such as 10
  // can fall inside one, which must then be cut short.
  for (uint64_t len = 0; len <= input.size(); ++len) {
    Bytes out;
    ASSERT_EQ(decode(code, len, out), 0) << len;
    EXPECT_EQ(out, Bytes(input.begin(), input.begin() + static_cast<long>(len))) << len;
  }
}

TEST(Lzari, EndOfInputIsBadData) {
  const Bytes input = codec_test::random_bytes(4000, 5);
  const Bytes code = encode(input);
  // The longest part still lacks four bytes: as missing input is read as zeros for a while, a
  // smaller cut could still decode in full.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, code.size() / 2, code.size() - 4}) {
    const Bytes part(code.begin(), code.begin() + static_cast<long>(cut));
    codec_test::ChunkedSource src(part, 5);
    bytestream::VectorSink sink;
    // Cleared so that the code left by the previous cut cannot satisfy the check.
    g_last_error = 0;
    EXPECT_EQ(lzari::decode(src, sink, input.size()), 1) << cut;
    EXPECT_EQ(g_last_error, err::bad_data) << cut;
    // The coder reads ahead; it gives up after two bytes of zeros.
    EXPECT_LE(src.reads_past_end(), 3) << cut;
  }
  Bytes out;
  // The stream is whole here, but 9000 bytes are asked of one that holds 4000.
  EXPECT_EQ(decode(code, input.size() + 5000, out), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST(Lzari, CorruptStreamsNeverOverrun) {
  codec_test::expect_damage_contained(lzari::encode, lzari::decode, 17);
}

}  // namespace
