// A settlement's story tree without its view: chapters and links to store
// files below one root that carries the settlement's name, read from and
// written back to the settlement's memo items, copied and pasted as memo
// lists, and the rules of paste and drop. The view (a tree widget) shows the
// nodes and runs the operations; store references go through the hooks, so
// that the caller decides when a release really happens (the settlement's
// commit).
//
// Memo items are a flat list in the tree's pre-order. Each names its parent
// by that parent's long id: "/" at the top, else "/" and the ids from the top
// down to the parent joined by "/" (/17/245). An item's own long id is its
// path, "/" and its id (/17 at the top).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/clipboard_payload.h"

class xml;

namespace story {

enum class ItemKind : uint8_t { kFolder, kLink };

struct MemoItem {
  int id = 0;
  std::string path = "/";
  std::u16string title;
  ItemKind kind = ItemKind::kFolder;
  std::u16string rname;  // links: the store name
  bool operator==(const MemoItem&) const = default;
};

// What renumbering needs from the database: new inner ids, and one more
// store reference for each copied link (0, or 1 when the store has no such
// record: the link is then left out).
struct TreeHooks {
  std::function<int()> new_id;
  std::function<int(const std::u16string& rname)> add_ref;
};

constexpr size_t kMaxTitle = 80;
// A chapter is made only below a parent whose long id holds at most this
// many "/" (eight levels in all).
constexpr int kMaxParentSlashes = 7;

class StoryTree {
 public:
  static constexpr int kRoot = 0;
  struct Node {
    int id = 0;  // the memo id; 0 for the root
    ItemKind kind = ItemKind::kFolder;
    std::u16string title;
    std::u16string rname;
    std::string long_id;  // "" for the root
    int parent = -1;
    std::vector<int> children;
    bool alive = true;
  };

  explicit StoryTree(std::u16string root_title = {});
  // Empties the tree; the root keeps the settlement's name.
  void reset(std::u16string root_title);

  const Node& node(int n) const { return nodes_.at(static_cast<size_t>(n)); }
  // Nodes ever made (removed ones included: node numbers stay).
  int nodes() const { return static_cast<int>(nodes_.size()); }
  bool is_folder(int n) const { return node(n).kind == ItemKind::kFolder; }
  // Items below the root.
  int count() const;
  // The node of a memo id, the one added last when a move holds two; -1.
  int find_id(int id) const;
  // The position of the node among its parent's children; -1 for the root.
  int index_in_parent(int n) const;
  // The node lies in the subtree of ancestor (itself included).
  bool inside(int n, int ancestor) const;

  // Inserts memo items (paths relative to parent) below parent, the items of
  // its own level from position at on (-1: last), in order. Renumbering
  // gives each item a new id (whole ids replaced in the later paths) and each
  // link one more store reference; a link the store refuses is left out. An
  // item whose parent is not found goes to the top of the insertion. The
  // nodes made at parent's own level.
  std::vector<int> fill(int parent, int at, std::vector<MemoItem> items, bool renumber, const TreeHooks* hooks);

  // The memo items of the whole tree, in pre-order (the root not written).
  std::vector<MemoItem> memo() const;
  // The items of a copy: the node itself with path "/" and what lies inside
  // it with paths relative to it; the whole memo for the root.
  std::vector<MemoItem> extract(int n) const;

  // Where new items go: the selected folder, else the selected item's
  // parent; the root when nothing is selected (-1).
  int target_parent(int selected) const;
  // A new chapter (-1 when the parent is too deep) and a new link, as the
  // parent's last child.
  int new_chapter(int parent, int id, std::u16string title);
  int add_link(int parent, int id, std::u16string title, std::u16string rname);
  // A label edit's end: a non-empty text cut to 80 units; the root keeps its
  // name. False when nothing changed.
  bool rename(int n, std::u16string title);
  // Removes the node with everything inside it (the root: only what is
  // inside). With released, the store names of the links removed are
  // appended (the caller releases them when the settlement is committed).
  void remove(int n, std::vector<std::u16string>* released);

 private:
  int make(int parent, int at, MemoItem item, std::string long_id);
  int find_long_id(const std::string& long_id) const;
  void forget(int n, std::vector<std::u16string>* released);

  std::vector<Node> nodes_;
  std::unordered_map<int, std::vector<int>> by_id_;
  std::unordered_map<std::string, std::vector<int>> by_long_id_;
};

// The long id of an item with that path and id.
std::string long_id_of(const std::string& path, int id);

// --- Clipboard and drop rules ---

// The payload of a copy of node n (the root: the whole tree under its
// settlement's id negated).
clippay::StoryTreeData copy_data(const StoryTree& tree, int n, int owner_id);
// The memo list as a "memo" document's compact text, and back; none for a
// text that does not parse or holds no memo.
std::u16string memo_text(const std::vector<MemoItem>& items);
std::optional<std::vector<MemoItem>> parse_memo_text(const std::u16string& text);

enum class PasteVerdict { kYes, kNothing, kUnreadable, kOwnWholeTree, kAlreadyHere };
// Whether data offered to the tree may go in: story-tree data (its bytes, or
// none), or a desktop file list (has_files).
PasteVerdict can_paste(const StoryTree& tree, int owner_id, const clippay::Bytes* tree_data, bool has_files);

enum class DropMode : int8_t { kNone = -1, kBefore = 0, kInto = 1, kAfter = 2 };
// The drop position over item hit for a pointer at y in its row [top,
// bottom), dragging source (a node of this tree, or -1 for data from
// elsewhere). kNone: the drop is refused there.
DropMode drop_mode(const StoryTree& tree, int hit, int top, int bottom, int y, int source);

// --- Files and folders dropped from the desktop ---

// What a drop needs from the database: new ids, and a file put into the
// store (its store name; none when it could not be stored).
struct DropHooks {
  std::function<int()> new_id;
  std::function<std::optional<std::u16string>(const std::u16string& path)> import;
};

struct DroppedFiles {
  std::vector<MemoItem> items;           // paths relative to the drop's parent
  std::vector<std::u16string> failed;    // files the store refused: left out
  std::vector<std::u16string> too_deep;  // folders beyond the chapter depth: left out
};

// Memo items for dropped paths, in their order: a folder becomes a chapter
// with its contents below it (entries by name; symbolic links to folders
// are not followed), a saved web page's companion folder counts as its page,
// a path given twice is taken once, a file is put into the store. Titles are
// the names without folder and extension. parent_slashes: the "/" in the
// long id of the item the drop goes into (the root: 0), which bounds how deep
// the dropped chapters may go.
DroppedFiles memo_of_files(const std::vector<std::u16string>& paths, int parent_slashes, const DropHooks& hooks);

// --- The memo in the settlement's document ---

// The memo items under "<owner>/memo" of the document's cursor 0.
std::vector<MemoItem> read_memo(xml& doc, const std::string& owner);
// Makes "<owner>/memo" where it is missing (both documents, when the window
// opens). 0, or 1 with g_last_error.
[[nodiscard]] int ensure_memo(xml& doc, const std::string& owner);
// Writes the items as the edited document's memo, each value marked where it
// differs from the reference document's item at the same position, and the
// memo marked when the counts differ. 0, or 1 with g_last_error.
[[nodiscard]] int write_memo(xml& edited, xml& reference, const std::string& owner, const std::vector<MemoItem>& items);

}  // namespace story
