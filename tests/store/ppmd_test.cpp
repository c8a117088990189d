/*
 * Exercises the PPMd coder with round trips, refused parameters, and shortened and damaged
 * streams, then compares it with the 7-Zip command-line tool. The stream carries neither its
 * order, its memory size nor its length, so each decode must be given the same values the encode
 * used. Tests on the shared fixture reuse one model whose memory is reserved once; the others
 * reserve their own before coding. For the comparison, small helpers take apart and assemble
 * one-entry ZIP archives, whose two-byte header in front of the stream supplies order and memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "store/last_error.h"
#include "store/ppmd.h"
#include "tests/store/codec_corpus.h"

namespace {

using codec_test::Bytes;
using codec_test::bytes_of;

// Checks with EXPECT because ASSERT needs a void function; after a failure the test goes on with
// whatever bytes reached the sink.
Bytes encode(ppmd::Model& model, int order, const Bytes& in) {
  bytestream::MemorySource src(in.data(), in.size());
  bytestream::VectorSink out;
  EXPECT_EQ(ppmd::encode(model, order, src, out), 0);
  return out.take();
}

// Returns the coder's result unchecked so that tests can expect a refusal. The output is replaced
// even when decoding fails, by what was written up to then.
int decode(ppmd::Model& model, int order, const Bytes& code, uint64_t length, Bytes& out) {
  bytestream::MemorySource src(code.data(), code.size());
  bytestream::VectorSink sink;
  const int rc = ppmd::decode(model, order, src, sink, length);
  out = sink.take();
  return rc;
}

// One model serves the whole suite, so its tests also show that no run depends on what an earlier
// one left behind.
class Ppmd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = new ppmd::Model;
    ASSERT_EQ(model_->reserve(ppmd::kWriteMemoryMib), 0);
  }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  static ppmd::Model* model_;
};
ppmd::Model* Ppmd::model_ = nullptr;

TEST_F(Ppmd, RoundTripsCorpus) {
  for (const auto& sample : codec_test::corpus()) {
    const Bytes code = encode(*model_, ppmd::kWriteOrder, sample.data);
    Bytes back;
    ASSERT_EQ(decode(*model_, ppmd::kWriteOrder, code, sample.data.size(), back), 0)
        << sample.name;
    EXPECT_EQ(back, sample.data) << sample.name;
  }
}

TEST_F(Ppmd, EmptyInputGivesTheFourFlushBytes) {
  // Even no input costs four bytes, all zero here. In the other direction a stored length of 0
  // succeeds without those bytes being present.
  EXPECT_EQ(encode(*model_, ppmd::kWriteOrder, {}), Bytes(4, 0));
  Bytes out;
  EXPECT_EQ(decode(*model_, ppmd::kWriteOrder, {}, 0, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(Ppmd, RunsStartFromAFreshModel) {
  // The memory is kept between runs; the model is not.
  const Bytes a = codec_test::text(30000, 2);
  const Bytes b = codec_test::text(30000, 3);
  const Bytes first = encode(*model_, 16, a);
  // This run differs in both order and text, so anything of it left in the model would change the
  // third encoding.
  encode(*model_, 5, b);
  EXPECT_EQ(encode(*model_, 16, a), first);
  // The bound is 10000 bytes for 30000 of text: a model that learned nothing would still
  // round-trip but fail here.
  EXPECT_LT(first.size(), a.size() / 3);
  // Reserving the size already held must succeed and leave the model able to decode.
  ASSERT_EQ(model_->reserve(ppmd::kWriteMemoryMib), 0);
  EXPECT_EQ(model_->memory_mib(), ppmd::kWriteMemoryMib);
  Bytes back;
  ASSERT_EQ(decode(*model_, 16, first, a.size(), back), 0);
  EXPECT_EQ(back, a);
}

TEST(PpmdRestart, RoundTripsWhenMemoryRunsOut) {
  // 1 MiB of model memory holds 128 KiB of text: this input restarts the
  // model several times, in text and in a binary stretch.
  ppmd::Model model;
  ASSERT_EQ(model.reserve(1), 0);
  Bytes input = codec_test::text(400 * 1024, 5);
  const Bytes noise = codec_test::random_bytes(160 * 1024, 6);
  // The noise occupies offsets 100 to 260 KiB, with text on both sides. The whole input is 560
  // KiB, over four times what the model memory holds.
  input.insert(input.begin() + 100 * 1024, noise.begin(), noise.end());
  const Bytes code = encode(model, 16, input);
  Bytes back;
  ASSERT_EQ(decode(model, 16, code, input.size(), back), 0);
  EXPECT_EQ(back, input);
}

TEST(PpmdParameters, OutOfRangeOrderOrMemoryIsRefused) {
  ppmd::Model model;
  // 257 is one more than the ZIP header can express: its 8-bit field holds the size minus 1, so
  // 256 at most.
  for (unsigned mib : {0u, 257u, 4096u}) {
    g_last_error = 0;
    EXPECT_EQ(model.reserve(mib), 1) << mib;
    EXPECT_EQ(g_last_error, err::bad_data) << mib;
  }
  EXPECT_EQ(model.memory_mib(), 0u);
  Bytes out;
  // Zero bytes are an acceptable start of a stream, as the last loop shows, so the refusals before
  // it come from the parameters and not from the data.
  const Bytes code(8, 0);
  // No memory held yet.
  EXPECT_EQ(decode(model, 16, code, 1, out), 1);
  // The loop above left bad_data behind, so this value can only have been set by the decode call.
  EXPECT_EQ(g_last_error, err::bad_parameter);

  ASSERT_EQ(model.reserve(1), 0);
  // The same bad order is reported in two ways: as bad data when decoding, as a bad parameter when
  // encoding. Since decode has just set bad_data, the second check proves that encode sets its own
  // code.
  for (int order : {-1, 0, 1, 17, 64}) {
    g_last_error = 0;
    EXPECT_EQ(decode(model, order, code, 1, out), 1) << order;
    EXPECT_EQ(g_last_error, err::bad_data) << order;
    bytestream::MemorySource src(nullptr, 0);
    bytestream::VectorSink sink;
    EXPECT_EQ(ppmd::encode(model, order, src, sink), 1) << order;
    EXPECT_EQ(g_last_error, err::bad_parameter) << order;
  }
  // Both ends of the accepted range, 2 and 16, must work.
  for (int order : {2, 16}) EXPECT_EQ(decode(model, order, code, 1, out), 0) << order;
}

TEST_F(Ppmd, StopsAtStoredLength) {
  const Bytes input = codec_test::text(2000, 8);
  const Bytes code = encode(*model_, 16, input);
  // Nothing in the stream marks its end, so the length alone stops the decoder; a shorter one must
  // yield exactly that prefix.
  for (uint64_t len : {uint64_t{0}, uint64_t{1}, uint64_t{999}, uint64_t{2000}}) {
    Bytes out;
    ASSERT_EQ(decode(*model_, 16, code, len, out), 0) << len;
    EXPECT_EQ(out, Bytes(input.begin(), input.begin() + static_cast<long>(len))) << len;
  }
}

TEST_F(Ppmd, EndOfInputIsBadData) {
  const Bytes input = codec_test::text(20000, 9);
  const Bytes code = encode(*model_, 16, input);
  // Cuts of 0 and 3 are shorter than the four bytes even an empty input encodes to, and 4 is just
  // that many. The last cut drops a single final byte, which must be refused as well.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, code.size() / 2, code.size() - 1}) {
    const Bytes part(code.begin(), code.begin() + static_cast<long>(cut));
    codec_test::ChunkedSource src(part, 3);
    bytestream::VectorSink sink;
    g_last_error = 0;
    EXPECT_EQ(ppmd::decode(*model_, 16, src, sink, input.size()), 1) << cut;
    EXPECT_EQ(g_last_error, err::bad_data) << cut;
    // The decoder has to give up at the first end of input rather than ask the source again.
    EXPECT_EQ(src.reads_past_end(), 1) << cut;
  }
  Bytes out;
  // Here the stream is whole but the length is too large, so decoding runs on past the real data
  // until the input ends.
  EXPECT_EQ(decode(*model_, 16, code, input.size() + 100000, out), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(Ppmd, CorruptStreamsNeverOverrun) {
  const Bytes input = codec_test::text(4000, 10);
  const Bytes code = encode(*model_, 16, input);
  // The fixed seed repeats the same damage in every run, so a failing round can be reproduced.
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes bad = code;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    // Odd rounds are also cut, to any length from 0 up to the full size.
    if (round % 2) bad.resize(rng() % (bad.size() + 1));
    Bytes out;
    // Damage past the first bytes may still decode, to other bytes.
    if (decode(*model_, 2 + round % 15, bad, input.size(), out) == 0) {
      // The order cycles through 2 to 16 while the stream was written with 16, so a wrong order is
      // tried too. Success still promises exactly the requested number of bytes.
      EXPECT_EQ(out.size(), input.size());
    } else {
      EXPECT_EQ(g_last_error, err::bad_data);
    }
  }
  // Invalid priming bytes.
  Bytes out;
  EXPECT_EQ(decode(*model_, 16, Bytes(8, 0xFF), 10, out), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

// ---- cross-check with an independent coder: 7-Zip's ZIP method 98 ----

constexpr const char* k7z = "/usr/bin/7zz";

// ZIP's CRC-32, one bit at a time. Subtracting the low bit from 0 gives a mask of all ones or all
// zeros, so the polynomial is applied only when a 1 is shifted out.
uint32_t crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Low byte first, as ZIP stores its numbers; higher bits of the value are dropped. Through put32,
// 0x04034b50 becomes 50 4B 03 04.
void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Access through at() makes an offset outside the archive throw, which fails the test instead of
// reading beyond the buffer.
uint32_t get16(const Bytes& in, size_t at) { return in.at(at) | (in.at(at + 1) << 8); }
uint32_t get32(const Bytes& in, size_t at) { return get16(in, at) | (get16(in, at + 2) << 16); }

// A file that can't be opened gives an empty result, so a failed extraction shows up as a mismatch
// in the comparison.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
void write_file(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The zero defaults are what a caller gets when no directory is found; method 0 then fails the
// check for 98.
struct ZipEntry {
  uint32_t method = 0;
  uint32_t packed_size = 0;
  uint32_t size = 0;
  Bytes data;  // the packed bytes
};

// The first entry of a ZIP archive, sizes taken from its central directory.
ZipEntry first_entry(const Bytes& zip) {
  ZipEntry e;
  size_t cd = std::string::npos;
  for (size_t i = 0; i + 4 <= zip.size(); ++i) {
    if (get32(zip, i) == 0x02014b50) {
      cd = i;
      break;
    }
  }
  if (cd == std::string::npos) return e;
  e.method = get16(zip, cd + 10);
  e.packed_size = get32(zip, cd + 20);
  e.size = get32(zip, cd + 24);
  const size_t local = get32(zip, cd + 42);
  // The data follows 30 fixed bytes, the name and the extra field. Both lengths come from the
  // local header because its extra field may differ from the directory's. With offset 0, the name
  // in.bin and no extra field, the data starts at 36.
  const size_t data = local + 30 + get16(zip, local + 26) + get16(zip, local + 28);
  e.data.assign(zip.begin() + static_cast<long>(data),
                zip.begin() + static_cast<long>(data + e.packed_size));
  return e;
}

// A one-entry archive holding our stream behind the method's two-byte header.
Bytes make_zip(const std::string& name, const Bytes& original, const Bytes& packed) {
  Bytes zip;
  const uint32_t crc = crc32(original);
  // These 26 bytes appear in the same order in the local header and the directory entry; only the
  // fields around them differ.
  auto common = [&](Bytes& out) {
    put16(out, 63);  // version needed for PPMd
    put16(out, 0);   // flags
    put16(out, 98);  // PPMd
    put16(out, 0);   // time
    put16(out, 0x21);  // date 1980-01-01
    put32(out, crc);
    put32(out, static_cast<uint32_t>(packed.size()));
    put32(out, static_cast<uint32_t>(original.size()));
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);  // extra
  };
  put32(zip, 0x04034b50);
  common(zip);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), packed.begin(), packed.end());
  // Taken before the directory entry is appended, just as its size is taken before the end record:
  // for a 9-character name that size is 46 + 9 = 55.
  const auto cd_offset = static_cast<uint32_t>(zip.size());
  put32(zip, 0x02014b50);
  put16(zip, 63);  // version made by
  common(zip);
  put16(zip, 0);  // comment
  put16(zip, 0);  // disk
  put16(zip, 0);  // internal attributes
  put32(zip, 0);  // external attributes
  put32(zip, 0);  // local header offset
  zip.insert(zip.end(), name.begin(), name.end());
  const auto cd_size = static_cast<uint32_t>(zip.size()) - cd_offset;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  // One entry on this disk and one in total.
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, cd_size);
  put32(zip, cd_offset);
  put16(zip, 0);
  return zip;
}

class PpmdOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves dir_ empty, which TearDown checks before it removes anything.
    if (access(k7z, X_OK) != 0) GTEST_SKIP() << k7z << " is not installed";
    // Process id and test name keep parallel runs apart; a leftover directory of the same name is
    // cleared first.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_ppmd_oracle_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Returns 0 only if both the cd and the tool succeed. The directory changes in the shell alone,
  // not in the test process.
  int run(const std::string& args) {
    const std::string cmd =
        "cd '" + dir_.string() + "' && " + k7z + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  static std::vector<codec_test::Sample> inputs() {
    Bytes pattern;
    // The mask clears bits 2 and 3 of the remainder: for i = 16, 256 % 251 is 5, which becomes 1.
    for (int i = 0; i < 6000; ++i) pattern.push_back(static_cast<uint8_t>((i * i) % 251 & 0xF3));
    return {
        {"short text", bytes_of("hello hello hello world, hello PPMd\n")},
        {"text", codec_test::text(40000, 21)},
        {"equal bytes", Bytes(3000, 0x40)},
        {"patterned binary", pattern},
        {"all byte values", [] {
           Bytes b;
           for (int r = 0; r < 20; ++r) {
             // Each round is a different permutation of the 256 values, since i ^ r never repeats
             // within a round.
             for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i ^ r));
           }
           return b;
         }()},
    };
  }

  std::filesystem::path dir_;
};

TEST_F(PpmdOracle, DecodesStreamsItWrites) {
  for (const auto& sample : inputs()) {
    write_file(dir_ / "in.bin", sample.data);
    // The tool's "a" command would add to an existing archive, so the previous sample's has to go.
    std::filesystem::remove(dir_ / "out.zip");
    ASSERT_EQ(run("a -tzip -mm=PPMd -mo=16 -mmem=20m out.zip in.bin"), 0) << sample.name;
    const ZipEntry e = first_entry(read_file(dir_ / "out.zip"));
    ASSERT_EQ(e.method, 98u) << sample.name;
    ASSERT_EQ(e.size, sample.data.size()) << sample.name;
    ASSERT_GE(e.data.size(), 2u) << sample.name;
    // Bits 0-3: order - 1; 4-11: memory in MiB - 1; 12-15: restore method.
    const uint32_t props = get16(e.data, 0);
    // Order 16 with 20 MiB, for example, is stored as 15 + 19 * 16 = 0x13F, and unpacks to 15 + 1
    // and 19 + 1.
    const int order = static_cast<int>(props & 0xF) + 1;
    const unsigned mib = ((props >> 4) & 0xFF) + 1;
    EXPECT_EQ(order, 16) << sample.name;
    ppmd::Model model;
    ASSERT_EQ(model.reserve(mib), 0) << sample.name;
    const Bytes stream(e.data.begin() + 2, e.data.end());
    Bytes out;
    ASSERT_EQ(decode(model, order, stream, e.size, out), 0) << sample.name;
    EXPECT_EQ(out, sample.data) << sample.name;
    // That coder closes with an end mark we do not write; up to it the
    // streams are the same byte for byte.
    const Bytes ours = encode(model, order, sample.data);
    // std::equal is given no end for the second stream, so this check also keeps the comparison
    // inside it. The last four bytes are left out because ours are the flush, where the other
    // coder puts its end mark.
    ASSERT_GE(stream.size(), ours.size()) << sample.name;
    EXPECT_TRUE(std::equal(ours.begin(), ours.end() - 4, stream.begin())) << sample.name;
  }
}

TEST_F(PpmdOracle, ExtractsStreamsWeWrite) {
  // The archive we build is sound: its own stream, rewrapped, extracts cleanly.
  const Bytes text = codec_test::text(5000, 22);
  write_file(dir_ / "in.bin", text);
  ASSERT_EQ(run("a -tzip -mm=PPMd -mo=16 -mmem=20m theirs.zip in.bin"), 0);
  // The borrowed data already includes the two-byte header. Testing make_zip with it first means
  // that a later mismatch points at our stream, not at the container.
  write_file(dir_ / "rewrapped.zip",
             make_zip("again.bin", text, first_entry(read_file(dir_ / "theirs.zip")).data));
  ASSERT_EQ(run("x -y -oextracted rewrapped.zip"), 0);
  EXPECT_EQ(read_file(dir_ / "extracted" / "again.bin"), text);

  ppmd::Model model;
  ASSERT_EQ(model.reserve(ppmd::kWriteMemoryMib), 0);
  const uint32_t props = (ppmd::kWriteOrder - 1) | ((ppmd::kWriteMemoryMib - 1) << 4);
  int n = 0;
  for (const auto& sample : inputs()) {
    // A fresh name per sample keeps a failed extraction from being hidden by the file of the
    // sample before.
    const std::string name = "file" + std::to_string(n++) + ".bin";
    Bytes packed;
    put16(packed, props);
    const Bytes stream = encode(model, ppmd::kWriteOrder, sample.data);
    packed.insert(packed.end(), stream.begin(), stream.end());
    write_file(dir_ / "ours.zip", make_zip(name, sample.data, packed));
    // It extracts every byte, then reports the end mark it expects and we
    // never write as a data error; so only the bytes are compared.
    run("x -y -oextracted ours.zip");
    EXPECT_EQ(read_file(dir_ / "extracted" / name), sample.data) << sample.name;
  }
}

}  // namespace
