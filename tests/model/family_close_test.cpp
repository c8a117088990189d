// The close's work: no last save when the file holds the document as it
// is, a newest backup of the same bytes not made again, a changed one made,
// and a backup copy that fails told in the trace log, never half written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "model/family.h"
#include "store/fileutil.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/model/test_documents.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

// A file as the program writes it: the current version, the counter, plain text.
constexpr const char* kSaved =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Family version=\"2.5.0\"><next_inner_id>4</next_inner_id>"
    "<persons><person id=\"1\" sex=\"male\"><names><name>Bela Kovacs</name></names></person>"
    "<person id=\"2\" sex=\"female\"><names><name>Anna Kovacs</name></names></person></persons><mmfiles/></Family>";

// The file's identity: a save replaces it by another file.
ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FamilyClose : public testfs::DatabaseFileTest {
 protected:
  std::string backup(int generation) const { return store("family.qvn.~~" + std::to_string(generation)); }
  int backups() const {
    int n = 0;
    for (int g = 0; g < 6; ++g) n += fs::exists(backup(g)) ? 1 : 0;
    return n;
  }
  void close() { family::close_database(family::current()); }
};

TEST_F(FamilyClose, NothingChangedNothingWritten) {
  struct Case {
    const char* what;
    std::string file;
    bool written;  // by the last save of the close
  };
  const std::string older = std::string(kSaved).replace(std::string(kSaved).find("2.5.0"), 5, "2.4.0");
  const std::string counter_behind = std::string(kSaved).replace(std::string(kSaved).find(">4<"), 3, ">2<");
  const Case cases[] = {
      {"as saved", kSaved, false},
      {"an older version", older, true},
      {"a counter behind the records", counter_behind, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(db_ + "_mmfiles");
    write_file(db_, c.file);
    const ino_t before = inode(db_);
    ASSERT_EQ(open(), 0);
    close();
    EXPECT_EQ(inode(db_) != before, c.written);
    if (!c.written) {
      EXPECT_EQ(read_file(db_), c.file);
    }
    // Either way the backup holds what the file holds.
    EXPECT_EQ(read_file(backup(0)), read_file(db_));
  }
  // Compressed, the file is written plain, as ever.
  xml doc;
  XmlCursorHandle root = 0;
  ASSERT_EQ(doc.parse(&root, kSaved), 0);
  ASSERT_EQ(doc.save_packed(0, path_.c_str(), xml::kPackCompress), 0);
  ASSERT_EQ(open(), 0);
  close();
  EXPECT_NE(read_file(db_).find("<?xml"), std::string::npos);
}

TEST_F(FamilyClose, SavedChangesAreNotWrittenAgain) {
  write_file(db_, kSaved);
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(family::current().doc.set_text(0, "Family/persons/person[id=2]/note", "Seamstress."), 0);
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  const ino_t saved = inode(db_);
  const std::string text = read_file(db_);
  EXPECT_NE(text.find("Seamstress."), std::string::npos);
  close();
  EXPECT_EQ(inode(db_), saved);
  EXPECT_EQ(read_file(db_), text);

  // A change after the save is written by the close.
  ASSERT_EQ(open(), 0);
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  ASSERT_EQ(family::current().doc.set_text(0, "Family/persons/person[id=2]/note", "Tailor."), 0);
  close();
  EXPECT_NE(read_file(db_).find("Tailor."), std::string::npos);
}

TEST_F(FamilyClose, TheNewestBackupIsMadeOnlyForNewBytes) {
  // The file as a save writes it.
  write_file(db_, kSaved);
  ASSERT_EQ(open(), 0);
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  close();
  ASSERT_EQ(backups(), 1);
  // The same bytes again: no second backup, whether written again or not.
  ASSERT_EQ(open(), 0);
  close();
  EXPECT_EQ(backups(), 1);
  ASSERT_EQ(open(), 0);
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  close();
  EXPECT_EQ(backups(), 1);
  // Bytes of the same length that differ: a new generation.
  std::string same_length = read_file(db_);
  same_length.replace(same_length.find("Bela"), 4, "Bena");
  write_file(db_, same_length);
  ASSERT_EQ(open(), 0);
  close();
  EXPECT_EQ(backups(), 2);
  EXPECT_EQ(read_file(backup(0)), same_length);
  EXPECT_NE(read_file(backup(1)), same_length);
}

// The copy's writes fail (as on a full disk): the trace log says so, and
// no half-written backup is left; the older generations stay.
TEST_F(FamilyClose, AFailedBackupCopyIsTold) {
  write_file(db_, kSaved);
  ASSERT_EQ(open(), 0);
  close();
  const std::string first = read_file(backup(0));
  std::string changed = kSaved;
  changed.replace(changed.find("Bela"), 4, "Geza");
  write_file(db_, changed);
  ASSERT_EQ(open(), 0);
  fileutil::fault::set_hook([](fileutil::fault::Call call, void*) { return call == fileutil::fault::Call::write ? ENOSPC : 0; },
                            nullptr);
  close();
  fileutil::fault::set_hook(nullptr, nullptr);
  EXPECT_EQ(read_file(db_), changed);
  EXPECT_FALSE(fs::exists(backup(0)));
  EXPECT_EQ(read_file(backup(1)), first);
  for (const auto& entry : fs::directory_iterator(db_ + "_mmfiles")) {
    EXPECT_EQ(entry.path().extension(), ".~~1") << entry.path();
  }
  const std::string log = read_file(::testing::TempDir() + "qv_model_tests_trace.log");
  const std::string told = "copying " + db_ + " failed";
  EXPECT_NE(log.find(told), std::string::npos) << told;
}

}  // namespace
