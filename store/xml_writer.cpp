// The writers of an xml document: compact, pretty and pretty with leaf groups.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strbuf.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
constexpr int kDeclarationFlag = 1;
constexpr int kLeafGroupFlag = 2;

// A literal, its length known at compile time.
template <size_t N>
void put(StrBuf& out, const char (&text)[N]) {
  out.append(text, N - 1);
}

const char* entity_of(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

// Indentation stops growing at this depth: a small file nested thousands of
// levels deep would otherwise be written with spaces quadratic in its size.
// Real databases nest far less; the parser ignores the white space anyway.
constexpr int kMaxIndentLevel = 32;

void append_indent(StrBuf& out, int level) {
  if (level > 0) out.append_spaces(static_cast<size_t>(std::min(level, kMaxIndentLevel)) * 2);
}

// The name with its prefix (null: none).
void append_name(StrBuf& out, const XmlNode* n, const char* prefix) {
  if (prefix && *prefix) {
    out.append(prefix);
    put(out, ":");
  }
  const std::string_view name = NameTable::view(n->name_number);
  out.append(name.data(), name.size());
}

void append_end_tag(StrBuf& out, const XmlNode* n, const char* prefix) {
  put(out, "</");
  append_name(out, n, prefix);
  put(out, ">");
}

}  // namespace

// Runs of plain bytes go out whole, found by the library's scan; only the
// five special characters are replaced. Nothing is copied twice.
void xml::append_escaped(StrBuf& out, const char* text) {
  if (!text) return;
  for (;;) {
    const size_t run = std::strcspn(text, "\"&'<>");
    if (run) out.append(text, run);
    text += run;
    if (!*text) return;
    out.append(entity_of(*text));
    ++text;
  }
}

// Rules of a WriteFilter with their names as the written document's numbers
// of them, so that matching compares numbers; a name the document does not
// hold is kNone, which no node has.
struct xml::CompiledFilter {
  struct Rule {
    std::vector<uint32_t> names;  // from the written element down
    bool always = true;
    uint32_t only_with = NameTable::kNone;
  };
  std::vector<Rule> rules;

  // The rules that may apply below the written element.
  uint64_t top_mask(const XmlNode* top) const {
    uint64_t mask = 0;
    for (size_t r = 0; r < rules.size(); ++r) {
      if (rules[r].names.size() > 1 && rules[r].names[0] == top->name_number) mask |= uint64_t{1} << r;
    }
    return mask;
  }
  // Whether ch, at depth below the written element, child of parent on
  // which the rules of `mask` are under way, is written; *below: the rules
  // under way on ch.
  bool keeps(const XmlNode* parent, uint64_t mask, size_t depth, const XmlNode* ch, uint64_t* below) const {
    *below = 0;
    for (size_t r = 0; mask; ++r, mask >>= 1) {
      if (!(mask & 1)) continue;
      const Rule& rule = rules[r];
      if (rule.names[depth] != ch->name_number) continue;
      if (depth + 1 < rule.names.size()) {
        *below |= uint64_t{1} << r;
        continue;
      }
      bool applies = rule.always;
      for (const XmlNode* s = parent->child; s && !applies; s = s->next) applies = s->name_number == rule.only_with;
      if (applies) return false;
    }
    return true;
  }
};

// Any flags but 0 write the pretty form; flag 1 adds the declaration and
// flag 2 the leaf groups. The tree is walked with an explicit stack, so that
// any depth of nesting is written without deep recursion. A filter's rules
// under way travel down with each element as a bit mask; without rules
// under way nothing is asked. It only reads the document: writers on
// several threads may share one.
struct xml::TextWriter {
  const xml& doc;
  StrBuf& out;
  const CompiledFilter* filter;
  bool pretty;
  bool leaf_groups;

  TextWriter(const xml& d, StrBuf& o, int flags, const CompiledFilter* f)
      : doc(d), out(o), filter(f), pretty(flags != 0), leaf_groups((flags & kLeafGroupFlag) != 0) {}

