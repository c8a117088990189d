// Change markers: what a working copy changed against its comparison document.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

// Writes element texts and attributes into a working copy and records beside each one whether it
// now differs from the same path in a comparison document. The record is an attribute set to
// "yes": an element carries it itself, while a changed attribute has it as a sibling named after
// it. Typed setters turn their value into text and pass it to one routine that compares, writes
// and sets or drops the mark. The other methods set marks directly, ask for them, or strip them
// from one node or the whole tree.
constexpr const char* kMark = "__different__";

// The name only has to contain the mark, so both an element's "__different__" and an attribute's
// "id__different__" match. An element node of such a name does not.
bool is_marker(const XmlNode* n) { return n->is_attribute() && std::strstr(n->local_name(), kMark) != nullptr; }

// An attribute with an empty value can have null text, so the text is tested before the
// comparison. The match is exact: "Yes" or "1" does not count.
bool is_yes_marker(const XmlNode* n) { return is_marker(n) && n->text() && std::strcmp(n->text(), "yes") == 0; }

// Whether a "yes" marker stands among the attributes of `top` or anywhere below it.
bool subtree_has_marks(const XmlNode* top) { return any_below(top, is_yes_marker); }

}  // namespace

// Returns 0 on success and 1 on failure. A failed value write returns before the mark is touched,
// so the old mark stays.
int xml::compare_and_write(XmlCursorHandle cursor, const char* path, xml& compare, XmlCursorHandle compare_cursor,
                           const char* value, bool attribute) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  // The comparison side reads the same path, predicates included, so that
  // they move its cursor the same way.
  const char* stored = compare.peek_text(compare_cursor, path);
  // A path missing on the comparison side counts as empty text, and so does a null value. Writing
  // "" where the original has no node is therefore no change.
  const std::string original = stored ? stored : "";
  const std::string wanted = value ? value : "";
  // For the path "rec/name" an element's mark is "rec/name/__different__", and for the attribute
  // "rec/id" it is "rec/id__different__".
  const std::string mark = attribute ? plain + kMark : plain + "/" + kMark;
  if (wanted != original) {
    if (attribute && wanted.empty()) {
      // An empty attribute means the same as none, and none may reach the
      // file: the attribute goes, its marker tells the change.
      if (resolve(*c, plain, nullptr) && remove(cursor, plain.c_str())) return 1;
    } else if (attribute ? set_attr(cursor, plain.c_str(), wanted.c_str())
                         : set_text(cursor, plain.c_str(), wanted.c_str())) {
      return 1;
    }
    return set_attr(cursor, mark.c_str(), "yes");
  }
  // Back to the original: the working copy takes the original value again
  // (an earlier different value must not stay behind unmarked), but no
  // empty node is created for it.
  XmlNode* node = resolve(*c, plain, nullptr);
  if (!node && attribute && !original.empty()) {
    // An attribute emptied (and so removed) before comes back.
    if (set_attr(cursor, plain.c_str(), original.c_str())) return 1;
  } else if (node) {
    // Attributes and elements share one child list, so the node found may be of the other kind;
    // the branches below then leave it alone.
    const bool differs = std::strcmp(node->text() ? node->text() : "", original.c_str()) != 0;
    if (attribute && node->is_attribute() && differs) {
      if (original.empty() ? remove(cursor, plain.c_str()) : set_attr(cursor, plain.c_str(), original.c_str())) return 1;
    } else if (!attribute && !node->is_attribute() && differs) {
      // An element that holds child elements and no text of its own gets none here. Attributes do
      // not count as child elements, so one with only attributes is still written.
      if ((node->has_text() || !node->has_element_child()) && set_text(cursor, plain.c_str(), original.c_str()))
        return 1;
    }
  }
  KeepLastError keep;
  static_cast<void>(remove(cursor, mark.c_str()));  // no mark is as good as a removed one
  return 0;
}

int xml::set_text_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare, XmlCursorHandle compare_cursor,
                            const char* value) {
  return compare_and_write(cursor, path, compare, compare_cursor, value, false);
}

int xml::set_text_w_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                              XmlCursorHandle compare_cursor, const char16_t* value) {
  return compare_and_write(cursor, path, compare, compare_cursor, strutil::wide_to_utf8(value).c_str(), false);
}

int xml::set_int_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare, XmlCursorHandle compare_cursor,
                           int value) {
  // The longest 32-bit value, "-2147483648", takes 12 bytes with its terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return compare_and_write(cursor, path, compare, compare_cursor, buffer, false);
}

