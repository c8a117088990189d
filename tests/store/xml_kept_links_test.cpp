// Kept links: after any change the engine can make, a lookup lists exactly
// the members a walk over the list finds naming the number, in document
// order. Random runs are reproducible from their seed:
//   QV_LINKS_SEED=<seed> QV_LINKS_STEPS=<steps> qv_store_tests --gtest_filter='XmlKeptLinks*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

// The fields, in the order of their bits.
constexpr const char* kFields[] = {"pid", "cid", "p1", "p2", "plinks/plink"};
// One bit for each entry of kFields, lowest bit first: pid 1, cid 2, p1 4, p2 8, plinks/plink 16,
// together 31. A field added to kFields needs a wider mask here, a higher bound in walk() and
// another entry in SetUp's keep_links call.
constexpr unsigned kAll = 0x1F;

// An unset or empty variable gives the fallback. Text that is not a number gives 0 through atoi,
// and 0 steps would run no step at all.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// What a walk finds: the members naming the number in the fields of the
// mask, as linked() reads them (every child of a field's name).
std::vector<const XmlNode*> walk(xml& d, unsigned mask, int number) {
  // Written as nested loops over the nodes and without linked(), so that the expected list does
  // not rest on the table under test.
  std::vector<const XmlNode*> out;
  const XmlNode* events = d.find_node(0, "Family/events");
  // A document without the list gives an empty result, not a failure.
  if (!events) return out;
  // A node without text names no number. Otherwise the text is read by read_int and not compared
  // as a string, so the text " +042 years" used further down counts as 42.
  const auto names = [&](const XmlNode* n) {
    const char* t = n->text_or_null();
    return t && strutil::read_int(t) == number;
  };
  for (const XmlNode* e = events->first_child(); e; e = e->next_sibling()) {
    // An attribute called event is no member of the list. The children looked at below are not
    // filtered this way, so a field counts whether it is an attribute or an element.
    if (!e->name_is("event") || e->is_attribute()) continue;
    bool found = false;
    // The search ends at the first match, so an event is listed once however often it names the
    // number. Event 4 has pid 5 and two plinks of 5, and is still one entry for number 5 under
    // kAll.
    for (int f = 0; f < 5 && !found; ++f) {
      if (!(mask & (1u << f))) continue;
      const std::string_view field = kFields[f];
      // For a plain field slash is npos, and substr(0, npos) below is then the whole name. For
      // "plinks/plink" it is 6, which splits the field into the child's name and the grandchild's.
      const size_t slash = field.find('/');
      for (const XmlNode* ch = e->first_child(); ch && !found; ch = ch->next_sibling()) {
        if (!ch->name_is(field.substr(0, slash))) continue;
        if (slash == std::string_view::npos) {
          found = names(ch);
          continue;
        }
        // The outer loop goes on after a plinks without a match, so an event with several plinks
        // elements has the links of each one looked at.
        for (const XmlNode* g = ch->first_child(); g && !found; g = g->next_sibling()) {
          found = g->name_is(field.substr(slash + 1)) && names(g);
        }
      }
    }
    // Appending while going through the siblings keeps document order, which the comparison with
    // linked() depends on.
    if (found) out.push_back(e);
  }
  return out;
}

// Holds one document with both an index by id and links over its events. The tests change it and
// then compare linked() with walk() on that same document, so the node pointers themselves can be
// compared.
class XmlKeptLinks : public ::testing::Test {
 protected:
  // Also called directly by EveryChangeIsFollowed to begin each case afresh, so it must work on a
  // document that is already filled.
  void SetUp() override {
    ASSERT_EQ(d.create(nullptr, "Family"), 0);
    ASSERT_EQ(d.append(0, "Family/events"), 0);
    // Events 1..12: owned by person (i % 5) + 1, some of couple 100 + i % 3
    // with partners, plinks of two persons.
    for (int i = 1; i <= 12; ++i) add_event(i, (i % 5) + 1, i % 4 == 0 ? 100 + i % 3 : 0, {(i % 5) + 1, (i % 7) + 1});
    // The index has to come first: keep_links refuses a list that has no kept index.
    ASSERT_EQ(d.keep_index(0, "Family/events/event", "id"), 0);
    // The order given here decides the mask bits that linked() takes, so it must stay the order of
    // kFields that walk() uses.
    ASSERT_EQ(d.keep_links(0, "Family/events/event", {kFields[0], kFields[1], kFields[2], kFields[3], kFields[4]}), 0);
  }

