// The export in the program's own format: the written database opens as one,
// its store holds every file it refers to under exactly the name it records,
// a second export replaces the first whole, a target that would reach the
// database itself is refused, and every failure leaves an earlier export
// as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exchange/gedcom_import.h"
#include "exchange/import_form.h"
#include "exchange/merge.h"
#include "exchange/own_export.h"
#include "model/database.h"
#include "model/database_pair.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "model/store_additions.h"
#include "store/fileutil.h"
#include "store/fileutil_pair.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/exchange/killed_at_call.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/store/device_faults.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

namespace fs = std::filesystem;
using namespace dbexchange;

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// The files below a folder, as "relative path=content", sorted.
std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file())
      out.insert(fs::relative(it->path(), folder).string() + "=" + testfs::read_file(it->path().string()));
  }
  return out;
}

std::string on_disk(std::string rname) {
  for (char& c : rname) {
    if (c == '\\') c = '/';
  }
  return rname;
}

class OwnExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    FamilyBuilder b;
    anna_ = b.person("Anna Kovacs", "female");
    bela_ = b.person("Bela Kovacs", "male");
    cili_ = b.person("Cili Kovacs", "female");
    erik_ = b.person("Erik Nagy", "male");
    b.couple(bela_, anna_);
    b.parent(cili_, bela_);
    b.parent(cili_, anna_);
    birth_ = b.birth(cili_, u"1900", {.city = u"Pecs"});
    db().path = dir_.p("home_mmfiles/live.qvn");
    db().mmfiles_dir = db().path + u"_mmfiles";
    fs::create_directories(dir_.n("home_mmfiles/live.qvn_mmfiles"));
    testfs::write_file(dir_.n("home_mmfiles/live.qvn"), "the live file");

    // Two different files of one name: the second is stored under another.
    photo_a_ = attach(anna_, "a/photo.jpg", "picture of Anna");
    photo_b_ = attach(bela_, "b/photo.jpg", "picture of Bela");
    photo_e_ = attach(erik_, "other.jpg", "picture of Erik");
    ASSERT_NE(photo_a_, photo_b_);
    // A document of Cili's birth, a web address and a record without a name.
    ASSERT_EQ(doc().append(0, (b.event_path(birth_) + "/docs/doc").c_str()), 0);
    doc_ = import("birth.txt", "certificate");
    ASSERT_EQ(doc().set_text(0, (b.event_path(birth_) + "/docs/doc/rname").c_str(), doc_.c_str()), 0);
    add_record("http://example.org/tree", true);
    add_record("", false);
    ASSERT_EQ(doc().set_int(0, "Family/settings/cur_person", cili_), 0);
  }
  void TearDown() override {
    fileutil::fault::set_hook(nullptr, nullptr);
    family::reset_state(db());
  }

  family::Database& db() { return family::current(); }
  xml& doc() { return db().doc; }

  std::string import(const std::string& name, const std::string& content) {
    testfs::write_file(dir_.n("in/" + name), content);
    char16_t out[mmfiles::kNameBuffer];
    EXPECT_EQ(mmfiles::import_file(db(), dir_.p("in/" + name).c_str(), out, mmfiles::kNameBuffer), 0);
    return u8(out);
  }
  std::string attach(int person, const std::string& name, const std::string& content) {
    const std::string rname = import(name, content);
    FamilyBuilder b(doc());
    const std::string path = b.person_path(person) + "/files/file";
    EXPECT_EQ(doc().append(0, path.c_str()), 0);
    EXPECT_EQ(doc().set_text(0, (path + "/rname").c_str(), rname.c_str()), 0);
    return rname;
  }
  // A reference of Anna's: a web address (the store keeps no record of
  // it), or a store record without a name.
  void add_record(const char* rname, bool is_virtual) {
    if (!is_virtual) {
      ASSERT_EQ(doc().append(0, "Family/mmfiles/file"), 0);
      ASSERT_EQ(doc().set_text(0, "Family/mmfiles/file/rname", rname), 0);
      ASSERT_EQ(doc().set_int(0, "Family/mmfiles/file/ref", 1), 0);
    }
    FamilyBuilder b(doc());
    const std::string path = b.person_path(anna_) + "/files/file";
    ASSERT_EQ(doc().append(0, path.c_str()), 0);
    ASSERT_EQ(doc().set_text(0, (path + "/rname").c_str(), rname), 0);
    if (is_virtual) {
      ASSERT_EQ(doc().set_attr(0, (path + "/rname/virtual").c_str(), "yes"), 0);
    }
  }
  void select(std::initializer_list<int> persons) {
    ASSERT_EQ(db().graph.build(doc()), 0);
    for (const int id : persons) {
      const int row = db().graph.id_map.find(id);
      ASSERT_GE(row, 0);
      db().graph.nodes[static_cast<size_t>(row)].flags |= ChartNode::kSelectedGenera;
    }
  }
  int run(const std::string& target, int flags, OwnExportResult* result = nullptr) {
    OwnExportOptions options;
    options.path = dir_.p(target);
    options.flags = flags;
    options.progress = [this](int p) { progress_.push_back(p); };
    done_ = export_database(db(), options, result);
    return done_.failed() ? 1 : 0;
  }

  err::Result done_;  // the last export's
  testfs::TempFolder dir_;
  testfs::EnglishTexts texts_;
  model::FakeHost host_;
  int anna_ = 0, bela_ = 0, cili_ = 0, erik_ = 0, birth_ = 0;
  std::string photo_a_, photo_b_, photo_e_, doc_;
  std::vector<int> progress_;
};

