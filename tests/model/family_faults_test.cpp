// The save and the close of a database on a failing device, interrupted
// saves' leftovers, and files that are not databases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "model/family.h"
#include "store/fileutil.h"
#include "store/forked_job.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/store/device_faults.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

constexpr const char* kFamily =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Family version=\"2.5.0\"><next_inner_id>5</next_inner_id>"
    "<persons><person id=\"1\" sex=\"male\"><names><name>Bela Kovacs</name></names></person>"
    "<person id=\"2\" sex=\"female\"><names><name>Anna Kovacs</name></names></person></persons>"
    "<couples><couple id=\"3\"><p1>1</p1><p2>2</p2><wedding>4</wedding></couple></couples>"
    "<events><event id=\"4\" type=\"MARR\" cid=\"3\"><date>1899</date><plinks><plink>1</plink>"
    "<plink>2</plink></plinks></event></events></Family>";

class FamilyFaults : public testfs::DatabaseFileTest {
 protected:
  // A change of the open database that every save writes.
  void change(int n) {
    EXPECT_EQ(family::current().doc.set_text(0, "Family/description", ("change " + std::to_string(n)).c_str()), 0);
  }
  bool opens_as_family(const std::string& path) {
    xml doc(0);
    return doc.load_from_encrypted_file(nullptr, strutil::utf8_to_wide(path).c_str(), "Family") == 0;
  }
};

// The device fails at every file call of one save, with a full disk and with
// an I/O error: the failure is reported, the previous file stays byte for
// byte (or, when only the folder's flush failed, the new one is complete),
// and the next save works.
TEST_F(FamilyFaults, SaveSweep) {
  write_file(db_, kFamily);
  ASSERT_EQ(open(), 0);
  int n = 1;
  // Written by a forked child, and in memory as when no child can be made.
  for (bool forked : {true, false}) {
    SCOPED_TRACE(forked ? "forked" : "in memory");
    forked_job::set_enabled(forked);
    // A failed unlink leaves its temporary file, whose name the next save
    // then skips: one call more than counted. Gone, as after a restart.
    for (const auto& e : fs::directory_iterator(fs::path(db_).parent_path())) {
      if (e.path().string().ends_with(".~~~")) fs::remove(e.path());
    }
    int calls = 0;
    {
      DeviceFaults count;
      change(0);
      family::save_database(family::current());
      ASSERT_EQ(family::wait_for_save(), 0);
      calls = count.calls();
    }
    ASSERT_GE(calls, 4);  // open, write, fsync, rename and the folder's open and flush
    for (int error : {ENOSPC, EIO}) {
      for (int at = 1; at <= calls; ++at, ++n) {
        SCOPED_TRACE("error " + std::to_string(error) + " at call " + std::to_string(at));
        const std::string before = read_file(db_);
        change(n);
        {
          DeviceFaults faults;
          faults.fail_from(at, error);
          family::save_database(family::current());
          EXPECT_EQ(family::wait_for_save(), 1);
          EXPECT_TRUE(family::last_save_failed());
          EXPECT_GE(faults.failed(), 1);
        }
        const std::string failed = read_file(db_);
        family::save_database(family::current());
        ASSERT_EQ(family::wait_for_save(), 0);
        const std::string good = read_file(db_);
        EXPECT_NE(good, before);
        EXPECT_TRUE(failed == before || failed == good);
        EXPECT_TRUE(opens_as_family(db_));
      }
    }
  }
  forked_job::set_enabled(true);
}

// The device fails at every file call of a close (its last save, the
// checksums and the rotation of the backups): the database and every backup
// stay whole and open, and the database opens and closes again afterwards.
TEST_F(FamilyFaults, CloseSweep) {
  write_file(db_, kFamily);
  // Two closes with changes: the database and two generations of backups.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(open(), 0);
    change(100 + i);
    family::close_database(family::current());
  }
  const std::string start = read_file(db_);
  std::set<std::string> states{start, read_file(store("family.qvn.~~0")), read_file(store("family.qvn.~~1"))};
  int calls = 0;
  {
    ASSERT_EQ(open(), 0);
    change(200);
    DeviceFaults count;
    family::close_database(family::current());
    calls = count.calls();
  }
  ASSERT_GE(calls, 8);
  states.insert(read_file(db_));
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("at call " + std::to_string(at));
    // Back to the state before that close.
    write_file(db_, start);
    ASSERT_EQ(open(), 0);
    change(200);
    host_.answers.assign(4, model::Answer::Abort);
    {
      DeviceFaults faults;
      faults.fail_from(at, at % 2 ? EIO : ENOSPC);
      family::close_database(family::current());
    }
    EXPECT_TRUE(opens_as_family(db_));
    EXPECT_TRUE(states.count(read_file(db_)));
    for (int g = 0; g < family::kBackupGenerations; ++g) {
      const std::string backup = store("family.qvn.~~" + std::to_string(g));
      if (!fs::exists(backup)) continue;
      EXPECT_TRUE(opens_as_family(backup)) << g;
    }
    ASSERT_EQ(open(), 0);
    change(300 + at);
    family::close_database(family::current());
    EXPECT_FALSE(family::last_save_failed());
    states.insert(read_file(db_));
    // The rotation moved the backups on: the next round starts from the same files.
    for (int g = 0; g < family::kBackupGenerations; ++g) {
      const std::string backup = store("family.qvn.~~" + std::to_string(g));
      if (fs::exists(backup)) states.insert(read_file(backup));
    }
  }
}

