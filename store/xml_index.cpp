// Key indexes: binary search over the elements of one path by key texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_fill.h"
#include "store/xml_node.h"

namespace {

// A kept index's table is three quarters used at most: at a million records
// and more it is one of the largest arrays of an open database, and a
// probe over slots of 16 bytes stays within a cache line or two.
constexpr size_t kKeptQuarters = 3;

const char* key_text(const XmlNode* key) { return key && key->text() ? key->text() : ""; }

std::string key_path_of(const std::string& element, const std::string& key) {
  return element + "/" + key;  // an empty key ends in "/": the element itself
}

}  // namespace

void xml::drop_index(XmlCursorHandle cursor) {
  for (auto& index : indexes_) {
    if (index && index->cursor == cursor) index.reset();
  }
}

// Fills the index from its cursor: select and next over the element path,
// one entry per element, then sorts by key text in byte order.
int xml::rebuild_index(KeyIndex& index) {
  Cursor& c = cursors_[index.cursor];
  index.entries.clear();
  index.levels.clear();
  index.order.clear();
  index.generation = generation_;
  // Walking the elements fails at their end; the caller's error stays.
  KeepLastError keep;
  int n = 0;
  static_cast<void>(count(index.cursor, index.path.c_str(), &n));  // only a size hint
  index.entries.reserve(n);
  const std::string key = key_path_of(index.path, index.key_path);
  const std::string key2 = key_path_of(index.path, index.key2_path);
  if (select_plain(c, index.path) == 0) {
    index.depth = c.depth;
    do {
      index.entries.push_back({resolve(c, key, nullptr), index.two_keys ? resolve(c, key2, nullptr) : nullptr});
      index.levels.insert(index.levels.end(), c.levels.begin(), c.levels.begin() + c.depth);
    } while (next_plain(c, index.path) == 0);
  }
  index.order.resize(index.entries.size());
  std::iota(index.order.begin(), index.order.end(), 0u);
  std::vector<KeyIndex::Entry> sorted(index.entries.size());
  std::stable_sort(index.order.begin(), index.order.end(), [&](uint32_t a, uint32_t b) {
    const int r = strutil::compare(key_text(index.entries[a].key), key_text(index.entries[b].key));
    if (r || !index.two_keys) return r < 0;
    return strutil::compare(key_text(index.entries[a].key2), key_text(index.entries[b].key2)) < 0;
  });
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = index.entries[index.order[i]];
  index.entries.swap(sorted);
  return 0;
}

int xml::build_index(XmlCursorHandle cursor, const char* element_path, const char* key_path) {
  return build_index2(cursor, element_path, key_path, nullptr);
}

int xml::build_index2(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* key2_path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || !*element_path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, element_path, plain)) return 1;
  std::unique_ptr<KeyIndex>* slot = nullptr;
  for (auto& index : indexes_) {
    if (index && index->cursor == cursor) slot = &index;
  }
  for (auto& index : indexes_) {
    if (!slot && (!index || (index->entries.empty() && !index->kept))) slot = &index;
  }
  // Four indexes are held by other cursors: refuse rather than drop one of them.
  if (!slot) return err::fail(err::bad_parameter);
  *slot = std::make_unique<KeyIndex>();
  KeyIndex& index = **slot;
  index.cursor = cursor;
  index.path = plain;
  index.key_path = key_path ? key_path : "";
  index.two_keys = key2_path != nullptr;
  index.key2_path = key2_path ? key2_path : "";
  index.kept = !index.two_keys && kept_serves(*c, plain, index.key_path);
  return index.kept ? 0 : rebuild_index(index);
}

bool xml::kept_serves(const Cursor& c, std::string_view element, std::string_view key) const {
  if (kept_count_ == 0 || key.empty() || key.find('/') != std::string_view::npos) return false;
  const size_t slash = element.rfind('/');
  if (slash == std::string_view::npos) return false;
  const XmlNode* parent = resolve(c, element.substr(0, slash), nullptr);
  return parent && kept_for(parent, element.substr(slash + 1), key) != nullptr;
}

