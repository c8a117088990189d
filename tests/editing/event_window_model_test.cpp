// The event window without the window: its type list and band of fields,
// the store into the working event (type or title, owner, names, fields,
// documents and sources), the end with OK, and the files it puts into or
// takes out of the store.
#include "editing/event_window_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/lookup.h"
#include "tests/editing/event_pages.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

using editing::EventWindowEnd;
using editing::EventWindowModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Typed and expected type names are fetched by text id, so the cases below contain no spelled-out
// wording and follow a change of the texts.
std::u16string label(int id) { return uitext::get_text(id); }

TEST(EventTypeFields, TableByTag) {
  struct Case {
    const char* tag;
    const char* first;
    const char* second;
    const char* address;
  };
  // A null in this table means the type has no such field. DEAT fills both field slots and has no
  // address; RESI and ADDR fill only the address slot, with "place".
  const Case cases[] = {
      {"DEAT", "cause", "age", nullptr},          {"OCCU", "occupation", nullptr, nullptr},
      {"EDUC", "qualification", nullptr, nullptr}, {"ILLN", "illness", "agnc", nullptr},
      {"MARR", "mwitnesses", nullptr, nullptr},    {"BAPM", "godparents", nullptr, nullptr},
      {"CHR", "godparents", nullptr, nullptr},     {"RESI", nullptr, nullptr, "place"},
      {"ADDR", nullptr, nullptr, "place"},
  };
  for (const Case& c : cases) {
    const editing::EventTypeFields* f = editing::event_type_fields(c.tag);
    // This has to stop the test, because the lines after it read through the pointer.
    ASSERT_NE(f, nullptr) << c.tag;
    // Null is turned into an empty text on both sides, since a string comparison with null would
    // fail against "". The check therefore treats a null field and an empty field name as the
    // same.
    EXPECT_STREQ(f->first ? f->first : "", c.first ? c.first : "") << c.tag;
    EXPECT_STREQ(f->second ? f->second : "", c.second ? c.second : "") << c.tag;
    EXPECT_STREQ(f->address ? f->address : "", c.address ? c.address : "") << c.tag;
  }
  // "resi" in small letters finds nothing, so the lookup is case-sensitive. BURI is a type the
  // window offers, yet it has no fields of its own, so a null result is an ordinary answer and
  // callers must expect it.
  for (const char* none : {"BURI", "BIRT", "", "resi"}) EXPECT_EQ(editing::event_type_fields(none), nullptr) << none;
  EXPECT_EQ(editing::event_type_fields(nullptr), nullptr);
}

