// Saving stories and the store's reference counts: after every step each
// stored file's ref equals the references the fixture holds (one per story,
// from its tree item, plus any listed) and the links and pictures of the
// story files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/story_addresses.h"
#include "publishing/story_files.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/temp_folder.h"
#include "tests/publishing/store_refs.h"
#include "tests/support/fake_host.h"

namespace {

namespace fs = std::filesystem;
using Kind = story::StoryElement::Kind;

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }
std::u16string w(const std::string& s) { return strutil::utf8_to_wide(s); }

// The editor's document reduced to its links and pictures, written as the
// browser serialises them.
std::u16string html_of(const story::StoryElements& elements) {
  std::u16string html = u"<html><head></head><body>";
  for (const story::StoryElement& e : elements) {
    switch (e.kind) {
      case Kind::Link:
        html += u"<a href=\"" + e.address + u"\">link</a>";
        break;
      case Kind::Area:
        html += u"<map><area href=\"" + e.address + u"\"></map>";
        break;
      case Kind::Picture:
        html += u"<img src=\"" + e.address + u"\" alt=\"" + e.alt + u"\">";
        break;
    }
  }
  return html + u"</body></html>";
}

class StoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    XmlCursorHandle c = 0;
    ASSERT_EQ(db_.doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>"), 0);
    db_.path = dir_.p("db.qvn");
    db_.mmfiles_dir = dir_.p("db.qvn_mmfiles");
    fs::create_directories(dir_.n("db.qvn_mmfiles"));
    db_.next_inner_id = 100;
  }

  // A file outside the store, as a file address of the editor.
  std::u16string outside(const std::string& rel, const std::string& content) {
    testfs::write_file(dir_.n(rel), content);
    return story::encoded(u"file://" + dir_.p(rel));
  }
  // A new, empty story (its tree item holds one reference).
  std::u16string new_story(const char16_t* title) {
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    EXPECT_EQ(mmfiles::store_text(db_, title, out.data(), out.size(), u" "), 0);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    stories_.push_back(out);
    return out;
  }
  // A file put into the store by another record (a person's file list).
  std::string stored_elsewhere(const std::string& rel, const std::string& content) {
    testfs::write_file(dir_.n(rel), content);
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    EXPECT_EQ(mmfiles::import_file(db_, dir_.p(rel).c_str(), out.data(), out.size()), 0);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    ++extra_[u8(out)];
    return u8(out);
  }
  std::u16string absolute(const std::string& rname) {
    std::string slashed = rname;
    for (char& ch : slashed) {
      if (ch == '\\') ch = '/';
    }
    return story::encoded(story::StoreAddresses(db_.mmfiles_dir).absolute(w(slashed)));
  }
  // Loading a story into the editor: the absolute forms, then the
  // remembered addresses.
  void load(story::StoryElements& elements, std::vector<std::u16string>& remembered) {
    story::map_to_absolute(db_, elements);
    remembered = story::loaded_paths(elements);
  }
  story::StorySaveResult save(const std::u16string& rname, story::StoryElements& elements,
                              std::vector<std::u16string>& remembered) {
    return story::save_story(db_, rname, elements, remembered, html_of);
  }

  // rname ("\" separators) -> ref of every record.
  std::map<std::string, int> refs() { return storerefs::refs(db_); }
  // Every record's ref against the references held; every link of a story
  // naming a stored file has its record.
  void audit() {
    std::map<std::string, int> expected;
    const std::map<std::string, int> have = refs();
    for (const auto& [rname, n] : extra_) expected[rname] += n;
    for (const std::u16string& s : stories_) {
      const std::string name = u8(s);
      if (!have.count(name)) continue;  // deleted
      expected[name] += 1;
      std::vector<std::u16string> files;
      ASSERT_EQ(story::story_store_files(db_, s, &files), 0) << name;
      for (std::u16string f : files) {
        for (char16_t& ch : f) {
          if (ch == u'/') ch = u'\\';
        }
        expected[u8(f)] += 1;
      }
    }
    EXPECT_EQ(have, expected);
  }
  std::string story_text(const std::u16string& rname) {
    std::string on_disk = u8(rname);
    for (char& ch : on_disk) {
      if (ch == '\\') ch = '/';
    }
    return testfs::read_file(dir_.n("db.qvn_mmfiles/" + on_disk));
  }
  std::string note(const std::string& rname) {
    const char* text = nullptr;
    const std::string path = "Family/mmfiles/file[rname=" + rname + "]/note";
    KeepLastError keep;
    if (db_.doc.get_text_ptr(0, path.c_str(), &text) || !text) return "";
    return text;
  }

  testfs::TempFolder dir_;
  model::FakeHost host_;
  family::Database db_;
  std::vector<std::u16string> stories_;
  std::map<std::string, int> extra_;
};

