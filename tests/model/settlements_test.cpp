// Settlements: the settlement key, the commit of the settlement window with
// the renaming of event places, and the rebuild of the settlement section
// from the event places.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "model/city.h"
#include "model/family.h"
#include "model/host.h"
#include "tests/support/fake_host.h"
#include "model/place_value.h"
#include "store/memutil.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"

namespace {

// Copies the seven fields of a PlaceParts literal into a PlaceValue, so that a test can name just
// the parts it needs, as in {.city = u"Pecs", .note = u"old town"}.
PlaceValue make_place(PlaceParts p) {
  PlaceValue v;
  v.set_part(PlaceValue::kPlaceName, p.placename);
  v.set_part(PlaceValue::kStreet, p.street);
  v.set_part(PlaceValue::kCity, p.city);
  v.set_part(PlaceValue::kRegion, p.region);
  v.set_part(PlaceValue::kPostalCode, p.zip);
  v.set_part(PlaceValue::kCountry, p.country);
  v.set_part(PlaceValue::kNote, p.note);
  return v;
}

// The seven parts of a place in the family document, "|"-joined.
std::string place_at(const std::string& path) {
  PlaceValue v;
  place::read_value(family::current().doc, 0, path.c_str(), &v);
  std::string out;
  // The parts come in index order: place name, street, city, region, postal code, country, note.
  // Empty parts keep their separator, so a place with nothing but a city reads "||Pecs||||", with
  // six bars in all.
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (i) out += "|";
    out += strutil::wide_to_utf8(v.part_or_empty(i));
  }
  return out;
}

// Finds the event by its id, not by its position, so the result does not depend on the order in
// which a test created its events.
std::string event_place(int event) { return place_at(xml::format_path("Family/events/event[id=%d]/place", event)); }

int count_of(const char* path) {
  int n = 0;
  must(family::current().doc.count(0, path, &n));
  return n;
}

// The ids of Family/cities/city in document order.
std::vector<int> city_ids() {
  std::vector<int> ids;
  // A nonzero result means that there is no settlement at all, which gives an empty list and not a
  // failure.
  if (family::current().doc.select(0, "Family/cities/city")) return ids;
  do {
    int id = 0;
    // The path carries no index: it reads from the settlement that select() or next() has just
    // made current on cursor 0. Moving cursor 0 to another settlement inside this loop would break
    // the walk.
    must(family::current().doc.get_attr_int(0, "Family/cities/city/id", &id));
    ids.push_back(id);
  } while (!family::current().doc.next(0, "Family/cities/city"));
  return ids;
}

std::string city_path(int id) { return xml::format_path("Family/cities/city[id=%d]", id); }

// 0 when the settlement has no @refno.
int refno_of(int city) {
  int n = 0;
  // A failed read is taken as "no counter". A result of 0 therefore cannot tell a missing refno
  // from a stored 0; a test that cares has to ask exists() as well.
  if (family::current().doc.get_int(0, (city_path(city) + "/refno").c_str(), &n)) return 0;
  return n;
}

std::vector<int> refs_of(int city) {
  std::vector<int> refs;
  const std::string list = city_path(city) + "/refs/ref";
  // The id in the path picks the settlement once. The loop below then uses the plain path, which
  // stays within the settlement selected here. A settlement without references gives an empty
  // list.
  if (family::current().doc.select(0, list.c_str())) return refs;
  do {
    int p = 0;
    must(family::current().doc.get_int(0, "Family/cities/city/refs/ref", &p));
    refs.push_back(p);
  } while (!family::current().doc.next(0, "Family/cities/city/refs/ref"));
  return refs;
}

// The settlement window's two copies of a stored settlement: names with
// @sort = their position.
void load_city(int id, xml& working, xml& unchanged) {
  // Both documents start out equal, so the later mark_diff calls can tell an edit in the working
  // copy from the unchanged state. A failing ASSERT here leaves this helper alone; the calling
  // test goes on.
  for (xml* doc : {&working, &unchanged}) {
    ASSERT_EQ(doc->create(nullptr, "city"), 0);
    ASSERT_EQ(doc->copy(0, "city", family::current().doc, 0, city_path(id).c_str()), 0);
    // A settlement without names has nothing to number, but the second document still has to be
    // filled, hence continue and not return.
    if (doc->select(0, "city/names/name")) continue;
    int sort = 0;
    do {
      // Numbers the names 0, 1, 2 and so on in document order. The number ties a name in the
      // working copy to its earlier state; the tests give a name added later the value -1, which
      // matches none of them.
      ASSERT_OK(doc->set_attr_int(0, "city/names/name/sort", sort++));
    } while (!doc->next(0, "city/names/name"));
  }
}

