#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strbuf.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/store/fileutil_scratch.h"

namespace {

class XmlFiles : public FileScratch {};

std::string file_text(const std::u16string& path) {
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  if (fileutil::read_all(path.c_str(), data, &size)) return "<unreadable>";
  return std::string(data.get(), size);
}

TEST_F(XmlFiles, SaveAndLoadEveryForm) {
  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/version", "2.5.0"), 0);
  EXPECT_EQ(doc.set_text(0, "Family/persons/person/names/name", "A & \"B\" 'C' <\xC3\xA1>"), 0);
  const std::u16string path = p("db.qvn");
  for (int flags : {xml::kWriteCompact, xml::kWritePretty, xml::kWriteLeafGroups}) {
    ASSERT_EQ(doc.save(0, path.c_str(), flags), 0) << flags;
    std::string expected;
    EXPECT_EQ(doc.save_to_string(0, nullptr, &expected, flags), 0);
    EXPECT_EQ(file_text(path), expected);
    xml back(0);
    XmlCursorHandle c = 9;
    ASSERT_EQ(back.load(&c, path.c_str()), 0);
    EXPECT_EQ(c, 0);
    std::string again;
    EXPECT_EQ(back.save_to_string(0, nullptr, &again, flags), 0);
    EXPECT_EQ(again, expected) << flags;
  }
}

// A text written to the file as it is made is the text made in memory,
// byte for byte, filter and all, over many blocks; a failed write or a
// device that fails leaves the previous file.
TEST_F(XmlFiles, TextWrittenAsItIsMadeIsTheTextInMemory) {
  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  EXPECT_EQ(doc.set_attr(0, "Family/version", "2.5.0"), 0);
  for (int i = 0; i < 30000; ++i) {
    EXPECT_EQ(doc.append(0, "Family/persons/person"), 0);
    EXPECT_EQ(doc.set_int(0, "Family/persons/person/id", i), 0);
    EXPECT_EQ(doc.set_text(0, "Family/persons/person/names/name", "Kov\xC3\xA1" "cs & <Bela>"), 0);
    EXPECT_EQ(doc.set_text(0, "Family/persons/person/accessories/born", "derived"), 0);
  }
  // Sections of other shapes for the writers on several threads: one of
  // leaves only, one of a few records (fewer than a batch), an empty one.
  EXPECT_EQ(doc.set_text(0, "Family/next_inner_id", "30000"), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(doc.append(0, "Family/cities/city"), 0);
    EXPECT_EQ(doc.set_attr(0, "Family/cities/city/id", std::to_string(i).c_str()), 0);
    EXPECT_EQ(doc.set_text(0, "Family/cities/city/name", "GyÅr"), 0);
  }
  EXPECT_EQ(doc.append(0, "Family/events"), 0);
  const xml::WriteFilter filter{{{"Family/persons/person/accessories", ""}}};
  const std::u16string path = p("db.qvn");
  for (int flags : {xml::kWriteCompact, xml::kWritePretty, xml::kWriteLeafGroups}) {
    SCOPED_TRACE(flags);
    std::unique_ptr<StrBuf> text;
    ASSERT_EQ(doc.save_to_text(0, &filter, flags, &text), 0);
    ASSERT_GT(text->length(), TextBlocks::kMaxBlock);  // drained more than once
    const std::string expected = text->to_string();
    ASSERT_EQ(doc.save_to_file(0, &filter, flags, path.c_str()), 0);
    EXPECT_EQ(file_text(path), expected);
    // Records written on several threads come out in their order, the same
    // text byte for byte, in memory and in the file.
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      ASSERT_EQ(doc.save_to_text(0, &filter, flags, &text, threads), 0);
      EXPECT_EQ(text->to_string(), expected);
      ASSERT_EQ(doc.save_to_file(0, &filter, flags, path.c_str(), threads), 0);
      EXPECT_EQ(file_text(path), expected);
    }
  }
  const std::string before = file_text(path);
  EXPECT_EQ(doc.set_text(0, "Family/description", "changed"), 0);
  EXPECT_EQ(with_file_size_limit(100000, [&] { return doc.save_to_file(0, &filter, 0, path.c_str()); }), 1);
  EXPECT_EQ(file_text(path), before);
  EXPECT_EQ(doc.save_to_file(0, &filter, 0, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.save_to_file(7, &filter, 0, path.c_str()), 1);
  EXPECT_EQ(file_text(path), before);
  std::string left;
  for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename().string() + " ";
  EXPECT_EQ(left.find(".~~~"), std::string::npos) << left;
}

TEST_F(XmlFiles, FailedSaveKeepsThePreviousFile) {
  // a write that fails half way (the file-size limit) leaves the old file whole
  xml big(0);
  EXPECT_EQ(big.create(nullptr, "Family"), 0);
  const std::u16string target = p("big.qvn");
  ASSERT_EQ(big.save(0, target.c_str(), 0), 0);
  const std::string small = content("big.qvn");
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(big.append(0, "Family/persons/person"), 0);
    EXPECT_EQ(big.set_text(0, "Family/persons/person/name", "a rather long name to fill the file"), 0);
  }
  EXPECT_EQ(with_file_size_limit(4096, [&] { return big.save(0, target.c_str(), 3); }), 1);
  EXPECT_EQ(content("big.qvn"), small);

  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  const std::u16string path = p("db.qvn");
  ASSERT_EQ(doc.save(0, path.c_str(), 0), 0);
  const std::string before = file_text(path);
  // a folder in the way of the target: nothing can be written there
  ASSERT_EQ(fileutil::create_directories(p("blocked.qvn").c_str()), 0);
  EXPECT_EQ(doc.set_text(0, "Family/x", "y"), 0);
  EXPECT_EQ(doc.save(0, p("blocked.qvn").c_str(), 0), 1);
  EXPECT_EQ(file_text(path), before);
  EXPECT_EQ(doc.save(5, path.c_str(), 0), 1);  // no such cursor: nothing written
  EXPECT_EQ(file_text(path), before);
}