int xml::find2(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* value,
               const char* key2_path, const char* value2, bool no_scan) {
  Cursor* c = cursor_ptr(cursor);
  const bool two = key2_path != nullptr;
  if (!c || !element_path || !*element_path || !value || !*value || (two && (!value2 || !*value2))) {
    return err::fail(err::bad_parameter);
  }
  std::string plain;
  if (apply_predicates(*c, element_path, plain)) return 1;
  const std::string key = key_path ? key_path : "";
  const std::string key2 = two ? key2_path : "";
  for (auto& slot : indexes_) {
    KeyIndex* index = slot.get();
    if (!index || index->cursor != cursor || index->path != plain || index->key_path != key || index->two_keys != two ||
        index->key2_path != key2) {
      continue;
    }
    if (index->kept) {
      if (kept_serves(*c, plain, key)) {
        // A miss leaves the cursor where it was, as the index's own search does.
        const Cursor before = *c;
        const int kept = kept_select(*c, plain, key, value);
        if (kept == 0) return 0;
        if (kept > 0) {
          *c = before;
          break;
        }
        // Several elements share the key: the scan below finds the first.
        no_scan = false;
        break;
      }
      // The kept index went with its parent: this one is built after all.
      index->kept = false;
    }
    // Nodes may have been freed or moved since the build: never search a stale index.
    if (index->generation != generation_) rebuild_index(*index);
    long lo = 0, hi = static_cast<long>(index->entries.size()) - 1;
    while (lo <= hi) {
      const long mid = (lo + hi) / 2;
      const KeyIndex::Entry& e = index->entries[mid];
      int r = strutil::compare(value, key_text(e.key));
      if (!r && two) r = strutil::compare(value2, key_text(e.key2));
      if (r < 0) {
        hi = mid - 1;
      } else if (r > 0) {
        lo = mid + 1;
      } else {
        const Level* levels = &index->levels[static_cast<size_t>(index->order[mid]) * index->depth];
        std::copy(levels, levels + index->depth, c->levels.begin());
        c->depth = static_cast<uint8_t>(index->depth);
        return 0;
      }
    }
    break;
  }
  if (no_scan) return err::fail(err::no_data);
  if (!two) {
    // A kept index finds what the scan would, and leaves the cursor where it would.
    const int kept = kept_select(*c, plain, key, value);
    if (kept >= 0) return kept == 0 ? 0 : err::fail(err::no_data);
  }
  if (select_plain(*c, plain)) return err::fail(err::no_data);
  const std::string key_full = key_path_of(plain, key);
  const std::string key2_full = key_path_of(plain, key2);
  do {
    if (key_matches(resolve(*c, key_full, nullptr), value) &&
        (!two || key_matches(resolve(*c, key2_full, nullptr), value2))) {
      return 0;
    }
  } while (next_plain(*c, plain) == 0);
  return err::fail(err::no_data);
}

int xml::find(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* value, bool no_scan) {
  return find2(cursor, element_path, key_path, value, nullptr, nullptr, no_scan);
}

int xml::find_int(XmlCursorHandle cursor, const char* element_path, const char* key_path, int value, bool no_scan) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return find(cursor, element_path, key_path, buffer, no_scan);
}

int xml::find_int_doc(const char* element_path, const char* key_path, int value, bool no_scan) {
  return find_int(0, element_path, key_path, value, no_scan);
}

int xml::find_w_doc(const char* element_path, const char* key_path, const char16_t* value, bool no_scan) {
  const std::string utf8 = strutil::wide_to_utf8(value);
  return find(0, element_path, key_path, value ? utf8.c_str() : nullptr, no_scan);
}

int xml::find2_int_doc(const char* element_path, const char* key_path, const char* value, const char* key2_path,
                       int value2, bool no_scan) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value2);
  return find2(0, element_path, key_path, value, key2_path, buffer, no_scan);
}

// --- Kept indexes --------------------------------------------------------------------

