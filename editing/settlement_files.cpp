/*
 * Keeps two lists of store names while a story tree is edited: taken_ for references gained by
 * import, new_story and add_ref, and held_ for releases that must wait. give_up sorts each dropped
 * link into one or the other case, and a final committed or discard settles both lists and empties
 * them. A name appears once per reference, so duplicates are meaningful and must not be merged.
 */
#include "editing/settlement_files.h"

#include <algorithm>

#include "editing/event_window_model.h"
#include "model/database.h"
#include "model/mmfiles.h"
#include "store/last_error.h"
#include "store/trace.h"

namespace settlement {

TreeFiles::~TreeFiles() {
  // After committed or discard both lists are empty, so this releases nothing a second time.
  if (discard()) trace::error("settlement window", "a file the story tree took was not given back");
}

int TreeFiles::release(const std::u16string& rname) {
  KeepLastError keep;
  return mmfiles::release(db_, rname.c_str());
}

std::optional<std::u16string> TreeFiles::import(const std::u16string& path) {
  char16_t out[mmfiles::kNameBuffer] = {};
  // An empty store name counts as a failure even when the call reports success, since there would
  // be nothing to release later.
  if (mmfiles::import_file(db_, path.c_str(), out, mmfiles::kNameBuffer) || !out[0]) {
    editing::tell_store_failed(path);
    return std::nullopt;
  }
  taken_.emplace_back(out);
  return taken_.back();
}

std::optional<std::u16string> TreeFiles::new_story(const std::u16string& title) {
  std::u16string rname = editing::create_story(db_, title);
  if (rname.empty()) {
    editing::tell_store_failed(title);
    return std::nullopt;
  }
  taken_.push_back(rname);
  return rname;
}

bool TreeFiles::add_ref(const std::u16string& rname) {
  KeepLastError keep;
  // Recorded only after the store has counted the reference; otherwise discard would release one
  // that was never gained.
  if (mmfiles::add_ref(db_, rname.c_str())) return false;
  taken_.push_back(rname);
  return true;
}

void TreeFiles::give_up(const std::u16string& rname) {
  const auto own = std::find(taken_.begin(), taken_.end(), rname);
  if (own == taken_.end()) {
    held_.push_back(rname);
    return;
  }
  // Erases a single entry: a name taken twice and given up once still has one reference to settle.
  taken_.erase(own);
  if (release(rname)) trace::error("settlement window", "a file given up in the story tree was not released");
}

int TreeFiles::committed() {
  int failed = 0;
  // The results are or-ed together so that one failed release does not stop the rest.
  for (const std::u16string& rname : held_) failed |= release(rname);
  held_.clear();
  taken_.clear();
  return failed;
}

int TreeFiles::discard() {
  int failed = 0;
  for (const std::u16string& rname : taken_) failed |= release(rname);
  taken_.clear();
  // Dropped without releasing, because the stored memo still uses these references.
  held_.clear();
  return failed;
}

int TreeFiles::taken(const std::u16string& rname) const {
  return static_cast<int>(std::count(taken_.begin(), taken_.end(), rname));
}

int TreeFiles::held(const std::u16string& rname) const {
  return static_cast<int>(std::count(held_.begin(), held_.end(), rname));
}

}  // namespace settlement
