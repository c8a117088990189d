// The node of an xml document. Only the engine's own sources change nodes;
// readers that look at many fields of many records (the persons list's sort
// keys) may walk them read-only through `const XmlNode*`, where a path
// lookup per field would be too slow.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/memutil.h"
#include "store/xml.h"

// 32 bytes: names are numbers of the process's table of names, a text of up
// to 7 bytes sits in the node itself, and a namespace prefix (almost never
// there) is kept by the document beside the tree.
struct XmlNode {
  static constexpr uint8_t kInlineText = 1;  // the text's bytes are in the node
  static constexpr uint8_t kAttribute = 2;
  static constexpr uint8_t kHasText = 4;
  // Kept indexes: the element whose children one is kept over, and one of
  // those children, with the number of its index in the top bits. Never
  // copied to another node.
  static constexpr uint8_t kKeptParent = 8;
  static constexpr uint8_t kKeptMember = 16;
  static constexpr int kKeptIndexShift = 5;
  static constexpr uint8_t kKeptBits = 0xF8;
  static constexpr size_t kInlineMax = 7;  // text bytes, the terminator not counted

  uint32_t flags : 8 = 0;
  uint32_t name_number : 23 = 0;  // in NameTable
  // The text is a copy shared with equal texts of the pool
  // (MemBuf::share): never given back, never changed in place.
  uint32_t text_shared : 1 = 0;
  uint32_t key_hash = 0;          // a kept member's key in its index
  XmlNode* next = nullptr;        // next sibling
  XmlNode* child = nullptr;       // first child; attributes and elements share the list
  // A terminated text of up to 7 bytes (kInlineText), else a pointer to a
  // pool copy, to the pool's shared empty string, or null.
  alignas(8) char text_bytes[8] = {};

  // A fresh node of the pool with the name of that number. Index membership
  // is never copied; a text is set apart. Null when the pool serves nothing.
  static XmlNode* make(MemBuf& pool, uint32_t name_number, uint8_t flags) {
    void* mem = pool.alloc(nullptr, sizeof(XmlNode));
    if (!mem) return nullptr;
    auto* node = new (mem) XmlNode;
    node->flags = flags & static_cast<uint8_t>(~(kKeptBits | kInlineText));
    node->name_number = name_number;
    return node;
  }

  // The raw text: inline, in the pool, or null.
  const char* text() const { return (flags & kInlineText) ? text_bytes : text_piece(); }
  // The pool piece of the text; null when there is none or it is inline.
  char* text_piece() const {
    if (flags & kInlineText) return nullptr;
    char* p;
    std::memcpy(&p, text_bytes, sizeof p);
    return p;
  }
  void set_text_piece(char* p) {
    flags &= static_cast<uint8_t>(~kInlineText);
    text_shared = 0;
    std::memcpy(text_bytes, &p, sizeof p);
  }
  // n bytes, at most kInlineMax, copied into the node.
  void set_inline_text(const char* s, size_t n) {
    flags |= kInlineText;
    text_shared = 0;
    std::memset(text_bytes, 0, sizeof text_bytes);
    std::memcpy(text_bytes, s, n);
  }

  // The text of a node that has none yet: the n bytes at s, in the node when
  // short, else the pool's shared copy or a terminated copy of its own.
  void set_text_copy(MemBuf& pool, const char* s, size_t n) {
    if (n <= kInlineMax) {
      set_inline_text(s, n);
      return;
    }
    if (n <= MemBuf::kMaxShared) {
      set_text_piece(const_cast<char*>(pool.share(s, n)));
      text_shared = 1;
      return;
    }
    auto* copy = static_cast<char*>(pool.alloc(nullptr, n + 1));
    std::memcpy(copy, s, n);
    copy[n] = 0;
    set_text_piece(copy);
  }
  // Takes over the text of a node made only to hold it (set_text_copy).
  void take_text(const XmlNode& holder) {
    flags = static_cast<uint8_t>((flags & ~kInlineText) | (holder.flags & kInlineText));
    text_shared = holder.text_shared;
    std::memcpy(text_bytes, holder.text_bytes, sizeof text_bytes);
  }

  // The read-only view for readers outside the engine: these stay whatever
  // the node's layout becomes.
  const XmlNode* first_child() const { return child; }
  const XmlNode* next_sibling() const { return next; }
  // Interned: equal names are equal pointers.
  const char* local_name() const { return NameTable::text(name_number); }
  bool same_name(const XmlNode* other) const { return name_number == other->name_number; }
  // The text of an attribute or of an element with the text flag; null when
  // the node carries none.
  const char* text_or_null() const { return (is_attribute() || has_text()) ? text() : nullptr; }

  // A parsed document's records lie one after another in memory, each with
  // its subtree: a walk over a long list of them asks for the memory of the
  // next few records before it reaches them, instead of waiting at each.
  void prefetch_following() const {
    const char* at = reinterpret_cast<const char*>(this);
    for (int k = 1; k <= 4; ++k) __builtin_prefetch(at + k * 1024);
  }

