// Opening and closing a database: versions, container forms, the fallback to
// the newest backup, the id counter, repairs, the store check, the last save
// of a close and the rotation of the backups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/family.h"
#include "model/host.h"
#include "tests/support/fake_host.h"
#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// The version attribute brings its own leading blank, so an empty string gives a plain <Family>
// root with no version at all. The body is inserted as it is, which lets a test pass broken or odd
// XML.
std::string family_text(const std::string& version_attr, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Family" + version_attr + ">" + body + "</Family>";
}

// All records draw on one run of ids: persons 1 and 2, couple 3, event 4. The links agree in both
// directions (persons to couple, couple to persons and wedding, event to couple), so opening this
// text finds no link to repair. Keep them in step when adding records.
constexpr const char* kSmallFamily =
    "<persons><person id=\"1\" sex=\"male\"><names><name>Bela Kovacs</name></names>"
    "<couples><couple>3</couple></couples></person>"
    "<person id=\"2\" sex=\"female\"><names><name>Anna Kovacs</name></names>"
    "<couples><couple>3</couple></couples></person></persons>"
    "<couples><couple id=\"3\"><p1>1</p1><p2>2</p2><wedding>4</wedding></couple></couples>"
    "<events><event id=\"4\" type=\"MARR\" cid=\"3\"><date>1899</date><plinks><plink>1</plink><plink>2</plink>"
    "</plinks></event></events>";

class FamilyOpen : public testfs::DatabaseFileTest {
 protected:
  // Generation 0 is the newest backup and higher numbers are older.
  std::string backup(int generation) const { return store("family.qvn.~~" + std::to_string(generation)); }
  // Reads the document in memory, not the file on disk, so it shows what opening made of the data.
  std::string text(const char* path) { return read_text(family::current().doc, path); }
  // Six slots are looked at although a rotation keeps four, so a copy pushed into slot 4 or 5
  // would be counted and not overlooked.
  int backups() const {
    int n = 0;
    for (int g = 0; g < 6; ++g) n += fs::exists(backup(g)) ? 1 : 0;
    return n;
  }
};

TEST_F(FamilyOpen, VersionTable) {
  struct Case {
    const char* attr;
    bool opens;
  };
  // The limit is 2.5.0: a higher version is refused, while a lower, missing or empty one opens.
  // "10.0.0" comes out wrong if versions are compared as text, since "1" sorts before "2"; "2.5"
  // covers a version with fewer parts.
  const Case cases[] = {
      {" version=\"2.5.1\"", false}, {" version=\"3.0\"", false},  {" version=\"2.5.0\"", true},
      {" version=\"2.4.9\"", true},  {"", true},                   {" version=\"\"", true},
      {" version=\"2.5\"", true},    {" version=\"10.0.0\"", false},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because closing the case before may have saved over the file. By
    // the last case an earlier close has also left a backup, so the refusal of 10.0.0 shows that a
    // version too new does not fall back to it.
    write_file(db_, family_text(c.attr, kSmallFamily));
    host_.messages.clear();
    const int result = open();
    EXPECT_EQ(result, c.opens ? 0 : 1) << c.attr;
    EXPECT_EQ(family::current().is_open(), c.opens) << c.attr;
    if (c.opens) {
      EXPECT_TRUE(host_.messages.empty()) << c.attr;
      EXPECT_EQ(family::current().path, path_);
      EXPECT_EQ(u8(family::current().mmfiles_dir), db_ + "_mmfiles");
      family::close_database(family::current());
    } else {
      // An ASSERT, because the next lines index the first message and must not run on an empty
      // list.
      ASSERT_EQ(host_.messages.size(), 1u) << c.attr;
      EXPECT_NE(host_.messages[0].find(u"newer version"), std::u16string::npos);
      EXPECT_NE(host_.messages[0].find(path_), std::u16string::npos);
      // A refused open leaves neither path nor store folder behind, unlike a close, which keeps
      // the path.
      EXPECT_TRUE(family::current().path.empty());
      EXPECT_TRUE(family::current().mmfiles_dir.empty());
      // The refused file is left as it was.
      EXPECT_EQ(read_file(db_), family_text(c.attr, kSmallFamily)) << c.attr;
    }
  }
}

