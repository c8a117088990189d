/*
 * Checks that a document saved in each packing mode loads back unchanged, and that failed saves
 * and loads leave the right document, error code, log line and folder content. The fixture builds
 * doc_ and keeps its compact text in compact_ as the reference. Tests save doc_ under out, load
 * the file into loaded_ through load(), and compare the texts. Folder listings taken before and
 * after reveal leftover files, and FolderWatch reveals those that existed only briefly.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "store/compress_container.h"
#include "store/crypt_container.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "tests/store/container_scratch.h"

namespace {

// The names that appear in a folder while it is watched, even those that go
// again before anyone looks.
class FolderWatch {
 public:
  // Without IN_NONBLOCK the read in appeared() would wait forever once the queue is empty. Only
  // new and moved-in names are asked for, so opening or reading an existing file reports nothing.
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns its descriptor; a copy would close it a second time.
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Must be checked before the result is used: a watch that failed to start also reports no names,
  // and the test would pass without having looked.
  bool watching() const { return fd_ >= 0 && watch_ >= 0; }
  // Drains the queue, so a second call gives only the names that came after the first.
  std::vector<std::string> appeared() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event without a name has len 0 and nothing to read behind the header.
        if (event->len) names.emplace_back(event->name);
        // Events vary in size, and len includes the padding after the name. With a 16-byte header
        // and a len of 16, the next event starts 32 bytes on.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  int watch_ = -1;
};

class XmlPacked : public ContainerScratch {
 protected:
  void SetUp() override {
    // The base class goes first because the folders are made inside its scratch folder, and logs
    // must exist before the trace file is opened in it.
    ContainerScratch::SetUp();
    fs::create_directories(n("out"));
    fs::create_directories(n("logs"));
    trace::open(p("logs/trace.log").c_str());
    EXPECT_EQ(doc_.create(nullptr, "Family"), 0);
    EXPECT_EQ(doc_.set_attr(0, "Family/version", "2.5.0"), 0);
    for (int i = 0; i < 300; ++i) {
      // The append moves cursor 0 to the new person, so the two writes below go to that one. The
      // name holds an ampersand, quotes and a two-byte UTF-8 character, which have to survive
      // saving and loading.
      EXPECT_EQ(doc_.append(0, "Family/persons/person"), 0);
      EXPECT_EQ(doc_.set_attr_int(0, "Family/persons/person/id", i), 0);
      EXPECT_EQ(doc_.set_text(0, "Family/persons/person/name", "K J & \"A\" \xC3\xA1"), 0);
    }
    EXPECT_EQ(doc_.save_to_string(0, nullptr, &compact_, xml::kWriteCompact), 0);
  }
  void TearDown() override {
    trace::close();
    ContainerScratch::TearDown();
  }

  // The temporary folder is the scratch folder itself.
  std::set<std::string> temp_folder() const {
    // Lists direct entries only. Files written into out do not change the set, so it can be
    // compared before and after a save.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // Closes the trace before reading the file and reopens it for appending, which keeps the earlier
  // lines. The result is the whole log since SetUp, not just the lines of the last load.
  std::string log() {
    trace::close();
    const std::string text = content("logs/trace.log");
    trace::open(p("logs/trace.log").c_str(), "a");
    return text;
  }
  // Loads a file and gives its compact text ("" when the document is empty).
  int load(const std::string& rel, const char* root, std::string* text) {
    g_last_error = 0;
    // The known content tells three outcomes apart: replaced by the file, emptied, or left as it
    // was.
    EXPECT_EQ(loaded_.create(nullptr, "Leftover"), 0);
    XmlCursorHandle c = 7;
    const int rc = loaded_.load_from_encrypted_file(&c, p(rel).c_str(), root);
    text->clear();
    if (loaded_.is_cursor_open(0)) {
      EXPECT_EQ(loaded_.save_to_string(0, nullptr, text, xml::kWriteCompact), 0);
    }
    return rc;
  }

  xml doc_{0};
  xml loaded_{0};
  std::string compact_;
};

TEST_F(XmlPacked, EveryModeReadsBack) {
  const auto before = temp_folder();
  // Indexed by mode. Modes 2 and 3 look alike from outside because both have the crypt container
  // outermost.
  const char* starts[] = {"<Family ", "<compress>", "<crypt>", "<crypt>"};
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    const std::string rel = "out/db" + std::to_string(mode);
    ASSERT_EQ(doc_.save_packed(0, p(rel).c_str(), mode), 0);
    EXPECT_EQ(content(rel).rfind(starts[mode], 0), 0u);
    std::string text;
    ASSERT_EQ(load(rel, "Family", &text), 0);
    EXPECT_EQ(text, compact_);
    EXPECT_EQ(temp_folder(), before);
  }
  EXPECT_EQ(content("out/db0"), compact_);
  // mode 3 is a compress container inside a crypt container
  ASSERT_EQ(crypto::decrypt_file(p("out/db3").c_str(), p("out/inner").c_str()), 0);
  EXPECT_EQ(content("out/inner").rfind("<compress><method/>d o16 m20<name/>", 0), 0u);
  EXPECT_EQ(log().find(":ERROR:"), std::string::npos);
}

// The plain text of a packed database never lands on disk, not even for a
// moment: neither in the temporary folder nor beside the file.
TEST_F(XmlPacked, PackedFilesOpenWithoutAPlainCopyOnDisk) {
  // The plain mode is left out, since its file is the plain text itself.
  for (int mode : {xml::kPackCompress, xml::kPackCrypt, xml::kPackCompressCrypt}) {
    SCOPED_TRACE(mode);
    const std::string rel = "out/db" + std::to_string(mode);
    ASSERT_EQ(doc_.save_packed(0, p(rel).c_str(), mode), 0);
    // The watches start after the save, so they see only what the load creates. A watch does not
    // reach into subfolders, so out needs its own.
    FolderWatch temp(dir_.string());
    FolderWatch beside(n("out"));
    ASSERT_TRUE(temp.watching() && beside.watching());
    std::string text;
    ASSERT_EQ(load(rel, "Family", &text), 0);
    EXPECT_EQ(text, compact_);
    EXPECT_EQ(temp.appeared(), std::vector<std::string>{});
    EXPECT_EQ(beside.appeared(), std::vector<std::string>{});
  }
}

TEST_F(XmlPacked, FailedSavesLeaveNothingBehind) {
  const auto before = temp_folder();
  // A folder already stands at the target path, so no mode can put its file there.
  fs::create_directories(n("out/folder"));
  for (int mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(doc_.save_packed(0, p("out/folder").c_str(), mode), 1) << mode;
    EXPECT_EQ(temp_folder(), before) << mode;
  }
  // Modes run from 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(doc_.save_packed(0, p("out/x").c_str(), 4), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc_.save_packed(0, nullptr, 1), 1);
  EXPECT_FALSE(present("out/x"));
}

TEST_F(XmlPacked, CompressOfCryptFailsTheRootCheck) {
  const auto before = temp_folder();
  ASSERT_EQ(doc_.save_packed(0, p("out/db.crypt").c_str(), xml::kPackCrypt), 0);
  // This nests the containers the other way round from mode 3. Loading removes the compression but
  // not the crypt layer beneath it, so the root found is crypt instead of Family.
  ASSERT_EQ(pack::compress_file(p("out/db.crypt").c_str(), p("out/db.wrapped").c_str()), 0);
  std::string text;
  EXPECT_EQ(load("out/db.wrapped", "Family", &text), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(loaded_.is_cursor_open(0));
  EXPECT_NE(log().find("[xml::load_from_encrypted_file] :ERROR: xml root error (expected=Family,actual=crypt)"),
            std::string::npos);
  EXPECT_EQ(temp_folder(), before);
  // without an expected root, whatever was unpacked is the document
  EXPECT_EQ(load("out/db.wrapped", nullptr, &text), 0);
  EXPECT_EQ(text.rfind("<crypt><method/>AES<size/>", 0), 0u);
  EXPECT_EQ(temp_folder(), before);
}

TEST_F(XmlPacked, WrongRootEmptiesTheDocumentAndIsLogged) {
  xml strings(0);
  EXPECT_EQ(strings.create(nullptr, "rcstrings"), 0);
  EXPECT_EQ(strings.set_text(0, "rcstrings/s", "x"), 0);
  ASSERT_EQ(strings.save_packed(0, p("out/lang").c_str(), xml::kPackCompressCrypt), 0);
  std::string text;
  EXPECT_EQ(load("out/lang", "Family", &text), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(text, "");
  EXPECT_NE(log().find("xml root error (expected=Family,actual=rcstrings) (last_error=10104)"), std::string::npos);
  // The same file loads once the expected root matches, so the failure above came from the root
  // check alone.
  EXPECT_EQ(load("out/lang", "rcstrings", &text), 0);
  EXPECT_EQ(text, "<rcstrings><s/>x</>");
}

TEST_F(XmlPacked, DamagedContainersAreLogged) {
  const auto before = temp_folder();
  ASSERT_EQ(doc_.save_packed(0, p("out/db.crypt").c_str(), xml::kPackCrypt), 0);
  ASSERT_EQ(doc_.save_packed(0, p("out/db.cmp").c_str(), xml::kPackCompress), 0);
  ASSERT_EQ(doc_.save_packed(0, p("out/db.both").c_str(), xml::kPackCompressCrypt), 0);
  for (const char* rel : {"out/db.crypt", "out/db.cmp", "out/db.both"}) {
    std::string s = content(rel);
    // Flips a single bit near the end and keeps the length, so the start of the container still
    // looks right.
    s[s.size() - 20] ^= 0x10;
    make_file(rel, s);
  }
  const std::string file = n("out/db.crypt");
  std::string text;
  EXPECT_EQ(load("out/db.crypt", "Family", &text), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(text, "");
  EXPECT_NE(log().find("Decrypt error (file=" + file + ",type=Family) (last_error=10104)"), std::string::npos);
  // With no expected root, the type in the log line stays empty. Damage here gives a checksum
  // error, while the damaged crypt file gave bad_data.
  EXPECT_EQ(load("out/db.cmp", nullptr, &text), 1);
  EXPECT_EQ(g_last_error, err::checksum);
  EXPECT_NE(log().find("Decompress error (file=" + n("out/db.cmp") + ",type=) (last_error=10107)"), std::string::npos);
  // The crypt layer is outermost, so the failure is reported as a decrypt error and not as a
  // decompress error.
  EXPECT_EQ(load("out/db.both", "Family", &text), 1);
  EXPECT_NE(log().find("Decrypt error (file=" + n("out/db.both") + ",type=Family)"), std::string::npos);
  EXPECT_EQ(temp_folder(), before);
  // a file that cannot be read leaves the document as it was
  EXPECT_EQ(load("out/missing", "Family", &text), 1);
  EXPECT_EQ(text, "<Leftover></>");
  XmlCursorHandle c;
  EXPECT_EQ(loaded_.load_from_encrypted_file(&c, nullptr, "Family"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

}  // namespace
