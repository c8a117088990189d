/*
 * Builds small families in memory and checks the chart nodes made from them: flags, display texts,
 * node order, relatives, rebuilding and clearing. A test writes persons through the builder, calls
 * build(), which fills the derived data and then the graph, and looks nodes up by person id, since
 * a node's index depends on the birth years. Later edits go into the document and are brought into
 * a node by rebuild(). Document, graph and chart options are shared by the whole process, so the
 * fixture resets them after each test.
 */
#include "model/chart_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/accessories.h"
#include "model/chronology.h"
#include "model/family.h"
#include "model/lifespan.h"
#include "model/options.h"
#include "model/person_validation.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Several tests change the box size, so the options word is saved before a test and written back
// with a full mask; otherwise the next test would build nodes for another size.
class ChartGraphTest : public testing::Test {
 protected:
  void SetUp() override { saved_chart_ = g_chart_options.value(); }
  void TearDown() override {
    g_chart_options.set(saved_chart_, 0xFFFFFFFF);
    family::current().graph.clear();
    family::reset_state(family::current());
  }

  // Derived data first, as after opening, then the graph.
  void build() {
    ASSERT_OK(person::recompute_all_accessories(family::current().doc));
    ASSERT_OK(family::current().graph.build(family::current().doc));
  }
  // The reference points into the graph's own nodes, so use it before the next build() or clear().
  // An unknown person fails the test, and node 0 is then read in its place.
  const ChartNode& node(int person) {
    const int i = family::current().graph.id_map.find(person);
    EXPECT_GE(i, 0) << "person " << person;
    return family::current().graph.nodes.at(i < 0 ? 0 : i);
  }
  int row(int person) { return family::current().graph.id_map.find(person); }
  // Turns node indexes into person ids and keeps their order, so a test can compare with the
  // builder's ids and still check the sequence.
  std::vector<int> persons_of(const NodeList& nodes) {
    std::vector<int> ids;
    for (int32_t n : nodes) ids.push_back(family::current().graph.nodes.at(n).person_id);
    return ids;
  }
  void set_date(int event, const char* date) {
    ASSERT_OK(family::current().doc.set_text(0, (b.event_path(event) + "/date").c_str(), date));
  }
  // Refreshes the person's node from the document, as after an edit.
  void rebuild(int person) {
    ASSERT_OK(person::recompute_all_accessories(family::current().doc));
    XmlCursorHandle c;
    ASSERT_EQ(family::current().doc.open_cursor(&c, 0, b.person_path(person).c_str()), 0);
    family::current().graph.rebuild_node(row(person), family::current().doc, c);
    family::current().doc.release_cursor(c);
  }

  FamilyBuilder b;
  uint32_t saved_chart_ = 0;
};

