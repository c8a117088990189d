// The database object: a second database built through the same operations
// leaves the open one untouched; the change notice; a rewritten event drops
// what cursors had read of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editing/working_copy.h"
#include "model/accessories.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/person_commit.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

// Every file below a folder with its bytes.
std::map<std::string, std::string> files_below(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files enter the map, so a folder that holds none leaves no trace in it.
    // Comparing two such maps catches added, removed and altered files at once.
    if (entry.is_regular_file()) out[entry.path().string()] = read_file(entry.path().string());
  }
  return out;
}

// Writes the whole Family tree out as one string, so two states of a document can be compared by
// plain equality. A failed save is reported but does not stop the calling test.
std::string text_of(xml& doc) {
  std::string text;
  EXPECT_EQ(doc.save_to_string(0, "Family", &text, 0), 0);
  return text;
}

// Gives the suite its own name. The temporary folder, the file path and open() used below are
// inherited from the base fixture.
class TwoDatabases : public testfs::DatabaseFileTest {};

TEST_F(TwoDatabases, ASecondDatabaseIsBuiltWithoutTouchingTheOpenOne) {
  {
    FamilyBuilder b;
    const int anna = b.person("Anna Kovacs", "female");
    const int kid = b.person("Cili Kovacs", "female");
    b.parent(kid, anna);
    b.birth(kid, u"1900");
    ASSERT_EQ(family::current().doc.save(0, path_.c_str(), 0), 0);
    // The builder filled the current database in memory. Resetting it after the save makes the
    // open() below start from the file instead of from these leftovers.
    family::reset_state(family::current());
  }
  write_file(dir_.n("picture.jpg"), "not really a picture");
  ASSERT_EQ(open(), 0);
  // A save still running here could change the files after the snapshot below and make the final
  // comparison fail for the wrong reason.
  ASSERT_EQ(family::wait_for_save(), 0);
  ASSERT_OK(family::current().graph.build(family::current().doc));
  // These four values are the baseline. Nothing done to the second database may alter them, so
  // they must be taken before it is created.
  const auto files_before = files_below(dir_.n(""));
  const std::string open_text = text_of(family::current().doc);
  const int open_counter = family::current().peek_id();
  const int open_nodes = family::current().graph.node_count();

  // The second database: its own document, store folder and counter.
  family::Database other;
  const std::string other_dir = dir_.n("other");
  fs::create_directories(other_dir + "/second.qvn_mmfiles");
  other.path = strutil::utf8_to_wide(other_dir + "/second.qvn");
  other.mmfiles_dir = other.path + u"_mmfiles";
  // The temporary builder is destroyed at the end of this statement. It is used only for what its
  // constructor does to the other document; the persons are added through working copies instead.
  FamilyBuilder(other.doc);
  // A known start makes the final counter checkable: three ids drawn from here bring it to 103.
  other.next_inner_id = 100;
  {
    WorkingCopy dad(other, 0);
    dad.set_name("Dezso Nagy");
    dad.set_sex("male");
    // The father must be committed first, because the child's relation below needs his id and his
    // stored record.
    ASSERT_EQ(dad.commit(nullptr), 0);
    WorkingCopy kid(other, 0);
    kid.set_name("Edit Nagy");
    kid.add_relation("fathers", dad.id());
    PersonChangeList changes;
    // Committing the child also writes the opposite link into the father's record. That is why the
    // father appears in the change list and the child in his stored children.
    ASSERT_EQ(kid.commit(&changes), 0);
    EXPECT_TRUE(changes.contains(dad.id()));
    EXPECT_EQ(list_ids(other.doc, xml::format_path("Family/persons/person[id=%d]/children/child", dad.id())),
              std::vector<int>{kid.id()});
  }
  char16_t stored[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::import_file(other, strutil::utf8_to_wide(dir_.n("picture.jpg")).c_str(), stored,
                                 mmfiles::kNameBuffer),
            0);
  // The name that the import wrote into the buffer is the key for releasing the file again. The id
  // used for its record stays spent, which the counter check below relies on.
  ASSERT_EQ(mmfiles::release(other, stored), 0);
  ASSERT_OK(person::recompute_all_accessories(other.doc));
  ASSERT_OK(other.graph.build(other.doc));
  EXPECT_EQ(other.graph.node_count(), 2);
  EXPECT_EQ(other.peek_id(), 103);  // two persons and the file record
  ASSERT_EQ(other.doc.save(0, other.path.c_str(), 0), 0);

  // The open database: the same document, counter and index, and not a byte
  // of its folder changed.
  EXPECT_EQ(text_of(family::current().doc), open_text);
  EXPECT_EQ(family::current().peek_id(), open_counter);
  EXPECT_EQ(family::current().graph.node_count(), open_nodes);
  // A late save of the open database would be a change too, so it has to reach the disk before the
  // second snapshot.
  ASSERT_EQ(family::wait_for_save(), 0);
  auto files_after = files_below(dir_.n(""));
  for (auto it = files_after.begin(); it != files_after.end();) {
    // The second database lives inside the same temporary folder, so its own files are taken out
    // before comparing. Searching backwards from position 0 can match only there, which makes this
    // a prefix test; erase returns the next iterator, so none is skipped.
    it = it->first.rfind(other_dir, 0) == 0 ? files_after.erase(it) : std::next(it);
  }
  EXPECT_EQ(files_after, files_before);
  // The second one has what was built into it, and a trashed picture is gone
  // from its store only.
  EXPECT_NE(read_file(other_dir + "/second.qvn").find("Edit Nagy"), std::string::npos);
  // Importing left the source file where it was, and releasing the stored picture did not reach
  // back to it.
  EXPECT_TRUE(fs::exists(dir_.n("picture.jpg")));
}

