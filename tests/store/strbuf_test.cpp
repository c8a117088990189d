/*
 * Exercises the block-based text buffer and the string list by appending known text and comparing
 * what comes back, for the buffer also the sizes of the pieces that hold it. The buffer is tested
 * with plain appends, with a drain callback that empties it on the way, and in a child process
 * that must die when memory is refused. The list is read with first and then next until null.
 * Error codes arrive in the global g_last_error, so tests overwrite it first to see that a call
 * really sets it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/strbuf.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/strlist.h"

namespace {

// Lengths of the stored pieces in text order, which show where one block ends and the next begins.
std::vector<size_t> piece_sizes(const StrBuf& buf) {
  std::vector<size_t> sizes;
  buf.for_each_piece([&sizes](const char*, size_t n) { sizes.push_back(n); });
  return sizes;
}

TEST(StrBuf, BlockSizeIsClamped) {
  // Sizes outside 2048 bytes to 1 MiB are moved to the nearer limit; 8192 lies between and is
  // kept.
  EXPECT_EQ(StrBuf(100).block_size(), 2048u);
  EXPECT_EQ(StrBuf(4 * 1024 * 1024).block_size(), 1024u * 1024u);
  EXPECT_EQ(StrBuf(8192).block_size(), 8192u);
}

TEST(StrBuf, LongTextGetsAnExactBlockThenBlocksOfTheBlockSize) {
  StrBuf buf(100);
  ASSERT_EQ(buf.append(std::string(3000, 'a').c_str()), 0);
  ASSERT_EQ(buf.append("x"), 0);
  // The first block stays empty, as 3000 characters do not fit in it, and is still reported as a
  // piece of 0.
  EXPECT_EQ(piece_sizes(buf), (std::vector<size_t>{0, 3000, 1}));
  // The block opened for "x" holds 2048 bytes with the terminator.
  ASSERT_EQ(buf.append(std::string(2046, 'b').c_str()), 0);
  EXPECT_EQ(piece_sizes(buf), (std::vector<size_t>{0, 3000, 2047}));
  ASSERT_EQ(buf.append("c"), 0);
  EXPECT_EQ(piece_sizes(buf), (std::vector<size_t>{0, 3000, 2047, 1}));
  EXPECT_EQ(buf.length(), 5048u);
  EXPECT_EQ(buf.to_string(),
            std::string(3000, 'a') + "x" + std::string(2046, 'b') + "c");
}

TEST(StrBuf, ManyAppendsKeepTheTextInOrder) {
  StrBuf buf(2048);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = "<n i=\"" + std::to_string(i) + "\"/>";
    ASSERT_EQ(buf.append(piece.c_str()), 0);
    expected += piece;
    if (i % 7 == 0) {
      ASSERT_EQ(buf.append_spaces(static_cast<size_t>(i % 5 + 1)), 0);
      expected.append(static_cast<size_t>(i % 5 + 1), ' ');
    }
  }
  // About 66,000 bytes went in, over thirty times the block size, so many appends met a full
  // block.
  EXPECT_GT(piece_sizes(buf).size(), 10u);
  EXPECT_EQ(buf.length(), expected.size());
  EXPECT_EQ(buf.to_string(), expected);
}

// A drained text goes out in its order, in pieces no larger than a block
// (or the block made for a text larger than it), and the buffer keeps one
// block; a
// failed drain drops the rest and is reported at the end.
TEST(StrBuf, DrainedTextGoesOutInOrderFromOneBlock) {
  struct Sink {
    std::string text;
    std::vector<size_t> pieces;
    size_t fail_after = SIZE_MAX;  // pieces taken before the drain fails
  };
  const auto drain = [](void* user, const char* data, size_t n) {
    auto* sink = static_cast<Sink*>(user);
    // A non-zero return tells the buffer that the drain failed; with SIZE_MAX this point is not
    // reached.
    if (sink->pieces.size() >= sink->fail_after) return 1;
    sink->text.append(data, n);
    sink->pieces.push_back(n);
    return 0;
  };
  for (const size_t fail_after : {SIZE_MAX, size_t{2}}) {
    SCOPED_TRACE(fail_after);
    Sink sink;
    sink.fail_after = fail_after;
    StrBuf buf(2048);
    std::string expected = "before the drain ";
    // Appended before set_drain, this text must still reach the sink first.
    ASSERT_EQ(buf.append(expected.c_str()), 0);
    buf.set_drain(drain, &sink);
    for (int i = 0; i < 3000; ++i) {
      const std::string piece = "<n i=\"" + std::to_string(i) + "\"/>";
      ASSERT_EQ(buf.append(piece.c_str()), 0);
      expected += piece;
      if (i == 1500) {
        const std::string big(5000, 'x');
        ASSERT_EQ(buf.append(big.c_str()), 0);
        expected += big;
      }
    }
    // Checked before drain_rest: the draining during the appends alone has to keep the buffer to
    // one block.
    EXPECT_EQ(piece_sizes(buf).size(), 1u);
    if (fail_after == SIZE_MAX) {
      EXPECT_EQ(buf.drain_rest(), 0);
      EXPECT_EQ(sink.text, expected);
      EXPECT_GT(sink.pieces.size(), 10u);
      for (size_t n : sink.pieces) EXPECT_LE(n, 5000u);  // the largest block, the one of the long text
    } else {
      // The drain failed during an earlier append, which still returned 0; the failure shows only
      // here.
      EXPECT_EQ(buf.drain_rest(), 1);
      EXPECT_EQ(sink.pieces.size(), 2u);
      EXPECT_EQ(sink.text, expected.substr(0, sink.text.size()));
    }
  }
}

TEST(StrBuf, BadArguments) {
  StrBuf buf(2048);
  g_last_error = 0;
  EXPECT_EQ(buf.append(nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(buf.append_spaces(0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(buf.to_string(), "");
}

// Not under the address or thread sanitizer: their allocators end the
// process on a request this large before the program can log its message.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(StrBufDeathTest, RefusedBlockIsFatal) {
  // The threadsafe style runs the test program again for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string log = testing::TempDir() + "strbuf_fatal.log";
  const std::u16string wlog = strutil::utf8_to_wide(log);
  // For SIZE_MAX even the byte for a terminator would wrap the size to 0.
  for (size_t n : {size_t(1) << 60, SIZE_MAX}) {
    // Removes the log of the round before, which would otherwise satisfy the search below.
    std::remove(log.c_str());
    EXPECT_DEATH(
        {
          trace::open(wlog.c_str());
          StrBuf(2048).append_spaces(n);
        },
        "");
    // The message goes to the log file, so the empty pattern above accepts any stderr output and
    // the file is searched instead.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[StrBuf] :ERROR: Not enough memory"), std::string::npos) << text;
  }
}
#endif

TEST(StrList, ReadsInOrderThenEndsWithCodeZero) {
  StrList list(2048);
  ASSERT_EQ(list.add("one"), 0);
  ASSERT_EQ(list.add(""), 0);
  ASSERT_EQ(list.add("three"), 0);
  EXPECT_STREQ(list.first(), "one");
  EXPECT_STREQ(list.next(), "");
  EXPECT_STREQ(list.next(), "three");
  g_last_error = 99;
  // The end is told by null, since an empty string is a valid entry.
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(g_last_error, err::end_of_list);
  // Reading restarts, and strings added after the end are read next.
  EXPECT_STREQ(list.first(), "one");
  list.next();
  list.next();
  EXPECT_EQ(list.next(), nullptr);
  ASSERT_EQ(list.add("four"), 0);
  EXPECT_STREQ(list.next(), "four");
}

TEST(StrList, FirstStringLargerThanABlock) {
  StrList list(2048);
  const std::string big(5000, 'x');
  ASSERT_EQ(list.add(big.c_str()), 0);
  ASSERT_EQ(list.add("y"), 0);
  EXPECT_EQ(list.first(), big);
  EXPECT_STREQ(list.next(), "y");
  EXPECT_EQ(list.next(), nullptr);
}

TEST(StrList, ReadsAcrossBlocks) {
  StrList list(2048);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(list.add((std::to_string(i) + std::string(100, '.')).c_str()), 0);
  }
  int i = 0;
  for (const char* s = list.first(); s; s = list.next(), ++i) {
    ASSERT_EQ(s, std::to_string(i) + std::string(100, '.'));
  }
  EXPECT_EQ(i, 1000);
}

TEST(StrList, ResetEmptiesAndWideStringsBecomeUtf8) {
  StrList list(2048);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(list.add(std::string(100, 'a').c_str()), 0);
  list.first();
  list.reset();
  EXPECT_EQ(list.first(), nullptr);
  ASSERT_EQ(list.add_w(u"K\u00e1roly \U0001F600"), 0);
  // The emoji is a surrogate pair in UTF-16 and must become one four-byte sequence.
  EXPECT_STREQ(list.first(), "K\xC3\xA1roly \xF0\x9F\x98\x80");

  g_last_error = 0;
  EXPECT_EQ(list.add(nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  g_last_error = 0;
  EXPECT_EQ(list.add_w(nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

}  // namespace