// The index and the views built on it, with every cursor of the document
// taken: each says it could not read the persons and leaves nothing half
// read, and reads them all once cursors are free.
TEST_F(ChartGraphTest, IndexAndViewsOfAnUnreadableDocumentAreEmptyAndSaySo) {
  const int dad = b.person("Bela Kovacs", "male");
  const int kid = b.person("Cili Kovacs", "female");
  b.parent(kid, dad);
  b.birth(kid, u"1900");
  b.couple(dad, kid);
  build();
  ASSERT_EQ(family::current().graph.node_count(), 2);
  // These three are opened while cursors are still free. chronology::build thus gets valid
  // starting points below and can run short only of the further cursors it opens itself.
  ScopedCursor person(family::current().doc), couples(family::current().doc), events(family::current().doc);
  ASSERT_EQ(person.open(0, b.person_path(kid)), 0);
  ASSERT_EQ(couples.open(0, "Family/couples"), 0);
  ASSERT_EQ(events.open(0, "Family/events"), 0);
  xml working, working_couples;
  ASSERT_EQ(working.create(nullptr, "person"), 0);
  ASSERT_EQ(working.copy(0, "person", family::current().doc, 0, b.person_path(kid).c_str()), 0);
  ASSERT_EQ(working_couples.create(nullptr, "couples"), 0);

  // Each case: 0 when everything was read, 1 when the failure was reported
  // and nothing is half read, 2 for anything else.
  struct Case {
    const char* name;
    std::function<int()> run;
  };
  const Case cases[] = {
      {"chronology",
       [&] {
         ChronologyList list;
         const int result =
             chronology::build(&list, family::current().doc, person.handle(), family::current().doc, couples.handle(),
                               family::current().doc, events.handle(), &family::current().graph);
         // A result of 0 with an empty list gives 2, so a build that read nothing but claimed
         // success is caught, and so is a failure that leaves entries behind.
         return result == 0 && !list.entries.empty() ? 0 : result == 1 && list.entries.empty() ? 1 : 2;
       }},
      {"validation",
       [&] {
         PersonProblems problems;
         const int result = person::validate(family::current(), working, working_couples, &problems, false);
         // A result other than 0 counts as a reported failure only with no problems listed and
         // g_last_error not 1; the loop below checks that it is not 0 either.
         return result == 0 ? 0 : problems.empty() && g_last_error != 1 ? 1 : 2;
       }},
  };
  {
    // The person index and the life spans read the nodes themselves: they
    // need no cursor.
    AllCursorsTaken taken(family::current().doc);
    EXPECT_EQ(family::current().graph.build(family::current().doc), 0);
    EXPECT_EQ(family::current().graph.node_count(), 2);
    const LifespanEstimator spans(family::current().doc, family::current().graph, 2026);
    EXPECT_TRUE(spans.complete());
    EXPECT_EQ(spans.count, 2);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllCursorsTaken taken(family::current().doc);
    // Reset so that a value other than 0 afterwards can only come from this run.
    g_last_error = 0;
    EXPECT_EQ(c.run(), 1);
    EXPECT_NE(g_last_error, 0);
    taken.give_back();
    EXPECT_EQ(c.run(), 0);
  }
}

TEST_F(ChartGraphTest, ParentsResolveBiologicalFirstWithAdoptiveAndHypotheticalFlags) {
  const int adoptive = b.person("Adam Smith", "male");
  const int father = b.person("Bela Nagy", "male");
  const int mother = b.person("Cecilia Nagy", "female");
  const int guess = b.person("Dalma Kiss", "female");
  const int foster = b.person("Ede Kiss", "male");

  // The adoptive father is written first and still loses to the biological one: the kind of
  // relation decides, not the order in the document.
  const int both = b.person("Kid One", "male");
  b.parent(both, adoptive, "adopted");
  b.parent(both, father);
  // With no biological father, the adopted relation wins over the foster one before it and the
  // hypothetical one after it. The only mother on offer is hypothetical, so she is taken and
  // flagged.
  const int only_adoptive = b.person("Kid Two", "male");
  b.parent(only_adoptive, foster, "foster");
  b.parent(only_adoptive, adoptive, "adopted");
  b.parent(only_adoptive, father, "hypothetical");
  b.parent(only_adoptive, guess, "hypothetical");
  // Foster and step parents fill neither slot, even when nobody else is recorded.
  const int fostered = b.person("Kid Three", "female");
  b.parent(fostered, foster, "foster");
  b.parent(fostered, mother, "step");
  build();

  EXPECT_EQ(node(both).father, row(father));
  // He is male, so that bit is masked out. The other build flags must be clear, which shows that
  // the adoptive father passed over left no flag behind.
  EXPECT_EQ(node(both).flags & ChartNode::kBuildFlags & ~ChartNode::kMale, 0u);
  EXPECT_EQ(node(only_adoptive).father, row(adoptive));
  EXPECT_EQ(node(only_adoptive).flags & (ChartNode::kFatherAdopted | ChartNode::kFatherHypothetical),
            ChartNode::kFatherAdopted);
  EXPECT_EQ(node(only_adoptive).mother, row(guess));
  EXPECT_EQ(node(only_adoptive).flags & (ChartNode::kMotherAdopted | ChartNode::kMotherHypothetical),
            ChartNode::kMotherHypothetical);
  EXPECT_EQ(node(fostered).father, -1);
  EXPECT_EQ(node(fostered).mother, -1);
}

