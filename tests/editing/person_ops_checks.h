// Helpers of the person-operation tests: files of the multimedia store with
// their references, the store's reference counts checked against the
// document, and the person changes the database announced.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "model/changes.h"
#include "model/person_commit.h"
#include "store/xml.h"

// Store records made by hand (no files on disk), and the references to them.
// While it lives it also records the person changes announced.
class StoreFiles : public family::ChangeObserver {
 public:
  explicit StoreFiles(xml& doc);
  ~StoreFiles() override;
  StoreFiles(const StoreFiles&) = delete;
  StoreFiles& operator=(const StoreFiles&) = delete;

  // A reference from a person's files, his picture, an event's source or
  // document; each counts one more reference in the store's record (made
  // when missing). A virtual file is outside the store.
  void person_file(int person, const char* rname);
  void picture(int person, const char* rname);
  void virtual_file(int person, const char* address);
  void source(int event, const char* rname);
  void doc(int event, const char* rname);

  // The store names of the records, and one record's count (-1: none).
  std::vector<std::string> names();
  int refs(const char* rname);

  // Each person change announced, with those of its persons that were
  // still stored at the time.
  struct Announced {
    PersonChangeList persons;
    std::set<int> stored;
  };
  std::vector<Announced> announced;

  void database_changed(family::Database& db, const family::Change& change) override;

 private:
  void count_reference(const char* rname);
  // Appends an entry with the name (and a title) to the list; its path.
  std::string add_entry(const std::string& list, const char* rname, const char* title);
  xml& doc_;
};

// Every store record's count against the references in the document, and
// references to files the store has no record of; empty when they agree.
std::vector<std::string> check_file_references(xml& doc);

// References to persons that are not in the document: relation entries,
// couple partners, event owners and event links; one line each.
std::vector<std::string> check_person_references(xml& doc);
