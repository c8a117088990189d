// xml: the program's own in-memory XML document. Elements and attributes live
// in the document's MemBuf pool; names are interned (numbers of the process's
// table of names, held by the pool), texts are UTF-8.
// Code never keeps node pointers across calls: it addresses the tree through
// up to 128 cursors and slash-separated paths with optional predicates,
// such as "Family/persons/person[id=12]/names/name[0]".
//
// Operations return 0 on success and 1 on failure with g_last_error set.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/datetime.h"
#include "store/membuf.h"

struct XmlNode;
class StrBuf;

using XmlCursorHandle = uint16_t;

class xml {
 public:
  static constexpr int kMaxCursors = 128;
  static constexpr int kMaxLevels = 16;    // path components, the root's included
  static constexpr size_t kMaxPath = 384;  // bytes of a path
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
  [[nodiscard]] int create(XmlCursorHandle* cursor_out, const char* root_name, const char* ns_prefix = nullptr,
                           const char* ns_uri = nullptr);
  // clear and release_cursor cannot fail: their 0 may be ignored.
  int clear();
  bool is_cursor_open(XmlCursorHandle cursor) const;
  int release_cursor(XmlCursorHandle cursor);
  [[nodiscard]] int clone_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source);
  [[nodiscard]] int open_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle source, const char* path);
  [[nodiscard]] int get_root_name(XmlCursorHandle cursor, char* buffer, size_t size) const;

  // --- paths and navigation ---
  // printf-style path, cut to 384 bytes.
  static std::string format_path(const char* format, ...) __attribute__((format(printf, 1, 2)));
  [[nodiscard]] int select(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int next(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int select_node(XmlCursorHandle cursor, const char* path, const XmlNode* node);
  [[nodiscard]] int select_nth(XmlCursorHandle cursor, const char* path, int n);
  [[nodiscard]] int get_index(XmlCursorHandle cursor, const char* path, int* index_out);
  [[nodiscard]] int count(XmlCursorHandle cursor, const char* path, int* count_out);
  bool exists(XmlCursorHandle cursor, const char* path);
  bool is_empty(XmlCursorHandle cursor, const char* path);
  const XmlNode* find_node(XmlCursorHandle cursor, const char* path);
  // Null for a null or empty path or a failing predicate; the path itself when
  // it holds no "["; otherwise the path without predicates, written into the
  // buffer (kMaxPath + 1 bytes), after the predicates have moved the cursor.
  const char* strip_predicates(XmlCursorHandle cursor, const char* path, char* buffer);

  // --- typed values ---
  // Readers empty their output first. Element text: get_text accepts an
  // element with the text flag or without any children ("" when it has no
  // text); get_text_w only an element with the text flag.
  [[nodiscard]] int get_text(XmlCursorHandle cursor, const char* path, char* buffer, size_t size);
  [[nodiscard]] int get_text_w(XmlCursorHandle cursor, const char* path, char16_t* buffer, size_t size);
  [[nodiscard]] int get_text_ptr(XmlCursorHandle cursor, const char* path, const char** text_out);
  [[nodiscard]] int get_int(XmlCursorHandle cursor, const char* path, int* value_out);
  [[nodiscard]] int get_bool(XmlCursorHandle cursor, const char* path, bool* value_out);
  [[nodiscard]] int get_attr(XmlCursorHandle cursor, const char* path, char* buffer, size_t size);
  [[nodiscard]] int get_attr_w(XmlCursorHandle cursor, const char* path, char16_t* buffer, size_t size);
  [[nodiscard]] int get_attr_int(XmlCursorHandle cursor, const char* path, int* value_out);
  [[nodiscard]] int get_attr_bool(XmlCursorHandle cursor, const char* path, bool* value_out);
  // Times are written "yyyy-mm-ddThh:ii:ssZ" (UTC) and read by their digits;
  // an empty text reads as the zero time with result 1.
  [[nodiscard]] int get_time(XmlCursorHandle cursor, const char* path, FileTime* value_out);
  [[nodiscard]] int get_attr_time(XmlCursorHandle cursor, const char* path, FileTime* value_out);

  // Writers create the missing elements of the path.
  [[nodiscard]] int set_text(XmlCursorHandle cursor, const char* path, const char* text);
  [[nodiscard]] int set_text_w(XmlCursorHandle cursor, const char* path, const char16_t* text);
  [[nodiscard]] int set_int(XmlCursorHandle cursor, const char* path, int value);
  [[nodiscard]] int set_uint(XmlCursorHandle cursor, const char* path, unsigned value);
  [[nodiscard]] int set_bool(XmlCursorHandle cursor, const char* path, bool value);
  [[nodiscard]] int set_time(XmlCursorHandle cursor, const char* path, const FileTime* value);
  [[nodiscard]] int add_int(XmlCursorHandle cursor, const char* path, int delta);
  [[nodiscard]] int set_attr(XmlCursorHandle cursor, const char* path, const char* value);
  [[nodiscard]] int set_attr_w(XmlCursorHandle cursor, const char* path, const char16_t* value);
  [[nodiscard]] int set_attr_int(XmlCursorHandle cursor, const char* path, int value);
  [[nodiscard]] int set_attr_bool(XmlCursorHandle cursor, const char* path, bool value);
  [[nodiscard]] int set_attr_time(XmlCursorHandle cursor, const char* path, const FileTime* value);
  [[nodiscard]] int add_attr_int(XmlCursorHandle cursor, const char* path, int delta);

  [[nodiscard]] int set_text_doc(const char* path, const char* text);
  [[nodiscard]] int set_text_w_doc(const char* path, const char16_t* text);
  [[nodiscard]] int copy_text(XmlCursorHandle cursor, const char* path, xml& source, XmlCursorHandle source_cursor,
                              const char* source_path);
  [[nodiscard]] int copy_text_doc(const char* path, xml& source, XmlCursorHandle source_cursor,
                                  const char* source_path);
  [[nodiscard]] int copy_text_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path);
  [[nodiscard]] int copy_attr_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path);

  // --- structure ---
  [[nodiscard]] int append(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int append_doc(const char* path);
  [[nodiscard]] int insert(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int remove(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int remove_and_next(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int clear_element(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int copy(XmlCursorHandle cursor, const char* path, xml& source, XmlCursorHandle source_cursor,
                         const char* source_path);
  [[nodiscard]] int copy_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path);
  // Sort flags: 8 numeric, 4 byte order, otherwise ASCII case-insensitive; 2 descending.
  static constexpr int kSortDescending = 2;
  static constexpr int kSortBytes = 4;
  static constexpr int kSortNumeric = 8;
  [[nodiscard]] int sort(XmlCursorHandle cursor, const char* path, const char* key_path, int flags);

  // --- key indexes: at most four per document, one per cursor ---
  static constexpr int kMaxIndexes = 4;
  [[nodiscard]] int build_index(XmlCursorHandle cursor, const char* element_path, const char* key_path);
  [[nodiscard]] int build_index2(XmlCursorHandle cursor, const char* element_path, const char* key_path,
                                 const char* key2_path);
  [[nodiscard]] int find(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* value,
                         bool no_scan = false);
  [[nodiscard]] int find2(XmlCursorHandle cursor, const char* element_path, const char* key_path, const char* value,
                          const char* key2_path, const char* value2, bool no_scan = false);
  [[nodiscard]] int find_int(XmlCursorHandle cursor, const char* element_path, const char* key_path, int value,
                             bool no_scan = false);
  [[nodiscard]] int find_int_doc(const char* element_path, const char* key_path, int value, bool no_scan = false);
  [[nodiscard]] int find_w_doc(const char* element_path, const char* key_path, const char16_t* value,
                               bool no_scan = false);
  [[nodiscard]] int find2_int_doc(const char* element_path, const char* key_path, const char* value,
                                  const char* key2_path, int value2, bool no_scan = false);

  // --- kept indexes ---
  // Keeps an index of the elements the path names (the children of one name
  // of one element, such as "Family/persons/person") by the text of one key
  // of theirs (an attribute or child, such as "id"), current across every
  // later change of the document: key predicates on them ("person[id=12]")
  // and the scan of find look the element up instead of walking the list,
  // with the same result. It lasts until its parent element is removed or
  // replaced, or the document emptied. 10102 for a bad path or key (a key of
  // more than one component), or when eight are kept already; 10104 when the
  // parent is missing. Keeping the same index again does nothing.
  static constexpr int kMaxKeptIndexes = 8;
  int keep_index(XmlCursorHandle cursor, const char* element_path, const char* key);
  // keep_index for each path, the indexes filled at once on a few threads:
  // 0, or 1 with the error of the first path that failed (the others kept).
  int keep_indexes(XmlCursorHandle cursor, std::initializer_list<const char*> element_paths, const char* key);
  // The element a look-up of the key's value among the children `name` of
  // parent (a node of this document) finds through their kept index, for
  // readers of many records that hold the parent's node: 0 with *member the
  // element find would put a cursor on, or null when there is none; -1 when
  // no kept index serves the look-up or several elements share the value
  // (find's walk then decides). Only reads.
  int kept_member(const XmlNode* parent, std::string_view name, std::string_view key, std::string_view value,
                  const XmlNode** member) const;

  // --- kept links (xml_links.cpp) ---
  // Keeps, beside the kept index over the element path (kept already),
  // which of its members link to a number through the given fields: an
  // attribute or child of theirs, or a child's child ("pid",
  // "plinks/plink"), whose text is read as strutil::read_int reads it.
  // Current across every later change, as the kept index is, and dropped
  // with it. 10102 for a bad field or more than kMaxLinkFields, 10104 when
  // the path has no kept index. Keeping them again does nothing.
  static constexpr int kMaxLinkFields = 8;
  int keep_links(XmlCursorHandle cursor, const char* element_path, std::initializer_list<const char*> fields);
  // The members of that kept index that name the number (not 0) in one of
  // the fields that field_mask selects (bit i: the i-th field given to
  // keep_links; every child of a field's first name counted, and every
  // child of its second name below them), in document order, each once,
  // into *out. 1 with 10104 when no links are kept there, 10102 for 0.
  int linked(XmlCursorHandle cursor, const char* element_path, unsigned field_mask, int number,
             std::vector<const XmlNode*>* out);
  // Puts the cursor on a member of the kept index over the element path,
  // as a key predicate would: 0, or 1 with 10102 when it is none of its.
  [[nodiscard]] int select_member(XmlCursorHandle cursor, const char* element_path, const XmlNode* member);

  // --- building fresh subtrees (xml_bulk.cpp) ---
  // Appends a node after the last child of `parent`, an element of this
  // document as find_node gives it: an element with the text (none when
  // null), or, with `attribute`, an attribute with the value (null reads as
  // ""). For code that builds many small subtrees, where a path write per
  // node would resolve and create its path again. Kept indexes stay current;
  // cursors and key indexes are left as append leaves them. Walks the
  // parent's children. Null with g_last_error: 10102 for a null parent or an
  // empty name; 10104 when the parent is an attribute, when an element would
  // go below an element with text (appending would take its text), or when
  // an attribute would get a second child of its name.
  const XmlNode* add_child(const XmlNode* parent, std::string_view name, const char* text, bool attribute);
  // The writers of a path for a node found as find_node finds it, for work
  // over many records: `node` is a child of `parent` and both are this
  // document's. set_node_text gives an element without element children the
  // text as set_text(cursor at parent, its name) would; remove_node removes
  // the node as remove would. 1 with 10102 for a null node, 10104 when the
  // node is an attribute or has elements below it (set_node_text) or is no
  // child of parent (remove_node).
  [[nodiscard]] int set_node_text(const XmlNode* parent, const XmlNode* node, const char* text);
  [[nodiscard]] int remove_node(const XmlNode* parent, const XmlNode* node);

  // Fresh subtrees made on other threads, for work over many records: each
  // thread makes nodes in a builder of its own, which only reads the
  // document, and this thread then attaches the builders one by one. The
  // document may change only by attaches from a builder's first append_to
  // until its attach. A builder serves any number of rounds of making and
  // attaching, on one thread at a time. Its blocks are shared ones
  // (memutil::shared_block_alloc), on huge pages: small, because the unused
  // tail of a builder's last block stays with the document, and a huge page
  // is present whole once touched.
  class Builder {
   public:
    explicit Builder(uint32_t block_size = 16u << 10);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // A node of this builder, of no parent yet: an element with the text
    // (none when null) or an attribute with the value (null reads as "").
    // Null with 10102 for an empty name.
    const XmlNode* make(std::string_view name, const char* text, bool attribute);
    // add_child below a node of this builder, with the same refusals.
    const XmlNode* add_child(const XmlNode* built_parent, std::string_view name, const char* text, bool attribute);
    // Short texts made here are also those of `texts` when equal (null:
    // none more), as MemBuf::share_also gives them: builders that share
    // through one table attach to one document, which keeps every pool
    // whose texts the table holds.
    void share_also(const SharedTexts* texts);
    // Moves the short texts this builder's nodes share into `into`, for
    // builders of later rounds to share (MemBuf::give_shared).
    void give_shared(SharedTexts& into);
    // Places a node that make gave, with what is below it, after the
    // children that parent, an element of the document, has when attach
    // runs, and after the nodes placed below it before. 0, or 1 with what
    // add_child refuses for the parent and the node's name (10102, 10104).
    [[nodiscard]] int append_to(const XmlNode* parent, const XmlNode* made);

   private:
    friend class xml;
    struct Run {
      XmlNode* parent;
      XmlNode** end;  // where the parent's children ended when the run began
      XmlNode* first;
      XmlNode* last;
    };
    // The names this builder's pool holds, by where their caller keeps them.
    struct Name {
      const char* text;
      size_t length;
      uint32_t number;
    };
    MemBuf& pool();
    // kNone, with 10201, when the table of names is full.
    uint32_t number_of(std::string_view name);

    uint32_t block_size_;
    std::unique_ptr<MemBuf> pool_;
    const SharedTexts* also_ = nullptr;
    std::vector<Run> runs_;
    size_t linked_ = 0;  // runs attached so far
    std::array<Name, 64> names_{};
    // The last node made below a parent of this builder, by its link.
    XmlNode* tail_parent_ = nullptr;
    XmlNode** tail_ = nullptr;
  };
  // Takes over the builder's pool and links the next `runs` of its placed
  // nodes (all by default; a run: the nodes placed one after another below
  // one parent) as add_child would have linked them one by one, in the
  // order they were placed: an element takes its parent's prefix, kept
  // indexes stay current, cursors and key indexes are left as append leaves
  // them. Runs never linked are freed with the document. 0, or 1 with 10104
  // when a placed attribute met a sibling of its name that another attach
  // linked after it was placed (it is left out).
  int attach(Builder& built, size_t runs = SIZE_MAX);
  // Short texts written here are also those of `texts` when equal (null:
  // none more): see MemBuf::share_also.
  void share_texts_also(const SharedTexts* texts) { pool_.share_also(texts); }

  // The element children of a name (its number in NameTable; with
  // attributes_too, its attributes as well) of parent, in order, into *out;
  // for walks over many records, which it reads ahead.
  static void children_named(const XmlNode* parent, uint32_t name, std::vector<const XmlNode*>* out,
                             bool attributes_too = false);
  // The same, for a parent of this document: a long list with a kept index
  // is walked in stretches between the index's marks on a few threads (a
  // walk over a million siblings waits on memory at each of them). Only
  // reads, as children_named: nothing may change the document meanwhile.
  void records_named(const XmlNode* parent, uint32_t name, std::vector<const XmlNode*>* out,
                     bool attributes_too = false) const;

  // --- change markers ---
  // The comparison document is read at the same path through its own cursor.
  [[nodiscard]] int set_text_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                       XmlCursorHandle compare_cursor, const char* value);
  [[nodiscard]] int set_text_w_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                         XmlCursorHandle compare_cursor, const char16_t* value);
  [[nodiscard]] int set_int_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                      XmlCursorHandle compare_cursor, int value);
  [[nodiscard]] int set_attr_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                       XmlCursorHandle compare_cursor, const char* value);
  [[nodiscard]] int set_attr_w_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                         XmlCursorHandle compare_cursor, const char16_t* value);
  [[nodiscard]] int set_attr_int_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                           XmlCursorHandle compare_cursor, int value);
  [[nodiscard]] int set_attr_bool_mark_diff(XmlCursorHandle cursor, const char* path, xml& compare,
                                            XmlCursorHandle compare_cursor, bool value);
  [[nodiscard]] int mark_different(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int mark_attr_different(XmlCursorHandle cursor, const char* path);
  bool is_marked_different(XmlCursorHandle cursor, const char* path);
  bool has_diff_marks(XmlCursorHandle cursor, const char* path);
  bool root_has_diff_marks(XmlCursorHandle cursor);
  [[nodiscard]] int remove_diff_marks(XmlCursorHandle cursor);
  [[nodiscard]] int remove_own_diff_marks(XmlCursorHandle cursor, const char* path);

  // --- text forms ---
  // Writer flags: 0 compact (no white space; a text element is "<n/>text",
  // an end "</>"); 1 pretty, CRLF lines indented two spaces per level, after
  // the declaration line; 3 pretty, with every element whose children are
  // all leaves written on one line, its children compact.
  static constexpr int kWriteCompact = 0;
  static constexpr int kWritePretty = 1;
  static constexpr int kWriteLeafGroups = 3;
  // Nodes a writer leaves out, with everything below them. Each rule names a
  // node by its path from the written element (its own name first, an
  // attribute by its name as in paths: "Family/events/event/arg"); with a
  // condition, only where the node's element also has a child or attribute
  // of that name. The text then reads as that of a copy with those nodes
  // removed.
  struct WriteFilter {
    struct Rule {
      std::string path;
      std::string only_with;  // "" for always
    };
    std::vector<Rule> rules;  // at most 64
  };
  // The tree under the cursor's root in the given form, without what the
  // filter leaves out (null: nothing), as a text of pieces for write_text.
  // With threads above 1, the records under each child of the root are
  // written on up to that many threads (nothing may change the document
  // meanwhile); the text is the same.
  int save_to_text(XmlCursorHandle cursor, const WriteFilter* filter, int flags, std::unique_ptr<StrBuf>* text_out,
                   unsigned threads = 1);
  // Writes a text (of save_to_text) into a file, replacing it atomically:
  // a failure leaves the previous file whole. Touches no document.
  static int write_text(const char16_t* path, const StrBuf& text);
  // The text of save_to_text written into a file as it is made, block by
  // block, never held whole; the file is replaced atomically, a failure
  // leaves the previous file whole.
  [[nodiscard]] int save_to_file(XmlCursorHandle cursor, const WriteFilter* filter, int flags, const char16_t* path,
                                 unsigned threads = 1);

  // The element at the path (or the cursor's root when the path is null).
  [[nodiscard]] int save_to_string(XmlCursorHandle cursor, const char* path, std::string* text_out, int flags);
  // The same into the caller's buffer; 10103 when size is below length + 1.
  [[nodiscard]] int save_to_buffer(XmlCursorHandle cursor, const char* path, char* buffer, size_t size, int flags);
  // Empties the document and builds it from UTF-8 text; cursor 0 is rooted
  // at the root. end_out, when given, receives the position after the root
  // element. Null text gives 10102, malformed text 10106 with the document
  // left empty. The pool then grows in blocks of at least a quarter of the
  // text one thread reads. The second form never reads past `length` bytes
  // (nor past a terminator within them).
  [[nodiscard]] int parse(XmlCursorHandle* cursor_out, const char* text, const char** end_out = nullptr);
  [[nodiscard]] int parse(XmlCursorHandle* cursor_out, const char* text, size_t length, const char** end_out);
  // A text of at least two slices of this many bytes is parsed on a few
  // threads (the tree is the same); tests make it small.
  static std::atomic<size_t>& parse_slice_bytes();
  // A copy (copy, copy_from_doc) of an element whose lists of children
  // below it are longer than this is made on a few threads (the copy is
  // the same); tests make it small.
  static std::atomic<size_t>& copy_slice_children();

  // --- files ---
  // Writes the tree under the cursor's root in the given form. The file is
  // replaced atomically: a failed save leaves the previous file whole.
  [[nodiscard]] int save(XmlCursorHandle cursor, const char16_t* path, int flags);
  // Reads a plain text file; the pool then grows as parse makes it grow.
  // The root's flags are cleared. A file that cannot be read leaves
  // the document as it was; one that does not parse leaves it empty.
  [[nodiscard]] int load(XmlCursorHandle* cursor_out, const char16_t* path);
  // The compact text, plain (mode 0), in the compress container (1), the
  // crypt container (2), or compressed and then enciphered (3).
  static constexpr int kPackPlain = 0;
  static constexpr int kPackCompress = 1;
  static constexpr int kPackCrypt = 2;
  static constexpr int kPackCompressCrypt = 3;
  [[nodiscard]] int save_packed(XmlCursorHandle cursor, const char16_t* path, int mode);
  // Loads a file in any of its forms (plain, crypt, compress, crypt of
  // compress) and checks the root's name when one is expected.
  [[nodiscard]] int load_from_encrypted_file(XmlCursorHandle* cursor_out, const char16_t* path, const char* root_name);

  // How many changes the document's content has had (texts, values, nodes
  // made, removed or moved, its emptying): an equal count means the
  // content is as it was. Never goes back.
  uint64_t edits() const { return edits_; }

  // --- diagnostics ---
  const Cursor* cursor_state(XmlCursorHandle cursor) const;
  // Whether every kept index, and the links kept beside it, holds what
  // filling it anew from the document would hold: each member once under
  // its key's hash, the members' order where it is known, the last member,
  // and an entry for each number a member names. For tests; walks the lists.
  bool kept_as_filled();
  MemBuf& pool() { return pool_; }

 private:
  struct Resolved;  // a path walked with its levels recorded
  struct KeyIndex;
  struct KeptIndex;
  struct KeptLinks;

  static constexpr uint32_t kStaleIndex = 0xFFFFFFFF;

  void reset();
  Cursor* cursor_ptr(XmlCursorHandle cursor);
  const Cursor* cursor_ptr(XmlCursorHandle cursor) const;
  [[nodiscard]] int take_cursor(XmlCursorHandle* cursor_out, XmlCursorHandle exclude);
  XmlNode* new_node(const char* name, size_t name_len, const char* prefix, uint8_t flags);
  // A node of a name this document holds already (its number).
  XmlNode* new_node_numbered(uint32_t name_number, const char* prefix, uint8_t flags);
  // The namespace prefix of a node, null when it has none.
  const char* prefix_of(const XmlNode* node) const {
    if (prefixes_.empty()) return nullptr;
    const auto found = prefixes_.find(node);
    return found == prefixes_.end() ? nullptr : found->second;
  }
  // An interned prefix, or null or "" for none.
  void set_prefix(XmlNode* node, const char* prefix);
  // Replaces the node's text by a copy of the first len bytes of text (the
  // old one given back to the pool); short texts go into the node itself.
  void put_text(XmlNode* node, const char* text, size_t len);
  // The node's text given back to the pool; it has none afterwards.
  void drop_text(XmlNode* node);

  // Path machinery; `path` holds no predicates unless named otherwise.
  XmlNode* resolve(const Cursor& c, std::string_view path, Resolved* rec) const;
  [[nodiscard]] int select_plain(Cursor& c, std::string_view path);
  [[nodiscard]] int next_plain(Cursor& c, std::string_view path);
  // Moves the cursor by the predicates of `path` and leaves the plain path in
  // `out`; 1 with 10102 when a predicate fails.
  [[nodiscard]] int apply_predicates(Cursor& c, std::string_view path, std::string& out);
  // The parent of the element a path (predicates resolved) names, and the
  // name of its last component: 10104 without "/" or without the parent.
  [[nodiscard]] int parent_of(Cursor& c, const char* path, std::string& plain, XmlNode** parent,
                              std::string_view* name);
  // Resolves a path that may hold predicates; null when it names nothing or a
  // predicate fails (then *predicate_failed is set when given).
  XmlNode* resolve_full(Cursor& c, const char* path, bool* predicate_failed = nullptr);

  // Values.
  XmlNode* create_path(Cursor& c, std::string_view path, bool for_attribute, Resolved* rec);
  [[nodiscard]] int writer_target(XmlCursorHandle cursor, const char* path, bool for_attribute, XmlNode** node_out,
                                  Resolved* rec = nullptr);
  void store_text(XmlNode* node, const char* text);
  [[nodiscard]] int read_node(XmlCursorHandle cursor, const char* path, XmlNode** node_out);
  // The text at the path, null when there is none; the last error stays.
  const char* peek_text(XmlCursorHandle cursor, const char* path);
  [[nodiscard]] int compare_and_write(XmlCursorHandle cursor, const char* path, xml& compare,
                                      XmlCursorHandle compare_cursor, const char* value, bool attribute);

  // Structure.
  uint32_t level_index(Cursor& c, int level);
  void mark_namesakes_stale(const XmlNode* parent, uint32_t name);
  void detach_cursors(XmlNode* removed, XmlNode* parent);
  void free_subtree(XmlNode* node);
  [[nodiscard]] int unlink(XmlNode* parent, XmlNode* node);
  void remove_child(XmlNode* parent, XmlNode** link);
  struct Copier;
  XmlNode* copy_children(const XmlNode* from, XmlNode* to, const xml& source);
  void drop_index(XmlCursorHandle cursor);
  int rebuild_index(KeyIndex& index);  // always 0

  // Kept indexes (each a no-op while none is kept).
  KeptIndex* kept_of_member(const XmlNode* member);
  void kept_fill(KeptIndex& index);
  void kept_insert(KeptIndex& index, XmlNode* member, uint32_t order);
  // The member's order, as its slot had it (0 when it had none).
  uint32_t kept_erase(KeptIndex& index, XmlNode* member);
  // Puts a member under its current key.
  void kept_rekey(XmlNode* member);
  // Every member among the levels: one of their keys may have changed.
  void kept_rekey_levels(const Level* levels, int count);
  // A new element linked under parent; at_end: it is the last of its name.
  void kept_adopt(XmlNode* parent, XmlNode* node, bool at_end);
  // A node about to be freed or turned into an attribute.
  void kept_forget(XmlNode* node);
  // Before a copy replaces the content of target.
  void kept_before_replace(const XmlNode* target);
  void kept_after_replace(const XmlNode* target);
  // The kept index of the children `name` of parent by key; null when none.
  KeptIndex* kept_for(const XmlNode* parent, std::string_view name, std::string_view key) const;
  // Whether a kept index holds the elements of a plain element path (from
  // the cursor) by that key.
  bool kept_serves(const Cursor& c, std::string_view element, std::string_view key) const;
  // The first kept index over the children `name` (its number) of parent.
  KeptIndex* kept_by_name(const XmlNode* parent, uint32_t name);
  XmlNode* kept_last(KeptIndex& index);
  // Finds the element of a plain element path whose key is value through a
  // kept index: 0 with the cursor on it; 1 (10102) when there is none, the
  // cursor left where a scan would leave it; -1 when no kept index serves
  // the lookup (nothing moved).
  int kept_select(Cursor& c, std::string_view element, std::string_view key, std::string_view value);
  // The member of the index whose key is value: 0 with *found (null when
  // there is none), -1 when several share it.
  int kept_probe(const KeptIndex& index, std::string_view value, XmlNode** found) const;
  // Nodes just linked after the other children of parent, from first on:
  // their prefixes and the kept indexes.
  void after_append(XmlNode* parent, XmlNode* first);
  // A kept index registered on the path's parent but not filled yet; null
  // with *result 0 when it is kept already, or 1 with g_last_error.
  KeptIndex* kept_make(XmlCursorHandle cursor, const char* element_path, const char* key, int* result);
  // Drops a kept index; its members become plain elements again.
  void kept_drop(int slot);
  std::array<std::unique_ptr<KeptIndex>, kMaxKeptIndexes> kept_;
  int kept_count_ = 0;

  // Kept links (each a no-op while none are kept).
  // The kept index of a member whose index keeps links; null otherwise.
  KeptIndex* links_of_member(const XmlNode* node);
  // Members among the levels changed; a cursor rooted inside a member's
  // fields (levels[0]) leaves the links to be filled anew.
  void links_touch_levels(const Level* levels, int count);
  // New children of parent from first on, linked without levels.
  void links_after_append(const XmlNode* parent, const XmlNode* first);
  bool links_may_hold_fields(const XmlNode* node);
  // A write below a node that no cursor is rooted at: what a cursor there
  // would have been watched for (the node may hold a member's fields).
  void links_touch_inside(const XmlNode* node);
  // A cursor opened or cloned at root, or released.
  void links_watch(XmlCursorHandle cursor, const XmlNode* root);
  void links_unwatch(XmlCursorHandle cursor);
  void links_fill(KeptIndex& index);
  void links_catch_up(KeptIndex& index);
  void links_add(KeptLinks& links, uint32_t value, uint32_t member);
  // Renumbers the members' order by a walk.
  void kept_renumber(KeptIndex& index);
  // The marks of the members of a walk, anew.
  void kept_mark(KeptIndex& index, const std::vector<const XmlNode*>& members);
  // A member's order (0: none known).
  uint32_t kept_order_of(const KeptIndex& index, const XmlNode* member) const;
  // A member of that order leaves the list; before: the node before it, or null.
  void kept_unmark(KeptIndex& index, const XmlNode* member, uint32_t order, XmlNode* before);
  // The link to a kept member from the node before it, found from the
  // nearest mark; null when the marks cannot tell.
  XmlNode** kept_link_to(XmlNode* parent, XmlNode* node);
  // Whether the links hold an entry for every number each member names.
  bool links_as_filled(KeptIndex& index);
  int links_count_ = 0;
  // Cursors rooted at a node named as a field's part, outside the levels
  // of a member: writes through them refill the links.
  std::array<bool, kMaxCursors> links_watched_{};
  int links_watched_count_ = 0;

  uint32_t growth_hint_;
  MemBuf pool_;
  // The prefixes of the few nodes that have one (interned), by node.
  std::unordered_map<const XmlNode*, const char*> prefixes_;
  XmlCursorHandle last_cursor_ = 0;
  std::array<Cursor, kMaxCursors> cursors_{};
  std::array<std::unique_ptr<KeyIndex>, kMaxIndexes> indexes_;
  // Bumped by every change that frees, detaches or reorders nodes; key
  // indexes built before it are rebuilt before they are searched.
  uint64_t generation_ = 0;
  uint64_t edits_ = 0;

  // Text forms.
  // Builds the text of the element at the path (or the cursor's root) in a
  // StrBuf, whose pieces a file writer can send out one by one.
  [[nodiscard]] int build_text(XmlCursorHandle cursor, const char* path, int flags, std::unique_ptr<StrBuf>* text_out,
                               const WriteFilter* filter = nullptr, unsigned threads = 1);
  // Writes that text into out: 10102, 10104, or 1 with no code when a
  // predicate of the path failed.
  [[nodiscard]] int write_text_into(StrBuf& out, XmlCursorHandle cursor, const char* path, int flags,
                                    const WriteFilter* filter, unsigned threads = 1);
  struct CompiledFilter;
  struct TextWriter;
  void write_element(StrBuf& out, const XmlNode* top, int flags, const CompiledFilter* filter = nullptr);
  void write_element_threaded(StrBuf& out, const XmlNode* top, int flags, const CompiledFilter* filter,
                              unsigned threads);
  // Appends the escaped form of a text or value (null: nothing).
  static void append_escaped(StrBuf& out, const char* text);
  [[nodiscard]] int parse_text(const char* text, const char* end, XmlCursorHandle* cursor_out, const char** end_out);
  // The text of a file: parsed, and the root's flags cleared.
  [[nodiscard]] int parse_loaded(XmlCursorHandle* cursor_out, const char* text, size_t length);
};

