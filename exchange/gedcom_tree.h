// The import's own element tree: the new Family document is built here and
// written out once at the end. Element and attribute names are string
// literals of the reader's code; nodes live in the tree's arena until it
// goes.
#pragma once

#include <cstring>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gedcom {

struct Node {
  const char* name = "";
  std::string text;
  std::vector<std::pair<const char*, std::string>> attrs;
  std::vector<Node*> kids;

  // Names are literals, mostly merged by the linker: the pointer test settles
  // nearly every comparison.
  static bool same_name(const char* a, const char* b) { return a == b || (a[0] == b[0] && std::strcmp(a, b) == 0); }
  bool is(const char* n) const { return same_name(name, n); }
  // The first child of that name, or null.
  Node* child(const char* n) const {
    for (Node* k : kids)
      if (k->is(n)) return k;
    return nullptr;
  }
  // The last child of that name, or null.
  Node* last(const char* n) const {
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if ((*it)->is(n)) return *it;
    return nullptr;
  }
  const std::string* attr(const char* n) const {
    for (const auto& a : attrs)
      if (same_name(a.first, n)) return &a.second;
    return nullptr;
  }
  std::string_view attr_or_empty(const char* n) const {
    const std::string* a = attr(n);
    return a ? std::string_view(*a) : std::string_view();
  }
  void set_attr(const char* n, std::string_view value) {
    for (auto& a : attrs)
      if (same_name(a.first, n)) {
        a.second.assign(value);
        return;
      }
    // Records and events have about three attributes: one allocation for them.
    if (attrs.empty()) attrs.reserve(3);
    attrs.emplace_back(n, std::string(value));
  }
  void erase_attr(const char* n) {
    for (auto it = attrs.begin(); it != attrs.end(); ++it)
      if (same_name(it->first, n)) {
        attrs.erase(it);
        return;
      }
  }
  void remove(const Node* k) {
    for (auto it = kids.begin(); it != kids.end(); ++it)
      if (*it == k) {
        kids.erase(it);
        return;
      }
  }
  void remove_all(const char* n) {
    std::erase_if(kids, [n](const Node* k) { return k->is(n); });
  }
  // The child's text, "" when the child is missing.
  std::string_view text_of(const char* n) const {
    const Node* k = child(n);
    return k ? std::string_view(k->text) : std::string_view();
  }
  // No text and no attribute value anywhere in the subtree.
  bool empty() const {
    if (!text.empty()) return false;
    for (const auto& a : attrs)
      if (!a.second.empty()) return false;
    for (const Node* k : kids)
      if (!k->empty()) return false;
    return true;
  }
};

class Tree {
 public:
  Tree() = default;
  ~Tree() { clear(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* make(const char* name) {
    // Nodes come from large blocks: a file of a million persons makes tens of
    // millions of them, and one allocation each would dominate the import.
    if (used_ == kBlock) {
      blocks_.push_back(new_block());
      used_ = 0;
    }
    Node* n = new (blocks_.back() + used_++ * sizeof(Node)) Node;
    n->name = name;
    return n;
  }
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
  // A deep copy of the node.
  Node* copy(const Node* from) {
    Node* n = make(from->name);
    n->text = from->text;
    n->attrs = from->attrs;
    n->kids.reserve(from->kids.size());
    for (const Node* k : from->kids) n->kids.push_back(copy(k));
    return n;
  }
  void clear() {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t n = b + 1 == blocks_.size() ? used_ : kBlock;
      for (size_t i = 0; i < n; ++i) reinterpret_cast<Node*>(blocks_[b] + i * sizeof(Node))->~Node();
      std::free(blocks_[b]);
    }
    blocks_.clear();
    used_ = kBlock;
  }

 private:
  // Blocks of 2 MiB on 2 MiB boundaries, which the kernel may back with huge
  // pages: far fewer page faults for the largest part of the import's memory.
  static constexpr size_t kBlockBytes = size_t{2} << 20;
  static constexpr size_t kBlock = kBlockBytes / sizeof(Node);
  static char* new_block() {
    void* p = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!p) throw std::bad_alloc();
    advise_huge_pages(p, kBlockBytes);
    return static_cast<char*>(p);
  }
  static void advise_huge_pages(void* p, size_t size);
  std::vector<char*> blocks_;
  size_t used_ = kBlock;  // nodes taken from the last block
};

}  // namespace gedcom