// The tests share one global family, so each has to leave it empty for the next. A save still in
// progress is waited for before the state is reset, because the reset clears the data that belongs
// to it.
class Settlements : public testing::Test {
 protected:
  void TearDown() override {
    family::wait_for_save();
    family::reset_state(family::current());
  }
  // Stands in for the application's windows. Its open_city_windows list holds the ids of
  // settlements that the rebuild has to treat as being shown.
  model::FakeHost host_;
};

TEST(SettlementKey, CityRegionCountryWithoutQuestionMarks) {
  // Place name, street, postal code and note do not enter the key. The expected literal is split
  // after \xa9 because the "c" that follows is a hexadecimal digit and would be read as part of
  // the escape.
  EXPECT_EQ(city::settlement_key(make_place({.placename = u"St Mary", .street = u"Main 1", .city = u"P\u00e9cs",
                                             .region = u"Baranya", .zip = u"7600", .country = u"HU", .note = u"n"})),
            "P\xc3\xa9" "cs,Baranya,HU");
  // Question marks are dropped wherever they stand, so "P?cs?" gives "Pcs". The empty region keeps
  // its comma, which stops a country from being taken for a region.
  EXPECT_EQ(city::settlement_key(make_place({.city = u"P?cs?", .country = u"H?U"})), "Pcs,,HU");
  // Without city, region and country the key is empty and has no commas, so such a place belongs
  // to no settlement.
  EXPECT_EQ(city::settlement_key(make_place({.placename = u"Farm", .street = u"Lane"})), "");
  // Whatever the user's display options.
  const uint32_t saved = g_place_options;
  g_place_options = 0;
  // Empty parts at the end leave no comma behind: city and region alone give "Pecs,Baranya", not
  // "Pecs,Baranya,".
  EXPECT_EQ(city::settlement_key(make_place({.city = u"Pecs", .region = u"Baranya"})), "Pecs,Baranya");
  g_place_options = saved;
}

// The old name has the key "Pecs,Baranya,HU". The church matches it, and so does the house, since
// the question mark of "Pecs?" is dropped. The bare "Pecs" and the "Buda,,HU" places have other
// keys, and the last event has no place.
TEST_F(Settlements, RenamingTheMainNameRewritesMatchingEventPlacesOnly) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int pecs = b.city({.city = u"Pecs", .region = u"Baranya", .country = u"HU"});
  const int church = b.birth(ann, u"1900", {.placename = u"St Mary", .street = u"Main 1", .city = u"Pecs",
                                            .region = u"Baranya", .zip = u"7600", .country = u"HU", .note = u"font"});
  const int house = b.event(ann, "RESI", u"1920", {.street = u"Side 2", .city = u"Pecs?", .region = u"Baranya",
                                                   .country = u"HU"});
  const int bare = b.event(ann, "OCCU", nullptr, {.city = u"Pecs"});
  const int other = b.death(ann, u"1950", {.city = u"Buda", .country = u"HU"});
  const int nowhere = b.event(ann, "EVEN");
  // The phone is not one of the seven parts. It shows whether the renaming edits the stored place
  // or replaces the whole element and loses what else is in it.
  ASSERT_OK(b.doc().set_attr(0, (b.event_path(church) + "/place/phone").c_str(), "123"));

  xml working, unchanged;
  load_city(pecs, working, unchanged);
  // A second name added in the window has no earlier state: no rename.
  ASSERT_OK(working.append(0, "city/names/name"));
  // The append has made the new row current, so the plain path writes to it and not to the first
  // name. The value -1 says that the row has no counterpart in the unchanged copy.
  ASSERT_OK(working.set_attr(0, "city/names/name/sort", "-1"));
  ASSERT_OK(working.set_attr(0, "city/names/name/city", "Quinque"));
  // Plain append and set_attr calls leave no marker, and commit goes by the markers, so the
  // changed list has to be marked by hand.
  ASSERT_OK(working.mark_different(0, "city/names"));
  // The new row was appended at the end, so name[0] is still the stored main name. Its new value
  // leaves out the country, which has to empty the country in the matching events too.
  ASSERT_EQ(place::write_value_mark_diff(working, 0, unchanged, 0, "city/names/name[0]",
                                         make_place({.city = u"Pecsvarad", .region = u"Tolna"})),
            0);
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);

  // City, region and country are replaced as a group, the country by nothing. The event's own
  // place name, street, postal code and note stay.
  EXPECT_EQ(event_place(church), "St Mary|Main 1|Pecsvarad|Tolna|7600||font");
  EXPECT_TRUE(b.doc().exists(0, (b.event_path(church) + "/place/phone").c_str()));
  EXPECT_EQ(event_place(house), "|Side 2|Pecsvarad|Tolna|||");
  EXPECT_EQ(event_place(bare), "||Pecs||||");
  EXPECT_EQ(event_place(other), "||Buda|||HU|");
  // An event without a place must not be given an empty one by the walk over the events.
  EXPECT_FALSE(family::current().doc.exists(0, (b.event_path(nowhere) + "/place").c_str()));

  // The stored settlement: both names, no @sort, no markers.
  EXPECT_EQ(place_at(city_path(pecs) + "/names/name[0]"), "||Pecsvarad|Tolna|||");
  EXPECT_EQ(place_at(city_path(pecs) + "/names/name[1]"), "||Quinque||||");
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());
}

