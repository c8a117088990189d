// The Family document's basic operations, the option words, the model's host,
// and the test fixture itself: the builder makes sound documents and the
// invariant checker finds each kind of broken one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/family.h"
#include "model/host.h"
#include "tests/model/must.h"
#include "tests/support/fake_host.h"
#include "model/options.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The document these tests work on is the process-wide family::current(), filled through
// FamilyBuilder rather than loaded from a file. Whatever a test leaves there is visible to the
// next one.
class FamilySchema : public ::testing::Test {
 protected:
  // GoogleTest runs this even when a failed ASSERT ends the test body early, so a half-built
  // document does not reach the next test.
  void TearDown() override { family::reset_state(family::current()); }
};

TEST_F(FamilySchema, OpenDocumentIdsAuthorsAndDescription) {
  family::reset_state(family::current());
  EXPECT_FALSE(family::current().is_open());
  EXPECT_EQ(family::current().peek_id(), 1);
  // The constructor is what opens the document; b is not used again in this test.
  FamilyBuilder b;
  EXPECT_TRUE(family::current().is_open());
  EXPECT_EQ(family::current().new_id(), 1);
  EXPECT_EQ(family::current().new_id(), 2);
  EXPECT_EQ(family::current().peek_id(), 3);
  EXPECT_EQ(family::current().peek_id(), 3);

  xml authors;
  ASSERT_OK(authors.create(nullptr, "authors"));
  ASSERT_OK(authors.append(0, "authors/author"));
  ASSERT_OK(authors.set_text(0, "authors/author/name", "Anna"));
  ASSERT_OK(authors.append(0, "authors/author"));
  ASSERT_OK(authors.set_text(0, "authors/author/name", "Bela"));
  // Plants an earlier author in the document. If set_authors() appended instead of replacing, the
  // count below would be 3.
  ASSERT_OK(family::current().doc.set_text(0, "Family/authors/author/name", "old"));
  ASSERT_EQ(family::set_authors(family::current(), authors), 0);
  int n = 0;
  ASSERT_OK(family::current().doc.count(0, "Family/authors/author", &n));
  EXPECT_EQ(n, 2);  // replaced whole, the old author gone
  char text[32];
  ASSERT_OK(family::current().doc.get_text(0, "Family/authors/author[1]/name", text, sizeof text));
  EXPECT_STREQ(text, "Bela");

  ASSERT_OK(family::set_description(family::current(), u"Kovács family"));
  ASSERT_OK(family::current().doc.get_text(0, "Family/description", text, sizeof text));
  // The UTF-16 á is stored as the two UTF-8 bytes C3 A1. The literal is split after them because
  // the following c would otherwise be read as part of the hex escape.
  EXPECT_STREQ(text, "Kov\xC3\xA1" "cs family");
  // text still holds the earlier description, so the empty string read below really comes from the
  // document: null clears the description, and reading it still succeeds.
  ASSERT_OK(family::set_description(family::current(), nullptr));
  ASSERT_OK(family::current().doc.get_text(0, "Family/description", text, sizeof text));
  EXPECT_STREQ(text, "");

  family::reset_state(family::current());
  EXPECT_FALSE(family::current().is_open());
  EXPECT_EQ(family::current().peek_id(), 1);
}

