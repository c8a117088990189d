/*
 * Checks the generator of artificial families against the document it fills: the counts it reports
 * must match what a query of the document finds, and equal seeds must give equal serialized text.
 * The first test builds in the shared current state and resets it before and after, so its 300
 * persons do not reach other tests.
 */
#include "bench/synthetic_family.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"

namespace {

TEST(SyntheticFamily, ThreeHundredPersonsFormASoundDocument) {
  family::reset_state(family::current());
  bench::SyntheticCounts counts;
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 300, .seed = 7}, &counts), 0);
  EXPECT_EQ(counts.persons, 300);
  int n = 0;
  ASSERT_OK(family::current().doc.count(0, "Family/persons/person", &n));
  EXPECT_EQ(n, 300);
  EXPECT_GT(counts.couples, 50);
  EXPECT_GT(counts.events, 300);
  EXPECT_THAT(check_family_invariants(family::current().doc), testing::IsEmpty());

  // The counter is above every id handed out.
  int next = 0;
  ASSERT_EQ(family::current().doc.get_int(0, "Family/next_inner_id", &next), 0);
  EXPECT_EQ(next, counts.next_inner_id);
  // A person found under the counter's own value would mean the counter lags behind the ids in
  // use.
  EXPECT_FALSE(family::current().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", next).c_str()));
  family::reset_state(family::current());
}

TEST(SyntheticFamily, SameSeedSameDocumentOtherSeedOther) {
  // Each call fills a new document, so the compared texts share only their arguments.
  const auto text_of = [](uint64_t seed) {
    xml doc;
    bench::build_synthetic_family(doc, {.persons = 200, .seed = seed});
    std::string text;
    must(doc.save_to_string(0, nullptr, &text, xml::kWriteLeafGroups));
    return text;
  };
  const std::string a = text_of(3);
  EXPECT_EQ(a, text_of(3));
  EXPECT_NE(a, text_of(4));
  // Names of all four languages, Cyrillic in UTF-8 among them.
  EXPECT_NE(a.find("\xD0"), std::string::npos);
}

}  // namespace
