// The Events page and the editing of one event through the event window:
// its rows, removing events, new and edited events handed back from the
// window, pasted events, and the files the window adds and removes, with
// the store's reference counts audited after every scenario.
#include "editing/events_page_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editing/person_list_pages.h"
#include "model/clipboard_payload.h"
#include "tests/editing/event_pages.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

using editing::EventWindowEnd;
using editing::EventWindowModel;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Exercises the Events page on a real session but without a window. A test builds persons and
// events with the builder, opens a person, and calls the page's row, edit, remove and paste
// operations directly. A callback stands in for the event window: it receives the window's model,
// changes it and returns how the window ended. An accepted edit goes into the session's working
// document first and reaches the database with the commit that follows, so tests look at both.
// Questions are answered from the host's queue, and files whose commit is still to come are
// tracked in the shared ledger.
class EventsPage : public EventPagesTest {
 protected:
  // The person's window with its Events page.
  FakePersonWindow& open(int id) {
    FakePersonWindow& w = windows.open(id);
    // The vector keeps each page model alive, because the session is handed only a raw pointer to
    // it. A second open in the same test adds another page and leaves the earlier one in place.
    pages.push_back(std::make_unique<editing::EventsPageModel>(w.session, ledger));
    editing::EventsPageModel& e = *pages.back();
    e.set_pages_to_store({&w.names, &w.families});
    w.session.add_page(&e);
    // Fills the rows right away, so a test can read them without switching to the page first.
    e.refill_page();
    return w;
  }
  // The page of the window opened last. After a second open, the first window's page can no longer
  // be reached through this.
  editing::EventsPageModel& events() { return *pages.back(); }
  std::string ev(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
  // Ids in row order, so a comparison with ElementsAre checks the sorting as well as the contents.
  std::vector<int> ids() {
    std::vector<int> out;
    for (const auto& r : events().rows) out.push_back(r.id);
    return out;
  }
  // Has to run before the call that asks, because the answer is taken from the queue while that
  // call is running.
  void yes() { host.answers.push_back(core::Answer::Yes); }

  std::vector<std::unique_ptr<editing::EventsPageModel>> pages;
};

// The events are created in the order 1900, 1870, 1880, 1850, 1875, so the expected list from 1850
// to 1900 can only come from sorting by date.
TEST_F(EventsPage, RowsInTheOrderOfHisLife) {
  const int p = b.person("Anna Kovacs", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int death = b.death(p, u"1900");
  ASSERT_EQ(db().doc.set_text(0, (ev(death) + "/cause").c_str(), "Fever"), 0);
  const int home = b.event(p, "RESI", u"1870", {.city = u"Pecs"});
  const int job = b.event(p, "OCCU", u"1880");
  ASSERT_EQ(db().doc.set_text(0, (ev(job) + "/occupation").c_str(), "Weaver"), 0);
  // A doc entry with a title but no file, and no source entry beside it: the row has to count one
  // story and no sources.
  ASSERT_EQ(db().doc.append(0, (ev(job) + "/docs/doc").c_str()), 0);
  ASSERT_EQ(db().doc.set_text(0, (ev(job) + "/docs/doc/title").c_str(), "Contract"), 0);
  const int birth = b.birth(p, u"1850");
  const int baptism = b.event(kid, "BAPM", u"1875");
  // The baptism is created for the child and Anna is only linked to it, which is why own is false
  // for that row and true for her own birth and residence.
  b.link(baptism, p);
  open(p);
  ASSERT_THAT(ids(), ElementsAre(birth, home, baptism, job, death));
  const auto& rows = events().rows;
  EXPECT_EQ(rows[0].event, uitext::get_text(txt::kEventTypeBirth));
  EXPECT_TRUE(rows[0].own);
  EXPECT_EQ(rows[1].detail, u"Pecs");
  EXPECT_TRUE(rows[1].own);
  EXPECT_FALSE(rows[2].own);  // he is a godparent
  EXPECT_EQ(rows[3].detail, u"Weaver");
  EXPECT_EQ(rows[3].stories, 1);
  EXPECT_EQ(rows[3].sources, 0);
  EXPECT_EQ(rows[4].detail, u"Fever");
  // Keys are compared only by their order, so the test does not depend on how a date is turned
  // into a key.
  EXPECT_LT(rows[0].key, rows[1].key);
}

TEST_F(EventsPage, RemovingASecondBirthKeepsTheRealOne) {
  const int p = b.person("Anna Kovacs", "female");
  const int real = b.birth(p, u"1850");
  const int stray = b.event(p, "BIRT", u"1851");  // as an import may leave it
  // Two BIRT events now hang on the same person. Setting born explicitly fixes which of them
  // counts, so the removal has to go by this id and not by the event type.
  ASSERT_EQ(db().doc.set_int(0, (person(p) + "/born").c_str(), real), 0);
  FakePersonWindow& w = open(p);
  // Looked up by id, since the index of a row depends on where its date sorts.
  const int row = events().row_of(stray);
  ASSERT_GE(row, 0);
  yes();
  ASSERT_TRUE(events().remove_event(row));
  sound("the stray birth removed");
  // Removing the stray must not clear the field: it still holds the id of the 1850 event.
  EXPECT_EQ(text(person(p) + "/born"), std::to_string(real));
  EXPECT_TRUE(has(ev(real)));
  EXPECT_FALSE(has(ev(stray)));
  EXPECT_THAT(ids(), ElementsAre(real));
  EXPECT_TRUE(w.session.close(true));
}

TEST_F(EventsPage, RemovingTheOwnBirthWithASourceSaysTheEventGoes) {
  const int p = b.person("Anna Kovacs", "female");
  const int birth = b.birth(p, u"1850");
  ASSERT_EQ(db().doc.append(0, (ev(birth) + "/sources/source").c_str()), 0);
  ASSERT_EQ(db().doc.set_text(0, (ev(birth) + "/sources/source/title").c_str(), "Register"), 0);
  FakePersonWindow& w = open(p);
  // Index 2 is the page added in open(), behind the two pages the window already has.
  ASSERT_TRUE(w.session.show_page(2));
  // No: nothing happens.
  host.answers.push_back(core::Answer::No);
  EXPECT_FALSE(events().remove_event(0));
  // The question has two parts here: that removing the entry removes the event, then the usual
  // confirmation. Taking a person off somebody else's event asks only the second part, as
  // RemovingAnotherPersonsEventUnlinksHim checks.
  EXPECT_EQ(host.messages.back(),
            uitext::get_text(txt::kRemoveEntryRemovesEvent) + u" " + uitext::get_text(txt::kConfirmRemoveEntry));
  EXPECT_EQ(events().rows.size(), 1u);
  // The refusal left the row where it was, so index 0 still means the birth.
  yes();
  ASSERT_TRUE(events().remove_event(0));
  sound("the birth removed");
  EXPECT_EQ(text(person(p) + "/born"), "");
  EXPECT_FALSE(has(ev(birth)));
}

TEST_F(EventsPage, RemovingAnotherPersonsEventUnlinksHim) {
  const int p = b.person("Anna Kovacs", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int baptism = b.event(kid, "BAPM", u"1875");
  b.link(baptism, p);
  open(p);
  yes();
  ASSERT_TRUE(events().remove_event(0));
  EXPECT_EQ(host.messages.back(), uitext::get_text(txt::kConfirmRemoveEntry));
  sound("unlinked");
  EXPECT_TRUE(has(ev(baptism)));
  // Only Anna's link is gone. The event stays in the database with the child as its one remaining
  // person, because the row was not Anna's own.
  EXPECT_THAT(list_ids(db().doc, ev(baptism) + "/plinks/plink"), ElementsAre(kid));
}

TEST_F(EventsPage, NewEventCancelledLeavesNoTrace) {
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = open(p);
  // Set by the callback to prove that it ran. Without it, a call that returned 1 before opening
  // the window would pass for a cancel.
  int seen = 0;
  // Id 0 asks for a new event. Throughout these tests edit_event gives 0 when the window's data
  // was taken over and 1 when it was not.
  EXPECT_EQ(events().edit_event(0, [&](EventWindowModel& m) {
    seen = 1;
    EXPECT_TRUE(m.add_doc_file(source("a.jpg")));
    return EventWindowEnd::kCancel;
  }),
            1);
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(w.session.working().exists(0, "person/events/event"));
  EXPECT_TRUE(events().rows.empty());
  // The picture got its store record while the window was open, so a cancel has to give that back
  // as well as drop the event.
  EXPECT_EQ(records(), 0);
  EXPECT_FALSE(w.session.working().root_has_diff_marks(0));
}

TEST_F(EventsPage, NewSchoolIsListedOnTheJobsPage) {
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = open(p);
  // The test never refills this page itself. The school can appear in its grid only through what
  // the accepted edit sets off in the session.
  editing::JobsPageModel jobs(w.session);
  w.session.add_page(&jobs);
  ASSERT_EQ(events().edit_event(0, [&](EventWindowModel& m) {
    m.type_text = uitext::get_text(txt::kEventTypeEducation);
    // The type has to be set before this call and the field filled after it, since the type
    // decides what the first field means: for education, Teacher ends up as the qualification.
    m.apply_type_fields();
    m.first_field = u"Teacher";
    m.date.date = u"1870..1875";
    return m.ok();
  }),
            0);
  sound("a school added");
  ASSERT_EQ(events().rows.size(), 1u);
  const int school = events().rows[0].id;
  EXPECT_EQ(text(ev(school) + "/type"), "EDUC");
  EXPECT_EQ(text(ev(school) + "/qualification"), "Teacher");
  EXPECT_EQ(text(ev(school) + "/arg"), "Anna Kovacs");
  EXPECT_THAT(list_ids(db().doc, person(p) + "/schools/school"), ElementsAre(school));
  ASSERT_EQ(jobs.grid(0).events.size(), 1u);
  EXPECT_EQ(jobs.grid(0).events[0].field, u"Teacher");
}

TEST_F(EventsPage, WindowThatFailedStoresNothing) {
  const int p = b.person("Anna Kovacs", "female");
  const int burial = b.event(p, "BURI", u"1950");
  FakePersonWindow& w = open(p);
  EXPECT_EQ(events().edit_event(burial, [](EventWindowModel& m) {
    // After a failed load the model does not hold the event's real data. The emptied date must
    // therefore not be written back, even though ok() is still called.
    m.fail_load();
    m.date = {};
    return m.ok();
  }),
            1);
  // Runs a full cycle, so an emptied date wrongly left in the working document would reach the
  // database and show up in the next check.
  w.session.apply_changes();
  EXPECT_EQ(text(ev(burial) + "/date"), "1950");
  EXPECT_FALSE(w.session.working().root_has_diff_marks(0));
}

TEST_F(EventsPage, PersonTakenOffTheEventInTheWindow) {
  const int p = b.person("Anna Kovacs", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int baptism = b.event(kid, "BAPM", u"1875");
  b.link(baptism, p);
  open(p);
  ASSERT_EQ(events().edit_event(baptism, [&](EventWindowModel& m) {
    // The person is searched for by id because the order of the rows is not assumed. The size is
    // read again on each turn, so removing a row inside the loop cannot run past the end.
    for (int i = 0; i < static_cast<int>(m.persons.size()); ++i) {
      if (m.persons[i].id == p) {
        EXPECT_TRUE(m.remove_person(i));
      }
    }
    return m.ok();
  }),
            0);
  sound("unlinked in the window");
  // The event leaves the list of the person whose window is open, while the database keeps it for
  // the child.
  EXPECT_TRUE(events().rows.empty());
  EXPECT_THAT(list_ids(db().doc, ev(baptism) + "/plinks/plink"), ElementsAre(kid));
}

TEST_F(EventsPage, PastedEvents) {
  const int p = b.person("Anna Kovacs", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int confirmation = b.event(kid, "CONF", u"1890");
  open(kid);
  // Copied from the child's page. The later open(p) makes events() mean Anna's page, so the
  // payload has to be taken before it.
  const auto payload = events().copy_event(0);
  EXPECT_EQ(clippay::decode_labelled(payload)->label, uitext::get_text(txt::kEventTypeConfirmation));
  // The child has one event, so index 1 is past the end and gives an empty payload.
  EXPECT_TRUE(events().copy_event(1).empty());
  open(p);
  EXPECT_TRUE(events().paste_event(payload));
  sound("pasted");
  // Pasting links Anna to the existing event instead of making a second one: the same id now
  // carries both persons.
  EXPECT_THAT(list_ids(db().doc, ev(confirmation) + "/plinks/plink"), ElementsAre(kid, p));
  EXPECT_THAT(ids(), ElementsAre(confirmation));
  // The event is already in her list, so a second paste is refused, and without a message.
  EXPECT_FALSE(events().paste_event(payload));
  EXPECT_THAT(host.messages, IsEmpty());
  // From another database (or deleted since): said so, nothing changes.
  EXPECT_FALSE(events().paste_event(clippay::labelled_payload(987654, u"Wedding, X and Y")));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], u"Wedding, X and Y: " + uitext::get_text(txt::kNotExist));
  // Not an event payload at all: nothing, no word.
  EXPECT_FALSE(events().paste_event({1, 2, 3}));
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(EventsPage, FilesOfAnEventThroughCommitsAndAFailedOne) {
  const int p = b.person("Anna Kovacs", "female");
  const int burial = b.event(p, "BURI", u"1950");
  open(p);
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.add_doc_file(source("grave.jpg")));
    EXPECT_TRUE(m.add_source_file(source("register.pdf", "pdf")));
    // The event had no sources before, so index 0 is the row that add_source_file has just made.
    m.sources[0].ref.title = u"Register";
    return m.ok();
  }),
            0);
  audit("after the commit of two files");
  EXPECT_TRUE(ledger.empty());
  // The folders are the growing beginnings of the file name: grave.jpg goes under g, gr and gra.
  EXPECT_EQ(text(ev(burial) + "/docs/doc/rname"), "g\\gr\\gra\\grave.jpg");
  // A commit that fails keeps the new document pending, and the counts right.
  std::optional<AllCursorsTaken> taken;
  // Still 0, because the edit itself was taken over. The commit that fails afterwards is told
  // through the host's message instead.
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.add_doc_file(source("stone.jpg")));
    const EventWindowEnd end = m.ok();
    // Taken only after ok() has done its work, so that just the following commit fails. The
    // optional lives outside the callback to keep the cursors taken until edit_event has returned.
    taken.emplace(db().doc);
    return end;
  }),
            0);
  // Frees the cursors, so the commit of the next edit can go through and settle the pending
  // stone.jpg too.
  taken.reset();
  EXPECT_EQ(host.messages.size(), 1u);  // the commit said it failed
  audit("after the failed commit");
  EXPECT_FALSE(ledger.empty());
  // Removing the grave picture: released once the commit took it away.
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_EQ(m.docs.size(), 2u);
    EXPECT_TRUE(m.remove_doc(0));
    // The three records are grave.jpg, register.pdf and stone.jpg. Removing a committed document
    // in the window leaves its record alone, and the count drops to 2 only after the commit.
    EXPECT_EQ(records(), 3);  // committed: not yet
    return m.ok();
  }),
            0);
  audit("after the removal");
  EXPECT_EQ(records(), 2);
  EXPECT_TRUE(ledger.empty());
  sound("files");
  // A window closed without its files committed gives them back.
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.add_doc_file(source("late.jpg")));
    return m.ok();
  }),
            0);
  ASSERT_EQ(ledger.abandon(), 0);
  audit("abandoned");
}

