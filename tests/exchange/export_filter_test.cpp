// The export filter: what a copy keeps of a database by the export flags,
// the store records' counts, and the database left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/export_filter.h"
#include "model/accessories.h"
#include "model/family.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"

namespace {

using namespace dbexchange;

class ExportFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
  }
  void TearDown() override { family::reset_state(family::current()); }

  family::Database& db() { return family::current(); }
  xml& doc() { return db().doc; }

  // Marks the persons as shown on the chart of selected genera.
  void select(std::initializer_list<int> persons) {
    ASSERT_EQ(db().graph.build(doc()), 0);
    for (const int id : persons) {
      const int row = db().graph.id_map.find(id);
      ASSERT_GE(row, 0);
      db().graph.nodes[static_cast<size_t>(row)].flags |= ChartNode::kSelectedGenera;
    }
  }

  void filter(int flags) {
    FilterOptions options;
    options.flags = flags;
    options.progress = [this](int p) { progress_.push_back(p); };
    ASSERT_EQ(filter_document(db(), copy_, options), 0) << g_last_error;
  }

  int count(const std::string& path) {
    int n = 0;
    return copy_.doc.count(0, path.c_str(), &n) ? 0 : n;
  }
  // The copy's events of a type (any when empty) and owner (any when 0).
  int events(const char* type, int owner = 0) {
    int n = 0;
    noderead::each(copy_.doc.find_node(0, "Family/events"), "event", [&](const XmlNode* e) {
      if ((!*type || noderead::view(noderead::child(e, "type")) == type) &&
          (!owner || noderead::attr_int_of(noderead::child(e, "pid")) == owner))
        ++n;
    });
    return n;
  }
  int sources() {
    int n = 0;
    noderead::each(copy_.doc.find_node(0, "Family/events"), "event",
                   [&](const XmlNode* e) { n += noderead::count(noderead::child(e, "sources"), "source"); });
    return n;
  }
  bool has(const std::string& path) { return copy_.doc.find_node(0, path.c_str()) != nullptr; }
  std::string text(const std::string& path) {
    char buffer[256];
    return copy_.doc.get_text(0, path.c_str(), buffer, sizeof buffer) ? "" : buffer;
  }
  void add_file(const char* rname, int refs) {
    ASSERT_EQ(doc().append(0, "Family/mmfiles/file"), 0);
    ASSERT_EQ(doc().set_attr_int(0, "Family/mmfiles/file/id", db().new_id()), 0);
    ASSERT_EQ(doc().set_text(0, "Family/mmfiles/file/rname", rname), 0);
    ASSERT_EQ(doc().set_int(0, "Family/mmfiles/file/ref", refs), 0);
  }
  void refer(const std::string& list_path, const char* rname) {
    ASSERT_EQ(doc().append(0, list_path.c_str()), 0);
    ASSERT_EQ(doc().set_text(0, (list_path + "/rname").c_str(), rname), 0);
  }
  std::string whole_source() {
    std::string out;
    EXPECT_EQ(doc().save_to_string(0, nullptr, &out, 0), 0);
    return out;
  }

  testfs::TempFolder dir_;
  family::Database copy_;
  std::vector<int> progress_;
};

TEST_F(ExportFilterTest, NobodySelectedLeavesAuthorsAndDescription) {
  FamilyBuilder b;
  const int a = b.person("Anna Kiss", "female");
  const int c = b.person("Bela Kiss", "male");
  b.couple_event(b.couple(a, c), "MARR", u"1900", {.city = u"Pecs"});
  b.birth(a, u"1870");
  ASSERT_EQ(doc().set_text(0, "Family/description", "About us"), 0);
  ASSERT_EQ(doc().set_text(0, "Family/authors/author/name", "Kata"), 0);
  select({});
  filter(kOnlySelected | kKeepAll);
  EXPECT_EQ(count("Family/persons/person"), 0);
  EXPECT_EQ(count("Family/events/event"), 0);
  EXPECT_EQ(count("Family/couples/couple"), 0);
  EXPECT_EQ(count("Family/cities/city"), 0);
  EXPECT_EQ(text("Family/description"), "About us");
  EXPECT_EQ(text("Family/authors/author/name"), "Kata");
}

