// GEDCOM 5.5 date values into the program's date syntax: what is understood
// becomes the date, the rest goes into the date's note, so nothing is lost.
#include "exchange/gedcom_date.h"

#include <algorithm>
#include <vector>

#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/date_value.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The month of a three-letter name (1 to 12, in any case), 0 for none.
int month_of(std::string_view name) {
  if (name.size() != 3) return 0;
  for (size_t i = 0; i + 3 <= kMonths.size(); i += 3)
    if (iequals(name, kMonths.substr(i, 3))) return static_cast<int>(i / 3 + 1);
  return 0;
}

struct DatePart {
  int day = -1;
  int month = -1;
  int year = -1;
};

class DateScanner {
 public:
  explicit DateScanner(std::string_view s) : s_(s) {}

  void blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  bool at_end() const { return p_ >= s_.size(); }
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  bool starts(std::string_view word) const { return istarts_with(s_.substr(p_), word); }
  void skip(size_t n) { p_ = std::min(s_.size(), p_ + n); }
  std::string_view rest() const { return s_.substr(p_); }
  int number() {
    int n = 0;
    while (p_ < s_.size() && is_digit(s_[p_])) {
      if (n < 100000) n = n * 10 + (s_[p_] - '0');
      ++p_;
    }
    return n;
  }
  // A calendar escape: the Julian one sets the flag; both are skipped.
  void calendar(bool* julian) {
    blanks();
    if (starts("@#DGREGORIAN@")) {
      skip(13);
    } else if (starts("@#DJULIAN@")) {
      skip(10);
      *julian = true;
    }
    blanks();
  }

