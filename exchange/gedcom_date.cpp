// GEDCOM 5.5 date values into the program's date syntax: what is understood
// becomes the date, the rest goes into the date's note, so nothing is lost.
#include "exchange/gedcom_date.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/date_value.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The words of a single date's qualifiers, each with the program's qualifier.
constexpr std::pair<std::string_view, int> kQualifierWords[] = {{"BEF", date::kBefore},
                                                                {"AFT", date::kAfter},
                                                                {"ABT", date::kAbout},
                                                                {"CAL", date::kCalculated},
                                                                {"EST", date::kEstimated}};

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
  int later = -1;  // the later year of a dual year (1637/38: 1638)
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
      // A year alone, dual: "1815/16".
      if (peek() == '/') {
        d.year = number;
        return dual(d);
      }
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
      if (is_digit(peek())) {
        d.year = this->number();
        if (peek() == '/' && !dual(d)) return false;
      }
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
  // "/38" after the year: its later year. False when the digits do not
  // name the year after it (1815/17).
  bool dual(DatePart& d) {
    const size_t from = ++p_;
    while (is_digit(peek())) ++p_;
    if (!date::names_next_year(d.year, s_.substr(from, p_ - from))) return false;
    d.later = d.year + 1;
    return true;
  }

  std::string_view s_;
  size_t p_ = 0;
};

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

// One date in the standard's words; a dual year with two digits of its
// later year.
void put_part(std::string& out, const DatePart& d) {
  if (d.day > 0) {
    out += std::to_string(d.day);
    out += ' ';
  }
  if (d.month > 0) {
    out += kMonths.substr((d.month - 1) * 3, 3);
    out += ' ';
  }
  out += std::to_string(d.year);
  if (d.later > 0) {
    out += '/';
    out += static_cast<char>('0' + d.later % 100 / 10);
    out += static_cast<char>('0' + d.later % 10);
  }
}

// The GEDCOM 5.5 value of a date with a dual year, without calendar
// escapes; empty where a part has no year.
std::string dual_value(int qualifier, const DatePart& a, const DatePart& b) {
  const bool has_start = a.year > 0, has_end = b.year > 0;
  if ((a.day > 0 || a.month > 0) && !has_start) return {};
  if ((b.day > 0 || b.month > 0) && !has_end) return {};
  std::string out;
  if (qualifier == date::kRange) {
    if (!has_start || !has_end) return {};
    out = "BET ";
    put_part(out, a);
    out += " AND ";
    put_part(out, b);
    return out;
  }
  if (qualifier == date::kPeriod) {
    if (has_start) {
      out = "FROM ";
      put_part(out, a);
      if (has_end) out += ' ';
    }
    if (has_end) {
      out += "TO ";
      put_part(out, b);
    }
    return out;
  }
  for (const auto& [word, q] : kQualifierWords)
    if (q == qualifier) {
      out = word;
      out += ' ';
    }
  put_part(out, a);
  return out;
}

// A GEDCOM date value read: the date, its note, and whether it holds a dual year.
struct Reading {
  ParsedDate parsed;
  bool dual = false;
};

