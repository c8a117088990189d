// Path resolution, predicates and navigation of xml documents.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

// More than kMaxLevels components (a trailing "/" adds none) cannot be held
// by a cursor; such paths are refused rather than resolved past the levels.
bool too_deep(std::string_view path) {
  size_t slashes = 0;
  bool in_predicate = false;  // key paths and values inside "[...]" do not count
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '[') in_predicate = true;
    else if (path[i] == ']') in_predicate = false;
    else if (path[i] == '/' && !in_predicate && i + 1 < path.size()) ++slashes;
  }
  // Two counted slashes mean three components, so "a/b[k/x=1]/c" is measured as three levels: the
  // slash inside the key path is left out.
  return slashes + 1 > static_cast<size_t>(xml::kMaxLevels);
}

std::string_view cut(std::string_view path) { return path.substr(0, std::min(path.size(), xml::kMaxPath)); }

bool valid_path(const char* path) { return path && *path && !too_deep(path); }

// Whether the last component of the path carries a predicate.
bool last_has_predicate(std::string_view path) {
  // Each slash outside brackets starts a new component and clears seen, so "a/b[2]" gives true and
  // "a/b[2]/c" gives false.
  bool in_predicate = false;
  bool seen = false;
  for (char ch : path) {
    if (ch == '[') in_predicate = seen = true;
    else if (ch == ']') in_predicate = false;
    else if (ch == '/' && !in_predicate) seen = false;
  }
  return seen;
}

}  // namespace

// Walks down from the cursor's root, staying on the cursor's own nodes while the components match
// its levels and taking a child by name from there on. With the cursor on the third b of a,
// "a/b/d" therefore means a d below that third b. The cursor is not changed; rec, if given,
// receives the nodes passed and their indexes, and its count covers the whole path only on
// success.
XmlNode* xml::resolve(const Cursor& c, std::string_view path, Resolved* rec) const {
  if (!c.root || path.empty()) return nullptr;
  const size_t slash = path.find('/');
  if (rec) {
    rec->levels[0] = {c.root, c.depth > 0 ? c.levels[0].index : 0};
    rec->count = 1;
  }
  if (slash == std::string_view::npos) return c.root;
  if (!c.root->name_is(path.substr(0, slash))) return nullptr;

  XmlNode* node = c.root;
  bool on_cursor = true;
  int i = 1;
  size_t pos = slash + 1;
  while (pos < path.size()) {  // a trailing "/" ends at the node reached
    const size_t end = path.find('/', pos);
    const std::string_view comp = path.substr(pos, end == std::string_view::npos ? path.npos : end - pos);
    // An empty component, as in "a//b", is refused. The level check keeps the write to
    // rec->levels[i] within the array.
    if (comp.empty() || i >= kMaxLevels) return nullptr;
    uint32_t index = 0;
    // Names are compared by number: a name the document does not hold is
    // the name of no node.
    const uint32_t number = pool_.find_number(comp);
    if (number == NameTable::kNone) return nullptr;
    if (on_cursor && i < c.depth && c.levels[i].node->name_number == number) {
      node = c.levels[i].node;
      index = c.levels[i].index;
    } else {
      // Once the path has left the cursor, its deeper levels lie under another node, so they must
      // not be used again even where a name happens to agree.
      on_cursor = false;
      node = node->child_numbered(number);
      if (!node) return nullptr;
    }
    if (rec) rec->levels[i] = {node, index};
    ++i;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (rec) rec->count = i;
  return node;
}

// Puts the cursor on the first child of the last name, below the parent that the cursor itself
// leads to. The levels are gathered in rec and copied only at the end, so a failure leaves the
// cursor as it was.
int xml::select_plain(Cursor& c, std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return err::fail(err::bad_data);
  Resolved rec;
  XmlNode* parent = resolve(c, path.substr(0, slash), &rec);
  if (!parent) return err::fail(err::bad_data);
  XmlNode* child = parent->child_numbered(pool_.find_number(path.substr(slash + 1)));
  if (!child) return err::fail(err::bad_data);
  if (rec.count >= kMaxLevels) return err::fail(err::bad_parameter);
  rec.levels[rec.count] = {child, 0};
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count + 1, c.levels.begin());
  c.depth = static_cast<uint8_t>(rec.count + 1);
  return 0;
}

