// The import's own element tree: the new Family document is built here and
// written out once at the end. Element and attribute names are string
// literals of the reader's code.
//
// A file of a million persons makes tens of millions of elements, so the
// tree is compact: everything lives in the tree's arena of 2 MiB blocks,
// nodes are 32 bytes, links are 32-bit handles into the arena, names are
// small numbers, and short texts sit in the node itself. Every block starts
// with a header naming its tree, so that a node finds its tree from its own
// address. Nothing is freed one by one: the arena goes with the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gedcom {

class Tree;
struct Node;

// A text of a node or attribute: up to 15 bytes in place, longer ones in the
// arena behind their capacity. Lives only inside the tree's arena.
class Str {
 public:
  Str() { bytes_[kTag] = 0; }
  Str(const Str&) = delete;
  Str& operator=(const Str& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  Str& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  Str& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  Str& operator+=(char c) {
    append(std::string_view(&c, 1));
    return *this;
  }

  std::string_view view() const {
    if (in_place()) return {bytes_, static_cast<size_t>(bytes_[kTag])};
    return {heap_data(), heap_size()};
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return size() == 0; }
  size_t size() const { return in_place() ? static_cast<size_t>(bytes_[kTag]) : heap_size(); }
  char operator[](size_t i) const { return view()[i]; }

  friend bool operator==(const Str& a, const Str& b) { return a.view() == b.view(); }
  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr size_t kInPlace = 15;
  static constexpr int kTag = 15;          // the length in place, or kOnHeap
  static constexpr char kOnHeap = '\x7F';  // bytes_: the data's pointer, then its length
  bool in_place() const { return bytes_[kTag] != kOnHeap; }
  const char* heap_data() const {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_t heap_size() const {
    uint32_t n;
    std::memcpy(&n, bytes_ + 8, sizeof n);
    return n;
  }
  void assign(std::string_view text);
  void append(std::string_view text);

  char bytes_[16];
};

// A node's attributes in the order they were first set.
class AttrList {
 public:
  struct Attr {
    Str value;
    uint16_t name_id = 0;
    uint32_t next = 0;
  };
  class iterator {
   public:
    iterator(const Tree* tree, uint32_t at) : tree_(tree), at_(at) {}
    Attr& operator*() const;
    iterator& operator++();
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    const Tree* tree_;
    uint32_t at_;
  };
  AttrList() = default;
  AttrList(const AttrList&) = delete;
  AttrList& operator=(const AttrList&) = delete;
  iterator begin() const;
  iterator end() const { return {nullptr, 0}; }
  bool empty() const { return first_ == 0; }
  // Forgets every attribute (their space stays in the arena).
  void clear() { first_ = 0; }
  // Takes over the other's attributes, leaving it none.
  void take(AttrList& other) {
    first_ = other.first_;
    other.first_ = 0;
  }

 private:
  friend struct Node;
  friend class Tree;
  uint32_t first_ = 0;
};

// A node's children: a circular list through the children's next handles,
// held by its last child, so that appending takes no search. A node is in
// at most one list; moving it means removing it first.
class KidList {
 public:
  class iterator {
   public:
    iterator(const Tree* tree, Node* at, Node* last) : tree_(tree), at_(at), last_(last) {}
    Node* operator*() const { return at_; }
    iterator& operator++();
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    const Tree* tree_;
    Node* at_;
    Node* last_;
  };
  KidList() = default;
  KidList(const KidList&) = delete;
  KidList& operator=(const KidList&) = delete;
  iterator begin() const;
  iterator end() const { return {nullptr, nullptr, nullptr}; }
  bool empty() const { return last_ == 0; }
  size_t size() const;
  Node* front() const;
  void push_back(Node* kid);
  void push_front(Node* kid);
  // Moves every child of the other list to the end of this one.
  void splice_back(KidList& other);
  // Unlinks the child; nothing when it is not one.
  void remove(const Node* kid);
  // Empties the list and gives its children in their order.
  std::vector<Node*> release();
  template <class Pred>
  void erase_if(Pred pred);
  void clear();

 private:
  friend class Tree;
  Tree& tree() const;
  uint32_t last_ = 0;
};

struct Node {
  Str text;
  uint16_t name_id = 0;
  AttrList attrs;
  KidList kids;
  uint32_t next = 0;  // the next sibling in the parent's list; 0 when in none

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const char* name() const;
  bool is(const char* n) const;
  // The first child of that name, or null.
  Node* child(const char* n) const;
  // The last child of that name, or null.
  Node* last(const char* n) const;
  const Str* attr(const char* n) const;
  std::string_view attr_or_empty(const char* n) const {
    const Str* a = attr(n);
    return a ? a->view() : std::string_view();
  }
  void set_attr(const char* n, std::string_view value);
  void erase_attr(const char* n);
  void remove(const Node* k) { kids.remove(k); }
  void remove_all(const char* n);
  // The child's text, "" when the child is missing.
  std::string_view text_of(const char* n) const {
    const Node* k = child(n);
    return k ? k->text.view() : std::string_view();
  }
  // No text and no attribute value anywhere in the subtree.
  bool empty() const;
};
static_assert(sizeof(Node) == 32, "nodes are the bulk of the import's memory");

class Tree {
 public:
  Tree() = default;
  ~Tree() { clear(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* make(const char* name);
  // A new last child of parent.
  Node* add(Node* parent, const char* name) {
    Node* n = make(name);
    parent->kids.push_back(n);
    return n;
  }
  // The first child of that name, made when missing.
  Node* ensure(Node* parent, const char* name) {
    if (Node* n = parent->child(name)) return n;
    return add(parent, name);
  }
  // A deep copy of the node, in no list.
  Node* copy(const Node* from);
  void clear();

  // The tree a node, attribute or text of the arena belongs to.
  static Tree& of(const void* p) {
    return *reinterpret_cast<const BlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kBlockBytes - 1))->tree;
  }
  template <class T>
  T* at(uint32_t handle) const {
    return reinterpret_cast<T*>(blocks_[handle >> kOffsetBits] + static_cast<size_t>(handle & kOffsetMask) * kAlign);
  }
  static uint32_t handle(const void* p) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t block = address & ~(kBlockBytes - 1);
    return reinterpret_cast<const BlockHeader*>(block)->index << kOffsetBits |
           static_cast<uint32_t>((address - block) / kAlign);
  }
  const char* name(uint16_t id) const { return names_[id]; }
  // The number of a name, given on first sight (the same text, the same number).
  uint16_t name_id(const char* name) const {
    const auto it = name_ids_.find(name);
    return it != name_ids_.end() ? it->second : new_name_id(name);
  }

  AttrList::Attr* new_attr() { return new (allocate(sizeof(AttrList::Attr), kAlign)) AttrList::Attr; }
  // Bytes for a long text; never freed one by one.
  char* bytes(size_t n);

 private:
  struct BlockHeader {
    Tree* tree;
    uint32_t index;
  };
  // Blocks of 2 MiB on 2 MiB boundaries, which the kernel may back with huge
  // pages: far fewer page faults for the largest part of the import's memory.
  static constexpr size_t kBlockBytes = size_t{2} << 20;
  static constexpr size_t kAlign = 8;
  static constexpr int kOffsetBits = 18;  // 2 MiB in units of 8 bytes
  static constexpr uint32_t kOffsetMask = (uint32_t{1} << kOffsetBits) - 1;
  static constexpr size_t kMaxBlocks = size_t{1} << (32 - kOffsetBits);
  void* allocate(size_t size, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + size > kBlockBytes) {
      new_block();
      at = used_;
    }
    used_ = at + size;
    return blocks_.back() + at;
  }
  void new_block();
  static void advise_huge_pages(void* p, size_t size);