TEST_F(FamilyOpen, EveryContainerForm) {
  // The same document is packed in four ways, and opening must recognise the form from the file
  // itself, as open() is told nothing of the mode.
  for (int mode : {xml::kPackPlain, xml::kPackCompress, xml::kPackCrypt, xml::kPackCompressCrypt}) {
    xml doc;
    XmlCursorHandle c = 0;
    ASSERT_EQ(doc.parse(&c, family_text(" version=\"2.5.0\"", kSmallFamily).c_str()), 0);
    ASSERT_EQ(doc.save_packed(0, path_.c_str(), mode), 0);
    ASSERT_EQ(open(), 0) << mode;
    // Reading a name from deep in the document shows that the content was unpacked whole, not just
    // that the file was accepted.
    EXPECT_EQ(text("Family/persons/person[id=2]/names/name"), "Anna Kovacs") << mode;
    family::close_database(family::current());
    // The close writes the plain form.
    EXPECT_NE(read_file(db_).find("<?xml"), std::string::npos);
  }
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(FamilyOpen, DamagedFileOpensTheNewestBackupAndIsKeptAside) {
  // The backup has a name that the damaged file lacks, so the text read later tells which of the
  // two was loaded.
  write_file(backup(0), family_text(" version=\"2.5.0\"", "<persons><person id=\"5\"><names><name>From Backup</name>"
                                                          "</names></person></persons>"));
  // Cut off in the middle of a tag, as a write that broke off would leave it.
  const std::string damaged = "<?xml version=\"1.0\"?><Family version=\"2.5.0\"><persons><person id=\"5\"><na";
  write_file(db_, damaged);

  ASSERT_EQ(open(), 0);
  // The path stays that of the database and not that of the backup, otherwise the next save would
  // go into the store folder.
  EXPECT_EQ(family::current().path, path_);
  EXPECT_EQ(text("Family/persons/person[id=5]/names/name"), "From Backup");
  EXPECT_EQ(read_file(store("family.qvn.damaged")), damaged);
  // The user is told once, with nothing to decide, and the text names the place where the damaged
  // file was put.
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.message_buttons[0], model::Buttons::Ok);
  EXPECT_NE(u8(host_.messages[0]).find(store("family.qvn.damaged")), std::string::npos);

  // The next save writes the backup's content under the database's own path.
  family::close_database(family::current());
  xml saved;
  XmlCursorHandle c = 0;
  ASSERT_EQ(saved.load(&c, path_.c_str()), 0);
  EXPECT_TRUE(saved.exists(0, "Family/persons/person[id=5]"));

  // Damaged again: an earlier copy set aside is never overwritten.
  write_file(db_, "garbage");
  // The fallback works a second time. The name "family.qvn.damaged" is taken by now, so this copy
  // goes to the same name with ".1" added, and the first copy must still hold its old bytes.
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(read_file(store("family.qvn.damaged")), damaged);
  EXPECT_EQ(read_file(store("family.qvn.damaged.1")), "garbage");
}

// With no file there is nothing to set aside, so the backup is opened without a message and no
// ".damaged" file appears.
TEST_F(FamilyOpen, MissingFileWithBackupOpensSilently) {
  write_file(backup(0), family_text(" version=\"2.5.0\"", kSmallFamily));
  ASSERT_EQ(open(), 0);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_FALSE(fs::exists(store("family.qvn.damaged")));
}