namespace {

// Filling a kept index: members a thread, at most threads.

uint32_t hash_key(std::string_view text) { return static_cast<uint32_t>(std::hash<std::string_view>{}(text)); }

int kept_number(const XmlNode* member) { return member->flags >> XmlNode::kKeptIndexShift; }

uint8_t member_flags(int slot) {
  return static_cast<uint8_t>(XmlNode::kKeptMember | (slot << XmlNode::kKeptIndexShift));
}

// The text of a member's key: the first child of the key's name, when it
// carries text (an attribute, or an element with the text flag), as key
// predicates read it. False when it has none.
bool key_of(uint32_t key, const XmlNode* member, std::string_view* text) {
  for (const XmlNode* ch = member->child; ch; ch = ch->next) {
    if (ch->name_number != key) continue;
    if (!ch->is_attribute() && !ch->has_text()) return false;
    *text = ch->text() ? ch->text() : "";
    return true;
  }
  return false;
}

// The elements from the root down to node, node excluded; false when node is
// not below root. Walks with its own stack: documents may nest deeply.
bool path_to(const XmlNode* root, const XmlNode* node, std::vector<const XmlNode*>* out) {
  struct Item {
    const XmlNode* n;
    size_t depth;
  };
  std::vector<Item> pending{{root, 0}};
  std::vector<const XmlNode*> chain;
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    chain.resize(item.depth);
    if (item.n == node) {
      *out = chain;
      return true;
    }
    chain.push_back(item.n);
    for (const XmlNode* ch = item.n->child; ch; ch = ch->next) {
      if (!ch->is_attribute()) pending.push_back({ch, item.depth + 1});
    }
  }
  return false;
}

}  // namespace

void xml::kept_insert(KeptIndex& index, XmlNode* member, uint32_t order) {
  member->key_hash = 0;  // not in the table, until put there below
  std::string_view text;
  if (!key_of(index.key, member, &text)) return;
  if ((index.used + 1) * 4 > index.slots.size() * kKeptQuarters) {
    decltype(index.slots) old(std::max<size_t>(16, index.slots.size() * 2));
    old.swap(index.slots);
    const size_t mask = index.slots.size() - 1;
    for (const KeptIndex::Slot& s : old) {
      if (!s.node) continue;
      size_t i = s.hash & mask;
      while (index.slots[i].node) i = (i + 1) & mask;
      index.slots[i] = s;
    }
  }
  const uint32_t h = hash_key(text);
  const size_t mask = index.slots.size() - 1;
  size_t i = h & mask;
  while (index.slots[i].node) i = (i + 1) & mask;
  index.slots[i] = {h, order, member};
  member->key_hash = h;
  ++index.used;
}

// Linear probing with backward-shift deletion: no tombstones, so a probe
// always ends at the first free slot.
uint32_t xml::kept_erase(KeptIndex& index, XmlNode* member) {
  if (index.slots.empty()) return 0;
  const size_t mask = index.slots.size() - 1;
  size_t i = member->key_hash & mask;
  while (index.slots[i].node && index.slots[i].node != member) i = (i + 1) & mask;
  member->key_hash = 0;
  if (!index.slots[i].node) return 0;  // keyless: not in the table
  const uint32_t order = index.slots[i].order;
  --index.used;
  for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
    const KeptIndex::Slot& s = index.slots[j];
    if (!s.node) break;
    const size_t home = s.hash & mask;
    // s stays when its home lies cyclically in (i, j]; otherwise it fills the hole.
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    index.slots[i] = s;
    i = j;
  }
  index.slots[i] = {};
  return order;
}

xml::KeptIndex* xml::kept_of_member(const XmlNode* member) { return kept_[kept_number(member)].get(); }

void xml::kept_rekey(XmlNode* member) {
  KeptIndex* index = kept_of_member(member);
  if (!index) return;
  // Most writes below a member leave its key as it was: nothing to move.
  std::string_view text;
  if (member->key_hash != 0 && key_of(index->key, member, &text) && hash_key(text) == member->key_hash) return;
  uint32_t order = kept_erase(*index, member);
  if (order == 0) {
    // A member without a key has no slot: its order waits beside the table.
    const auto waiting = index->keyless_order.find(member);
    if (waiting != index->keyless_order.end()) {
      order = waiting->second;
      index->keyless_order.erase(waiting);
    } else {
      index->order_known = false;
    }
  }
  kept_insert(*index, member, order);
  if (member->key_hash == 0 && !key_of(index->key, member, &text) && order) index->keyless_order[member] = order;
}