TEST_F(StoryFiles, PictureFromOutsideIsStoredThenReleased) {
  const std::u16string s = new_story(u"Life.story.html");
  story::StoryElements doc;
  std::vector<std::u16string> remembered;
  load(doc, remembered);

  doc.push_back({Kind::Picture, outside("in/Photo 1.jpg", "picture"), u"Grandmother in 1920"});
  story::StorySaveResult r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.store_changed);
  EXPECT_TRUE(r.failed.empty());
  // The picture now shows the stored copy, which took the picture's text as its note.
  EXPECT_EQ(u8(doc[0].address), u8(absolute("p\\ph\\pho\\Photo_1.jpg")));
  EXPECT_EQ(note("p\\ph\\pho\\Photo_1.jpg"), "Grandmother in 1920");
  EXPECT_NE(story_text(s).find("src=\"../../../p/ph/pho/Photo%5f1.jpg\""), std::string::npos) << story_text(s);
  ASSERT_EQ(remembered.size(), 1u);
  audit();

  // Saving again without a change touches nothing.
  const std::map<std::string, int> before = refs();
  r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.store_changed);
  EXPECT_EQ(refs(), before);
  audit();

  // Reopened: the saved form maps back to the same address, nothing new.
  story::StoryElements reopened = {{Kind::Picture, w("../../../p/ph/pho/Photo%5f1.jpg"), u""}};
  load(reopened, remembered);
  EXPECT_EQ(u8(reopened[0].address), u8(absolute("p\\ph\\pho\\Photo_1.jpg")));
  EXPECT_EQ(u8(reopened[0].alt), "Grandmother in 1920");
  r = save(s, reopened, remembered);
  EXPECT_FALSE(r.store_changed);

  // The picture deleted: the stored copy goes after the story was written.
  reopened.clear();
  r = save(s, reopened, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.store_changed);
  EXPECT_EQ(refs().count("p\\ph\\pho\\Photo_1.jpg"), 0u);
  EXPECT_EQ(story_text(s).find("Photo"), std::string::npos);
  audit();
}

TEST_F(StoryFiles, StoredFileNoteAndPastedDuplicates) {
  const std::string shared = stored_elsewhere("in/Church.jpg", "church");
  ASSERT_EQ(db_.doc.set_text(0, ("Family/mmfiles/file[rname=" + shared + "]/note").c_str(), "The old church"), 0);
  const std::u16string s = new_story(u"Village.story.html");
  story::StoryElements doc;
  std::vector<std::u16string> remembered;
  load(doc, remembered);

  // The same file inserted from outside: the stored copy counts one more;
  // the note wins over the picture's own text.
  doc.push_back({Kind::Picture, outside("in/Church.jpg", "church"), u"mine"});
  ASSERT_EQ(save(s, doc, remembered).status, 0);
  EXPECT_EQ(u8(doc[0].address), u8(absolute(shared)));
  EXPECT_EQ(u8(doc[0].alt), "The old church");
  EXPECT_EQ(refs()[shared], 2);
  audit();

  // A pasted copy of the stored picture and a pasted saved-form link.
  doc.push_back(doc[0]);
  doc.push_back({Kind::Link, w("../../../" + std::string("c/ch/chu/Church.jpg")), u""});
  ASSERT_EQ(save(s, doc, remembered).status, 0);
  EXPECT_EQ(refs()[shared], 4);
  audit();

  // One copy removed: one reference less, the file stays.
  doc.erase(doc.begin());
  ASSERT_EQ(save(s, doc, remembered).status, 0);
  EXPECT_EQ(refs()[shared], 3);
  audit();

  // The story deleted: its links go with it; the person's reference stays.
  ASSERT_EQ(mmfiles::release(db_, s.c_str()), 0);
  EXPECT_EQ(refs()[shared], 1);
  audit();
}