TEST_F(FamilyOpen, UnreadableFileWithoutUsableBackupIsRefused) {
  // Both passes expect the same refusal: first with no backup at all, then with one that is
  // well-formed XML but has the wrong root element and so does not count as a database.
  for (const bool with_backup : {false, true}) {
    write_file(db_, "<Family><unclosed>");
    if (with_backup) write_file(backup(0), "<NotFamily/>");
    host_.messages.clear();
    EXPECT_EQ(open(), 1);
    EXPECT_FALSE(family::current().is_open());
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].find(u"inconsistent"), std::u16string::npos);
    EXPECT_NE(host_.messages[0].find(path_), std::u16string::npos);
    EXPECT_TRUE(family::current().path.empty());
    EXPECT_TRUE(family::current().mmfiles_dir.empty());
    // With no usable backup the unreadable file stays where it is, byte for byte; it is not moved
    // aside.
    EXPECT_EQ(read_file(db_), "<Family><unclosed>");
  }
  // A path that does not fit is refused, never cut.
  const std::u16string long_path = dir_.p(std::string(1100, 'a'));
  // Called directly and not through open(), because the test needs the message inside the result
  // as well as the failure.
  const err::Result refused = family::open_database(family::current(), long_path.c_str());
  EXPECT_TRUE(refused.failed());
  // The caller learns what the user was told.
  ASSERT_FALSE(host_.messages.empty());
  // The last message is compared, not the first, because the list still holds the one from the
  // loop above.
  EXPECT_EQ(refused.message, host_.messages.back());
  EXPECT_NE(refused.message.find(u"inconsistent"), std::u16string::npos);
  EXPECT_TRUE(family::open_database(family::current(), u"").failed());
  EXPECT_TRUE(family::open_database(family::current(), nullptr).failed());
}

TEST_F(FamilyOpen, StoreFolderThatCannotBeMadeIsRefused) {
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  // A plain file takes the name the store folder needs. The database itself is valid, so the
  // refusal can come only from the folder.
  write_file(db_ + "_mmfiles", "a file in the way");
  EXPECT_EQ(open(), 1);
  EXPECT_FALSE(family::current().is_open());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(u8(host_.messages[0]).find("Could not create \"" + db_ + "_mmfiles\" folder."), std::string::npos);
  EXPECT_TRUE(family::current().path.empty());
  EXPECT_TRUE(family::current().mmfiles_dir.empty());
}