// Reads a value; a dual year counts as its first year, or with later as
// the year after it.
Reading read_value(std::string_view value, bool later) {
  Reading reading;
  ParsedDate& out = reading.parsed;
  // A date phrase, "(text)": a date kept only as its text.
  if (const std::string_view t = trim(value); t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    out.note = std::string(t.substr(1, t.size() - 2));
    return reading;
  }
  DateScanner s(value);
  s.blanks();
  const auto none = [&]() {
    out.date.clear();
    out.note = std::string(value);
    reading.dual = false;
    return reading;
  };
  bool julian = false;
  DatePart a;
  DatePart b;
  const auto year_of = [&](const DatePart& d) { return later && d.later > 0 ? d.later : d.year; };
  // A date made from the parts, unless a day is impossible: then the whole
  // text stays in the note, as for any date that cannot be read. A dual
  // year keeps the first year in the date and the value in the standard's
  // words in the note; the date says the calendar.
  const auto make = [&](int qualifier, const DatePart& from, const DatePart& to, std::string_view rest) {
    if (impossible(from) || impossible(to)) return none();
    out.date =
        bridge::build_date(qualifier, julian, year_of(from), from.month, from.day, year_of(to), to.month, to.day);
    out.note = std::string(phrase_text(rest));
    reading.dual = from.later > 0 || to.later > 0;
    if (reading.dual) {
      const std::string words = out.note.empty() ? dual_value(qualifier, from, to) : std::string();
      out.note = words.empty() ? std::string(value) : words;
    }
    return reading;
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
    // A period without a start: the start's year is 0, not absent.
    a.year = 0;
    return make(date::kPeriod, a, b, s.rest());
  }
  int qualifier = date::kExact;
  if (s.starts("INT ")) {
    // An interpreted date: the date, and the whole value in the standard's
    // words as its note, which the export writes again.
    s.skip(4);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0 || impossible(a)) return none();
    const std::string_view rest = trim(s.rest());
    if (!rest.empty() && (rest.front() != '(' || rest.back() != ')')) return none();
    out.date = bridge::build_date(qualifier, julian, year_of(a), a.month, a.day, -1, -1, -1);
    reading.dual = a.later > 0;
    out.note = julian ? "INT @#DJULIAN@ " : "INT ";
    put_part(out.note, a);
    if (const std::string_view phrase = phrase_text(rest); !phrase.empty()) {
      out.note += " (";
      out.note += phrase;
      out.note += ')';
    }
    return reading;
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
    for (const auto& [word, q] : kQualifierWords) {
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
  if (!s.at_end() && a.day > 0 && a.month > 0 && a.year > 0) return make(qualifier, a, DatePart{}, s.rest());
  return none();
}

}  // namespace

ParsedDate parse_date(std::string_view value) { return read_value(value, false).parsed; }

std::string later_year_date(std::string_view value) {
  Reading reading = read_value(value, true);
  return reading.dual ? std::move(reading.parsed.date) : std::string();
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
  } else if (const int first = number_of(year.substr(0, slash), 4);
             julian || !first || year.size() - slash != 3 || !date::names_next_year(first, year.substr(slash + 1))) {
    // A dual year belongs to the Gregorian calendar alone, with the two
    // last digits of the year after it: "1741/42".
    return false;
  }
  ++at;
  if (word(0) == "B.C.") ++at;
  return true;
}

}  // namespace

bool is_date_value(std::string_view text) {
  std::vector<std::string_view> words;
  // An interpreted date: INT, a date, and its phrase in parentheses, which
  // holds no "@" (the value is written as it stands) and no line break.
  if (text.starts_with("INT ")) {
    const size_t open = text.find(" (");
    if (open == std::string_view::npos || text.size() > 200 || text.back() != ')') return false;
    const std::string_view phrase = text.substr(open + 2, text.size() - open - 3);
    if (trim(phrase).empty() ||
        std::any_of(phrase.begin(), phrase.end(), [](char ch) { return ch == '@' || (ch >= 0 && ch < ' '); }))
      return false;
    size_t at = 0;
    return words_of(text.substr(4, open - 4), words) && date_words(words, at) && at == words.size();
  }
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
    for (const auto& [w, q] : kQualifierWords)
      if (word(w)) break;
    if (!date_words(words, at)) return false;
  }
  return at == words.size();
}

void read_date(Cursor& c, Node* target) {
  // Our export writes a date's note as the first NOTE after the date.
  c.ctx.date_note_of = c.ctx.from_this_program() ? target : nullptr;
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

bool read_date_note(Cursor& c, Node* owner) {
  Node* date = owner->child("date");
  if (!date || date != c.ctx.date_note_of || c.line.tag != "NOTE") return false;
  // Only the first NOTE after the date: a note of the owner's own that
  // begins with the mark our export writes before the date.
  c.ctx.date_note_of = nullptr;
  if (c.line.pointer || !c.line.value.starts_with(kDateNoteMark)) return false;
  const std::string note(c.line.value.substr(kDateNoteMark.size()));
  // A Julian date written as the date of its dual year's later year goes
  // back to the first year, as the import reads the dual year itself.
  if (const std::string_view text = date->text.view(); text.ends_with('J') && is_date_value(note)) {
    const ParsedDate first = parse_date(note);
    if (first.note == note && !first.date.empty() && later_year_date(note) + 'J' == text) date->text = first.date + 'J';
  }
  std::string joined(date->attr_or_empty("note"));
  if (!joined.empty()) joined += '\n';
  joined += note;
  date->set_attr("note", joined);
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    if (c.line.level == level + 1) c.ctx.omitted(c.line.tag);
    c.next();
  }
  return true;
}

}  // namespace gedcom