void xml::kept_rekey_levels(const Level* levels, int count) {
  if (kept_count_ == 0) return;
  if (links_count_) links_touch_levels(levels, count);
  for (int i = 0; i < count; ++i) {
    if (levels[i].node->flags & XmlNode::kKeptMember) kept_rekey(levels[i].node);
  }
}

void xml::kept_mark(KeptIndex& index, const std::vector<const XmlNode*>& members) {
  index.marks.clear();
  for (size_t i = KeptIndex::kMarkStep; i <= members.size(); i += KeptIndex::kMarkStep) {
    index.marks.push_back({static_cast<uint32_t>(i), const_cast<XmlNode*>(members[i - 1])});
  }
  index.marks_valid = true;
}

uint32_t xml::kept_order_of(const KeptIndex& index, const XmlNode* member) const {
  if (!index.slots.empty() && member->key_hash != 0) {
    const size_t mask = index.slots.size() - 1;
    for (size_t i = member->key_hash & mask; index.slots[i].node; i = (i + 1) & mask) {
      if (index.slots[i].node == member) return index.slots[i].order;
    }
  }
  const auto waiting = index.keyless_order.find(member);
  return waiting == index.keyless_order.end() ? 0 : waiting->second;
}

// The marks on a member of that order (from the member itself, or from
// removed members after it) move to the member before it, when that one
// has a place, or else to none.
void xml::kept_unmark(KeptIndex& index, const XmlNode* member, uint32_t order, XmlNode* before) {
  if (index.marks.empty() || order == 0) return;
  const uint32_t before_order = before && (before->flags & XmlNode::kKeptMember) && kept_of_member(before) == &index
                                    ? kept_order_of(index, before)
                                    : 0;
  auto it = std::lower_bound(index.marks.begin(), index.marks.end(), order,
                             [](const KeptIndex::Mark& m, uint32_t o) { return m.order < o; });
  for (; it != index.marks.end() && (it->node == member || !it->node); ++it) {
    if (it->node == member) it->node = before_order ? before : nullptr;
  }
}

XmlNode** xml::kept_link_to(XmlNode* parent, XmlNode* node) {
  if (!(node->flags & XmlNode::kKeptMember)) return nullptr;
  KeptIndex* index = kept_of_member(node);
  if (!index || index->parent != parent) return nullptr;
  // A walk to place the members again costs what one walk to the member would.
  if (!index->marks_valid) kept_renumber(*index);
  if (index->marks.empty()) return nullptr;
  const uint32_t order = kept_order_of(*index, node);
  if (order == 0) return nullptr;
  auto& marks = index->marks;
  auto it = std::lower_bound(marks.begin(), marks.end(), order,
                             [](const KeptIndex::Mark& m, uint32_t o) { return m.order < o; });
  // The nearest mark below the member's order that still has a node.
  size_t skipped = 0;
  while (it != marks.begin() && !std::prev(it)->node) {
    --it;
    ++skipped;
  }
  XmlNode* from = it == marks.begin() ? nullptr : std::prev(it)->node;
  if (skipped > KeptIndex::kMarkStep) {
    // Many marks lost their nodes (a list emptied and filled again): they go.
    std::erase_if(marks, [](const KeptIndex::Mark& m) { return !m.node; });
  }
  XmlNode* before = from;
  XmlNode** link = from ? &from->next : &parent->child;
  while (*link && *link != node) {
    before = *link;
    link = &(*link)->next;
  }
  if (!*link) return nullptr;  // never so while the marks hold; the walk from the start finds it
  kept_unmark(*index, node, order, before);
  return link;
}

