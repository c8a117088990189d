// The keyword tables, their lookups in both directions, labels in the four
// built-in languages, and the predicates on sexes and event types.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "model/lookup.h"
#include "store/casefold.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Checks the keyword tables against the text table and against themselves, then runs their lookups
// in both directions, with null, empty and wrongly cased input among the cases. The plain tests
// need no preparation, while LookupLabels has to start uitext and select a language before a label
// can be found, and InvolvesPerson builds a small document of events that are then queried by id.
// The value for a miss differs from lookup to lookup: -1, 0, an empty string or a null pointer.
// The helper here turns null into "(null)", so that null results can be compared and printed like
// other strings.
std::string str(const char* s) { return s ? s : "(null)"; }

TEST(Lookup, TablesHaveTheirSizesAndEveryTextExists) {
  EXPECT_EQ(lookup::source_type_count(), 10);
  EXPECT_EQ(lookup::media_type_count(), 13);
  EXPECT_EQ(lookup::event_tag_count(), 66);

  std::set<int> ids;
  // The ids are gathered first, because a table row whose id is not among them would have no text
  // to show. Adding a keyword therefore means adding its text as well.
  for (const TextRecord* r = g_text_table; r != g_text_table + g_text_table_count; ++r) ids.insert(r->id);
  for (const RelationType& row : g_relation_types) EXPECT_TRUE(ids.count(row.text_id)) << row.text_id;
  for (const TypeKeyword& row : g_source_types) EXPECT_TRUE(ids.count(row.text_id)) << row.text_id;
  for (const TypeKeyword& row : g_media_types) EXPECT_TRUE(ids.count(row.text_id)) << row.text_id;

  std::set<int> tag_ids;
  for (size_t i = 0; i < kEventTagCount; ++i) {
    const EventTag& row = g_event_tags[i];
    EXPECT_TRUE(ids.count(row.text_id)) << row.tag;
    EXPECT_TRUE(tag_ids.insert(row.text_id).second) << row.tag;  // one tag per text
    // Alphabetical, with WEIG last.
    if (i > 0 && i + 1 < kEventTagCount) {
      // With 66 rows this compares rows 1 to 64 with the row before each. Row 65 fails the test i
      // + 1 < 66 and is left to the check after the loop, since WEIG stands outside the
      // alphabetical order.
      EXPECT_LT(std::strcmp(g_event_tags[i - 1].tag, row.tag), 0) << row.tag;
    }
  }
  EXPECT_STREQ(g_event_tags[kEventTagCount - 1].tag, "WEIG");
}

TEST(Lookup, RelationTypesDependOnTheContext) {
  struct Case {
    const char* keyword;
    int contexts;
    int id;
  };
  // The same keyword can have one text for a parent and another for a child. When both contexts
  // are given, as in father and child together, the parent's 21324 wins over the child's 21329. No
  // context at all matches nothing, and a miss is -1 here, not the 0 of the source and media
  // types.
  const Case cases[] = {
      {"biological", kRelationFather, 21324}, {"biological", kRelationMother, 21324},
      {"biological", kRelationChild, 21329},  {"biological", kRelationFather | kRelationChild, 21324},
      {"step", kRelationChild, 21332},        {"hypothetical", kRelationMother, 21328},
      {"male", kRelationFather, 20400},       {"male", kRelationChild, 20400},
      {"unknown", kRelationAny, 20402},       {"female", 0, -1},
      {"Biological", kRelationChild, -1},     {"", kRelationAny, -1},
      {nullptr, kRelationAny, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup::relation_text_id(c.keyword, c.contexts), c.id) << str(c.keyword) << " " << c.contexts;
  }

  // Two ids lead back to "biological", 21324 for a parent and 21329 for a child, so keywords and
  // ids do not pair up one to one.
  EXPECT_STREQ(lookup::relation_name(21329, kRelationChild), "biological");
  EXPECT_STREQ(lookup::relation_name(21325, kRelationFather), "adopted");
  EXPECT_STREQ(lookup::relation_name(20401, kRelationMother), "female");
  // An id outside the context or the table gives the empty keyword, never null.
  EXPECT_STREQ(lookup::relation_name(21329, kRelationFather), "");
  EXPECT_STREQ(lookup::relation_name(99999, kRelationAny), "");
}