// Without a free cursor on the family document the commit fails before its
// first change, and the rebuild reports that it could not count; both work
// again once cursors are free.
TEST_F(Settlements, OutOfCursorsFailsBeforeTheFirstChange) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int pecs = b.city({.city = u"Pecs", .region = u"Baranya"});
  const int church = b.birth(ann, u"1900", {.city = u"Pecs", .region = u"Baranya"});
  xml working, unchanged;
  load_city(pecs, working, unchanged);
  ASSERT_EQ(place::write_value_mark_diff(working, 0, unchanged, 0, "city/names/name[0]",
                                         make_place({.city = u"Pecsvarad", .region = u"Tolna"})),
            0);
  std::string before;
  // The compact text of the whole document is the yardstick: comparing it afterwards reveals a
  // change anywhere, not just in the settlement or the event.
  ASSERT_EQ(family::current().doc.save_to_string(0, nullptr, &before, xml::kWriteCompact), 0);

  // Holds the family document's cursors until give_back(). The working and unchanged copies are
  // separate documents and stay usable meanwhile.
  AllCursorsTaken taken(family::current().doc);
  EXPECT_EQ(city::commit(family::current(), working, unchanged), 1);
  EXPECT_EQ(city::rebuild_index(family::current()), 1);
  std::string after;
  ASSERT_EQ(family::current().doc.save_to_string(0, nullptr, &after, xml::kWriteCompact), 0);
  EXPECT_EQ(after, before);
  taken.give_back();

  // The same two copies are committed again without being reloaded, so the failed attempt must
  // have left their markers in place.
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_EQ(event_place(church), "||Pecsvarad|Tolna|||");
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // The settlement is a plain one, which a rebuild may replace by a record with a new id. The id
  // is therefore read from the document and not taken from pecs.
  const std::vector<int> ids = city_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(refno_of(ids[0]), 1);
}

// The note is not part of the settlement key, so old and new name both have the key "Pecs". The
// event must keep its place and must not receive the settlement's note.
TEST_F(Settlements, ANoteOnlyChangeRenamesNothing) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int pecs = b.city({.city = u"Pecs"});
  const int birth = b.birth(ann, u"1900", {.city = u"Pecs"});
  xml working, unchanged;
  load_city(pecs, working, unchanged);
  ASSERT_OK(place::write_value_mark_diff(working, 0, unchanged, 0, "city/names/name[0]",
                                         make_place({.city = u"Pecs", .note = u"old town"})));
  // Makes sure that the commit has something to do. Without a marker it would write nothing, and
  // the check of the event would hold for the wrong reason.
  ASSERT_TRUE(working.root_has_diff_marks(0));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_EQ(event_place(birth), "||Pecs||||");
  EXPECT_EQ(place_at(city_path(pecs) + "/names/name"), "||Pecs||||old town");
}