// Takes every child of the index's name as a member, anew. The list is
// walked once; the members are then marked and their keys hashed on a few
// threads, each writing the flags and key hash of its own members and
// reading only their children; and the table is filled on the same threads
// (fill_in_stretches).
void xml::kept_fill(KeptIndex& index) {
  using Slot = KeptIndex::Slot;
  const int number = static_cast<int>(
      std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.get() == &index; }) - kept_.begin());
  index.slots.clear();
  index.used = 0;
  index.last_known = true;
  index.order_known = true;
  index.keyless_order.clear();
  if (index.links) index.links->stale = true;
  std::vector<const XmlNode*> members;
  children_named(index.parent, index.name, &members);
  index.last = members.empty() ? nullptr : const_cast<XmlNode*>(members.back());
  const size_t n = members.size();
  index.next_order = static_cast<uint32_t>(n + 1);
  kept_mark(index, members);
  if (n == 0) return;
  const uint8_t mark = member_flags(number);
  std::vector<std::vector<std::pair<const XmlNode*, uint32_t>>> keyless;
  index.used = xml_fill::fill_in_stretches<Slot>(
      &index.slots, n,
      [&](xml_fill::Made<Slot>& made, size_t t, size_t begin, size_t end) {
        made.entries[t].reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
          auto* m = const_cast<XmlNode*>(members[i]);
          m->flags = static_cast<uint8_t>((m->flags & ~XmlNode::kKeptBits) | mark);
          m->key_hash = 0;
          std::string_view text;
          if (!key_of(index.key, m, &text)) {
            made.aside[t].push_back({m, static_cast<uint32_t>(i + 1)});
            continue;
          }
          m->key_hash = hash_key(text);
          made.entries[t].push_back({m->key_hash, static_cast<uint32_t>(i + 1), m});
        }
      },
      &keyless, kKeptQuarters);
  for (const auto& list : keyless) index.keyless_order.insert(list.begin(), list.end());
}

void xml::children_named(const XmlNode* parent, uint32_t name, std::vector<const XmlNode*>* out, bool attributes_too) {
  out->clear();
  for (const XmlNode* ch = parent ? parent->child : nullptr; ch; ch = ch->next) {
    ch->prefetch_following();
    if (ch->name_number == name && (attributes_too || !ch->is_attribute())) out->push_back(ch);
  }
}

void xml::records_named(const XmlNode* parent, uint32_t name, std::vector<const XmlNode*>* out,
                        bool attributes_too) const {
  constexpr size_t kLeastMarks = 2048;  // a shorter list is walked at once
  constexpr unsigned kThreads = 8;
  const KeptIndex* index = nullptr;
  if (parent && (parent->flags & XmlNode::kKeptParent)) {
    for (const auto& k : kept_) {
      if (k && k->parent == parent && k->name == name && k->marks_valid && k->marks.size() >= kLeastMarks) {
        index = k.get();
        break;
      }
    }
  }
  const size_t count = index ? slices::count_for(index->marks.size(), kLeastMarks / 2, kThreads) : 1;
  if (count <= 1) {
    children_named(parent, name, out, attributes_too);
    return;
  }
  // Marks lie in document order, each on a member: stretch t runs from its
  // first node up to the next stretch's first node.
  std::vector<const XmlNode*> starts{parent->child};
  std::vector<size_t> mark_at{0};
  for (size_t t = 1, m = 0; t < count; ++t) {
    for (m = std::max(m, index->marks.size() * t / count); m < index->marks.size(); ++m) {
      if (const XmlNode* node = index->marks[m].node; node && node != starts.back()) {
        starts.push_back(node);
        mark_at.push_back(m);
        ++m;
        break;
      }
    }
  }
  mark_at.push_back(index->marks.size());
  // The room is made here: what a worker allocates stays in its thread's
  // arena, whose top the C library keeps after it is freed.
  std::vector<std::vector<const XmlNode*>> parts(starts.size());
  for (size_t t = 0; t < parts.size(); ++t) {
    parts[t].reserve((mark_at[t + 1] - mark_at[t] + 1) * KeptIndex::kMarkStep);
  }
  slices::run(starts.size(), starts.size(), [&](size_t t, size_t, size_t) {
    const XmlNode* end = t + 1 < starts.size() ? starts[t + 1] : nullptr;
    for (const XmlNode* ch = starts[t]; ch != end; ch = ch->next) {
      ch->prefetch_following();
      if (ch->name_number == name && (attributes_too || !ch->is_attribute())) parts[t].push_back(ch);
    }
  });
  out->clear();
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  out->reserve(total);
  for (const auto& part : parts) out->insert(out->end(), part.begin(), part.end());
}