TEST_F(OwnExportTest, SelectedGeneraOpenAsADatabaseWithTheirFiles) {
  select({anna_, bela_, cili_});
  const uint64_t edits = doc().edits();
  const int counter = db().peek_id();
  OwnExportResult result;
  ASSERT_EQ(run("out/tree.qvn", kOnlySelected | kKeepAll, &result), 0) << done_.code;
  EXPECT_EQ(result.status, OwnExportStatus::ok);
  EXPECT_EQ(result.persons, 3);
  EXPECT_EQ(result.files, 3);
  // Each file under exactly the name its record holds, read-only; Erik's
  // picture, the web address and the nameless record copy nothing.
  const std::string store = dir_.n("out/tree.qvn_mmfiles");
  EXPECT_EQ(listing(store),
            (std::set<std::string>{on_disk(photo_a_) + "=picture of Anna", on_disk(photo_b_) + "=picture of Bela",
                                   on_disk(doc_) + "=certificate"}));
  EXPECT_TRUE(testfs::is_read_only(store + "/" + on_disk(photo_b_)));
  EXPECT_FALSE(fs::exists(dir_.n("out/tree.qvn_mmfiles.~new")));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));

  // The file as written: the version, the counter, no settings, no derived data.
  const std::string text = testfs::read_file(dir_.n("out/tree.qvn"));
  EXPECT_NE(text.find("version=\"2.5.0\""), std::string::npos);
  EXPECT_NE(text.find("<next_inner_id>" + std::to_string(counter) + "</next_inner_id>"), std::string::npos);
  for (const char* absent : {"<settings", "<accessories", " arg=", "<refno", "other.jpg"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("http://example.org/tree"), std::string::npos);

  // The live database is as it was.
  EXPECT_EQ(doc().edits(), edits);
  EXPECT_EQ(db().peek_id(), counter);

  family::Database out;
  ASSERT_EQ(family::open_database(out, dir_.p("out/tree.qvn").c_str()).code, 0);
  EXPECT_EQ(noderead::count(out.doc.find_node(0, "Family/persons"), "person"), 3);
  EXPECT_FALSE(out.doc.exists(0, "Family/settings"));
  EXPECT_TRUE(host_.messages.empty()) << u8(host_.messages.front());
  family::reset_state(out);
}

TEST_F(OwnExportTest, ExportingAgainReplacesTheFileAndTheWholeStore) {
  ASSERT_EQ(run("out/tree.qvn", kKeepAll), 0) << done_.code;
  EXPECT_EQ(listing(dir_.n("out/tree.qvn_mmfiles")).size(), 4u);  // Erik's picture too: the whole database
  testfs::write_file(dir_.n("out/tree.qvn_mmfiles/stray.txt"), "left by the user");
  OwnExportResult result;
  ASSERT_EQ(run("out/tree.qvn", kKeepAll & ~(kKeepFiles | kKeepPhoto | kKeepSources), &result), 0) << done_.code;
  EXPECT_EQ(result.files, 0);
  EXPECT_TRUE(fs::is_directory(dir_.n("out/tree.qvn_mmfiles")));
  EXPECT_TRUE(listing(dir_.n("out/tree.qvn_mmfiles")).empty());
  EXPECT_EQ(testfs::read_file(dir_.n("out/tree.qvn")).find("photo"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.n("out/tree.qvn_mmfiles.~old")));
}

