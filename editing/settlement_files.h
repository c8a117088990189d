// The multimedia store as a settlement window's story tree uses it. Files
// come into the store at once (a file added or dropped in, a new story, one
// more reference for a link copied in), but the memo that holds the links
// reaches the database only with the settlement's commit when the window
// closes. So the references the window took stay its own until then, and a
// link given up is released only once the commit has taken it out of the
// database:
//   - the commit done: the releases held run; what the window took is the
//     database's now;
//   - the window gone without a commit: every reference it took is released
//     and the releases held are forgotten (the stored memo still has them);
//   - a link given up that the window took itself: released at once, nobody
//     else can hold that reference.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace family {
class Database;
}

namespace settlement {

class TreeFiles {
 public:
  explicit TreeFiles(family::Database& db) : db_(db) {}
  // A window that goes without saying how gives back what it took.
  ~TreeFiles();
  TreeFiles(const TreeFiles&) = delete;
  TreeFiles& operator=(const TreeFiles&) = delete;

  // A file put into the store: its store name; none (told, with the path)
  // when the store did not take it.
  std::optional<std::u16string> import(const std::u16string& path);
  // A new story file with that title and a blank as its text; none (told)
  // when it could not be written.
  std::optional<std::u16string> new_story(const std::u16string& title);
  // One more reference for a copied link; false when the store has no
  // record of the name.
  bool add_ref(const std::u16string& rname);
  // A link of the tree went.
  void give_up(const std::u16string& rname);

  // The settlement was committed. 1 when a release failed (the store then
  // keeps one reference too many, which the database check repairs).
  [[nodiscard]] int committed();
  // The window goes without committing. 1 when a release failed.
  [[nodiscard]] int discard();

  // References the store counts for the name that no committed memo holds.
  int taken(const std::u16string& rname) const;
  // Releases waiting for the commit.
  int held(const std::u16string& rname) const;

 private:
  int release(const std::u16string& rname);

  family::Database& db_;
  std::vector<std::u16string> taken_, held_;
};

}  // namespace settlement
