// xml: the program's own in-memory XML document. Elements and attributes live
// in the document's MemBuf pool; names are interned, texts are UTF-8.
// Code never keeps node pointers across calls: it addresses the tree through
// up to 128 cursors and slash-separated paths with optional predicates,
// such as "Family/persons/person[id=12]/names/name[0]".
//
// Operations return 0 on success and 1 on failure with g_last_error set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/membuf.h"

struct XmlNode;

using XmlCursorHandle = uint16_t;

class xml {
 public:
  static constexpr int kMaxCursors = 128;
  static constexpr int kMaxLevels = 16;        // path components, the root's included
  static constexpr size_t kMaxPath = 384;      // bytes of a path
  static constexpr XmlCursorHandle kNoCursor = 0xFFFF;

  struct Level {
    XmlNode* node = nullptr;
    uint32_t index = 0;  // earlier siblings with the same name
  };
  struct Cursor {
    XmlNode* root = nullptr;  // null: the cursor is free
    uint8_t depth = 0;        // valid entries in levels
    std::array<Level, kMaxLevels> levels{};
  };

  explicit xml(uint32_t growth_hint = 0);
  ~xml();
  xml(const xml&) = delete;
  xml& operator=(const xml&) = delete;

  // --- document and cursors ---
  int create(XmlCursorHandle* cursor_out, const char* root_name, const char* ns_prefix = nullptr,
             const char* ns_uri = nullptr);
  int clear();
  bool is_cursor_open(XmlCursorHandle cursor) const;
  int release_cursor(XmlCursorHandle cursor);
  int clone_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source);
  int open_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source, const char* path);
  int get_root_name(XmlCursorHandle cursor, char* buffer, size_t size) const;

  // --- paths and navigation ---
  // printf-style path, cut to 384 bytes.
  static std::string format_path(const char* format, ...) __attribute__((format(printf, 1, 2)));
  int select(XmlCursorHandle cursor, const char* path);
  int next(XmlCursorHandle cursor, const char* path);
  int select_node(XmlCursorHandle cursor, const char* path, const XmlNode* node);
  int select_nth(XmlCursorHandle cursor, const char* path, int n);
  int get_index(XmlCursorHandle cursor, const char* path, int* index_out);
  int count(XmlCursorHandle cursor, const char* path, int* count_out);
  bool exists(XmlCursorHandle cursor, const char* path);
  bool is_empty(XmlCursorHandle cursor, const char* path);
  const XmlNode* find_node(XmlCursorHandle cursor, const char* path);
  // Null for a null or empty path or a failing predicate; the path itself when
  // it holds no "["; otherwise the path without predicates, written into the
  // buffer (kMaxPath + 1 bytes), after the predicates have moved the cursor.
  const char* strip_predicates(XmlCursorHandle cursor, const char* path, char* buffer);

  // --- diagnostics ---
  const Cursor* cursor_state(XmlCursorHandle cursor) const;
  MemBuf& pool() { return pool_; }

 private:
  struct Resolved;  // a path walked with its levels recorded

  void reset();
  Cursor* cursor_ptr(XmlCursorHandle cursor);
  const Cursor* cursor_ptr(XmlCursorHandle cursor) const;
  int take_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle exclude);
  XmlNode* new_node(const char* name, size_t name_len, const char* prefix, uint8_t flags);

  // Path machinery; `path` holds no predicates unless named otherwise.
  XmlNode* resolve(const Cursor& c, std::string_view path, Resolved* rec) const;
  int select_plain(Cursor& c, std::string_view path);
  int next_plain(Cursor& c, std::string_view path);
  // Moves the cursor by the predicates of `path` and leaves the plain path in
  // `out`; 1 with 10102 when a predicate fails.
  int apply_predicates(Cursor& c, std::string_view path, std::string& out);
  // Resolves a path that may hold predicates; null when it names nothing or a
  // predicate fails (then *predicate_failed is set when given).
  XmlNode* resolve_full(Cursor& c, const char* path, bool* predicate_failed = nullptr);

  uint32_t growth_hint_;
  MemBuf pool_;
  XmlCursorHandle last_cursor_ = 0;
  std::array<Cursor, kMaxCursors> cursors_{};
};