TEST_F(OwnExportTest, TargetsThatReachTheDatabaseAreRefused) {
  const std::set<std::string> store = listing(dir_.n("home_mmfiles/live.qvn_mmfiles"));
  for (const char* target : {"home_mmfiles/live.qvn", "home_mmfiles/./live.qvn", "home_mmfiles/live.qvn_mmfiles/x.qvn",
                             "home_mmfiles/live.qvn_mmfiles/a/b/x.qvn", "home"}) {
    OwnExportResult result;
    EXPECT_EQ(run(target, kKeepAll, &result), 1) << target;
    EXPECT_EQ(done_.code, err::bad_data) << target;
    EXPECT_EQ(result.status, OwnExportStatus::same_as_open) << target;
    EXPECT_EQ(testfs::read_file(dir_.n("home_mmfiles/live.qvn")), "the live file") << target;
    EXPECT_EQ(listing(dir_.n("home_mmfiles/live.qvn_mmfiles")), store) << target;
  }
  EXPECT_FALSE(fs::exists(dir_.n("home_mmfiles/live.qvn_mmfiles/x.qvn")));
  // Beside the database is not in it.
  EXPECT_EQ(run("home_mmfiles/copy.qvn", kKeepAll), 0) << done_.code;
}

TEST_F(OwnExportTest, FailuresLeaveAnEarlierExportWhole) {
  ASSERT_EQ(run("out/tree.qvn", kKeepAll), 0) << done_.code;
  const std::string before = testfs::read_file(dir_.n("out/tree.qvn"));
  const std::set<std::string> store = listing(dir_.n("out/tree.qvn_mmfiles"));
  const auto expect_whole = [&](const char* step) {
    EXPECT_EQ(testfs::read_file(dir_.n("out/tree.qvn")), before) << step;
    EXPECT_EQ(listing(dir_.n("out/tree.qvn_mmfiles")), store) << step;
    EXPECT_FALSE(fs::exists(dir_.n("out/tree.qvn_mmfiles.~new"))) << step;
    EXPECT_FALSE(fs::exists(dir_.n("out/tree.qvn_mmfiles.~old"))) << step;
  };
  // A stored file that is there but cannot be read (by anyone but root).
  const std::string unreadable = dir_.n("home_mmfiles/live.qvn_mmfiles/" + on_disk(photo_b_));
  OwnExportResult result;
  if (geteuid() != 0) {
    fs::permissions(unreadable, fs::perms::none);
    EXPECT_EQ(run("out/tree.qvn", kKeepAll, &result), 1);
    fs::permissions(unreadable, fs::perms::owner_read);
    EXPECT_EQ(done_.code, txt::kCantCreateFile);
    EXPECT_EQ(result.status, OwnExportStatus::failed);
    EXPECT_EQ(u8(result.failed_path), unreadable);
    // The stored file is named, not the target.
    EXPECT_EQ(done_.message, importform::message_text(txt::kStoredFileUnreadable, result.failed_path));
    expect_whole("a stored file unreadable");
  }

  // A full disk: nothing can be written.
  for (const auto call : {fileutil::fault::Call::write, fileutil::fault::Call::rename}) {
    static fileutil::fault::Call failing;
    failing = call;
    fileutil::fault::set_hook([](fileutil::fault::Call c, void*) { return c == failing ? ENOSPC : 0; }, nullptr);
    EXPECT_EQ(run("out/tree.qvn", kKeepAll, &result), 1);
    fileutil::fault::set_hook(nullptr, nullptr);
    EXPECT_EQ(result.status, OwnExportStatus::failed);
    EXPECT_EQ(done_.message, importform::message_text(importform::kCannotCreateFile, dir_.p("out/tree.qvn")));
    expect_whole(call == fileutil::fault::Call::write ? "writes fail" : "renames fail");
  }
  // A new target: nothing at all is left behind.
  fileutil::fault::set_hook(
      [](fileutil::fault::Call c, void*) { return c == fileutil::fault::Call::write ? ENOSPC : 0; }, nullptr);
  EXPECT_EQ(run("new/tree.qvn", kKeepAll, &result), 1);
  fileutil::fault::set_hook(nullptr, nullptr);
  EXPECT_FALSE(fs::exists(dir_.n("new/tree.qvn")));
  EXPECT_FALSE(fs::exists(dir_.n("new/tree.qvn_mmfiles")));
  EXPECT_FALSE(fs::exists(dir_.n("new/tree.qvn_mmfiles.~new")));
}