TEST(EventTypeList, ByLanguageAndNewEvent) {
  const auto has = [](const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // The first argument picks the English list, the second says whether the event is new.
  const std::vector<int> english = editing::offered_event_types(true, false);
  const std::vector<int> english_new = editing::offered_event_types(true, true);
  const std::vector<int> other = editing::offered_event_types(false, false);
  // Birth, death and the couple types are never typed in.
  for (const auto* list : {&english, &english_new, &other}) {
    EXPECT_FALSE(has(*list, txt::kEventTypeBirth));
    EXPECT_FALSE(has(*list, txt::kEventTypeDivorce));
    EXPECT_TRUE(has(*list, txt::kEventTypeBurial));
  }
  // On request only: education for a new event.
  EXPECT_FALSE(has(english, txt::kEventTypeEducation));
  EXPECT_TRUE(has(english_new, txt::kEventTypeEducation));
  // A tag of the English list only (flag 4, not 1).
  EXPECT_TRUE(has(english, txt::kEventTypeDeed));
  EXPECT_FALSE(has(other, txt::kEventTypeDeed));
  EXPECT_GT(english_new.size(), english.size());
}

// A choice in the list is reported by two calls, selection_changed and closed_up, whose order is
// not fixed. Whichever comes second returns true, so the caller acts once per choice and only when
// both have happened.
TEST(TypeListChoice, SelectionAndCloseUpInEitherOrder) {
  editing::TypeListChoice box;
  box.opened();
  EXPECT_FALSE(box.selection_changed());
  EXPECT_TRUE(box.closed_up());
  box.opened();
  EXPECT_FALSE(box.closed_up());
  EXPECT_TRUE(box.selection_changed());
  // Opening again forgets a half-made choice.
  EXPECT_FALSE(box.selection_changed());
  // The selection_changed just before this was left without its closed_up. If opened() did not
  // clear it, the closed_up below would complete that old half and report a choice nobody made.
  box.opened();
  EXPECT_FALSE(box.closed_up());
}

TEST(StoryFileTitle, YearFromTheBirthDate) {
  // Only the year of the birth date goes into the brackets: 1901-05-02 and ..1901 both give
  // (1901). A date without a year, or no date, leaves out the brackets too, not just the number.
  EXPECT_EQ(editing::story_file_title(u"Anna Kovacs", u"1901-05-02", u"School"), u"Anna Kovacs (1901) - School");
  EXPECT_EQ(editing::story_file_title(u"Anna Kovacs", u"..1901", u"School"), u"Anna Kovacs (1901) - School");
  EXPECT_EQ(editing::story_file_title(u"Anna Kovacs", u"unknown", u"School"), u"Anna Kovacs - School");
  EXPECT_EQ(editing::story_file_title(u"Anna Kovacs", u"", u"School"), u"Anna Kovacs - School");
}

// Each test starts with a couple and a third person who is in no couple, so that a partner and a
// mere witness can be told apart. Results are read back from ev, the working document handed to
// the model, as well as from the model's own fields.
class EventWindowTest : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    owner = b.person("Anna Kovacs", "female");
    husband = b.person("Imre Nagy", "male");
    witness = b.person("Bela Kiss", "male");
    // The husband goes in first, so he is p1 and the owner p2; the couples document built in
    // open() repeats that order.
    couple = b.couple(husband, owner);
  }
  // The window on the event (its unchanged copy; "" for a new event).
  EventWindowModel& open(const std::string& working, const std::string& unchanged, bool is_new = false) {
    XmlCursorHandle c = 0;
    // A test may open several windows, so the documents are emptied and reused. The assignment to
    // window further down destroys the previous model, so a reference returned by an earlier
    // open() must not be used after the next call.
    ev.clear();
    un.clear();
    person.clear();
    couples.clear();
    EXPECT_EQ(ev.parse(&c, working.c_str()), 0);
    // A new event has no earlier copy, so it is compared with an event element that has nothing in
    // it.
    EXPECT_EQ(un.parse(&c, unchanged.empty() ? "<event/>" : unchanged.c_str()), 0);
    // The birth date matters to the story test: its year, 1901, ends up in the name of the story
    // file.
    const std::string p = "<person id=\"" + std::to_string(owner) +
                          "\"><names><name>Anna Kovacs</name></names><accessories><born><date>1901-02-03</date>"
                          "</born></accessories></person>";
    EXPECT_EQ(person.parse(&c, p.c_str()), 0);
    const std::string cs = "<couples><couple id=\"" + std::to_string(couple) + "\"><p1>" + std::to_string(husband) +
                           "</p1><p2>" + std::to_string(owner) + "</p2></couple></couples>";
    EXPECT_EQ(couples.parse(&c, cs.c_str()), 0);
    window = std::make_unique<EventWindowModel>(db(), ledger, ev, un, person, couples, owner,
                                                editing::EventWindowOptions{.new_event = is_new, .english = true});
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // recorded here and the test goes on.
    EXPECT_TRUE(window->load());
    return *window;
  }
  // Attributes and child elements are read with the same kind of path: event/type is an attribute
  // in these documents, event/date an element. Where a test needs an element to be gone, not
  // merely empty, it asks ev.exists.
  std::string e(const std::string& path) { return read_text(ev, path); }
  // A second id of 0 means one link only.
  std::string links(int a, int b2 = 0) {
    std::string s = "<plinks><plink>" + std::to_string(a) + "</plink>";
    if (b2) s += "<plink>" + std::to_string(b2) + "</plink>";
    return s + "</plinks>";
  }
  // The leading space lets the result be pasted straight after another attribute or the element
  // name.
  std::string pid() { return " pid=\"" + std::to_string(owner) + "\""; }

  int owner = 0, husband = 0, witness = 0, couple = 0;
  // The model is built on these documents, so they are declared before it: members are destroyed
  // in reverse order, and the window goes first.
  xml ev, un, person, couples;
  std::unique_ptr<EventWindowModel> window;
};

