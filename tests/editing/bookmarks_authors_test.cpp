// The bookmarks' list and what closing writes; the Authors dialog's form and
// what OK hands to the family document.
#include <gtest/gtest.h>

#include "editing/authors_form.h"
#include "editing/bookmarks.h"
#include "model/accessories.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/family.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"

namespace {

// Tests two editing models against the document of the current family. The bookmark list is loaded
// from the document, changed in memory and written back by store; the authors form is loaded,
// edited through its plain fields and written by apply, which reports the parts it wrote. Both
// fixtures fill the one shared database in SetUp and reset it in TearDown, so no test sees
// another's data. Results are read back from the document, not only from the model.
family::Database& db() { return family::current(); }

class Bookmarks : public ::testing::Test {
 protected:
  void SetUp() override {
    FamilyBuilder b;
    anna = b.person("Anna Kovacs", "female");
    bela = b.person("Bela Kovacs", "male");
    b.birth(bela, u"1850", {.city = u"Pecs"});
    b.event(bela, "RESI", u"1870", {.city = u"Pecs"});
    // Derived data and the graph are computed once the persons and events are in, so that they
    // cover both.
    EXPECT_EQ(person::recompute_all_derived(db().doc), 0);
    EXPECT_EQ(db().graph.build(db().doc), 0);
    // A bookmark of a deleted person, one twice, and one of a person.
    for (int id : {bela, 999, anna, bela}) {
      EXPECT_EQ(db().doc.append(0, "Family/bookmarks/person"), 0);
      // append adds at the end and indexes start at 0, so the new element is n - 1: the first
      // round counts 1 and fills person[0].
      int n = 0;
      EXPECT_EQ(db().doc.count(0, "Family/bookmarks/person", &n), 0);
      EXPECT_EQ(db().doc.set_text(0, xml::format_path("Family/bookmarks/person[%d]", n - 1).c_str(),
                                  std::to_string(id).c_str()),
                0);
    }
  }
  void TearDown() override { family::reset_state(db()); }
  std::vector<int> Stored() {
    KeepLastError keep;
    std::vector<int> ids;
    int n = 0;
    // A failing count is taken as no bookmarks, which is the state after an empty list is stored.
    if (db().doc.count(0, "Family/bookmarks/person", &n)) return ids;
    for (int i = 0; i < n; ++i) {
      int id = 0;
      EXPECT_EQ(db().doc.get_int(0, xml::format_path("Family/bookmarks/person[%d]", i).c_str(), &id), 0);
      ids.push_back(id);
    }
    return ids;
  }
  int anna = 0, bela = 0;
};

TEST_F(Bookmarks, LoadAddRemoveStore) {
  bookmarks::List list;
  list.load(db());
  ASSERT_EQ(list.rows().size(), 2u);  // the deleted person and the repeat are left out
  EXPECT_EQ(list.rows()[0].person, bela);
  // The birth and the residence are both in Pecs, yet the place is listed once.
  EXPECT_EQ(list.rows()[0].places, u"Pecs");
  EXPECT_NE(list.rows()[0].lived.find(u"1850"), std::u16string::npos);
  EXPECT_EQ(list.rows()[1].person, anna);
  EXPECT_FALSE(list.add(db(), anna));  // there already
  EXPECT_FALSE(list.add(db(), 999));   // no such person
  EXPECT_EQ(list.find(anna), 1);
  // remove takes a row, not a person id. Bela is in row 0 and is added again at the end, so the
  // stored order becomes Anna, Bela.
  list.remove(0);
  EXPECT_EQ(list.find(bela), -1);
  EXPECT_TRUE(list.add(db(), bela));
  ASSERT_EQ(list.store(db()), 0);
  EXPECT_EQ(Stored(), (std::vector<int>{anna, bela}));

  // An empty list leaves no element.
  list.remove(0);
  // Row 0 again, because the remaining row has moved up.
  list.remove(0);
  ASSERT_EQ(list.store(db()), 0);
  EXPECT_FALSE(db().doc.exists(0, "Family/bookmarks"));
}

class Authors : public ::testing::Test {
 protected:
  void SetUp() override {
    family::reset_state(db());
    XmlCursorHandle c = xml::kNoCursor;
    EXPECT_EQ(db().doc.parse(&c,
                             "<Family version=\"2.5.0\"><description>Old text</description><authors>"
                             "<author><name>Anna</name><email>anna@example.org</email></author>"
                             "<author><name>Bela</name><phone>123</phone></author>"
                             "</authors></Family>"),
              0);
    db().path = u"/home/user/family.qvn";
  }
  void TearDown() override { family::reset_state(db()); }
  std::string Text(const char* path) {
    char buffer[256] = {};
    KeepLastError keep;
    return db().doc.get_text(0, path, buffer, sizeof buffer) ? "(none)" : buffer;
  }
};

TEST_F(Authors, OkWritesOnlyWhatChanged) {
  authors::Form form;
  form.load(db());
  ASSERT_EQ(form.rows.size(), 2u);
  // Elements missing from the document load as empty strings.
  EXPECT_EQ(form.rows[0], (authors::Author{u"Anna", u"", u"", u"anna@example.org", u""}));
  EXPECT_EQ(form.database_path, u"/home/user/family.qvn");
  authors::Form::Written written;
  // The edit counter shows that apply left the document untouched, which the two flags alone would
  // not prove.
  const uint64_t edits = db().doc.edits();
  ASSERT_EQ(form.apply(db(), &written), 0);
  EXPECT_FALSE(written.authors);
  EXPECT_FALSE(written.description);
  EXPECT_EQ(db().doc.edits(), edits);

  // A description edited back to its former text is not written.
  form.description = u"New";
  form.description = u"Old text";
  ASSERT_EQ(form.apply(db(), &written), 0);
  // What counts is the final text compared with the loaded one, not whether the field was touched.
  EXPECT_FALSE(written.description);

  form.rows[1].email = u"bela@example.org";
  form.description = u"New text";
  ASSERT_EQ(form.apply(db(), &written), 0);
  EXPECT_TRUE(written.authors);
  EXPECT_TRUE(written.description);
  EXPECT_EQ(Text("Family/authors/author[1]/email"), "bela@example.org");
  // Only the email was edited; the phone must survive the writing of the authors.
  EXPECT_EQ(Text("Family/authors/author[1]/phone"), "123");
  EXPECT_EQ(Text("Family/description"), "New text");

  // Removing every author leaves an empty list.
  form.load(db());
  form.rows.clear();
  ASSERT_EQ(form.apply(db(), &written), 0);
  EXPECT_TRUE(written.authors);
  EXPECT_FALSE(db().doc.exists(0, "Family/authors/author"));
}

}  // namespace