// Stored files gone from the database's store (one replaced by a folder)
// are left out and named; everything else is exported, their records kept
// as the database keeps them.
TEST_F(OwnExportTest, MissingStoredFilesAreLeftOutAndNamed) {
  const std::string store = dir_.n("home_mmfiles/live.qvn_mmfiles/");
  std::vector<std::string> gone;
  for (const std::string& rname : {photo_b_, doc_}) {
    const std::string path = store + on_disk(rname);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(path);
    gone.push_back(path);
  }
  fs::create_directory(gone.back());
  OwnExportResult result;
  ASSERT_EQ(run("out/tree.qvn", kKeepAll, &result), 0) << done_.code << " " << u8(result.failed_path);
  EXPECT_EQ(result.status, OwnExportStatus::ok);
  EXPECT_EQ(result.files, 2);
  std::vector<std::string> named;
  for (const std::u16string& m : result.missing) named.push_back(u8(m));
  EXPECT_EQ(named, gone);
  EXPECT_EQ(listing(dir_.n("out/tree.qvn_mmfiles")),
            (std::set<std::string>{on_disk(photo_a_) + "=picture of Anna", on_disk(photo_e_) + "=picture of Erik"}));
  const std::string text = testfs::read_file(dir_.n("out/tree.qvn"));
  for (const std::string& rname : {photo_b_, doc_}) EXPECT_NE(text.find(rname), std::string::npos) << rname;
  EXPECT_FALSE(fs::exists(dir_.n("out/tree.qvn_mmfiles.~new")));
  EXPECT_EQ(progress_.back(), 100);
}

// The list a message names: every file up to the limit, then how many more.
TEST_F(OwnExportTest, TheListOfFilesLeftOutIsCut) {
  std::vector<std::u16string> files;
  for (size_t i = 0; i < kLeftOutShown + 3; ++i) files.push_back(u"/s/f" + strutil::utf8_to_wide(std::to_string(i)));
  EXPECT_EQ(u8(left_out_list({files.begin(), files.begin() + 2})), "/s/f0\n/s/f1");
  const std::string cut = u8(left_out_list(files));
  EXPECT_EQ(cut.substr(cut.rfind('\n') + 1), "... and 3 more");
  EXPECT_NE(cut.find("/s/f19\n"), std::string::npos);
  EXPECT_EQ(cut.find("/s/f20"), std::string::npos);
}

// --- Faults and kills while an export replaces an earlier one -------------------

// What a folder holds: every entry below it, files with their content.
std::set<std::string> everything(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), folder).string();
    out.insert(it->is_regular_file() ? rel + "=" + testfs::read_file(it->path().string()) : rel + "/");
  }
  return out;
}

class OwnExportFaults : public OwnExportTest {
 protected:
  // An earlier export at out/, kept aside as it was; the new export leaves
  // the files out, so that both its file and its store differ.
  void SetUp() override {
    OwnExportTest::SetUp();
    ASSERT_EQ(run("out/tree.qvn", kKeepAll), 0);
    fs::copy(dir_.n("out"), dir_.n("earlier"), fs::copy_options::recursive);
    fs::create_directories(dir_.n("empty"));
  }
  int export_new(OwnExportResult* result = nullptr) {
    return run("out/tree.qvn", kKeepAll & ~(kKeepFiles | kKeepPhoto | kKeepSources), result);
  }
  // out/ as it was before the export: the earlier one there, or nothing.
  void restore(bool over_earlier) {
    for (const auto& e : fs::recursive_directory_iterator(dir_.n("out")))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_.n("out"));
    fs::copy(dir_.n(over_earlier ? "earlier" : "empty"), dir_.n("out"), fs::copy_options::recursive);
  }
  // The file and the store a user finds under their names, without what
  // lies beside them.
  std::set<std::string> pair() {
    std::set<std::string> out = everything(dir_.n("out"));
    std::erase_if(
        out, [](const std::string& e) { return !e.starts_with("tree.qvn=") && !e.starts_with("tree.qvn_mmfiles/"); });
    return out;
  }
  void each_interrupted(const std::function<void(const std::string& how)>& check);
  void expect_one_pair();
  std::set<std::string> earlier_, newer_;  // the pairs each_interrupted found

  // The folder after what the next export or opening does first. A
  // temporary file of this process that a failing device kept it from
  // removing is left to the next process (the kill test sees those go).
  std::set<std::string> settled() {
    EXPECT_EQ(fileutil::finish_pair(dir_.p("out/tree.qvn").c_str(), dir_.p("out/tree.qvn_mmfiles").c_str()), 0);
    std::set<std::string> out = everything(dir_.n("out"));
    const std::string mine = "." + std::to_string(getpid()) + "_";
    std::erase_if(out, [&](const std::string& e) { return e[0] == '.' && e.find(mine) != std::string::npos; });
    return out;
  }
};

