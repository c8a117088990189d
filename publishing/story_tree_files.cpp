/*
 * Builds a flat list of memo items from dropped paths, going down into folders depth first. A
 * folder takes its id before its entries are walked, because their memo path is made from that id,
 * while a file takes one only after the import hook has stored it. Paths that cannot become items
 * are gathered in the result's failed and too_deep lists and the walk goes on with the next one.
 * During the walk an item's title holds its full path; memo_of_files shortens it to the bare name
 * at the end.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "publishing/story_tree.h"
#include "store/fileutil.h"
#include "store/strutil.h"

namespace story {

namespace {

namespace fs = std::filesystem;

fs::path native(const std::u16string& path) { return fs::path(strutil::wide_to_utf8(path)); }

// The file name without folder and extension.
std::u16string bare_name(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  // A dot in first place is kept, so ".profile" stays whole while "a.b.txt" becomes "a.b".
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return name;
}

class DropWalk {
 public:
  DropWalk(int parent_slashes, const DropHooks& hooks) : base_(parent_slashes), hooks_(hooks) {}

  // One dropped or listed path at the memo path (level: the "/" it adds
  // below the drop's parent).
  void add(std::u16string path, const std::string& memo_path, int level) {
    std::error_code ec;
    const fs::path p = native(path);
    const bool is_link = fs::is_symlink(p, ec);
    bool folder = fs::is_directory(p, ec) && !is_link;
    if (!fs::exists(p, ec)) return;
    if (folder) {
      // A saved web page's companion folder stands for its page.
      std::u16string page = path;
      if (fileutil::find_companion_page(page) == 0 && !page.empty()) {
        path = page;
        folder = false;
      }
    } else if (is_link && fs::is_directory(p, ec)) {
      return;  // a folder reached through a link could lead back up
    }
    // Tested after a companion folder was replaced by its page, so a page and its folder dropped
    // together give one item.
    if (!seen_.insert(path).second) return;
    MemoItem item;
    item.path = memo_path;
    item.title = path;
    if (folder) {
      if (base_ + level > kMaxParentSlashes) {
        result.too_deep.push_back(path);
        return;
      }
      item.id = hooks_.new_id();
      item.kind = ItemKind::kFolder;
      // The root is already "/", so it is left out here: an item 7 at the root gives "/7" and an
      // item 9 in it "/7/9", not "//7".
      const std::string below = (memo_path == "/" ? std::string() : memo_path) + "/" + std::to_string(item.id);
      result.items.push_back(std::move(item));
      std::vector<std::u16string> entries;
      for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(strutil::utf8_to_wide(it->path().string()));
      }
      // A directory is listed in no defined order; sorting makes the items and their ids come in
      // the same order each time.
      std::sort(entries.begin(), entries.end());
      for (const std::u16string& entry : entries) add(entry, below, level + 1);
      return;
    }
    const std::optional<std::u16string> stored = hooks_.import ? hooks_.import(path) : std::nullopt;
    if (!stored || stored->empty()) {
      result.failed.push_back(path);
      return;
    }
    item.id = hooks_.new_id();
    item.kind = ItemKind::kLink;
    item.rname = *stored;
    result.items.push_back(std::move(item));
  }

  DroppedFiles result;

 private:
  int base_;
  const DropHooks& hooks_;
  std::set<std::u16string> seen_;
};

}  // namespace

DroppedFiles memo_of_files(const std::vector<std::u16string>& paths, int parent_slashes, const DropHooks& hooks) {
  DropWalk walk(parent_slashes, hooks);
  for (const std::u16string& path : paths) walk.add(path, "/", 0);
  for (MemoItem& item : walk.result.items) item.title = bare_name(item.title);
  return std::move(walk.result);
}

}  // namespace story
