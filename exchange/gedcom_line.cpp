// The logical-line reader of GEDCOM text and the small text routines of the
// record readers.
#include <algorithm>
#include <cstring>

#include "exchange/gedcom_text.h"
#include "store/strutil.h"
#include "texts/uitext.h"

namespace gedcom {

namespace {

// Cuts GEDCOM text into logical lines and supplies the string helpers used on their values. Each
// read() skips blanks, splits one line into level, xref, tag and value, then looks ahead and
// merges CONT and CONC lines into that value. LineReader's cursor pos_ and line count number_ must
// move together, since messages carry that number; skip_to_level0() moves the same cursor, so the
// next read() resumes there. Unchanged values stay slices of the source text, while unescaped or
// merged ones are built in line.storage.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levels are read like atoi, saturated so that hostile numbers cannot overflow.
int read_level(std::string_view s, size_t& p) {
  // Without a digit the result is 0 and p stays put, so such a line counts as level 0; read()
  // records the difference in has_level.
  int level = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    level = std::min(level * 10 + (s[p] - '0'), 1000000);
    ++p;
  }
  return level;
}

void skip_spaces(std::string_view s, size_t& p) {
  while (p < s.size() && s[p] == ' ') ++p;
}

// "@@" reduced to "@", appended.
void append_unescaped(std::string& out, std::string_view text) {
  // Pairs are consumed from the left and a lone "@" is kept: "@@@" gives "@@".
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '@' && i + 1 < text.size() && text[i + 1] == '@') ++i;
  }
}

struct Alias {
  const char* from;
  const char* to;
};
// Rows match whole tags, so they have to run before the cut to four characters: "FAMILY_CHILD"
// would otherwise become "FAMI" instead of "FAMC".
constexpr Alias kAliases[] = {
    {"FAMILY_CHILD", "FAMC"}, {"FAMILY", "FAM"}, {"COMM", "NOTE"}, {"_AKA", "NICK"},  {"_AKAN", "NICK"},
    {"_DEG", "DEGR"},         {"_EMAIL", "EMAI"}, {"_URL", "WWW"},  {"_EYEC", "EYEC"}, {"_EYES", "EYEC"},
    {"_HAIR", "HAIC"},        {"_HEIG", "HEIG"},  {"_MILT", "MILT"}, {"_SEPR", "DIV"}, {"SEPA", "DIV"},
    {"_DIV", "DIV"},          {"_WEIG", "WEIG"},  {"DESR", "DESC"}, {"ENMPL", "OCCU"}, {"HOSP", "ILLN"},
    {"MILA", "AWAR"},         {"MILD", "MILT"},   {"MILF", "MILT"}, {"MILI", "MILT"},
};

std::string_view alias(std::string_view tag) {
  // Each test sees the result of the ones before: "DIVORCE..." is tested
  // after the first two rows.
  for (const Alias& a : kAliases) {
    if (std::strcmp(a.from, "COMM") == 0 && tag.substr(0, 7) == "DIVORCE") tag = "DIV";
    if (tag == a.from) tag = a.to;
  }
  // Standard tags count by their first four characters, so "EMAIL" meets the "EMAI" that "_EMAIL"
  // maps to. Tags still starting with an underscore keep their full length.
  if (!tag.empty() && tag[0] != '_' && tag.size() > 4) tag = tag.substr(0, 4);
  return tag;
}

}  // namespace

LineReader::LineReader(std::string_view text, Problems* problems) : text_(text), problems_(problems) {
  // Anything before the first digit, such as a byte order mark, is dropped, but its newlines still
  // count.
  while (pos_ < text_.size() && !(text_[pos_] >= '0' && text_[pos_] <= '9')) {
    if (text_[pos_] == '\n') ++number_;
    ++pos_;
  }
}

void LineReader::skip_blank() {
  while (pos_ < text_.size() && is_blank(text_[pos_])) {
    if (text_[pos_] == '\n') ++number_;
    ++pos_;
  }
}

// Reports under the current number_, so callers set that first. The cursor stops on the newline,
// which a later blank skip counts.
void LineReader::short_line(size_t end) {
  if (problems_) {
    problems_->push_back({number_, own_message(txt::kGedcomLineTooShort)});
  }
  pos_ = end;
}

// The search starts at the next newline, so the rest of the current line is always passed over.
// After read() the cursor already sits on that newline, and a level 0 line directly below is not
// missed.
void LineReader::skip_to_level0() {
  while (pos_ < text_.size()) {
    const size_t nl = text_.find('\n', pos_);
    if (nl == std::string_view::npos) {
      pos_ = text_.size();
      return;
    }
    size_t q = nl;
    int number = number_;
    while (q < text_.size() && is_blank(text_[q])) {
      if (text_[q] == '\n') ++number;
      ++q;
    }
    size_t p = q;
    if (q >= text_.size() || read_level(text_, p) == 0) {
      // number_ stays unchanged here because read() counts the newlines from nl again; storing
      // number as well would count them twice.
      pos_ = nl;  // read() takes it from the line end
      return;
    }
    pos_ = q;
    number_ = number;
  }
}