  // One date part: day, month name and year. False when it cannot be a date.
  bool part(DatePart& d) {
    d = DatePart{};
    blanks();
    int number = -1;
    if (is_digit(peek())) {
      number = this->number();
      blanks();
    } else if (peek() == '?') {
      while (peek() == '?') ++p_;
      blanks();
    }
    d.day = number;
    if (peek() == '-') {
      size_t q = p_ + 1;
      while (q < s_.size() && s_[q] == ' ') ++q;
      while (q < s_.size() && is_digit(s_[q])) ++q;
      while (q < s_.size() && s_[q] == ' ') ++q;
      if (q < s_.size()) return false;
      d.year = number;
      d.day = -1;
      return true;
    }
    if (starts("AND ") || starts("TO ")) {
      d.year = number;
      d.day = -1;
      return true;
    }
    if (starts("B.C.")) return false;
    if (is_letter(peek())) {
      // Month names count only at their own places in the table.
      d.month = month_of(s_.substr(p_, 3));
      if (!d.month) return false;
      while (is_letter(peek())) ++p_;
      blanks();
      if (is_digit(peek())) d.year = this->number();
      blanks();
      // The program's dates have no era: a date before Christ stays text.
      if (starts("B.C.")) return false;
    }
    if (d.month <= 0 && d.year <= 0 && d.day > 0) {
      d.year = d.day;
      d.day = -1;
    }
    return true;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

std::string build(int qualifier, bool julian, const DatePart& a, const DatePart& b) {
  return bridge::build_date(qualifier, julian, a.year, a.month, a.day, b.year, b.month, b.day);
}

}  // namespace

namespace {

// A day that no month has (45 JAN, a day 0). A day that only its month
// lacks (31 FEB) is a date all the same: the date window accepts it, and
// the export writes it.
bool impossible(const DatePart& d) { return d.day == 0 || d.day > 31; }

// The text of a date phrase "(text)" after a date, without its parentheses.
std::string_view phrase_text(std::string_view rest) {
  rest = trim(rest);
  if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') return trim(rest.substr(1, rest.size() - 2));
  return rest;
}

// "/42" after a year: the second year of a dual date (1741/42).
bool dual_year(std::string_view rest) {
  rest = trim(rest);
  if (rest.size() < 2 || rest.size() > 5 || rest[0] != '/') return false;
  for (size_t i = 1; i < rest.size(); ++i)
    if (!is_digit(rest[i])) return false;
  return true;
}

}  // namespace

ParsedDate parse_date(std::string_view value) {
  ParsedDate out;
  // A date phrase, "(text)": a date kept only as its text.
  if (const std::string_view t = trim(value); t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    out.note = std::string(t.substr(1, t.size() - 2));
    return out;
  }
  DateScanner s(value);
  s.blanks();
  const std::string whole(value);
  const auto none = [&]() {
    out.date.clear();
    out.note = whole;
    return out;
  };
  bool julian = false;
  DatePart a;
  DatePart b;
  // A date made from the parts, unless a day is impossible: then the whole
  // text stays in the note, as for any date that cannot be read.
  const auto make = [&](int qualifier, const DatePart& from, const DatePart& to, std::string_view rest) {
    if (impossible(from) || impossible(to)) return none();
    out.date = build(qualifier, julian, from, to);
    out.note = std::string(phrase_text(rest));
    return out;
  };
  // A calendar escape may stand before the keyword and before each date.
  s.calendar(&julian);

  if (s.starts("FROM")) {
    s.skip(4);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0) return none();
    s.blanks();
    if (s.starts("TO")) {
      s.skip(2);
      s.calendar(&julian);
      if (!s.part(b)) return none();
    }
    return make(date::kPeriod, a, b, s.rest());
  }
  if (s.starts("TO")) {
    s.skip(2);
    s.calendar(&julian);
    if (!s.part(b) || b.year <= 0) return none();
    if (impossible(b)) return none();
    out.date = bridge::build_date(date::kPeriod, julian, 0, 0, 0, b.year, b.month, b.day);
    out.note = std::string(phrase_text(s.rest()));
    return out;
  }
  int qualifier = date::kExact;
  if (s.starts("INT ")) {
    // An interpreted date: the date, and its phrase as the note.
    s.skip(4);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0) return none();
    const std::string_view rest = trim(s.rest());
    if (!rest.empty() && (rest.front() != '(' || rest.back() != ')')) return none();
    return make(qualifier, a, DatePart{}, rest);
  }
  if (s.peek() == '@' || s.peek() == '(' || s.starts("INT")) return none();
  if (s.starts("BET")) {
    s.skip(3);
    if (s.peek() == '.') s.skip(1);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0) return none();
    s.blanks();
    if (s.starts("AND")) {
      s.skip(3);
      s.calendar(&julian);
      if (!s.part(b)) return none();
    }
    return make(date::kRange, a, b, s.rest());
  }
  // Informal prefixes.
  if (s.starts("C. ") || s.starts("CA.") || s.starts("CA ") || s.starts("C  ")) {
    qualifier = date::kEstimated;
    s.skip(s.starts("C. ") || s.starts("CA.") ? 3 : 2);
  } else if (s.starts("B. ") || s.starts("B  ")) {
    qualifier = date::kBefore;
    s.skip(2);
  } else {
    static const std::pair<std::string_view, int> kQualifiers[] = {
        {"BEF", date::kBefore}, {"AFT", date::kAfter},     {"ABT", date::kAbout},
        {"CAL", date::kCalculated}, {"EST", date::kEstimated}};
    for (const auto& [word, q] : kQualifiers) {
      if (!s.starts(word)) continue;
      qualifier = q;
      s.skip(3);
      if (s.peek() == '.') s.skip(1);
      break;
    }
  }
  s.calendar(&julian);
  if (!s.part(a)) return none();
  if (s.peek() == '-') {
    s.skip(1);
    s.calendar(&julian);
    if (!s.part(b)) return none();
    if (a.year <= 0) return none();
    return make(date::kRange, a, b, s.rest());
  }
  s.blanks();
  if (s.at_end() && a.year > 0) return make(qualifier, a, DatePart{}, {});
  // A dual year (1741/42) keeps its first year; the whole text goes into the note.
  if (a.year > 0 && dual_year(s.rest())) {
    if (make(qualifier, a, DatePart{}, {}).date.empty()) return out;
    out.note = whole;
    return out;
  }
  if (!s.at_end() && a.day > 0 && a.month > 0 && a.year > 0) return make(qualifier, a, DatePart{}, s.rest());
  return none();
}

