#include "exchange/gedcom_tree.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace gedcom {

// --- Texts -------------------------------------------------------------------------

namespace {

// A long text's bytes follow its capacity.
uint32_t capacity_of(const char* data) {
  uint32_t cap;
  std::memcpy(&cap, data - sizeof cap, sizeof cap);
  return cap;
}

char* new_text(const void* owner, size_t cap) {
  if (cap > UINT32_MAX - 8) throw std::bad_alloc();
  char* p = Tree::of(owner).bytes(cap + sizeof(uint32_t)) + sizeof(uint32_t);
  const uint32_t c = static_cast<uint32_t>(cap);
  std::memcpy(p - sizeof c, &c, sizeof c);
  return p;
}

}  // namespace

void Str::assign(std::string_view text) {
  if (text.size() <= kInPlace) {
    std::memmove(bytes_, text.data(), text.size());
    bytes_[kTag] = static_cast<char>(text.size());
    return;
  }
  // A long text that fits where this one is (its own tail, say) stays there.
  if (!in_place() && text.size() <= capacity_of(heap_data())) {
    std::memmove(const_cast<char*>(heap_data()), text.data(), text.size());
  } else {
    char* p = new_text(this, text.size());
    std::memcpy(p, text.data(), text.size());
    std::memcpy(bytes_, &p, sizeof p);
    bytes_[kTag] = kOnHeap;
  }
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::memcpy(bytes_ + 8, &n, sizeof n);
}

void Str::append(std::string_view text) {
  const size_t old = size();
  const size_t total = old + text.size();
  if (total <= kInPlace) {
    std::memmove(bytes_ + old, text.data(), text.size());
    bytes_[kTag] = static_cast<char>(total);
    return;
  }
  if (in_place() || total > capacity_of(heap_data())) {
    // Appending again and again takes room to grow, as a string does.
    char* p = new_text(this, std::max(total, old * 2));
    const std::string_view now = view();
    std::memcpy(p, now.data(), now.size());
    std::memcpy(p + old, text.data(), text.size());
    std::memcpy(bytes_, &p, sizeof p);
    bytes_[kTag] = kOnHeap;
  } else {
    std::memmove(const_cast<char*>(heap_data()) + old, text.data(), text.size());
  }
  const uint32_t n = static_cast<uint32_t>(total);
  std::memcpy(bytes_ + 8, &n, sizeof n);
}

// --- Children ----------------------------------------------------------------------

size_t KidList::size() const {
  size_t n = 0;
  for (const Node* k : *this) {
    (void)k;
    ++n;
  }
  return n;
}

void KidList::push_back(Node* kid) {
  if (kid->next) throw std::logic_error("gedcom::KidList: the node is in a list already");
  const uint32_t h = Tree::handle(kid);
  if (!last_) {
    kid->next = h;
  } else {
    Node* last = tree().at<Node>(last_);
    kid->next = last->next;
    last->next = h;
  }
  last_ = h;
}

void KidList::push_front(Node* kid) {
  if (!last_) return push_back(kid);
  if (kid->next) throw std::logic_error("gedcom::KidList: the node is in a list already");
  Node* last = tree().at<Node>(last_);
  kid->next = last->next;
  last->next = Tree::handle(kid);
}

void KidList::splice_back(KidList& other) {
  if (&other == this || !other.last_) return;
  if (last_) {
    const Tree& t = tree();
    Node* mine = t.at<Node>(last_);
    Node* theirs = t.at<Node>(other.last_);
    std::swap(mine->next, theirs->next);
  }
  last_ = other.last_;
  other.last_ = 0;
}

void KidList::remove(const Node* kid) {
  if (!last_ || !kid->next) return;
  const Tree& t = tree();
  const uint32_t h = Tree::handle(kid);
  Node* prev = t.at<Node>(last_);
  for (;;) {
    Node* at = t.at<Node>(prev->next);
    if (at == kid) break;
    if (prev->next == last_) return;  // went round: not a child
    prev = at;
  }
  Node* k = const_cast<Node*>(kid);
  if (k->next == h) {
    last_ = 0;  // the only child
  } else {
    prev->next = k->next;
    if (last_ == h) last_ = Tree::handle(prev);
  }
  k->next = 0;
}