  bool keeps(const XmlNode* parent, uint64_t mask, int depth, const XmlNode* ch, uint64_t* below) const {
    if (!mask) {
      *below = 0;
      return true;
    }
    return filter->keeps(parent, mask, static_cast<size_t>(depth), ch, below);
  }
  // Element children that are written.
  bool has_element_child(const XmlNode* n, uint64_t mask, int depth) const {
    uint64_t below;
    for (const XmlNode* ch = n->child; ch; ch = ch->next) {
      if (!ch->is_attribute() && keeps(n, mask, depth + 1, ch, &below)) return true;
    }
    return false;
  }
  // No written child element of n has written children of its own (attributes included).
  bool children_are_leaves(const XmlNode* n, uint64_t mask, int depth) const {
    uint64_t below, below2;
    for (const XmlNode* ch = n->child; ch; ch = ch->next) {
      if (ch->is_attribute() || !ch->child || !keeps(n, mask, depth + 1, ch, &below)) continue;
      for (const XmlNode* g = ch->child; g; g = g->next) {
        if (keeps(ch, below, depth + 2, g, &below2)) return false;
      }
    }
    return true;
  }
  // Calls fn(child, its mask) for each written element child of n.
  template <class Fn>
  void for_each_written_child(const XmlNode* n, uint64_t mask, int level, Fn&& fn) const {
    uint64_t below = 0;
    for (const XmlNode* ch = n->child; ch; ch = ch->next) {
      if (!ch->is_attribute() && keeps(n, mask, level + 1, ch, &below)) fn(ch, below);
    }
  }
  // Start tag up to, not including, its closing ">" or "/>".
  void start_tag(const XmlNode* n, uint64_t mask, int depth) {
    put(out, "<");
    append_name(out, n, doc.prefix_of(n));
    uint64_t below;
    for (const XmlNode* a = n->child; a; a = a->next) {
      if (!a->is_attribute() || !keeps(n, mask, depth + 1, a, &below)) continue;
      put(out, " ");
      append_name(out, a, doc.prefix_of(a));
      put(out, "=\"");
      append_escaped(out, a->text());
      put(out, "\"");
    }
  }
  // An element whose own content needs no further descent, in compact form.
  void compact_leaf(const XmlNode* n, uint64_t mask, int depth) {
    start_tag(n, mask, depth);
    if (n->has_text()) {
      put(out, "/>");
      append_escaped(out, n->text());
    } else {
      put(out, "></>");
    }
  }
  // Writes n's start (and all of it when it needs no descent); returns
  // whether its children are to be written, followed by close(n).
  bool open(const XmlNode* n, int level, uint64_t mask) {
    if (!pretty) {
      if (n->has_text() || !has_element_child(n, mask, level)) {
        compact_leaf(n, mask, level);
        return false;
      }
      start_tag(n, mask, level);
      put(out, ">");
      return true;
    }
    append_indent(out, level);
    start_tag(n, mask, level);
    put(out, ">");
    if (n->has_text()) {
      append_escaped(out, n->text());
    } else if (!has_element_child(n, mask, level)) {
      // only attributes: the end tag follows on the same line
    } else if (leaf_groups && children_are_leaves(n, mask, level)) {
      for_each_written_child(n, mask, level,
                             [&](const XmlNode* ch, uint64_t below) { compact_leaf(ch, below, level + 1); });
    } else {
      put(out, "\r\n");
      return true;
    }
    append_end_tag(out, n, doc.prefix_of(n));
    put(out, "\r\n");
    return false;
  }
  void close(const XmlNode* n, int level) {
    if (!pretty) {
      put(out, "</>");
      return;
    }
    append_indent(out, level);
    append_end_tag(out, n, doc.prefix_of(n));
    put(out, "\r\n");
  }
  // The whole element n, at its level and with the rules under way on it.
  void element(const XmlNode* top, int top_level, uint64_t top_mask) {
    struct Frame {
      const XmlNode* node;
      const XmlNode* next_child;  // the next child to look at
      int level;
      uint64_t mask;  // the filter's rules under way on node
    };
    std::vector<Frame> stack;
    if (open(top, top_level, top_mask)) stack.push_back({top, top->child, top_level, top_mask});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const XmlNode* ch = f.next_child;
      uint64_t below = 0;
      while (ch && (ch->is_attribute() || !keeps(f.node, f.mask, f.level + 1, ch, &below))) ch = ch->next;
      if (!ch) {
        close(f.node, f.level);
        stack.pop_back();
        continue;
      }
      f.next_child = ch->next;
      const int level = f.level + 1;
      if (open(ch, level, below)) stack.push_back({ch, ch->child, level, below});  // f is not used after this
    }
  }
};

void xml::write_element(StrBuf& out, const XmlNode* top, int flags, const CompiledFilter* filter) {
  TextWriter(*this, out, flags, filter).element(top, 0, filter ? filter->top_mask(top) : 0);
}

// The records under each child of the top are written in batches on a few
// threads, each batch into a text of its own, and the texts appended in
// order: the same text as write_element's, with only a few batches' texts
// held at a time (a drained out stays small).
void xml::write_element_threaded(StrBuf& out, const XmlNode* top, int flags, const CompiledFilter* filter,
                                 unsigned threads) {
  TextWriter writer(*this, out, flags, filter);
  const uint64_t top_mask = filter ? filter->top_mask(top) : 0;
  if (!writer.open(top, 0, top_mask)) return;
  constexpr size_t kBatch = 1024;  // records of one task
  const size_t slices_most = std::max(1u, threads);
  const size_t round = slices_most * 4;  // batches written before they go out
  std::vector<std::unique_ptr<StrBuf>> texts(round);
  std::vector<std::pair<const XmlNode*, uint64_t>> records;
  writer.for_each_written_child(top, top_mask, 0, [&](const XmlNode* section, uint64_t section_mask) {
    if (!writer.open(section, 1, section_mask)) return;
    records.clear();
    writer.for_each_written_child(section, section_mask, 1,
                                  [&](const XmlNode* r, uint64_t mask) { records.emplace_back(r, mask); });
    const size_t batches = (records.size() + kBatch - 1) / kBatch;
    for (size_t first = 0; first < batches; first += round) {
      const size_t count = std::min(round, batches - first);
      slices::run(count, std::min(slices_most, count), [&](size_t, size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b) {
          if (!texts[b]) texts[b] = std::make_unique<StrBuf>(TextBlocks::kMaxBlock);
          texts[b]->clear();
          TextWriter batch_writer(*this, *texts[b], flags, filter);
          const size_t from = (first + b) * kBatch, to = std::min(records.size(), from + kBatch);
          for (size_t i = from; i < to; ++i) batch_writer.element(records[i].first, 2, records[i].second);
        }
      });
      for (size_t b = 0; b < count; ++b)
        texts[b]->for_each_piece([&](const char* data, size_t n) { out.append(data, n); });
    }
    writer.close(section, 1);
  });
  writer.close(top, 0);
}