// Every file call of the export fails, once or for good, with a full disk or
// an I/O error, over an earlier export and into an empty folder: a success
// has put the new pair in place, a failure is reported with its message and
// leaves the earlier pair (put back at once when the device lets it), and
// after the next export or opening nothing else stays.
TEST_F(OwnExportFaults, EveryFailedCallLeavesOnePairWhole) {
  for (const bool over_earlier : {true, false}) {
    restore(over_earlier);
    const std::set<std::string> before = everything(dir_.n("out"));
    int calls = 0;
    {
      DeviceFaults count;
      ASSERT_EQ(export_new(), 0);
      calls = count.calls();
    }
    const std::set<std::string> newer = everything(dir_.n("out"));
    ASSERT_NE(newer, before);
    ASSERT_GE(calls, 6);
    for (const bool sticky : {true, false}) {
      for (int at = 1; at <= calls; ++at) {
        SCOPED_TRACE(std::string(over_earlier ? "over an earlier export, " : "into an empty folder, ") +
                     (sticky ? "for good from call " : "once at call ") + std::to_string(at));
        restore(over_earlier);
        int failed = 0;
        OwnExportResult result;
        {
          DeviceFaults faults;
          faults.fail_from(at, at % 2 ? EIO : ENOSPC, sticky);
          failed = export_new(&result);
        }
        // Only the last flush failed: the new pair is in place, and the
        // user is told that the disk did not confirm it.
        const bool in_place = !failed || result.status == OwnExportStatus::not_flushed;
        if (failed && in_place) {
          EXPECT_EQ(done_.code, err::write);
          EXPECT_EQ(done_.message, importform::message_text(txt::kExportNotFlushed, dir_.p("out/tree.qvn")));
        } else if (failed) {
          EXPECT_EQ(done_.message, importform::message_text(importform::kCannotCreateFile, dir_.p("out/tree.qvn")));
          // A device that failed once let the earlier pair be put back.
          if (!sticky) {
            EXPECT_EQ(everything(dir_.n("out")), before);
          }
        }
        if (in_place) {
          EXPECT_EQ(pair(), newer);
        }
        EXPECT_EQ(settled(), in_place ? newer : before);
      }
    }
  }
}

// The export killed before each of its file calls, and after the last, over
// an earlier export and into an empty folder: the next export or opening
// finds the earlier pair whole (or nothing) or the new pair whole, and
// nothing else; an export that ended by itself has put the new pair in place.
TEST_F(OwnExportFaults, KilledAtEveryCallLeavesOnePairWhole) {
  for (const bool over_earlier : {true, false}) {
    restore(over_earlier);
    const std::set<std::string> before = everything(dir_.n("out"));
    const KilledAtCall whole = run_killed_at_call(0, [&] { return export_new(); });
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.code, 0);
    const std::set<std::string> newer = everything(dir_.n("out"));
    int kills = 0;
    for (int at = 1; at <= whole.calls + 1; ++at) {
      SCOPED_TRACE(std::string(over_earlier ? "over an earlier export, " : "into an empty folder, ") +
                   "killed before call " + std::to_string(at));
      restore(over_earlier);
      const KilledAtCall run = run_killed_at_call(at, [&] { return export_new(); });
      kills += run.killed;
      if (!run.killed) {
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(everything(dir_.n("out")), newer);
      }
      const std::set<std::string> after = settled();
      EXPECT_TRUE(after == before || after == newer);
    }
    EXPECT_EQ(kills, whole.calls);
  }
}

// The export's last step flushes the folder that holds the pair, after the
// moves that put it in place: a power cut after "done" keeps the new pair.
TEST_F(OwnExportFaults, TheFolderIsFlushedAfterTheLastMove) {
  restore(true);
  static std::vector<fileutil::fault::Call> calls;
  calls.clear();
  fileutil::fault::set_hook(
      [](fileutil::fault::Call c, void*) {
        calls.push_back(c);
        return 0;
      },
      nullptr);
  const int failed = export_new();
  fileutil::fault::set_hook(nullptr, nullptr);
  ASSERT_EQ(failed, 0);
  using Call = fileutil::fault::Call;
  const auto last_rename = std::find(calls.rbegin(), calls.rend(), Call::rename);
  ASSERT_NE(last_rename, calls.rend());
  EXPECT_NE(std::find(calls.rbegin(), last_rename, Call::fsync), last_rename);
}