  std::vector<char*> blocks_;
  size_t used_ = 0;           // bytes taken from the last block
  std::vector<char*> large_;  // texts too long for a block
  uint16_t new_name_id(const char* name) const;
  // Names are interned when first asked for, also by lookups.
  mutable std::vector<const char*> names_;
  mutable std::unordered_map<const char*, uint16_t> name_ids_;
};

// --- Inline parts ------------------------------------------------------------------

inline const char* Node::name() const { return Tree::of(this).name(name_id); }
inline bool Node::is(const char* n) const { return name_id == Tree::of(this).name_id(n); }

inline AttrList::Attr& AttrList::iterator::operator*() const { return *tree_->at<Attr>(at_); }
inline AttrList::iterator& AttrList::iterator::operator++() {
  at_ = tree_->at<Attr>(at_)->next;
  return *this;
}
inline AttrList::iterator AttrList::begin() const { return {first_ ? &Tree::of(this) : nullptr, first_}; }

inline Tree& KidList::tree() const { return Tree::of(this); }
inline KidList::iterator KidList::begin() const {
  if (!last_) return end();
  const Tree& t = tree();
  Node* last = t.at<Node>(last_);
  return {&t, t.at<Node>(last->next), last};
}
inline KidList::iterator& KidList::iterator::operator++() {
  at_ = at_ == last_ ? nullptr : tree_->at<Node>(at_->next);
  return *this;
}
inline Node* KidList::front() const {
  if (!last_) return nullptr;
  const Tree& t = tree();
  return t.at<Node>(t.at<Node>(last_)->next);
}

template <class Pred>
void KidList::erase_if(Pred pred) {
  if (!last_) return;
  for (Node* k : release())
    if (!pred(k)) push_back(k);
}

inline Node* Node::child(const char* n) const {
  if (kids.empty()) return nullptr;
  const uint16_t id = Tree::of(this).name_id(n);
  for (Node* k : kids)
    if (k->name_id == id) return k;
  return nullptr;
}

inline const Str* Node::attr(const char* n) const {
  if (attrs.empty()) return nullptr;
  const uint16_t id = Tree::of(this).name_id(n);
  for (const AttrList::Attr& a : attrs)
    if (a.name_id == id) return &a.value;
  return nullptr;
}

}  // namespace gedcom