  // A zero for id, pid or cid leaves that attribute out, and p1 and p2 come with a cid. Cid 101
  // gives p1 53 (50 + 101 % 7) and p2 61 (60 + 101 % 5). The paths name no position because they
  // are meant for the event just appended.
  void add_event(int id, int pid, int cid, std::vector<int> plinks) {
    ASSERT_EQ(d.append(0, "Family/events/event"), 0);
    if (id) {
      ASSERT_EQ(d.set_attr_int(0, "Family/events/event/id", id), 0);
    }
    if (pid) {
      ASSERT_EQ(d.set_attr_int(0, "Family/events/event/pid", pid), 0);
    }
    if (cid) {
      ASSERT_EQ(d.set_attr_int(0, "Family/events/event/cid", cid), 0);
      ASSERT_EQ(d.set_attr_int(0, "Family/events/event/p1", 50 + cid % 7), 0);
      ASSERT_EQ(d.set_attr_int(0, "Family/events/event/p2", 60 + cid % 5), 0);
    }
    for (int p : plinks) {
      ASSERT_EQ(d.append(0, "Family/events/event/plinks/plink"), 0);
      ASSERT_EQ(d.set_int(0, "Family/events/event/plinks/plink", p), 0);
    }
  }

  // Every number up to the given one, with each field alone and all.
  void expect_as_walked(const std::string& trace, int up_to = 200) {
    // The numbers start at 1 because linked() refuses 0. For a number that no event names it must
    // still return 0, with an empty list. The mask 4 | 8 asks for p1 and p2 in one lookup, so an
    // event matching through either one is due once.
    SCOPED_TRACE(trace);
    for (int n = 1; n <= up_to; ++n) {
      for (unsigned mask : {1u, 2u, 4u | 8u, 16u, kAll}) {
        std::vector<const XmlNode*> found;
        ASSERT_EQ(d.linked(0, "Family/events/event", mask, n, &found), 0);
        ASSERT_EQ(found, walk(d, mask, n)) << "number " << n << " mask " << mask;
      }
    }
  }

  xml d;
};