// The first letter after the blanks decides: "\tf" skips the tab and gives kFemale, while "x male"
// stops at the x and gives no bit although a sex follows.
TEST_F(ChartGraphTest, SexBitsFromTheFirstNonBlankLetter) {
  const struct {
    const char* sex;
    uint32_t bits;
  } cases[] = {{"  female", ChartNode::kFemale}, {"Male", ChartNode::kMale}, {"\tf", ChartNode::kFemale},
               {"unknown", 0},                  {"", 0},                   {"x male", 0}};
  std::vector<int> ids;
  for (const auto& c : cases) {
    ids.push_back(b.person("Someone"));
    if (*c.sex) {
      ASSERT_OK(family::current().doc.set_attr(0, (b.person_path(ids.back()) + "/sex").c_str(), c.sex));
    }
  }
  build();
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(node(ids[i]).flags & (ChartNode::kMale | ChartNode::kFemale), cases[i].bits) << cases[i].sex;
  }
}

// The flag depends on the years lived: 1850 to 1860 is 10 and sets it, 1850 to 1863 is 13 and does
// not. A rebuild has to work it out afresh, since a death moved to 1870 must clear a bit that is
// already set.
TEST_F(ChartGraphTest, DiedYoungIsSetAndClearedOnRebuild) {
  g_chart_options.set(0x04, ChartOptions::kBoxSizeMask);
  const int young = b.person("Young One", "male");
  b.birth(young, u"1850", {.city = u"Pecs"});
  const int death = b.death(young, u"1860");
  const int older = b.person("Older One", "female");
  b.birth(older, u"1850");
  b.death(older, u"1863");
  build();
  EXPECT_TRUE(node(young).flags & ChartNode::kDiedYoung);
  EXPECT_FALSE(node(older).flags & ChartNode::kDiedYoung);
  ASSERT_EQ(node(young).details().size(), static_cast<size_t>(ChartNode::kDetailCount));
  EXPECT_EQ(node(young).details()[ChartNode::kBornDate], "1850");
  EXPECT_EQ(node(young).details()[ChartNode::kBornPlace], "Pecs");
  EXPECT_EQ(node(young).details()[ChartNode::kDeadDate], "1860");
  EXPECT_EQ(node(young).details()[ChartNode::kDeadPlace], "");
  EXPECT_EQ(node(young).birth_year, 1850);

  set_date(death, "1870");
  rebuild(young);
  EXPECT_FALSE(node(young).flags & ChartNode::kDiedYoung);
  EXPECT_EQ(node(young).details()[ChartNode::kDeadDate], "1870");
  set_date(death, "1855");
  rebuild(young);
  EXPECT_TRUE(node(young).flags & ChartNode::kDiedYoung);

  // Small boxes: never set.
  g_chart_options.set(0x01, ChartOptions::kBoxSizeMask);
  // A life of 5 years sets the flag at the larger size, so the box size alone keeps it clear here.
  // The detail texts are dropped too, while the life span stays.
  rebuild(young);
  EXPECT_FALSE(node(young).flags & ChartNode::kDiedYoung);
  EXPECT_THAT(node(young).details(), IsEmpty());
  EXPECT_EQ(node(young).life_span, "1850 - 1855");
}

TEST(LifeSpan, Table) {
  const struct {
    const char* born;
    const char* dead;
    const char* expected;
  } cases[] = {
      {"1850-03-04", "1901", "1850 - 1901"},
      {"..1850", nullptr, "..1850 - "},
      {"1850", "\xE2\x80\xA0", "1850 - +"},
      {"1850?", "", "1850? - "},
      {"1850??", "1901..", "1850?? - 1901.."},
      {nullptr, "1901", " - 1901"},
      {nullptr, "\xE2\x80\xA0", " - +"},
      {nullptr, nullptr, " - "},
      {"abt", "oo", " - "},
      {"99999999999999999999", "1901", " - 1901"},  // no usable year, no overflow
      {"0", "10000", " - "},
      {"1850..1860", "1901", "1850.. - 1901"},
  };
  for (const auto& c : cases) {
    // Streaming a null char pointer is undefined, hence the word in its place.
    EXPECT_EQ(chart_graph::format_life_span(c.born, c.dead), c.expected) << (c.born ? c.born : "null");
  }
  EXPECT_EQ(chart_graph::read_year("..1850?"), 1850);
  EXPECT_EQ(chart_graph::read_year("123456789012345678901234567890"), 0);
  EXPECT_EQ(chart_graph::read_year("9999"), 9999);
  EXPECT_EQ(chart_graph::read_year(nullptr), 0);
}