TEST(Lookup, SourceAndMediaTypesShareOther) {
  EXPECT_EQ(lookup::source_type_text_id("parishregister"), 20934);
  EXPECT_EQ(lookup::source_type_text_id("census"), 20938);
  EXPECT_EQ(lookup::media_type_text_id("book"), 20951);
  // "book" stands in both tables with different ids, 20951 as a medium and 20930 as a source, so
  // the caller has to pick the right lookup.
  EXPECT_EQ(lookup::source_type_text_id("book"), 20930);
  EXPECT_EQ(lookup::media_type_text_id("tombstone"), 20962);
  // Keywords match exactly: a capital letter or a trailing space is enough to miss.
  for (const char* absent : {"", "Book", "video ", "nothing"}) {
    EXPECT_EQ(lookup::source_type_text_id(absent), 0) << absent;
    EXPECT_EQ(lookup::media_type_text_id(absent), 0) << absent;
  }
  EXPECT_EQ(lookup::source_type_text_id(nullptr), 0);
  EXPECT_EQ(lookup::media_type_text_id(nullptr), 0);

  // 20939 gives an empty keyword from both tables. A gap and an id of the other table give the
  // same answer, so an empty result alone does not tell these cases apart.
  EXPECT_STREQ(lookup::source_type_name(20939), "");
  EXPECT_STREQ(lookup::media_type_name(20939), "");
  EXPECT_STREQ(lookup::source_type_name(20936), "email");
  EXPECT_STREQ(lookup::media_type_name(20963), "video");
  EXPECT_STREQ(lookup::media_type_name(20952), "");  // a gap in the media ids
  EXPECT_STREQ(lookup::source_type_name(20950), "");  // a media id
  // Every keyword finds its own id again.
  for (const TypeKeyword& row : g_source_types) {
    // This also keeps the ids distinct: if two keywords shared one id, the reverse lookup could
    // return just one of them and the other row would fail.
    EXPECT_STREQ(lookup::source_type_name(row.text_id), row.keyword);
  }
  for (const TypeKeyword& row : g_media_types) EXPECT_STREQ(lookup::media_type_name(row.text_id), row.keyword);
}

TEST(Lookup, EventTagsAndTheirFlags) {
  EXPECT_EQ(lookup::event_tag_text_id("BIRT"), 27806);
  EXPECT_EQ(lookup::event_tag_text_id("WEIG"), 21171);
  EXPECT_EQ(lookup::event_tag_text_id("birt"), 0);
  EXPECT_EQ(lookup::event_tag_text_id(""), 0);
  EXPECT_EQ(lookup::event_tag_text_id(nullptr), 0);
  EXPECT_EQ(lookup::event_tag_text_id("XYZ"), 0);

  EXPECT_STREQ(lookup::event_tag_for_text_id(27853), "RESI");
  EXPECT_STREQ(lookup::event_tag_for_text_id(21446), "ADDR");
  // A miss is a null pointer here, unlike the empty string of relation_name, so the result has to
  // be tested before it is used as a string.
  EXPECT_EQ(lookup::event_tag_for_text_id(0), nullptr);
  EXPECT_EQ(lookup::event_tag_for_text_id(-27806), nullptr);
  EXPECT_EQ(lookup::event_tag_for_text_id(20400), nullptr);

  struct Case {
    const char* tag;
    bool gedcom;
    bool importable;
  };
  // The two answers are separate: ADDR is both, AWAR can be imported without being a GEDCOM tag,
  // and DEED is neither. A table tag such as BIRT may still be false for both, so false does not
  // mean that the tag is unknown.
  const Case cases[] = {
      {"ADDR", true, true},   {"ADOP", true, true},   {"AWAR", false, true}, {"DEED", false, false},
      {"ILLN", false, true},  // imported although not a tag of its own
      {"EDUC", true, true},   {"BIRT", false, false}, {"DEAT", false, false}, {"COHB", false, false},
      {"WEIG", false, false}, {"EYEC", true, true},   {"DIV", true, true},    {"", false, false},
      {nullptr, false, false}, {"MARRIAGE", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup::is_gedcom_tag(c.tag), c.gedcom) << str(c.tag);
    EXPECT_EQ(lookup::is_importable_tag(c.tag), c.importable) << str(c.tag);
  }
  // Hidden unless asked for: exactly the four list types.
  std::set<std::string> on_request;
  for (const EventTag& row : g_event_tags) {
    if (row.flags & kTagOnRequest) on_request.insert(row.tag);
  }
  // Comparing whole sets catches an extra tag as well as a missing one.
  EXPECT_EQ(on_request, (std::set<std::string>{"EDUC", "ILLN", "OCCU", "RESI"}));
}

class LookupLabels : public ::testing::Test {
 protected:
  // The uitext state is global, so anything an earlier test left is shut down first. Empty folders
  // and a fixed user language are set before init, which keeps the labels independent of the
  // machine the test runs on.
  void SetUp() override {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    uitext::set_user_language_source([] { return 1033; });
    ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  }
  // Puts the folders and the language source back, so that the lambda from SetUp does not stay
  // installed for later tests.
  void TearDown() override {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    uitext::set_user_language_source(nullptr);
  }