TEST(OptionWords, SetUnderMask) {
  OptionWord w{0xB5BE};
  // The mask picks the bits that may change: with 0x000F the low digit E becomes 1 and the digits
  // B5B stay.
  w.set(0x0001, 0x000F);
  EXPECT_EQ(w.value, 0xB5B1u);
  w.set(0xFFFF0000, 0);
  EXPECT_EQ(w.value, 0xB5B1u);
  w = 5;
  EXPECT_EQ(static_cast<uint32_t>(w), 5u);

  ChartOptions chart;
  EXPECT_EQ(chart.value(), 73u);  // small boxes, no photos
  EXPECT_FALSE(chart.large_boxes());
  static uint32_t seen = 0;
  ChartOptions::set_metrics_hook([](uint32_t v) { seen = v; });
  // 73 is 0x49. The mask covers 0x01, which is cleared, and 0x20, which is set, while 0x40 and
  // 0x08 stay, giving 0x68, or 104. The hook receives that whole word, not the 0x20 passed in.
  chart.set(0x20, ChartOptions::kBoxSizeMask);
  // The hook belongs to the class, not to chart, so leaving it set would let changes in later
  // tests call it.
  ChartOptions::set_metrics_hook(nullptr);
  EXPECT_EQ(chart.value(), 73u - 1 + 0x20);
  EXPECT_EQ(seen, chart.value());
  EXPECT_TRUE(chart.photo_boxes());
  EXPECT_TRUE(chart.large_boxes());
}

TEST(ModelHost, HeadlessAnswersCarefullyAndFakeRecords) {
  EXPECT_EQ(model::host().message(u"x", model::Buttons::YesNo), model::Answer::No);
  EXPECT_EQ(model::host().message(u"x", model::Buttons::AbortRetryIgnore), model::Answer::Abort);
  EXPECT_EQ(model::host().message(u"x", model::Buttons::Ok), model::Answer::Ok);
  EXPECT_FALSE(model::host().move_to_trash(u"/tmp/x"));
  {
    // The fake takes the place of model::host() for as long as it lives, which is why it has a
    // block of its own.
    model::FakeHost fake;
    // One prepared answer: the first question takes it, and the second, with none left, gets Abort
    // as from the headless host.
    fake.answers = {model::Answer::Retry};
    EXPECT_EQ(model::host().message(u"first", model::Buttons::AbortRetryIgnore), model::Answer::Retry);
    EXPECT_EQ(model::host().message(u"second", model::Buttons::AbortRetryIgnore), model::Answer::Abort);
    EXPECT_EQ(fake.messages, (std::vector<std::u16string>{u"first", u"second"}));
    { model::BusyScope busy; EXPECT_EQ(fake.busy_depth, 1); }
    EXPECT_EQ(fake.busy_depth, 0);
    fake.open_city_windows = {7};
    EXPECT_TRUE(model::host().is_city_window_open(7));
    EXPECT_FALSE(model::host().is_city_window_open(8));
  }
  EXPECT_EQ(model::host().message(u"x", model::Buttons::YesNo), model::Answer::No);  // headless again
}

// A small family: parents, a child with a birth, a couple with a wedding.
struct Smiths {
  // Ids of persons, the couple and events, turned into document paths by the builder that made
  // them.
  int father, mother, child, couple, birth, wedding;
  explicit Smiths(FamilyBuilder& b) {
    father = b.person("John Smith", "male");
    mother = b.person("Mary Brown", "female");
    child = b.person("Anne Smith", "female");
    // The birth is made before the relations, so parent() has to add the parents to an event that
    // already exists.
    birth = b.birth(child, u"1900-05-01", {.city = u"Leeds", .country = u"England"});
    b.parent(child, father);
    b.parent(child, mother);
    couple = b.couple(father, mother);
    wedding = b.couple_event(couple, "MARR", u"1899");
  }
};

TEST_F(FamilySchema, BuilderMakesSoundDocuments) {
  FamilyBuilder b;
  Smiths s(b);
  const int adopted = b.person("Tom Smith", "male");
  b.parent(adopted, s.father, "adopted");
  b.birth(adopted, u"1905");  // after the relation: still not linked to the adoptive father
  b.event(s.father, "OCCU");
  b.event(s.father, "RESI", nullptr, {.city = u"York"});
  b.link(s.birth, b.person("Witness", "male"));
  b.city({.city = u"Leeds"});
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());

  // the biological parents are on the child's birth, whichever came first
  char text[16];
  ASSERT_OK(family::current().doc.get_text(0, (b.event_path(s.birth) + "/plinks/plink[1]").c_str(), text, sizeof text));
  EXPECT_EQ(std::atoi(text), s.father);
  int n = 0;
  // A relation is stored on both sides, so the mother must list Anne. Tom was given to the father
  // alone, hence 1 and not 2.
  ASSERT_OK(family::current().doc.count(0, (b.person_path(s.mother) + "/children/child").c_str(), &n));
  EXPECT_EQ(n, 1);
}

