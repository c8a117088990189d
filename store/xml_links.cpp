// Kept links: which members of a kept index name a number in some fields of
// theirs, kept current by the engine beside the index (see KeptLinks).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_fill.h"
#include "store/xml_node.h"

namespace {

// Never 0, which marks a free slot.
uint32_t hash_number(int number) {
  // The number is mixed as unsigned, so negative numbers hash too. Setting the lowest bit at the
  // end lets two different hashes become one value, so an equal hash is only a hint and linked()
  // reads the member's own text again.
  uint32_t h = static_cast<uint32_t>(number);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h | 1u;
}

// The bits of the flags from this shift upward are the index's place in kept_. They mean something
// only while kKeptMember is set, so callers test that flag first.
int kept_number(const XmlNode* member) { return member->flags >> XmlNode::kKeptIndexShift; }

// Calls visit(number) for every number a member names in the fields of the
// mask: the texts of every child of the first name, or of every child of
// the second name below them. Nodes without text name nothing; nor does 0.
template <class Fields, class Visit>
void each_number(const Fields& fields, unsigned mask, const XmlNode* member, Visit visit) {
  // A text that reads as 0 is dropped here, so no entry is ever made for 0; linked() refuses to
  // look 0 up for the same reason.
  const auto number_of = [&](const XmlNode* n) {
    if (const char* text = n->text_or_null()) {
      if (const int number = strutil::read_int(text)) visit(number);
    }
  };
  // Bit f of the mask stands for field f, in the order given to keep_links: a mask of 5 reads
  // fields 0 and 2.
  for (size_t f = 0; f < fields.size(); ++f) {
    if (!(mask & (1u << f))) continue;
    const auto& field = fields[f];
    for (const XmlNode* ch = member->first_child(); ch; ch = ch->next_sibling()) {
      if (ch->name_number != field.first) continue;
      // Without a second name the number is the child's own text, and nothing below the child is
      // read.
      if (field.second == NameTable::kNone) {
        number_of(ch);
        continue;
      }
      for (const XmlNode* g = ch->first_child(); g; g = g->next_sibling()) {
        if (g->name_number == field.second) number_of(g);
      }
    }
  }
}

template <class Fields>
bool names_number(const Fields& fields, unsigned mask, const XmlNode* member, int number) {
  // The visitor cannot stop the walk, so the fields are read to the end even after a match.
  bool found = false;
  each_number(fields, mask, member, [&](int n) { found = found || n == number; });
  return found;
}

// The text of a member's key, as the kept index reads it.
bool has_key(uint32_t key, const XmlNode* member) {
  // Only the first child with the key's name decides: a later one with text does not count. An
  // attribute counts as a key even when its text is empty.
  for (const XmlNode* ch = member->first_child(); ch; ch = ch->next_sibling()) {
    if (ch->name_number == key) return ch->is_attribute() || ch->has_text();
  }
  return false;
}

constexpr unsigned kAllFields = ~0u;

// The links' table is three quarters used at most: it holds a few entries a
// member, and a lookup's probe is short all the same.
constexpr size_t kLinkQuarters = 3;

// Each number a member names, once: an entry stands for the member whatever
// field names it (an event's partners are among its linked persons too).
template <class Fields, class Visit>
void each_distinct(const Fields& fields, const XmlNode* member, Visit visit) {
  // Only the first sixteen different numbers are remembered. From the seventeenth on, a repeated
  // number is visited again, so visitors must bear duplicates: links_add drops an entry it already
  // has, and linked() skips a member hash it has already taken.
  int seen[16];
  size_t count = 0;
  each_number(fields, kAllFields, member, [&](int n) {
    if (std::find(seen, seen + count, n) != seen + count) return;
    if (count < std::size(seen)) seen[count++] = n;
    visit(n);
  });
}

}  // namespace

// Null means that the node is no member, or that its index keeps no links. The index stays owned
// by kept_.
xml::KeptIndex* xml::links_of_member(const XmlNode* node) {
  if (!(node->flags & XmlNode::kKeptMember)) return nullptr;
  KeptIndex* index = kept_[kept_number(node)].get();
  return index && index->links ? index : nullptr;
}