// Moves the cursor from the element at path to its next sibling of the same name. The element must
// already be one of the cursor's levels, so a select has to come first; when no namesake follows,
// the cursor stays where it is.
int xml::next_plain(Cursor& c, std::string_view path) {
  XmlNode* node = resolve(c, path, nullptr);
  if (!node) return err::fail(err::bad_data);
  // Level 0 is the cursor's root, which stays where it is.
  for (int i = c.depth - 1; i >= 1; --i) {
    if (c.levels[i].node != node) continue;
    for (XmlNode* sib = node->next; sib; sib = sib->next) {
      if (sib->same_name(node)) {
        const uint32_t index = c.levels[i].index;
        // Adding one to the stale marker would make it pass for a real index, so it is kept and
        // level_index counts afresh when asked.
        c.levels[i] = {sib, index == kStaleIndex ? kStaleIndex : index + 1};
        // Levels below this one belonged to the old sibling's subtree and are dropped.
        c.depth = static_cast<uint8_t>(i + 1);
        return 0;
      }
    }
    return err::fail(err::bad_data);
  }
  return err::fail(err::bad_data);
}

// Works through the predicates from left to right, moving the cursor to satisfy each and then
// erasing it, so that the text before the next "[" is a plain path. In "a/b[k=1]/c[2]" the first
// round tests "a/b/k" against "1" and leaves "a/b/c[2]"; the second goes to the third c. If a
// later predicate fails, moves made for earlier ones remain, but out is not written.
int xml::apply_predicates(Cursor& c, std::string_view path, std::string& out) {
  std::string work(cut(path));
  size_t pos = 0;
  size_t open;
  while ((open = work.find('[', pos)) != std::string::npos) {
    const size_t close = work.find(']', open);
    if (close == std::string::npos) return err::fail(err::bad_parameter);
    const std::string element(work, 0, open);
    const std::string predicate(work, open + 1, close - open - 1);
    const size_t eq = predicate.find('=');
    if (eq != std::string::npos) {
      const std::string_view key(predicate.data(), eq);
      const std::string_view value(predicate.data() + eq + 1, predicate.size() - eq - 1);
      // An empty key, as in "b[=x]", tests the element itself. A key may also be a path of several
      // components below the element.
      const std::string key_path = key.empty() ? element : element + "/" + std::string(key);
      // An element that already matches is kept without moving the cursor, which may not even
      // stand on it; resolving the plain path leads to the same element again.
      if (!key_matches(resolve(c, key_path, nullptr), value)) {
        const int kept = kept_select(c, element, key, value);
        if (kept > 0) return 1;
        // A negative result from kept_select means the search is done here: it starts at the first
        // namesake, so matches before the cursor's present element are found too.
        if (kept < 0 && select_plain(c, element)) return err::fail(err::bad_parameter);
        while (!key_matches(resolve(c, key_path, nullptr), value)) {
          if (next_plain(c, element)) return err::fail(err::bad_parameter);
        }
      }
    } else {
      const int n = std::max(strutil::read_int(predicate), 0);  // a negative position is the first
      XmlNode* node = resolve(c, element, nullptr);
      int steps = n;
      bool restart = true;
      // Positions count from zero and are reached from the cursor's element when it is not yet
      // past them. At index 3, "[5]" takes two steps forward, while "[1]" starts again at the
      // first and takes one. Level 0 is included because select_plain refuses a path without a
      // slash and so could not serve the root.
      for (int i = 0; node && i < c.depth; ++i) {
        if (c.levels[i].node != node) continue;
        const int d = static_cast<int>(level_index(c, i));
        if (n >= d) {
          steps = n - d;
          restart = false;
        }
        break;
      }
      if (restart && select_plain(c, element)) return err::fail(err::bad_parameter);
      for (int k = 0; k < steps; ++k) {
        if (next_plain(c, element)) return err::fail(err::bad_parameter);
      }
    }
    work.erase(open, close - open + 1);
    // After the erasure, open is where the text behind the "]" now begins.
    pos = open;
  }
  out = std::move(work);
  return 0;
}

// Without a "[" this only looks up. With predicates it moves the cursor, even for callers that
// merely ask a question, such as exists or find_node. A null result means a missing element unless
// predicate_failed is set.
XmlNode* xml::resolve_full(Cursor& c, const char* path, bool* predicate_failed) {
  if (predicate_failed) *predicate_failed = false;
  if (!std::strchr(path, '[')) return resolve(c, path, nullptr);
  std::string plain;
  if (apply_predicates(c, path, plain)) {
    if (predicate_failed) *predicate_failed = true;
    return nullptr;
  }
  return resolve(c, plain, nullptr);
}

// Text longer than kMaxPath characters is cut off without an error; only a formatting failure
// gives an empty string.
std::string xml::format_path(const char* format, ...) {
  char buffer[kMaxPath + 1];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return std::string();
  return std::string(buffer);
}

int xml::select(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path)) return err::fail(err::bad_parameter);
  if (!std::strchr(path, '[')) return select_plain(*c, cut(path));
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  // In "a/b[2]/c" the predicate has placed the cursor on the third b, and c is then the first of
  // its name below it.
  if (!last_has_predicate(cut(path))) return select_plain(*c, plain);
  // The predicate of the last component chose the element: the cursor stays
  // on it rather than going back to the first of its name.
  Resolved rec;
  if (plain.find('/') == std::string::npos || !resolve(*c, plain, &rec)) return err::fail(err::bad_data);
  // The levels must be copied even after the predicates succeeded, since a predicate that matched
  // at once has not moved the cursor onto the element.
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count, c->levels.begin());
  c->depth = static_cast<uint8_t>(rec.count);
  return 0;
}

