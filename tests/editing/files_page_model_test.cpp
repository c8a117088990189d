// The Files and Note pages: the person's list of files built and written
// back, stories and files added, removed and abandoned, with the store's
// reference counts audited after every scenario; and the note.
#include "editing/files_page_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/mmfiles.h"
#include "tests/editing/event_pages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises the Files and Note pages on one person who is created before each test, checking the
// listed rows as well as what reaches the database. Files come in either through stored(), which
// writes to the database directly, or through the page itself once open() has run. Changed rows go
// into the working document when the page is stored and into the database with the commit. The
// record count shows when a file is really released, which may be later than the removal of its
// row.
class FilesPage : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    p = b.person("Anna Kovacs", "female");
  }
  std::string ev(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
  // A file imported into the store and referenced at the element (appended
  // as a list entry when the path ends in a list's item).
  std::string stored(const std::string& element, const std::string& name, bool append = true) {
    char16_t out[mmfiles::kNameBuffer];
    EXPECT_EQ(mmfiles::import_file(db(), source(name, name).c_str(), out, mmfiles::kNameBuffer), 0);
    const std::string rname = strutil::wide_to_utf8(out);
    xml& d = db().doc;
    if (append) {
      EXPECT_EQ(editing::append_list_entry(d, element), 0);
    }
    // The entry just appended is the last one, so its index is the count less one: the first file
    // of a person is entry 0. Without append the element is a single one, such as defpic, and
    // serves as the path itself.
    const std::string e = append ? editing::entry_path(element, editing::entry_count(d, element) - 1) : element;
    EXPECT_EQ(d.set_text(0, (e + "/rname").c_str(), rname.c_str()), 0);
    EXPECT_EQ(d.set_text(0, (e + "/title").c_str(), ("title of " + name).c_str()), 0);
    return rname;
  }
  // Comes after the stored() calls in these tests, since those write to the database while the
  // window works on its own copy of the person.
  FakePersonWindow& open() {
    FakePersonWindow& w = windows.open(p);
    files = std::make_unique<editing::FilesPageModel>(w.session, ledger);
    w.session.add_page(files.get());
    EXPECT_TRUE(w.session.show_page(2));
    files->refill_page();
    return w;
  }
  std::vector<std::u16string> names() {
    std::vector<std::u16string> out;
    for (const auto& r : files->rows) out.push_back(r.file);
    return out;
  }
  // The tests use the result as an index straight away, so the name has to be in the list; -1
  // means it is not.
  int row_of(const std::u16string& name) {
    for (size_t i = 0; i < files->rows.size(); ++i) {
      if (files->rows[i].file == name) return static_cast<int>(i);
    }
    return -1;
  }

  int p = 0;
  std::unique_ptr<editing::FilesPageModel> files;
};

TEST_F(FilesPage, EveryFileOfThePersonByStoreName) {
  const int burial = b.event(p, "BURI", u"1950");
  stored(person(p) + "/defpic", "portrait.jpg", false);
  stored(person(p) + "/files/file", "Letter.pdf");
  stored(ev(burial) + "/docs/doc", "grave.jpg");
  ASSERT_EQ(db().doc.append(0, (ev(burial) + "/docs/doc").c_str()), 0);  // a document without a file
  open();
  // The order ignores case: by plain character codes Letter.pdf would stand before grave.jpg, as a
  // capital L sorts below a small g. The document without a file gives no row.
  EXPECT_THAT(names(), ElementsAre(u"grave.jpg", u"Letter.pdf", u"portrait.jpg"));
  EXPECT_EQ(files->rows[0].typ, editing::kEventDocument);
  EXPECT_EQ(files->rows[1].typ, editing::kOwnFile);
  EXPECT_EQ(files->rows[2].typ, editing::kDefaultPicture);
  EXPECT_EQ(files->rows[0].title, u"title of grave.jpg");
  // False for an event's document and for the default picture, true for the person's own file.
  // This answer does not limit remove_file, which takes all three kinds in
  // RemovedFilesAreReleasedWithTheCommit.
  EXPECT_FALSE(files->is_removable(0));
  EXPECT_TRUE(files->is_removable(1));
  EXPECT_FALSE(files->is_removable(2));
  // One past the last row: the answer is simply no, so a caller need not check the range first.
  EXPECT_FALSE(files->is_removable(3));
}

