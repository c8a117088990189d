// The import of whole files: records, links, fix-ups, renumbering, the file.
#include <gmock/gmock.h>

#include "model/family.h"
#include "tests/exchange/gedcom_fixture.h"
#include "tests/model/family_builder.h"

namespace gedtest {
namespace {

using ::testing::IsEmpty;

class GedcomImport : public ImportTest {};

TEST_F(GedcomImport, Smoke) {
  Imported r = run(wrap("0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1850\n2 PLAC Boston, Suffolk, Massachusetts, USA\n"
                        "0 @I2@ INDI\n1 NAME Mary /Jones/\n1 SEX F\n0 @I3@ INDI\n1 NAME Kid /Smith/\n"
                        "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 MARR\n2 DATE 1870\n"));
  ASSERT_EQ(r.rc, 0);
  ASSERT_TRUE(r.doc);
  std::cout << r.pretty() << std::endl;
  for (auto& e : r.errors) std::cout << e << std::endl;
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

}  // namespace
}  // namespace gedtest