// Keeps the kinds of the notices in order of arrival, but of their contents only the latest
// persons, flags and settlements. A notice from a database other than the current one fails the
// test at once.
class Recorder : public family::ChangeObserver {
 public:
  void database_changed(family::Database& db, const family::Change& change) override {
    EXPECT_EQ(&db, &family::current());
    kinds.push_back(change.kind);
    if (change.kind == family::ChangeKind::Persons) {
      // The ids are copied out during the call, so the recorder does not depend on how long the
      // notice lives.
      persons = change.persons->ids;
      person_flags = change.persons->flags;
    }
    if (change.kind == family::ChangeKind::Settlements) settlements = change.ids;
  }
  std::vector<family::ChangeKind> kinds;
  std::vector<int32_t> persons;
  int person_flags = 0;
  std::vector<int> settlements;
};

TEST_F(TwoDatabases, ChangesOfTheOpenDatabaseAreAnnounced) {
  {
    FamilyBuilder b;
    b.person("Anna Kovacs", "female");
    ASSERT_EQ(family::current().doc.save(0, path_.c_str(), 0), 0);
    family::reset_state(family::current());
  }
  // Registered before open(), so that the Opened notice is caught as well.
  Recorder recorder;
  family::add_observer(&recorder);
  family::add_observer(&recorder);  // once only
  ASSERT_EQ(open(), 0);
  {
    WorkingCopy w(family::current(), 0);
    w.set_name("Bela Kovacs");
    PersonChangeList changes;
    ASSERT_EQ(w.commit(&changes), 0);
    EXPECT_EQ(recorder.persons, std::vector<int32_t>{w.id()});
  }
  // Another database's changes are nobody's business.
  family::Database other;
  FamilyBuilder(other.doc);
  WorkingCopy elsewhere(other, 0);
  elsewhere.set_name("Nobody Seen");
  ASSERT_EQ(elsewhere.commit(nullptr), 0);
  // Closing has to happen while the recorder is still registered, since both Closing and Closed
  // are expected in the list.
  family::close_database(family::current());
  family::remove_observer(&recorder);
  family::announce(family::current(), family::ChangeKind::Opened);  // removed: not called
  using K = family::ChangeKind;
  // The exact list carries several checks: a double registration would repeat entries, the other
  // database's commit would add a second Persons, and the last announcement would add a second
  // Opened.
  EXPECT_EQ(recorder.kinds, (std::vector<K>{K::Opened, K::Persons, K::Closing, K::Closed}));
}

