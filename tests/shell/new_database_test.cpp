#include "shell/new_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "store/xml.h"
#include "tests/shell/shell_fixture.h"

namespace {

TEST(NewDatabase, OkNeedsANameAndAFolder) {
  EXPECT_FALSE(newdb::ok_enabled(u"", u"/tmp"));
  EXPECT_FALSE(newdb::ok_enabled(u"Family", u""));
  EXPECT_TRUE(newdb::ok_enabled(u"Family", u"/tmp"));
}

TEST(NewDatabase, FileNameFromTheName) {
  const std::u16string path = newdb::target_path(u"My: family/tree", u"/data/");
  EXPECT_EQ(path.rfind(u"/data/", 0), 0u);
  const std::u16string name = path.substr(6);
  EXPECT_EQ(name.find_first_of(u":/ "), std::u16string::npos);
  EXPECT_EQ(name.substr(name.size() - 4), u".qvn");
  EXPECT_NE(name.find(u'_'), std::u16string::npos);
}

// Accents are folded, other scripts kept, blanks made "_": the dialog shows
// the result as the user types.
TEST(NewDatabase, TheFileNameShownIsTheOneWritten) {
  testfs::EnglishTexts texts;
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Pr\u00f3ba csal\u00e1d", u"Proba_csalad.qvn"},
      {u"\u0421\u0435\u043c\u044c\u044f \u0418\u0432\u0430\u043d\u043e\u0432\u044b\u0445",
       u"\u0421\u0435\u043c\u044c\u044f_\u0418\u0432\u0430\u043d\u043e\u0432\u044b\u0445.qvn"},
      {u"M\u00fcller: Stammbaum 1.0", u"Muller_Stammbaum_1_0.qvn"},
      {u"  two  blanks ", u"two_blanks_.qvn"},
      {u"", u""},
  };
  for (const auto& [name, file] : cases) {
    EXPECT_EQ(newdb::file_name(name), file);
    EXPECT_EQ(newdb::file_name_line(name), file.empty() ? u"" : u"File name: " + file);
    if (!file.empty()) {
      EXPECT_EQ(newdb::target_path(name, u"/data"), u"/data/" + file);
    }
  }
  // The name is taken up to its limit, as the edit allows.
  EXPECT_EQ(newdb::file_name(std::u16string(100, u'n')), std::u16string(newdb::kMaxNameChars, u'n') + u".qvn");
}

TEST(NewDatabase, ChecksBeforeCreating) {
  ShellScratch scratch;
  std::u16string path;
  // A folder that does not exist: nothing is made.
  EXPECT_EQ(newdb::check(u"Family", scratch.p("missing"), u"", &path), newdb::Check::FolderMissing);
  EXPECT_FALSE(std::filesystem::exists(scratch.n("missing")));
  // A folder that fits, with a name that makes the file's path too long.
  std::string deep = "deep";
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(190, 'd');
  std::filesystem::create_directories(scratch.n(deep));
  ASSERT_LE(scratch.p(deep).size(), newdb::kMaxFolderChars);
  EXPECT_EQ(newdb::check(std::u16string(80, u'n'), scratch.p(deep), u"", &path), newdb::Check::PathTooLong);
  EXPECT_EQ(newdb::check(u"n", scratch.p(deep), u"", &path), newdb::Check::Ready);
  // Ready, then created, then an existing file asks first, and the open
  // database is refused.
  ASSERT_EQ(newdb::check(u"Family tree", scratch.p("tmp"), u"", &path), newdb::Check::Ready);
  ASSERT_EQ(newdb::create_database(path).code, 0);
  xml doc;
  XmlCursorHandle c = xml::kNoCursor;
  ASSERT_EQ(doc.load(&c, path.c_str()), 0);
  char text[64] = {};
  EXPECT_EQ(doc.get_root_name(c, text, sizeof text), 0);
  EXPECT_STREQ(text, "Family");
  EXPECT_EQ(doc.get_attr(c, "Family/version", text, sizeof text), 0);
  EXPECT_STREQ(text, "2.5.0");
  EXPECT_EQ(doc.get_attr(c, "Family/creation_date", text, sizeof text), 0);
  EXPECT_EQ(std::strlen(text), 20u);
  EXPECT_EQ(text[10], 'T');
  EXPECT_EQ(text[19], 'Z');
  std::u16string again;
  EXPECT_EQ(newdb::check(u"Family tree", scratch.p("tmp"), u"", &again), newdb::Check::Exists);
  EXPECT_EQ(again, path);
  EXPECT_EQ(newdb::check(u"Family tree", scratch.p("tmp"), path, &again), newdb::Check::IsOpen);
  // The same file through another spelling of its folder.
  EXPECT_EQ(newdb::check(u"Family tree", scratch.p("tmp") + u"/.", path, &again), newdb::Check::IsOpen);
}

TEST(NewDatabase, MessagesNameThePath) {
  testfs::EnglishTexts texts;
  EXPECT_EQ(newdb::message(newdb::kFolderMissing, u"/x"), u"Directory \"/x\" does not exist.");
  EXPECT_NE(newdb::message(newdb::kPathTooLong, u"/x").find(u"/x"), std::u16string::npos);
  EXPECT_NE(newdb::message(newdb::kIsOpenDatabase, u"/x.qvn").find(u"/x.qvn"), std::u16string::npos);
}

}  // namespace
