// The one lenient parser of an xml document's text forms.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "store/last_error.h"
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

}  // namespace

int xml::parse(XmlCursorHandle* cursor_out, const char* text, const char** end_out) {
  if (!text) return err::fail(err::bad_parameter);
  return parse_text(text, text + std::strlen(text), cursor_out, end_out);
}

int xml::parse(XmlCursorHandle* cursor_out, const char* text, size_t length, const char** end_out) {
  if (!text) return err::fail(err::bad_parameter);
  // A terminator within the given bytes ends the text, as for the first form.
  const void* nul = std::memchr(text, 0, length);
  const char* end = nul ? static_cast<const char*>(nul) : text + length;
  return parse_text(text, end, cursor_out, end_out);
}

int xml::parse_text(const char* text, const char* end, XmlCursorHandle* cursor_out, const char** end_out) {
  reset();
  if (growth_hint_) pool_.raise_growth_size(growth_hint_);
  // A large text makes a large tree: grow the pool in steps of a quarter of it.
  const size_t quarter = static_cast<size_t>(end - text) / 4;
  pool_.raise_growth_size(quarter > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(quarter));

  Scanner s{text, end};
  auto syntax_error = [this]() {
    reset();
    return err::fail(err::syntax);
  };

  // The node's text: a copy of the raw text with its entities decoded, in the
  // node when short; none when empty.
  auto set_text = [this](XmlNode* node, const char* from, const char* to) {
    const std::string_view raw(from, static_cast<size_t>(to - from));
    if (raw.empty()) return;
    // Most texts hold no entity: copy them in one go.
    if (!std::memchr(raw.data(), '&', raw.size())) {
      if (raw.size() <= XmlNode::kInlineMax) {
        node->set_inline_text(raw.data(), raw.size());
        return;
      }
      auto* copy = static_cast<char*>(pool_.alloc(nullptr, raw.size() + 1));
      std::memcpy(copy, raw.data(), raw.size());
      copy[raw.size()] = 0;
      node->set_text_piece(copy);
      return;
    }
    const size_t n = decode_into(raw, nullptr);
    if (n <= XmlNode::kInlineMax) {
      char bytes[XmlNode::kInlineMax];
      decode_into(raw, bytes);
      node->set_inline_text(bytes, n);
      return;
    }
    auto* copy = static_cast<char*>(pool_.alloc(nullptr, n + 1));
    decode_into(raw, copy);
    copy[n] = 0;
    node->set_text_piece(copy);
  };
  // A name, split at its first ":" into prefix and name. A leading ":"
  // stays in the name: an empty prefix is not written back, so splitting
  // there would change the name at every save.
  auto make_node = [this](const char* from, const char* to, uint8_t flags) -> XmlNode* {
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
    return new_node_numbered(number, prefix, flags);
  };

  // Everything before the first "<" followed by a letter is passed over.
  for (;;) {
    if (!s.find('<')) return syntax_error();
    if (is_letter(s.peek(1))) break;
    ++s.p;
  }

  struct Open {
    XmlNode* node;
    XmlNode** tail;  // where the next child is linked
    bool in_children = false;  // past the start of the content
  };
  std::vector<Open> open;
  XmlNode* root = nullptr;

  // Reads a start tag at s.p ("<" and a name), links the element to its
  // parent and either finishes it (text element) or leaves it open.
  // 1 on a syntax error.
  auto start_element = [&]() -> int {
    ++s.p;
    const char* name = s.p;
    while (!s.at_end() && !is_space(*s.p) && *s.p != '/' && *s.p != '>') ++s.p;
    if (s.at_end()) return 1;
    XmlNode* element = make_node(name, s.p, 0);
    if (!element) return 1;
    if (open.empty()) {
      root = element;
    } else {
      *open.back().tail = element;
      open.back().tail = &element->next;
    }
    XmlNode** tail = &element->child;
    s.skip_space();
    for (;;) {
      if (s.at_end()) return 1;
      if (*s.p == '>') {
        ++s.p;
        open.push_back({element, tail, false});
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
  };
  // Passes over a closing tag at s.p ("</"): its name is not compared, and
  // one cut off by the end of the text still closes.
  auto end_element = [&]() {
    if (s.find('>')) ++s.p;
    open.pop_back();
  };

  if (start_element()) return syntax_error();
  while (!open.empty()) {
    // One piece of markup in the content of the innermost open element.
    Open& current = open.back();
    if (!current.in_children) {
      const char* content = s.p;
      if (!s.find('<')) return syntax_error();
      if (s.peek(1) == '/') {
        // Only text, or nothing, before the closing tag.
        if (s.p > content) {
          current.node->flags |= XmlNode::kHasText;
          set_text(current.node, content, s.p);
        }
        end_element();
        continue;
      }
      current.in_children = true;
    } else if (!s.find('<')) {
      return syntax_error();
    }
    // Child elements follow; any text around them is dropped.
    if (s.peek(1) == '/') {
      end_element();
    } else if (s.starts_with("<!--")) {
      if (!s.skip_past("-->")) return syntax_error();
    } else if (s.peek(1) == '!' || s.peek(1) == '?' || is_space(s.peek(1)) || s.peek(1) == '>') {
      return syntax_error();  // inside the root, only elements and comments
    } else if (start_element()) {
      return syntax_error();
    }
  }

  cursors_[0].root = root;
  cursors_[0].depth = 0;
  if (cursor_out) *cursor_out = 0;
  if (end_out) *end_out = s.p;
  return 0;
}