void xml::links_touch_levels(const Level* levels, int count) {
  // The loop does not stop at the first hit: a path may pass through members of several indexes,
  // and each must be read again.
  for (int i = 0; i < count; ++i) {
    if (KeptIndex* index = links_of_member(levels[i].node)) index->links->changed.insert(levels[i].node);
  }
  if (links_watched_count_ == 0 || count == 0) return;
  // Levels start at their cursor's root: one that may lie inside a member
  // cannot say which member changed.
  for (int k = 0; k < kMaxCursors; ++k) {
    // Every index with links goes stale, because the root does not tell which one holds the
    // changed field. After that no other cursor can add anything, hence the return.
    if (!links_watched_[k] || cursors_[k].root != levels[0].node) continue;
    for (auto& index : kept_) {
      if (index && index->links) index->links->stale = true;
    }
    return;
  }
}

void xml::links_after_append(const XmlNode* parent, const XmlNode* first) {
  // When the parent is itself a member, it alone needs reading again, so the indexes can stay as
  // they are.
  if (KeptIndex* index = links_of_member(parent)) {
    index->links->changed.insert(const_cast<XmlNode*>(parent));
    return;
  }
  // A parent that is no member may be a member's child holding a field.
  for (auto& index : kept_) {
    if (!index || !index->links) continue;
    for (const auto& field : index->links->fields) {
      // Fields of one name lie directly under a member, which the branch above covers. Here only
      // the second level matters: for a field "a/b", a "b" appended under an "a" makes the links
      // stale.
      if (field.second == NameTable::kNone || parent->name_number != field.first) continue;
      for (const XmlNode* n = first; n; n = n->next) {
        if (n->name_number == field.second) index->links->stale = true;
      }
    }
  }
}

// Whether a node that is no member may hold a member's fields: its name is
// one of theirs.
bool xml::links_may_hold_fields(const XmlNode* node) {
  // A member gives false although its name might match, since a change in it can be noted for that
  // member alone, without a full fill.
  if (links_count_ == 0 || !node || links_of_member(node)) return false;
  for (auto& index : kept_) {
    if (!index || !index->links) continue;
    for (const auto& field : index->links->fields) {
      if (node->name_number == field.first || node->name_number == field.second) return true;
    }
  }
  return false;
}

void xml::links_touch_inside(const XmlNode* node) {
  if (!links_may_hold_fields(node)) return;
  // The member above the node is not looked for, so the next lookup in each index with links pays
  // for a full fill.
  for (auto& index : kept_) {
    if (index && index->links) index->links->stale = true;
  }
}

void xml::links_watch(XmlCursorHandle cursor, const XmlNode* root) {
  // Dropping the old watch first keeps the count right when a cursor is given a new root: it is
  // counted once at most.
  links_unwatch(cursor);
  if (links_may_hold_fields(root)) {
    links_watched_[cursor] = true;
    ++links_watched_count_;
  }
}

void xml::links_unwatch(XmlCursorHandle cursor) {
  // The count must equal the number of set flags, as links_touch_levels skips its search of the
  // cursors when it is 0. Calling this for a cursor that is not watched changes nothing.
  if (cursor < kMaxCursors && links_watched_[cursor]) {
    links_watched_[cursor] = false;
    --links_watched_count_;
  }
}

// Every member's numbers anew, on a few threads that only read the members.
void xml::links_fill(KeptIndex& index) {
  KeptLinks& links = *index.links;
  // Everything is read afresh below, so changes noted so far are covered and must not be replayed.
  links.changed.clear();
  links.keyless.clear();
  links.stale = false;
  std::vector<const XmlNode*> members;
  records_named(index.parent, index.name, &members);
  // Members without a key are gathered in separate lists during the threaded part and enter the
  // shared set only afterwards, on the calling thread.
  std::vector<std::vector<std::pair<const XmlNode*, uint32_t>>> keyless;
  using Entry = KeptLinks::Entry;
  links.used = xml_fill::fill_in_stretches<Entry>(
      &links.slots, members.size(),
      [&](xml_fill::Made<Entry>& made, size_t t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          const XmlNode* m = members[i];
          if (!has_key(index.key, m)) {
            made.aside[t].push_back({m, 0});
            continue;
          }
          // An entry pairs the number's hash with the member's key hash, not with its node. The
          // node is found later through the kept index's own slots, which is why a member without
          // a key cannot have entries.
          each_distinct(links.fields, m, [&](int n) { made.entries[t].push_back({hash_number(n), m->key_hash}); });
        }
      },
      &keyless, kLinkQuarters);
  for (const auto& list : keyless) {
    for (const auto& item : list) links.keyless.insert(item.first);
  }
  // This is the baseline from which links_catch_up judges how far the table has grown through
  // later changes.
  links.used_at_fill = links.used;
}

