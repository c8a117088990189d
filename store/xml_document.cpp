// xml documents and their cursors.
#include <cstring>
#include <new>

#include "store/last_error.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {
constexpr uint32_t kFirstBlock = 8192;
// A growth hint below this counts as none: 2047 is stored as 0, and create then leaves the pool's
// growth alone, while 2048 is kept as given.
constexpr uint32_t kSmallestHint = 2048;
// Namespace address for a prefix given without one; the root name follows it.
constexpr const char* kDefaultNamespaceBase = "https://merrowby.invalid/quorvane/schema/";
}  // namespace

xml::xml(uint32_t growth_hint)
    : growth_hint_(growth_hint < kSmallestHint ? 0 : growth_hint), pool_(kFirstBlock) {}

xml::~xml() = default;

// Empties the document. The indexes, prefixes and cursors all refer to nodes by address, so they
// must go together with the pool: a prefix entry left behind would attach itself to a new node
// made at the same address. The edit count goes up and is not zeroed.
void xml::reset() {
  ++edits_;
  for (auto& index : indexes_) index.reset();
  // Dropped outright, without kept_drop, which would walk the parent's children to clear their
  // flags; those nodes go with the pool below.
  for (auto& index : kept_) index.reset();
  kept_count_ = 0;
  links_count_ = 0;
  links_watched_.fill(false);
  links_watched_count_ = 0;
  prefixes_.clear();
  pool_.reset();
  for (auto& c : cursors_) c = Cursor{};
  last_cursor_ = 0;
}

// Null only for a handle out of range. A closed cursor still gives a pointer, so callers must
// check its root as well.
xml::Cursor* xml::cursor_ptr(XmlCursorHandle cursor) {
  return cursor < kMaxCursors ? &cursors_[cursor] : nullptr;
}

const xml::Cursor* xml::cursor_ptr(XmlCursorHandle cursor) const {
  return cursor < kMaxCursors ? &cursors_[cursor] : nullptr;
}

const xml::Cursor* xml::cursor_state(XmlCursorHandle cursor) const { return cursor_ptr(cursor); }

// name_len is an upper bound: the name ends earlier at a terminator within it. Returns null with
// the memory error set when the name gets no number.
XmlNode* xml::new_node(const char* name, size_t name_len, const char* prefix, uint8_t flags) {
  const uint32_t number = pool_.intern_number(name, name ? strnlen(name, name_len) : 0);
  if (number == NameTable::kNone) {
    g_last_error = err::memory;
    return nullptr;
  }
  return new_node_numbered(number, prefix, flags);
}

XmlNode* xml::new_node_numbered(uint32_t name_number, const char* prefix, uint8_t flags) {
  ++edits_;
  XmlNode* node = XmlNode::make(pool_, name_number, flags);
  if (!node) {
    g_last_error = err::memory;
    return nullptr;
  }
  if (prefix && *prefix) prefixes_[node] = prefix;
  return node;
}

void xml::set_prefix(XmlNode* node, const char* prefix) {
  ++edits_;
  if (prefix && *prefix) {
    prefixes_[node] = prefix;
  } else if (!prefixes_.empty()) {
    // A null or empty prefix is kept as no entry at all, so a node without one costs nothing in
    // the map.
    prefixes_.erase(node);
  }
}

void xml::drop_text(XmlNode* node) {
  ++edits_;
  // Only a piece the node has to itself goes back to the pool. The pool's empty string and shared
  // texts may be in use by other nodes.
  if (char* piece = node->text_piece(); piece && piece != pool_.empty_string() && !node->text_shared) {
    pool_.free(piece, std::strlen(piece) + 1);
  }
  node->set_text_piece(nullptr);
}

void xml::put_text(XmlNode* node, const char* text, size_t len) {
  ++edits_;
  // The new text is made before the old one goes: it may be the old one's
  // bytes, in the node or in the pool.
  XmlNode made;
  made.set_text_copy(pool_, text, len);
  drop_text(node);
  node->take_text(made);
}