TEST_F(Settlements, CommitWritesNamesMemoAndCoordinates) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int pecs = b.city({.city = u"Pecs"});
  const int birth = b.birth(ann, u"1900", {.city = u"Pecs"});
  // Stored before the window copies are made, so that both copies contain a longitude and emptying
  // it below counts as a difference.
  ASSERT_OK(b.doc().set_text(0, (city_path(pecs) + "/longitude").c_str(), "18.2"));

  // Unmarked: nothing is written.
  xml working, unchanged;
  load_city(pecs, working, unchanged);
  // set_text changes the working copy without marking it, unlike set_text_mark_diff further down.
  ASSERT_OK(working.set_text(0, "city/latitude", "46.1"));
  EXPECT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_FALSE(family::current().doc.exists(0, (city_path(pecs) + "/latitude").c_str()));

  // Coordinates and a memo; the longitude emptied; an emptied name row is
  // dropped, and renames no event place to nothing.
  load_city(pecs, working, unchanged);
  ASSERT_OK(working.set_text_mark_diff(0, "city/latitude", unchanged, 0, "46.1"));
  // An empty text stands for removal: after the commit the longitude element is expected to be
  // gone, not to be present and empty.
  ASSERT_OK(working.set_text_mark_diff(0, "city/longitude", unchanged, 0, ""));
  ASSERT_OK(working.append(0, "city/memo/item"));
  ASSERT_OK(working.set_attr(0, "city/memo/item/type", "link"));
  ASSERT_OK(working.set_text(0, "city/memo/item/title", "Town hall"));
  ASSERT_OK(working.mark_different(0, "city/memo"));
  ASSERT_OK(working.append(0, "city/names/name"));
  ASSERT_OK(working.set_attr(0, "city/names/name/sort", "-1"));
  ASSERT_OK(working.set_attr(0, "city/names/name/city", "Sopianae"));
  // Empties the stored name "Pecs" while the added "Sopianae" stays. The old key still matches the
  // birth, so a renaming from this row would wipe the city of that event.
  ASSERT_OK(place::write_value_mark_diff(working, 0, unchanged, 0, "city/names/name[0]", PlaceValue()));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);

  const std::string stored = city_path(pecs);
  std::string text;
  ASSERT_OK(family::current().doc.save_to_string(0, stored.c_str(), &text, xml::kWriteCompact));
  // Markers and sort numbers belong to the window's copies. The search covers the whole stored
  // settlement, so one left in a name, the memo or a coordinate would show up.
  EXPECT_EQ(text.find("__different__"), std::string::npos) << text;
  EXPECT_EQ(text.find("sort"), std::string::npos) << text;
  char value[32] = "";
  ASSERT_OK(family::current().doc.get_text(0, (stored + "/latitude").c_str(), value, sizeof value));
  EXPECT_STREQ(value, "46.1");
  EXPECT_FALSE(family::current().doc.exists(0, (stored + "/longitude").c_str()));
  EXPECT_EQ(count_of((stored + "/memo/item").c_str()), 1);
  // Of the two rows in the window one was emptied, so a single name is left, and it is the added
  // one.
  EXPECT_EQ(count_of((stored + "/names/name").c_str()), 1);
  EXPECT_EQ(place_at(stored + "/names/name"), "||Sopianae||||");
  EXPECT_EQ(event_place(birth), "||Pecs||||");

  // An emptied memo goes.
  load_city(pecs, working, unchanged);
  ASSERT_OK(working.remove(0, "city/memo/item"));
  // Removing the only item leaves no element that could carry a marker, so the memo itself is
  // marked to make the commit look at it.
  ASSERT_OK(working.mark_different(0, "city/memo"));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_FALSE(family::current().doc.exists(0, (stored + "/memo").c_str()));
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());
}