int xml::set_attr_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare, XmlCursorHandle compare_cursor,
                            const char* value) {
  return compare_and_write(cursor, path, compare, compare_cursor, value, true);
}

int xml::set_attr_w_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                              XmlCursorHandle compare_cursor, const char16_t* value) {
  return compare_and_write(cursor, path, compare, compare_cursor, strutil::wide_to_utf8(value).c_str(), true);
}

// The comparison is between texts, not numbers: 7 against a stored "007" differs and is marked.
int xml::set_attr_int_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                XmlCursorHandle compare_cursor, int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return compare_and_write(cursor, path, compare, compare_cursor, buffer, true);
}

int xml::set_attr_bool_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                 XmlCursorHandle compare_cursor, bool value) {
  // False is written as "no", not as an empty value, so against an original without the attribute
  // it counts as a change and is marked.
  return compare_and_write(cursor, path, compare, compare_cursor, value ? "yes" : "no", true);
}

// Sets the mark without comparing anything or changing the element's text.
int xml::mark_different(XmlCursorHandle cursor, const char* path) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  return set_attr(cursor, (std::string(path) + "/" + kMark).c_str(), "yes");
}

int xml::mark_attr_different(XmlCursorHandle cursor, const char* path) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  return set_attr(cursor, (std::string(path) + kMark).c_str(), "yes");
}

bool xml::is_marked_different(XmlCursorHandle cursor, const char* path) {
  if (!path || !*path || !cursor_ptr(cursor)) {
    g_last_error = err::bad_parameter;
    return false;
  }
  // The path alone does not tell an element from an attribute, so both mark names are tried. If
  // the element's mark exists, the attribute's is not looked at.
  const std::string element_mark = std::string(path) + "/" + kMark;
  const std::string attribute_mark = std::string(path) + kMark;
  bool marked = false;
  KeepLastError keep;
  // An unreadable mark reads as false.
  if (exists(cursor, element_mark.c_str())) {
    static_cast<void>(get_attr_bool(cursor, element_mark.c_str(), &marked));
  } else if (exists(cursor, attribute_mark.c_str())) {
    static_cast<void>(get_attr_bool(cursor, attribute_mark.c_str(), &marked));
  }
  return marked;
}

// Bad arguments and a failed predicate answer true, while a path that leads to no node answers
// false. Only nodes below the one found are searched: an attribute's mark is its sibling, so
// asking for "rec/id" misses it and asking for "rec" finds it.
bool xml::has_diff_marks(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) {
    g_last_error = err::bad_parameter;
    return true;
  }
  bool predicate_failed = false;
  const XmlNode* node = resolve_full(*c, path, &predicate_failed);
  if (predicate_failed) return true;
  return node && subtree_has_marks(node);
}

// Unlike has_diff_marks, a bad cursor or an empty document answers false here and sets no error.
bool xml::root_has_diff_marks(XmlCursorHandle cursor) {
  const Cursor* c = cursor_ptr(cursor);
  return c && c->root && subtree_has_marks(c->root);
}

// Works from the document's root, wherever the cursor stands, and removes only marks whose value
// is "yes". Its own stack replaces recursion, so deep nesting cannot exhaust the call stack.
int xml::remove_diff_marks(XmlCursorHandle cursor) {
  const Cursor* c = cursor_ptr(cursor);
  if (!c) return err::fail(err::bad_parameter);
  if (!c->root) return err::fail(err::bad_data);
  std::vector<XmlNode*> pending{c->root};
  while (!pending.empty()) {
    XmlNode* parent = pending.back();
    pending.pop_back();
    // link is the address of the pointer to the current child, so the first child and later ones
    // are unlinked alike. After a removal it must not advance, or the next child would be skipped.
    for (XmlNode** link = &parent->child; *link;) {
      if (is_yes_marker(*link)) {
        remove_child(parent, link);  // *link is now the next child
        continue;
      }
      if ((*link)->child) pending.push_back(*link);
      link = &(*link)->next;
    }
  }
  return 0;
}

// Removes marks of whatever value, but only among the node's direct children: its own mark and
// those of its attributes. Marks on child elements stay, and a path that leads to no node is a
// success.
int xml::remove_own_diff_marks(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  bool predicate_failed = false;
  XmlNode* node = resolve_full(*c, path, &predicate_failed);
  if (predicate_failed) return 1;
  if (!node) return 0;
  for (XmlNode** link = &node->child; *link;) {
    if (is_marker(*link)) {
      remove_child(node, link);
    } else {
      link = &(*link)->next;
    }
  }
  return 0;
}