  // Each letter in another case form that folds the same (a capital for
  // most small letters), found among the covered codes.
  static std::u16string other_case(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out) {
      // Takes the lowest other code that folds alike: "b" becomes "B", and "B" becomes "b" because
      // the letter itself is skipped. A letter without a partner stays as it is. The limit covers
      // Latin, Greek and Cyrillic letters.
      for (char16_t o = 1; o < 0x0530; ++o) {
        if (o != c && strutil::fold_case_w(o) == strutil::fold_case_w(c)) {
          c = o;
          // Without this break the search would go on with the changed letter. After "b" became
          // "B" it would reach "b" again and swap it back.
          break;
        }
      }
    }
    return out;
  }
};

TEST_F(LookupLabels, LabelsFindTheirTagInAnyCaseInEveryBuiltInLanguage) {
  struct Case {
    int language;
    const char16_t* label;
    const char* tag;
  };
  const Case cases[] = {
      {0, u"Birth", "BIRT"},
      {0, u"BIRTH", "BIRT"},
      {0, u"bIrTh", "BIRT"},
      {0, u"eye COLOR", "EYEC"},
      {1, u"Sz\u00FClet\u00E9s", "BIRT"},
      {1, u"SZ\u00DCLET\u00C9S", "BIRT"},
      {1, u"h\u00C1zass\u00C1gk\u00D6t\u00C9s", "MARR"},
      {2, u"GEBURT", "BIRT"},
      {2, u"eheschlie\u00DFung", "MARR"},  // ß stays as it is
      {3, u"\u0420\u041E\u0416\u0414\u0415\u041D\u0418\u0415", "BIRT"},  // РОЖДЕНИЕ
      {3, u"\u0441\u043C\u0435\u0440\u0442\u044C", "DEAT"},              // смерть
      {0, u"Births", nullptr},
      {0, u"Birth ", nullptr},
      {0, u"Geburt", nullptr},  // another language's label
      {2, u"Birth", nullptr},
      {2, u"EHESCHLIESSUNG", nullptr},  // simple folding only
      {1, u"Szuletes", nullptr},         // accents are not case
      {0, u"", nullptr},
      {0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    uitext::select(c.language);
    // Both sides go through str, because the expected tag and the result may be null and a null
    // pointer cannot be made into a std::string.
    EXPECT_EQ(str(lookup::event_tag_from_label(c.label)), str(c.tag))
        << c.language << " " << (c.label ? strutil::wide_to_utf8(c.label) : "(null)");
  }

  for (int language = 0; language < kBuiltinLanguages; ++language) {
    uitext::select(language);
    for (const EventTag& row : g_event_tags) {
      const std::u16string label = uitext::get_text(row.text_id);
      // An empty label would match nothing, so the test stops here and names the tag whose text is
      // missing.
      ASSERT_FALSE(label.empty()) << row.tag;
      // Holds only while the labels of one language differ after case folding. Two tags with the
      // same label would both lead to one tag, and the other would fail here.
      EXPECT_STREQ(lookup::event_tag_from_label(label.c_str()), row.tag) << language;
      EXPECT_STREQ(lookup::event_tag_from_label(other_case(label).c_str()), row.tag)
          << language << " " << strutil::wide_to_utf8(other_case(label));
    }
  }
}

TEST(EventPredicates, SexesAndTypes) {
  EXPECT_TRUE(person::is_male("male"));
  EXPECT_FALSE(person::is_male("Male"));
  EXPECT_FALSE(person::is_male("female"));
  EXPECT_FALSE(person::is_male(nullptr));
  EXPECT_TRUE(person::is_female("female"));
  EXPECT_FALSE(person::is_female("FEMALE"));
  EXPECT_FALSE(person::is_female(""));
  EXPECT_FALSE(person::is_female(nullptr));

  struct Predicate {
    bool (*fn)(const char*);
    const char* tag;
  };
  const Predicate predicates[] = {
      {event::is_birt, "BIRT"}, {event::is_deat, "DEAT"}, {event::is_marr, "MARR"}, {event::is_div, "DIV"},
      {event::is_cohb, "COHB"}, {event::is_occu, "OCCU"}, {event::is_educ, "EDUC"}, {event::is_resi, "RESI"},
  };
  for (const Predicate& p : predicates) {
    // The == compares pointers, not text. That works because both tags come from the same array,
    // where each tag stands once, so each predicate must accept its own tag and refuse the other
    // seven.
    for (const Predicate& q : predicates) EXPECT_EQ(p.fn(q.tag), p.tag == q.tag) << p.tag << " " << q.tag;
    const std::string lower = [&] {
      std::string s = p.tag;
      // Plain arithmetic is enough, since the tags consist of the capitals A to Z: "B" is one
      // above "A" and becomes "b".
      for (char& ch : s) ch = static_cast<char>(ch - 'A' + 'a');
      return s;
    }();
    EXPECT_FALSE(p.fn(lower.c_str())) << p.tag;
    EXPECT_FALSE(p.fn((std::string(p.tag) + " ").c_str())) << p.tag;
    EXPECT_FALSE(p.fn(nullptr)) << p.tag;
    EXPECT_FALSE(p.fn("")) << p.tag;
  }

  for (const char* tag : {"BIRT", "DEAT", "EDUC", "OCCU", "RESI", "ILLN"}) {
    EXPECT_TRUE(event::is_person_list_type(tag)) << tag;
    EXPECT_FALSE(event::is_couple_type(tag)) << tag;
  }
  for (const char* tag : {"MARR", "DIV", "COHB"}) {
    EXPECT_TRUE(event::is_couple_type(tag)) << tag;
    EXPECT_FALSE(event::is_person_list_type(tag)) << tag;
  }
  // Some tags belong to neither group, so "not a couple type" must not be read as "a person's list
  // type". The cast gives the null the type of the other elements; a bare nullptr would keep the
  // list's type from being deduced.
  for (const char* tag : {"ENGA", "DIVF", "BURI", "illn", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(event::is_person_list_type(tag)) << str(tag);
    EXPECT_FALSE(event::is_couple_type(tag)) << str(tag);
  }
}

class InvolvesPerson : public ::testing::Test {
 protected:
  // Each event differs from the others in one respect that the cases below ask about. The
  // arguments after the type are pid, p1 and p2.
  void SetUp() override {
    ASSERT_EQ(doc.create(nullptr, "Family"), 0);
    add_event(1, "BIRT", "7", nullptr, nullptr);
    add_event(2, "MARR", "7", "8", "9");  // a couple event may carry a pid too
    add_event(3, "MARR", nullptr, "8", "9");
    add_event(4, "RESI", nullptr, "8", "9");  // p1/p2 count only for couple types
    add_event(5, "COHB", nullptr, "0", "9");
    add_event(6, nullptr, "7", nullptr, nullptr);
    add_event(7, "DIV", "abc", "8x", nullptr);  // numbers read by their leading digits
  }

  // A null argument leaves the attribute out altogether, which is not the same as an empty one.
  // The function returns void because the ASSERT macros require it.
  void add_event(int id, const char* type, const char* pid, const char* p1, const char* p2) {
    ASSERT_EQ(doc.append(0, "Family/events/event"), 0);
    // These paths name no particular event, so they rely on reaching the one that append has just
    // added. The append has to come first.
    ASSERT_EQ(doc.set_attr_int(0, "Family/events/event/id", id), 0);
    if (type) {
      ASSERT_EQ(doc.set_attr(0, "Family/events/event/type", type), 0);
    }
    if (pid) {
      ASSERT_EQ(doc.set_attr(0, "Family/events/event/pid", pid), 0);
    }
    if (p1) {
      ASSERT_EQ(doc.set_attr(0, "Family/events/event/p1", p1), 0);
    }
    if (p2) {
      ASSERT_EQ(doc.set_attr(0, "Family/events/event/p2", p2), 0);
    }
  }

  bool involves(int person, int event_id) {
    const std::string path = xml::format_path("Family/events/event[id=%d]", event_id);
    return event::involves_person(person, doc, 0, path.c_str());
  }

  xml doc{0};
};

TEST_F(InvolvesPerson, ByPidOrAsAPartnerOfACoupleEvent) {
  struct Case {
    int person;
    int event;
    bool expected;
  };
  // Person 7 is found in event 2 by pid, though the partners are 8 and 9. Event 6 has no type, yet
  // its pid still counts. In event 7 "8x" reads as 8 and "abc" as 0, but person 0 never matches,
  // not even the p1 of "0" in event 5.
  const Case cases[] = {
      {7, 1, true},  {8, 1, false}, {7, 2, true},  {8, 2, true},  {9, 2, true},  {10, 2, false},
      {7, 3, false}, {8, 3, true},  {9, 3, true},  {8, 4, false}, {9, 4, false}, {9, 5, true},
      {0, 5, false},  // no person
      {7, 6, true},  {8, 7, true},  {0, 7, false}, {7, 99, false},  // no such event
  };
  for (const Case& c : cases) EXPECT_EQ(involves(c.person, c.event), c.expected) << c.person << " " << c.event;

  EXPECT_FALSE(event::involves_person(7, doc, 0, nullptr));
  EXPECT_FALSE(event::involves_person(7, doc, 0, ""));
  // A path too long for the document is refused, not overrun.
  const std::string long_path = "Family/events/event[id=1]" + std::string(2000, 'x');
  EXPECT_FALSE(event::involves_person(7, doc, 0, long_path.c_str()));
}

}  // namespace