// A big story names the same files again and again: every element is
// mapped on its own, whatever came before it with the same address.
TEST_F(StoryFiles, RepeatedAddressesMapElementByElement) {
  const std::string church = stored_elsewhere("in/Church.jpg", "church");
  ASSERT_EQ(db_.doc.set_text(0, ("Family/mmfiles/file[rname=" + church + "]/note").c_str(), "The old church"), 0);
  const std::string mill = stored_elsewhere("in/Mill.jpg", "mill");
  const std::u16string church_saved = w("../../../c/ch/chu/Church.jpg");
  const std::u16string mill_saved = w("../../../m/mi/mil/Mill.jpg");
  const std::u16string web = u"http://example.com/Church.jpg";
  story::StoryElements doc = {
      {Kind::Link, church_saved, u""}, {Kind::Picture, church_saved, u"mine"}, {Kind::Picture, mill_saved, u"first"},
      {Kind::Link, web, u""},          {Kind::Picture, church_saved, u""},     {Kind::Picture, mill_saved, u"second"},
      {Kind::Link, church_saved, u""}, {Kind::Picture, web, u"web"},
  };
  std::vector<std::u16string> remembered;
  load(doc, remembered);
  const std::u16string church_at = absolute(church);
  const std::u16string mill_at = absolute(mill);
  const story::StoryElements expected = {
      {Kind::Link, church_at, u""},
      // The stored file's note wins; a file without one leaves each picture its own text.
      {Kind::Picture, church_at, u"The old church"},
      {Kind::Picture, mill_at, u"first"},
      {Kind::Link, web, u""},
      {Kind::Picture, church_at, u"The old church"},
      {Kind::Picture, mill_at, u"second"},
      {Kind::Link, church_at, u""},
      {Kind::Picture, web, u"web"},
  };
  ASSERT_EQ(doc.size(), expected.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    EXPECT_EQ(doc[i].kind, expected[i].kind) << i;
    EXPECT_EQ(u8(doc[i].address), u8(expected[i].address)) << i;
    EXPECT_EQ(u8(doc[i].alt), u8(expected[i].alt)) << i;
  }
  EXPECT_EQ(remembered.size(), doc.size());
}

TEST_F(StoryFiles, FilesThatCannotBeStoredKeepTheirAddressAndAreTriedAgain) {
  const std::u16string s = new_story(u"Notes.story.html");
  story::StoryElements doc = {
      {Kind::Link, story::encoded(u"file://" + dir_.p("in/missing.doc")), u""},
      {Kind::Link, w("file:///dev/zero"), u""},
      {Kind::Link, w("file:///home/u/My%20Family.qvn_mmfiles_other/x.doc"), u""},
      {Kind::Link, w("../../../n/no/non/none.jpg"), u""},
      {Kind::Link, w("http://example.com/?a=1&b=%2F"), u""},
  };
  const story::StoryElements before = doc;
  std::vector<std::u16string> remembered;
  story::StorySaveResult r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.store_changed);
  EXPECT_EQ(r.failed.size(), 4u);
  for (size_t i = 0; i < doc.size(); ++i) EXPECT_EQ(u8(doc[i].address), u8(before[i].address)) << i;
  // Only the web link is remembered.
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_EQ(u8(remembered[0]), "http://example.com/?a=1&b=/");
  EXPECT_NE(story_text(s).find("href=\"http://example.com/?a=1&b=%2F\""), std::string::npos);
  audit();

  // The file appears: the next save stores it.
  testfs::write_file(dir_.n("in/missing.doc"), "now here");
  r = save(s, doc, remembered);
  EXPECT_TRUE(r.store_changed);
  EXPECT_EQ(r.failed.size(), 3u);
  EXPECT_EQ(refs()["m\\mi\\mis\\missing.doc"], 1);
  audit();
}