// A new file beside the pair without the new folder that went with it (its
// folder removed by hand): the folder under the name is the earlier one,
// and the next opening keeps it.
TEST_F(OwnExportFaults, ANewFileAloneLeavesTheStore) {
  restore(true);
  const std::set<std::string> before = everything(dir_.n("out"));
  testfs::write_file(dir_.n("out/tree.qvn.~new"), "left alone");
  EXPECT_EQ(settled(), before);
}

// What is left beside the pair never makes the put-back remove the only
// stored files the earlier file has: an empty folder that an opening made
// in place of the earlier store goes and the store comes back, a folder
// there with something in it stops the put-back with nothing removed, and
// an earlier store without a folder under the name comes back.
TEST_F(OwnExportFaults, ThePutBackNeverRemovesTheOnlyStore) {
  struct Case {
    const char* name;
    bool new_file;         // the new file beside the earlier one
    bool new_folder;       // the new folder, not yet in place
    const char* in_place;  // what is under the store's name: nullptr (nothing), "" (empty) or a file's name
    bool comes_back;       // else the put-back stops
  };
  const Case cases[] = {
      {"an empty folder in place of the earlier one", true, true, "", true},
      {"a folder with a file in place of the earlier one", true, true, "notes.txt", false},
      {"the earlier folder alone, after the new file went", false, false, nullptr, true},
      {"the earlier folder and the new one, after the new file went", false, true, nullptr, true},
  };
  const std::string out = dir_.n("out/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore(true);
    const std::set<std::string> before = everything(dir_.n("out"));
    fs::rename(out + "tree.qvn_mmfiles", out + "tree.qvn_mmfiles.~old");
    if (c.new_file) testfs::write_file(out + "tree.qvn.~new", "the new file");
    if (c.new_folder) testfs::write_file(out + "tree.qvn_mmfiles.~new/copied.jpg", "a new copy");
    if (c.in_place) fs::create_directories(out + "tree.qvn_mmfiles");
    if (c.in_place && *c.in_place) testfs::write_file(out + "tree.qvn_mmfiles/" + c.in_place, "the user's");
    const std::set<std::string> left = everything(dir_.n("out"));
    fileutil::PairLeft names = fileutil::PairLeft::aside;
    const int failed =
        fileutil::finish_pair(dir_.p("out/tree.qvn").c_str(), dir_.p("out/tree.qvn_mmfiles").c_str(), &names);
    if (c.comes_back) {
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(names, fileutil::PairLeft::whole);
      EXPECT_EQ(everything(dir_.n("out")), before);
    } else {
      EXPECT_EQ(failed, 1);
      EXPECT_EQ(g_last_error, err::already_exist);
      EXPECT_EQ(names, fileutil::PairLeft::blocked);
      EXPECT_EQ(everything(dir_.n("out")), left);
    }
  }
}

// An export over an earlier one interrupted everywhere it can be: killed
// before each of its file calls, or on a device that fails for good from
// each call on (so that its put-back fails too). The check sees the folder
// as each left it, and the earlier and the new pair.
void OwnExportFaults::each_interrupted(const std::function<void(const std::string& how)>& check) {
  restore(true);
  const KilledAtCall whole = run_killed_at_call(0, [&] { return export_new(); });
  ASSERT_FALSE(whole.killed);
  newer_ = pair();
  restore(true);
  earlier_ = pair();
  for (int at = 1; at <= whole.calls; ++at) {
    restore(true);
    static_cast<void>(run_killed_at_call(at, [&] { return export_new(); }));
    check("killed before call " + std::to_string(at));
    restore(true);
    {
      DeviceFaults faults;
      faults.fail_from(at, EIO);
      static_cast<void>(export_new());
    }
    check("failing for good from call " + std::to_string(at));
  }
}

// The pair is back whole (the earlier one or the new one), with nothing
// left beside it.
void OwnExportFaults::expect_one_pair() {
  EXPECT_TRUE(pair() == earlier_ || pair() == newer_);
  for (const char* aside : {"out/tree.qvn.~new", "out/tree.qvn_mmfiles.~new", "out/tree.qvn_mmfiles.~old"})
    EXPECT_FALSE(fs::exists(dir_.n(aside))) << aside;
}

