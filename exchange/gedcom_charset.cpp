// Character sets of GEDCOM files: UTF-16 of either byte order, UTF-8, the
// "ANSI" code pages and ANSEL, decoded into one UTF-8 text with LF line ends.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "exchange/gedcom_text.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

struct AnselByte {
  uint8_t byte;
  char16_t ch;
};
struct AnselClass {
  char16_t mark;
  uint8_t combining_class;
};
struct AnselCompose {
  char16_t base;
  char16_t mark;
  char16_t ch;
};
struct AnselSpacing {
  char16_t mark;
  char16_t ch;
};

#include "exchange/charset_tables.inc"

constexpr char32_t kDropped = 0xFFFF;   // undecodable input that the set's rules drop
constexpr char32_t kReplaced = 0xFFFD;  // undecodable input kept as the replacement character

char16_t one_byte(uint8_t b) {
  const AnselByte* end = std::end(kAnselOneByte);
  const AnselByte* it =
      std::lower_bound(std::begin(kAnselOneByte), end, b, [](const AnselByte& r, uint8_t k) { return r.byte < k; });
  return it != end && it->byte == b ? it->ch : 0;
}

// The canonical combining class of an ANSEL mark; 0 for any other character.
int mark_class(char16_t c) {
  for (const AnselClass& r : kAnselMarkClasses)
    if (r.mark == c) return r.combining_class;
  return 0;
}
bool is_mark(char16_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE20 && c <= 0xFE2F); }

// The canonical composition of the pair; 0 when Unicode has none.
char16_t compose(char16_t base, char16_t mark) {
  const AnselCompose* end = std::end(kAnselCompositions);
  const AnselCompose* it = std::lower_bound(std::begin(kAnselCompositions), end, std::pair<char16_t, char16_t>(base, mark),
                                            [](const AnselCompose& r, const std::pair<char16_t, char16_t>& k) {
                                              return r.base != k.first ? r.base < k.first : r.mark < k.second;
                                            });
  return it != end && it->base == base && it->mark == mark ? it->ch : 0;
}

char16_t spacing(char16_t mark) {
  for (const AnselSpacing& r : kAnselSpacing)
    if (r.mark == mark) return r.ch;
  return mark;
}

// A letter with the marks that stood before it, in NFC: the marks in
// canonical order, each composed with the letter unless a mark left
// standing before it blocks it.
void put_composed(std::u16string& out, char16_t base, std::u16string& marks) {
  std::stable_sort(marks.begin(), marks.end(), [](char16_t a, char16_t b) { return mark_class(a) < mark_class(b); });
  char16_t starter = base;
  std::u16string left;
  int last_class = 0;
  for (const char16_t m : marks) {
    const int cls = mark_class(m);
    const char16_t c = left.empty() || last_class < cls ? compose(starter, m) : 0;
    if (c) {
      starter = c;
    } else {
      left += m;
      last_class = cls;
    }
  }
  out += starter;
  out += left;
  marks.clear();
}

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
  // Thrown out of the decoders when the stop flag is seen.
  struct Stopped {};
  TextSink(std::string& out, Problems* problems, const std::atomic<bool>* stop)
      : out_(out), problems_(problems), stop_(stop) {}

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
      report(dropped_line_, txt::kGedcomCharactersDropped);
      return;
    }
    if (c == kReplaced && replacing_) {
      report(replaced_line_, txt::kGedcomCharactersReplaced);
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
    // A glance every few thousand lines answers a stop within milliseconds.
    if (stop_ && line_ % 4096 == 0 && stop_->load(std::memory_order_relaxed)) throw Stopped{};
  }
  void report(int& last, int text_id) {
    if (!problems_ || last == line_) return;
    last = line_;
    problems_->push_back({line_, own_message(text_id)});
  }
  std::string& out_;
  Problems* problems_;
  const std::atomic<bool>* stop_;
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

const char16_t* code_page_table(int code_page) {
  switch (code_page) {
    case 1250: return kCodePage1250;
    case 1251: return kCodePage1251;
    case 1253: return kCodePage1253;
    case 1254: return kCodePage1254;
    case 1255: return kCodePage1255;
    case 1256: return kCodePage1256;
    case 1257: return kCodePage1257;
    case 1258: return kCodePage1258;
    default: return kCodePage1252;
  }
}

void decode_code_page(std::string_view b, int code_page, TextSink& sink) {
  const char16_t* upper = code_page_table(code_page);
  for (const char ch : b) {
    const uint8_t c = static_cast<uint8_t>(ch);
    sink.put(c < 0x80 ? char32_t(c) : char32_t(upper[c - 0x80]));
  }
}

// The code page that the VERS line below the CHAR line names ("1250",
// "CP1250", "Windows-1250"); 0 when there is none of 1250 to 1258.
int charset_version(std::string_view b, size_t after_char) {
  size_t p = b.find('\n', after_char);
  const size_t cr = b.find('\r', after_char);
  if (cr < p) p = cr;
  if (p == std::string_view::npos) return 0;
  while (p < b.size() && (b[p] == '\r' || b[p] == '\n' || b[p] == ' ' || b[p] == '\t')) ++p;
  if (p >= b.size() || b[p] != '2') return 0;
  ++p;
  while (p < b.size() && b[p] == ' ') ++p;
  if (b.substr(p, 5) != "VERS ") return 0;
  p += 5;
  size_t e = p;
  while (e < b.size() && b[e] != '\r' && b[e] != '\n') ++e;
  const std::string_view value = trim(b.substr(p, e - p));
  if (value.size() < 4) return 0;
  const std::string_view digits = value.substr(value.size() - 4);
  int number = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') return 0;
    number = number * 10 + (d - '0');
  }
  const std::string_view prefix = value.substr(0, value.size() - 4);
  const bool plain = prefix.empty() || iequals(prefix, "CP") || iequals(prefix, "WINDOWS-") || iequals(prefix, "WINDOWS ");
  return plain && number >= 1250 && number <= 1258 ? number : 0;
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
  // ANSEL marks stand before the letter they belong to.
  std::u16string out;
  out.reserve(bytes.size());
  std::u16string marks;
  const auto flush_marks = [&]() {
    // Marks without a letter after them take their spacing forms.
    for (const char16_t m : marks) out += spacing(m);
    marks.clear();
  };
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    char16_t c = b < 0x80 ? char16_t(b) : one_byte(b);
    if (c == 0 && b != 0) c = char16_t(kDropped);
    if (is_mark(c)) {
      marks += c;
      continue;
    }
    if (marks.empty()) {
      out += c;
    } else if (c <= 0x20 || c == char16_t(kDropped)) {
      flush_marks();
      out += c;
    } else {
      put_composed(out, c, marks);
    }
  }
  flush_marks();
  return out;
}

namespace {

int decode_all(std::string_view b, int code_page, std::string* text, Charset* charset, Problems* problems,
               const std::atomic<bool>* stop) {
  const auto z = [&](size_t i) { return b[i] == 0; };
  const auto u8 = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  TextSink sink(*text, problems, stop);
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
      // A Windows code page named by the file comes before the caller's.
      const int named = charset_version(b, static_cast<size_t>(name.data() - b.data()));
      decode_code_page(b, named ? named : code_page, sink);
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

}  // namespace

int decode_file(std::string_view b, int code_page, std::string* text, Charset* charset, Problems* problems,
                const std::atomic<bool>* stop) {
  text->clear();
  if (b.size() < 12) return 1;
  try {
    return decode_all(b, code_page, text, charset, problems, stop);
  } catch (const TextSink::Stopped&) {
    std::string().swap(*text);
    return 2;
  }
}

}  // namespace gedcom