// The counter never hands out an id the file already uses.
TEST_F(FamilyOpen, IdCounterTable) {
  // Five bytes, the size that file record 41 states. The store check thus finds nothing to ask,
  // which the empty message list at the end of the test relies on.
  write_file(store("a/ab/ab2/ab.txt"), "12345");
  const std::string records =
      "<persons><person id=\"1\"><couples><couple>3</couple></couples></person>"
      "<person id=\"2\"><couples><couple>3</couple></couples></person></persons>"
      "<couples><couple id=\"3\"><p1>1</p1><p2>2</p2></couple></couples>"
      "<events><event id=\"10\" type=\"BIRT\" pid=\"1\"/></events>"
      "<cities><city id=\"11\"><memo><item id=\"40\" type=\"link\"/></memo></city></cities>"
      "<mmfiles><file id=\"41\"><rname>a\\ab\\ab2\\ab.txt</rname><size>5</size><ref>1</ref></file></mmfiles>"
      "<todos><todo id=\"42\">call</todo></todos>";
  struct Case {
    std::string stored;
    std::string body;
    int expected;
  };
  // The counter becomes the larger of the stored value and the highest used id plus one: 5 is
  // raised to 43, while 100 stays. With no ids it starts at 1. An id of 2147483647 leaves the
  // counter at that value, since one more would overflow an int.
  const Case cases[] = {
      {"", records, 43},
      {"<next_inner_id>0</next_inner_id>", records, 43},
      {"<next_inner_id>5</next_inner_id>", records, 43},
      {"<next_inner_id>-7</next_inner_id>", records, 43},
      {"<next_inner_id>100</next_inner_id>", records, 100},
      {"<next_inner_id>43</next_inner_id>", records, 43},
      {"", "", 1},
      {"<next_inner_id>0</next_inner_id>", "", 1},
      {"", "<persons><person id=\"7\"/></persons>", 8},
      {"", "<todos><todo id=\"2147483647\"/></todos>", 2147483647},
  };
  for (const Case& c : cases) {
    write_file(db_, family_text(" version=\"2.5.0\"", c.stored + c.body));
    ASSERT_EQ(open(), 0) << c.stored << c.body;
    EXPECT_EQ(family::current().peek_id(), c.expected) << c.stored << c.body;
    family::reset_state(family::current());
  }
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(FamilyOpen, RepairsAndDerivedData) {
  // Person 1 has links of 0, an empty link and one good link to person 9, and lacks the entry for
  // couple 3 that names him. Couple 5 points to person 77, who does not exist. Event 4 has no
  // partner attributes, and there is no mmfiles element.
  write_file(db_, family_text(" version=\"2.5.0\"",
                              "<persons><person id=\"1\"><names><name>Bela</name></names>"
                              "<fathers><father>0</father><father type=\"adopted\">9</father><father/></fathers>"
                              "<children><child>0</child></children></person>"
                              "<person id=\"2\"><names><name>Anna</name></names><couples><couple>3</couple>"
                              "</couples></person><person id=\"9\"/></persons>"
                              "<couples><couple id=\"3\"><p1>1</p1><p2>2</p2></couple>"
                              "<couple id=\"5\"><p1>2</p1><p2>77</p2></couple></couples>"
                              "<events><event id=\"4\" type=\"MARR\" cid=\"3\"/></events>"));
  ASSERT_EQ(open(), 0);
  // The zero and the empty father are dropped; 9 stays because that person exists.
  EXPECT_EQ(list_ids(family::current().doc, "Family/persons/person[id=1]/fathers/father"), std::vector<int>{9});
  EXPECT_EQ(list_ids(family::current().doc, "Family/persons/person[id=1]/children/child"), std::vector<int>{});
  // Both partners list their couples; a missing partner is skipped.
  EXPECT_EQ(text("Family/persons/person[id=1]/couples/couple"), "3");
  // Person 2 listed couple 3 already and gains 5, so the repair adds what is missing without
  // doubling what is there.
  EXPECT_EQ(list_ids(family::current().doc, "Family/persons/person[id=2]/couples/couple"), (std::vector<int>{3, 5}));
  // The couple event carries its partners again.
  char attr[32] = {};
  // The last step of the path names an attribute of the event. Its value is derived from p1 of
  // couple 3, which the event refers to by cid.
  EXPECT_EQ(family::current().doc.get_attr(0, "Family/events/event[id=4]/p1", attr, sizeof attr), 0);
  EXPECT_STREQ(attr, "1");
  // Absent from the input, so opening must have created it.
  EXPECT_TRUE(family::current().doc.exists(0, "Family/mmfiles"));
  // Each start of the busy indication during the open was matched by an end.
  EXPECT_EQ(host_.busy_depth, 0);
}

// A stored file with a new size is asked about once; a new time alone never.
TEST_F(FamilyOpen, StoreCheck) {
  write_file(store("a/ab/ab2/ab.txt"), "12345");
  write_file(store("b/bb/bb2/bb.txt"), "12345");
  // File 1 has the right size but an old time, file 2 is recorded with 3 bytes where the disk has
  // 5, and files 3 and 4 are not on disk.
  const std::string body =
      "<mmfiles>"
      "<file id=\"1\"><rname>a\\ab\\ab2\\ab.txt</rname><chksum>x</chksum><datetime>1999-01-01T00:00:00Z</datetime>"
      "<size>5</size><ref>1</ref></file>"
      "<file id=\"2\"><rname>b\\bb\\bb2\\bb.txt</rname><chksum>x</chksum><size>3</size><ref>1</ref></file>"
      "<file id=\"3\"><rname>c\\cc\\cc2\\cc.txt</rname><size>3</size><ref>1</ref></file>"
      "<file id=\"4\"><rname>d\\dd\\dd2\\dd.txt</rname><size>3</size><ref>1</ref></file>"
      "</mmfiles>";
  write_file(db_, family_text(" version=\"2.5.0\"", body));
  // The answers are used in the order of the questions: Yes takes over the change of file 2, Yes
  // drops the record of file 3, No keeps the record of file 4. File 1 uses up no answer.
  host_.answers = {model::Answer::Yes, model::Answer::Yes, model::Answer::No};
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(host_.messages.size(), 3u);
  EXPECT_NE(u8(host_.messages[0]).find("\"" + store("b/bb/bb2/bb.txt") + "\" has been modified"), std::string::npos);
  EXPECT_EQ(host_.message_buttons[0], model::Buttons::YesNoAll);
  EXPECT_NE(u8(host_.messages[1]).find("\"" + store("c/cc/cc2/cc.txt") + "\" is missing"), std::string::npos);
  EXPECT_NE(u8(host_.messages[2]).find(store("d/dd/dd2/dd.txt")), std::string::npos);

  char checksum[mmfiles::kChecksumBuffer];
  // Computed from the file on disk, so the check below fails if the record still has its
  // placeholder "x".
  ASSERT_OK(mmfiles::file_checksum(strutil::utf8_to_wide(store("b/bb/bb2/bb.txt")).c_str(), checksum));
  EXPECT_EQ(text("Family/mmfiles/file[id=2]/size"), "5");
  EXPECT_EQ(text("Family/mmfiles/file[id=2]/chksum"), checksum);
  EXPECT_FALSE(text("Family/mmfiles/file[id=2]/datetime").empty());
  // The old time stays as stored: a time that differs while the size agrees is neither asked about
  // nor updated.
  EXPECT_EQ(text("Family/mmfiles/file[id=1]/datetime"), "1999-01-01T00:00:00Z");
  EXPECT_FALSE(family::current().doc.exists(0, "Family/mmfiles/file[id=3]"));
  EXPECT_TRUE(family::current().doc.exists(0, "Family/mmfiles/file[id=4]"));

  // The close saves the answers. In the next open file 2 has its new size and file 3 has no
  // record, which leaves the question for file 4.
  family::close_database(family::current());
  host_.messages.clear();
  host_.answers = {model::Answer::No};
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(host_.messages.size(), 1u);  // only the file that is still missing
  EXPECT_NE(u8(host_.messages[0]).find(store("d/dd/dd2/dd.txt")), std::string::npos);
}

// A store copied without its folder: "to all" answers the first question
// for every missing file, and the question of changed files stays its own.
TEST_F(FamilyOpen, StoreCheckAnswersToAll) {
  write_file(store("e/ee/ee2/ee.txt"), "12345");
  std::string body = "<mmfiles>";
  // Three records whose files do not exist, followed by file 4, which exists with 5 bytes but is
  // recorded with 3.
  for (int id = 1; id <= 3; ++id) {
    body += "<file id=\"" + std::to_string(id) + "\"><rname>c\\cc\\cc2\\" + std::to_string(id) +
            ".txt</rname><size>3</size><ref>1</ref></file>";
  }
  body += "<file id=\"4\"><rname>e\\ee\\ee2\\ee.txt</rname><size>3</size><ref>1</ref></file></mmfiles>";
  write_file(db_, family_text(" version=\"2.5.0\"", body));
  struct Case {
    model::Answer answer;
    bool kept;
  };
  // The order matters, as both passes use the same database file. "No to all" keeps the three
  // records, so the second pass finds them again; "yes to all" removes them and would leave the
  // other pass nothing to ask.
  for (const Case& c : {Case{model::Answer::NoToAll, true}, Case{model::Answer::YesToAll, false}}) {
    SCOPED_TRACE(c.kept ? "no to all" : "yes to all");
    // A host of its own for each pass starts with an empty message list and its own answers.
    model::FakeHost host;
    // Two answers serve four files: the first covers the three missing ones, the second goes to
    // the changed file. If "to all" carried over to changed files, the second question would not
    // be asked.
    host.answers = {c.answer, model::Answer::No};
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(u8(host.messages[0]).find("1.txt\" is missing"), std::string::npos);
    EXPECT_NE(u8(host.messages[1]).find("ee.txt\" has been modified"), std::string::npos);
    EXPECT_EQ(host.message_buttons[0], model::Buttons::YesNoAll);
    for (int id = 1; id <= 3; ++id) {
      EXPECT_EQ(family::current().doc.exists(0, xml::format_path("Family/mmfiles/file[id=%d]", id).c_str()), c.kept)
          << id;
    }
    // The No leaves the recorded size at 3, so the next pass asks about this file again.
    EXPECT_EQ(text("Family/mmfiles/file[id=4]/size"), "3");
    family::close_database(family::current());
  }
}

// --- Closing ------------------------------------------------------------------------------

// The states of rounds 1 to 3 are files of one size (told apart by their
// checksums), the fourth is longer (told apart by its size).
TEST_F(FamilyOpen, FiveClosesKeepFourBackupsNewestFirst) {
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  // The text changes in each round, so each close saves and rotates. After five rounds generation
  // 0 holds state 5, generation 3 holds state 2, and state 1 has dropped out.
  for (int round = 1; round <= 5; ++round) {
    ASSERT_EQ(open(), 0);
    const std::string state = "state " + std::to_string(round) + (round == 4 ? " and more" : "");
    ASSERT_OK(family::current().doc.set_text(0, "Family/description", state.c_str()));
    family::close_database(family::current());
    EXPECT_FALSE(family::current().is_open());
    EXPECT_EQ(family::current().path, path_);  // kept after closing
  }
  EXPECT_EQ(backups(), 4);
  // The newest backup is a copy of the file just written, not of the one it replaced.
  EXPECT_EQ(read_file(backup(0)), read_file(db_));
  for (int g = 0; g < 4; ++g) {
    EXPECT_NE(read_file(backup(g)).find("state " + std::to_string(5 - g)), std::string::npos) << g;
  }
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(FamilyOpen, UnchangedCloseDoesNotRotate) {
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  ASSERT_EQ(open(), 0);
  // The first close turns the hand-written text into the saved form and makes the first backup.
  // Only from here on can an unchanged close be expected to leave the same bytes.
  family::close_database(family::current());
  ASSERT_EQ(backups(), 1);
  const std::string written = read_file(db_);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(open(), 0);
    family::close_database(family::current());
    EXPECT_EQ(backups(), 1);
    EXPECT_EQ(read_file(db_), written);
  }
}

// A last save that cannot be written keeps the previous file; the user is
// asked, and the backups stay as they were.
TEST_F(FamilyOpen, FailedLastSaveAsksAndDoesNotRotate) {
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  ASSERT_EQ(open(), 0);
  // This round makes generation 0, so there is a backup that the failed close could wrongly shift.
  family::close_database(family::current());
  ASSERT_EQ(open(), 0);
  ASSERT_OK(family::current().doc.set_text(0, "Family/description", std::string(5000, 'x').c_str()));
  // A save without a close does not rotate, so the database file is now newer than generation 0.
  // That lets the test check the two separately after the failure.
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  const std::string saved = read_file(db_);
  const std::string newest_backup = read_file(backup(0));

  ASSERT_OK(
      family::current().doc.set_text(0, "Family/description", ("the newest state " + std::string(5000, 'z')).c_str()));
  {
    // The description alone has more than 5000 characters, so a limit of 1024 bytes makes the
    // write fail part of the way through.
    testfs::WriteLimit limit(1024);
    // Abort gives up the save but not the close: the database is no longer open afterwards.
    host_.answers = {model::Answer::Abort};
    family::close_database(family::current());
  }
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.message_buttons[0], model::Buttons::AbortRetryIgnore);
  EXPECT_EQ(u8(host_.messages[0]), "Error writing file \"" + db_ + "\".");
  EXPECT_FALSE(family::current().is_open());
  EXPECT_EQ(read_file(db_), saved);
  EXPECT_EQ(backups(), 1);
  EXPECT_EQ(read_file(backup(0)), newest_backup);
}