int xml::create(XmlCursorHandle* cursor_out, const char* root_name, const char* ns_prefix,
                const char* ns_uri) {
  // Refused before the reset, so a call without a root name leaves the old document intact. A
  // later failure leaves it emptied, with no cursor open.
  if (!root_name || !*root_name) return err::fail(err::bad_parameter);
  reset();
  if (growth_hint_) pool_.raise_growth_size(growth_hint_);
  const char* prefix = ns_prefix ? pool_.intern(ns_prefix) : nullptr;
  XmlNode* root = new_node(root_name, std::strlen(root_name), prefix, 0);
  if (!root) return 1;
  // Declares the namespace on the root: root "orders" with prefix "o" gets the attribute xmlns:o,
  // and without a ns_uri its value is the default base followed by "orders".
  if (ns_prefix) {
    XmlNode* attr = new_node(ns_prefix, std::strlen(ns_prefix), pool_.intern("xmlns"),
                             XmlNode::kAttribute);
    if (!attr) return 1;
    const std::string uri = ns_uri ? std::string(ns_uri) : std::string(kDefaultNamespaceBase) + root_name;
    put_text(attr, uri.c_str(), uri.size());
    root->child = attr;
  }
  cursors_[0].root = root;
  cursors_[0].depth = 0;
  if (cursor_out) *cursor_out = 0;
  return 0;
}

int xml::clear() {
  reset();
  return 0;
}

bool xml::is_cursor_open(XmlCursorHandle cursor) const {
  return cursor < kMaxCursors && cursors_[cursor].root != nullptr;
}

// Cursor 0 is the document's own and stays open; releasing it, or a handle out of range, does
// nothing and still succeeds.
int xml::release_cursor(XmlCursorHandle cursor) {
  if (cursor == 0 || cursor >= kMaxCursors) return 0;
  drop_index(cursor);
  links_unwatch(cursor);
  cursors_[cursor] = Cursor{};
  return 0;
}

// Circular search for a free cursor, starting after the last one handed out.
int xml::take_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle exclude) {
  // With last_cursor_ at 0 the first candidate is 1; the last step, i equal to kMaxCursors, comes
  // back to last_cursor_ itself.
  for (int i = 1; i <= kMaxCursors; ++i) {
    const auto candidate = static_cast<XmlCursorHandle>((last_cursor_ + i) % kMaxCursors);
    // A set root is what marks a slot as used. Nothing is reserved here, so the caller must set
    // the root before the next search.
    if (candidate == exclude || cursors_[candidate].root) continue;
    last_cursor_ = candidate;
    *cursor_out = candidate;
    return 0;
  }
  *cursor_out = kNoCursor;
  return err::fail(err::bad_data);
}

int xml::clone_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source) {
  if (!cursor_out || source >= kMaxCursors) return err::fail(err::bad_parameter);
  if (!cursors_[source].root) {
    *cursor_out = kNoCursor;
    return err::fail(err::bad_data);
  }
  if (take_cursor(cursor_out, source)) return 1;
  // Copies the levels along with the root, so the clone starts at the source's position and moves
  // independently from then on.
  cursors_[*cursor_out] = cursors_[source];
  links_watch(*cursor_out, cursors_[source].root);
  return 0;
}

int xml::open_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source, const char* path) {
  if (!cursor_out) return err::fail(err::bad_parameter);
  *cursor_out = kNoCursor;
  Cursor* c = cursor_ptr(source);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  bool predicate_failed = false;
  // Resolved before a slot is taken, so a path that fails uses up no cursor.
  XmlNode* node = resolve_full(*c, path, &predicate_failed);
  if (predicate_failed) return 1;
  if (!node) return err::fail(err::bad_data);
  if (take_cursor(cursor_out, kNoCursor)) return 1;
  Cursor& opened = cursors_[*cursor_out];
  // Unlike a clone, the new cursor starts with no levels: the node found becomes its root.
  opened = Cursor{};
  opened.root = node;
  links_watch(*cursor_out, node);
  return 0;
}

int xml::get_root_name(XmlCursorHandle cursor, char* buffer, size_t size) const {
  const Cursor* c = cursor_ptr(cursor);
  if (!c || !buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = 0;
  if (!c->root) return err::fail(err::bad_data);
  // A name too long is cut, not refused: ten bytes into a buffer of 8 gives the first seven and
  // the terminator.
  const size_t n = std::min<size_t>(NameTable::length(c->root->name_number), size - 1);
  std::memcpy(buffer, c->root->local_name(), n);
  buffer[n] = 0;
  return 0;
}