void xml::kept_drop(int slot) {
  KeptIndex* index = kept_[slot].get();
  if (!index) return;
  XmlNode* parent = index->parent;
  for (XmlNode* ch = parent->child; ch; ch = ch->next) {
    if ((ch->flags & XmlNode::kKeptMember) && kept_number(ch) == slot) {
      ch->flags &= static_cast<uint8_t>(~XmlNode::kKeptBits);
    }
  }
  if (index->links) --links_count_;
  kept_[slot].reset();
  --kept_count_;
  for (const auto& other : kept_) {
    if (other && other->parent == parent) return;
  }
  parent->flags &= static_cast<uint8_t>(~XmlNode::kKeptBits);
}

void xml::kept_adopt(XmlNode* parent, XmlNode* node, bool at_end) {
  if (kept_count_ == 0 || !(parent->flags & XmlNode::kKeptParent)) return;
  for (int slot = 0; slot < kMaxKeptIndexes; ++slot) {
    KeptIndex* index = kept_[slot].get();
    if (!index || index->parent != parent || index->name != node->name_number) continue;
    node->flags = static_cast<uint8_t>((node->flags & ~XmlNode::kKeptBits) | member_flags(slot));
    // Only a member at the end has a known place.
    const uint32_t order = at_end ? index->next_order++ : 0;
    if (!at_end) index->order_known = false;
    if (order % KeptIndex::kMarkStep == 0 && order && index->marks_valid) index->marks.push_back({order, node});
    kept_insert(*index, node, order);
    std::string_view text;
    if (order && !key_of(index->key, node, &text)) index->keyless_order[node] = order;
    if (index->links) index->links->changed.insert(node);
    if (at_end) {
      index->last = node;
      index->last_known = true;
    }
    return;
  }
}

void xml::kept_forget(XmlNode* node) {
  if (kept_count_ == 0 || !(node->flags & XmlNode::kKeptBits)) return;
  if (node->flags & XmlNode::kKeptParent) {
    for (int slot = 0; slot < kMaxKeptIndexes; ++slot) {
      if (kept_[slot] && kept_[slot]->parent == node) kept_drop(slot);
    }
  }
  if (node->flags & XmlNode::kKeptMember) {
    if (KeptIndex* index = kept_of_member(node)) {
      uint32_t order = kept_erase(*index, node);
      if (!index->keyless_order.empty()) {
        const auto waiting = index->keyless_order.find(node);
        if (waiting != index->keyless_order.end()) {
          order = waiting->second;
          index->keyless_order.erase(waiting);
        }
      }
      kept_unmark(*index, node, order, nullptr);
      if (index->links) {
        index->links->changed.erase(node);
        index->links->keyless.erase(node);
      }
      if (index->last == node) index->last_known = false;
    }
  }
  node->flags &= static_cast<uint8_t>(~XmlNode::kKeptBits);
}

// A copy detaches the target's children (they stay intact in the pool): an
// index over them is filled anew afterwards, and one whose parent goes with
// them is dropped.
void xml::kept_before_replace(const XmlNode* target) {
  for (int slot = 0; slot < kMaxKeptIndexes && kept_count_ > 0; ++slot) {
    KeptIndex* index = kept_[slot].get();
    if (!index) continue;
    if (index->parent == target) {
      // Its members are detached, never freed: they leave the links as
      // the table is filled anew.
      if (index->links) {
        index->links->changed.clear();
        index->links->keyless.clear();
      }
      for (XmlNode* ch = index->parent->child; ch; ch = ch->next) {
        if ((ch->flags & XmlNode::kKeptMember) && kept_number(ch) == slot) {
          ch->flags &= static_cast<uint8_t>(~XmlNode::kKeptBits);
        }
      }
    } else if (std::find(index->ancestors.begin(), index->ancestors.end(), target) != index->ancestors.end()) {
      kept_drop(slot);
    }
  }
}

void xml::kept_after_replace(const XmlNode* target) {
  for (auto& index : kept_) {
    if (index && index->parent == target) kept_fill(*index);
  }
}

xml::KeptIndex* xml::kept_for(const XmlNode* parent, std::string_view name, std::string_view key) const {
  if (!(parent->flags & XmlNode::kKeptParent)) return nullptr;
  for (auto& index : kept_) {
    if (index && index->parent == parent && name == NameTable::view(index->name) &&
        key == NameTable::view(index->key)) {
      return index.get();
    }
  }
  return nullptr;
}

