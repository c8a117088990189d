// Character sets of GEDCOM files: UTF-16 of either byte order, UTF-8, the
// "ANSI" code pages and ANSEL, decoded into one UTF-8 text with LF line ends.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "exchange/gedcom_text.h"

namespace gedcom {

namespace {

struct AnselByte {
  uint8_t byte;
  char16_t ch;
};
struct AnselCode {
  uint32_t code;
  char16_t ch;
};
struct AnselCompose {
  char16_t base;
  uint32_t marks;
  char16_t ch;
};

#include "exchange/charset_tables.inc"

constexpr char32_t kDropped = 0xFFFF;   // undecodable input that the set's rules drop
constexpr char32_t kReplaced = 0xFFFD;  // undecodable input kept as the replacement character

const AnselCode* find_code(const AnselCode* begin, const AnselCode* end, uint32_t code) {
  const AnselCode* it = std::lower_bound(begin, end, code, [](const AnselCode& r, uint32_t c) { return r.code < c; });
  return it != end && it->code == code ? it : nullptr;
}

char16_t one_byte(uint8_t b) {
  const AnselByte* end = std::end(kAnselOneByte);
  const AnselByte* it =
      std::lower_bound(std::begin(kAnselOneByte), end, b, [](const AnselByte& r, uint8_t k) { return r.byte < k; });
  return it != end && it->byte == b ? it->ch : 0;
}

char16_t compose(const AnselCompose* begin, const AnselCompose* end, char16_t base, uint32_t marks) {
  for (const AnselCompose* r = begin; r != end; ++r)
    if (r->base == base && r->marks == marks) return r->ch;
  return 0;
}

char16_t compose_one(char16_t base, char16_t mark) {
  const AnselCompose* end = std::end(kAnselOneMark);
  const AnselCompose* it = std::lower_bound(std::begin(kAnselOneMark), end, std::pair<char16_t, uint32_t>(base, mark),
                                            [](const AnselCompose& r, const std::pair<char16_t, uint32_t>& k) {
                                              return r.base != k.first ? r.base < k.first : r.marks < k.second;
                                            });
  return it != end && it->base == base && it->marks == mark ? it->ch : 0;
}

char16_t compose_two(char16_t base, char16_t first, char16_t second) {
  const uint32_t marks = (uint32_t(first) << 16) | second;
  const AnselCompose* end = std::end(kAnselTwoMarks);
  const AnselCompose* it = std::lower_bound(std::begin(kAnselTwoMarks), end, std::pair<char16_t, uint32_t>(base, marks),
                                            [](const AnselCompose& r, const std::pair<char16_t, uint32_t>& k) {
                                              return r.base != k.first ? r.base < k.first : r.marks < k.second;
                                            });
  return it != end && it->base == base && it->marks == marks ? it->ch : 0;
}

bool is_mark(char16_t c) { return c >= 0x0300 && c <= 0x0369; }

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Collects code points into the final text: line ends normalised (CR LF, LF
// CR and a lone CR each one LF; line ends at the very start dropped), control
// characters other than TAB dropped, undecodable input reported per line.
class TextSink {
 public:
  TextSink(std::string& out, Problems* problems) : out_(out), problems_(problems) {}

  void put(char32_t c) {
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n' || c == '\r') {
        // CR LF or CR CR: the CR is dropped; the next one decides.
      } else {
        newline();
      }
    }
    if (c == '\r') {
      if (last_was_lf_) {
        last_was_lf_ = false;  // LF CR: the CR is dropped
        return;
      }
      pending_cr_ = true;
      return;
    }
    last_was_lf_ = false;
    if (c == '\n') {
      newline();
      last_was_lf_ = true;
      return;
    }
    if (c == kDropped || (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0xFFFE && c <= 0xFFFF)) {
      report(dropped_line_, "Line %d: unreadable characters dropped");
      return;
    }
    if (c == kReplaced && replacing_) {
      report(replaced_line_, "Line %d: unreadable characters replaced by U+FFFD");
      replacing_ = false;
    }
    put_utf8(out_, c);
  }
  // The next kReplaced stands for undecodable input (not for a U+FFFD of the file).
  void mark_replacement() { replacing_ = true; }
  void finish() {
    if (pending_cr_) newline();
  }

 private:
  void newline() {
    if (!out_.empty()) out_ += '\n';  // line ends at the very start are dropped
    ++line_;
  }
  void report(int& last, const char* format) {
    if (!problems_ || last == line_) return;
    last = line_;
    char text[96];
    std::snprintf(text, sizeof text, format, line_);
    problems_->push_back({line_, text});
  }
  std::string& out_;
  Problems* problems_;
  bool pending_cr_ = false;
  bool last_was_lf_ = false;
  bool replacing_ = false;
  int line_ = 1;
  int dropped_line_ = 0;
  int replaced_line_ = 0;
};

void decode_utf16le(std::string_view b, size_t start, TextSink& sink) {
  const auto unit = [&](size_t i) {
    return static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
  };
  for (size_t i = start; i + 1 < b.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        sink.put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      sink.mark_replacement();
      sink.put(kReplaced);
      continue;
    }
    sink.put(u);
  }
}