TEST_F(XmlKeptLinks, RefusesWhatItCannotKeep) {
  xml other;
  ASSERT_EQ(other.create(nullptr, "Family"), 0);
  ASSERT_EQ(other.append(0, "Family/events/event"), 0);
  // No kept index there.
  EXPECT_EQ(other.keep_links(0, "Family/events/event", {"pid"}), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  std::vector<const XmlNode*> found;
  EXPECT_EQ(other.linked(0, "Family/events/event", 1, 5, &found), 1);
  // With the index in place, the refusals below are due to the spelling of the field and not to a
  // missing index.
  ASSERT_EQ(other.keep_index(0, "Family/events/event", "id"), 0);
  // A field is one name, or two joined by a single slash, and neither part may be empty.
  for (const char* bad : {"", "a/", "/a", "a/b/c"}) {
    EXPECT_EQ(other.keep_links(0, "Family/events/event", {bad}), 1) << bad;
    EXPECT_EQ(g_last_error, err::bad_parameter) << bad;
  }
  ASSERT_EQ(other.keep_links(0, "Family/events/event", {"pid"}), 0);
  EXPECT_EQ(other.keep_links(0, "Family/events/event", {"pid"}), 0);  // kept already
  // Number 0 is refused as a bad parameter even though the links are kept by now.
  EXPECT_EQ(other.linked(0, "Family/events/event", 1, 0, &found), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  // A member is placed by select_member; anything else is refused.
  const XmlNode* member = other.find_node(0, "Family/events/event");
  XmlCursorHandle c = xml::kNoCursor;
  // This cursor is rooted at the list, so its paths begin with events and not with Family.
  ASSERT_EQ(other.open_cursor(&c, 0, "Family/events"), 0);
  EXPECT_EQ(other.select_member(c, "events/event", member), 0);
  EXPECT_EQ(other.find_node(c, "events/event"), member);
  // The list itself is a node of the same document but no member of it, so it cannot be selected.
  EXPECT_EQ(other.select_member(c, "events/event", other.find_node(0, "Family/events")), 1);
  other.release_cursor(c);
}

// Each kind of change, then every lookup against the walk.
TEST_F(XmlKeptLinks, EveryChangeIsFollowed) {
  // Event 3 starts with pid 4 and two plinks of 4. Changing one of these leaves the event listed
  // under 4 through the others, while the new number has to find it as well.
  const std::string e3 = "Family/events/event[id=3]";
  struct Case {
    const char* what;
    std::function<void(xml&)> change;
  };
  // The new values 40 to 50 appear in no field after SetUp, so a lookup for one of them can only
  // be met by the change itself. An ASSERT inside a lambda leaves just that lambda, and the loop
  // still goes on to the comparison and the next case.
  const Case cases[] = {
      {"a value rewritten", [&](xml& x) { ASSERT_EQ(x.set_attr_int(0, (e3 + "/pid").c_str(), 40), 0); }},
      {"a link's text", [&](xml& x) { ASSERT_EQ(x.set_int(0, (e3 + "/plinks/plink[1]").c_str(), 41), 0); }},
      {"a text that reads as the number",
       [&](xml& x) { ASSERT_EQ(x.set_text(0, (e3 + "/plinks/plink").c_str(), " +042 years"), 0); }},
      {"a link appended",
       [&](xml& x) {
         ASSERT_EQ(x.append(0, (e3 + "/plinks/plink").c_str()), 0);
         ASSERT_EQ(x.set_int(0, (e3 + "/plinks/plink").c_str(), 43), 0);
       }},
      {"a link inserted", [&](xml& x) { ASSERT_EQ(x.insert(0, (e3 + "/plinks/plink[0]").c_str()), 0); }},
      {"a link removed", [&](xml& x) { ASSERT_EQ(x.remove(0, (e3 + "/plinks/plink[0]").c_str()), 0); }},
      {"the links emptied", [&](xml& x) { ASSERT_EQ(x.clear_element(0, (e3 + "/plinks").c_str()), 0); }},
      {"an event removed", [&](xml& x) { ASSERT_EQ(x.remove(0, "Family/events/event[id=4]"), 0); }},
      {"an event's id changed", [&](xml& x) { ASSERT_EQ(x.set_attr_int(0, (e3 + "/id").c_str(), 77), 0); }},
      {"an event copied over another",
       [&](xml& x) { ASSERT_EQ(x.copy(0, e3.c_str(), x, 0, "Family/events/event[id=8]"), 0); }},
      {"an event inserted before the others",
       [&](xml& x) {
         // The new event goes to the front, so a lookup for pid 3 must list it ahead of events 2,
         // 7 and 12, although it was added last.
         ASSERT_EQ(x.insert(0, "Family/events/event[0]"), 0);
         ASSERT_EQ(x.set_attr_int(0, "Family/events/event[0]/pid", 3), 0);
         ASSERT_EQ(x.set_attr_int(0, "Family/events/event[0]/id", 90), 0);
       }},
      {"an event without id",
       [&](xml& x) {
         // The list is indexed by id, but links must not depend on one: number 101 has to give
         // event 4 and then this event.
         ASSERT_EQ(x.append(0, "Family/events/event"), 0);
         ASSERT_EQ(x.set_attr_int(0, "Family/events/event/cid", 101), 0);
       }},
      {"two events of one id",
       [&](xml& x) {
         // Id 5 is now held twice. A lookup for pid 1 must list events 5 and 10 and this one as
         // three separate members.
         ASSERT_EQ(x.append(0, "Family/events/event"), 0);
         ASSERT_EQ(x.set_attr_int(0, "Family/events/event/id", 5), 0);
         ASSERT_EQ(x.set_attr_int(0, "Family/events/event/pid", 1), 0);
       }},
      {"the events sorted backwards",
       [&](xml& x) { ASSERT_EQ(x.sort(0, "Family/events/event", "id", xml::kSortNumeric | xml::kSortDescending), 0); }},
      {"a cursor rooted at a member's links",
       [&](xml& x) {
         // The cursor's root lies below the event, so the paths written through it name neither
         // the list nor the member whose links change.
         XmlCursorHandle c = xml::kNoCursor;
         ASSERT_EQ(x.open_cursor(&c, 0, (e3 + "/plinks").c_str()), 0);
         ASSERT_EQ(x.set_int(c, "plinks/plink[0]", 44), 0);
         ASSERT_EQ(x.append(c, "plinks/plink"), 0);
         ASSERT_EQ(x.set_int(c, "plinks/plink", 45), 0);
         x.release_cursor(c);
       }},
      {"a cursor rooted at a member",
       [&](xml& x) {
         XmlCursorHandle c = xml::kNoCursor;
         ASSERT_EQ(x.open_cursor(&c, 0, e3.c_str()), 0);
         ASSERT_EQ(x.set_attr_int(c, "event/p2", 46), 0);
         x.release_cursor(c);
       }},
      {"links built below a member's list",
       [&](xml& x) {
         // The change is made through a node pointer, with no path that leads through the event.
         const XmlNode* plinks = x.find_node(0, (e3 + "/plinks").c_str());
         ASSERT_NE(plinks, nullptr);
         ASSERT_NE(x.add_child(plinks, "plink", "47", false), nullptr);
       }},
      {"a link's text written by node",
       [&](xml& x) {
         const XmlNode* plinks = x.find_node(0, (e3 + "/plinks").c_str());
         ASSERT_EQ(x.set_node_text(plinks, x.find_node(0, (e3 + "/plinks/plink[1]").c_str()), "50"), 0);
       }},
      {"a link removed by node",
       [&](xml& x) {
         // The second plink of 4 stays, so the event must still be found for 4 through its links.
         const XmlNode* plinks = x.find_node(0, (e3 + "/plinks").c_str());
         ASSERT_EQ(x.remove_node(plinks, x.find_node(0, (e3 + "/plinks/plink[0]").c_str())), 0);
       }},
      {"an event built on another thread",
       [&](xml& x) {
         // The event is put together in the builder with its id, cid and link already in place, so
         // they reach the document in one step at attach and not through single edits.
         xml::Builder b;
         const XmlNode* e = b.make("event", nullptr, false);
         ASSERT_NE(b.add_child(e, "id", "91", true), nullptr);
         ASSERT_NE(b.add_child(e, "cid", "102", true), nullptr);
         const XmlNode* plinks = b.add_child(e, "plinks", nullptr, false);
         ASSERT_NE(b.add_child(plinks, "plink", "48", false), nullptr);
         ASSERT_EQ(b.append_to(x.find_node(0, "Family/events"), e), 0);
         ASSERT_EQ(x.attach(b), 0);
       }},
      {"the whole list replaced by a copy",
       [&](xml& x) {
         // The new list holds one event with pid 49, so 49 must find it and the other numbers
         // nothing. The lookups must still return 0, which means the links stay kept when the list
         // itself is replaced.
         xml source;
         ASSERT_EQ(source.create(nullptr, "Family"), 0);
         ASSERT_EQ(source.append(0, "Family/events/event"), 0);
         ASSERT_EQ(source.set_attr_int(0, "Family/events/event/id", 1), 0);
         ASSERT_EQ(source.set_attr_int(0, "Family/events/event/pid", 49), 0);
         ASSERT_EQ(x.copy(0, "Family/events", source, 0, "Family/events"), 0);
       }},
  };
  for (const Case& c : cases) {
    // Starts each case from the same twelve events, so no case sees the changes of the one before.
    SetUp();
    // A lookup before the change, so that the change is caught up with.
    std::vector<const XmlNode*> found;
    ASSERT_EQ(d.linked(0, "Family/events/event", kAll, 3, &found), 0);
    c.change(d);
    // The highest number a field holds in these cases is the cid 102, so 110 covers them all with
    // some unused ones on top.
    expect_as_walked(c.what, 110);
  }
}

// Random changes of every kind, checked after each against the walk; the
// table is filled on one thread and on several.
TEST_F(XmlKeptLinks, RandomChangesAgreeWithTheWalk) {
  const uint32_t seed = static_cast<uint32_t>(env_int("QV_LINKS_SEED", 20261213));
  const int steps = env_int("QV_LINKS_STEPS", 150);
  std::mt19937 rng(seed);
  // Gives 0 to n - 1. For an empty list n is raised to 1, which avoids a division by zero and
  // gives position 0; the cases that need an event then check count themselves.
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(std::max(n, 1))); };
  // Above the ids 1 to 12 of SetUp, so a fresh id does not meet one of theirs.
  int next_id = 100;
  std::vector<std::string> history;
  for (int step = 0; step < steps; ++step) {
    int count = 0;
    ASSERT_EQ(d.count(0, "Family/events/event", &count), 0);
    const std::string e = xml::format_path("Family/events/event[%d]", below(count));
    const int number = 1 + below(30);
    std::string what;
    switch (below(11)) {
      case 0:
        what = "new event";
        // One new event in three gets a cid, from 100 to 104. The pid and the links share the
        // range 1 to 30, so events often name the same number through different fields.
        add_event(next_id++, number, below(3) ? 0 : 100 + below(5), {1 + below(30), 1 + below(30)});
        break;
      case 1:
        what = "pid " + e;
        if (count) {
          ASSERT_EQ(d.set_attr_int(0, (e + "/pid").c_str(), number), 0);
        }
        break;
      case 2:
        what = "plink " + e;
        // Events made by the insert below have no plinks, and others lose theirs in the removal
        // below, so the link is looked for before it is written.
        if (count && d.exists(0, (e + "/plinks/plink").c_str())) {
          ASSERT_EQ(d.set_int(0, (e + "/plinks/plink").c_str(), number), 0);
        }
        break;
      case 3:
        what = "append plink " + e;
        if (count) {
          // Where the event has no plinks, the append makes it along with the link, as in
          // add_event.
          ASSERT_EQ(d.append(0, (e + "/plinks/plink").c_str()), 0);
          ASSERT_EQ(d.set_int(0, (e + "/plinks/plink").c_str(), number), 0);
        }
        break;
      case 4:
        what = "remove " + e;
        // Leaves at least three events, so the list does not run empty over a long run.
        if (count > 3) {
          ASSERT_EQ(d.remove(0, e.c_str()), 0);
        }
        break;
      case 5:
        what = "remove plinks " + e;
        if (count) {
          ASSERT_EQ(d.remove(0, (e + "/plinks").c_str()), 0);
        }
        break;
      case 6:
        if (count > 1) {
          // Never onto the source itself, which is refused.
          const std::string target = xml::format_path("Family/events/event[%d]", 1 + below(count - 1));
          what = "copy over " + target;
          // The copy takes the id of event 0 along, so this is one way in which several events
          // come to share an id.
          ASSERT_EQ(d.copy(0, target.c_str(), d, 0, "Family/events/event[0]"), 0);
        }
        break;
      case 7:
        what = "insert before " + e;
        if (count) {
          // After the insert the same position names the new event, and the event that was there
          // has moved one on. The id and p1 below therefore go to the new one.
          ASSERT_EQ(d.insert(0, e.c_str()), 0);
          ASSERT_EQ(d.set_attr_int(0, (e + "/id").c_str(), next_id++), 0);
          ASSERT_EQ(d.set_attr_int(0, (e + "/p1").c_str(), number), 0);
        }
        break;
      case 8:
        what = "sort";
        ASSERT_EQ(d.sort(0, "Family/events/event", "pid", xml::kSortNumeric | (below(2) ? xml::kSortDescending : 0)),
                  0);
        break;
      case 9:
        what = "id " + e;
        if (count) {
          // Three times in four a fresh id, otherwise one from 1 to next_id that another event may
          // already hold.
          ASSERT_EQ(d.set_attr_int(0, (e + "/id").c_str(), below(4) ? next_id++ : 1 + below(next_id)), 0);
        }
        break;
      default:
        what = "built link " + e;
        // An empty list or an event without plinks gives a null pointer here, and the step then
        // changes nothing.
        if (const XmlNode* plinks = count ? d.find_node(0, (e + "/plinks").c_str()) : nullptr) {
          ASSERT_NE(d.add_child(plinks, "plink", std::to_string(number).c_str(), false), nullptr);
        }
        break;
    }
    history.push_back(what);
    // Checking at every third step lets up to three changes pile up between lookups, so they have
    // to be caught up with together.
    if (step % 3 == 0) {
      // The steps that get here are multiples of 3 and alternate between even and odd: 0, 6 and 12
      // run with limit 0, while 3, 9 and 15 run with limit 1.
      slices::limit() = step % 2 ? 1 : 0;
      // The numbers in use end at the cid 104, so 120 covers each field.
      expect_as_walked("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what, 120);
      ASSERT_TRUE(d.kept_as_filled()) << "seed " << seed << " step " << step << ": " << what;
      slices::limit() = 0;
      // A failed ASSERT in expect_as_walked returns from that helper alone, so the failure is
      // asked for here. The run then stops with the whole list of changes that led to it.
      if (::testing::Test::HasFailure()) {
        std::string all;
        for (const std::string& h : history) all += h + "\n";
        FAIL() << all;
      }
    }
  }
}

}  // namespace