TEST_F(Settlements, CommitOfASettlementThatIsNotStored) {
  FamilyBuilder b;
  b.person("Ann Lee", "female");
  // The window's settlement was removed meanwhile: the record is appended.
  xml working, unchanged;
  // No settlement 40 exists in the family. The commit has to keep this id when it appends the
  // record, as the check through city_path(40) shows.
  ASSERT_OK(working.parse(nullptr, "<city id=\"40\"><names><name sort=\"-1\" city=\"Eger\"/></names></city>"));
  ASSERT_OK(unchanged.parse(nullptr, "<city id=\"40\"/>"));
  ASSERT_OK(working.mark_different(0, "city/names"));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_EQ(place_at(city_path(40) + "/names/name"), "||Eger||||");

  // A window without any settlement: a new id, never 0.
  const int next = family::current().peek_id();
  ASSERT_OK(working.parse(nullptr, "<city><names><name sort=\"-1\" city=\"Vac\"/></names></city>"));
  ASSERT_OK(unchanged.parse(nullptr, "<city/>"));
  ASSERT_OK(working.mark_different(0, "city/names"));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  EXPECT_EQ(city_ids(), (std::vector<int>{40, next}));
  int id = 0;
  // The commit also writes the new id into the working copy, so the window knows its record, and
  // another commit from it would find that record instead of adding a second one.
  ASSERT_OK(working.get_attr_int(0, "city/id", &id));
  EXPECT_EQ(id, next);

  // No database open: the record cannot be created.
  family::reset_state(family::current());
  EXPECT_EQ(city::commit(family::current(), working, unchanged), 1);
}

TEST_F(Settlements, RebuildCountsEventsAndLinkedPersons) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int bob = b.person("Bob Lee", "male");
  const int pecs = b.city({.city = u"Pecs", .region = u"Baranya"});
  // A settlement with a coordinate is not plain, so the rebuild keeps the record and its id. The
  // test can then check that the counters are replaced in place.
  ASSERT_OK(family::current().doc.set_text(0, (city_path(pecs) + "/latitude").c_str(), "46"));
  ASSERT_OK(family::current().doc.set_int(0, (city_path(pecs) + "/refno").c_str(), 7));  // left from an earlier rebuild
  // Person 99 is left over as well. The reference list has to be built anew, not added to.
  ASSERT_OK(family::current().doc.set_int(0, (city_path(pecs) + "/refs/ref").c_str(), 99));
  b.event(ann, "RESI", u"1920", {.street = u"Main 1", .city = u"Pecs", .region = u"Baranya"});
  const int second = b.event(bob, "RESI", u"1930", {.street = u"Side 2", .city = u"Pecs?", .region = u"Baranya"});
  // Ann now belongs to both events in Pecs. She must still be listed once among the references,
  // while refno counts the two events.
  b.link(second, ann);
  b.event(ann, "EVEN", nullptr, {.placename = u"Farm", .street = u"Lane"});  // no city: not counted
  // The question mark is dropped, which leaves an empty key, so this event is passed over like the
  // one without a city.
  b.event(bob, "EVEN", nullptr, {.city = u"?"});

  const int next = family::current().peek_id();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  ASSERT_EQ(city_ids(), (std::vector<int>{pecs}));
  EXPECT_EQ(refno_of(pecs), 2);
  EXPECT_EQ(refs_of(pecs), (std::vector<int>{ann, bob}));
  // The existing settlement was reused, so no id may have been consumed.
  EXPECT_EQ(family::current().peek_id(), next);

  // A plain settlement (one name without a note, no coordinates, no memo)
  // goes and comes back from the events under a new id.
  ASSERT_OK(family::current().doc.remove(0, (city_path(pecs) + "/latitude").c_str()));
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // The record built from the events takes the first free id, which is the value that peek_id()
  // gave before the first rebuild.
  ASSERT_EQ(city_ids(), (std::vector<int>{next}));
  EXPECT_EQ(refno_of(next), 2);
  EXPECT_EQ(refs_of(next), (std::vector<int>{ann, bob}));
  EXPECT_EQ(place_at(city_path(next) + "/names/name"), "||Pecs|Baranya|||");
  EXPECT_EQ(family::current().peek_id(), next + 1);
}

