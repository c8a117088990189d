// The place dialog's form: the settlement list, the adoption of a known
// settlement and what OK writes into the value and the database.
#include <gtest/gtest.h>

#include <string>

#include "editing/place_form.h"
#include "model/database.h"
#include "store/strutil.h"
#include "store/xml.h"

using editing::PlaceForm;

namespace {

// Drives PlaceForm without a dialog: a test fills a small list of cities, sets the form's fields
// as typing would, calls the form's steps in order and reads back the fields, the PlaceValue or
// the database. The tests call load before they build a form, so the form can draw on the
// settlements given there. Each test has a database of its own.
class PlaceFormTest : public ::testing::Test {
 protected:
  void load(const char* cities) {
    XmlCursorHandle c = xml::kNoCursor;
    const std::string text = std::string("<Family><cities>") + cities + "</cities></Family>";
    ASSERT_EQ(db_.doc.parse(&c, text.c_str()), 0);
    // A settlement added by a form takes its id from here, so a test can expect 100, clear of the
    // small ids in the test data.
    db_.next_inner_id = 100;
  }
  int count_cities() {
    int n = 0;
    EXPECT_EQ(db_.doc.count(0, "Family/cities/city", &n), 0);
    return n;
  }
  // One string holds ids, order and fields together. A missing field keeps its slash, as in
  // 1:pécs//;.
  std::string list(const PlaceForm& f) {
    std::string out;
    for (const auto& s : f.settlements())
      out += std::to_string(s.id) + ":" + strutil::wide_to_utf8(s.name + u"/" + s.region + u"/" + s.country) + ";";
    return out;
  }
  family::Database db_;
};

// The arguments follow the part indexes, from name at 0 to note at 6, and the array must have
// kPartCount entries for the loop.
PlaceValue make_place(const char16_t* name, const char16_t* street, const char16_t* city, const char16_t* region,
                 const char16_t* zip, const char16_t* country, const char16_t* note) {
  PlaceValue v;
  const char16_t* parts[] = {name, street, city, region, zip, country, note};
  for (int i = 0; i < PlaceValue::kPartCount; ++i) v.set_part(i, parts[i]);
  return v;
}

// An unset part comes out empty but keeps its bar, so the position tells which part is meant.
std::string parts(const PlaceValue& v) {
  std::string out;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) out += (i ? "|" : "") + strutil::wide_to_utf8(v.part_or_empty(i));
  return out;
}

}  // namespace

TEST_F(PlaceFormTest, ModesByKind) {
  const std::pair<int, PlaceForm::Mode> cases[] = {
      {28843, PlaceForm::kAddressMode},    {28848, PlaceForm::kAddressMode}, {28847, PlaceForm::kSettlementMode},
      {28849, PlaceForm::kSettlementMode}, {21034, PlaceForm::kPlaceNameMode}, {0, PlaceForm::kPlaceNameMode}};
  for (const auto& [kind, mode] : cases) EXPECT_EQ(PlaceForm::mode_for(kind), mode) << kind;
}

TEST_F(PlaceFormTest, SettlementListIsSortedAndDeduplicated) {
  load(R"(<city id="1"><names><name city="pécs"/></names></city>)"
       R"(<city id="2"><names><name city="Buda" region="Pest"/></names></city>)"
       R"(<city id="3"><names><name city="Buda" region="Pest" country="HU"/></names></city>)"
       R"(<city id="4"><names><name city="Buda" country="X"/></names></city>)"
       R"(<city id="5"><names><name street="no city"/></names></city>)"
       R"(<city id="6"><names><name city="Ácsa"/></names><names><name city="Z"/></names></city>)"
       R"(<city id="7"><names><name city="Pécs" region="Baranya"/></names></city>)");
  PlaceForm f(db_, 28846);
  // Of the three rows spelled Buda only 3 is left, the one with both region and country. Pécs and
  // pécs differ in case and both stay. 5 has no city and is left out, and 6 goes by its first
  // names element, so Z is missing. The order follows character codes: P before p, and Á after
  // both.
  EXPECT_EQ(list(f), "3:Buda/Pest/HU;7:Pécs/Baranya/;1:pécs//;6:Ácsa//;");
}