// An opening of an interrupted export whose renames fail cannot put the
// earlier pair back: it opens nothing, says why, and leaves the pair for
// the next opening, which opens it whole (no stored file asked about as
// missing).
TEST_F(OwnExportFaults, AnOpeningPutsAnInterruptedExportBackFirst) {
  const std::u16string path = dir_.p("out/tree.qvn");
  int refused = 0;
  each_interrupted([&](const std::string& how) {
    SCOPED_TRACE(how);
    const std::set<std::string> left = everything(dir_.n("out"));
    family::Database opened;
    err::Result done;
    {
      DeviceFaults faults;
      faults.fail_from(fileutil::fault::Call::rename, 1, EIO);
      done = family::open_database(opened, path.c_str());
    }
    family::reset_state(opened);
    if (done.failed()) {
      ++refused;
      EXPECT_EQ(done.message, uitext::format_text(txt::kPairNotPutBack, path.c_str(), nullptr));
      EXPECT_EQ(everything(dir_.n("out")), left);
    }
    host_.messages.clear();
    ASSERT_EQ(family::open_database(opened, path.c_str()).code, 0);
    EXPECT_TRUE(host_.messages.empty()) << u8(host_.messages.front());
    family::reset_state(opened);
    expect_one_pair();
  });
  EXPECT_GT(refused, 0);
}

// A merge of an interrupted export puts the earlier pair back before it
// reads the file, or refuses with the reason when it cannot: it never takes
// in records whose stored files wait aside.
TEST_F(OwnExportFaults, AMergePutsAnInterruptedExportBackFirst) {
  const std::u16string path = dir_.p("out/tree.qvn");
  // Merged into a database of its own: the exported one stays as it is.
  testfs::write_file(dir_.n("target.qvn"), "<Family version=\"2.5.0\"><next_inner_id>1</next_inner_id></Family>");
  family::Database target;
  ASSERT_EQ(family::open_database(target, dir_.p("target.qvn").c_str()).code, 0);
  int refused = 0;
  each_interrupted([&](const std::string& how) {
    SCOPED_TRACE(how);
    const std::set<std::string> left = everything(dir_.n("out"));
    family::Database other;
    LoadResult why;
    err::Result done;
    {
      DeviceFaults faults;
      faults.fail_from(fileutil::fault::Call::rename, 1, EIO);
      done = load_other_database(other, path, &why);
    }
    if (done.failed()) {
      ++refused;
      EXPECT_EQ(why.status, LoadStatus::unfinished);
      EXPECT_EQ(done.code, err::rename);
      EXPECT_EQ(done.message, importform::message_text(txt::kPairNotPutBack, path));
      EXPECT_EQ(everything(dir_.n("out")), left);
      ASSERT_EQ(load_other_database(other, path, nullptr).code, 0);
    }
    MergeResult result;
    ASSERT_EQ(merge_database(target, other, {}, &result).code, 0) << u8(result.failed_path);
    mmfiles::clear_additions(target);
    family::reset_state(other);
    EXPECT_TRUE(result.missing.empty()) << u8(result.missing.front());
    expect_one_pair();
  });
  family::reset_state(target);
  EXPECT_GT(refused, 0);
}