TEST_F(ChartGraphTest, LifeSpanTextsAndNamesOfSmallBoxes) {
  g_chart_options.set(0x01, ChartOptions::kBoxSizeMask);
  const int p = b.person("Anna Maria Theresia von Habsburg-Lothringen Erzherzogin", "female");
  b.birth(p, u"1850-03-04");
  b.death(p, u"1901");
  const int q = b.person("Bob", "male");
  // A dagger in place of a date gives no year; it shows as a plus sign in the life span.
  b.death(q, u"\u2020");
  build();
  EXPECT_EQ(node(p).life_span, "1850 - 1901");
  EXPECT_EQ(node(p).name, u"Anna Maria Theresia von Habsburg-Lo");  // 35 characters
  EXPECT_EQ(node(q).life_span, " - +");
  EXPECT_EQ(node(q).birth_year, 0);
}

// An undated person sorts as year 0 and therefore comes first. Early and Same share 1800 and fall
// back to their ids, and Late ends up last although created first.
TEST_F(ChartGraphTest, NodesAreOrderedByBirthYearThenId) {
  const int late = b.person("Late", "male");
  b.birth(late, u"1900");
  const int none = b.person("None", "male");
  const int early = b.person("Early", "male");
  b.birth(early, u"1800");
  const int same = b.person("Same", "male");
  b.birth(same, u"1800");
  build();
  ASSERT_EQ(family::current().graph.node_count(), 4);
  EXPECT_THAT(persons_of({0, 1, 2, 3}), ElementsAre(none, early, same, late));
  // At least 520 for these four persons, so there is room for many more nodes than the persons
  // need.
  EXPECT_GE(family::current().graph.node_capacity(), 2 * 4 + 512);
}

TEST_F(ChartGraphTest, ChildrenSiblingsAndPartners) {
  const int mother = b.person("Mother", "female");
  const int husband1 = b.person("First Husband", "male");
  const int husband2 = b.person("Second Husband", "male");
  const int lover = b.person("Lover", "male");
  b.couple(husband1, mother);
  b.couple(mother, husband2);
  const int a = b.person("Child A", "female");
  const int c = b.person("Child C", "male");
  const int d = b.person("Child D", "male");
  b.parent(a, husband1);
  b.parent(a, mother);
  b.parent(c, husband2);
  b.parent(c, mother);
  b.parent(d, lover);  // no couple record with the mother
  b.parent(d, mother);
  const int e = b.person("Child E", "female");
  b.parent(e, husband2);
  b.parent(e, mother);
  build();

  EXPECT_THAT(persons_of(node(mother).children), UnorderedElementsAre(a, c, d, e));
  // Half-siblings through the mother are siblings; no one is his own sibling.
  EXPECT_THAT(persons_of(node(a).siblings), UnorderedElementsAre(c, d, e));
  // Child E shares both parents with C and can be reached through each of them, yet must be listed
  // once: UnorderedElementsAre also fails on a duplicate.
  EXPECT_THAT(persons_of(node(c).siblings), UnorderedElementsAre(a, d, e));
  // Partners of the couples first, then co-parents without a couple.
  EXPECT_THAT(persons_of(node(mother).partners), ElementsAre(husband1, husband2, lover));
  // Partnership without a couple record runs both ways: the lover gets the mother solely through
  // Child D.
  EXPECT_THAT(persons_of(node(lover).partners), ElementsAre(mother));
  EXPECT_THAT(node(a).partners, IsEmpty());
  EXPECT_THAT(node(a).children, IsEmpty());
  EXPECT_EQ(node(mother).child_count, 4);
}