void xml::links_add(KeptLinks& links, uint32_t value, uint32_t member) {
  if (!links.slots.empty()) {
    const size_t mask = links.slots.size() - 1;
    // The probe ends at the first free slot. The load limit guarantees there is one, and the mask
    // requires a table size that is a power of two.
    for (size_t i = value & mask; !links.slots[i].free(); i = (i + 1) & mask) {
      if (links.slots[i].hash == value && links.slots[i].member == member) return;
    }
  }
  // With 16 slots the twelfth entry still fits (48 is not above 48), while the thirteenth (52)
  // doubles the table to 32. An empty table starts at 16.
  if ((links.used + 1) * 4 > links.slots.size() * kLinkQuarters) {
    decltype(links.slots) old(std::max<size_t>(16, links.slots.size() * 2));
    old.swap(links.slots);
    const size_t mask = links.slots.size() - 1;
    for (const KeptLinks::Entry& e : old) {
      if (e.free()) continue;
      // Places depend on the table's size, so each entry is probed anew. Entries in the old table
      // need no test for duplicates here.
      size_t i = e.hash & mask;
      while (!links.slots[i].free()) i = (i + 1) & mask;
      links.slots[i] = e;
    }
  }
  // The mask is taken again because the table may just have grown.
  const size_t mask = links.slots.size() - 1;
  size_t i = value & mask;
  while (!links.slots[i].free()) i = (i + 1) & mask;
  links.slots[i] = {value, member};
  ++links.used;
}

// The members changed since the last lookup name their numbers now; the
// entries of what they named before stay until the next fill.
void xml::links_catch_up(KeptIndex& index) {
  KeptLinks& links = *index.links;
  // Entries are only ever added between fills, so outdated ones pile up. After a fill of 1000
  // entries, the table is rebuilt once it holds more than 6096.
  if (!links.stale && links.used > 2 * links.used_at_fill + 4096) links.stale = true;
  if (links.stale) {
    links_fill(index);
    return;
  }
  // The nodes in this set are followed here, so a member must still be alive when the next lookup
  // comes.
  for (XmlNode* m : links.changed) {
    if (!has_key(index.key, m)) {
      links.keyless.insert(m);
      continue;
    }
    // A member that has gained a key must leave this set, or links_as_filled would count one
    // keyless member too many.
    links.keyless.erase(m);
    each_distinct(links.fields, m, [&](int n) { links_add(links, hash_number(n), m->key_hash); });
  }
  links.changed.clear();
}

void xml::kept_renumber(KeptIndex& index) {
  std::vector<const XmlNode*> members;
  children_named(index.parent, index.name, &members);
  index.keyless_order.clear();
  const size_t mask = index.slots.empty() ? 0 : index.slots.size() - 1;
  for (size_t i = 0; i < members.size(); ++i) {
    const XmlNode* m = members[i];
    // Orders start at 1, because linked() uses 0 for a member whose place is unknown.
    const auto order = static_cast<uint32_t>(i + 1);
    bool slotted = false;
    if (!index.slots.empty() && has_key(index.key, m)) {
      for (size_t s = m->key_hash & mask; index.slots[s].node; s = (s + 1) & mask) {
        // The node itself is compared, not its hash, since several members may share a key hash.
        if (index.slots[s].node == m) {
          index.slots[s].order = order;
          slotted = true;
          break;
        }
      }
    }
    // Each member ends up with its order either in its slot or in this map, and linked() relies on
    // that when it places its finds.
    if (!slotted) index.keyless_order[m] = order;
  }
  index.next_order = static_cast<uint32_t>(members.size() + 1);
  index.order_known = true;
  kept_mark(index, members);
}