  bool is_attribute() const { return flags & kAttribute; }
  bool has_text() const { return flags & kHasText; }
  // A key node matches a value when it carries text (an attribute, or an
  // element with the text flag) equal to it; other nodes never match.
  bool key_matches(std::string_view value) const {
    const char* t = text();
    return (is_attribute() || has_text()) && std::string_view(t ? t : "") == value;
  }
  bool name_is(std::string_view n) const {
    return NameTable::length(name_number) == n.size() && std::memcmp(local_name(), n.data(), n.size()) == 0;
  }
  bool has_element_child() const {
    for (const XmlNode* ch = child; ch; ch = ch->next) {
      if (!ch->is_attribute()) return true;
    }
    return false;
  }
  // The first child (attribute or element) of the name; null when none.
  XmlNode* child_named(std::string_view n) const {
    for (XmlNode* ch = child; ch; ch = ch->next) {
      if (ch->name_is(n)) return ch;
    }
    return nullptr;
  }
  // The first child (attribute or element) of the name of that number (in
  // NameTable; kNone finds none); null when none.
  XmlNode* child_numbered(uint32_t number) const {
    for (XmlNode* ch = child; ch; ch = ch->next) {
      if (ch->name_number == number) return ch;
    }
    return nullptr;
  }
  // Links node after the last child.
  void append_child(XmlNode* node) {
    XmlNode** link = &child;
    while (*link) link = &(*link)->next;
    *link = node;
  }
};

static_assert(sizeof(XmlNode) == 32, "nodes are most of an open database's memory");

// A key node that may be missing matches nothing.
inline bool key_matches(const XmlNode* key, std::string_view value) { return key && key->key_matches(value); }

// Whether pred holds for any node below top, attributes included. Walks with
// its own stack: documents read from files may nest deeply.
template <class Pred>
bool any_below(const XmlNode* top, Pred pred) {
  std::vector<const XmlNode*> pending;
  if (top->child) pending.push_back(top->child);
  while (!pending.empty()) {
    const XmlNode* n = pending.back();
    pending.pop_back();
    if (pred(n)) return true;
    if (n->next) pending.push_back(n->next);
    if (n->child) pending.push_back(n->child);
  }
  return false;
}

// A path walked with the level of every component recorded.
struct xml::Resolved {
  std::array<Level, kMaxLevels> levels{};
  int count = 0;
};

// A key index: the indexed elements of one cursor, sorted by their key texts,
// each with the cursor's levels on that element.
struct xml::KeyIndex {
  struct Entry {
    XmlNode* key = nullptr;
    XmlNode* key2 = nullptr;
  };
  XmlCursorHandle cursor = xml::kNoCursor;
  std::string path;      // element path, predicates resolved
  std::string key_path;  // below the element; "" names the element itself
  std::string key2_path;
  bool two_keys = false;
  // Served by the kept index over the same elements and key: nothing of
  // its own to build, or to build again after a change.
  bool kept = false;
  uint64_t generation = 0;
  int depth = 0;
  std::vector<Entry> entries;
  std::vector<Level> levels;    // depth levels for each entry, in entry order
  std::vector<uint32_t> order;  // entry i's levels start at order[i] * depth
};

// An index the engine keeps current: the children of one name of one
// element, by the text of one key (an attribute or child of theirs), in an
// open-addressing table of element pointers. Every member is in the table
// exactly while it has a key (the key's text hashed into key_hash), so a
// lookup that finds nothing is a sure miss.
// Which members of a kept index link to a number, by fields of theirs (an
// attribute or child, or a child's child: "pid", "plinks/plink"). Entries
// name the member by its key's hash, never by its node: an entry outlives
// its member or a change of its field harmlessly, because every lookup
// checks each member found against its fields as they are then. So the
// table only grows while the document changes, from the members changed
// since the last lookup, and is filled anew when it has doubled.
struct xml::KeptLinks {
  struct Field {
    uint32_t first = 0;                  // numbers of names
    uint32_t second = NameTable::kNone;  // kNone: the field is first itself
  };
  struct Entry {
    uint32_t hash = 0;    // the number's, never 0; 0: free
    uint32_t member = 0;  // the member's key hash, as the kept index has it
    bool free() const { return hash == 0; }
  };
  std::vector<Field> fields;
  memutil::LastingVector<Entry> slots;  // a power of two in size, at most three quarters used
  size_t used = 0;
  size_t used_at_fill = 0;
  bool stale = true;  // filled anew before the next lookup
  // Members changed since the last lookup; members without a key, which no
  // entry can name, are looked at by every lookup.
  std::unordered_set<XmlNode*> changed;
  std::unordered_set<const XmlNode*> keyless;
};

struct xml::KeptIndex {
  struct Slot {
    uint32_t hash = 0;
    uint32_t order = 0;       // the member's place in document order, while order_known
    XmlNode* node = nullptr;  // null: free
    bool free() const { return !node; }
  };
  XmlNode* parent = nullptr;
  uint32_t name = 0;  // numbers of names
  uint32_t key = 0;
  // The ancestors of the parent, root first: replacing one of them by a
  // copy detaches the parent without freeing it.
  std::vector<const XmlNode*> ancestors;
  XmlNode* last = nullptr;  // the last member in document order
  bool last_known = true;
  memutil::LastingVector<Slot> slots;  // a power of two in size, at most three quarters used
  size_t used = 0;
  // The members' order: rising in document order, the next one at the end
  // taking next_order; an insertion before the end or a sort loses it
  // until the next walk.
  uint32_t next_order = 1;  // 0: none
  bool order_known = true;
  // The order of the few members without a key, which have no slot.
  std::unordered_map<const XmlNode*, uint32_t> keyless_order;
  // Where a removal starts its search for the member before the removed
  // one, instead of at the list's start: every kMarkStep-th member by
  // order, each mark's node lying before every member of a greater order.
  // A removed mark's node gives way to the member before it, or to none
  // (null). Rising in order and in document order; built by each walk and
  // extended by appends, lost by a sort until the next walk.
  static constexpr uint32_t kMarkStep = 64;
  struct Mark {
    uint32_t order = 0;
    XmlNode* node = nullptr;
  };
  std::vector<Mark> marks;
  bool marks_valid = true;
  std::unique_ptr<KeptLinks> links;
};
