// Key indexes: binary search over the elements of one path by key texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

const char* key_text(const XmlNode* key) { return key && key->text ? key->text : ""; }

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

int xml::build_index2(XmlCursorHandle cursor, const char* element_path, const char* key_path,
                      const char* key2_path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !element_path || !*element_path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, element_path, plain)) return 1;
  std::unique_ptr<KeyIndex>* slot = nullptr;
  for (auto& index : indexes_) {
    if (index && index->cursor == cursor) slot = &index;
  }
  for (auto& index : indexes_) {
    if (!slot && (!index || index->entries.empty())) slot = &index;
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
  return rebuild_index(index);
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
    if (!index || index->cursor != cursor || index->path != plain || index->key_path != key ||
        index->two_keys != two || index->key2_path != key2) {
      continue;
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

int xml::find(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* value,
              bool no_scan) {
  return find2(cursor, element_path, key_path, value, nullptr, nullptr, no_scan);
}

int xml::find_int(XmlCursorHandle cursor, const char* element_path, const char* key_path, int value,
                  bool no_scan) {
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
