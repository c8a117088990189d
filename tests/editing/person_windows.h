// Person windows without windows, for the tests of the edit session: each
// window is a session with its Names and Families pages, and the windows
// hand each commit to one another as the main frame does.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editing/person_edit_session.h"
#include "editing/person_page_models.h"
#include "model/database.h"
#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

class PersonWindows;

// One window: what its session asked of it.
class FakePersonWindow : public editing::PersonWindowHost {
 public:
  FakePersonWindow(PersonWindows& all, family::Database& db, int id)
      : all_(all), session(db, id, *this), names(session), families(session) {
    session.add_page(&names);
    session.add_page(&families);
    names.refill_page();
    families.refill_page();
  }

  void broadcast(const PersonChangeList& changes, xml& person, xml& couples) override;
  void show_problems(const PersonProblems& problems) override {
    ++problems_shown;
    last_problems = problems.size();
  }
  void close_problems() override { ++problems_closed; }
  void delete_person(int id) override { deleted.push_back(id); }
  void destroy() override { ++destroyed; }
  void open_person(int id) override { opened.push_back(id); }

  int broadcasts = 0;
  int problems_shown = 0;
  size_t last_problems = 0;
  int problems_closed = 0;
  int destroyed = 0;
  std::vector<int> deleted;
  std::vector<int> opened;

 private:
  PersonWindows& all_;

 public:
  editing::PersonEditSession session;
  editing::NamesPageModel names;
  editing::FamiliesPageModel families;
};

class PersonWindows {
 public:
  explicit PersonWindows(family::Database& db) : db_(db) {}
  FakePersonWindow& open(int id) {
    windows_.push_back(std::make_unique<FakePersonWindow>(*this, db_, id));
    return *windows_.back();
  }
  // Every window showing a person of the change, the committing one too.
  void broadcast(const PersonChangeList& changes, xml& person, xml& couples) {
    for (auto& w : windows_) {
      if (!w->session.is_destroyed() && changes.contains(w->session.person_id())) {
        w->session.on_family_changed(&person, &couples);
      }
    }
  }

 private:
  family::Database& db_;
  std::vector<std::unique_ptr<FakePersonWindow>> windows_;
};

inline void FakePersonWindow::broadcast(const PersonChangeList& changes, xml& person, xml& couples) {
  ++broadcasts;
  all_.broadcast(changes, person, couples);
}

// Commits save the database: into a folder of the test's own. Made after
// the family builder, which forgets the path.
class SavedDatabase {
 public:
  explicit SavedDatabase(family::Database& db) { db.path = dir_.p("family.qvn"); }
  std::string file() const { return dir_.n("family.qvn"); }

 private:
  testfs::TempFolder dir_;
};

// A family, its file, the host and the windows, each test afresh.
class PersonWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { family::reset_state(family::current()); }
  family::Database& db() { return family::current(); }
  std::string text(const std::string& path) { return read_text(db().doc, path); }
  bool has(const std::string& path) { return db().doc.exists(0, path.c_str()); }
  std::string person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
  std::string event(const std::string& id) { return "Family/events/event[id=" + id + "]"; }
  // The database keeps its invariants (after the named step).
  void sound(const char* step = "") { EXPECT_THAT(check_family_invariants(db().doc), ::testing::IsEmpty()) << step; }

  FamilyBuilder b;
  SavedDatabase file{db()};
  model::FakeHost host;
  PersonWindows windows{db()};
};