// What a batch holds is told once per kind when the outermost batch ends:
// persons and settlements gathered, each once; an opening or closing is
// never held, and what waits goes before it.
TEST(NoticeBatch, TellsEachKindOnceWhenTheOutermostEnds) {
  FamilyBuilder b;
  Recorder recorder;
  family::add_observer(&recorder);
  family::Database& db = family::current();
  using K = family::ChangeKind;
  const auto persons = [&](std::vector<int> ids, int flags) {
    PersonChangeList list;
    for (int id : ids) list.add(id);
    list.flags = flags;
    family::announce_persons(db, list);
  };
  const auto settlements = [&](std::vector<int> ids) {
    family::Change change;
    change.kind = K::Settlements;
    change.ids = std::move(ids);
    family::announce(db, change);
  };
  {
    family::NoticeBatch outer;
    // Merging keeps the order of first mention: {3, 5} followed by {5, 4} becomes {3, 5, 4}, and
    // the flags of both notices are joined by OR.
    persons({3, 5}, PersonChangeList::kDisplayChanged);
    settlements({7});
    {
      family::NoticeBatch inner;
      family::announce(db, K::Files);
      persons({5, 4}, PersonChangeList::kRelationsChanged);
      settlements({8, 7});
      family::announce(db, K::Files);
    }
    // The inner batch has ended by now, but the outer one still holds everything back.
    EXPECT_TRUE(recorder.kinds.empty());
  }
  // Kinds come out in the order in which each was first announced; the two Files notices have
  // become one.
  EXPECT_EQ(recorder.kinds, (std::vector<K>{K::Persons, K::Settlements, K::Files}));
  EXPECT_EQ(recorder.persons, (std::vector<int32_t>{3, 5, 4}));
  EXPECT_EQ(recorder.person_flags, PersonChangeList::kDisplayChanged | PersonChangeList::kRelationsChanged);
  EXPECT_EQ(recorder.settlements, (std::vector<int>{7, 8}));

  recorder.kinds.clear();
  {
    family::NoticeBatch batch;
    settlements({});  // every settlement: stays so
    // An empty id list already covers every settlement, so adding 9 must not narrow the notice to
    // that one.
    settlements({9});
    persons({6}, 0);
    family::announce(db, K::Closing);
    EXPECT_EQ(recorder.kinds, (std::vector<K>{K::Settlements, K::Persons, K::Closing}));
    // The recorder still held {7, 8} from the first part, so an empty list shows that the new
    // notice arrived with no ids.
    EXPECT_TRUE(recorder.settlements.empty());
    // Announced after the flush, so it has to be delivered by the end of the batch at the latest.
    family::announce(db, K::Bookmarks);
  }
  EXPECT_EQ(recorder.kinds, (std::vector<K>{K::Settlements, K::Persons, K::Closing, K::Bookmarks}));
  // The registry was given a pointer to a local object, so it must be removed before the test
  // returns.
  family::remove_observer(&recorder);
}

TEST(PersonCommitEvents, ACursorOnARewrittenEventFindsNothingOfTheOldSubtree) {
  FamilyBuilder b;
  const int anna = b.person("Anna Kovacs", "female");
  WorkingCopy w(family::current(), anna);
  const int birth = w.add_event("BIRT", "1900");
  ASSERT_EQ(w.commit(nullptr), 0);
  // A document on the stored event, then the copy loses it.
  const std::string docs = xml::format_path("Family/events/event[id=%d]/docs", birth);
  // Written straight into the stored document, past the working copy, which therefore has to be
  // loaded again before it can remove these docs.
  ASSERT_EQ(family::current().doc.append(0, (docs + "/doc").c_str()), 0);
  ASSERT_EQ(family::current().doc.set_text(0, (docs + "/doc/title").c_str(), "Old certificate"), 0);
  XmlCursorHandle reader = xml::kNoCursor;
  ASSERT_EQ(family::current().doc.open_cursor(&reader, 0, docs.c_str()), 0);
  // Paths read through a cursor begin with the name of the element it stands on, hence "docs/"
  // here.
  ASSERT_TRUE(family::current().doc.exists(reader, "docs/doc/title"));

  ASSERT_EQ(w.load(), 0);
  ASSERT_EQ(w.person().remove(0, xml::format_path("person/events/event[id=%d]/docs", birth).c_str()), 0);
  // The new date gives the commit a visible change; reading 1901 back at the end shows that the
  // event was really rewritten.
  w.set_event_date(birth, "1901");
  ASSERT_EQ(w.commit(nullptr), 0);
  EXPECT_FALSE(family::current().doc.exists(0, docs.c_str()));
  // The cursor may either have been closed or be left open on nothing. The first operand keeps a
  // closed cursor from being read.
  EXPECT_FALSE(family::current().doc.is_cursor_open(reader) && family::current().doc.exists(reader, "docs/doc/title"));
  EXPECT_EQ(read_text(family::current().doc, xml::format_path("Family/events/event[id=%d]/date", birth)), "1901");
  family::reset_state(family::current());
}

}  // namespace
