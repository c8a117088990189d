// Typed reading and writing of element texts and attribute values.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

// Text longer than size - 1 bytes is cut without an error: with size 8, "yesterday" is stored as
// "yesterd". The cut counts bytes, so it can split a multi-byte UTF-8 character. Callers must
// reject size 0 first, because size - 1 would wrap around. Null text gives an empty string.
void copy_out(char* buffer, size_t size, const char* text) {
  const size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

// Here size counts char16_t units, not bytes. The text is converted whole and then cut, so a
// surrogate pair at the limit can be split.
void copy_out_w(char16_t* buffer, size_t size, const char* text) {
  const std::u16string w = strutil::utf8_to_wide(text);
  const size_t n = std::min(w.size(), size - 1);
  std::copy(w.begin(), w.begin() + n, buffer);
  buffer[n] = 0;
}

// Any other text, "1" and "on" included, reads as false rather than as an error.
bool to_bool(const char* text) {
  return strcasecmp(text, "y") == 0 || strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0;
}

}  // namespace

// Finds the node a reader names; 10102 for bad arguments, 10104 when missing.
int xml::read_node(XmlCursorHandle cursor, const char* path, XmlNode** node_out) {
  *node_out = nullptr;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  bool predicate_failed = false;
  XmlNode* node = resolve_full(*c, path, &predicate_failed);
  // A failed predicate returns without passing through err::fail, so the error state resolve_full
  // left is not replaced by bad_data.
  if (predicate_failed) return 1;
  if (!node) return err::fail(err::bad_data);
  *node_out = node;
  return 0;
}