TEST_F(ChartGraphTest, RelationsToMissingPersonsAreLeftOut) {
  const int p = b.person("Lonely", "male");
  const int wife = b.person("Wife", "female");
  b.couple(p, wife);
  // No person has this id, so the father slot must stay at -1 instead of holding an index that
  // leads nowhere.
  ASSERT_OK(family::current().doc.set_int(0, (b.person_path(p) + "/fathers/father").c_str(), 777777));
  ASSERT_OK(family::current().doc.append(0, (b.person_path(p) + "/couples/couple").c_str()));
  ASSERT_OK(family::current().doc.set_int(0, "Family/persons/person/couples/couple", 888888));
  build();
  EXPECT_EQ(node(p).father, -1);
  EXPECT_THAT(persons_of(node(p).partners), ElementsAre(wife));
  EXPECT_EQ(family::current().graph.id_map.find(777777), -1);
  EXPECT_EQ(family::current().graph.id_map.find(0), -1);
  EXPECT_EQ(family::current().graph.id_map.find(-5), -1);
}

TEST_F(ChartGraphTest, RepeatedRebuildsWithGrowingNamesAndPhotos) {
  g_chart_options.set(0x20, ChartOptions::kBoxSizeMask);
  const int p = b.person("A", "male");
  b.person("Other", "female");
  build();
  EXPECT_EQ(node(p).photo(), "");
  std::string name = "A";
  // Fifty rounds take the name from 1 to 51 characters and the photo path to 61, so the same node
  // has to take longer texts each time.
  for (int i = 0; i < 50; ++i) {
    name += static_cast<char>('a' + i % 26);
    ASSERT_OK(family::current().doc.set_text(0, (b.person_path(p) + "/names/name").c_str(), name.c_str()));
    ASSERT_OK(family::current().doc.set_text(0, (b.person_path(p) + "/defpic/rname").c_str(),
                                             ("a\\b\\c\\" + name + ".jpg").c_str()));
    rebuild(p);
  }
  EXPECT_EQ(node(p).name.size(), ChartNode::kMaxNameChars);
  EXPECT_EQ(node(p).photo(), "a\\b\\c\\" + name + ".jpg");
  // A shorter name after longer ones.
  ASSERT_OK(family::current().doc.set_text(0, (b.person_path(p) + "/names/name").c_str(), "Zed"));
  // The three letters must replace the long text entirely, with none of its tail left.
  rebuild(p);
  EXPECT_EQ(node(p).name, u"Zed");
  // Out of range: nothing happens.
  XmlCursorHandle c;
  // The cursor is valid, so only the index can be refused. -1 and node_count() are the nearest
  // values on either side of the permitted range.
  ASSERT_EQ(family::current().doc.open_cursor(&c, 0, b.person_path(p).c_str()), 0);
  family::current().graph.rebuild_node(-1, family::current().doc, c);
  family::current().graph.rebuild_node(family::current().graph.node_count(), family::current().doc, c);
  family::current().doc.release_cursor(c);
}

TEST_F(ChartGraphTest, ClearEmptiesEverythingAndBuildStartsOver) {
  const int p = b.person("Someone", "male");
  build();
  ASSERT_EQ(family::current().graph.node_count(), 1);
  // Filled by hand so that clear() has something to empty in each of these fields.
  family::current().graph.generation_count = 3;
  family::current().graph.outline = {8, 1, 2, 3, 4, 5, 6, 7, 8};
  family::current().graph.separators = {40};
  family::current().graph.reset_roots(2);
  EXPECT_EQ(family::current().graph.roots_marks.size(), 2u);
  family::current().graph.clear();
  EXPECT_EQ(family::current().graph.node_count(), 0);
  EXPECT_EQ(family::current().graph.node_capacity(), 0);
  EXPECT_EQ(family::current().graph.generation_count, 0);
  EXPECT_THAT(family::current().graph.outline, IsEmpty());
  EXPECT_THAT(family::current().graph.separators, IsEmpty());
  EXPECT_EQ(family::current().graph.roots_count, 0);
  // The id map must be emptied with the nodes, as an entry left in it would lead to an index that
  // is gone.
  EXPECT_EQ(family::current().graph.id_map.find(p), -1);

  // Building twice gives the same graph, not a doubled one.
  build();
  // There is no clear() in between: build() has to drop the earlier nodes and ids by itself.
  build();
  EXPECT_EQ(family::current().graph.node_count(), 1);
  EXPECT_EQ(family::current().graph.id_map.find(p), 0);

  // No database: an empty graph.
  family::reset_state(family::current());
  ASSERT_OK(family::current().graph.build(family::current().doc));
  EXPECT_EQ(family::current().graph.node_count(), 0);
}

}  // namespace
