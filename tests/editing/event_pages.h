// The person window's event and file pages at work on a database with a
// multimedia store: the windows of person_windows.h, the ledger of files
// imported ahead of the commit, files to import, and the audit of the
// store's reference counts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editing/file_ledger.h"
#include "editing/person_pages.h"
#include "model/database.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/editing/person_windows.h"
#include "tests/model/temp_folder.h"
#include "tests/model/test_documents.h"

// Every reference to each stored file: the document's file references
// (settlements' story trees too) and the references that wait for a commit.
// One line per record whose ref differs.
inline std::vector<std::string> reference_audit(family::Database& db,
                                                const std::function<int(const std::u16string&)>& pending) {
  using editing::entry_count;
  using editing::entry_path;
  std::vector<std::string> holders;
  xml& doc = db.doc;
  for (int p = 0, n = entry_count(doc, "Family/persons/person"); p < n; ++p) {
    const std::string person = entry_path("Family/persons/person", p);
    holders.push_back(person + "/defpic");
    for (int k = 0, m = entry_count(doc, person + "/files/file"); k < m; ++k) {
      holders.push_back(entry_path(person + "/files/file", k));
    }
  }
  for (int e = 0, n = entry_count(doc, "Family/events/event"); e < n; ++e) {
    const std::string event = entry_path("Family/events/event", e);
    for (const char* list : {"/docs/doc", "/sources/source"}) {
      for (int k = 0, m = entry_count(doc, event + list); k < m; ++k) holders.push_back(entry_path(event + list, k));
    }
  }
  for (int c = 0, n = entry_count(doc, "Family/cities/city"); c < n; ++c) {
    const std::string memo = entry_path("Family/cities/city", c) + "/memo/item";
    for (int k = 0, m = entry_count(doc, memo); k < m; ++k) holders.push_back(entry_path(memo, k));
  }
  std::vector<std::string> wrong;
  for (int r = 0, n = entry_count(doc, "Family/mmfiles/file"); r < n; ++r) {
    const std::string record = entry_path("Family/mmfiles/file", r);
    const std::string rname = read_text(doc, record + "/rname");
    int held = 0;
    for (const std::string& h : holders) {
      if (read_text(doc, h + "/rname") == rname && read_text(doc, h + "/rname/virtual") != "yes") ++held;
    }
    if (pending) held += pending(strutil::utf8_to_wide(rname));
    const int ref = std::atoi(read_text(doc, record + "/ref").c_str());
    if (ref != held) wrong.push_back(rname + ": ref " + std::to_string(ref) + ", held " + std::to_string(held));
  }
  return wrong;
}

inline std::vector<std::string> reference_audit(family::Database& db, const editing::FileLedger* ledger) {
  if (!ledger) return reference_audit(db, std::function<int(const std::u16string&)>());
  return reference_audit(db, [ledger](const std::u16string& rname) { return ledger->pending(rname); });
}

class EventPagesTest : public PersonWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sources_.ok());
    db().mmfiles_dir = strutil::utf8_to_wide(store_dir_);
    std::filesystem::create_directories(store_dir_);
  }
  void TearDown() override {
    EXPECT_THAT(reference_audit(db(), &ledger), ::testing::IsEmpty()) << "at the end";
    // Saved, and read back: nothing of the editing survives.
    family::save_database(family::current());
    ASSERT_EQ(family::wait_for_save(), 0);
    xml saved;
    XmlCursorHandle c = 0;
    ASSERT_EQ(saved.load(&c, db().path.c_str()), 0);
    std::string written;
    ASSERT_EQ(saved.save_to_string(0, nullptr, &written, xml::kWritePretty), 0);
    for (const char* working_only : {" sort=", "__different__", "allfiles", " did=", " eid=", " typ="}) {
      EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr(working_only))) << working_only;
    }
    PersonWindowTest::TearDown();
  }
  // A file to import, with its content.
  std::u16string source(const std::string& name, const std::string& content = "data") {
    testfs::write_file(sources_.n(name), content);
    return sources_.p(name);
  }
  std::u16string missing() { return sources_.p("not-there.jpg"); }
  int records() { return editing::entry_count(db().doc, "Family/mmfiles/file"); }
  // The store stops taking files: its folder is a file now.
  void break_store() {
    std::filesystem::remove_all(store_dir_);
    testfs::write_file(store_dir_, "not a folder");
  }
  void audit(const char* step) { EXPECT_THAT(reference_audit(db(), &ledger), ::testing::IsEmpty()) << step; }

  testfs::EnglishTexts texts;
  testfs::TempFolder sources_;
  std::string store_dir_ = sources_.n("store");
  editing::FileLedger ledger{db()};
};