int xml::keep_links(XmlCursorHandle cursor, const char* element_path, std::initializer_list<const char*> fields) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || fields.size() == 0 || fields.size() > kMaxLinkFields) {
    return err::fail(err::bad_parameter);
  }
  std::vector<KeptLinks::Field> parsed;
  for (const char* f : fields) {
    // A null field becomes an empty text, which the test below refuses. "a" and "a/b" pass; "/b",
    // "a/" and "a/b/c" do not.
    const std::string_view text(f ? f : "");
    const size_t slash = text.find('/');
    const std::string_view first = text.substr(0, slash);
    const std::string_view second = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (first.empty() || (slash != std::string_view::npos && second.empty()) ||
        second.find('/') != std::string_view::npos) {
      return err::fail(err::bad_parameter);
    }
    KeptLinks::Field field;
    field.first = pool_.intern_number(first.data(), first.size());
    if (!second.empty()) field.second = pool_.intern_number(second.data(), second.size());
    if (field.first == NameTable::kNone || (!second.empty() && field.second == NameTable::kNone)) {
      return err::fail(err::memory);
    }
    parsed.push_back(field);
  }
  std::string plain;
  if (apply_predicates(*c, element_path, plain)) return 1;
  const size_t slash = plain.rfind('/');
  if (slash == std::string::npos) return err::fail(err::bad_parameter);
  XmlNode* parent = resolve(*c, std::string_view(plain).substr(0, slash), nullptr);
  KeptIndex* index = nullptr;
  if (parent) {
    const uint32_t name = pool_.find_number(std::string_view(plain).substr(slash + 1));
    index = kept_by_name(parent, name);
  }
  if (!index) return err::fail(err::bad_data);
  // The fields of the first successful call stay in force: a later call for the same index
  // succeeds without replacing them.
  if (index->links) return 0;
  index->links = std::make_unique<KeptLinks>();
  index->links->fields = std::move(parsed);
  ++links_count_;
  // The fill reads the fields, so they must be in place before it.
  links_fill(*index);
  return 0;
}

int xml::linked(XmlCursorHandle cursor, const char* element_path, unsigned field_mask, int number,
                std::vector<const XmlNode*>* out) {
  // The list is emptied before any check, so a failed call leaves no earlier results in it.
  if (out) out->clear();
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || !out) return err::fail(err::bad_parameter);
  if (number == 0) return err::fail(err::bad_parameter);
  const std::string_view path(element_path);
  const size_t slash = path.rfind('/');
  if (links_count_ == 0 || slash == std::string_view::npos) return err::fail(err::bad_data);
  XmlNode* parent = resolve(*c, path.substr(0, slash), nullptr);
  KeptIndex* index = parent ? kept_by_name(parent, pool_.find_number(path.substr(slash + 1))) : nullptr;
  if (!index || !index->links) return err::fail(err::bad_data);
  // This must come before the table is read, or members changed since the last lookup would be
  // missed.
  links_catch_up(*index);
  const KeptLinks& links = *index->links;

  struct Found {
    uint32_t order;
    const XmlNode* node;
  };
  std::vector<Found> found;
  bool unplaced = false;
  const auto take = [&](const XmlNode* m, uint32_t order) {
    // An entry only suggests a member: it may be outdated, come from a field outside the mask, or
    // share its hash with another number. The member's present text decides.
    if (!names_number(links.fields, field_mask, m, number)) return;
    found.push_back({order, m});
    unplaced = unplaced || order == 0;
  };
  // Both masks below need a table with at least one slot.
  if (!links.slots.empty() && !index->slots.empty()) {
    const uint32_t h = hash_number(number);
    const size_t mask = links.slots.size() - 1;
    const size_t kept_mask = index->slots.size() - 1;
    std::vector<uint32_t> members;
    for (size_t i = h & mask; !links.slots[i].free(); i = (i + 1) & mask) {
      if (links.slots[i].hash != h) continue;
      const uint32_t member = links.slots[i].member;
      // Entries may name one key hash more than once, and the inner loop already takes all nodes
      // with that hash, so each hash is followed once.
      if (std::find(members.begin(), members.end(), member) != members.end()) continue;
      members.push_back(member);
      for (size_t s = member & kept_mask; index->slots[s].node; s = (s + 1) & kept_mask) {
        if (index->slots[s].hash == member) take(index->slots[s].node, index->order_known ? index->slots[s].order : 0);
      }
    }
  }
  // Keyless members have no entries, so each of them is read in full at every lookup.
  for (const XmlNode* m : links.keyless) {
    const auto waiting = index->keyless_order.find(m);
    take(m, index->order_known && waiting != index->keyless_order.end() ? waiting->second : 0);
  }
  // Renumbering walks all members, so it is done only when a found member lacks its place.
  if (unplaced) {
    // Once renumbered, every member has its place again.
    kept_renumber(*index);
    for (Found& f : found) {
      if (const auto waiting = index->keyless_order.find(f.node); waiting != index->keyless_order.end()) {
        f.order = waiting->second;
        continue;
      }
      // A found member that is not in the map must be in the slots, so the table is not empty
      // here.
      const size_t kept_mask = index->slots.size() - 1;
      for (size_t s = f.node->key_hash & kept_mask; index->slots[s].node; s = (s + 1) & kept_mask) {
        if (index->slots[s].node == f.node) f.order = index->slots[s].order;
      }
    }
  }
  // Ordering equal places by node brings repeats of one node together, which the loop below needs
  // to drop them.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.order != b.order ? a.order < b.order : a.node < b.node; });
  for (size_t i = 0; i < found.size(); ++i) {
    if (i == 0 || found[i].node != found[i - 1].node) out->push_back(found[i].node);
  }
  return 0;
}