bool LineReader::read(GedcomLine& line) {
  line.storage.clear();
  line.pointer = false;
  for (;;) {
    skip_blank();
    if (pos_ >= text_.size()) {
      line.level = -1;
      line.xref = line.tag = line.value = {};
      return false;
    }
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    if (end - pos_ <= 2) {
      short_line(end);
      continue;
    }
    break;
  }
  size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  // The slice starts at the beginning of the text, so offsets in s and text_ are interchangeable.
  const std::string_view s = text_.substr(0, end);
  size_t p = pos_;
  line.number = number_;
  line.text = s.substr(pos_);
  line.has_level = s[p] >= '0' && s[p] <= '9';
  line.level = read_level(s, p);
  skip_spaces(s, p);
  line.xref = {};
  if (p < s.size() && s[p] == '@') {
    size_t q = s.find('@', p + 1);
    // An unclosed xref takes the rest of the line, leaving tag and value empty. In "0 @I1@ INDI" p
    // is 2 and q becomes 6, so the tag starts at 7.
    q = q == std::string_view::npos ? s.size() : q + 1;
    line.xref = s.substr(p, q - p);
    p = q < s.size() ? q + 1 : q;  // the character after the xref separates it
    skip_spaces(s, p);
  }
  size_t t = p;
  while (t < s.size() && s[t] != ' ') ++t;
  line.raw_tag = s.substr(p, t - p);
  line.tag = alias(line.raw_tag);
  p = t;
  if (p < s.size()) ++p;
  skip_spaces(s, p);
  const std::string_view raw = s.substr(p);
  // The second "@" must be the last character: "@a@ and @b@" passes the outer test but is plain
  // text.
  line.pointer = looks_like_pointer(raw) && raw.find('@', 1) == raw.size() - 1;
  const bool escaped = raw.find("@@") != std::string_view::npos;
  if (escaped) append_unescaped(line.storage, raw);
  pos_ = end;

  // Continuation lines one level deeper. Some programs repeat the record's
  // xref on them: they are read as if it were not there, and said once.
  bool joined = false;
  int xref_line = 0;
  for (;;) {
    // Look-ahead uses local copies; the members advance only once a line is accepted, so a
    // rejected line is left for the next read().
    size_t q = pos_;
    int number = number_;
    while (q < text_.size() && is_blank(text_[q])) {
      if (text_[q] == '\n') ++number;
      ++q;
    }
    if (q >= text_.size()) break;
    size_t e = text_.find('\n', q);
    if (e == std::string_view::npos) e = text_.size();
    // A line this short is reported and consumed, and it also ends the merging.
    if (e - q <= 2) {
      pos_ = q;
      number_ = number;
      short_line(e);
      break;
    }
    const std::string_view c = text_.substr(0, e);
    size_t r = q;
    const int level = read_level(c, r);
    skip_spaces(c, r);
    if (level != line.level + 1) break;
    bool with_xref = false;
    if (r < c.size() && c[r] == '@') {
      const size_t close = c.find('@', r + 1);
      if (close == std::string_view::npos) break;
      size_t after = close + 1;
      skip_spaces(c, after);
      const std::string_view next_tag = c.substr(after, 4);
      if (next_tag != "CONT" && next_tag != "CONC") break;
      r = after;
      with_xref = true;
    }
    const std::string_view tag = c.substr(r, 4);
    const bool cont = tag == "CONT";
    if (!cont && tag != "CONC") break;
    if (with_xref && xref_line == 0) xref_line = number;
    r += tag.size();
    // Only one space is the delimiter. Further ones belong to the text, which matters for CONC,
    // where pieces join without a separator.
    if (r < c.size() && c[r] == ' ') ++r;
    // An escaped first value is already in storage in reduced form; copying raw over it would
    // bring the doubled signs back.
    if (!joined && !escaped) line.storage.assign(raw);
    joined = true;
    if (cont) line.storage += '\n';
    append_unescaped(line.storage, c.substr(r));
    pos_ = e;
    number_ = number;
  }
  line.value = escaped || joined ? std::string_view(line.storage) : raw;
  if (joined) line.pointer = false;
  if (xref_line && problems_) problems_->push_back({xref_line, own_message(txt::kGedcomXrefContinuation)});
  return true;
}

void append_text(char separator, std::string_view text, std::string& buffer) {
  if (text.empty()) return;
  if (!buffer.empty()) {
    // A newline separator leaves an empty line between the parts: "a" is extended by two line
    // breaks, a buffer already ending in a newline by one.
    if (separator == '\n') {
      if (buffer.back() != '\n') buffer += "\r\n";
      buffer += "\r\n";
    } else if (buffer.back() != separator) {
      buffer += separator;
    }
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // Bare newlines become "\r\n"; existing pairs are not doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) buffer += '\r';
    buffer += text[i];
  }
}

std::string_view trim(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string collapse_blanks(std::string_view text) {
  text = trim(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A run of blanks keeps its first character, so "a\n b" becomes "a\nb", not "a b".
    if (is_blank(text[i]))
      while (i + 1 < text.size() && is_blank(text[i + 1])) ++i;
  }
  return out;
}

// Only ASCII letters fold; other bytes, including those of UTF-8 sequences, must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool icontains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // Adding on the left avoids the unsigned wrap that a subtraction would give when part is longer
  // than text.
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (iequals(text.substr(i, part.size()), part)) return true;
  return false;
}

std::string breaks_to_blanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// n counts bytes. While the first dropped byte is a continuation byte the cut moves back, so "aé"
// cut at 2 yields "a".
std::string_view cut_utf8(std::string_view text, size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

bool looks_like_pointer(std::string_view v) {
  return v.size() >= 3 && v.size() <= 63 && v.front() == '@' && v.back() == '@';
}

// The first %s takes a and every later one b. Inserted text is not scanned again, so percent signs
// in it are harmless.
std::string format_message(const char* format, std::string_view a, std::string_view b) {
  std::string out;
  int arg = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out.append(arg == 0 ? a : b);
      ++arg;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string own_message(int text_id, std::string_view a, std::string_view b) {
  // Named strings keep the buffers behind c_str() alive during the call.
  const std::u16string first = strutil::utf8_to_wide(a);
  const std::u16string second = strutil::utf8_to_wide(b);
  return strutil::wide_to_utf8(uitext::format_text(text_id, first.c_str(), second.c_str()));
}

}  // namespace gedcom
