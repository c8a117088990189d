#include <gtest/gtest.h>

#include "store/last_error.h"
#include "store/lzss.h"
#include "store/pack_resource.h"
#include "tests/store/codec_corpus.h"

namespace {

using codec_test::Bytes;
using codec_test::bytes_of;

Bytes encode(const Bytes& in) { return codec_test::encode_with(lzss::encode, in); }

int decode(const Bytes& code, uint64_t length, Bytes& out) {
  return codec_test::decode_with(lzss::decode, code, length, out);
}

// Packs 9-bit codes most significant bit first and closes them as the
// encoder does: a zero code, then a partial last byte is dropped.
Bytes pack_codes(std::vector<unsigned> codes) {
  codes.push_back(0);
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  for (unsigned c : codes) {
    acc = (acc << 9) | c;
    n += 9;
    while (n >= 8) {
      n -= 8;
      out.push_back(static_cast<uint8_t>(acc >> n));
    }
    acc &= (1u << n) - 1;
  }
  return out;
}

// The first n codes of a stream.
std::vector<unsigned> unpack_codes(const Bytes& code, size_t n) {
  pack::BitReader reader(code.data(), code.size());
  std::vector<unsigned> codes;
  unsigned c;
  while (codes.size() < n && pack::read_bits(reader, c) == 0) codes.push_back(c);
  return codes;
}

unsigned match_code(unsigned length, unsigned d) { return 256 | ((length - 2) << 3) | (d >> 9); }

TEST(Lzss, RoundTripsCorpus) { codec_test::expect_round_trips(lzss::encode, lzss::decode); }

TEST(Lzss, EncodesHandComputedStreams) {
  struct Case {
    const char* name;
    Bytes input;
    std::vector<unsigned> codes;
  } cases[] = {
      // The look-ahead is 33 zero bytes: one literal, then a distance-1 match
      // of 32.
      {"empty", {}, {0, match_code(32, 0), 0}},
      // Three literals, then the 30 zero bytes of the look-ahead.
      {"ABC", bytes_of("ABC"), {'A', 'B', 'C', 0, match_code(29, 0), 0}},
      // One literal and three distance-1 matches of 33.
      {"100 x A",
       Bytes(100, 'A'),
       {'A', match_code(33, 0), 0, match_code(33, 0), 0, match_code(33, 0), 0}},
      // A repeat 4 bytes back.
      {"abcdabcd",
       bytes_of(std::string("abcdabcd") + std::string(25, 'z')),
       {'a', 'b', 'c', 'd', match_code(4, 3), 3, 'z', match_code(24, 0), 0}},
  };
  for (const auto& c : cases) {
    const Bytes code = encode(c.input);
    EXPECT_EQ(code, pack_codes(c.codes)) << c.name;
    EXPECT_EQ(unpack_codes(code, c.codes.size()), c.codes) << c.name;
  }
}

TEST(Lzss, DecodesHandMadeStreams) {
  struct Case {
    const char* name;
    std::vector<unsigned> codes;
    uint64_t length;
    std::string expected;
  } cases[] = {
      {"literals only", {'Q', 'v', '!'}, 3, "Qv!"},
      // An overlapping copy from one byte back repeats the last byte.
      {"distance-1 run", {'x', match_code(10, 0), 0}, 11, std::string(11, 'x')},
      // Length field 0 (length 2) is accepted though never written.
      {"length 2", {'a', 'b', 256 | 0, 1}, 4, "abab"},
      // A match is cut to the bytes still owed; the codes after it are never read.
      {"cut at the stored length", {'k', match_code(33, 0), 0, 'z', 'z'}, 5, "kkkkk"},
      // The ring starts zeroed: a copy from before the data gives zeros.
      {"zeroed ring", {match_code(3, 100), 100}, 3, std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_EQ(decode(pack_codes(c.codes), c.length, out), 0) << c.name;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
  }
}

TEST(Lzss, StopsAtStoredLength) {
  const Bytes input = bytes_of("ABC");
  const Bytes code = encode(input);
  for (uint64_t len = 0; len <= 3; ++len) {
    Bytes out;
    ASSERT_EQ(decode(code, len, out), 0);
    EXPECT_EQ(out, Bytes(input.begin(), input.begin() + static_cast<long>(len)));
  }
}

TEST(Lzss, EndOfInputIsBadData) {
  const Bytes input = codec_test::text(5000);
  const Bytes code = encode(input);
  // Truncated streams, and a length beyond what the codes hold.
  for (size_t cut : {size_t{0}, size_t{1}, code.size() / 2, code.size() - 2}) {
    const Bytes part(code.begin(), code.begin() + static_cast<long>(cut));
    codec_test::ChunkedSource src(part, 7);
    bytestream::VectorSink sink;
    g_last_error = 0;
    EXPECT_EQ(lzss::decode(src, sink, input.size()), 1) << cut;
    EXPECT_EQ(g_last_error, err::bad_data);
    EXPECT_EQ(src.reads_past_end(), 1) << cut;
  }
  Bytes out;
  g_last_error = 0;
  EXPECT_EQ(decode(code, input.size() + 100, out), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST(Lzss, CorruptStreamsNeverOverrun) {
  codec_test::expect_damage_contained(lzss::encode, lzss::decode, 42);
}

Bytes blob(const std::string& header, const Bytes& text) {
  Bytes b = bytes_of(header);
  const Bytes code = encode(text);
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

TEST(PackResource, DecodesBlob) {
  const Bytes text = codec_test::text(20000, 9);
  const Bytes b = blob("CD Mp A1 L20000\n", text);
  std::string out;
  ASSERT_EQ(pack::decode_resource(b.data(), b.size(), out), 0);
  EXPECT_EQ(out, std::string(text.begin(), text.end()));
  EXPECT_EQ(out.c_str()[out.size()], '\0');

  const Bytes empty = blob("CD Mp A1 L0\n", {});
  ASSERT_EQ(pack::decode_resource(empty.data(), empty.size(), out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(PackResource, RejectsBadHeaders) {
  const Bytes text = bytes_of("some text");
  struct Case {
    const char* header;
    int code;
  } cases[] = {
      {"XD Mp A1 L9\n", err::bad_parameter},  // no "CD"
      {"CD Mp A1 9\n", err::bad_parameter},   // no "L"
      {"CD Mp A1 L99999999999999999999999\n", err::bad_parameter},  // overflow
      {"CD Mp A1 L9999999999\n", err::bad_data},  // more than the codes can yield
      {"CD Mp A1 L90\n", err::bad_data},          // the codes end first
  };
  for (const auto& c : cases) {
    const Bytes b = blob(c.header, text);
    std::string out = "old";
    g_last_error = 0;
    EXPECT_EQ(pack::decode_resource(b.data(), b.size(), out), 1) << c.header;
    EXPECT_EQ(g_last_error, c.code) << c.header;
    EXPECT_TRUE(out.empty()) << c.header;
  }
  // No line feed at all.
  const Bytes no_lf = bytes_of("CD Mp A1 L9");
  std::string out;
  EXPECT_EQ(pack::decode_resource(no_lf.data(), no_lf.size(), out), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST(PackResource, MemoryDecoderAndBitReader) {
  const Bytes code = pack_codes({'h', 'i', match_code(4, 1), 1, 0x1FF, 0x155, 0x0AA});
  char out[6];
  ASSERT_EQ(pack::lzss_decode_memory(code.data(), code.size(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out, sizeof out), "hihihi");

  pack::BitReader reader(code.data(), code.size());
  unsigned c = 0;
  for (unsigned expected :
       {unsigned{'h'}, unsigned{'i'}, match_code(4, 1), 1u, 0x1FFu, 0x155u, 0x0AAu, 0u}) {
    ASSERT_EQ(pack::read_bits(reader, c), 0);
    EXPECT_EQ(c, expected);
  }
  g_last_error = 0;
  EXPECT_EQ(pack::read_bits(reader, c), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

}  // namespace