TEST_F(ExportFilterTest, SelectedPartnerKeepsTheCoupleWithoutTheOther) {
  FamilyBuilder b;
  const int a = b.person("Anna Kiss", "female");
  const int c = b.person("Bela Kiss", "male");
  const int kid = b.person("Cili Kiss", "female");
  b.birth(kid, u"1901");
  b.parent(kid, a);
  b.parent(kid, c);
  const int couple = b.couple(a, c);
  b.couple_event(couple, "MARR", u"1900");
  const int lonely = b.couple(c, 0);
  select({a, kid});
  filter(kOnlySelected | kKeepAll);
  EXPECT_EQ(count("Family/persons/person"), 2);
  EXPECT_EQ(count(xml::format_path("Family/persons/person[id=%d]/couples/couple", a)), 1);
  EXPECT_EQ(count(xml::format_path("Family/persons/person[id=%d]/fathers/father", kid)), 0);
  EXPECT_EQ(count(xml::format_path("Family/persons/person[id=%d]/mothers/mother", kid)), 1);
  EXPECT_FALSE(has(xml::format_path("Family/couples/couple[id=%d]/p2", couple)));
  EXPECT_EQ(text(xml::format_path("Family/couples/couple[id=%d]/p1", couple)), std::to_string(a));
  EXPECT_EQ(events("MARR"), 1) << "the couple's own event stays";
  EXPECT_FALSE(has(xml::format_path("Family/couples/couple[id=%d]", lonely))) << "a couple left without partners goes";
  // The birth lost its link to the unselected father.
  EXPECT_EQ(count(xml::format_path("Family/events/event[pid=%d]/plinks/plink", kid)), 2);
}

TEST_F(ExportFilterTest, TheLivingLoseTheirDataButNotTheirPlace) {
  FamilyBuilder b;
  const int living = b.person("Anna Kiss", "female");
  const int dead = b.person("Bela Kiss", "male");
  const int place_only = b.person("Cili Kiss", "female");
  b.birth(living, u"1990");
  b.event(living, "OCCU", u"2010");
  b.death(dead, u"1950");
  b.death(place_only, nullptr, {.city = u"Pecs"});
  b.birth(place_only, u"1900");
  const int couple = b.couple(living, dead);
  b.couple_event(couple, "MARR", u"1985");
  ASSERT_EQ(doc().set_text(0, (b.person_path(living) + "/note").c_str(), "private"), 0);
  const std::string source = whole_source();
  filter(kKeepAll & ~kKeepLiving);
  const std::string p = xml::format_path("Family/persons/person[id=%d]", living);
  for (const char* gone : {"/born", "/occupations", "/note"}) EXPECT_FALSE(has(p + gone)) << gone;
  EXPECT_TRUE(has(p + "/names/name"));
  EXPECT_EQ(events("", living), 0);
  EXPECT_EQ(events("MARR"), 0) << "a living person's couple events go with a dead partner";
  EXPECT_FALSE(has(xml::format_path("Family/couples/couple[id=%d]/wedding", couple)));
  EXPECT_EQ(events("", place_only), 2) << "a death place is a death";
  EXPECT_EQ(events("", dead), 1);
  EXPECT_EQ(whole_source(), source) << "the database itself is never changed";
}

// The derived copy of a death, which every opened database has, holds its
// place as attributes: a death place alone is a death there too, as is a
// date's note alone; a death with neither is no death.
TEST_F(ExportFilterTest, ADeathPlaceOrDateNoteInTheDerivedDataIsADeath) {
  FamilyBuilder b;
  const int place_only = b.person("Cili Kiss", "female");
  const int note_only = b.person("Dora Kiss", "female");
  const int empty_death = b.person("Emma Kiss", "female");
  for (const int p : {place_only, note_only, empty_death}) b.birth(p, u"1900");
  b.death(place_only, nullptr, {.city = u"Pecs"});
  const int noted = b.death(note_only);
  ASSERT_EQ(doc().set_attr(0, (b.event_path(noted) + "/date/note").c_str(), "in the war"), 0);
  b.death(empty_death);
  ASSERT_EQ(person::recompute_all_accessories(doc()), 0);
  ASSERT_NE(
      doc().find_node(0, xml::format_path("Family/persons/person[id=%d]/accessories/dead/place", place_only).c_str()),
      nullptr);
  filter(kKeepAll & ~kKeepLiving);
  EXPECT_EQ(events("", place_only), 2) << "a death place is a death";
  EXPECT_EQ(events("", note_only), 2) << "a date's note is a death";
  EXPECT_EQ(events("", empty_death), 0) << "nothing says he died";
}