// Each settlement here has a different reason to stay or go: a coordinate, a note, a second name,
// a memo, or use by an event. The list of ids at the end shows which reasons count.
TEST_F(Settlements, RebuildRemovesOnlyUnusedSettlementsWithoutData) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  b.city({.city = u"Gone"});  // plain and unused
  const int placed = b.city({.city = u"Mapped"});
  ASSERT_OK(family::current().doc.set_text(0, (city_path(placed) + "/latitude").c_str(), "47.5"));
  const int noted = b.city({.city = u"Noted", .note = u"kept by its note"});  // not plain
  const int named = b.city({.city = u"Twice"});
  ASSERT_OK(b.doc().append(0, (city_path(named) + "/names/name").c_str()));
  // Writes to the name row appended just before, which is the current one, so "Twice" stays the
  // first name and "Former" becomes the second.
  ASSERT_OK(b.doc().set_attr(0, "Family/cities/city/names/name/city", "Former"));
  const int memo = b.city({.city = u"Memo"});
  // The memo and its item do not exist yet; setting the attribute creates them on the way.
  ASSERT_OK(b.doc().set_attr(0, (city_path(memo) + "/memo/item/type").c_str(), "link"));
  const int used = b.city({.city = u"Used", .country = u"HU"});
  ASSERT_OK(b.doc().set_text(0, (city_path(used) + "/longitude").c_str(), "19"));
  b.birth(ann, u"1900", {.city = u"Used", .country = u"HU"});
  b.death(ann, u"1970", {.city = u"Former"});  // a former name counts too

  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // The kept settlements stay in their document order. The one named "Gone" is missing, having
  // neither data nor an event.
  EXPECT_EQ(city_ids(), (std::vector<int>{placed, named, memo, used}));
  (void)noted;  // unused and with one name only: removed in the end
  EXPECT_EQ(refno_of(placed), 0);
  // refno_of() gives 0 for a missing counter too, so this separate check is needed to show that an
  // unused settlement has none.
  EXPECT_FALSE(family::current().doc.exists(0, (city_path(placed) + "/refno").c_str()));
  EXPECT_EQ(refno_of(named), 1);
  EXPECT_EQ(refno_of(used), 1);
  EXPECT_EQ(refs_of(used), (std::vector<int>{ann}));
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());
}

TEST_F(Settlements, ASettlementWhoseWindowIsOpenSurvivesUnderItsId) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int unused = b.city({.city = u"Empty"});
  const int shown = b.city({.city = u"Pecs"});
  b.birth(ann, u"1900", {.city = u"Pecs"});
  // Both settlements are plain. With their windows closed, the first would be removed and the
  // second replaced under a new id, which would leave the windows pointing at records that are
  // gone.
  host_.open_city_windows = {unused, shown};

  const int next = family::current().peek_id();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  EXPECT_EQ(city_ids(), (std::vector<int>{unused, shown}));
  EXPECT_EQ(refno_of(shown), 1);
  EXPECT_EQ(family::current().peek_id(), next);  // nothing created

  host_.open_city_windows.clear();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // With the windows closed the protection ends: the unused settlement goes, and Pecs comes back
  // from the birth under the next free id.
  EXPECT_EQ(city_ids(), (std::vector<int>{next}));
}

TEST_F(Settlements, NewSettlementsTakeConsecutiveInnerIds) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int kept = b.city({.city = u"Kept"});
  // The coordinate makes this one stay, so the new settlements have to be placed after an existing
  // record.
  ASSERT_OK(family::current().doc.set_text(0, (city_path(kept) + "/latitude").c_str(), "1"));
  for (int i = 0; i < 50; ++i) {
    const std::u16string town = u"Town " + strutil::utf8_to_wide(std::to_string(i));
    b.event(ann, "EVEN", nullptr, {.city = town.c_str()});
    // The same town with a place name, which is not in the key. Both events must fall to one
    // settlement, giving 50 new records with a refno of 2, not 100.
    b.event(ann, "EVEN", nullptr, {.placename = u"Again", .city = town.c_str()});
  }
  const int next = family::current().peek_id();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  const std::vector<int> ids = city_ids();
  // One kept settlement and fifty new ones.
  ASSERT_EQ(ids.size(), 51u);
  EXPECT_EQ(ids[0], kept);
  for (int i = 0; i < 50; ++i) {
    // The ids follow the order in which the events first mention the towns: "Town 0" takes next,
    // "Town 49" takes next + 49.
    EXPECT_EQ(ids[i + 1], next + i);
    EXPECT_EQ(refno_of(next + i), 2);
    EXPECT_EQ(place_at(city_path(next + i) + "/names/name"), "||Town " + std::to_string(i) + "||||");
  }
  // The counter has moved past them: the next record cannot take one.
  EXPECT_EQ(family::current().peek_id(), next + 50);
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());

  // A counter behind a settlement's id (a damaged file) is raised first.
  ASSERT_OK(family::current().doc.set_attr_int(0, (city_path(kept) + "/id").c_str(), next + 1000));
  b.event(ann, "EVEN", nullptr, {.city = u"Newer"});
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // The fifty towns were plain: they come back too, all above it.
  const std::vector<int> again = city_ids();
  // The kept settlement, the fifty towns and "Newer" make 52. With the kept one at next + 1000,
  // the 51 created records take next + 1001 to next + 1051, and the counter ends at next + 1052.
  ASSERT_EQ(again.size(), 52u);
  EXPECT_EQ(again[0], next + 1000);
  EXPECT_EQ(again[1], next + 1001);
  EXPECT_EQ(again.back(), next + 1051);
  EXPECT_EQ(family::current().peek_id(), next + 1052);
}