int xml::select_member(XmlCursorHandle cursor, const char* element_path, const XmlNode* member) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || !member) return err::fail(err::bad_parameter);
  const std::string_view path(element_path);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return err::fail(err::bad_parameter);
  Resolved rec;
  XmlNode* parent = resolve(*c, path.substr(0, slash), &rec);
  // One level must remain free for the member itself.
  if (!parent || rec.count >= kMaxLevels || !(member->flags & XmlNode::kKeptMember)) {
    return err::fail(err::bad_parameter);
  }
  const KeptIndex* index = kept_[kept_number(member)].get();
  // The member must belong to an index kept under exactly the parent that the path resolves to.
  if (!index || index->parent != parent || index->name != member->name_number) return err::fail(err::bad_parameter);
  // The path is built in rec and copied only now, so a failed call leaves the cursor where it was.
  // The member's level gets kStaleIndex, as its place among its siblings is not worked out here.
  rec.levels[rec.count] = {const_cast<XmlNode*>(member), kStaleIndex};
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count + 1, c->levels.begin());
  c->depth = static_cast<uint8_t>(rec.count + 1);
  return 0;
}

bool xml::links_as_filled(KeptIndex& index) {
  // Pending changes are applied first, so the check compares the links with the members as they
  // are now.
  links_catch_up(index);
  const KeptLinks& links = *index.links;
  std::vector<const XmlNode*> members;
  children_named(index.parent, index.name, &members);
  const auto has_entry = [&](uint32_t value, uint32_t member) {
    if (links.slots.empty()) return false;
    const size_t mask = links.slots.size() - 1;
    for (size_t i = value & mask; !links.slots[i].free(); i = (i + 1) & mask) {
      if (links.slots[i].hash == value && links.slots[i].member == member) return true;
    }
    return false;
  };
  size_t keyless = 0;
  for (const XmlNode* m : members) {
    if (!has_key(index.key, m)) {
      if (!links.keyless.count(m)) return false;
      ++keyless;
      continue;
    }
    bool all = true;
    // Only absent entries count against the links; outdated extra ones are normal between fills.
    each_distinct(links.fields, m, [&](int n) { all = all && has_entry(hash_number(n), m->key_hash); });
    if (!all) return false;
  }
  // Each keyless member was found in the set above, so equal counts mean the set holds nothing
  // else.
  return keyless == links.keyless.size();
}