TEST_F(EventWindowTest, TypeOrTitleIsStored) {
  // The window offers the tags of its list, and keeps the one the event has;
  // any other text is a title (a birth typed here would need a born entry
  // this window does not write).
  struct Case {
    const char* type;
    bool is_new;
    std::u16string typed;
    const char* want_type;
    std::u16string want_title;
  };
  // The same label can end as a type or as a title. Education becomes EDUC in a new event, but in
  // an existing CENS event it is stored as a title, because that list does not offer it. The blood
  // group is accepted only because the event already has the tag BLOO. Blanks around a label are
  // ignored.
  const Case cases[] = {
      {"BURI", false, label(txt::kEventTypeBurial), "BURI", u""},
      {"BURI", false, u"  " + label(txt::kEventTypeCensus) + u" ", "CENS", u""},
      {"BURI", false, u"Funeral feast", "", u"Funeral feast"},
      {"CENS", false, label(txt::kEventTypeBirth), "", label(txt::kEventTypeBirth)},
      {"CENS", false, label(txt::kEventTypeDivorce), "", label(txt::kEventTypeDivorce)},
      {"CENS", false, label(txt::kEventTypeEducation), "", label(txt::kEventTypeEducation)},
      {"", true, label(txt::kEventTypeEducation), "EDUC", u""},
      {"BLOO", false, label(txt::kBloodGroup), "BLOO", u""},
  };
  for (const Case& c : cases) {
    const std::string type = *c.type ? std::string(" type=\"") + c.type + "\"" : "";
    // The old title is there to be replaced: when the text matches a type the title must end
    // empty, otherwise the event would carry both.
    const std::string doc = "<event id=\"90\"" + type + pid() + " title=\"old\">" + links(owner) + "</event>";
    EventWindowModel& m = open(doc, c.is_new ? "" : doc, c.is_new);
    m.type_text = c.typed;
    ASSERT_EQ(m.store_event(), 0);
    EXPECT_EQ(e("event/type"), c.want_type) << strutil::wide_to_utf8(c.typed);
    EXPECT_EQ(e("event/title"), strutil::wide_to_utf8(c.want_title)) << strutil::wide_to_utf8(c.typed);
  }
}

TEST_F(EventWindowTest, TitleOfAnOfferedTypeBecomesTheType) {
  EventWindowModel& m =
      open("<event id=\"90\"" + pid() + " title=\"" + strutil::wide_to_utf8(label(txt::kEventTypeBurial)) + "\">" +
               links(owner) + "</event>",
           "");
  // Nothing has been stored yet at this point: load() itself turned the title into the tag.
  EXPECT_EQ(e("event/type"), "BURI");
  EXPECT_EQ(m.type_text, label(txt::kEventTypeBurial));
  EXPECT_TRUE(m.extra_type.empty());
  EventWindowModel& other = open("<event id=\"91\"" + pid() + " title=\"Village feast\">" + links(owner) + "</event>", "");
  EXPECT_EQ(e("event/type"), "");
  // A title that matches no offered type is kept in extra_type, and the caption falls back to the
  // general name of the window. With the fixed type DEAT below, the caption starts with the label
  // of the type instead.
  EXPECT_EQ(other.extra_type, u"Village feast");
  EXPECT_FALSE(other.type_fixed);
  EXPECT_EQ(other.caption(), label(txt::kEventWindow) + u" - Anna Kovacs");
  EventWindowModel& death = open("<event id=\"92\" type=\"DEAT\"" + pid() + ">" + links(owner) + "</event>", "");
  EXPECT_TRUE(death.type_fixed);
  EXPECT_EQ(death.caption(), label(txt::kEventTypeDeath) + u" - Anna Kovacs");
  ASSERT_NE(death.band(), nullptr);
  EXPECT_STREQ(death.band()->first, "cause");
}

TEST_F(EventWindowTest, FixedTypesKeepTheirTag) {
  EventWindowModel& m = open("<event id=\"90\" type=\"OCCU\"" + pid() + ">" + links(owner) + "</event>", "");
  // The text is a valid label of the list, so only the fixed type can keep store_event() from
  // writing BURI.
  m.type_text = label(txt::kEventTypeBurial);
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/type"), "OCCU");
}

