// The one lenient parser of an xml document's text forms.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "store/last_error.h"
#include "store/slices.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Entity {
  std::string_view text;
  char c;
};
constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}};

// The five predefined entities decoded; any other "&" stays as it is.
size_t decode_into(std::string_view raw, char* out) {
  size_t n = 0;
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      bool matched = false;
      for (const Entity& e : kEntities) {
        if (raw.substr(i, e.text.size()) == e.text) {
          if (out) out[n] = e.c;
          ++n;
          i += e.text.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    if (out) out[n] = raw[i];
    ++n;
    ++i;
  }
  return n;
}

// A cursor over the text that never passes its end.
struct Scanner {
  const char* p;
  const char* end;

  bool at_end() const { return p >= end; }
  char peek(size_t ahead = 0) const { return static_cast<size_t>(end - p) > ahead ? p[ahead] : 0; }
  bool starts_with(std::string_view s) const {
    return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
  }
  void skip_space() {
    while (p < end && is_space(*p)) ++p;
  }
  // Moves to the next c; false (at the end) when there is none.
  bool find(char c) {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    p = hit ? static_cast<const char*>(hit) : end;
    return hit != nullptr;
  }
  // Moves past the next occurrence of s; false (at the end) when there is none.
  bool skip_past(std::string_view s) {
    const std::string_view rest(p, static_cast<size_t>(end - p));
    const size_t at = rest.find(s);
    if (at == std::string_view::npos) {
      p = end;
      return false;
    }
    p += at + s.size();
    return true;
  }
};

// An element whose content is being read.
struct Open {
  XmlNode* node;     // null: an element this slice did not open (see Parser)
  XmlNode** tail;    // where its next child is linked
  bool in_children;  // past the start of its content
};

// The children a slice added to an element it did not open; closed_at is
// where that element's closing tag ended, null for the last (still open).
struct Level {
  XmlNode* head = nullptr;
  XmlNode** tail = &head;
  const char* closed_at = nullptr;
};

// Reads markup into nodes of one pool. The whole text is read by one parser
// from its start; a large text is also cut at element starts into slices that
// parsers on other threads read at the same time, each from the start of an
// element whose parent it does not know. Such a parser keeps what it reads
// for the elements it did not open as levels, and stops at the first markup
// at or past its limit. The parser from the start takes a slice's result over
// when it arrives exactly at the slice's start; else it reads that stretch
// itself. Either way the tree is the one a single parser makes.
class Parser {
 public:
  enum Outcome { kDone, kStopped, kError };

  Parser(MemBuf& pool, const char* from, const char* end) : pool_(pool), s_{from, end} {}

  // From the start of the text: everything before the first "<" followed by a
  // letter is passed over, and the root element is read.
  int start_root() {
    for (;;) {
      if (!s_.find('<')) return 1;
      if (is_letter(s_.peek(1))) break;
      ++s_.p;
    }
    return start_element();
  }
  // From the start of an element inside one not known.
  void start_inside() {
    levels_.emplace_back();
    open_.push_back({nullptr, &levels_.back().head, true});
  }
  // A slice parser's last level ends where it stopped.
  void finish_slice() {
    if (!open_.empty() && !open_.front().node) end_level(nullptr);
  }

  // Reads until the root closes, or (with a limit) up to the first markup at
  // or past it. A parser of a slice also stops at the end of the text.
  Outcome run(const char* limit) {
    while (!open_.empty()) {
      // One piece of markup in the content of the innermost open element.
      Open& current = open_.back();
      const char* content = s_.p;
      const bool found = s_.find('<');
      if (limit && s_.p >= limit) {
        s_.p = content;
        return kStopped;
      }
      if (!found) return kError;
      if (!current.in_children) {
        if (s_.peek(1) == '/') {
          // Only text, or nothing, before the closing tag.
          if (s_.p > content) {
            current.node->flags |= XmlNode::kHasText;
            set_text(current.node, content, s_.p);
          }
          end_element();
          continue;
        }
        current.in_children = true;
      }
      // Child elements follow; any text around them is dropped.
      if (s_.peek(1) == '/') {
        end_element();
      } else if (s_.starts_with("<!--")) {
        if (!s_.skip_past("-->")) return kError;
      } else if (s_.peek(1) == '!' || s_.peek(1) == '?' || is_space(s_.peek(1)) || s_.peek(1) == '>') {
        return kError;  // inside the root, only elements and comments
      } else if (start_element()) {
        return kError;
      }
    }
    return kDone;
  }

  // Whether the next markup is exactly at `at`.
  bool next_markup_at(const char* at) const {
    const void* hit = std::memchr(s_.p, '<', static_cast<size_t>(s_.end - s_.p));
    return hit == at;
  }

  // Takes over what a slice parser read from the start of an element at the
  // next markup (see next_markup_at) up to its stop. kDone when the root
  // closed inside it; the rest of the slice is then not used.
  Outcome take_over(Parser& slice) {
    // The next markup starts an element: text before it is dropped.
    open_.back().in_children = true;
    for (size_t i = 0; i < slice.levels_.size(); ++i) {
      const Level& level = slice.levels_[i];
      Open& parent = open_.back();
      if (level.head) {
        *parent.tail = level.head;
        parent.tail = level.tail;
      }
      if (!level.closed_at) break;
      open_.pop_back();
      if (open_.empty()) {
        s_.p = level.closed_at;
        take_prefixes(slice);
        return kDone;
      }
    }
    open_.insert(open_.end(), slice.open_.begin() + 1, slice.open_.end());
    s_.p = slice.s_.p;
    take_prefixes(slice);
    return kStopped;
  }

  XmlNode* root() const { return root_; }
  const char* position() const { return s_.p; }
  // The nodes read with a namespace prefix.
  const std::vector<std::pair<XmlNode*, const char*>>& prefixes() const { return prefixes_; }

 private:
  // The node's text: a copy of the raw text with its entities decoded, in the
  // node when short; none when empty.
  void set_text(XmlNode* node, const char* from, const char* to) {
    const std::string_view raw(from, static_cast<size_t>(to - from));
    if (raw.empty()) return;
    // Most texts hold no entity: copy them in one go.
    if (!std::memchr(raw.data(), '&', raw.size())) {
      node->set_text_copy(pool_, raw.data(), raw.size());
      return;
    }
    const size_t n = decode_into(raw, nullptr);
    if (n <= XmlNode::kInlineMax) {
      char bytes[XmlNode::kInlineMax];
      decode_into(raw, bytes);
      node->set_text_copy(pool_, bytes, n);
      return;
    }
    auto* copy = static_cast<char*>(pool_.alloc(nullptr, n + 1));
    decode_into(raw, copy);
    copy[n] = 0;
    node->set_text_piece(copy);
  }

  // A name, split at its first ":" into prefix and name. A leading ":"
  // stays in the name: an empty prefix is not written back, so splitting
  // there would change the name at every save.
  XmlNode* make_node(const char* from, const char* to, uint8_t flags) {
    const char* colon = static_cast<const char*>(std::memchr(from, ':', static_cast<size_t>(to - from)));
    const char* prefix = nullptr;
    if (colon && colon > from) {
      prefix = pool_.intern(from, static_cast<size_t>(colon - from));
      if (!prefix) return nullptr;
      from = colon + 1;
    }
    // The text holds no terminator: the name is exactly these bytes.
    const uint32_t number = pool_.intern_number(from, static_cast<size_t>(to - from));
    if (number == NameTable::kNone) {
      g_last_error = err::memory;
      return nullptr;
    }
    XmlNode* node = XmlNode::make(pool_, number, flags);
    if (!node) return nullptr;
    if (prefix && *prefix) prefixes_.emplace_back(node, prefix);
    return node;
  }

  // Reads a start tag at s_.p ("<" and a name), links the element to its
  // parent and either finishes it (text element) or leaves it open.
  // 1 on a syntax error.
  int start_element() {
    Scanner& s = s_;
    ++s.p;
    const char* name = s.p;
    while (!s.at_end() && !is_space(*s.p) && *s.p != '/' && *s.p != '>') ++s.p;
    if (s.at_end()) return 1;
    XmlNode* element = make_node(name, s.p, 0);
    if (!element) return 1;
    if (open_.empty()) {
      root_ = element;
    } else {
      *open_.back().tail = element;
      open_.back().tail = &element->next;
    }
    XmlNode** tail = &element->child;
    s.skip_space();
    for (;;) {
      if (s.at_end()) return 1;
      if (*s.p == '>') {
        ++s.p;
        open_.push_back({element, tail, false});
        return 0;
      }
      if (*s.p == '/') {
        ++s.p;
        s.skip_space();
        if (s.at_end() || *s.p != '>') return 1;
        ++s.p;
        const char* from = s.p;
        s.find('<');
        element->flags |= XmlNode::kHasText;
        set_text(element, from, s.p);
        return 0;
      }
      const char* attr = s.p;
      while (!s.at_end() && *s.p != '"' && *s.p != '\'' && *s.p != '=' && *s.p != '>') ++s.p;
      if (s.at_end() || *s.p != '=' || s.p == attr) return 1;
      const char* attr_end = s.p++;
      const char quote = s.peek();
      if (quote != '"' && quote != '\'') return 1;
      ++s.p;
      const char* value = s.p;
      if (!s.find(quote)) return 1;
      XmlNode* a = make_node(attr, attr_end, XmlNode::kAttribute);
      if (!a) return 1;
      set_text(a, value, s.p);
      ++s.p;
      *tail = a;
      tail = &a->next;
      s.skip_space();
    }
  }

  // Passes over a closing tag at s_.p ("</"): its name is not compared, and
  // one cut off by the end of the text still closes. A slice parser closing
  // an element it did not open keeps that element's level and goes on in
  // the one around it.
  void end_element() {
    if (s_.find('>')) ++s_.p;
    if (open_.back().node || open_.size() > 1) {
      open_.pop_back();
      return;
    }
    end_level(s_.p);
    open_.pop_back();
    start_inside();
  }
  // The level of the element the slice is in, not opened by it, ends: where
  // its closing tag ended, or null where the slice stopped.
  void end_level(const char* closed_at) {
    levels_.back().tail = open_.front().tail;
    levels_.back().closed_at = closed_at;
  }

  void take_prefixes(const Parser& slice) {
    prefixes_.insert(prefixes_.end(), slice.prefixes_.begin(), slice.prefixes_.end());
  }

  MemBuf& pool_;
  Scanner s_;
  std::vector<Open> open_;
  std::deque<Level> levels_;  // a slice parser's; stable addresses for the tails
  XmlNode* root_ = nullptr;
  std::vector<std::pair<XmlNode*, const char*>> prefixes_;
};

// A slice of a large text and its own parser and pool.
struct Slice {
  const char* start;
  std::unique_ptr<MemBuf> pool;
  std::unique_ptr<Parser> parser;
  Parser::Outcome outcome = Parser::kError;
};

// Where slices start: the first element start at or after each cut.
std::vector<const char*> slice_starts(const char* text, const char* end, size_t count) {
  std::vector<const char*> starts;
  const size_t size = static_cast<size_t>(end - text);
  for (size_t k = 1; k < count; ++k) {
    const char* p = text + size * k / count;
    if (!starts.empty() && p <= starts.back()) p = starts.back() + 1;
    while (p < end) {
      const void* hit = std::memchr(p, '<', static_cast<size_t>(end - p));
      if (!hit) return starts;
      p = static_cast<const char*>(hit);
      if (p + 1 < end && is_letter(p[1])) break;
      ++p;
    }
    if (p >= end) break;
    starts.push_back(p);
  }
  return starts;
}

}  // namespace