namespace {

// The blank-separated words of a text; false when two blanks meet or one
// stands at either end.
bool words_of(std::string_view text, std::vector<std::string_view>& words) {
  for (;;) {
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    if (word.empty()) return false;
    words.push_back(word);
    if (blank == std::string_view::npos) return true;
    text.remove_prefix(blank + 1);
  }
}

// The positive number of at most that many digits; 0 for anything else.
int number_of(std::string_view word, size_t most_digits) {
  if (word.empty() || word.size() > most_digits) return 0;
  int n = 0;
  for (const char ch : word) {
    if (!is_digit(ch)) return 0;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// A month's name as the standard writes it, in upper case.
bool is_month(std::string_view word) {
  return month_of(word) && std::none_of(word.begin(), word.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

// One date of the grammar from words[at]: [calendar] [[day] month] year
// [B.C.]; at moves past it. The era is allowed after any date, as other
// programs write it ("5 AUG 1100 B.C.").
bool date_words(const std::vector<std::string_view>& words, size_t& at) {
  const auto word = [&](size_t k) { return at + k < words.size() ? words[at + k] : std::string_view(); };
  const bool julian = word(0) == "@#DJULIAN@";
  if (julian || word(0) == "@#DGREGORIAN@") ++at;
  const int day = number_of(word(0), 2);
  if (day > 0 && is_month(word(1))) {
    if (day > 31) return false;
    ++at;
  }
  if (is_month(word(0))) ++at;
  const std::string_view year = word(0);
  const size_t slash = year.find('/');
  if (slash == std::string_view::npos) {
    if (!number_of(year, 4)) return false;
  } else if (julian || !number_of(year.substr(0, slash), 4) || year.size() - slash != 3 || !is_digit(year[slash + 1]) ||
             !is_digit(year[slash + 2])) {
    // A dual year belongs to the Gregorian calendar alone: "1741/42".
    return false;
  }
  ++at;
  if (word(0) == "B.C.") ++at;
  return true;
}

}  // namespace

bool is_date_value(std::string_view text) {
  std::vector<std::string_view> words;
  if (text.empty() || text.size() > 90 || !words_of(text, words)) return false;
  size_t at = 0;
  const auto word = [&](std::string_view w) {
    if (at >= words.size() || words[at] != w) return false;
    ++at;
    return true;
  };
  if (word("FROM")) {
    if (!date_words(words, at) || (word("TO") && !date_words(words, at))) return false;
  } else if (word("TO")) {
    if (!date_words(words, at)) return false;
  } else if (word("BET")) {
    if (!date_words(words, at) || !word("AND") || !date_words(words, at)) return false;
  } else {
    for (const std::string_view w : {"ABT", "CAL", "EST", "BEF", "AFT"})
      if (word(w)) break;
    if (!date_words(words, at)) return false;
  }
  return at == words.size();
}

void read_date(Cursor& c, Node* target) {
  const ParsedDate d = parse_date(c.line.value);
  if (!d.date.empty()) target->text = d.date;
  if (!d.note.empty()) target->set_attr("note", d.note);
  const std::string_view given = trim(c.line.value);
  const bool phrase = given.size() >= 2 && given.front() == '(' && given.back() == ')';
  if (d.date.empty() && is_date_value(given)) c.ctx.report(own_message(txt::kGedcomDateKeptAsText, c.ctx.pos, given));
  else if (d.date.empty() && !given.empty() && !phrase)
    c.ctx.report(own_message(txt::kGedcomDateNotRead, c.ctx.pos, c.line.value));
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    if (c.line.level == level + 1 && c.line.tag == "NOTE" && !c.line.pointer) {
      // The date's own note, as our export writes it; after the text of a
      // date that could not be read.
      std::string note = d.note.empty() ? std::string() : d.note + "\n";
      note += c.line.value;
      target->set_attr("note", note);
    } else if (c.line.level == level + 1) {
      c.ctx.omitted(c.line.tag);
    }
    c.next();
  }
}

}  // namespace gedcom
