/*
 * Keeps a tree of chapters and links in one vector of nodes addressed by index, and converts it to
 * and from flat item lists, XML text and a settlement's document. Parent and child links and both
 * lookup maps hold those indices; make adds a node to the maps and forget takes it out, so the
 * maps list only live nodes. Copying runs through extract and memo_text; parse_memo_text turns
 * such text back into items, and fill inserts them, relying on parents coming before their
 * children. read_memo and write_memo carry the same lists through XML cursors, the latter marking
 * differences against a reference document.
 */
#include "publishing/story_tree.h"

#include <algorithm>
#include <utility>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace story {

namespace {

// Limits a title to kMaxTitle UTF-16 units. When unit 80 would be the first half of a pair, 79
// units remain.
std::u16string cut_title(std::u16string title) {
  if (title.size() > kMaxTitle) {
    size_t n = kMaxTitle;
    // Never half of a surrogate pair.
    if (n > 0 && title[n - 1] >= 0xD800 && title[n - 1] <= 0xDBFF) --n;
    title.resize(n);
  }
  return title;
}

// Counts the levels in a long id: "" for the root gives 0, "/17/245" gives 2.
int slashes(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '/')); }

// "/17/245" with "/17" replaced by "/9" where it stands for a whole id.
void replace_whole_id(std::string& path, const std::string& from, const std::string& to) {
  // The added slash lets an id at the end of the path match too, since from and to carry a slash
  // on both sides. With from "/17/", the path "/17" matches and "/170" does not.
  std::string padded = path + "/";
  for (size_t at = padded.find(from); at != std::string::npos; at = padded.find(from, at + to.size())) {
    padded.replace(at, from.size(), to);
  }
  padded.pop_back();
  path = std::move(padded);
}

}  // namespace

// Both "/" and the empty path mean the top level, so id 17 gives "/17" there, while path "/17"
// with id 245 gives "/17/245".
std::string long_id_of(const std::string& path, int id) {
  return (path == "/" || path.empty() ? std::string() : path) + "/" + std::to_string(id);
}

StoryTree::StoryTree(std::u16string root_title) { reset(std::move(root_title)); }

// Drops all nodes and both maps, so node numbers handed out before are void. The root must be the
// first node pushed, because kRoot is index 0. It is not entered in the maps, hence neither lookup
// can return it.
void StoryTree::reset(std::u16string root_title) {
  nodes_.clear();
  by_id_.clear();
  by_long_id_.clear();
  Node root;
  root.title = std::move(root_title);
  nodes_.push_back(std::move(root));
}

// Starts behind the root and skips removed nodes, which stay in the vector as dead entries.
int StoryTree::count() const {
  return static_cast<int>(std::count_if(nodes_.begin() + 1, nodes_.end(), [](const Node& n) { return n.alive; }));
}

// Several nodes may share an id while a move has inserted the new copy and not yet removed the old
// one; the last entry is the newest. The list can also be empty, as forget erases indices but
// leaves the map entry.
int StoryTree::find_id(int id) const {
  const auto it = by_id_.find(id);
  return it == by_id_.end() || it->second.empty() ? -1 : it->second.back();
}

int StoryTree::find_long_id(const std::string& long_id) const {
  const auto it = by_long_id_.find(long_id);
  return it == by_long_id_.end() || it->second.empty() ? -1 : it->second.back();
}

// A linear search through the siblings. It gives a valid position only for a live node, since
// remove takes a node out of its parent's list.
int StoryTree::index_in_parent(int n) const {
  const Node& x = node(n);
  if (x.parent < 0) return -1;
  const auto& siblings = node(x.parent).children;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), n) - siblings.begin());
}

// Climbs the parent links from n; the root's parent of -1 ends the walk.
bool StoryTree::inside(int n, int ancestor) const {
  for (int at = n; at >= 0; at = node(at).parent) {
    if (at == ancestor) return true;
  }
  return false;
}