TEST_F(ExportFilterTest, KindsOfDataGoByTheirBits) {
  FamilyBuilder b;
  const int a = b.person("Anna Kiss", "female");
  b.death(a, u"1950");
  const int ill = b.event(a, "ILLN", u"1940");
  const int unlisted = b.event(a, "ILLN", u"1941");
  ASSERT_EQ(doc().remove(0, (b.person_path(a) + "/illnesses/illness[1]").c_str()), 0);
  ASSERT_EQ(doc().set_text(0, (b.person_path(a) + "/attrs/attr").c_str(), "Hungarian"), 0);
  const int birth = b.birth(a, u"1870");
  refer(b.event_path(birth) + "/sources/source", "");
  ASSERT_EQ(doc().set_text(0, (b.event_path(birth) + "/sources/source/page").c_str(), "p. 1"), 0);
  struct Case {
    int flags;
    int illnesses, attrs, sources;
  };
  for (const Case& c : {Case{kKeepAll, 2, 1, 1}, Case{kKeepAll & ~kKeepIllnesses, 0, 1, 1},
                        Case{kKeepAll & ~kKeepPhysical, 2, 0, 1}, Case{kKeepAll & ~kKeepSources, 2, 1, 0}}) {
    filter(c.flags);
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(events("ILLN"), c.illnesses) << "listed or not: " << ill << unlisted;
    EXPECT_EQ(count("Family/persons/person/attrs/attr"), c.attrs);
    EXPECT_EQ(sources(), c.sources);
    EXPECT_EQ(events("DEAT"), 1);
  }
}

TEST_F(ExportFilterTest, StoreCountsFollowWhatIsRemoved) {
  FamilyBuilder b;
  const int kept = b.person("Anna Kiss", "female");
  const int gone = b.person("Bela Kiss", "male");
  const int event = b.birth(gone, u"1900");
  add_file("p\\shared.jpg", 2);
  add_file("p\\only.jpg", 1);
  refer(b.person_path(kept) + "/files/file", "p\\shared.jpg");
  refer(b.event_path(event) + "/docs/doc", "p\\shared.jpg");
  ASSERT_EQ(doc().set_text(0, (b.person_path(gone) + "/defpic/rname").c_str(), "p\\only.jpg"), 0);
  select({kept});
  filter(kOnlySelected | kKeepAll);
  EXPECT_EQ(text("Family/mmfiles/file[rname=p\\shared.jpg]/ref"), "1");
  EXPECT_FALSE(has("Family/mmfiles/file[rname=p\\only.jpg]"));
}

// A story that loses its last reference gives up what it links to; one still
// referred to keeps it; stories linking to each other end.
TEST_F(ExportFilterTest, StoryLinksAreReleasedOnlyWithTheStory) {
  FamilyBuilder b;
  db().mmfiles_dir = dir_.p("store");
  testfs::write_file(dir_.n("store/s.story.html"), "<p><img src=\"pic.jpg\"><a href=\"t.story.html\">T</a></p>");
  testfs::write_file(dir_.n("store/t.story.html"), "<p><a href=\"s.story.html\">back</a><img src=\"tpic.jpg\"></p>");
  const int a = b.person("Anna Kiss", "female");
  const int c = b.person("Bela Kiss", "male");
  add_file("s.story.html", 2);
  add_file("t.story.html", 1);
  add_file("pic.jpg", 1);
  add_file("tpic.jpg", 1);
  refer(b.person_path(a) + "/files/file", "s.story.html");
  refer(b.person_path(c) + "/files/file", "s.story.html");
  select({a});
  filter(kOnlySelected | kKeepAll);
  EXPECT_EQ(text("Family/mmfiles/file[rname=s.story.html]/ref"), "1");
  EXPECT_EQ(text("Family/mmfiles/file[rname=pic.jpg]/ref"), "1") << "the story is still exported";
  EXPECT_EQ(text("Family/mmfiles/file[rname=tpic.jpg]/ref"), "1");
  select({});
  filter(kOnlySelected | kKeepAll);
  EXPECT_EQ(count("Family/mmfiles/file"), 0) << "the cycle s -> t -> s ends; everything is released";
}