// A GEDCOM file imported to the name of an interrupted export, the overwrite
// confirmed, with and without a picture: the import puts the earlier pair
// back before it writes, or refuses with the reason and writes nothing when
// the device does not let it. What it wrote is what every later opening
// finds, nothing beside it: the opening moves no store under it.
TEST_F(OwnExportFaults, AGedcomImportPutsAnInterruptedExportBackFirst) {
  const std::u16string path = dir_.p("out/tree.qvn");
  for (const bool picture : {false, true}) {
    SCOPED_TRACE(picture ? "with a picture" : "without stored files");
    testfs::write_file(dir_.n("in/dora.jpg"), "picture of Dora");
    testfs::write_file(dir_.n("in/tree.ged"), std::string("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Dora /Fekete/\n") +
                                                  (picture ? "1 OBJE\n2 FORM jpg\n2 FILE dora.jpg\n" : "") +
                                                  "0 TRLR\n");
    const auto import = [&](gedcom::ImportResult* result) {
      gedcom::ImportOptions options;
      options.gedcom_path = dir_.p("in/tree.ged");
      options.target_folder = dir_.p("out");
      options.confirm_overwrite = [](const std::u16string&) { return true; };
      xml errors;
      return gedcom::import_file(options, errors, result);
    };
    int refused = 0;
    each_interrupted([&](const std::string& how) {
      SCOPED_TRACE(how);
      const std::set<std::string> left = everything(dir_.n("out"));
      gedcom::ImportResult result;
      err::Result done;
      {
        DeviceFaults faults;
        faults.fail_from(fileutil::fault::Call::rename, 1, EIO);
        done = import(&result);
      }
      if (result.status == gedcom::ImportStatus::unfinished) {
        ++refused;
        EXPECT_EQ(done.code, err::rename);
        EXPECT_EQ(done.message, family::pair_refusal(path, fileutil::PairLeft::aside));
        EXPECT_EQ(everything(dir_.n("out")), left);
      }
      ASSERT_EQ(import(&result).code, 0);
      EXPECT_EQ(result.counts.files, picture ? 1 : 0);
      for (const char* aside : {"out/tree.qvn.~new", "out/tree.qvn_mmfiles.~new", "out/tree.qvn_mmfiles.~old"})
        EXPECT_FALSE(fs::exists(dir_.n(aside))) << aside;
      const std::set<std::string> written = everything(dir_.n("out"));
      if (picture) {
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const std::string& e) {
          return e.starts_with("tree.qvn_mmfiles/") && e.ends_with("=picture of Dora");
        }));
      }
      for (int opening = 0; opening < 2; ++opening) {
        family::Database opened;
        host_.messages.clear();
        ASSERT_EQ(family::open_database(opened, path.c_str()).code, 0);
        EXPECT_TRUE(host_.messages.empty()) << u8(host_.messages.front());
        family::reset_state(opened);
        EXPECT_EQ(everything(dir_.n("out")), written);
      }
    });
    EXPECT_GT(refused, 0);
  }
}

// A folder of other files where an interrupted export's earlier store goes
// back: no retry mends that, and whatever reads or writes the database there
// refuses with the folders to look at, changing nothing.
TEST_F(OwnExportFaults, AFolderInTheStoresWayStopsEveryDoor) {
  const std::u16string path = dir_.p("out/tree.qvn");
  const std::string out = dir_.n("out/");
  restore(true);
  fs::rename(out + "tree.qvn_mmfiles", out + "tree.qvn_mmfiles.~old");
  testfs::write_file(out + "tree.qvn.~new", "the new file");
  testfs::write_file(out + "tree.qvn_mmfiles.~new/copied.jpg", "a new copy");
  testfs::write_file(out + "tree.qvn_mmfiles/notes.txt", "the user's");
  const std::set<std::string> left = everything(dir_.n("out"));
  const std::u16string refusal = family::pair_refusal(path, fileutil::PairLeft::blocked);
  EXPECT_NE(refusal.find(dir_.p("out/tree.qvn_mmfiles.~old")), std::u16string::npos);
  EXPECT_NE(refusal.find(u"\"" + dir_.p("out/tree.qvn_mmfiles") + u"\""), std::u16string::npos);
  testfs::write_file(dir_.n("in/tree.ged"), "0 HEAD\n0 @I1@ INDI\n1 NAME Dora /Fekete/\n0 TRLR\n");

  const std::function<err::Result()> doors[] = {
      [&] {
        OwnExportOptions options;
        options.path = path;
        return export_database(db(), options);
      },
      [&] {
        gedcom::ImportOptions options;
        options.gedcom_path = dir_.p("in/tree.ged");
        options.target_folder = dir_.p("out");
        options.confirm_overwrite = [](const std::u16string&) { return true; };
        xml errors;
        gedcom::ImportResult result;
        err::Result done = gedcom::import_file(options, errors, &result);
        EXPECT_EQ(result.status, gedcom::ImportStatus::blocked);
        return done;
      },
      [&] {
        family::Database opened;
        err::Result done = family::open_database(opened, path.c_str());
        family::reset_state(opened);
        return done;
      },
      [&] {
        family::Database other;
        return load_other_database(other, path, nullptr);
      },
  };
  for (size_t door = 0; door < std::size(doors); ++door) {
    SCOPED_TRACE("door " + std::to_string(door));
    const err::Result done = doors[door]();
    EXPECT_EQ(done.code, err::already_exist);
    EXPECT_EQ(done.message, refusal);
    EXPECT_EQ(everything(dir_.n("out")), left);
  }
  // Moved aside by hand, the earlier pair comes back whole.
  fs::rename(out + "tree.qvn_mmfiles", dir_.n("kept"));
  family::Database opened;
  ASSERT_EQ(family::open_database(opened, path.c_str()).code, 0);
  family::reset_state(opened);
  EXPECT_EQ(everything(dir_.n("out")), everything(dir_.n("earlier")));
}

}  // namespace
