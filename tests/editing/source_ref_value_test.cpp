// The source reference value and the source dialog's form.
#include <gtest/gtest.h>

#include "editing/source_ref_value.h"
#include "tests/model/temp_folder.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

using editing::SourceRefForm;

namespace {

SourceRefValue filled() {
  SourceRefValue v;
  v.type = "book";
  v.title = u"Parish book";
  v.author = u"A";
  v.repo_name = u"Archive";
  v.address.set_part(PlaceValue::kCity, u"Town");
  v.caln = "X-12";
  v.media = "microfilm";
  v.date.date = u"1900";
  v.note = u"n";
  return v;
}

class SourceRefFormTest : public ::testing::Test {
  testfs::EnglishTexts texts_;
};

}  // namespace

TEST(SourceRefValue, AssignAndEquals) {
  const SourceRefValue a = filled();
  SourceRefValue b;
  EXPECT_FALSE(b.equals(a));
  b = a;
  EXPECT_TRUE(b.equals(a));
  const SourceRefValue& same = b;
  b = same;
  EXPECT_TRUE(b.equals(a));
  // An emptied date or place part equals an absent one.
  SourceRefValue c = a;
  c.date.note.clear();
  c.address.parts[PlaceValue::kStreet].clear();
  EXPECT_TRUE(c.equals(a));
  c.title = u"parish book";  // case counts
  EXPECT_FALSE(c.equals(a));
  c.clear();
  EXPECT_TRUE(c.equals(SourceRefValue{}));
}

TEST_F(SourceRefFormTest, OkReportsOnlyRealChanges) {
  SourceRefValue v = filled();
  {
    SourceRefForm f(v);
    EXPECT_EQ(f.type_id, 20930);
    EXPECT_EQ(f.media_id, 20956);
    EXPECT_EQ(f.caln, u"X-12");
    EXPECT_EQ(f.address_text(), u"Town");
    EXPECT_EQ(f.date_text(), u"1900");
    EXPECT_FALSE(f.store(&v));
  }
  {
    SourceRefForm f(v);  // only the date of recording
    f.date.date = u"1901";
    EXPECT_TRUE(f.store(&v));
    EXPECT_EQ(v.date.date, u"1901");
  }
  {
    SourceRefForm f(v);  // "Other" stores no type or media
    f.type_id = 20939;
    f.media_id = 20939;
    EXPECT_TRUE(f.store(&v));
    EXPECT_EQ(v.type, "");
    EXPECT_EQ(v.media, "");
  }
  {
    v.type = "scroll";  // not in the table: opens unselected, OK clears it
    SourceRefForm f(v);
    EXPECT_EQ(f.type_id, 0);
    EXPECT_TRUE(f.store(&v));
    EXPECT_EQ(v.type, "");
  }
}

TEST_F(SourceRefFormTest, ChoicesAreSortedByText) {
  const auto types = SourceRefForm::type_choices();
  ASSERT_EQ(types.size(), 10u);
  for (size_t i = 1; i < types.size(); ++i) EXPECT_LE(types[i - 1].text, types[i].text);
  EXPECT_EQ(SourceRefForm::media_choices().size(), 13u);
}
