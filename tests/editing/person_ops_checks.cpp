#include "tests/editing/person_ops_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "model/doc_read.h"
#include "model/family.h"

namespace {

std::string person_at(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string event_at(int id) { return xml::format_path("Family/events/event[id=%d]", id); }

int count(xml& doc, XmlCursorHandle c, const std::string& path) {
  int n = 0;
  if (doc.count(c, path.c_str(), &n)) return 0;
  return n;
}

// Calls visit(cursor) for each element of a list (path from cursor 0).
template <class Visit>
void each(xml& doc, const char* section, const char* list, Visit visit) {
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, section)) return;
  if (doc.select(c, list) == 0) {
    do visit(c);
    while (doc.next(c, list) == 0);
  }
  doc.release_cursor(c);
}

}  // namespace

StoreFiles::StoreFiles(xml& doc) : doc_(doc) { family::add_observer(this); }

StoreFiles::~StoreFiles() { family::remove_observer(this); }

void StoreFiles::count_reference(const char* rname) {
  const std::string record = xml::format_path("Family/mmfiles/file[rname=%s]", rname);
  if (doc_.exists(0, record.c_str())) {
    const int refs = std::atoi(model::read(doc_, 0, record + "/ref").c_str());
    EXPECT_EQ(doc_.set_int(0, (record + "/ref").c_str(), refs + 1), 0);
    return;
  }
  EXPECT_EQ(doc_.append(0, "Family/mmfiles/file"), 0);
  EXPECT_EQ(doc_.set_attr_int(0, "Family/mmfiles/file/id", family::current().new_id()), 0);
  EXPECT_EQ(doc_.set_text(0, "Family/mmfiles/file/rname", rname), 0);
  EXPECT_EQ(doc_.set_int(0, "Family/mmfiles/file/ref", 1), 0);
}

std::string StoreFiles::add_entry(const std::string& list, const char* rname, const char* title) {
  const std::string entry = xml::format_path("%s[%d]", list.c_str(), count(doc_, 0, list));
  EXPECT_EQ(doc_.append(0, list.c_str()), 0);
  EXPECT_EQ(doc_.set_text(0, (entry + "/rname").c_str(), rname), 0);
  if (title) {
    EXPECT_EQ(doc_.set_text(0, (entry + "/title").c_str(), title), 0);
  }
  return entry;
}

void StoreFiles::person_file(int id, const char* rname) {
  add_entry(person_at(id) + "/files/file", rname, "a file");
  count_reference(rname);
}

void StoreFiles::picture(int id, const char* rname) {
  EXPECT_EQ(doc_.set_text(0, (person_at(id) + "/defpic/rname").c_str(), rname), 0);
  EXPECT_EQ(doc_.set_text(0, (person_at(id) + "/defpic/title").c_str(), "portrait"), 0);
  count_reference(rname);
}

void StoreFiles::virtual_file(int id, const char* address) {
  const std::string entry = add_entry(person_at(id) + "/files/file", address, nullptr);
  EXPECT_EQ(doc_.set_attr(0, (entry + "/rname/virtual").c_str(), "yes"), 0);
}

void StoreFiles::source(int id, const char* rname) {
  add_entry(event_at(id) + "/sources/source", rname, "Parish register");
  count_reference(rname);
}

void StoreFiles::doc(int id, const char* rname) {
  add_entry(event_at(id) + "/docs/doc", rname, nullptr);
  count_reference(rname);
}

std::vector<std::string> StoreFiles::names() {
  std::vector<std::string> out;
  each(doc_, "Family/mmfiles", "mmfiles/file", [&](XmlCursorHandle c) { out.push_back(model::read(doc_, c, "mmfiles/file/rname")); });
  return out;
}

int StoreFiles::refs(const char* rname) {
  const std::string record = xml::format_path("Family/mmfiles/file[rname=%s]", rname);
  if (!doc_.exists(0, record.c_str())) return -1;
  return std::atoi(model::read(doc_, 0, record + "/ref").c_str());
}

void StoreFiles::database_changed(family::Database&, const family::Change& change) {
  if (change.kind != family::ChangeKind::Persons || !change.persons) return;
  Announced a{*change.persons, {}};
  for (int id : change.persons->ids) {
    if (doc_.exists(0, person_at(id).c_str())) a.stored.insert(id);
  }
  announced.push_back(std::move(a));
}

std::vector<std::string> check_file_references(xml& doc) {
  std::map<std::string, int> named;
  const auto take = [&](XmlCursorHandle c, const std::string& list) {
    const int n = count(doc, c, list);
    for (int i = 0; i < n; ++i) {
      const std::string entry = xml::format_path("%s[%d]", list.c_str(), i);
      const std::string rname = model::read(doc, c, entry + "/rname");
      if (!rname.empty() && model::read(doc, c, entry + "/rname/virtual") != "yes") ++named[rname];
    }
  };
  each(doc, "Family/persons", "persons/person", [&](XmlCursorHandle c) {
    take(c, "persons/person/files/file");
    take(c, "persons/person/defpic");
  });
  each(doc, "Family/events", "events/event", [&](XmlCursorHandle c) {
    take(c, "events/event/sources/source");
    take(c, "events/event/docs/doc");
  });
  std::vector<std::string> problems;
  std::map<std::string, int> stored;
  each(doc, "Family/mmfiles", "mmfiles/file", [&](XmlCursorHandle c) {
    stored[model::read(doc, c, "mmfiles/file/rname")] = std::atoi(model::read(doc, c, "mmfiles/file/ref").c_str());
  });
  for (const auto& [rname, refs] : stored) {
    const int n = named.count(rname) ? named[rname] : 0;
    if (n != refs) problems.push_back(rname + ": " + std::to_string(refs) + " references stored, " + std::to_string(n) + " in the document");
  }
  for (const auto& [rname, n] : named) {
    if (!stored.count(rname)) problems.push_back(rname + ": named " + std::to_string(n) + " times, not in the store");
  }
  return problems;
}

std::vector<std::string> check_person_references(xml& doc) {
  std::set<int> persons;
  each(doc, "Family/persons", "persons/person", [&](XmlCursorHandle c) {
    persons.insert(std::atoi(model::read(doc, c, "persons/person/id").c_str()));
  });
  std::vector<std::string> problems;
  const auto check = [&](XmlCursorHandle c, const std::string& path, const std::string& what) {
    const int id = std::atoi(model::read(doc, c, path).c_str());
    if (id > 0 && !persons.count(id)) problems.push_back(what + " names the missing person " + std::to_string(id));
  };
  const auto check_list = [&](XmlCursorHandle c, const std::string& list, const std::string& what) {
    const int n = count(doc, c, list);
    for (int i = 0; i < n; ++i) check(c, xml::format_path("%s[%d]", list.c_str(), i), what);
  };
  each(doc, "Family/persons", "persons/person", [&](XmlCursorHandle c) {
    const std::string who = "person " + model::read(doc, c, "persons/person/id");
    for (const char* list : {"fathers/father", "mothers/mother", "children/child"}) {
      check_list(c, std::string("persons/person/") + list, who + " " + list);
    }
  });
  each(doc, "Family/couples", "couples/couple", [&](XmlCursorHandle c) {
    const std::string what = "couple " + model::read(doc, c, "couples/couple/id");
    check(c, "couples/couple/p1", what);
    check(c, "couples/couple/p2", what);
  });
  each(doc, "Family/events", "events/event", [&](XmlCursorHandle c) {
    const std::string what = "event " + model::read(doc, c, "events/event/id");
    check(c, "events/event/pid", what);
    check_list(c, "events/event/plinks/plink", what + " plink");
  });
  return problems;
}