xml::KeptIndex* xml::kept_by_name(const XmlNode* parent, uint32_t name) {
  if (!(parent->flags & XmlNode::kKeptParent)) return nullptr;
  for (auto& index : kept_) {
    if (index && index->parent == parent && index->name == name) return index.get();
  }
  return nullptr;
}

XmlNode* xml::kept_last(KeptIndex& index) {
  if (!index.last_known) {
    index.last = nullptr;
    for (XmlNode* ch = index.parent->child; ch; ch = ch->next) {
      if (ch->name_number == index.name && !ch->is_attribute()) index.last = ch;
    }
    index.last_known = true;
  }
  return index.last;
}

int xml::kept_probe(const KeptIndex& index, std::string_view value, XmlNode** found) const {
  *found = nullptr;
  if (index.slots.empty()) return 0;
  const uint32_t h = hash_key(value);
  const size_t mask = index.slots.size() - 1;
  for (size_t i = h & mask; index.slots[i].node; i = (i + 1) & mask) {
    const KeptIndex::Slot& s = index.slots[i];
    std::string_view text;
    if (s.hash != h || !key_of(index.key, s.node, &text) || text != value) continue;
    // Several elements share the key: the first in document order is
    // wanted, which only the scan knows.
    if (*found) return -1;
    *found = s.node;
  }
  return 0;
}

int xml::kept_member(const XmlNode* parent, std::string_view name, std::string_view key, std::string_view value,
                     const XmlNode** member) const {
  *member = nullptr;
  if (kept_count_ == 0 || !parent) return -1;
  const KeptIndex* index = kept_for(parent, name, key);
  if (!index) return -1;
  XmlNode* found = nullptr;
  if (kept_probe(*index, value, &found)) return -1;
  *member = found;
  return 0;
}

int xml::kept_select(Cursor& c, std::string_view element, std::string_view key, std::string_view value) {
  if (kept_count_ == 0 || key.empty() || key.find('/') != std::string_view::npos) return -1;
  const size_t slash = element.rfind('/');
  if (slash == std::string_view::npos) return -1;
  Resolved rec;
  XmlNode* parent = resolve(c, element.substr(0, slash), &rec);
  if (!parent || rec.count >= kMaxLevels) return -1;
  KeptIndex* index = kept_for(parent, element.substr(slash + 1), key);
  if (!index) return -1;
  XmlNode* found = nullptr;
  if (kept_probe(*index, value, &found)) return -1;
  // A miss leaves the cursor on the last element of the name, as the scan
  // does; with none the cursor stays where it was.
  XmlNode* target = found ? found : kept_last(*index);
  if (!target) return err::fail(err::bad_parameter);
  rec.levels[rec.count] = {target, kStaleIndex};
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count + 1, c.levels.begin());
  c.depth = static_cast<uint8_t>(rec.count + 1);
  return found ? 0 : err::fail(err::bad_parameter);
}

// The index of the path by key, made and registered but not filled; null
// with *result 0 when it is kept already, null with *result 1 on failure.
xml::KeptIndex* xml::kept_make(XmlCursorHandle cursor, const char* element_path, const char* key, int* result) {
  *result = 1;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || !*element_path || !key || !*key || std::strchr(key, '/')) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  std::string plain;
  if (apply_predicates(*c, element_path, plain)) return nullptr;
  const size_t slash = plain.rfind('/');
  if (slash == std::string::npos || slash + 1 == plain.size()) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  Resolved rec;
  XmlNode* parent = resolve(*c, std::string_view(plain).substr(0, slash), &rec);
  if (!parent || parent->is_attribute()) {
    err::fail(err::bad_data);
    return nullptr;
  }
  const std::string_view name = std::string_view(plain).substr(slash + 1);
  if (kept_for(parent, name, key)) {
    *result = 0;
    return nullptr;
  }
  auto it = std::find(kept_.begin(), kept_.end(), nullptr);
  if (it == kept_.end()) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  auto index = std::make_unique<KeptIndex>();
  index->parent = parent;
  index->name = pool_.intern_number(name.data(), name.size());
  index->key = pool_.intern_number(key, std::strlen(key));
  if (index->name == NameTable::kNone || index->key == NameTable::kNone) {
    err::fail(err::memory);
    return nullptr;
  }
  if (c->root == cursors_[0].root) {
    for (int i = 0; i + 1 < rec.count; ++i) index->ancestors.push_back(rec.levels[i].node);
  } else {
    path_to(cursors_[0].root ? cursors_[0].root : c->root, parent, &index->ancestors);
  }
  *it = std::move(index);
  ++kept_count_;
  parent->flags |= XmlNode::kKeptParent;
  *result = 0;
  return it->get();
}