TEST_F(PlaceFormTest, TypedSettlementTakesItsSpelling) {
  load(R"(<city id="1"><names><name city="Pécs" region="Baranya" country="Magyarország"/></names></city>)"
       R"(<city id="2"><names><name city="Москва"/></names></city>)");
  PlaceForm f(db_, 28846);
  f.load(PlaceValue{});
  f.city_focused();
  // The match ignores case beyond ASCII too. Leaving the field replaces the typed text with the
  // stored spelling and fills in region and country.
  f.city = u"PÉCS";
  f.leave_city();
  EXPECT_EQ(f.city, u"Pécs");
  EXPECT_EQ(f.region, u"Baranya");
  EXPECT_EQ(f.country, u"Magyarország");

  // A region already typed stays when the settlement has none.
  PlaceForm g(db_, 28846);
  g.load(PlaceValue{});
  g.city_focused();
  g.city = u"МОСКВА";
  g.region = u"typed";
  g.leave_city();
  EXPECT_EQ(g.city, u"Москва");
  EXPECT_EQ(g.region, u"typed");

  // Unchanged text of a filled place is left alone.
  PlaceForm h(db_, 28846);
  // The listed Pécs would match this text, so an adoption on leaving would show at once as Pécs
  // and Baranya.
  const PlaceValue v = make_place(nullptr, nullptr, u"pécs", u"Other", nullptr, nullptr, nullptr);
  h.load(v);
  h.city_focused();
  h.leave_city();
  EXPECT_EQ(h.city, u"pécs");
  EXPECT_EQ(h.region, u"Other");
}

TEST_F(PlaceFormTest, OkWritesTheShownPartsOnly) {
  load("");
  const PlaceValue old = make_place(u"Church", u"Main st 1", u"Town", u"R", u"1234", u"C", u"n");
  const struct {
    int kind;
    const char* stored;
  } cases[] = {
      {28848, "Church|New st|Town|R2||C|n"},
      {28846, "New st|Main st 1|Town|R2|1234|C|n"},
      {28847, "Church|Main st 1|Town|R2|1234|C|n"},
  };
  // The same edits go into each form. The first field lands in the street for 28848, in the name
  // for 28846 and nowhere for 28847. Only 28848 stores the emptied postal code, so the others keep
  // 1234, while the region becomes R2 in all three.
  for (const auto& c : cases) {
    PlaceForm f(db_, c.kind);
    f.load(old);
    f.first = u"New st";
    f.postal_code.clear();
    f.region = u"R2";
    PlaceValue v = old;
    ASSERT_EQ(f.store(&v), 0);
    EXPECT_EQ(parts(v), c.stored) << c.kind;
  }
}

TEST_F(PlaceFormTest, NewCityBecomesOneSettlement) {
  load(R"(<city id="1"><names><name city="Old"/></names></city>)");
  PlaceForm f(db_, 28848);
  f.load(PlaceValue{});
  f.first = u"Main st 1";
  f.city = u"Newtown";
  f.postal_code = u"99";
  PlaceValue v;
  ASSERT_EQ(f.store(&v), 0);
  ASSERT_EQ(count_cities(), 2);
  int id = 0;
  // The index counts from 0, so 1 is the appended city, after Old.
  ASSERT_EQ(db_.doc.select_nth(0, "Family/cities/city", 1), 0);
  ASSERT_EQ(db_.doc.get_attr_int(0, "Family/cities/city/id", &id), 0);
  EXPECT_EQ(id, 100);
  PlaceValue stored;
  place::read_value(db_.doc, 0, "Family/cities/city/names/name", &stored);
  // The new settlement keeps the street and the postal code as well, not just the city.
  EXPECT_EQ(parts(stored), "|Main st 1|Newtown||99||");

  // A second dialog finds it, in any case, and appends nothing.
  PlaceForm g(db_, 28846);
  g.load(PlaceValue{});
  // No leave_city here: store itself has to find the settlement and put its spelling into the
  // value.
  g.city = u"NEWTOWN";
  ASSERT_EQ(g.store(&v), 0);
  EXPECT_EQ(count_cities(), 2);
  EXPECT_EQ(strutil::wide_to_utf8(v.part_or_empty(PlaceValue::kCity)), "Newtown");

  // Neither an empty city nor the settlement window's own dialog adds one.
  PlaceForm empty(db_, 28846);
  empty.load(PlaceValue{});
  ASSERT_EQ(empty.store(&v), 0);
  PlaceForm renaming(db_, 28849, false);
  renaming.load(PlaceValue{});
  // No stored settlement has this name, yet the count below must stay at 2.
  renaming.city = u"Renamed";
  ASSERT_EQ(renaming.store(&v), 0);
  EXPECT_EQ(count_cities(), 2);
}

TEST_F(PlaceFormTest, ChooseAndClear) {
  load(R"(<city id="5"><names><name city="Győr" country="HU"/></names></city>)");
  PlaceForm f(db_, 28846);
  f.load(make_place(nullptr, nullptr, u"x", u"r", nullptr, nullptr, u"note"));
  // Choosing replaces the region even when the settlement has none, so r is emptied. After typing
  // a name, as tested above, such a region stays.
  f.choose(0);
  EXPECT_EQ(f.city, u"Győr");
  EXPECT_EQ(f.region, u"");
  EXPECT_EQ(f.country, u"HU");
  f.clear();
  EXPECT_EQ(f.selected, -1);
  EXPECT_TRUE(f.city.empty() && f.note.empty() && f.country.empty());
}
