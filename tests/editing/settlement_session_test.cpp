// The settlement window's working copy: the names' markers, coordinates,
// the commit decision, finding the settlement again after a rebuild, the
// coordinate filter and the web-map address.
#include "editing/settlement_session.h"

#include <gtest/gtest.h>

#include "model/accessories.h"
#include "model/city.h"
#include "model/database.h"
#include "model/family.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"

namespace {

family::Database& db() { return family::current(); }

PlaceValue city_name(const char16_t* city, const char16_t* country = nullptr) {
  PlaceValue v;
  v.set_part(PlaceValue::kCity, city);
  if (country) v.set_part(PlaceValue::kCountry, country);
  return v;
}

class Settlement : public ::testing::Test {
 protected:
  void SetUp() override {
    FamilyBuilder b;
    id = b.city({.city = u"Pecs", .country = u"Hungary"});
    ScopedCursor c(db().doc);
    ASSERT_EQ(c.open(0, xml::format_path("Family/cities/city[id=%d]", id)), 0);
    EXPECT_EQ(db().doc.append(c.handle(), "city/names/name"), 0);
    EXPECT_EQ(db().doc.set_attr(c.handle(), "city/names/name/city", "Funfkirchen"), 0);
    EXPECT_EQ(db().doc.set_text(c.handle(), "city/latitude", "46.07"), 0);
  }
  void TearDown() override { family::reset_state(db()); }
  int id = 0;
};

TEST_F(Settlement, NamesMarkOnlyRealChanges) {
  settlement::Session s(db(), id);
  ASSERT_EQ(s.load(), 0);
  EXPECT_EQ(s.caption(), u"Pecs");
  EXPECT_EQ(s.latitude(), u"46.07");
  std::vector<settlement::NameRow> rows = s.names();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].sort, 1);

  // Stored as loaded: no change.
  ASSERT_EQ(s.store_names(rows), 0);
  ASSERT_EQ(s.store_coordinates(u"46.07", u""), 0);
  EXPECT_FALSE(s.changed());

  // A name added and removed again leaves no marker.
  std::vector<settlement::NameRow> added = rows;
  added.push_back({city_name(u"Sopianae"), -1});
  ASSERT_EQ(s.store_names(added), 0);
  EXPECT_TRUE(s.changed());
  ASSERT_EQ(s.store_names(rows), 0);
  EXPECT_FALSE(s.changed());

  // Reordering chooses another main name: a change.
  ASSERT_EQ(s.store_names({rows[1], rows[0]}), 0);
  EXPECT_TRUE(s.changed());
  ASSERT_EQ(s.store_names(rows), 0);
  EXPECT_FALSE(s.changed());

  // An edited name and a removed one.
  rows[1].value = city_name(u"Fuenfkirchen");
  ASSERT_EQ(s.store_names(rows), 0);
  EXPECT_TRUE(s.changed());
  ASSERT_EQ(s.store_names({s.names()[0]}), 0);
  EXPECT_TRUE(s.changed());
}

TEST_F(Settlement, CommitsOnlyAChange) {
  {
    settlement::Session s(db(), id);
    ASSERT_EQ(s.load(), 0);
    const uint64_t edits = db().doc.edits();
    bool written = true;
    ASSERT_EQ(s.commit(&written), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(db().doc.edits(), edits);
    ASSERT_EQ(s.store_coordinates(u"46.0727", u"18.2323"), 0);
    ASSERT_EQ(s.commit(&written), 0);
    EXPECT_TRUE(written);
  }
  settlement::Session again(db(), id);
  ASSERT_EQ(again.load(), 0);
  EXPECT_EQ(again.latitude(), u"46.0727");
  EXPECT_EQ(again.longitude(), u"18.2323");

  // A settlement that no longer exists: an empty window that commits nothing.
  settlement::Session none(db(), 99999);
  ASSERT_EQ(none.load(), 0);
  EXPECT_FALSE(none.found());
  EXPECT_EQ(none.caption(), u"");
  EXPECT_TRUE(none.names().empty());
}

TEST_F(Settlement, FoundAgainByIdThenByItsUnchangedName) {
  settlement::Session s(db(), id);
  ASSERT_EQ(s.load(), 0);
  // Renamed in the window, not yet committed.
  std::vector<settlement::NameRow> rows = s.names();
  rows[0].value = city_name(u"Pecs-Baranya", u"Hungary");
  ASSERT_EQ(s.store_names(rows), 0);
  EXPECT_EQ(s.refind(), settlement::Session::Refind::kFound);
  EXPECT_EQ(s.id(), id);

  // The list rebuilt under a new id: found by the unchanged main name.
  const int new_id = db().new_id();
  ASSERT_EQ(db().doc.set_attr_int(0, xml::format_path("Family/cities/city[id=%d]/id", id).c_str(), new_id), 0);
  EXPECT_EQ(s.refind(), settlement::Session::Refind::kFound);
  EXPECT_EQ(s.id(), new_id);
  EXPECT_TRUE(s.changed());  // the pending rename is kept

  // Vanished: the window keeps its edits.
  ASSERT_EQ(db().doc.remove(0, xml::format_path("Family/cities/city[id=%d]", new_id).c_str()), 0);
  EXPECT_EQ(s.refind(), settlement::Session::Refind::kVanished);
  EXPECT_TRUE(s.changed());
  EXPECT_EQ(s.names()[0].value.part_or_empty(PlaceValue::kCity), std::u16string(u"Pecs-Baranya"));
}

TEST(SettlementCoordinates, FilterAndMapAddress) {
  struct Filter {
    std::u16string typed, kept;
    bool dropped;
  } filters[] = {
      {u"12a.3.4-", u"12.34", true}, {u"-46.5", u"-46.5", false}, {u"4-6", u"46", true},
      {u"N47.5", u"47.5", true},     {u"", u"", false},
  };
  for (const Filter& f : filters) {
    bool dropped = !f.dropped;
    EXPECT_EQ(settlement::filter_coordinate(f.typed, &dropped), f.kept);
    EXPECT_EQ(dropped, f.dropped);
  }
  const std::string base = settlement::kMapBase;
  struct Map {
    std::u16string lat, lon, name;
    std::string address;
  } maps[] = {
      {u"46.07", u"18.23", u"Pecs", base + "maps?ie=UTF8&om=1&z=12&ll=46.07,18.23&t=h"},
      // Only a longitude: the name is searched.
      {u"", u"18.23", u"P\u00e9cs & Co", base + "maps?ie=UTF8&t=m&q=P%C3%A9cs%20%26%20Co"},
      {u"", u"", u"", base},
      // Stored coordinates reach the address encoded, never as raw text.
      {u"1&x=\"y", u"2 3", u"", base + "maps?ie=UTF8&om=1&z=12&ll=1%26x%3D%22y,2%203&t=h"},
      // The name is cut to 40 characters before it is encoded.
      {u"", u"", std::u16string(39, u'a') + u"\u00e9\u00e9",
       base + "maps?ie=UTF8&t=m&q=" + std::string(39, 'a') + "%C3%A9"},
  };
  for (const Map& m : maps) EXPECT_EQ(settlement::map_address(m.lat, m.lon, m.name), m.address);
}

}  // namespace