// A cursor of one document, released when the object goes out of scope.
// Never remove the node a live cursor is rooted at and then keep using the
// object: the engine releases such a cursor itself.
class ScopedCursor {
 public:
  // Adopts an open handle (or none).
  explicit ScopedCursor(xml& doc, XmlCursorHandle handle = xml::kNoCursor) : doc_(doc), handle_(handle) {}
  ~ScopedCursor() { release(); }
  ScopedCursor(const ScopedCursor&) = delete;
  ScopedCursor& operator=(const ScopedCursor&) = delete;

  // Rooted at the node the path names through the other cursor; 0 or 1.
  [[nodiscard]] int open(XmlCursorHandle from, const char* path) {
    release();
    if (doc_.open_cursor(&handle_, from, path)) {
      handle_ = xml::kNoCursor;
      return 1;
    }
    return 0;
  }
  [[nodiscard]] int open(XmlCursorHandle from, const std::string& path) { return open(from, path.c_str()); }
  void release() {
    if (handle_ != xml::kNoCursor) doc_.release_cursor(handle_);
    handle_ = xml::kNoCursor;
  }
  XmlCursorHandle handle() const { return handle_; }
  bool is_open() const { return handle_ != xml::kNoCursor; }

 private:
  xml& doc_;
  XmlCursorHandle handle_;
};