// An element with neither text nor children succeeds and gives an empty string, while one that has
// children but no text fails with bad_data. The buffer is emptied before the lookup, so callers
// find a terminated string even after a failed lookup.
int xml::get_text(XmlCursorHandle cursor, const char* path, char* buffer, size_t size) {
  if (!buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = 0;
  XmlNode* n;
  if (read_node(cursor, path, &n)) return 1;
  if (n->is_attribute() || (!n->has_text() && n->child)) return err::fail(err::bad_data);
  copy_out(buffer, size, n->text());
  return 0;
}

// Stricter than get_text: an element without text fails here even when it has no children.
int xml::get_text_w(XmlCursorHandle cursor, const char* path, char16_t* buffer, size_t size) {
  if (!buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = 0;
  XmlNode* n;
  if (read_node(cursor, path, &n)) return 1;
  if (n->is_attribute() || !n->has_text()) return err::fail(err::bad_data);
  copy_out_w(buffer, size, n->text());
  return 0;
}

// Takes elements with text and attributes alike. The caller gets the node's own storage, not a
// copy, so a later write to that node can invalidate the pointer.
int xml::get_text_ptr(XmlCursorHandle cursor, const char* path, const char** text_out) {
  if (!text_out) return err::fail(err::bad_parameter);
  *text_out = nullptr;
  XmlNode* n;
  if (read_node(cursor, path, &n)) return 1;
  if (!n->is_attribute() && !n->has_text()) return err::fail(err::bad_data);
  *text_out = n->text();
  return 0;
}

// For callers to whom absence is normal: a failed lookup gives null and leaves the last error as
// it was before the call.
const char* xml::peek_text(XmlCursorHandle cursor, const char* path) {
  KeepLastError keep;
  const char* text = nullptr;
  return get_text_ptr(cursor, path, &text) ? nullptr : text;
}

int xml::get_int(XmlCursorHandle cursor, const char* path, int* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = 0;
  char buffer[128];
  if (get_text(cursor, path, buffer, sizeof buffer)) return 1;
  *value_out = strutil::read_int(buffer);
  return 0;
}

int xml::get_bool(XmlCursorHandle cursor, const char* path, bool* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = false;
  // Longer text is cut to 15 characters, which cannot turn a false value true, since the longest
  // accepted word, "true", has four.
  char buffer[16];
  if (get_text(cursor, path, buffer, sizeof buffer)) return 1;
  *value_out = to_bool(buffer);
  return 0;
}

int xml::get_time(XmlCursorHandle cursor, const char* path, FileTime* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = 0;
  char buffer[32];
  if (get_text(cursor, path, buffer, sizeof buffer)) return 1;
  // get_text accepts an element with no content, so the empty string has to be turned into
  // bad_data here, before parsing.
  if (!buffer[0]) return err::fail(err::bad_data);
  datetime::parse(buffer, value_out);
  return 0;
}

int xml::get_attr_time(XmlCursorHandle cursor, const char* path, FileTime* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = 0;
  char buffer[32];
  if (get_attr(cursor, path, buffer, sizeof buffer)) return 1;
  // An attribute with an empty value passes get_attr, but it holds no time.
  if (!buffer[0]) return err::fail(err::bad_data);
  datetime::parse(buffer, value_out);
  return 0;
}

int xml::get_attr(XmlCursorHandle cursor, const char* path, char* buffer, size_t size) {
  if (!buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = 0;
  XmlNode* n;
  if (read_node(cursor, path, &n)) return 1;
  if (!n->is_attribute()) return err::fail(err::bad_data);
  copy_out(buffer, size, n->text());
  return 0;
}

int xml::get_attr_w(XmlCursorHandle cursor, const char* path, char16_t* buffer, size_t size) {
  if (!buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = 0;
  XmlNode* n;
  if (read_node(cursor, path, &n)) return 1;
  if (!n->is_attribute()) return err::fail(err::bad_data);
  copy_out_w(buffer, size, n->text());
  return 0;
}

int xml::get_attr_int(XmlCursorHandle cursor, const char* path, int* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = 0;
  // Room for 15 characters; the longest int, "-2147483648", takes 11.
  char buffer[16];
  if (get_attr(cursor, path, buffer, sizeof buffer)) return 1;
  *value_out = strutil::read_int(buffer);
  return 0;
}

int xml::get_attr_bool(XmlCursorHandle cursor, const char* path, bool* value_out) {
  if (!value_out) return err::fail(err::bad_parameter);
  *value_out = false;
  char buffer[16];
  if (get_attr(cursor, path, buffer, sizeof buffer)) return 1;
  *value_out = to_bool(buffer);
  return 0;
}

// Walks the path as a writer: existing nodes through the cursor's levels,
// missing ones created at the end of their parent's children. Returns null
// with g_last_error set when the path cannot be made.
XmlNode* xml::create_path(Cursor& c, std::string_view path, bool for_attribute, Resolved* rec) {
  // A writer creates nodes only below an existing root, never the root itself.
  if (!c.root) {
    g_last_error = err::bad_data;
    return nullptr;
  }
  Resolved local;
  Resolved& r = rec ? *rec : local;
  r.levels[0] = {c.root, c.depth > 0 ? c.levels[0].index : 0};
  r.count = 1;
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return c.root;
  if (!c.root->name_is(path.substr(0, slash))) {
    g_last_error = err::bad_data;
    return nullptr;
  }
  XmlNode* node = c.root;
  // True while the walk still coincides with the cursor's levels. Among siblings of the same name
  // it selects the one the cursor stands on: with the cursor inside the third b of a, writing
  // "a/b/c" goes to that third b.
  bool on_cursor = true;
  bool creating = false;
  size_t pos = slash + 1;
  while (pos < path.size()) {
    const size_t end = path.find('/', pos);
    // A trailing slash does not add a component: in "a/b/" the b still counts as last, and the
    // loop then ends because pos reaches path.size().
    const bool last = end == std::string_view::npos || end + 1 == path.size();
    const std::string_view comp = path.substr(pos, end == std::string_view::npos ? path.npos : end - pos);
    // Checked before anything is created or recorded for this component, as r.levels has no room
    // beyond kMaxLevels.
    if (r.count >= kMaxLevels) {
      g_last_error = err::bad_parameter;
      return nullptr;
    }
    // Nothing goes below an attribute, and below a text element only the
    // attribute a writer of attributes adds.
    if (comp.empty() || node->is_attribute() || (node->has_text() && !(for_attribute && last))) {
      g_last_error = err::bad_data;
      return nullptr;
    }
    XmlNode* child = nullptr;
    uint32_t index = 0;
    // A node just created has no children to search, so after the first missing component the rest
    // are created without lookup.
    if (!creating) {
      const int i = r.count;
      const uint32_t number = pool_.find_number(comp);  // kNone: no node has the name
      if (on_cursor && i < c.depth && c.levels[i].node->name_number == number) {
        child = c.levels[i].node;
        index = c.levels[i].index;
      } else {
        // Deeper cursor levels belong to another branch from here on, so they must not match again
        // even if their names do.
        on_cursor = false;
        child = node->child_numbered(number);
      }
    }
    if (!child) {
      creating = true;
      child = new_node(comp.data(), comp.size(), prefix_of(node), 0);
      if (!child) return nullptr;
      node->append_child(child);
      kept_adopt(node, child, true);
    }
    // The index is the cursor's own for nodes taken from it and 0 for nodes found by name or newly
    // created.
    r.levels[r.count++] = {child, index};
    node = child;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return node;
}

// Common entry of set_text and set_attr. Predicates are dealt with first, and create_path walks
// only the plain path that results. When create_path gives null it has already set the error, so 1
// is returned as is.
int xml::writer_target(XmlCursorHandle cursor, const char* path, bool for_attribute, XmlNode** node_out,
                       Resolved* rec) {
  *node_out = nullptr;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  XmlNode* node = create_path(*c, plain, for_attribute, rec);
  if (!node) return 1;
  *node_out = node;
  return 0;
}

// A node's text or value; the old text goes back to the pool.
void xml::store_text(XmlNode* node, const char* text) {
  // Null is stored as empty text, which also keeps strlen valid.
  if (!text) text = "";
  put_text(node, text, std::strlen(text));
}

int xml::set_text(XmlCursorHandle cursor, const char* path, const char* text) {
  XmlNode* node;
  Resolved rec;
  if (writer_target(cursor, path, false, &node, &rec)) return 1;
  if (node->is_attribute()) return err::fail(err::bad_data);
  store_text(node, text);
  // Set even for empty text, so an element written with "" counts as having text and get_text_ptr
  // accepts it.
  node->flags |= XmlNode::kHasText;
  kept_rekey_levels(rec.levels.data(), rec.count);  // the text may be a kept key
  return 0;
}

int xml::set_text_w(XmlCursorHandle cursor, const char* path, const char16_t* text) {
  // The temporary string lives until the full call ends, so its c_str() stays valid throughout
  // set_text.
  return set_text(cursor, path, strutil::wide_to_utf8(text).c_str());
}

int xml::set_int(XmlCursorHandle cursor, const char* path, int value) {
  // "-2147483648" and its terminator need 12 bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return set_text(cursor, path, buffer);
}

int xml::set_uint(XmlCursorHandle cursor, const char* path, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u", value);
  return set_text(cursor, path, buffer);
}

int xml::set_bool(XmlCursorHandle cursor, const char* path, bool value) {
  // Both words read back correctly through to_bool, where "no" is false because it matches
  // nothing.
  return set_text(cursor, path, value ? "yes" : "no");
}

int xml::set_time(XmlCursorHandle cursor, const char* path, const FileTime* value) {
  if (!value) return err::fail(err::bad_parameter);
  return set_text(cursor, path, datetime::format(*value).c_str());
}

// A missing element is created by the write: adding 5 to it stores 5.
int xml::add_int(XmlCursorHandle cursor, const char* path, int delta) {
  int value = 0;
  {
    KeepLastError keep;  // a missing or unreadable value counts as 0
    if (get_int(cursor, path, &value)) value = 0;
  }
  // Adding as unsigned makes overflow wrap instead of being undefined: 2147483647 plus 1 stores
  // -2147483648. The write stands outside the KeepLastError scope so that its own error reaches
  // the caller.
  return set_int(cursor, path, static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(delta)));
}

int xml::set_attr(XmlCursorHandle cursor, const char* path, const char* value) {
  // Unlike set_text, null is refused here and not taken as empty.
  if (!value) return err::fail(err::bad_parameter);
  XmlNode* node;
  Resolved rec;
  if (writer_target(cursor, path, true, &node, &rec)) return 1;
  // An element with text or with elements of its own cannot become an attribute.
  if (!node->is_attribute() && (node->has_text() || node->has_element_child() || node == cursor_ptr(cursor)->root)) {
    return err::fail(err::bad_data);
  }
  // Done before the prefix, flags and text change, while the node is still in its former state.
  kept_forget(node);
  set_prefix(node, nullptr);
  // Turns a node that create_path has just made into an attribute. The assignment drops the other
  // flags, but kInlineText describes the text stored now, which store_text has yet to replace, so
  // it must survive until then.
  node->flags = XmlNode::kAttribute | (node->flags & XmlNode::kInlineText);
  store_text(node, value);
  kept_rekey_levels(rec.levels.data(), rec.count);  // the value may be a kept key
  return 0;
}

int xml::set_attr_w(XmlCursorHandle cursor, const char* path, const char16_t* value) {
  if (!value) return err::fail(err::bad_parameter);
  return set_attr(cursor, path, strutil::wide_to_utf8(value).c_str());
}

int xml::set_attr_int(XmlCursorHandle cursor, const char* path, int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return set_attr(cursor, path, buffer);
}

int xml::set_attr_bool(XmlCursorHandle cursor, const char* path, bool value) {
  return set_attr(cursor, path, value ? "yes" : "no");
}

int xml::set_attr_time(XmlCursorHandle cursor, const char* path, const FileTime* value) {
  if (!value) return err::fail(err::bad_parameter);
  return set_attr(cursor, path, datetime::format(*value).c_str());
}

int xml::add_attr_int(XmlCursorHandle cursor, const char* path, int delta) {
  int value = 0;
  {
    KeepLastError keep;  // a missing or unreadable value counts as 0
    if (get_attr_int(cursor, path, &value)) value = 0;
  }
  // Wraps like add_int: -2147483648 plus -1 stores 2147483647.
  return set_attr_int(cursor, path, static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(delta)));
}

int xml::set_text_doc(const char* path, const char* text) { return set_text(0, path, text); }

int xml::set_text_w_doc(const char* path, const char16_t* text) { return set_text_w(0, path, text); }

// Distinguishes a source without text from one whose text is empty: the latter leaves an empty
// element, the former can remove the target.
int xml::copy_text(XmlCursorHandle cursor, const char* path, xml& source, XmlCursorHandle source_cursor,
                   const char* source_path) {
  const char* text = source.peek_text(source_cursor, source_path);
  // The source text lives in the source's pool; copy it before writing in
  // case both are the same document.
  const std::string value = text ? text : "";
  if (set_text(cursor, path, value.c_str())) return 1;
  // The write above has already cleared the target's old text, so this test sees what else it
  // holds; a target that is_empty does not report as empty stays.
  if (!text && is_empty(cursor, path)) return remove(cursor, path);
  return 0;
}

int xml::copy_text_doc(const char* path, xml& source, XmlCursorHandle source_cursor, const char* source_path) {
  return copy_text(0, path, source, source_cursor, source_path);
}

int xml::copy_text_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path) {
  return copy_text(cursor, path, source, 0, source_path);
}

int xml::copy_attr_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path) {
  const char* text = source.peek_text(0, source_path);
  // Here an empty source value removes the target just as a missing one does, unlike in copy_text.
  if (!text || !*text) return remove(cursor, path);
  // Copied before the write because source may be this same document, whose stored text set_attr
  // can replace.
  const std::string value = text;
  return set_attr(cursor, path, value.c_str());
}