std::vector<Node*> KidList::release() {
  std::vector<Node*> all;
  for (Node* k : *this) all.push_back(k);
  for (Node* k : all) k->next = 0;
  last_ = 0;
  return all;
}

void KidList::clear() { release(); }

// --- Nodes -------------------------------------------------------------------------

Node* Node::last(const char* n) const {
  if (kids.empty()) return nullptr;
  const uint16_t id = Tree::of(this).name_id(n);
  Node* found = nullptr;
  for (Node* k : kids)
    if (k->name_id == id) found = k;
  return found;
}

void Node::set_attr(const char* n, std::string_view value) {
  Tree& tree = Tree::of(this);
  const uint16_t id = tree.name_id(n);
  uint32_t* link = &attrs.first_;
  while (*link) {
    AttrList::Attr* a = tree.at<AttrList::Attr>(*link);
    if (a->name_id == id) {
      a->value = value;
      return;
    }
    link = &a->next;
  }
  AttrList::Attr* a = tree.new_attr();
  a->name_id = id;
  a->value = value;
  *link = Tree::handle(a);
}

void Node::erase_attr(const char* n) {
  const Tree& tree = Tree::of(this);
  const uint16_t id = tree.name_id(n);
  uint32_t* link = &attrs.first_;
  while (*link) {
    AttrList::Attr* a = tree.at<AttrList::Attr>(*link);
    if (a->name_id == id) {
      *link = a->next;
      return;
    }
    link = &a->next;
  }
}

void Node::remove_all(const char* n) {
  if (kids.empty()) return;
  const uint16_t id = Tree::of(this).name_id(n);
  kids.erase_if([id](const Node* k) { return k->name_id == id; });
}

bool Node::empty() const {
  if (!text.empty()) return false;
  for (const AttrList::Attr& a : attrs)
    if (!a.value.empty()) return false;
  for (const Node* k : kids)
    if (!k->empty()) return false;
  return true;
}

// --- The tree ----------------------------------------------------------------------

Node* Tree::make(const char* name) {
  const uint16_t id = name_id(name);
  Node* n = new (allocate(sizeof(Node), kAlign)) Node;
  n->name_id = id;
  return n;
}

Node* Tree::copy(const Node* from) {
  Node* n = make(name(from->name_id));
  n->text = from->text;
  for (const AttrList::Attr& a : from->attrs) n->set_attr(name(a.name_id), a.value);
  for (const Node* k : from->kids) n->kids.push_back(copy(k));
  return n;
}

char* Tree::bytes(size_t n) {
  if (n > kBlockBytes / 4) {
    char* p = static_cast<char*>(std::malloc(n));
    if (!p) throw std::bad_alloc();
    large_.push_back(p);
    return p;
  }
  return static_cast<char*>(allocate(n, alignof(uint32_t)));
}

uint16_t Tree::new_name_id(const char* name) const {
  // The same name from another translation unit may be another literal.
  for (size_t i = 0; i < names_.size(); ++i)
    if (std::strcmp(names_[i], name) == 0) return name_ids_[name] = static_cast<uint16_t>(i);
  if (names_.size() > UINT16_MAX) throw std::length_error("gedcom::Tree: too many names");
  names_.push_back(name);
  return name_ids_[name] = static_cast<uint16_t>(names_.size() - 1);
}

void Tree::new_block() {
  if (blocks_.size() >= kMaxBlocks) throw std::bad_alloc();
  void* p = std::aligned_alloc(kBlockBytes, kBlockBytes);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, kBlockBytes);
  auto* header = static_cast<BlockHeader*>(p);
  header->tree = this;
  header->index = static_cast<uint32_t>(blocks_.size());
  blocks_.push_back(static_cast<char*>(p));
  used_ = sizeof(BlockHeader);  // offset 0 of block 0 is the null handle
}

void Tree::clear() {
  for (char* b : blocks_) std::free(b);
  for (char* p : large_) std::free(p);
  blocks_.clear();
  large_.clear();
  used_ = 0;
}

void Tree::advise_huge_pages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);  // only advice: without huge pages the block works the same
#else
  (void)p;
  (void)size;
#endif
}

}  // namespace gedcom