TEST_F(Settlements, HundredThousandEventsStayFast) {
  FamilyBuilder b;
  const int ann = b.person("Ann Lee", "female");
  const int pecs = b.city({.city = u"Town 7"});
  // Keeps this settlement and its id through both rebuilds, so that it can be renamed in between
  // and still be found by pecs.
  ASSERT_OK(family::current().doc.set_text(0, (city_path(pecs) + "/latitude").c_str(), "1"));
  // Events written directly: the builder's bookkeeping would dominate.
  XmlCursorHandle events = xml::kNoCursor;
  ASSERT_OK(family::current().doc.append(0, "Family/events"));
  // A cursor of its own stays on the events element, so the paths below start at "events". Each
  // append makes the new event current for the writes that follow it.
  ASSERT_EQ(family::current().doc.open_cursor(&events, 0, "Family/events"), 0);
  for (int i = 0; i < 100000; ++i) {
    ASSERT_OK(family::current().doc.append(events, "events/event"));
    ASSERT_OK(family::current().doc.set_attr_int(events, "events/event/id", family::current().new_id()));
    ASSERT_OK(family::current().doc.set_attr(events, "events/event/type", "EVEN"));
    // 100000 events over 2000 towns give 50 events for each town. "Town 7" comes from i = 7, 2007,
    // 4007 and so on.
    const std::string town = "Town " + std::to_string(i % 2000);
    ASSERT_OK(family::current().doc.set_attr(events, "events/event/place/city", town.c_str()));
    ASSERT_OK(family::current().doc.set_int(events, "events/event/plinks/plink", ann));
  }
  // The cursor is handed back before the rebuild, which needs free cursors itself.
  family::current().doc.release_cursor(events);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  const auto rebuilt = std::chrono::steady_clock::now();
  // The stored "Town 7" is matched and not doubled, so 1999 settlements are created beside it.
  EXPECT_EQ(count_of("Family/cities/city"), 2000);
  EXPECT_EQ(refno_of(pecs), 50);

  // Renaming one settlement walks every event once.
  xml working, unchanged;
  load_city(pecs, working, unchanged);
  ASSERT_OK(place::write_value_mark_diff(working, 0, unchanged, 0, "city/names/name[0]",
                                         make_place({.city = u"Town Seven"})));
  ASSERT_EQ(city::commit(family::current(), working, unchanged), 0);
  const auto renamed = std::chrono::steady_clock::now();
  EXPECT_EQ(city::rebuild_index(family::current()), 0);
  // The counter is still 50 under the new name, so all events of the town were renamed with it. An
  // event left at "Town 7" would be missing here.
  EXPECT_EQ(refno_of(pecs), 50);
  EXPECT_EQ(place_at(city_path(pecs) + "/names/name"), "||Town Seven||||");
  // Generous bounds, for sanitizer builds: a quadratic walk would take hours.
  EXPECT_LT(rebuilt - start, std::chrono::seconds(60));
  // This span covers loading the window copies and the commit, so it bounds the renaming walk
  // apart from the first rebuild.
  EXPECT_LT(renamed - rebuilt, std::chrono::seconds(60));
}

}  // namespace
