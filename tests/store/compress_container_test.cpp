/*
 * Tests the container that holds one file behind a text header with method, name, size, time and
 * checksum. Containers come either from pack::compress_file or from hand-made headers sealed with
 * a valid checksum, which lets a test reach the checks behind the checksum. Reading goes through
 * unpack, which runs the file reader and then compares the memory reader with it. Failures must
 * report the expected error and leave existing files as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bytestream.h"
#include "store/compress_container.h"
#include "store/compressed_file.h"
#include "store/datetime.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/lzari.h"
#include "store/lzss.h"
#include "store/ppmd.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/store/codec_corpus.h"
#include "tests/store/container_scratch.h"

namespace {

using codec_test::Bytes;

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Fixture that adds header lookup, unpacking and sealed containers to the shared scratch folder.
class CompressContainer : public ContainerScratch {
 protected:
  // The text of one header field of a container file.
  std::string field(const std::string& rel, const char* name) {
    const std::string h = header_of(rel);
    xml doc(0);
    XmlCursorHandle c;
    // The marker text makes a comparison with an expected field fail readably when the header does
    // not parse.
    if (doc.parse(&c, h.data(), h.size(), nullptr)) return "<no header>";
    const char* text = nullptr;
    EXPECT_EQ(doc.get_text_ptr(0, (std::string("compress/") + name).c_str(), &text), 0);
    return text ? text : "";
  }

  // Reads a container into "out.bin"; its result with the last error.
  std::pair<int, int> unpack(const std::string& rel) {
    g_last_error = 0;
    const int rc = pack::decompress_file(p(rel).c_str(), p("out.bin").c_str());
    // The error is captured before the memory reader runs, since that check resets the global for
    // its own call. It returns at once if the container does not exist, so a missing file
    // exercises the file reader only.
    const std::pair<int, int> result{rc, g_last_error};
    expect_memory_agrees(pack::decompress_bytes, rel, result, "out.bin");
    return result;
  }

  // A hand-made container with a valid checksum.
  void make_sealed(const std::string& rel, const std::string& header, const std::string& body) {
    // The header must already carry 28 placeholder characters after its checksum tag, because
    // sealing overwrites them in place and gives an empty file when there is no room.
    make_file(rel, seal(header + body));
  }
};

TEST_F(CompressContainer, RoundTripsAndChoosesTheMethod) {
  // The stamp has whole seconds, the precision of the header text, so it can come back unchanged
  // on the unpacked file.
  const FileTime stamp = datetime::parse("2019-07-08T09:10:11Z");
  struct Case {
    const char* name;
    std::string data;
    const char* method;
  } cases[] = {
      {"empty", "", "n"},
      {"short", "short text", "n"},
      {"text", str(codec_test::text(200000)), "d o16 m20"},
      // past one 1 MiB buffer on both sides
      {"big text", str(codec_test::text(2500000, 3)), "d o16 m20"},
      {"random", str(codec_test::random_bytes(2300000)), "n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_file("src.txt", c.data);
    ASSERT_EQ(fileutil::set_time(p("src.txt").c_str(), stamp), 0);
    ASSERT_EQ(pack::compress_file(p("src.txt").c_str(), p("box.cmp").c_str()), 0);
    // Short and random data end up stored, as coding them would not make the container smaller.
    EXPECT_EQ(field("box.cmp", "method"), c.method);
    EXPECT_EQ(field("box.cmp", "name"), "src.txt");
    EXPECT_EQ(field("box.cmp", "size"), std::to_string(c.data.size()));
    EXPECT_EQ(field("box.cmp", "datetime"), "2019-07-08T09:10:11Z");
    // A stored body is the source byte for byte; a coded one is only checked for being smaller.
    if (std::string(c.method) == "n") {
      EXPECT_EQ(body_of("box.cmp"), c.data);
    } else if (c.data.size() > 100000) {
      EXPECT_LT(content("box.cmp").size(), c.data.size());
    }
    make_file("out.bin", "old content");  // replaced
    ASSERT_EQ(unpack("box.cmp"), std::make_pair(0, 0));
    EXPECT_TRUE(content("out.bin") == c.data);
    FileTime t = 0;
    EXPECT_EQ(fileutil::get_time(p("out.bin").c_str(), &t), 0);
    EXPECT_EQ(t, stamp);
  }
}

TEST_F(CompressContainer, KeepsPpmdUpToTheSourceLength) {
  // Random bytes, then the shortest run of zeros for which PPMd pays: the
  // stored name's length then tips the balance.
  std::string data;
  // The random part does not shrink, so the growing run of zeros has to earn back the header. The
  // loop stops at the first length where the method is no longer "n"; if none does, the assertion
  // after it fails.
  for (size_t zeros = 0; zeros < 2000; zeros += 10) {
    data = str(codec_test::random_bytes(1000)) + std::string(zeros, '\0');
    make_file("a", data);
    ASSERT_EQ(pack::compress_file(p("a").c_str(), p("probe.cmp").c_str()), 0);
    if (field("probe.cmp", "method") != "n") break;
  }
  ASSERT_EQ(field("probe.cmp", "method"), "d o16 m20");
  const size_t probe = content("probe.cmp").size();
  ASSERT_LT(probe, data.size());
  // Each further byte of the name adds one byte to the container. With a spare of 5, for instance,
  // a name of 6 characters makes both sizes equal, and that tie must still choose PPMd.
  const size_t spare = data.size() - probe;
  // Keeps the generated names short enough for a file name, at most 201 characters.
  ASSERT_LT(spare, 200u);
  // a name making the container exactly as long as the source, then one byte longer
  const std::string exact(1 + spare, 'a');
  make_file(exact, data);
  ASSERT_EQ(pack::compress_file(p(exact).c_str(), p("exact.cmp").c_str()), 0);
  EXPECT_EQ(content("exact.cmp").size(), data.size());
  EXPECT_EQ(field("exact.cmp", "method"), "d o16 m20");
  const std::string longer(2 + spare, 'a');
  make_file(longer, data);
  ASSERT_EQ(pack::compress_file(p(longer).c_str(), p("longer.cmp").c_str()), 0);
  EXPECT_EQ(field("longer.cmp", "method"), "n");
  EXPECT_EQ(unpack("longer.cmp"), std::make_pair(0, 0));
  EXPECT_TRUE(content("out.bin") == data);
}

TEST_F(CompressContainer, MethodTexts) {
  // Order and memory are compared for PPMd rows only, so the numbers in other rows have no effect.
  // Missing parameters take order 12 and 40 MiB. The rows mark the accepted ends: order 2 to 16
  // and at most 256 MiB, with 0 refused. The 20-digit value must be refused as well and not wrap
  // into the range. An unknown word such as "x3" is skipped, and "/m300" after the order is
  // ignored instead of being refused as too large.
  struct Case {
    const char* text;
    int rc;
    pack::Method::Kind kind;
    int order;
    unsigned mib;
  } cases[] = {
      {"n", 0, pack::Method::stored, 12, 40},
      {"N", 0, pack::Method::stored, 12, 40},
      {"n ", 1, pack::Method::stored, 0, 0},
      {"", 1, pack::Method::stored, 0, 0},
      {"lt ", 0, pack::Method::lzss, 12, 40},
      {"LT ", 0, pack::Method::lzss, 12, 40},
      {"lt x", 0, pack::Method::lzss, 12, 40},
      {"lt", 1, pack::Method::stored, 0, 0},
      {"Lz ", 0, pack::Method::lzari, 12, 40},
      {"lz", 1, pack::Method::stored, 0, 0},
      {"d", 1, pack::Method::stored, 0, 0},
      {"d ", 0, pack::Method::ppmd, 12, 40},
      {"d m8", 0, pack::Method::ppmd, 12, 8},
      {"d o16 m20", 0, pack::Method::ppmd, 16, 20},
      {"D O2  M256", 0, pack::Method::ppmd, 2, 256},
      {"d x3 o4", 0, pack::Method::ppmd, 4, 40},
      {"d o8/m300", 0, pack::Method::ppmd, 8, 40},
      {"d o1", 1, pack::Method::stored, 0, 0},
      {"d o17", 1, pack::Method::stored, 0, 0},
      {"d o", 1, pack::Method::stored, 0, 0},
      {"d m0", 1, pack::Method::stored, 0, 0},
      {"d m257", 1, pack::Method::stored, 0, 0},
      {"d m99999999999999999999", 1, pack::Method::stored, 0, 0},
      {"do16", 1, pack::Method::stored, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pack::Method m;
    g_last_error = 0;
    ASSERT_EQ(pack::read_method(c.text, m), c.rc);
    if (c.rc) {
      EXPECT_EQ(g_last_error, err::bad_data);
      continue;
    }
    EXPECT_EQ(m.kind, c.kind);
    if (m.kind == pack::Method::ppmd) {
      EXPECT_EQ(m.order, c.order);
      EXPECT_EQ(m.memory_mib, c.mib);
    }
  }
}

TEST_F(CompressContainer, ReadsEveryMethod) {
  const Bytes data = codec_test::text(70000, 5);
  const std::string size = std::to_string(data.size());
  // Takes any callable with a source and a sink, so codecs with different signatures can share it.
  auto coded = [&](auto encode) {
    bytestream::MemorySource in(data.data(), data.size());
    bytestream::VectorSink out;
    encode(in, out);
    return str(out.take());
  };
  ppmd::Model model;
  ASSERT_EQ(model.reserve(8), 0);
  // The stream is made with order 12 and 8 MiB, which is what "d m8" means, since the order is
  // left at its default. The decoder needs the same settings as the encoder.
  const std::string ppmd_m8 = coded([&](auto& in, auto& out) { EXPECT_EQ(ppmd::encode(model, 12, in, out), 0); });
  // The rows with a refused method text carry an intact body, so only the method can cause their
  // error. The shortened bodies have a good method, so only the missing data can.
  struct Case {
    const char* method;
    std::string body;
    int error;
  } cases[] = {
      {"LT ", coded([](auto& in, auto& out) { lzss::encode(in, out); }), 0},
      {"lz ", coded([](auto& in, auto& out) { lzari::encode(in, out); }), 0},
      {"d m8", ppmd_m8, 0},
      {"N", str(data), 0},
      {"d", ppmd_m8, err::bad_data},
      {"d o1 m8", ppmd_m8, err::bad_data},
      {"d o12 m300", ppmd_m8, err::bad_data},
      {"zip", str(data), err::bad_data},
      // bodies that end before the stored size
      {"n", str(data).substr(0, 1000), err::bad_data},
      {"lt ", coded([](auto& in, auto& out) { lzss::encode(in, out); }).substr(0, 500), err::bad_data},
      {"lz ", coded([](auto& in, auto& out) { lzari::encode(in, out); }).substr(0, 500), err::bad_data},
      {"d m8", ppmd_m8.substr(0, 500), err::bad_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    make_sealed("box.cmp", compress_header(c.method, size), c.body);
    // Removes the output of the row before, which would otherwise make a failed read look as if it
    // had left a target.
    fs::remove(n("out.bin"));
    const auto [rc, error] = unpack("box.cmp");
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      ASSERT_EQ(rc, 0);
      EXPECT_TRUE(content("out.bin") == str(data));
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_FALSE(present("out.bin"));  // a failed read leaves no target
    }
  }
}

TEST_F(CompressContainer, DamageIsFoundBeforeDecoding) {
  make_file("src.txt", str(codec_test::text(30000)));
  ASSERT_EQ(pack::compress_file(p("src.txt").c_str(), p("good.cmp").c_str()), 0);
  const std::string good = content("good.cmp");
  const size_t header = header_of("good.cmp").size();
  // 11 is the length of the checksum tag, so this is the position of the first checksum character.
  const size_t sum = good.find("<checksum/>") + 11;
  auto with = [&](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  make_file("out.bin", "kept");
  // Changing o16 to o26 gives an order that is out of range, yet the expected error is the
  // checksum: the sum is verified before the method is judged. Errors in the form of the checksum
  // or header give bad_data instead. The 20-byte digest is written as 27 characters and one "=";
  // an "A" in that last place would make it 21 bytes.
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"name", with(good.find("src.txt"), 'S'), err::checksum},
      {"size digit", with(good.find("<size/>") + 7, '9'), err::checksum},
      {"method", with(good.find("o16") + 1, '2'), err::checksum},
      {"first body byte", with(header, static_cast<char>(good[header] ^ 1)), err::checksum},
      {"last body byte", with(good.size() - 1, static_cast<char>(good.back() ^ 1)), err::checksum},
      {"checksum character", with(sum, good[sum] == 'A' ? 'B' : 'A'), err::checksum},
      {"checksum not Base64", with(sum + 3, '*'), err::bad_data},
      {"checksum padding", with(sum + 27, 'A'), err::bad_data},
      {"checksum short", good.substr(0, sum + 5) + good.substr(sum + 6), err::bad_data},
      {"no checksum", good.substr(0, good.find("<checksum/>")) + "</>" + good.substr(header), err::bad_data},
      {"header not closed", good.substr(0, sum + 28), err::bad_data},
      {"tag broken", with(0, '('), err::bad_data},
      {"empty file", "", err::bad_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_file("bad.cmp", c.file);
    EXPECT_EQ(unpack("bad.cmp"), std::make_pair(1, c.error));
    EXPECT_EQ(content("out.bin"), "kept");  // the old target stays whole
  }
  // every single byte changed anywhere: never a success
  for (size_t i = 0; i < good.size(); i += (i < header ? 1 : 97)) {
    make_file("bad.cmp", with(i, static_cast<char>(good[i] ^ 0x80)));
    const auto [rc, error] = unpack("bad.cmp");
    EXPECT_EQ(rc, 1) << i;
    EXPECT_TRUE(error == err::checksum || error == err::bad_data) << i << " " << error;
  }
  EXPECT_EQ(unpack("missing.cmp"), std::make_pair(1, err::open));
}

TEST_F(CompressContainer, HeaderBounds) {
  // A header that runs past 1024 bytes is not read, even with a valid checksum.
  make_sealed("long.cmp", compress_header("n", "1", std::string(1100, 'x')), "z");
  EXPECT_EQ(unpack("long.cmp"), std::make_pair(1, err::bad_data));
  // Unterminated headers of every length up to past the first buffer: no
  // read beyond the data (the sanitizer build checks).
  const std::string open = "<compress><method/>n<name/>" + std::string(CompressedFile::kBlockSize + 100, 'n');
  // The lengths lie on both sides of the 1024-byte header limit, and the last is longer than one
  // block of the file reader.
  for (size_t len : {size_t{1}, size_t{12}, size_t{30}, size_t{1023}, size_t{1024}, size_t{1025}, open.size()}) {
    make_file("open.cmp", open.substr(0, len));
    EXPECT_EQ(unpack("open.cmp"), std::make_pair(1, err::bad_data)) << len;
  }
  // Sizes that are not plain decimal numbers.
  for (const char* size : {"", "-1", "12x", "99999999999999999999"}) {
    make_sealed("size.cmp", compress_header("n", size), "abc");
    EXPECT_EQ(unpack("size.cmp"), std::make_pair(1, err::bad_data)) << size;
  }
  // A longer body than the size: only the size is taken.
  make_sealed("more.cmp", compress_header("n", "2"), "abc");
  EXPECT_EQ(unpack("more.cmp"), std::make_pair(0, 0));
  EXPECT_EQ(content("out.bin"), "ab");
}

TEST_F(CompressContainer, LongNamesAreCutToFitTheHeader) {
  // "&" is written "&amp;": these names need more than the header's 1024
  // bytes, and the cut falls on each byte of a three-byte character.
  for (int amps : {180, 181, 182, 200}) {
    std::string name(amps, '&');
    if (amps < 200)
      for (int i = 0; i < 8; ++i) name += "\xE2\x82\xAC";  // the euro sign
    SCOPED_TRACE(amps);
    make_file(name, "some text to store");
    ASSERT_EQ(pack::compress_file(p(name).c_str(), p("named.cmp").c_str()), 0);
    EXPECT_LE(header_of("named.cmp").size(), pack::kMaxCompressHeader);
    const std::string stored = field("named.cmp", "name");
    EXPECT_LT(stored.size(), name.size());
    // The stored name must be an unescaped prefix of the real one, so a cut through the middle of
    // "&amp;" would show here.
    EXPECT_EQ(name.compare(0, stored.size(), stored), 0);
    EXPECT_EQ(strutil::wide_to_utf8(strutil::utf8_to_wide(stored)), stored);  // whole characters
    EXPECT_EQ(unpack("named.cmp"), std::make_pair(0, 0));
    EXPECT_EQ(content("out.bin"), "some text to store");
  }
}

TEST_F(CompressContainer, FailuresKeepTheOldContainer) {
  make_file("box.cmp", "old container");
  EXPECT_EQ(pack::compress_file(p("missing.txt").c_str(), p("box.cmp").c_str()), 1);
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(pack::compress_file(u"", p("box.cmp").c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(pack::decompress_file(p("box.cmp").c_str(), nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  // a write that fails half way: the old container stays whole
  make_file("big.txt", str(codec_test::random_bytes(300000)));
  // Random data is stored at full size, so the container needs over 300000 bytes and the limit of
  // 100000 stops it part way.
  EXPECT_EQ(with_file_size_limit(100000,
                                 [&] { return pack::compress_file(p("big.txt").c_str(), p("box.cmp").c_str()); }),
            1);
  // Looks at the content after all the failing calls, so damage done by an earlier one would show
  // too.
  EXPECT_EQ(content("box.cmp"), "old container");
  // The failed write must also remove its temporary file.
  EXPECT_TRUE(temp_leftovers("").empty());
}

}  // namespace