int xml::next(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path)) return err::fail(err::bad_parameter);
  return next_plain(*c, path);
}

// Searches by address among the namesakes at path, starting from the first. If the node is not
// among them, the result is no_data and the cursor is left on the last namesake tried.
int xml::select_node(XmlCursorHandle cursor, const char* path, const XmlNode* node) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path) || !node) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  if (select_plain(*c, plain)) return err::fail(err::no_data);
  while (resolve(*c, plain, nullptr) != node) {
    if (next_plain(*c, plain)) return err::fail(err::no_data);
  }
  return 0;
}

// Here n is the number of steps after the first element: 0 selects the first and 2 the third. If
// the elements run out, the cursor stays on the last one reached.
int xml::select_nth(XmlCursorHandle cursor, const char* path, int n) {
  if (select(cursor, path)) return 1;
  for (int i = 0; i < n; ++i) {
    if (next(cursor, path)) return 1;
  }
  return 0;
}

int xml::get_index(XmlCursorHandle cursor, const char* path, int* index_out) {
  if (index_out) *index_out = 0;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path) || !index_out) return err::fail(err::bad_parameter);
  bool predicate_failed = false;
  XmlNode* node = resolve_full(*c, path, &predicate_failed);
  if (predicate_failed) return 1;
  if (!node) return err::fail(err::bad_data);
  // Only an element on the cursor has an index to report; one that the path reaches off the cursor
  // gives bad_data.
  for (int i = 0; i < c->depth; ++i) {
    if (c->levels[i].node == node) {
      *index_out = static_cast<int>(level_index(*c, i));
      return 0;
    }
  }
  return err::fail(err::bad_data);
}

// On success *name is a view into plain, so the caller must keep plain alive and unchanged while
// using it.
int xml::parent_of(Cursor& c, const char* path, std::string& plain, XmlNode** parent, std::string_view* name) {
  if (apply_predicates(c, path, plain)) return 1;
  const size_t slash = plain.rfind('/');
  if (slash == std::string::npos) return err::fail(err::bad_data);
  *parent = resolve(c, std::string_view(plain).substr(0, slash), nullptr);
  if (!*parent) return err::fail(err::bad_data);
  *name = std::string_view(plain).substr(slash + 1);
  return 0;
}

int xml::count(XmlCursorHandle cursor, const char* path, int* count_out) {
  if (count_out) *count_out = 0;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path) || !count_out) return err::fail(err::bad_parameter);
  std::string plain;
  XmlNode* parent;
  std::string_view name;
  if (parent_of(*c, path, plain, &parent, &name)) return 1;
  int n = 0;
  // A name unknown to the pool belongs to no node, so the count is 0 and the call succeeds; a
  // missing parent is an error instead.
  const uint32_t number = pool_.find_number(name);
  for (XmlNode* ch = parent->child; ch; ch = ch->next) {
    if (ch->name_number == number) ++n;
  }
  *count_out = n;
  return 0;
}

bool xml::exists(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path)) return false;
  return resolve_full(*c, path) != nullptr;
}

// A missing element counts as empty, but bad arguments or a failed predicate give false. An
// element whose children hold no text at any depth is empty as well.
bool xml::is_empty(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path)) return false;
  bool predicate_failed = false;
  XmlNode* node = resolve_full(*c, path, &predicate_failed);
  if (predicate_failed) return false;
  if (!node) return true;
  auto has_text = [](const XmlNode* n) { return n->text() && *n->text(); };
  return !has_text(node) && !any_below(node, has_text);
}

// The node remains the document's: free_subtree returns it to the pool when the element is
// removed, so the pointer must not be kept beyond that.
const XmlNode* xml::find_node(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !valid_path(path)) return nullptr;
  return resolve_full(*c, path);
}

// A path without predicates is returned as it is, with buffer untouched, so callers must use the
// returned pointer rather than buffer.
const char* xml::strip_predicates(XmlCursorHandle cursor, const char* path, char* buffer) {
  if (!path || !*path) return nullptr;
  if (!std::strchr(path, '[')) return path;
  Cursor* c = cursor_ptr(cursor);
  if (!c || !buffer) return nullptr;
  std::string plain;
  if (apply_predicates(*c, path, plain)) return nullptr;
  // The buffer needs room for kMaxPath characters and the terminator: apply_predicates cuts the
  // path to that length, and erasing predicates only shortens it.
  std::memcpy(buffer, plain.c_str(), plain.size() + 1);
  return buffer;
}