// Each damage breaks the sound family in one way, and the checker says so.
TEST_F(FamilySchema, CheckerFindsEveryKindOfDamage) {
  struct Case {
    const char* name;
    // The lambdas return void, as a fatal assertion requires. A failed one leaves just the lambda,
    // and the loop below goes on.
    std::function<void(FamilyBuilder&, const Smiths&)> damage;
    const char* expected;
  };
  const Case cases[] = {
      {"duplicate id",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.set_attr_int(0, (b.person_path(s.child) + "/id").c_str(), s.mother));
       },
       "used twice"},
      {"parent without the child",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.remove(0, (b.person_path(s.father) + "/children").c_str()));
       },
       "does not list the child"},
      {"types differ",
       [](FamilyBuilder& b, const Smiths& s) {
         // The child's side carries no type, which stands for biological, so the two sides now
         // disagree.
         ASSERT_OK(
             family::current().doc.set_attr(0, (b.person_path(s.father) + "/children/child/type").c_str(), "step"));
       },
       "another relation type"},
      {"biological written out",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.set_attr(0, (b.person_path(s.child) + "/mothers/mother/type").c_str(),
                                                  "biological"));
       },
       "stores @type \"biological\""},
      {"partner without the couple",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.remove(0, (b.person_path(s.mother) + "/couples").c_str()));
       },
       "does not list the couple"},
      {"couple missing",
       [](FamilyBuilder& b, const Smiths& s) {
         // The wedding goes too, leaving the partners' own couple lists as the places that still
         // name the missing couple.
         ASSERT_OK(family::current().doc.remove(0, b.couple_path(s.couple).c_str()));
         ASSERT_OK(family::current().doc.remove(0, b.event_path(s.wedding).c_str()));
       },
       "does not exist"},
      {"birth without the father",
       [](FamilyBuilder& b, const Smiths& s) {
         // The step [=%d] picks the plink whose text is the given id.
         const std::string link = b.event_path(s.birth) + xml::format_path("/plinks/plink[=%d]", s.father);
         ASSERT_OK(family::current().doc.remove(0, link.c_str()));
       },
       "not linked to the biological parent"},
      {"born names a wedding",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.set_int(0, (b.person_path(s.child) + "/born").c_str(), s.wedding));
       },
       "of type MARR"},
      {"owner not linked",
       [](FamilyBuilder& b, const Smiths& s) {
         const std::string link = b.event_path(s.birth) + xml::format_path("/plinks/plink[=%d]", s.child);
         ASSERT_OK(family::current().doc.remove(0, link.c_str()));
       },
       "owner is not linked"},
      {"working mark left",
       [](FamilyBuilder& b, const Smiths& s) {
         // The presence of the attribute is the damage; even the value 0 is reported.
         ASSERT_OK(family::current().doc.set_attr_int(0, (b.person_path(s.child) + "/names/name/sort").c_str(), 0));
       },
       "keeps @sort"},
      {"change marker left",
       [](FamilyBuilder& b, const Smiths& s) {
         ASSERT_OK(family::current().doc.mark_different(0, (b.person_path(s.child) + "/names").c_str()));
       },
       "change marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FamilyBuilder b;
    Smiths s(b);
    // The family is rebuilt for every case. This check would fail if earlier damage were still
    // there, and it shows that the problems found below come from this case.
    ASSERT_THAT(check_family_invariants(family::current().doc), IsEmpty());
    c.damage(b, s);
    const auto problems = check_family_invariants(family::current().doc);
    ASSERT_FALSE(problems.empty());
    // One damage may raise several complaints, so they are joined and searched for the expected
    // words, whatever their order.
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_THAT(all, HasSubstr(c.expected));
  }
}

}  // namespace