// Retry writes again; when it then succeeds the close goes on as usual.
TEST_F(FamilyOpen, RetryAfterAFailedLastSave) {
  // Lifts the write limit while the second question is being asked. The first write fails and is
  // asked about, the first Retry fails and is asked about, and the second Retry succeeds, which
  // gives two messages.
  class LiftingHost : public model::FakeHost {
   public:
    testfs::WriteLimit* limit = nullptr;
    model::Answer message(const std::u16string& text, model::Buttons buttons) override {
      // The base class goes first, so the question being asked is already in the list when its
      // size is checked.
      const model::Answer a = FakeHost::message(text, buttons);
      if (messages.size() == 2 && limit) limit->lift();
      return a;
    }
  };
  LiftingHost host;
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  ASSERT_EQ(open(), 0);
  ASSERT_OK(family::current().doc.set_text(0, "Family/description", std::string(5000, 'y').c_str()));
  {
    testfs::WriteLimit limit(1024);
    host.limit = &limit;
    host.answers = {model::Answer::Retry, model::Answer::Retry};
    family::close_database(family::current());
  }
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_NE(read_file(db_).find(std::string(5000, 'y')), std::string::npos);
  // The rotation happens once, after the write that succeeded, and not for the failed attempts.
  EXPECT_EQ(backups(), 1);
  EXPECT_EQ(read_file(backup(0)), read_file(db_));
  EXPECT_FALSE(family::last_save_failed());
}