TEST_F(FilesPage, TitlesWrittenBackWhereTheyCameFrom) {
  const int burial = b.event(p, "BURI", u"1950");
  stored(person(p) + "/files/file", "letter.pdf");
  stored(ev(burial) + "/docs/doc", "grave.jpg");
  stored(person(p) + "/defpic", "portrait.jpg", false);
  FakePersonWindow& w = open();
  // Rows are picked by name because their sorted places differ from the order in which the files
  // were stored.
  files->rows[row_of(u"grave.jpg")].title = u"The grave";
  files->rows[row_of(u"letter.pdf")].title = u"A letter";
  files->rows[row_of(u"portrait.jpg")].title = u"";
  ASSERT_EQ(files->store_page(), 0);
  // Storing the page puts each title back at its own place and must leave no combined list behind,
  // or the commit would meet an extra element in the person.
  EXPECT_FALSE(w.session.working().exists(0, "person/allfiles"));
  w.session.apply_changes();
  sound("titles");
  EXPECT_EQ(text(ev(burial) + "/docs/doc/title"), "The grave");
  EXPECT_EQ(text(person(p) + "/files/file/title"), "A letter");
  EXPECT_EQ(text(person(p) + "/defpic/title"), "");
  // Emptying the title clears only the title; the picture keeps its file.
  EXPECT_NE(text(person(p) + "/defpic/rname"), "");
}

TEST_F(FilesPage, AddedFilesAndStories) {
  // The year of this date goes into the name of the story's file: 1901-05-02 gives the (1901) in
  // the name checked below.
  ASSERT_EQ(db().doc.set_text(0, (person(p) + "/accessories/born/date").c_str(), "1901-05-02"), 0);
  FakePersonWindow& w = open();
  ASSERT_TRUE(files->add_file(source("map.png")));
  ASSERT_TRUE(files->new_story(u"Childhood"));
  // The list is sorted, so the new row's place is asked for and not assumed to be the last.
  const int story = files->added_row();
  ASSERT_GE(story, 0);
  EXPECT_EQ(files->rows[story].title, u"Childhood");
  EXPECT_TRUE(files->rows[story].story);
  EXPECT_TRUE(files->is_removable(story));
  audit("pending");
  w.session.apply_changes();
  sound("added");
  audit("committed");
  EXPECT_TRUE(ledger.empty());
  const std::vector<std::string> stored_names = {text(person(p) + "/files/file[0]/rname"),
                                                 text(person(p) + "/files/file[1]/rname")};
  // The order of the two entries in the database is left open. Of the story's file name only the
  // part built from the person's name, year and title is compared.
  EXPECT_THAT(stored_names, ::testing::UnorderedElementsAre("m\\ma\\map\\map.png",
                                                            ::testing::HasSubstr("Anna_Kovacs_(1901)_-_Childhood")));
  EXPECT_EQ(names().size(), 2u);  // listed again after the commit
}