TEST_F(ExportFilterTest, SettlementsStayOnlyWithEventsOrAsKept) {
  FamilyBuilder b;
  const int a = b.person("Anna Kiss", "female");
  b.birth(a, u"1900", {.city = u"Pecs", .country = u"Hungary"});
  b.city({.city = u"Szeged", .country = u"Hungary"});
  filter(kKeepAll);
  EXPECT_EQ(count("Family/cities/city"), 1);
  filter(kKeepAll & ~kKeepSettlements);
  EXPECT_FALSE(has("Family/cities"));
}

TEST_F(ExportFilterTest, ProgressOnlyGrowsAndStopEnds) {
  FamilyBuilder b;
  for (int i = 0; i < 50; ++i) b.birth(b.person("Anna Kiss", "female"), u"1900");
  select({});
  filter(kOnlySelected | kKeepAll);
  ASSERT_FALSE(progress_.empty());
  for (size_t i = 1; i < progress_.size(); ++i) EXPECT_GT(progress_[i], progress_[i - 1]);
  EXPECT_EQ(progress_.back(), 100);
  FilterOptions silent;  // no progress at all
  EXPECT_EQ(filter_document(db(), copy_, silent), 0);
  const std::atomic<bool> stop{true};
  FilterOptions stopped;
  stopped.stop = &stop;
  EXPECT_EQ(filter_document(db(), copy_, stopped), 1);
  EXPECT_EQ(g_last_error, err::cancelled);
  EXPECT_FALSE(copy_.is_open());
}

}  // namespace

// The whole database with every kind of data kept: every event stays but
// those the copy cannot keep, an event of no person, one that links nobody
// and one of a couple that is not there, which go with their files'
// references; the database stays as it was.
TEST_F(ExportFilterTest, TheWholeDatabaseLosesOnlyEventsWithoutOwners) {
  enum Damage { kNone, kNoOwner, kNoLinks, kNoCouple };
  for (const Damage damage : {kNone, kNoOwner, kNoLinks, kNoCouple}) {
    SCOPED_TRACE(damage);
    family::reset_state(family::current());
    FamilyBuilder b;
    const int anna = b.person("Anna Kiss", "female");
    const int couple = b.couple(b.person("Bela Kiss", "male"), anna);
    const int birth = b.birth(anna, u"1900");
    const int wedding = b.couple_event(couple, "MARR", u"1920");
    const int occupation = b.event(anna, "OCCU", u"1921");
    const int residence = b.event(anna, "RESI", u"1922");
    const int divorce = b.couple_event(couple, "DIV", u"1923");
    add_file("p\\gone.jpg", 1);
    add_file("p\\kept.jpg", 1);
    refer(b.event_path(birth) + "/docs/doc", "p\\kept.jpg");
    const int gone = damage == kNoOwner    ? occupation
                     : damage == kNoLinks  ? residence
                     : damage == kNoCouple ? divorce
                                           : 0;
    if (gone) refer(b.event_path(gone) + "/docs/doc", "p\\gone.jpg");
    int rc = 0;
    if (damage == kNoOwner) rc = doc().set_attr_int(0, (b.event_path(gone) + "/pid").c_str(), 987654);
    if (damage == kNoLinks) rc = doc().remove(0, (b.event_path(gone) + "/plinks").c_str());
    if (damage == kNoCouple) rc = doc().set_attr_int(0, (b.event_path(gone) + "/cid").c_str(), 987654);
    ASSERT_EQ(rc, 0);
    const std::string source = whole_source();
    for (const int flags : {kKeepAll, kKeepAll & ~kKeepSettlements}) {
      filter(flags);
      for (const int event : {birth, wedding, occupation, residence, divorce})
        EXPECT_EQ(has(xml::format_path("Family/events/event[id=%d]", event)), event != gone) << event;
      EXPECT_EQ(count("Family/persons/person"), 2);
      EXPECT_EQ(count("Family/couples/couple"), 1);
      EXPECT_TRUE(has("Family/mmfiles/file[rname=p\\kept.jpg]"));
      EXPECT_EQ(has("Family/mmfiles/file[rname=p\\gone.jpg]"), gone == 0);
    }
    EXPECT_EQ(whole_source(), source);
  }
}
