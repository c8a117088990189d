// A story saved (a new picture put into the store, a removed one released,
// the text written and tidied, then the database saved) with the program
// killed before each file call and after the last, and with each call
// failed once and for good. The story on disk is always its earlier text
// whole or its new one (before or after the tidying); a save reported as
// failed left the earlier text and the store as they were, one reported as
// done wrote the new text; and the next opening takes the file for the
// program's own, asks nothing, and finds every file the story shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/family.h"
#include "model/mmfiles.h"
#include "publishing/story_addresses.h"
#include "publishing/story_files.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/temp_folder.h"
#include "tests/publishing/store_refs.h"
#include "tests/store/device_faults.h"
#include "tests/store/kill_at_call.h"

namespace {

namespace fs = std::filesystem;
using Kind = story::StoryElement::Kind;

constexpr char kFamily[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Family version=\"2.5.0\"><mmfiles/></Family>";

std::u16string html_of(const story::StoryElements& elements) {
  std::u16string html = u"<html><head></head><body><p>A story</p>";
  for (const story::StoryElement& e : elements) html += u"<img src=\"" + e.address + u"\" alt=\"" + e.alt + u"\">";
  return html + u"</body></html>";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class StorySaveFaults : public testfs::DatabaseFileTest {
 protected:
  void SetUp() override {
    DatabaseFileTest::SetUp();
    // The database with a story showing two stored pictures, closed.
    testfs::write_file(db_, kFamily);
    ASSERT_EQ(open(), 0);
    family::Database& db = family::current();
    kept_ = import("in/keep.jpg", "kept picture");
    gone_ = import("in/gone.jpg", "picture to remove");
    story::StoryElements first = {{Kind::Picture, u"../../../" + kept_, u""},
                                  {Kind::Picture, u"../../../" + gone_, u""}};
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    ASSERT_EQ(mmfiles::store_text(db, u"Life.story.html", out.data(), out.size(), html_of(first).c_str()), 0);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    story_ = out;
    family::close_database(db);
    ASSERT_FALSE(family::last_save_failed());
    testfs::write_file(dir_.n("in/new.jpg"), "new picture");
    old_text_ = story_text();
    fs::create_directories(dir_.n("template"));
    fs::copy(db_, dir_.n("template/family.qvn"));
    fs::copy(db_ + "_mmfiles", dir_.n("template/family.qvn_mmfiles"), fs::copy_options::recursive);
  }

  std::u16string import(const std::string& rel, const std::string& content) {
    testfs::write_file(dir_.n(rel), content);
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    EXPECT_EQ(mmfiles::import_file(family::current(), dir_.p(rel).c_str(), out.data(), out.size()), 0);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    for (char16_t& c : out) {
      if (c == u'\\') c = u'/';
    }
    return out;
  }

  void restore() {
    fs::remove_all(db_ + "_mmfiles");
    fs::copy(dir_.n("template/family.qvn"), db_, fs::copy_options::overwrite_existing);
    fs::copy(dir_.n("template/family.qvn_mmfiles"), db_ + "_mmfiles", fs::copy_options::recursive);
  }

  std::string story_text() const {
    std::string rel = strutil::wide_to_utf8(story_);
    for (char& c : rel) {
      if (c == '\\') c = '/';
    }
    return testfs::read_file(store(rel));
  }

  // The save the story window makes: the kept picture stays, the other
  // goes, a picture from outside comes; then the database is saved.
  int save() {
    family::Database& db = family::current();
    story::StoryElements elements = {{Kind::Picture, u"../../../" + kept_, u""},
                                     {Kind::Picture, u"../../../" + gone_, u""}};
    story::map_to_absolute(db, elements);
    std::vector<std::u16string> remembered = story::loaded_paths(elements);
    elements.pop_back();
    elements.push_back({Kind::Picture, story::encoded(u"file://" + dir_.p("in/new.jpg")), u""});
    const story::StorySaveResult r = story::save_story(db, story_, elements, remembered, html_of);
    if (r.status == 0 && r.store_changed) {
      family::save_database(db);
      static_cast<void>(family::wait_for_save());
    }
    return r.status;
  }

  // What is wrong with the database and story on disk; "" when nothing.
  std::string check_opening(const std::string& text) {
    family::reset_state(family::current());
    host_.messages.clear();
    if (open()) return "the database does not open";
    if (!host_.messages.empty()) return "the opening asked: " + strutil::wide_to_utf8(host_.messages.front());
    family::Database& db = family::current();
    const std::string name = strutil::wide_to_utf8(story_);
    char checksum[mmfiles::kChecksumBuffer];
    std::string rel = name;
    for (char& c : rel) {
      if (c == '/') c = '\\';
    }
    const std::string record = "Family/mmfiles/file[rname=" + rel + "]/";
    char size[32] = {}, chksum[64] = {};
    if (db.doc.get_text(0, (record + "size").c_str(), size, sizeof size) ||
        db.doc.get_text(0, (record + "chksum").c_str(), chksum, sizeof chksum))
      return "the story has no record";
    if (mmfiles::file_checksum(strutil::utf8_to_wide(store(name)).c_str(), checksum) ||
        std::to_string(text.size()) != size || std::string(checksum) != chksum)
      return "the record is not the file's";
    StrList links(64);
    if (mmfiles::collect_story_links(db, links, story_.c_str())) return "the story cannot be read";
    for (const char* link = links.first(); link; link = links.next()) {
      std::string path = link;
      for (char& c : path) {
        if (c == '\\') c = '/';
      }
      if (!fs::is_regular_file(store(path))) return "the story shows the missing " + path;
    }
    return "";
  }

  // The temporary files of replaced files beside the database and in the
  // store folder itself (not its sub-folders), but those of this process when
  // asked (a device failed for good keeps it from removing them; the opening
  // after it ended does); "" when none.
  std::string temporaries(bool but_mine = false) const {
    const std::string mine = "." + std::to_string(::getpid()) + "_";
    std::string found;
    const auto look = [&](const fs::path& path) {
      const std::string name = path.filename().string();
      if (name.ends_with(".~~~") && !(but_mine && name.find(mine) != std::string::npos)) found += " " + name;
    };
    for (const std::string& folder : {fs::path(db_).parent_path().string(), db_ + "_mmfiles"}) {
      for (const auto& e : fs::directory_iterator(folder)) look(e.path());
    }
    return found;
  }

  // "old" or "new" for a whole story text, else what it is.
  std::string which(const std::string& text) const {
    if (text == old_text_) return "old";
    // The new picture may have stayed outside the store when it could not be put there.
    const std::string outside = strutil::wide_to_utf8(story::encoded(u"file://" + dir_.p("in/new.jpg")));
    for (const std::string& t : {new_text_, replace_all(new_text_, "../../../n/ne/new/new.jpg", outside)}) {
      if (text == t || text == untidied(t)) return "new";
    }
    return "another text: " + text;
  }
  // The new text before its tidying: without the two lines put into its head.
  static std::string untidied(std::string text) {
    const size_t from = text.find("\r\n<META");
    const size_t to = text.find("<", text.find("MSThemeCompatible"));
    if (from != std::string::npos && to != std::string::npos) text.erase(from, to - from);
    return text;
  }

  int count_calls() {
    restore();
    EXPECT_EQ(open(), 0);
    int calls = 0;
    {
      DeviceFaults count;
      EXPECT_EQ(save(), 0);
      calls = count.calls();
    }
    new_text_ = story_text();
    EXPECT_NE(new_text_, old_text_);
    EXPECT_NE(untidied(new_text_), new_text_);
    family::reset_state(family::current());
    return calls;
  }

  std::u16string story_, kept_, gone_;
  std::string old_text_, new_text_;
};

TEST_F(StorySaveFaults, KilledBeforeEachFileCall) {
  const int calls = count_calls();
  ASSERT_GT(calls, 10);
  for (int k = 1; k <= calls + 1; ++k) {
    const std::string at = "killed before call " + std::to_string(k);
    restore();
    const KilledRun run = run_killed_at(k, [&](const std::function<void()>& arm) {
      if (open()) return 3;
      arm();
      return save();
    });
    EXPECT_TRUE(k <= calls ? run.killed : run.code == 0) << at;
    const std::string text = story_text();
    const std::string state = which(text);
    EXPECT_TRUE(state == "old" || state == "new") << at << ": " << state;
    EXPECT_EQ(check_opening(text), "") << at << " (" << state << ")";
    EXPECT_EQ(temporaries(), "") << at << ": left after the opening";
    family::reset_state(family::current());
    if (HasFailure()) break;
  }
}

TEST_F(StorySaveFaults, EachFileCallFailedOnceAndForGood) {
  const int calls = count_calls();
  for (const bool sticky : {false, true}) {
    for (int k = 1; k <= calls; ++k) {
      const std::string at = std::string(sticky ? "for good" : "once") + " from call " + std::to_string(k);
      restore();
      ASSERT_EQ(open(), 0);
      const std::map<std::string, int> refs_before = storerefs::refs(family::current());
      int failed = 0;
      {
        DeviceFaults device;
        device.fail_from(k, k % 2 ? EIO : ENOSPC, sticky);
        failed = save();
      }
      const std::string text = story_text();
      if (failed) {
        EXPECT_EQ(which(text), "old") << at << ": reported failed";
        EXPECT_EQ(storerefs::refs(family::current()), refs_before) << at;
      } else {
        EXPECT_EQ(which(text), "new") << at << ": reported done";
      }
      // The close saves what the store holds now.
      family::close_database(family::current());
      EXPECT_EQ(check_opening(text), "") << at;
      EXPECT_EQ(temporaries(sticky), "") << at;
      family::reset_state(family::current());
      if (HasFailure()) return;
    }
  }
}

// What the program did not write or release is still asked about: a story
// another editor changed after the save, a stored picture deleted by hand.
TEST_F(StorySaveFaults, ChangesMadeElsewhereAreStillAskedAbout) {
  restore();
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(save(), 0);
  family::reset_state(family::current());
  std::string rel = strutil::wide_to_utf8(story_);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  fs::permissions(store(rel), fs::perms::owner_write, fs::perm_options::add);
  testfs::write_file(store(rel), "<html><body>changed elsewhere</body></html>");
  fs::remove(store(strutil::wide_to_utf8(kept_)));
  host_.messages.clear();
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(host_.messages.size(), 2u);
  const std::u16string both = host_.messages[0] + host_.messages[1];
  EXPECT_NE(both.find(u"unknown editor"), std::u16string::npos);
  EXPECT_NE(both.find(u"is missing"), std::u16string::npos);
}

}  // namespace