TEST_F(StoryFiles, FailedWriteChangesNothing) {
  const std::u16string s = new_story(u"Trip.story.html");
  const std::string kept = stored_elsewhere("in/Map.png", "map");
  // A picture pasted in saved form counts a reference.
  story::StoryElements doc = {{Kind::Picture, w("../../../m/ma/map/Map.png"), u""}};
  std::vector<std::u16string> remembered;
  ASSERT_EQ(save(s, doc, remembered).status, 0);
  EXPECT_EQ(refs()[kept], 2);
  audit();
  const std::map<std::string, int> counted = refs();
  const std::vector<std::u16string> remembered_before = remembered;

  // A new picture and the old one removed, then the write fails: no import
  // stays, nothing is released, the document is as before.
  doc = {{Kind::Picture, outside("in/New.jpg", "new"), u"new"}};
  const story::StoryElements edited = doc;
  story::StorySaveResult r = story::save_story(db_, s, doc, remembered, [](const story::StoryElements&) {
    return std::u16string();  // an editor without a document
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(refs(), counted);
  EXPECT_FALSE(fs::exists(dir_.n("db.qvn_mmfiles/n/ne/new/New.jpg")));
  EXPECT_EQ(u8(doc[0].address), u8(edited[0].address));
  EXPECT_EQ(remembered, remembered_before);
  audit();

  // A story without its record cannot be written either.
  r = save(u"g\\go\\gon\\Gone.story.html", doc, remembered);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  EXPECT_EQ(refs(), counted);

  // Then a save that works.
  r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(refs().count(kept), 1u);
  EXPECT_EQ(refs()[kept], 1);
  EXPECT_EQ(refs()["n\\ne\\new\\New.jpg"], 1);
  audit();
}

TEST_F(StoryFiles, HostileStoryIsNeverImportedFromOrReleasedOutsideTheStore) {
  testfs::write_file(dir_.n("secret.txt"), "secret");
  const std::string mine = stored_elsewhere("in/Mine.txt", "mine");
  const std::u16string s = new_story(u"Odd.story.html");
  // A story written elsewhere, with links out of the store.
  story::StoryElements doc = {
      {Kind::Link, story::encoded(u"file://" + dir_.p("secret.txt")), u""},
      {Kind::Link, w("../../../../secret.txt"), u""},
      {Kind::Link, w("../../../m/../../../secret.txt"), u""},
      {Kind::Picture, w("file://*/../secret.txt"), u""},
  };
  std::vector<std::u16string> remembered;
  load(doc, remembered);
  EXPECT_EQ(remembered.size(), 4u);
  // Saved unchanged: nothing is imported.
  story::StorySaveResult r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.store_changed);
  EXPECT_EQ(refs().size(), 2u);
  // Removed: nothing is released.
  doc.clear();
  r = save(s, doc, remembered);
  EXPECT_FALSE(r.store_changed);
  EXPECT_EQ(refs()[mine], 1);
  EXPECT_TRUE(fs::exists(dir_.n("secret.txt")));
  audit();
}

TEST_F(StoryFiles, ImageMapAreasAreMappedButHoldNoReference) {
  // The store reads only A and IMG tags of a story file: an AREA neither
  // imports nor counts, or deleting the story would leave the count wrong.
  const std::string map = stored_elsewhere("in/Map.png", "map");
  const std::u16string s = new_story(u"Maps.story.html");
  story::StoryElements doc = {
      {Kind::Area, outside("in/Area.jpg", "area"), u""},
      {Kind::Area, w("../../../m/ma/map/Map.png"), u""},
  };
  std::vector<std::u16string> remembered;
  load(doc, remembered);
  EXPECT_TRUE(remembered.empty());
  EXPECT_EQ(u8(doc[1].address), u8(absolute(map)));
  const story::StorySaveResult r = save(s, doc, remembered);
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.store_changed);
  EXPECT_EQ(refs()[map], 1);
  EXPECT_EQ(refs().size(), 2u);
  EXPECT_NE(story_text(s).find("<area href=\"../../../m/ma/map/Map.png\">"), std::string::npos);
  audit();
}

}  // namespace
