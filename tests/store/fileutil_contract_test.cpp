// The behaviour the later subsystems may rely on where their summary of the
// file functions and the file functions themselves tell different stories.
#include <gtest/gtest.h>

#include <string>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "tests/store/fileutil_scratch.h"

namespace {

using FileutilContract = FileScratch;

TEST(FileutilContractPaths, ExtensionKeepsItsDot) {
  // Decided: split_path gives the extension with its dot (".qvn", not "qvn").
  std::u16string name, extension;
  ASSERT_EQ(fileutil::split_path(u"/data/family.qvn", nullptr, &name, &extension), 0);
  EXPECT_EQ(name, u"family");
  EXPECT_EQ(extension, u".qvn");
}

TEST(FileutilContractPaths, JoinAddsNoSeparatorBesideOne) {
  // Decided: join_path adds a separator only where neither side has one; it
  // does not merge the two that are already there.
  EXPECT_EQ(fileutil::join_path(u"a/", u"/b"), u"a//b");
  EXPECT_EQ(fileutil::join_path(u"a\\", u"b"), u"a/b");
}

TEST_F(FileutilContract, CreateDirectoriesWantsANewLastFolder) {
  // Decided: create_directories fails with 10305 when the last folder exists;
  // callers that only need the folder to be there ignore the result.
  ASSERT_EQ(fileutil::create_directories(p("tiles/1").c_str()), 0);
  g_last_error = 0;
  EXPECT_EQ(fileutil::create_directories(p("tiles/1").c_str()), 1);
  EXPECT_EQ(g_last_error, err::create);
  EXPECT_TRUE(fs::is_directory(n("tiles/1")));
}

TEST_F(FileutilContract, CompanionPageTakesAStringInAndOut) {
  // Decided: find_companion_page takes the path in and out as one owning
  // string (no buffer and capacity).
  fs::create_directories(n("saved_files"));
  make_file("saved.htm", "");
  std::u16string path = p("saved_files");
  EXPECT_EQ(fileutil::find_companion_page(path), 0);
  EXPECT_EQ(path, p("saved.htm"));
}

TEST_F(FileutilContract, FailedCopyLeavesTheTarget) {
  // Decided: copy never deletes the target first; a copy that fails leaves
  // the old target as it was.
  make_file("target.txt", "old");
  EXPECT_EQ(fileutil::copy(p("missing.txt").c_str(), p("target.txt").c_str()), 1);
  EXPECT_EQ(content("target.txt"), "old");
}

}  // namespace