int xml::write_text_into(StrBuf& out, XmlCursorHandle cursor, const char* path, int flags, const WriteFilter* filter,
                         unsigned threads) {
  Cursor* c = cursor_ptr(cursor);
  if (!c) return err::fail(err::bad_parameter);
  if (!c->root) return err::fail(err::bad_data);
  const XmlNode* top = c->root;
  if (path) {
    if (!*path) return err::fail(err::bad_parameter);
    bool predicate_failed = false;
    top = resolve_full(*c, path, &predicate_failed);
    if (predicate_failed) return 1;
    if (!top) return err::fail(err::bad_data);
  }
  CompiledFilter compiled;
  if (filter) {
    if (filter->rules.size() > 64) return err::fail(err::bad_parameter);
    for (const WriteFilter::Rule& rule : filter->rules) {
      CompiledFilter::Rule r;
      for (size_t start = 0; start <= rule.path.size();) {
        size_t end = rule.path.find('/', start);
        if (end == std::string::npos) end = rule.path.size();
        if (end > start) r.names.push_back(pool_.find_number(std::string_view(rule.path).substr(start, end - start)));
        start = end + 1;
      }
      if (!rule.only_with.empty()) {
        r.always = false;
        r.only_with = pool_.find_number(rule.only_with);
      }
      compiled.rules.push_back(std::move(r));
    }
  }
  if (flags & kDeclarationFlag) out.append(kDeclaration);
  if (threads > 1) {
    write_element_threaded(out, top, flags, filter ? &compiled : nullptr, threads);
  } else {
    write_element(out, top, flags, filter ? &compiled : nullptr);
  }
  return 0;
}

int xml::build_text(XmlCursorHandle cursor, const char* path, int flags, std::unique_ptr<StrBuf>* text_out,
                    const WriteFilter* filter, unsigned threads) {
  if (!text_out) return err::fail(err::bad_parameter);
  auto text = std::make_unique<StrBuf>(static_cast<size_t>(pool_.growth_size()) * 2);
  if (write_text_into(*text, cursor, path, flags, filter, threads)) return 1;
  *text_out = std::move(text);
  return 0;
}

int xml::save_to_file(XmlCursorHandle cursor, const WriteFilter* filter, int flags, const char16_t* path,
                      unsigned threads) {
  if (!path) return err::fail(err::bad_parameter);
  fileutil::AtomicFile file;
  if (file.open(path)) return 1;
  StrBuf text(TextBlocks::kMaxBlock);
  fileutil::Handle handle = file.handle();
  text.set_drain([](void* user, const char* data, size_t n) { return fileutil::write(*static_cast<fileutil::Handle*>(user), data, n); },
                 &handle);
  if (write_text_into(text, cursor, nullptr, flags, filter, threads)) return 1;
  if (text.drain_rest()) {
    file.discard();
    return err::fail(err::write);
  }
  return file.commit();
}

int xml::save_to_text(XmlCursorHandle cursor, const WriteFilter* filter, int flags, std::unique_ptr<StrBuf>* text_out,
                      unsigned threads) {
  return build_text(cursor, nullptr, flags, text_out, filter, threads);
}

int xml::save_to_string(XmlCursorHandle cursor, const char* path, std::string* text_out, int flags) {
  if (!text_out) return err::fail(err::bad_parameter);
  text_out->clear();
  std::unique_ptr<StrBuf> text;
  if (build_text(cursor, path, flags, &text)) return 1;
  try {
    *text_out = text->to_string();
  } catch (const std::bad_alloc&) {
    return err::fail(err::memory);
  }
  return 0;
}

int xml::save_to_buffer(XmlCursorHandle cursor, const char* path, char* buffer, size_t size, int flags) {
  if (!buffer) return err::fail(err::bad_parameter);
  if (size > 0) buffer[0] = 0;
  std::unique_ptr<StrBuf> text;
  if (build_text(cursor, path, flags, &text)) return 1;
  if (size < text->length() + 1) return err::fail(err::buffer_length);
  size_t used = 0;
  text->for_each_piece([&](const char* data, size_t n) {
    std::memcpy(buffer + used, data, n);
    used += n;
  });
  buffer[used] = 0;
  return 0;
}