int xml::keep_index(XmlCursorHandle cursor, const char* element_path, const char* key) {
  int result;
  if (KeptIndex* index = kept_make(cursor, element_path, key, &result)) kept_fill(*index);
  return result;
}

int xml::keep_indexes(XmlCursorHandle cursor, std::initializer_list<const char*> element_paths, const char* key) {
  std::vector<KeptIndex*> made;
  int first_error = 0;
  for (const char* path : element_paths) {
    int result;
    if (KeptIndex* index = kept_make(cursor, path, key, &result)) made.push_back(index);
    if (result && !first_error) first_error = g_last_error;
  }
  // Fills may run at once when neither walks, or reads the children of, the
  // members of the other, whose flags it writes.
  const auto member_of = [](const KeptIndex& inner, const KeptIndex& outer) {
    return !inner.ancestors.empty() && inner.ancestors.back() == outer.parent &&
           inner.parent->name_number == outer.name;
  };
  bool apart = true;
  for (size_t i = 0; i < made.size(); ++i) {
    for (size_t j = i + 1; j < made.size(); ++j) {
      const KeptIndex& a = *made[i];
      const KeptIndex& b = *made[j];
      apart = apart && a.parent != b.parent && !member_of(a, b) && !member_of(b, a);
    }
  }
  slices::run(made.size(), apart ? made.size() : 1, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) kept_fill(*made[i]);
  });
  return first_error ? err::fail(first_error) : 0;
}

bool xml::kept_as_filled() {
  for (int slot = 0; slot < kMaxKeptIndexes; ++slot) {
    KeptIndex* index = kept_[slot].get();
    if (!index) continue;
    std::vector<const XmlNode*> members;
    children_named(index->parent, index->name, &members);
    const auto slot_of = [&](const XmlNode* m) -> const KeptIndex::Slot* {
      if (index->slots.empty()) return nullptr;
      const size_t mask = index->slots.size() - 1;
      for (size_t i = m->key_hash & mask; index->slots[i].node; i = (i + 1) & mask) {
        if (index->slots[i].node == m) return &index->slots[i];
      }
      return nullptr;
    };
    size_t keyed = 0;
    uint32_t previous = 0;
    for (const XmlNode* m : members) {
      if (!(m->flags & XmlNode::kKeptMember) || kept_number(m) != slot) return false;
      std::string_view text;
      uint32_t order = 0;
      if (key_of(index->key, m, &text)) {
        const KeptIndex::Slot* s = slot_of(m);
        if (!s || s->hash != hash_key(text) || m->key_hash != s->hash) return false;
        order = s->order;
        ++keyed;
      } else {
        const auto waiting = index->keyless_order.find(m);
        if (waiting != index->keyless_order.end()) order = waiting->second;
      }
      // While the order is known, every member has one; the known ones
      // rise in document order while the order or the marks hold.
      if (index->order_known && !order) return false;
      if ((index->order_known || index->marks_valid) && order && order <= previous) return false;
      if (order) previous = order;
    }
    if (keyed != index->used) return false;
    if (index->order_known && previous >= index->next_order) return false;
    if (index->last_known && index->last != (members.empty() ? nullptr : members.back())) return false;
    if (index->links && !links_as_filled(*index)) return false;
    if (index->marks_valid) {
      const std::unordered_set<const XmlNode*> in_list(members.begin(), members.end());
      uint32_t below = 0;
      for (const KeptIndex::Mark& m : index->marks) {
        if (m.order <= below) return false;
        below = m.order;
        if (!m.node) continue;
        const uint32_t order = kept_order_of(*index, m.node);
        if (!in_list.count(m.node) || order == 0 || order > m.order) return false;
      }
    }
  }
  return true;
}