// Creates one node and enters it in both maps and in the parent's child list. An at that is
// negative or past the last child appends. The caller supplies the long id, which must agree with
// the parent given.
int StoryTree::make(int parent, int at, MemoItem item, std::string long_id) {
  Node x;
  x.id = item.id;
  x.kind = item.kind;
  x.title = cut_title(std::move(item.title));
  if (x.kind == ItemKind::kLink) x.rname = std::move(item.rname);
  x.long_id = std::move(long_id);
  x.parent = parent;
  const int n = static_cast<int>(nodes_.size());
  by_id_[x.id].push_back(n);
  by_long_id_[x.long_id].push_back(n);
  nodes_.push_back(std::move(x));
  // Taken only after the push_back above, which may reallocate nodes_ and would leave an earlier
  // reference dangling.
  auto& children = nodes_[static_cast<size_t>(parent)].children;
  if (at < 0 || static_cast<size_t>(at) >= children.size()) {
    children.push_back(n);
  } else {
    children.insert(children.begin() + at, n);
  }
  return n;
}

// Works through the list once, so an item's parent must already have been inserted when its turn
// comes; the pre-order from extract guarantees this. Only nodes placed directly below parent are
// returned, and only they use at.
std::vector<int> StoryTree::fill(int parent, int at, std::vector<MemoItem> items, bool renumber,
                                 const TreeHooks* hooks) {
  std::vector<int> top;
  const std::string parent_long = node(parent).long_id;
  // Links the store refused: their long ids, so that nothing lands below them.
  for (size_t i = 0; i < items.size(); ++i) {
    MemoItem& item = items[i];
    // Without a new_id hook the items keep their ids, even when renumber is set.
    if (renumber && hooks && hooks->new_id) {
      const int fresh = hooks->new_id();
      const std::string from = "/" + std::to_string(item.id) + "/";
      const std::string to = "/" + std::to_string(fresh) + "/";
      // Only later items can name this one as a parent. If 17 becomes 40, a later path "/17/245"
      // turns into "/40/245"; when 245 gets its own new id, the paths after it change again.
      for (size_t j = i + 1; j < items.size(); ++j) replace_whole_id(items[j].path, from, to);
      item.id = fresh;
      // A non-zero result means the store took no reference, so the link is dropped before any
      // node exists for it.
      if (item.kind == ItemKind::kLink && hooks->add_ref && hooks->add_ref(item.rname)) continue;
    }
    int under = parent;
    std::string long_id;
    if (item.path == "/" || item.path.empty()) {
      long_id = parent_long + "/" + std::to_string(item.id);
    } else {
      // When a move leaves two nodes with the same long id, the lookup returns the one added last,
      // so children join the copy just inserted and not the old one. The inside test rejects a
      // match outside the insertion's parent.
      const int found = find_long_id(parent_long + item.path);
      // A path that names no item of the tree: the item goes to the top of
      // the insertion rather than being lost.
      if (found >= 0 && inside(found, parent)) {
        under = found;
        long_id = parent_long + item.path + "/" + std::to_string(item.id);
      } else {
        long_id = parent_long + "/" + std::to_string(item.id);
      }
    }
    if (under == parent) {
      const int n = make(parent, at, std::move(item), std::move(long_id));
      // Keeps the items in order: starting at 2, three top items land at 2, 3 and 4. A negative at
      // stays as it is and keeps appending.
      if (at >= 0) ++at;
      top.push_back(n);
    } else {
      make(under, -1, std::move(item), std::move(long_id));
    }
  }
  return top;
}

std::vector<MemoItem> StoryTree::memo() const { return extract(kRoot); }