// A file added takes its place in the list at once: the commit that lists
// the files again moves no row, so a row still opens the file it showed.
TEST_F(FilesPage, AddedFileTakesItsPlaceAtOnce) {
  stored(person(p) + "/files/file", "letter.pdf");
  FakePersonWindow& w = open();
  struct Case {
    const char* file;
    std::vector<std::u16string> listed;
    int row;
  };
  // The cases build on each other, as each file stays for the next one. zebra.png goes to 2,
  // behind the two files already there; map.png then also lands at 2 and pushes zebra.png to 3.
  for (const Case& c : {Case{"album.png", {u"album.png", u"letter.pdf"}, 0},
                        Case{"zebra.png", {u"album.png", u"letter.pdf", u"zebra.png"}, 2},
                        Case{"map.png", {u"album.png", u"letter.pdf", u"map.png", u"zebra.png"}, 2}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(files->add_file(source(c.file)));
    EXPECT_EQ(names(), c.listed);
    EXPECT_EQ(files->added_row(), c.row);
    w.session.apply_changes();
    EXPECT_EQ(names(), c.listed) << "after the commit";
  }
}

TEST_F(FilesPage, AddedAndRemovedBeforeTheStoreNeverReachesThePerson) {
  FakePersonWindow& w = open();
  ASSERT_TRUE(files->add_file(source("map.png")));
  // The store record exists as soon as the file is added, before any commit. Removing the row
  // therefore has to lead to its release too, or the record would be left without an owner.
  EXPECT_EQ(records(), 1);
  ASSERT_TRUE(files->remove_file(0));
  w.session.apply_changes();
  EXPECT_EQ(records(), 0);
  EXPECT_EQ(text(person(p) + "/files"), "");
  EXPECT_TRUE(ledger.empty());
}

TEST_F(FilesPage, RemovedFilesAreReleasedWithTheCommit) {
  const int burial = b.event(p, "BURI", u"1950");
  stored(person(p) + "/defpic", "portrait.jpg", false);
  stored(ev(burial) + "/docs/doc", "grave.jpg");
  stored(person(p) + "/files/file", "letter.pdf");
  FakePersonWindow& w = open();
  // One record each for the picture, the event's document and the person's own file. The first two
  // removals lower the count at once, while the last waits for apply_changes.
  EXPECT_EQ(records(), 3);
  ASSERT_TRUE(files->remove_file(row_of(u"portrait.jpg")));  // applied at once
  sound("picture removed");
  EXPECT_EQ(text(person(p) + "/defpic"), "");
  EXPECT_EQ(records(), 2);
  // The rows are listed again before the next removal, so row_of searches a list that matches the
  // current state.
  files->refill_page();
  ASSERT_TRUE(files->remove_file(row_of(u"grave.jpg")));
  EXPECT_EQ(records(), 1);
  EXPECT_EQ(text(ev(burial) + "/docs"), "");
  files->refill_page();
  ASSERT_TRUE(files->remove_file(row_of(u"letter.pdf")));
  EXPECT_EQ(records(), 1);  // with the next cycle
  w.session.apply_changes();
  EXPECT_EQ(records(), 0);
  sound("all removed");
}

TEST_F(FilesPage, StoreFailuresAddNoRow) {
  open();
  // Two failures in turn: a source that cannot be imported, then a broken store when a story is to
  // be created. Together they give the two messages counted below, and neither leaves a row or a
  // record.
  EXPECT_FALSE(files->add_file(missing()));
  break_store();
  EXPECT_FALSE(files->new_story(u"Lost"));
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_TRUE(files->rows.empty());
  EXPECT_EQ(records(), 0);
}

TEST_F(FilesPage, WindowGoneWithoutItsCommit) {
  open();
  ASSERT_TRUE(files->add_file(source("map.png")));
  // Of the three dropped paths one is missing and a.txt comes twice, so one file is taken. With
  // map.png that makes two records.
  ASSERT_TRUE(files->drop_files({source("a.txt"), missing(), source("a.txt")}) == 1);
  EXPECT_EQ(records(), 2);
  // Takes the place of a commit when the window goes: the references still waiting in the ledger
  // are released, which brings the count to 0.
  ASSERT_EQ(ledger.abandon(), 0);
  EXPECT_EQ(records(), 0);
}

TEST_F(FilesPage, NotePage) {
  ASSERT_EQ(db().doc.set_text(0, (person(p) + "/note").c_str(), "Born at home."), 0);
  FakePersonWindow& w = windows.open(p);
  editing::NotePageModel note(w.session);
  w.session.add_page(&note);
  note.refill_page();
  EXPECT_EQ(note.note, u"Born at home.");
  ASSERT_EQ(note.store_page(), 0);
  // Storing an untouched note must leave no mark, because marks are what makes a cycle commit;
  // otherwise merely visiting the page would change the person.
  EXPECT_FALSE(w.session.working().root_has_diff_marks(0));
  // Longer than the page allows, so the stored note is cut. An x takes one byte in UTF-8, which is
  // why the byte length can be compared with the limit in characters.
  note.note = std::u16string(9000, u'x');
  ASSERT_TRUE(w.session.show_page(2));
  w.session.apply_changes();
  EXPECT_EQ(text(person(p) + "/note").size(), editing::NotePageModel::kNoteChars);
  // A person without a note stays without one.
  const int q = b.person("Bela Kiss", "male");
  FakePersonWindow& other = windows.open(q);
  editing::NotePageModel empty(other.session);
  empty.refill_page();
  ASSERT_EQ(empty.store_page(), 0);
  EXPECT_FALSE(other.session.working().exists(0, "person/note"));
}

}  // namespace