// A loaded root loses its flags, not the text it was read with, short or
// long: a later text replaces that one cleanly.
TEST_F(XmlFiles, LoadedRootWithText) {
  for (const char* text : {"<r a=\"1\"/>abc", "<r a=\"1\"/>a longer text"}) {
    const std::u16string path = p("root.qvn");
    ASSERT_EQ(fileutil::write_all(path.c_str(), text, std::strlen(text)), 0);
    xml doc(0);
    XmlCursorHandle c;
    ASSERT_EQ(doc.load(&c, path.c_str()), 0) << text;
    std::string out;
    ASSERT_EQ(doc.save_to_string(0, nullptr, &out, xml::kWriteCompact), 0);
    EXPECT_EQ(out, "<r a=\"1\"></>");
    ASSERT_EQ(doc.set_text(0, "r", "new"), 0);
    ASSERT_EQ(doc.save_to_string(0, nullptr, &out, xml::kWriteCompact), 0);
    EXPECT_EQ(out, "<r a=\"1\"/>new");
  }
}

TEST_F(XmlFiles, LoadFailures) {
  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  XmlCursorHandle c;
  EXPECT_EQ(doc.load(&c, p("missing.qvn").c_str()), 1);
  EXPECT_TRUE(doc.is_cursor_open(0));  // unreadable: the document stays
  const std::u16string bad = p("bad.qvn");
  EXPECT_EQ(fileutil::write_all(bad.c_str(), "<Family><open", 13), 0);
  EXPECT_EQ(doc.load(&c, bad.c_str()), 1);
  EXPECT_EQ(g_last_error, err::syntax);
  EXPECT_FALSE(doc.is_cursor_open(0));  // unparsable: the document is empty
  EXPECT_EQ(doc.load(&c, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

}  // namespace