// Lists the subtree of n parents first, which is the order fill depends on. The root itself yields
// no item, only what lies below it.
std::vector<MemoItem> StoryTree::extract(int n) const {
  std::vector<MemoItem> out;
  // The copied item's parent part of every long id is cut away; the root's
  // items keep theirs.
  const size_t cut = n == kRoot ? 0 : node(n).long_id.rfind('/');
  const auto visit = [&](int x) {
    const Node& v = node(x);
    MemoItem item;
    item.id = v.id;
    item.kind = v.kind;
    item.title = v.title;
    item.rname = v.rname;
    if (x == n || v.parent == kRoot) {
      item.path = "/";
    } else {
      item.path = node(v.parent).long_id.substr(cut);
    }
    out.push_back(std::move(item));
  };
  // Pre-order without recursion: a deep tree needs no deep stack.
  std::vector<int> stack;
  // Children are pushed in reverse, here and in the loop below, so that the first child is on top
  // of the stack and comes out first.
  if (n == kRoot) {
    for (auto it = node(kRoot).children.rbegin(); it != node(kRoot).children.rend(); ++it) stack.push_back(*it);
  } else {
    stack.push_back(n);
  }
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    visit(x);
    const auto& children = node(x).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// An index that is out of range or belongs to a removed node counts as no selection, so a stale
// selection leads to the root.
int StoryTree::target_parent(int selected) const {
  if (selected < 0 || static_cast<size_t>(selected) >= nodes_.size() || !node(selected).alive) return kRoot;
  return is_folder(selected) ? selected : node(selected).parent;
}

int StoryTree::new_chapter(int parent, int id, std::u16string title) {
  // A parent with 7 slashes is still accepted and its new chapter has 8; a parent with 8 is
  // refused. add_link has no such limit.
  if (slashes(node(parent).long_id) > kMaxParentSlashes) return -1;
  MemoItem item;
  item.id = id;
  item.title = std::move(title);
  return make(parent, -1, std::move(item), node(parent).long_id + "/" + std::to_string(id));
}

int StoryTree::add_link(int parent, int id, std::u16string title, std::u16string rname) {
  MemoItem item;
  item.id = id;
  item.kind = ItemKind::kLink;
  item.title = std::move(title);
  item.rname = std::move(rname);
  return make(parent, -1, std::move(item), node(parent).long_id + "/" + std::to_string(id));
}

bool StoryTree::rename(int n, std::u16string title) {
  if (n == kRoot || title.empty()) return false;
  title = cut_title(std::move(title));
  // Compared after cutting, so a text that differs only beyond the limit counts as unchanged.
  if (node(n).title == title) return false;
  nodes_[static_cast<size_t>(n)].title = std::move(title);
  return true;
}

// Marks the subtree dead and takes it out of the maps, but leaves the slots in nodes_, so other
// node numbers stay valid. Detaching n from its parent's child list is left to remove.
void StoryTree::forget(int n, std::vector<std::u16string>* released) {
  // Depth first without recursion.
  std::vector<int> stack{n};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    Node& v = nodes_[static_cast<size_t>(x)];
    for (auto it = v.children.rbegin(); it != v.children.rend(); ++it) stack.push_back(*it);
    if (v.kind == ItemKind::kLink && released && !v.rname.empty()) released->push_back(v.rname);
    v.alive = false;
    // Erases this index alone; another node with the same id, as during a move, can still be
    // found.
    std::erase(by_id_[v.id], x);
    std::erase(by_long_id_[v.long_id], x);
  }
}

void StoryTree::remove(int n, std::vector<std::u16string>* released) {
  if (n == kRoot) {
    for (int child : node(kRoot).children) forget(child, released);
    nodes_[kRoot].children.clear();
    return;
  }
  // A second removal of the same node does nothing, so its store names are not reported twice.
  if (!node(n).alive) return;
  auto& siblings = nodes_[static_cast<size_t>(node(n).parent)].children;
  std::erase(siblings, n);
  forget(n, released);
}

// --- Clipboard and drop rules ---

clippay::StoryTreeData copy_data(const StoryTree& tree, int n, int owner_id) {
  clippay::StoryTreeData data;
  // The negative id marks a whole tree, which can_paste tells apart from a single item by its
  // sign.
  data.id = n == StoryTree::kRoot ? -owner_id : tree.node(n).id;
  data.title = tree.node(n).title;
  data.memo = memo_text(tree.extract(n));
  return data;
}

// If any step fails, the result is an empty memo and not a partial list, which could lack the
// parents or children of the items it holds.
std::u16string memo_text(const std::vector<MemoItem>& items) {
  xml doc;
  XmlCursorHandle c = xml::kNoCursor;
  std::string text;
  bool ok = doc.create(&c, "memo") == 0;
  for (const MemoItem& item : items) {
    if (!ok) break;
    ok = doc.append(c, "memo/item") == 0 && doc.set_attr_int(c, "memo/item/id", item.id) == 0 &&
         doc.set_attr(c, "memo/item/type", item.kind == ItemKind::kFolder ? "folder" : "link") == 0 &&
         doc.set_text(c, "memo/item/path", item.path.c_str()) == 0 &&
         doc.set_text_w(c, "memo/item/title", item.title.c_str()) == 0 &&
         (item.kind == ItemKind::kFolder || doc.set_text_w(c, "memo/item/rname", item.rname.c_str()) == 0);
  }
  if (ok && doc.save_to_string(c, nullptr, &text, xml::kWriteCompact) == 0) return strutil::utf8_to_wide(text);
  return u"<memo/>";
}

