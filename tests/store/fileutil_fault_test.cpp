// The file layer under a failing device, and the kinds of entries it refuses to read.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "store/xml.h"
#include "tests/store/device_faults.h"
#include "tests/store/fileutil_scratch.h"

namespace {

using Call = fileutil::fault::Call;

class FileFaults : public FileScratch {};

// Only regular files are read: a pipe without a writer, a socket, a device
// and a folder are refused at once with 10304, through every reader.
TEST_F(FileFaults, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo(n("pipe").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = n("sock");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directories(n("folder"));
  make_file("plain.xml", "<Family/>");

  const std::u16string pipe = p("pipe");
  for (const std::u16string& path : {pipe, p("sock"), p("folder"), std::u16string(u"/dev/null")}) {
    SCOPED_TRACE(strutil::wide_to_utf8(path));
    const int status = run_with_deadline(
        [&] {
          fileutil::Handle h = fileutil::kInvalidHandle;
          if (fileutil::open_read(&h, path.c_str(), fileutil::kOpenReadOnly) == 0) return 1;
          if (g_last_error != err::open || h != fileutil::kInvalidHandle) return 2;
          if (fileutil::open_read(&h, path.c_str(), 0) == 0) return 3;
          std::unique_ptr<char[]> data;
          if (fileutil::read_all(path.c_str(), data, nullptr) == 0 || data) return 4;
          xml doc(0);
          if (doc.load(nullptr, path.c_str()) == 0 || g_last_error != err::open) return 5;
          if (doc.load_from_encrypted_file(nullptr, path.c_str(), "Family") == 0) return 6;
          return 0;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(status, 0);
  }
  close(sock);

  // A link to a regular file is read as that file.
  fs::create_symlink(n("plain.xml"), n("link.xml"));
  xml doc(0);
  EXPECT_EQ(doc.load(nullptr, p("link.xml").c_str()), 0);
}

// Every kind of call failing, once or for good, while a file is replaced:
// the old file stays whole and the failure is reported; no temporary file
// is left unless removing it was what failed.
TEST_F(FileFaults, ReplacementUnderFailingCalls) {
  struct Case {
    Call call;
    int nth;  // of that kind, within one replacement
    int error;
    bool sticky;
    int code;
  };
  const Case cases[] = {
      {Call::open, 1, EIO, true, err::create},     {Call::write, 1, ENOSPC, true, err::write},
      {Call::write, 1, EIO, false, 0},  // one failed write is tried again
      {Call::fsync, 1, EIO, true, err::write},     {Call::rename, 1, ENOSPC, true, err::create},
      {Call::fsync, 2, EIO, true, err::write},  // the folder's flush, after the rename
      {Call::open, 2, EIO, true, err::write},   // opening the folder to flush it
  };
  const std::string data(100000, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call) * 100 + c.nth);
    make_file("db.xml", "old");
    {
      DeviceFaults faults;
      faults.fail_from(c.call, c.nth, c.error, c.sticky);
      const int result = fileutil::write_all(p("db.xml").c_str(), data.data(), data.size());
      if (c.code == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(content("db.xml"), data);
        continue;
      }
      EXPECT_EQ(result, 1);
      EXPECT_EQ(g_last_error, c.code);
      EXPECT_GE(faults.failed(), 1);
    }
    // After the folder flush failed the new data is in place, but not known
    // to survive a power cut; before it the old file is untouched.
    const bool after_rename = c.nth == 2;
    EXPECT_EQ(content("db.xml"), after_rename ? data : "old");
    EXPECT_TRUE(temp_leftovers("").empty());
  }
  // A temporary file that cannot be removed stays, and the old file with it.
  make_file("db.xml", "old");
  {
    DeviceFaults faults;
    faults.fail_from(Call::unlink, 1, EIO);
    fileutil::AtomicFile file;
    ASSERT_EQ(file.open(p("db.xml").c_str()), 0);
    file.discard();
  }
  EXPECT_EQ(content("db.xml"), "old");
  EXPECT_EQ(temp_leftovers("").size(), 1u);
}

// The removal and renaming of whole files report a failing device.
TEST_F(FileFaults, RenameAndRemoveReportTheDevice) {
  make_file("a", "a");
  DeviceFaults faults;
  faults.fail_from(Call::rename, 1, EIO);
  EXPECT_EQ(fileutil::rename(p("a").c_str(), p("b").c_str()), 1);
  EXPECT_EQ(g_last_error, err::rename);
  faults.fail_from(Call::unlink, 1, EIO);
  EXPECT_EQ(fileutil::remove(p("a").c_str()), 1);
  EXPECT_EQ(g_last_error, err::remove);
  faults.heal();
  EXPECT_EQ(fileutil::rename(p("a").c_str(), p("b").c_str()), 0);
  EXPECT_EQ(fileutil::remove(p("b").c_str()), 0);
  EXPECT_GT(faults.calls(), 0);
}

}  // namespace