TEST_F(EventWindowTest, OwnerResolution) {
  const std::string c = std::to_string(couple), h = std::to_string(husband), o = std::to_string(owner);
  // No owner: the first link; nobody linked: the window's person, linked.
  open("<event id=\"90\" type=\"BURI\">" + links(witness) + "</event>", "");
  ASSERT_EQ(window->store_event(), 0);
  // The owner is held twice, as the id in pid and as the name in arg, and both must come from the
  // same person. The window's own person is not linked here, so the witness is taken even though
  // the window belongs to somebody else.
  EXPECT_EQ(e("event/pid"), std::to_string(witness));
  EXPECT_EQ(e("event/arg"), "Bela Kiss");
  open("<event id=\"90\" type=\"BURI\"/>", "");
  ASSERT_EQ(window->store_event(), 0);
  EXPECT_EQ(e("event/pid"), o);
  // The event had no links at all, so store_event() has to add one besides setting pid.
  EXPECT_THAT(list_ids(ev, "event/plinks/plink"), ElementsAre(owner));
  EXPECT_EQ(e("event/arg"), "Anna Kovacs");
  // A couple's event whose partner is no longer linked becomes the other's.
  open("<event id=\"90\" type=\"ENGA\" cid=\"" + c + "\" p1=\"" + h + "\" p2=\"" + o + "\"><plinks><plink>" + h +
           "</plink><plink sort=\"-1\">" + o + "</plink></plinks></event>",
       "");
  // The sort value of -1 marks the owner's link as removed. The husband is the one still linked,
  // so cid and p1 are emptied and he becomes the single owner in pid.
  ASSERT_EQ(window->store_event(), 0);
  EXPECT_EQ(e("event/cid"), "");
  EXPECT_EQ(e("event/p1"), "");
  EXPECT_EQ(e("event/pid"), h);
  // An engagement with the partner linked is the couple's.
  open("<event id=\"90\" type=\"ENGA\"" + pid() + ">" + links(owner, husband) + "</event>", "");
  ASSERT_EQ(window->store_event(), 0);
  // A couple's event has cid, p1 and p2 in place of pid. The owner is linked first here, yet p1 is
  // the husband and his name leads in arg: the order comes from the couple, not from the links.
  EXPECT_EQ(e("event/pid"), "");
  EXPECT_EQ(e("event/cid"), c);
  EXPECT_EQ(e("event/arg"), "Imre Nagy, Anna Kovacs");
  EXPECT_EQ(e("event/p1"), h);
  // The same with a witness only stays the person's.
  open("<event id=\"90\" type=\"ENGA\"" + pid() + ">" + links(owner, witness) + "</event>", "");
  // Two linked people are not enough: the witness and the owner form no couple, so pid stays.
  ASSERT_EQ(window->store_event(), 0);
  EXPECT_EQ(e("event/pid"), o);
  EXPECT_EQ(e("event/cid"), "");
}

TEST_F(EventWindowTest, TypeChangeDropsTheOldFields) {
  const std::string doc = "<event id=\"90\" type=\"BAPM\"" + pid() + "><godparents>Eva</godparents>" + links(owner) +
                          "</event>";
  // The same text serves as working and unchanged copy, so any difference mark found later comes
  // from what the test did.
  EventWindowModel& m = open(doc, doc);
  EXPECT_EQ(m.first_field, u"Eva");
  m.type_text = label(txt::kEventTypeConfirmation);
  // Changing type_text alone does not switch the fields; this call does, and returns true here,
  // where the band goes from godparents to none.
  EXPECT_TRUE(m.apply_type_fields());
  EXPECT_EQ(m.band(), nullptr);
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/type"), "CONF");
  // The element has to be gone altogether. The mark checked below shows that the change was
  // noticed against the unchanged copy.
  EXPECT_FALSE(ev.exists(0, "event/godparents"));
  EXPECT_TRUE(ev.root_has_diff_marks(0));
}

