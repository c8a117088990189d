// The files a person window put into or took out of the multimedia store
// ahead of its commit. Imports count a reference in the store at once, but
// the element that holds the reference reaches the database only with the
// commit; a reference given up in the window may only be released once the
// database no longer holds it. The ledger keeps both kinds pending and
// settles them against the database, so that each record's ref always
// equals the references the document and the pending imports hold:
//
//   - an import given up before any commit took it is released at once;
//   - an import the database now holds is done with;
//   - a dropped reference is released when the commit has taken the
//     element out of the database (never before, so a commit that fails
//     leaves the counts right);
//   - the window going away releases what it imported and nobody committed.
//
// Holders are named by list paths into Family, e.g.
// "Family/events/event[id=12]/docs/doc" or "Family/persons/person[id=3]/files/file".
#pragma once

#include <string>
#include <vector>

namespace family {
class Database;
}

namespace editing {

class FileLedger {
 public:
  explicit FileLedger(family::Database& db) : db_(db) {}
  ~FileLedger();
  FileLedger(const FileLedger&) = delete;
  FileLedger& operator=(const FileLedger&) = delete;

  // A file put into the store for a new entry of the list.
  void imported(const std::u16string& rname, const std::string& list);
  // The reference of an entry of the list was given up; 1 when a release
  // that was due failed (the store then keeps the reference).
  [[nodiscard]] int dropped(const std::u16string& rname, const std::string& list);
  // After the database changed (a commit, a refresh): 1 when a due release
  // failed.
  [[nodiscard]] int settle();
  // Everything imported that the database does not hold is released; drops
  // are settled and then forgotten. 1 when a release failed.
  [[nodiscard]] int abandon();
  // An import of this window taken back before it left the window (the
  // event window cancelled): released at once.
  [[nodiscard]] int take_back(const std::u16string& rname, const std::string& list);

  // References the store counts for the name that the database does not
  // hold yet: the pending imports.
  int pending(const std::u16string& rname) const;
  bool empty() const { return imports_.empty() && drops_.empty(); }

 private:
  struct Entry {
    std::u16string rname;
    std::string list;
    int base = 0;  // entries of the list holding the name when last looked
  };
  int held(const Entry& e) const;
  int release(const std::u16string& rname);

  family::Database& db_;
  std::vector<Entry> imports_, drops_;
};

// Entries of the list (a path into the document) whose rname is the name and
// not virtual.
int entries_holding(family::Database& db, const std::string& list, const std::u16string& rname);

}  // namespace editing