TEST_F(EventsPage, RemovedDocumentOfAnEventThatGoesToo) {
  const int p = b.person("Anna Kovacs", "female");
  const int burial = b.event(p, "BURI", u"1950");
  FakePersonWindow& w = open(p);
  ASSERT_TRUE(w.session.show_page(2));
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.add_doc_file(source("grave.jpg")));
    EXPECT_TRUE(m.add_doc_file(source("stone.jpg")));
    return m.ok();
  }),
            0);
  EXPECT_EQ(records(), 2);
  // Removed in a window that is then cancelled: the file stays.
  EXPECT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.remove_doc(0));
    return EventWindowEnd::kCancel;
  }),
            1);
  EXPECT_EQ(records(), 2);
  audit("cancelled removal");
  // Removed, and the event removed before the commit: each file once.
  std::optional<AllCursorsTaken> taken;
  ASSERT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.remove_doc(0));
    const EventWindowEnd end = m.ok();
    taken.emplace(db().doc);  // the commit after the window fails
    return end;
  }),
            0);
  taken.reset();
  audit("removal pending");
  yes();
  ASSERT_TRUE(events().remove_event(events().row_of(burial)));
  sound("event removed");
  EXPECT_FALSE(has(ev(burial)));
  // Before the event went, grave.jpg was waiting for its release and stone.jpg still hung on the
  // event. Both have to be gone after the one removal.
  EXPECT_EQ(records(), 0);
}

TEST_F(EventsPage, EventCopyGoneWhileTheWindowWasOpen) {
  const int p = b.person("Anna Kovacs", "female");
  const int burial = b.event(p, "BURI", u"1950");
  FakePersonWindow& w = open(p);
  EXPECT_EQ(events().edit_event(burial, [&](EventWindowModel& m) {
    EXPECT_TRUE(m.add_doc_file(source("grave.jpg")));
    xml& doc = w.session.working();
    // Takes the event's copy out of the working document behind the window's back, so ok() finds
    // no entry to write to. The path is built from the index that find_event_copy gives for the
    // event's id.
    EXPECT_EQ(doc.remove(0, editing::entry_path("person/events/event",
                                                editing::find_event_copy(doc, burial)).c_str()), 0);
    return m.ok();
  }),
            1);
  // The edit ended with 1, so the picture added in the window is given back as after a cancel.
  EXPECT_EQ(records(), 0);
  EXPECT_TRUE(ledger.empty());
}

}  // namespace
