// The stored files a story refers to, and the store's reference counts when
// a story is saved.
//
// Each link (A) and picture (IMG) of a story file that names a stored file
// holds one reference of that file (the store releases them when the story
// goes). The editor remembers the counted addresses as loaded or last saved
// (loaded_paths); saving compares the document with them:
//   - a new "file:" address is put into the store (a file from outside is
//     copied in, a stored file counts one more reference) and the element
//     gets the stored copy's address; a picture's alternative text and the
//     stored file's note are reconciled;
//   - an address that was there before stays as it is;
//   - a remembered address naming a stored file that is no longer in the
//     document loses its reference, but only after the story file was
//     written: a failed write must not leave the file on disk linking to
//     released files.
// Nothing here changes a database other than the one given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "publishing/story_addresses.h"

namespace family {
class Database;
}

namespace story {

// What one save does to the store, worked out and partly done by prepare.
struct StorySync {
  // The remembered addresses after a successful write.
  std::vector<std::u16string> next_paths;
  // Store names ("/" separators) to release once the story is written.
  std::vector<std::u16string> releases;
  // Store names imported for new addresses, in order, and each changed
  // element's index with its state before: undone by rollback.
  std::vector<std::u16string> imported;
  std::vector<std::pair<size_t, StoryElement>> before;
  // Paths of new file addresses that could not be put into the store: their
  // elements keep their address, and they are not remembered, so the next
  // save tries again.
  std::vector<std::u16string> failed;
  // The store changed (imports now, releases at commit): the database must
  // be saved.
  bool store_changed = false;
};

// Puts the files of new addresses into the store and rewrites those
// elements; works out what to release. `remembered` is the editor's list of
// addresses as loaded or last saved.
StorySync prepare_sync(family::Database& db, StoryElements& elements, const std::vector<std::u16string>& remembered);

// After the story file was written: releases the removed stored files and
// makes the new list the remembered one. A release of a name that no record
// has changes nothing (another window may have released it).
void commit_sync(family::Database& db, const StorySync& sync, std::vector<std::u16string>& remembered);

// After a failed write: takes back the imports (their references, and the
// copies that only this save made) and restores the elements, so that the
// store and the document are as before the save.
void rollback_sync(family::Database& db, StorySync& sync, StoryElements& elements);

struct StorySaveResult {
  // 0 when the story file was written, else 1 with g_last_error (10305 when
  // the file could not be written).
  int status = 0;
  // The store changed: the caller starts a save of the database.
  bool store_changed = false;
  // Paths that could not be put into the store (shown to the user).
  std::vector<std::u16string> failed;
};

// Saves a story: imports new files, takes the HTML of the document in the
// saved form (html_of gets a copy of the elements with saved addresses and
// gives the whole text), writes it over the stored story rname, then releases
// removed files and tidies the file. On a failed write nothing of the store
// changed and the elements are as before; the caller keeps the window open.
StorySaveResult save_story(family::Database& db, const std::u16string& rname, StoryElements& elements,
                           std::vector<std::u16string>& remembered,
                           const std::function<std::u16string(const StoryElements& saved)>& html_of);

// The store names ("/" separators) the stored story links to, one per A or
// IMG tag naming a stored file, in the file's order; names that could leave
// the store are left out. Empty for a name that is not a story; 1 when the
// story cannot be read.
[[nodiscard]] int story_store_files(family::Database& db, const std::u16string& rname,
                                    std::vector<std::u16string>* out);

}  // namespace story