// Temporary files that interrupted saves and backup copies of this database,
// and writes of the store's list of the program's own changes, left beside
// it and in the store folder go when it is opened; those of a running
// process and of other files stay.
TEST_F(FamilyFaults, StaleTemporaryFilesGoOnOpen) {
  write_file(db_, kFamily);
  const std::string dead = std::to_string(ended_process_id());
  const std::string live = std::to_string(getpid());
  const std::string gone[] = {dir_.n(".family.qvn." + dead + "_0.~~~"), dir_.n(".family.qvn." + dead + "_17.~~~"),
                              store(".family.qvn.~~0." + dead + "_3.~~~"), store("..store-changes." + dead + "_5.~~~")};
  const std::string kept[] = {dir_.n(".family.qvn." + live + "_4.~~~"),    dir_.n(".other.qvn." + dead + "_1.~~~"),
                              dir_.n(".family.qvn." + dead + "_x.~~~"),    dir_.n("family.qvn." + dead + "_1.~~~"),
                              store("..store-changes." + live + "_6.~~~"), store(".store-changes." + dead + "_7.~~~"),
                              dir_.n("..store-changes." + dead + "_8.~~~")};
  for (const std::string& f : gone) write_file(f, "partial");
  for (const std::string& f : kept) write_file(f, "partial");
  ASSERT_EQ(open(), 0);
  for (const std::string& f : gone) EXPECT_FALSE(fs::exists(f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

// A pipe, a device or a socket in place of the database is refused at once
// with a message, even when a backup exists.
TEST_F(FamilyFaults, OnlyRegularFilesOpen) {
  write_file(store("family.qvn.~~0"), kFamily);
  ASSERT_EQ(mkfifo(db_.c_str(), 0600), 0);
  const int status = run_with_deadline(
      [&] {
        if (open() != 1 || family::current().is_open() || !family::current().path.empty()) return 1;
        if (host_.messages.size() != 1 || host_.messages[0].find(u"not a regular file") == std::u16string::npos)
          return 2;
        return 0;
      },
      std::chrono::seconds(10));
  EXPECT_EQ(status, 0);
  const std::u16string device = u"/dev/null";
  EXPECT_TRUE(family::open_database(family::current(), device.c_str()).failed());
  ASSERT_FALSE(host_.messages.empty());
  EXPECT_NE(host_.messages.back().find(u"not a regular file"), std::u16string::npos);
}

// A database path that is a link to something that is not a file of ours (a
// file of the system that reads as empty, a pipe): the close may fail to
// save, but it never removes or replaces what the link names, nor the link.
TEST_F(FamilyFaults, CloseLeavesALinkToASpecialFileAlone) {
  write_file(store("family.qvn.~~0"), kFamily);
  ASSERT_EQ(symlink("/proc/self/environ", db_.c_str()), 0);
  ASSERT_EQ(open(), 0);  // the backup's content, the damaged file set aside
  change(1);
  family::close_database(family::current());
  std::error_code ec;
  ASSERT_TRUE(fs::is_symlink(db_, ec)) << "the close removed the link";
  EXPECT_EQ(fs::read_symlink(db_, ec), "/proc/self/environ");

  // A link to a pipe: a save is refused, the pipe stays a pipe.
  const std::string pipe = dir_.n("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::u16string linked = dir_.p("linked.qvn");
  ASSERT_EQ(symlink(pipe.c_str(), dir_.n("linked.qvn").c_str()), 0);
  EXPECT_NE(fileutil::write_all(linked.c_str(), "x", 1), 0);
  EXPECT_TRUE(fs::is_fifo(pipe, ec));
  EXPECT_TRUE(fs::is_symlink(dir_.n("linked.qvn"), ec));
}

}  // namespace