std::atomic<size_t>& xml::parse_slice_bytes() {
  static std::atomic<size_t> bytes{size_t{8} << 20};
  return bytes;
}

int xml::parse(XmlCursorHandle* cursor_out, const char* text, const char** end_out) {
  if (!text) return err::fail(err::bad_parameter);
  return parse_text(text, text + std::strlen(text), cursor_out, end_out);
}

int xml::parse(XmlCursorHandle* cursor_out, const char* text, size_t length, const char** end_out) {
  if (!text) return err::fail(err::bad_parameter);
  // A terminator within the given bytes ends the text, as for the first form.
  // A large text is searched in slices on a few threads: the first found wins.
  const size_t count = slices::count_for(length, std::max<size_t>(parse_slice_bytes(), 1), 8);
  std::vector<const char*> first(count, nullptr);
  slices::run(length, count, [&](size_t slice, size_t begin, size_t end) {
    first[slice] = static_cast<const char*>(std::memchr(text + begin, 0, end - begin));
  });
  const auto found = std::find_if(first.begin(), first.end(), [](const char* nul) { return nul != nullptr; });
  const char* end = found != first.end() ? *found : text + length;
  return parse_text(text, end, cursor_out, end_out);
}

int xml::parse_text(const char* text, const char* end, XmlCursorHandle* cursor_out, const char** end_out) {
  reset();
  const size_t size = static_cast<size_t>(end - text);
  const std::vector<const char*> starts =
      slice_starts(text, end, slices::count_for(size, std::max<size_t>(parse_slice_bytes(), 1), 8));
  // A large text makes a large tree: grow the pools in steps of a quarter of
  // what each reads.
  if (growth_hint_) pool_.raise_growth_size(growth_hint_);
  const size_t quarter = size / (starts.size() + 1) / 4;
  const uint32_t growth = quarter > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(quarter);
  pool_.raise_growth_size(growth);

  auto syntax_error = [this]() {
    reset();
    return err::fail(err::syntax);
  };
  Parser main(pool_, text, end);
  std::vector<Slice> parts(starts.size());
  for (size_t k = 0; k < starts.size(); ++k) {
    parts[k].start = starts[k];
    parts[k].pool = std::make_unique<MemBuf>(growth);
    parts[k].parser = std::make_unique<Parser>(*parts[k].pool, starts[k], end);
  }
  auto limit_after = [&](size_t k) { return k < starts.size() ? starts[k] : nullptr; };
  // The first stretch here, the slices beside it.
  Parser::Outcome outcome = Parser::kError;
  slices::run(parts.size() + 1, parts.size() + 1, [&](size_t slice, size_t, size_t) {
    if (slice == parts.size()) {
      outcome = main.start_root() ? Parser::kError : main.run(limit_after(0));
      return;
    }
    Slice& part = parts[slice];
    part.parser->start_inside();
    // The last slice stops at the end of the text.
    const char* limit = limit_after(slice + 1);
    part.outcome = part.parser->run(limit ? limit : end);
    part.parser->finish_slice();
  });
  for (size_t k = 0; k < parts.size() && outcome == Parser::kStopped; ++k) {
    Slice& part = parts[k];
    if (part.outcome == Parser::kStopped && main.next_markup_at(part.start)) {
      outcome = main.take_over(*part.parser);
      pool_.adopt(*part.pool);
    } else {
      outcome = main.run(limit_after(k + 1));
    }
  }
  if (outcome == Parser::kStopped) outcome = main.run(nullptr);
  if (outcome != Parser::kDone) return syntax_error();
  for (const auto& [node, prefix] : main.prefixes()) set_prefix(node, prefix);

  cursors_[0].root = main.root();
  cursors_[0].depth = 0;
  if (cursor_out) *cursor_out = 0;
  if (end_out) *end_out = main.position();
  return 0;
}