namespace {

// Reads with a cursor of its own, so the caller's stays where it is. An item without a readable id
// is skipped, any type other than "link" counts as a folder, and a missing or empty path means the
// top level.
std::vector<MemoItem> read_items(xml& doc, XmlCursorHandle base, const std::string& memo_path) {
  std::vector<MemoItem> out;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.clone_cursor(&c, base)) return out;
  const std::string item = memo_path + "/item";
  const std::string id = item + "/id", type = item + "/type", path = item + "/path", title = item + "/title",
                    rname = item + "/rname";
  for (int r = doc.select(c, item.c_str()); r == 0; r = doc.next(c, item.c_str())) {
    MemoItem m;
    char buffer[16] = {};
    const char* text = nullptr;
    if (doc.get_attr_int(c, id.c_str(), &m.id)) continue;
    m.kind = doc.get_attr(c, type.c_str(), buffer, sizeof buffer) == 0 && std::string_view(buffer) == "link"
                 ? ItemKind::kLink
                 : ItemKind::kFolder;
    m.path = doc.get_text_ptr(c, path.c_str(), &text) == 0 && text && *text ? text : "/";
    if (doc.get_text_ptr(c, title.c_str(), &text) == 0 && text) m.title = cut_title(strutil::utf8_to_wide(text));
    if (m.kind == ItemKind::kLink && doc.get_text_ptr(c, rname.c_str(), &text) == 0 && text)
      m.rname = strutil::utf8_to_wide(text);
    out.push_back(std::move(m));
  }
  doc.release_cursor(c);
  return out;
}

}  // namespace

// A memo without items gives an empty list, which is different from the nullopt for text that does
// not parse or has another root element.
std::optional<std::vector<MemoItem>> parse_memo_text(const std::u16string& text) {
  xml doc;
  XmlCursorHandle c = xml::kNoCursor;
  const std::string utf8 = strutil::wide_to_utf8(text);
  if (doc.parse(&c, utf8.c_str(), utf8.size(), nullptr)) return std::nullopt;
  char root[16] = {};
  if (doc.get_root_name(c, root, sizeof root) || std::string_view(root) != "memo") return std::nullopt;
  return read_items(doc, c, "memo");
}

// Tree data takes precedence over a file list: has_files matters only when there is no tree data.
PasteVerdict can_paste(const StoryTree& tree, int owner_id, const clippay::Bytes* tree_data, bool has_files) {
  if (!tree_data) return has_files ? PasteVerdict::kYes : PasteVerdict::kNothing;
  const auto data = clippay::decode_story_tree(*tree_data);
  if (!data) return PasteVerdict::kUnreadable;
  if (data->id < 0) {
    // A whole tree is taken for this one only if both the owner's id and the root title agree;
    // otherwise it may be pasted.
    return data->id == -owner_id && data->title == tree.node(StoryTree::kRoot).title ? PasteVerdict::kOwnWholeTree
                                                                                     : PasteVerdict::kYes;
  }
  // Any live node with the copied id blocks the paste, wherever in the tree it is.
  return tree.find_id(data->id) >= 0 ? PasteVerdict::kAlreadyHere : PasteVerdict::kYes;
}

DropMode drop_mode(const StoryTree& tree, int hit, int top, int bottom, int y, int source) {
  if (hit < 0) return DropMode::kNone;
  // Never onto the dragged item or into what lies inside it.
  if (source > 0 && tree.inside(hit, source)) return DropMode::kNone;
  const int source_parent = source > 0 ? tree.node(source).parent : -1;
  // The root has no siblings, so the only possible drop is into it, and an item already at the top
  // level would gain nothing by that.
  if (hit == StoryTree::kRoot) return source_parent == StoryTree::kRoot ? DropMode::kNone : DropMode::kInto;
  DropMode mode;
  if (!tree.is_folder(hit)) {
    mode = y < top + (bottom - top) / 2 ? DropMode::kBefore : DropMode::kAfter;
  } else {
    // A folder's row has three zones. With top 0 and bottom 20 a third is 6: y 0 to 5 is before, 6
    // to 13 into, 14 to 19 after; the rounding remainder goes to the middle. A link has just two
    // halves, as nothing can go into it.
    const int third = (bottom - top) / 3;
    mode = y < top + third ? DropMode::kBefore : y >= bottom - third ? DropMode::kAfter : DropMode::kInto;
    if (mode == DropMode::kInto && hit == source_parent) return DropMode::kNone;
  }
  if (source > 0 && tree.node(hit).parent == source_parent) {
    // With the source at position 2, dropping before position 3 or after position 1 would leave
    // the order as it is.
    const int from = tree.index_in_parent(source);
    const int to = tree.index_in_parent(hit);
    // Before its next sibling or after its previous one: where it is already.
    if ((mode == DropMode::kBefore && to == from + 1) || (mode == DropMode::kAfter && to == from - 1))
      return DropMode::kNone;
  }
  return mode;
}