TEST_F(EventWindowTest, ResidencePlaceAndAddressAreOne) {
  const std::string doc =
      "<event id=\"90\" type=\"RESI\"" + pid() + "><place city=\"Pecs\"/>" + links(owner) + "</event>";
  EventWindowModel& m = open(doc, doc);
  ASSERT_NE(m.band(), nullptr);
  // Part 2 of a place is the city and part 1 the street, as the paths read after the store show.
  EXPECT_EQ(m.address.parts[2], u"Pecs");
  editing::PlaceText moved;
  moved.parts[1] = u"Fo utca 1";
  moved.parts[2] = u"Szeged";
  // For a residence, place and address are one value shown twice, so each setter must update the
  // other side. The last one called decides what is stored: Szeged is set through the address,
  // then Gyor through the place, and Gyor is written.
  m.set_address(moved);
  EXPECT_EQ(m.place, moved);
  moved.parts[2] = u"Gyor";
  m.set_place(moved);
  EXPECT_EQ(m.address, moved);
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/place/city"), "Gyor");
  EXPECT_EQ(e("event/place/street"), "Fo utca 1");
  // A burial has no address: its place stands alone.
  EventWindowModel& burial = open("<event id=\"91\" type=\"BURI\"" + pid() + ">" + links(owner) + "</event>", "");
  // BURI has no address field, so the value must not spill over into its place.
  burial.set_address(moved);
  EXPECT_TRUE(burial.place.empty());
}

TEST_F(EventWindowTest, SourcesWithoutTheirOwnPartsAreDropped) {
  // Page, citation and note alone make no source.
  const std::string doc = "<event id=\"90\" type=\"BURI\"" + pid() + ">" + links(owner) +
                          "<sources><source><page>12</page></source><source><title>Parish book</title></source>"
                          "<source><repo><date note=\"copied\"/></repo></source></sources></event>";
  EventWindowModel& m = open(doc, doc);
  // All three sources are shown on loading, even the one that will be dropped. page_used is true
  // because the first has a page; none has a citation.
  ASSERT_EQ(m.sources.size(), 3u);
  EXPECT_TRUE(m.page_used);
  EXPECT_FALSE(m.citation_used);
  ASSERT_EQ(m.store_event(), 0);
  // Dropping means a sort of -1 on the element, which stays in the document so that the others
  // keep their index. The row leaves the model's list, so row 0 is now source[1]. The third source
  // has only a note in its repository date, and that is enough to keep it.
  EXPECT_EQ(e("event/sources/source[0]/sort"), "-1");
  EXPECT_EQ(e("event/sources/source[1]/sort"), "");
  EXPECT_EQ(e("event/sources/source[2]/sort"), "");
  ASSERT_EQ(m.sources.size(), 2u);
  EXPECT_EQ(m.sources[0].ref.title, u"Parish book");
}

TEST_F(EventWindowTest, RowsKeepTheirElements) {
  // A source the user added and left empty is dropped by the grid without
  // a word; the row after it still writes into its own source.
  const std::string doc = "<event id=\"90\" type=\"BURI\"" + pid() + ">" + links(owner) +
                          "<sources><source sort=\"-1\"><title>Gone</title></source>"
                          "<source><title>Parish book</title></source></sources></event>";
  EventWindowModel& m = open(doc, doc);
  // The source already marked removed gets no row, so row 0 belongs to source[1]. Row numbers and
  // element numbers differ from the start.
  ASSERT_EQ(m.sources.size(), 1u);
  m.new_source();
  m.new_source();
  m.sources[2].ref.title = u"Census 1900";
  m.sources[2].page = u"4";
  // The rows were source[1], source[2] and source[3]; taking out the middle one leaves source[1]
  // and source[3]. Were rows matched by position, the citation would land in the removed source
  // and the census in the wrong element.
  m.sources.erase(m.sources.begin() + 1);  // the grid's auto-removal
  m.sources[0].citation = u"p. 7";
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/sources/source[0]/title"), "Gone");
  EXPECT_EQ(e("event/sources/source[0]/citation"), "");
  EXPECT_EQ(e("event/sources/source[1]/citation"), "p. 7");
  EXPECT_TRUE(ev.is_marked_different(0, "event/sources/source[1]/citation"));
  // No row refers to source[2] any more, and that is how store_event() learns that it is to be
  // dropped.
  EXPECT_EQ(e("event/sources/source[2]/sort"), "-1");  // empty: dropped
  EXPECT_EQ(e("event/sources/source[3]/title"), "Census 1900");
  EXPECT_EQ(e("event/sources/source[3]/page"), "4");
  // Documents the same way.
  const std::string with_docs = "<event id=\"91\" type=\"BURI\"" + pid() + ">" + links(owner) +
                                "<docs><doc sort=\"-1\"><title>a</title></doc><doc><title>b</title></doc>"
                                "<doc><title>c</title></doc></docs></event>";
  EventWindowModel& d = open(with_docs, with_docs);
  ASSERT_EQ(d.docs.size(), 2u);
  // The rows are b and c, for doc[1] and doc[2]. With b taken out, row 0 is c, so the new title
  // must go to doc[2] and leave b's title as it was.
  d.docs.erase(d.docs.begin());
  d.docs[0].title = u"c2";
  ASSERT_EQ(d.store_event(), 0);
  EXPECT_EQ(e("event/docs/doc[1]/title"), "b");
  EXPECT_EQ(e("event/docs/doc[2]/title"), "c2");
}

