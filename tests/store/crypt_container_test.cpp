/*
 * Enciphers and deciphers files through crypto::encrypt_file and crypto::decrypt_file and checks
 * both the bytes on disk and the reported errors. A fixture pairs each return code with
 * g_last_error, and its decipher helper also holds the in-memory reader to the same outcome. The
 * tests go from whole round trips to empty and missing sources, altered bytes, containers resealed
 * around wrong contents, and a write that breaks off. Failures must leave an existing target as it
 * was and must not create a new one.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/crypt_container.h"
#include "store/crypto.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "tests/store/codec_corpus.h"
#include "tests/store/container_scratch.h"

namespace {

class CryptContainer : public ContainerScratch {
 protected:
  // Clears g_last_error first, because a successful call is expected to give the pair {0, 0} and a
  // code left by an earlier failure would spoil that.
  std::pair<int, int> encrypt(const std::string& from, const std::string& to) {
    g_last_error = 0;
    const int rc = crypto::encrypt_file(p(from).c_str(), p(to).c_str());
    return {rc, g_last_error};
  }
  std::pair<int, int> decrypt(const std::string& from, const std::string& to) {
    g_last_error = 0;
    const int rc = crypto::decrypt_file(p(from).c_str(), p(to).c_str());
    // The pair is taken before the in-memory comparison runs, so an error code set by that second
    // reading cannot replace the one from the file call.
    const std::pair<int, int> result{rc, g_last_error};
    expect_memory_agrees(crypto::decrypt_bytes, from, result, to);
    return result;
  }
  // The deciphered body of a container, padding included.
  std::string plain_body(const std::string& rel) {
    // The length must be a multiple of 16, since decrypt_blocks refuses partial blocks. A fresh
    // context is set up for deciphering because a context works in one direction only.
    std::string body = body_of(rel);
    CryptContext ctx;
    EXPECT_EQ(crypto::init_cipher(ctx, aes::decipher), 0);
    EXPECT_EQ(crypto::decrypt_blocks(ctx, reinterpret_cast<uint8_t*>(body.data()), body.size()), 0);
    return body;
  }
};

TEST_F(CryptContainer, RoundTripsWithZeroPadding) {
  const std::string text = [] {
    const auto t = codec_test::text(3 * 1048576 + 5);
    return std::string(t.begin(), t.end());
  }();
  // The sizes sit on both sides of a 16-byte block and of 1 MiB, and the longest covers several
  // MiB plus a partial block.
  for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1048576}, size_t{1048576 + 5},
                      text.size()}) {
    SCOPED_TRACE(size);
    const std::string data = text.substr(0, size);
    make_file("plain.txt", data);
    ASSERT_EQ(encrypt("plain.txt", "box.crypt"), std::make_pair(0, 0));
    const std::string header = header_of("box.crypt");
    // The last 31 characters are the 28-character Base64 checksum and the closing "</>". They are
    // cut off here because only the part before them can be predicted from the size.
    EXPECT_EQ(header.substr(0, header.size() - 31), "<crypt><method/>AES<size/>" + std::to_string(size) + "<checksum/>");
    EXPECT_EQ(header.substr(header.size() - 4), "=</>");
    // Rounds up to whole blocks: 17 gives 32 / 16 * 16 = 32, while 16 gives 31 / 16 * 16 = 16, so
    // a full block gets no extra padding block.
    const size_t padded = (size + 15) / 16 * 16;
    EXPECT_EQ(body_of("box.crypt").size(), padded);
    if (size < 100) {
      EXPECT_EQ(plain_body("box.crypt"), data + std::string(padded - size, '\0'));
    }
    make_file("back.txt", "an older file");  // replaced
    ASSERT_EQ(decrypt("box.crypt", "back.txt"), std::make_pair(0, 0));
    EXPECT_TRUE(content("back.txt") == data);
  }
}

TEST_F(CryptContainer, EmptySourceGivesNoContainer) {
  make_file("empty.txt", "");
  make_file("box.crypt", "old");
  // An empty source counts as success, yet the stale container is removed, so a caller cannot take
  // a zero result to mean that the file exists.
  EXPECT_EQ(encrypt("empty.txt", "box.crypt"), std::make_pair(0, 0));
  EXPECT_FALSE(present("box.crypt"));
  EXPECT_EQ(encrypt("missing.txt", "box.crypt"), std::make_pair(1, err::open));
  make_file("empty.crypt", "");
  EXPECT_EQ(decrypt("empty.crypt", "out.txt"), std::make_pair(1, err::bad_data));
  EXPECT_EQ(decrypt("missing.crypt", "out.txt"), std::make_pair(1, err::open));
  EXPECT_EQ(crypto::decrypt_file(nullptr, p("out.txt").c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(crypto::encrypt_file(p("empty.txt").c_str(), u"a//b"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST_F(CryptContainer, AnyChangedByteFails) {
  make_file("plain.txt", "Family history, enciphered with the built-in key.");
  ASSERT_EQ(encrypt("plain.txt", "box.crypt"), std::make_pair(0, 0));
  const std::string good = content("box.crypt");
  for (size_t i = 0; i < good.size(); ++i) {
    // Flips the lowest and the highest bit of every byte in turn, header and checksum included;
    // each variant must be reported as bad data.
    for (int bit : {0x01, 0x80}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ bit);
      make_file("bad.crypt", bad);
      EXPECT_EQ(decrypt("bad.crypt", "new.txt"), std::make_pair(1, err::bad_data)) << i << " " << bit;
    }
  }
  EXPECT_FALSE(present("new.txt"));  // a failed read leaves no file
  make_file("old.txt", "kept");
  make_file("bad.crypt", good.substr(0, good.size() - 1));
  EXPECT_EQ(decrypt("bad.crypt", "old.txt"), std::make_pair(1, err::bad_data));
  EXPECT_EQ(content("old.txt"), "kept");  // and an old one stays whole
}

TEST_F(CryptContainer, SealedButWrongContainersFail) {
  // Containers with a valid checksum whose sizes lie or whose body was not
  // enciphered with the built-in key.
  make_file("plain.txt", "0123456789abcdefXYZ");  // 19 bytes: two blocks
  ASSERT_EQ(encrypt("plain.txt", "box.crypt"), std::make_pair(0, 0));
  const std::string body = body_of("box.crypt");
  const std::string foreign = [] {
    const auto r = codec_test::random_bytes(32);
    return std::string(r.begin(), r.end());
  }();
  // The 32-byte body holds 19 bytes of text. Size 33 exceeds it; size 40 fits the 40 bytes
  // present, but only 32 of them form whole blocks; size 17 leaves "YZ" where zero padding is
  // required. Bytes after the last needed block are tolerated.
  struct Case {
    const char* what;
    std::string file;
    int rc;
  } cases[] = {
      {"as written", seal(crypt_header("19") + body), 0},
      {"extra bytes after the body", seal(crypt_header("19") + body + "tail"), 0},
      {"size past the body", seal(crypt_header("33") + body), 1},
      {"size past the last block", seal(crypt_header("40") + body + "12345678"), 1},
      {"size not a number", seal(crypt_header("19 ") + body), 1},
      {"size missing", seal("<crypt><method/>AES<checksum/>" + std::string(28, '0') + "</>" + body), 1},
      {"size smaller: padding not zero", seal(crypt_header("17") + body), 1},
      {"foreign key", seal(crypt_header("19") + foreign), 1},
      {"other root", seal("<compress><size/>19<checksum/>" + std::string(28, '0') + "</>" + body), 1},
      {"header without end", "<crypt><method/>AES<size/>19<checksum/>" + std::string(40, 'A'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_file("case.crypt", c.file);
    // Removes the output of the previous case, so that the presence check below speaks for this
    // case alone.
    fs::remove(n("out.txt"));
    EXPECT_EQ(decrypt("case.crypt", "out.txt"), std::make_pair(c.rc, c.rc ? err::bad_data : 0));
    if (c.rc == 0) {
      EXPECT_EQ(content("out.txt"), "0123456789abcdefXYZ");
    }
    EXPECT_EQ(present("out.txt"), c.rc == 0);
  }
}

// The body needs 300000 bytes and the limit is 100000, so writing breaks off partway. The old
// container must survive and no temporary file may remain.
TEST_F(CryptContainer, FailedWriteKeepsTheOldContainer) {
  make_file("box.crypt", "old container");
  const auto data = codec_test::random_bytes(300000);
  make_file("big.bin", std::string(data.begin(), data.end()));
  EXPECT_EQ(with_file_size_limit(100000,
                                 [&] { return crypto::encrypt_file(p("big.bin").c_str(), p("box.crypt").c_str()); }),
            1);
  EXPECT_EQ(content("box.crypt"), "old container");
  EXPECT_TRUE(temp_leftovers("").empty());
}

}  // namespace