// --- The memo in the settlement's document ---

std::vector<MemoItem> read_memo(xml& doc, const std::string& owner) { return read_items(doc, 0, owner + "/memo"); }

// An existing memo is left untouched, so repeated calls do no harm.
int ensure_memo(xml& doc, const std::string& owner) {
  const std::string memo = owner + "/memo";
  if (doc.exists(0, memo.c_str())) return 0;
  // A placeholder child makes the element; it goes again at once.
  const std::string dummy = memo + "/dummy";
  if (doc.set_text(0, dummy.c_str(), "?")) return 1;
  return doc.remove(0, dummy.c_str());
}

// Replaces all items in the edited document while a second cursor steps through the reference's
// items in parallel, so comparison goes by position and not by id. Inserting an item at the front
// therefore shifts every later comparison by one.
int write_memo(xml& edited, xml& reference, const std::string& owner, const std::vector<MemoItem>& items) {
  const std::string memo = owner + "/memo";
  const std::string item = memo + "/item";
  if (ensure_memo(edited, owner)) return 1;
  // The old items must go before the first append, or the new ones would be added behind them.
  while (edited.exists(0, item.c_str())) {
    if (edited.remove(0, item.c_str())) return 1;
  }
  XmlCursorHandle e = xml::kNoCursor, r = xml::kNoCursor;
  if (edited.clone_cursor(&e, 0)) return 1;
  if (reference.clone_cursor(&r, 0)) {
    edited.release_cursor(e);
    return 1;
  }
  bool have_reference = reference.select(r, item.c_str()) == 0;
  int result = 0;
  const std::string id = item + "/id", type = item + "/type", path = item + "/path", title = item + "/title",
                    rname = item + "/rname";
  for (const MemoItem& m : items) {
    if (edited.append(e, item.c_str())) {
      result = 1;
      break;
    }
    // Past the reference's items the comparison is with nothing: marked.
    xml& compare = reference;
    const XmlCursorHandle cc = have_reference ? r : xml::kNoCursor;
    const bool link = m.kind == ItemKind::kLink;
    // Every value is written, then compared: the marking setters leave a
    // value that equals the reference unwritten, and this item is new.
    const auto write = [&]() -> int {
      if (edited.set_attr_int(e, id.c_str(), m.id) || edited.set_attr(e, type.c_str(), link ? "link" : "folder") ||
          edited.set_text(e, path.c_str(), m.path.c_str()) || edited.set_text_w(e, title.c_str(), m.title.c_str()) ||
          (link && edited.set_text_w(e, rname.c_str(), m.rname.c_str()))) {
        return 1;
      }
      if (!have_reference) return edited.mark_different(e, item.c_str());
      return edited.set_attr_int_mark_diff(e, id.c_str(), compare, cc, m.id) ||
             edited.set_attr_mark_diff(e, type.c_str(), compare, cc, link ? "link" : "folder") ||
             edited.set_text_mark_diff(e, path.c_str(), compare, cc, m.path.c_str()) ||
             edited.set_text_w_mark_diff(e, title.c_str(), compare, cc, m.title.c_str()) ||
             (link && edited.set_text_w_mark_diff(e, rname.c_str(), compare, cc, m.rname.c_str()));
    };
    if (write()) {
      result = 1;
      break;
    }
    // Once the reference runs out this stays false, and the remaining items are marked as a whole.
    if (have_reference) have_reference = reference.next(r, item.c_str()) == 0;
  }
  if (result == 0) {
    // Items missing at the end have no element that could carry a mark. With three stored and two
    // written, both may match their counterparts, and only the mark on the memo shows the removal.
    int stored = 0;
    if (reference.count(0, item.c_str(), &stored)) stored = 0;
    if (stored != static_cast<int>(items.size()) && edited.mark_different(0, memo.c_str())) result = 1;
  }
  edited.release_cursor(e);
  reference.release_cursor(r);
  return result;
}

}  // namespace story