TEST_F(EventWindowTest, RepositoryAddressAndDateOnlyWhenSet) {
  EventWindowModel& m = open("<event id=\"90\" type=\"BURI\"" + pid() + ">" + links(owner) + "</event>", "");
  m.new_source();
  m.sources[0].ref.title = u"Register";
  m.sources[0].ref.repo_name = u"Archive";
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/sources/source[0]/repo/name"), "Archive");
  // An address or date that was not filled in must leave no empty element behind.
  EXPECT_FALSE(ev.exists(0, "event/sources/source[0]/repo/address"));
  EXPECT_FALSE(ev.exists(0, "event/sources/source[0]/repo/date"));
  // A note without a date is enough for the date element to be written. The second store on the
  // same window adds to the source made by the first.
  m.sources[0].ref.date.note = u"undated copy";
  m.sources[0].ref.address.set_part(2, u"Pecs");
  ASSERT_EQ(m.store_event(), 0);
  EXPECT_EQ(e("event/sources/source[0]/repo/date/note"), "undated copy");
  EXPECT_EQ(e("event/sources/source[0]/repo/address/city"), "Pecs");
}

TEST_F(EventWindowTest, EndOfTheWindow) {
  // A new event left as it came: cancelled.
  const std::string fresh = "<event id=\"90\"><plinks><plink __different__=\"yes\">" + std::to_string(owner) +
                            "</plink></plinks></event>";
  // The link already carries a difference mark, but it came with the new event. It must not count
  // as something the user entered, or each new window would end with OK.
  EXPECT_EQ(open(fresh, "", true).ok(), EventWindowEnd::kCancel);
  // With a date: OK.
  open(fresh, "", true).date.date = u"1930";
  EXPECT_EQ(window->ok(), EventWindowEnd::kOk);
  // An existing event unchanged: cancelled.
  const std::string doc = "<event id=\"91\" type=\"BURI\"" + pid() + "><date>1950</date>" + links(owner) +
                          "<docs><doc><title>Grave</title></doc></docs><sources><source type=\"book\"><title>Register"
                          "</title><repo><name>Archive</name><date>1990</date></repo></source></sources></event>";
  // ok() stores the fields before it can tell that nothing changed, so that store has to leave the
  // document free of marks. Page is checked by its text because this source has none, and an empty
  // page element would be a change.
  EXPECT_EQ(open(doc, doc).ok(), EventWindowEnd::kCancel);
  EXPECT_FALSE(ev.root_has_diff_marks(0));
  std::string after;
  ASSERT_EQ(ev.save_to_string(0, nullptr, &after, 0), 0);
  EXPECT_EQ(after.find("<page"), std::string::npos) << after;
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(EventWindowTest, EventLinkedToNobodyAsks) {
  const std::string doc = "<event id=\"91\" type=\"BURI\"" + pid() + "><date>1950</date>" + links(owner) + "</event>";
  // No: the owner is linked again and the event stays.
  EventWindowModel& m = open(doc, doc);
  ASSERT_TRUE(m.remove_person(0));
  // The answer is queued first, because ok() asks its question while it runs.
  host.answers.push_back(core::Answer::No);
  EXPECT_EQ(m.ok(), EventWindowEnd::kOk);
  EXPECT_EQ(host.messages.back(), label(txt::kEventWithoutPerson));
  // Linking again revives the removed link by clearing its sort, so there is one link to the owner
  // and not two.
  EXPECT_THAT(list_ids(ev, "event/plinks/plink"), ElementsAre(owner));
  EXPECT_EQ(e("event/plinks/plink[0]/sort"), "");
  // Yes: the link stays removed, for the caller to unlink the event.
  EventWindowModel& yes = open(doc, doc);
  ASSERT_TRUE(yes.remove_person(0));
  host.answers.push_back(core::Answer::Yes);
  EXPECT_EQ(yes.ok(), EventWindowEnd::kOk);
  EXPECT_EQ(e("event/plinks/plink[0]/sort"), "-1");
  // Links to no one are dropped without a question.
  const std::string zero = "<event id=\"92\" type=\"BURI\"" + pid() + "><date>1950</date><plinks><plink>0</plink><plink>" +
                           std::to_string(owner) + "</plink></plinks></event>";
  // The host keeps the messages of the earlier windows, so the test compares the count before and
  // after.
  const size_t asked = host.messages.size();
  open(zero, zero).ok();
  EXPECT_THAT(list_ids(ev, "event/plinks/plink"), ElementsAre(owner));
  EXPECT_EQ(host.messages.size(), asked);
}

TEST_F(EventWindowTest, AWindowThatDidNotLoadStoresNothing) {
  const std::string doc = "<event id=\"91\" type=\"BURI\"" + pid() + "><date>1950</date><note>kept</note>" +
                          links(owner) + "</event>";
  EventWindowModel& m = open(doc, doc);
  // The load had succeeded and the fields were filled. From here on the model must refuse to
  // store, since emptied fields would otherwise be written as deletions of the date and the note.
  m.fail_load();  // its grids could not be made
  m.date = {};
  m.note.clear();
  EXPECT_NE(m.store_event(), 0);
  EXPECT_EQ(m.ok(), EventWindowEnd::kCancel);
  EXPECT_EQ(e("event/date"), "1950");
  EXPECT_EQ(e("event/note"), "kept");
  EXPECT_FALSE(ev.root_has_diff_marks(0));
  // Documents that are not an event do not load.
  xml none;
  XmlCursorHandle c = 0;
  ASSERT_EQ(none.parse(&c, "<person/>"), 0);
  // Here load() itself fails, as the root is a person and not an event. ok() must still be
  // callable afterwards and answer with cancel.
  EventWindowModel bad(db(), ledger, none, un, person, couples, owner, {});
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(bad.ok(), EventWindowEnd::kCancel);
}

TEST_F(EventWindowTest, PersonsGrid) {
  const std::string c = std::to_string(couple), h = std::to_string(husband), o = std::to_string(owner);
  const std::string marr = "<event id=\"90\" type=\"MARR\" cid=\"" + c + "\" p1=\"" + h + "\" p2=\"" + o + "\">" +
                           links(husband, owner) + "</event>";
  EventWindowModel& m = open(marr, marr);
  ASSERT_EQ(m.persons.size(), 2u);
  // Both are partners of the couple that owns the marriage, so neither link may be taken off. The
  // witness added below can be.
  EXPECT_FALSE(m.can_remove_person(0));
  EXPECT_FALSE(m.can_remove_person(1));
  EXPECT_TRUE(m.can_view_person(0));
  EXPECT_FALSE(m.can_view_person(1));  // the window's own person
  EXPECT_TRUE(m.add_person_link(witness));
  // A person already linked, the id 0 and an id that no person has are all refused, and the return
  // value is the only sign of it.
  EXPECT_FALSE(m.add_person_link(witness));
  EXPECT_FALSE(m.add_person_link(0));
  EXPECT_FALSE(m.add_person_link(99999));
  EXPECT_TRUE(m.can_remove_person(2));
  // Removed and linked again: one link, active.
  ASSERT_TRUE(m.remove_person(2));
  EXPECT_TRUE(m.add_person_link(witness));
  EXPECT_THAT(list_ids(ev, "event/plinks/plink"), ElementsAre(husband, owner, witness));
  // The removed link at index 2 is used again with its sort cleared; a second link would make the
  // list above four long.
  EXPECT_EQ(e("event/plinks/plink[2]/sort"), "");
}

TEST_F(EventWindowTest, FilesGoIntoTheStoreAndBackOnCancel) {
  const std::string doc = "<event id=\"91\" type=\"BURI\"" + pid() + "><date>1950</date>" + links(owner) + "</event>";
  EventWindowModel& m = open(doc, doc);
  ASSERT_TRUE(m.add_doc_file(source("grave.jpg")));
  ASSERT_TRUE(m.add_source_file(source("register.pdf")));
  ASSERT_TRUE(m.new_story(u"The funeral"));
  ASSERT_EQ(m.docs.size(), 2u);
  EXPECT_EQ(m.docs[0].file, u"grave.jpg");
  EXPECT_EQ(m.docs[1].title, u"The funeral");
  // This is the title of story_file_title, Anna Kovacs (1901) - The funeral, with its blanks
  // turned into underscores and the story ending added.
  EXPECT_EQ(m.docs[1].file, u"Anna_Kovacs_(1901)_-_The_funeral.story.html");
  // Two documents and one source make three records, although nothing has been committed. The
  // audit adds the ledger's pending references to those in the database, so the counts agree at
  // this stage as well.
  EXPECT_EQ(records(), 3);
  audit("three pending imports");
  // The picture removed again goes from the store at once.
  ASSERT_TRUE(m.remove_doc(0));
  EXPECT_EQ(records(), 2);
  audit("one taken back");
  // Cancelled: nothing of the window stays in the store.
  m.finish(EventWindowEnd::kCancel);
  EXPECT_EQ(records(), 0);
  EXPECT_TRUE(ledger.empty());
}

TEST_F(EventWindowTest, StoreFailuresAddNoRow) {
  const std::string doc = "<event id=\"91\" type=\"BURI\"" + pid() + ">" + links(owner) + "</event>";
  EventWindowModel& m = open(doc, doc);
  EXPECT_FALSE(m.add_doc_file(missing()));
  EXPECT_FALSE(m.add_source_file(missing()));
  // Each failure gives one message, and the message names the file so that the user knows which of
  // several was refused.
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_NE(host.messages[0].find(u"not-there.jpg"), std::u16string::npos);
  // The failures above came from the file to import; this one comes from the store, which can no
  // longer write the new story.
  break_store();
  EXPECT_FALSE(m.new_story(u"Lost"));
  EXPECT_EQ(host.messages.size(), 3u);
  EXPECT_TRUE(m.docs.empty());
  EXPECT_TRUE(m.sources.empty());
  // Not even an empty list element may be left, as it would make the event differ from its
  // unchanged copy.
  EXPECT_FALSE(ev.exists(0, "event/docs"));
  EXPECT_FALSE(ev.exists(0, "event/sources"));
  EXPECT_EQ(records(), 0);
}

TEST(DroppedFiles, ExistingFilesOnceAndFoldersByTheirPage) {
  testfs::TempFolder dir;
  ASSERT_TRUE(dir.ok());
  testfs::write_file(dir.n("a.jpg"), "a");
  testfs::write_file(dir.n("page.html"), "<html/>");
  testfs::write_file(dir.n("page_files/x.css"), "x");
  testfs::write_file(dir.n("lonely/y.txt"), "y");
  // Seven entries give two files. The missing path and the empty one are skipped, and the second
  // a.jpg is a repeat. page_files stands for page.html beside it, so the later page.html is a
  // repeat as well; the folder lonely has no such page and yields nothing. The order is that of
  // first appearance.
  const auto files = editing::dropped_files({dir.p("a.jpg"), dir.p("missing.jpg"), dir.p("a.jpg"),
                                             dir.p("page_files"), dir.p("lonely"), dir.p("page.html"), u""});
  EXPECT_THAT(files, ElementsAre(dir.p("a.jpg"), dir.p("page.html")));
}

}  // namespace