TEST_F(FamilyOpen, DatabasePathReplacedByAFolder) {
  write_file(db_, family_text(" version=\"2.5.0\"", kSmallFamily));
  ASSERT_EQ(open(), 0);
  family::close_database(family::current());
  ASSERT_EQ(open(), 0);
  // A real change, so that the close has something to write and does not end as an unchanged one.
  ASSERT_OK(family::current().doc.set_text(0, "Family/description", "changed"));
  // The file has to go first, since a folder cannot be created under a name in use. The save then
  // cannot put its file in place of the folder.
  fs::remove(db_);
  fs::create_directory(db_);
  // Ignore goes on with the close without a saved file; the folder stays and the one backup is not
  // rotated.
  host_.answers = {model::Answer::Ignore};
  family::close_database(family::current());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_TRUE(fs::is_directory(db_));
  EXPECT_EQ(backups(), 1);
}

TEST_F(FamilyOpen, CloseWithoutDatabaseOnlyWaits) {
  family::close_database(family::current());
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_FALSE(fs::exists(db_));
}

// --- Backup names and folders ------------------------------------------------------------

TEST_F(FamilyOpen, BackupPaths) {
  // The file name appears twice: in the store folder's name, with "_mmfiles" added, and in the
  // backup's own name, with ".~~" and the generation.
  EXPECT_EQ(u8(family::backup_path(u"/data/family.qvn", 0)), "/data/family.qvn_mmfiles/family.qvn.~~0");
  // Backslashes in the path come back as forward slashes.
  EXPECT_EQ(u8(family::backup_path(u"C:\\data\\family.qvn", 3)), "C:/data/family.qvn_mmfiles/family.qvn.~~3");
  family::Database db;
  db.path = u"/x/y.qvn";
  db.mmfiles_dir = u"/x/y.qvn_mmfiles";
  EXPECT_EQ(u8(family::backup_path(db, 2)), "/x/y.qvn_mmfiles/y.qvn.~~2");
  // The result has 26 characters and a terminator, which fits 64 units but not the 10 offered
  // further down.
  char16_t out[64];
  ASSERT_NE(family::backup_path(db.path.c_str(), out, 64, 2), nullptr);
  EXPECT_EQ(u8(out), "/x/y.qvn_mmfiles/y.qvn.~~2");
  // Never cut: too small a buffer or too long a path fails with 10103.
  EXPECT_EQ(family::backup_path(db.path.c_str(), out, 10, 2), nullptr);
  EXPECT_EQ(g_last_error, err::buffer_length);
  const std::u16string long_path = u"/" + std::u16string(1010, u'a');
  // The path has 1011 characters, but the name is used twice, so the result would need 2034. The
  // form that returns a string reports this by an empty one, the buffer form by null.
  EXPECT_TRUE(family::backup_path(long_path.c_str(), 0).empty());
  EXPECT_EQ(g_last_error, err::buffer_length);
}

TEST_F(FamilyOpen, DeleteFolder) {
  write_file(dir_.n("tree/a.txt"), "a");
  write_file(dir_.n("tree/sub/b.txt"), "b");
  write_file(dir_.n("outside/keep.txt"), "keep");
  fs::permissions(dir_.n("tree/sub/b.txt"), fs::perms::owner_read);
  // Without write permission on the folder its entries cannot be removed, so the deletion has to
  // restore the permission before it can empty the folder.
  fs::permissions(dir_.n("tree/sub"), fs::perms::owner_read | fs::perms::owner_exec);
  // The link must be removed as a link. Following it would delete the file outside the tree, which
  // is checked below.
  fs::create_directory_symlink(dir_.n("outside"), dir_.n("tree/link"));
  EXPECT_EQ(family::delete_folder(dir_.p("tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir_.n("tree")));
  EXPECT_EQ(read_file(dir_.n("outside/keep.txt")), "keep");
  // A path to a plain file is refused, and so are an empty path and one that does not exist.
  EXPECT_EQ(family::delete_folder(dir_.p("outside/keep.txt").c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(family::delete_folder(u""), 1);
  EXPECT_EQ(family::delete_folder(dir_.p("missing").c_str()), 1);
}

}  // namespace
