/*
 * Balances the multimedia store's reference counts against what the database really holds. Each
 * pending import or drop remembers how many entries of its list held the name when last looked.
 * Settling counts again: a gain completes imports and a loss releases drops. Entries with the same
 * name and list are interchangeable and share one base count, so only the number of them matters.
 */
#include "editing/file_ledger.h"

#include <algorithm>

#include "editing/person_pages.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/mmfiles.h"
#include "store/strutil.h"

namespace editing {

// Works on the database document, not on a window's working copy. Virtual names are left out of
// the count.
int entries_holding(family::Database& db, const std::string& list, const std::u16string& rname) {
  const std::string name = strutil::wide_to_utf8(rname);
  const int n = entry_count(db.doc, list);
  int held = 0;
  for (int k = 0; k < n; ++k) {
    const std::string e = entry_path(list, k);
    if (model::read(db.doc, 0, e + "/rname") == name && model::read(db.doc, 0, e + "/rname/virtual") != "yes") ++held;
  }
  return held;
}

FileLedger::~FileLedger() { static_cast<void>(abandon()); }

int FileLedger::held(const Entry& e) const { return entries_holding(db_, e.list, e.rname); }

int FileLedger::release(const std::u16string& rname) { return mmfiles::release(db_, rname.c_str()); }

void FileLedger::imported(const std::u16string& rname, const std::string& list) {
  Entry e{rname, list, 0};
  // Pending imports of one name into one list share the count they wait for.
  const auto same = std::find_if(imports_.begin(), imports_.end(),
                                 [&](const Entry& o) { return o.rname == rname && o.list == list; });
  // A second import of the same name and list takes over the first one's base. A count of its own
  // could already include the first import once committed, and settle would then misjudge the
  // gain.
  e.base = same != imports_.end() ? same->base : held(e);
  imports_.push_back(std::move(e));
}

int FileLedger::take_back(const std::u16string& rname, const std::string& list) {
  const auto it = std::find_if(imports_.begin(), imports_.end(),
                               [&](const Entry& o) { return o.rname == rname && o.list == list; });
  if (it != imports_.end()) imports_.erase(it);
  return release(rname);
}

// Must be called while the database still holds the entry. Counted after the commit, the base
// would already be lower and settle would see no loss to release.
int FileLedger::dropped(const std::u16string& rname, const std::string& list) {
  const auto it = std::find_if(imports_.begin(), imports_.end(),
                               [&](const Entry& o) { return o.rname == rname && o.list == list; });
  if (it != imports_.end()) {
    // Never committed: nobody else can hold this reference.
    imports_.erase(it);
    return release(rname);
  }
  Entry e{rname, list, 0};
  const auto same =
      std::find_if(drops_.begin(), drops_.end(), [&](const Entry& o) { return o.rname == rname && o.list == list; });
  e.base = same != drops_.end() ? same->base : held(e);
  drops_.push_back(std::move(e));
  return 0;
}

int FileLedger::settle() {
  int failed = 0;
  // Imports: as many as the list gained are committed.
  for (size_t i = 0; i < imports_.size();) {
    // A copy, not a reference, because the erasures below shift the elements.
    const Entry key = imports_[i];
    const int now = held(key);
    // With base 1, two pending imports and 2 entries held now, one import is finished and the
    // other waits on with base 2. A negative difference finishes none and just lowers the base.
    int taken = now - key.base;
    for (size_t j = i; j < imports_.size();) {
      Entry& e = imports_[j];
      if (e.rname != key.rname || e.list != key.list) {
        ++j;
        continue;
      }
      if (taken > 0) {
        --taken;
        // The next element slides into position j, so j is not advanced.
        imports_.erase(imports_.begin() + static_cast<std::ptrdiff_t>(j));
        continue;
      }
      e.base = now;
      ++j;
    }
    // The group now starts at or after i with updated bases; move past it.
    while (i < imports_.size() && imports_[i].rname == key.rname && imports_[i].list == key.list) ++i;
  }
  // Drops: as many as the list lost are released.
  for (size_t i = 0; i < drops_.size();) {
    const Entry key = drops_[i];
    const int now = held(key);
    // The mirror of the imports: base 2 and 1 entry held now release one drop, and a second one
    // stays with base 1.
    int gone = key.base - now;
    for (size_t j = i; j < drops_.size();) {
      Entry& e = drops_[j];
      if (e.rname != key.rname || e.list != key.list) {
        ++j;
        continue;
      }
      if (gone > 0) {
        --gone;
        // A record deleted as a whole (an event, a person) had its files
        // released by the deletion.
        const std::string owner = e.list.substr(0, e.list.find(']') + 1);
        // The owner is the list path up to its first closing bracket, so
        // "Family/events/event[id=12]/docs/doc" gives "Family/events/event[id=12]". The drop is
        // erased even when its release fails; the failure shows only in the result.
        if (db_.doc.exists(0, owner.c_str()) && release(e.rname)) failed = 1;
        drops_.erase(drops_.begin() + static_cast<std::ptrdiff_t>(j));
        continue;
      }
      e.base = now;
      ++j;
    }
    while (i < drops_.size() && drops_[i].rname == key.rname && drops_[i].list == key.list) ++i;
  }
  return failed;
}

int FileLedger::abandon() {
  // Settling must come first: it removes the imports a commit has taken, which would otherwise
  // lose their reference below. Drops still left belong to elements the database keeps, so
  // forgetting them is right.
  int failed = settle();
  for (const Entry& e : imports_) {
    if (release(e.rname)) failed = 1;
  }
  imports_.clear();
  drops_.clear();
  return failed;
}

int FileLedger::pending(const std::u16string& rname) const {
  // Counts the name across all lists. An import that was committed still counts until the next
  // settle.
  return static_cast<int>(std::count_if(imports_.begin(), imports_.end(), [&](const Entry& e) { return e.rname == rname; }));
}

}  // namespace editing