void decode_utf8(std::string_view b, size_t start, TextSink& sink) {
  size_t i = start;
  while (i < b.size()) {
    const uint8_t c = static_cast<uint8_t>(b[i]);
    if (c < 0x80) {
      sink.put(c);
      ++i;
      continue;
    }
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (c > 0xF4) extra = -1;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
    bool ok = extra > 0 && i + static_cast<size_t>(extra) < b.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const uint8_t t = static_cast<uint8_t>(b[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (t & 0x3F);
    }
    if (ok && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      sink.mark_replacement();
      sink.put(kReplaced);
      ++i;
      continue;
    }
    sink.put(cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

void decode_code_page(std::string_view b, int code_page, TextSink& sink) {
  const char16_t* upper = code_page == 1250 ? kCodePage1250 : code_page == 1251 ? kCodePage1251 : kCodePage1252;
  for (const char ch : b) {
    const uint8_t c = static_cast<uint8_t>(ch);
    sink.put(c < 0x80 ? char32_t(c) : char32_t(upper[c - 0x80]));
  }
}

// The character-set name after the first " CHAR " (or " CHARACTER "), blanks
// skipped; "" when there is none.
std::string_view charset_name(std::string_view b) {
  size_t at = b.find(" CHAR ");
  size_t skip = 6;
  if (at == std::string_view::npos) {
    at = b.find(" CHARACTER ");
    skip = 11;
  }
  if (at == std::string_view::npos) return {};
  size_t p = at + skip;
  while (p < b.size() && b[p] == ' ') ++p;
  size_t e = p;
  while (e < b.size() && b[e] != '\r' && b[e] != '\n' && b[e] != 0) ++e;
  return b.substr(p, e - p);
}

}  // namespace

int code_page_for_language(int language_id) {
  if (language_id == 1038) return 1250;
  if (language_id == 1049) return 1251;
  return 1252;
}

std::u16string decode_ansel(std::string_view bytes) {
  // Bytes to characters.
  std::u16string s;
  s.reserve(bytes.size());
  const auto byte = [&](size_t i) -> uint32_t { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0; };
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t b0 = byte(i);
    if (b0 < 0x80) {
      s += static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    const uint32_t b1 = byte(i + 1);
    const uint32_t b2 = byte(i + 2);
    if (const AnselCode* r = find_code(std::begin(kAnselThreeByte), std::end(kAnselThreeByte), (b0 << 16) | (b1 << 8) | b2)) {
      s += r->ch;
      i += 3;
      continue;
    }
    if (const AnselCode* r = find_code(std::begin(kAnselTwoByte), std::end(kAnselTwoByte), (b0 << 8) | b1)) {
      s += r->ch;
      i += 2;
      continue;
    }
    const char16_t c = one_byte(static_cast<uint8_t>(b0));
    s += c ? c : char16_t(kDropped);
    ++i;
  }
  // Compositions of a letter with the marks that follow it.
  std::u16string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char16_t c = s[i];
    const bool mark_next = i + 1 < s.size() && is_mark(s[i + 1]);
    if (c < 0x80 && mark_next) {
      if (i + 2 < s.size() && is_mark(s[i + 2])) {
        if (const char16_t r = compose_two(c, s[i + 1], s[i + 2])) {
          t += r;
          i += 3;
          continue;
        }
      }
      if (const char16_t r = compose_one(c, s[i + 1])) {
        t += r;
        i += 2;
        continue;
      }
    } else if (c >= 0x80 && mark_next) {
      if (const char16_t r = compose(std::begin(kAnselWideBase), std::end(kAnselWideBase), c, s[i + 1])) {
        t += r;
        i += 2;
        continue;
      }
    }
    t += c;
    ++i;
  }
  // Marks left alone take their spacing forms.
  for (char16_t& c : t) {
    if (!is_mark(c) && c != 0x3099) continue;
    if (const AnselCode* r = find_code(std::begin(kAnselSpacing), std::end(kAnselSpacing), c)) c = r->ch;
  }
  return t;
}

int decode_file(std::string_view b, int code_page, std::string* text, Charset* charset, Problems* problems) {
  text->clear();
  if (b.size() < 12) return 1;
  const auto z = [&](size_t i) { return b[i] == 0; };
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  TextSink sink(*text, problems);
  Charset cs;
  const bool be = (z(0) && z(2) && z(4)) || (u8(0) == 0xFE && u8(1) == 0xFF && z(2) && z(4) && z(6));
  const bool le = (z(1) && z(3) && z(5)) || (u8(0) == 0xFF && u8(1) == 0xFE && z(3) && z(5) && z(7));
  if (be || le) {
    // An odd byte count cannot be UTF-16 of either order.
    if (b.size() % 2) return 1;
    std::string swapped;
    std::string_view units = b;
    if (be) {
      swapped.assign(b);
      for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
      units = swapped;
    }
    const bool bom = static_cast<uint8_t>(units[0]) == 0xFF && static_cast<uint8_t>(units[1]) == 0xFE;
    if (bom) sink.put(' ');
    decode_utf16le(units, bom ? 2 : 0, sink);
    cs = be ? Charset::utf16be : Charset::utf16le;
  } else if (u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) {
    decode_utf8(b, 3, sink);
    cs = Charset::utf8;
  } else {
    const std::string_view name = charset_name(b);
    if (istarts_with(name, "UTF-8")) {
      decode_utf8(b, 0, sink);
      cs = Charset::utf8;
    } else if (name.size() >= 4 && (iequals(name.substr(0, 4), "ANSI") || iequals(name.substr(0, 4), "IBMP") ||
                                    iequals(name.substr(0, 4), "MACI"))) {
      decode_code_page(b, code_page, sink);
      cs = Charset::ansi;
    } else {
      for (const char16_t c : decode_ansel(b)) sink.put(c);
      cs = Charset::ansel;
    }
  }
  sink.finish();
  if (charset) *charset = cs;
  return 0;
}

}  // namespace gedcom
